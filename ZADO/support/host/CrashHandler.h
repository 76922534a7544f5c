//===- CrashHandler.h - A crash report that always ends ---------*- C++ -*-===//
//
// The tools' handler of the signals that end a process with a crash. LLVM's
// own handler symbolises the stack trace, which allocates: after heap
// corruption the allocator may be unusable (its lock held by the thread
// that aborted inside it) and the report would never end. This one writes
// the bug-report message first, without allocating, then lets LLVM's
// printers (the pretty stack and the symbolised trace) run within a time
// bound, and ends the process with a non-zero status whatever they do.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_HOST_CRASHHANDLER_H
#define ZADO_SUPPORT_HOST_CRASHHANDLER_H

namespace V {

/// Seconds that the printers of a crash report may take before the process
/// ends without them.
constexpr unsigned kCrashReportSeconds = 10;

/// Installs the crash handler for the signals LLVM reports crashes on
/// (SIGSEGV, SIGABRT, SIGBUS, ...), in place of the handler that LLVM's
/// process initialisation installed, which must come first. It prints
/// LLVM's bug-report message as set at the time of the crash, then the
/// pretty stack and the stack trace as LLVM's handler does (callbacks
/// added to LLVM's handler do not run), and exits with 128 plus the
/// signal's number.
void installCrashHandler(unsigned reportSeconds = kCrashReportSeconds);

/// Gives the calling thread an alternate signal stack when it has none, so
/// that a signal raised by a stack overflow can still be handled.
void ensureAlternateSignalStack();

/// Makes the handlers now installed for the crash signals run on the
/// alternate signal stack (crash recovery installs its own without).
void runCrashHandlersOnAlternateStack();

} // namespace V

#endif // ZADO_SUPPORT_HOST_CRASHHANDLER_H
