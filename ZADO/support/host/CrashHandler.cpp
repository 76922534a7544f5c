//===- CrashHandler.cpp - A crash report that always ends -----------------===//
//
// What runs before the time bound is armed uses nothing but write(2), the
// alarm and atomics: it cannot block or allocate. LLVM's printers come after
// it; a printer that blocks (on the allocator's lock, say) is cut short by
// the alarm, one that crashes again ends the process at once.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/host/CrashHandler.h"

#include "llvm/Support/PrettyStackTrace.h"
#include "llvm/Support/Signals.h"
#include "llvm/Support/raw_ostream.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <execinfo.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace V;

namespace {

/// The signals LLVM's handler reports a crash for.
constexpr int kCrashSignals[] = {SIGILL,  SIGTRAP, SIGABRT, SIGFPE,
                                 SIGBUS,  SIGSEGV, SIGQUIT, SIGSYS,
                                 SIGXCPU, SIGXFSZ};

/// The thread that reports the crash; 0 until one does.
std::atomic<long> reportingThread{0};
std::atomic<int> reportedSignal{0};
std::atomic<unsigned> boundSeconds{kCrashReportSeconds};

void writeError(const char *text) {
  size_t size = std::strlen(text);
  while (size != 0) {
    ssize_t written = ::write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return;
    text += written;
    size -= size_t(written);
  }
}

[[noreturn]] void endProcess() { ::_exit(128 + reportedSignal.load()); }

void handleReportTimeout(int) {
  writeError("\nThe crash report was cut short: it did not finish in time.\n");
  endProcess();
}

/// LLVM's pretty stack of the crashing thread, oldest entry first, as its
/// own printer shows it. That printer bounds each entry with an alarm of its
/// own and then cancels the alarm, which would lift the report's bound.
void printPrettyStack() {
  constexpr unsigned kMaxEntries = 256;
  const llvm::PrettyStackTraceEntry *entries[kMaxEntries];
  unsigned count = 0;
  for (auto *entry = static_cast<const llvm::PrettyStackTraceEntry *>(
           llvm::SavePrettyStackState());
       entry && count < kMaxEntries; entry = entry->getNextEntry())
    entries[count++] = entry;
  if (count == 0)
    return;
  llvm::raw_ostream &os = llvm::errs();
  os << "Stack dump:\n";
  for (unsigned id = 0; id < count; ++id) {
    os << id << ".\t";
    entries[count - 1 - id]->print(os);
  }
  os.flush();
}

void handleCrash(int signal, siginfo_t *, void *) {
  long self = ::syscall(SYS_gettid);
  long expected = 0;
  if (!reportingThread.compare_exchange_strong(expected, self)) {
    // This thread crashed again while reporting: what was printed stays.
    if (expected == self)
      endProcess();
    // Another thread reports; it ends the process.
    while (true)
      ::pause();
  }
  reportedSignal.store(signal);

  if (const char *message = llvm::getBugReportMsg())
    writeError(message);

  struct sigaction timeout = {};
  timeout.sa_handler = handleReportTimeout;
  sigemptyset(&timeout.sa_mask);
  ::sigaction(SIGALRM, &timeout, nullptr);
  sigset_t alarmOnly;
  sigemptyset(&alarmOnly);
  sigaddset(&alarmOnly, SIGALRM);
  ::pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
  ::alarm(boundSeconds.load());

  // Partial output files go, then what LLVM's handler would print.
  llvm::sys::RunInterruptHandlers();
  printPrettyStack();
  llvm::sys::PrintStackTrace(llvm::errs());
  endProcess();
}

} // namespace

void V::installCrashHandler(unsigned reportSeconds) {
  boundSeconds.store(reportSeconds);
  // The first stack trace of a process may load the unwinder, which
  // allocates; take it now rather than in a crash.
  void *frames[4];
  (void)::backtrace(frames, 4);
  ensureAlternateSignalStack();

  struct sigaction action = {};
  action.sa_sigaction = handleCrash;
  // Deferring nothing lets a crash inside the report reach the handler,
  // which then ends the process.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (int signal : kCrashSignals)
    ::sigaction(signal, &action, nullptr);
}

void V::ensureAlternateSignalStack() {
  stack_t current = {};
  if (::sigaltstack(nullptr, &current) != 0 ||
      (current.ss_flags & SS_ONSTACK) ||
      ((current.ss_flags & SS_DISABLE) == 0 && current.ss_sp))
    return;
  // Room for LLVM's printers, which run on it. It lives as long as the
  // thread may take signals, so it is never unmapped.
  constexpr size_t kSize = 256 * 1024;
  void *memory = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED)
    return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kSize;
  if (::sigaltstack(&stack, nullptr) != 0)
    ::munmap(memory, kSize);
}

void V::runCrashHandlersOnAlternateStack() {
  for (int signal : kCrashSignals) {
    struct sigaction action = {};
    if (::sigaction(signal, nullptr, &action) != 0)
      continue;
    if (action.sa_handler == SIG_DFL || action.sa_handler == SIG_IGN ||
        (action.sa_flags & SA_ONSTACK))
      continue;
    action.sa_flags |= SA_ONSTACK;
    ::sigaction(signal, &action, nullptr);
  }
}
