//===- TimeTrace.h - Time-trace output files ------------------------------===//
//
// At the end of a profiled run the merged profile entries are written twice:
// as a one-line trace-event JSON document that trace viewers read, and as a
// plain-text table of every entry.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TIMETRACE_H
#define ZADO_SUPPORT_TIMETRACE_H

#include "ZADO/support/async/ErrorOr.h"
#include "ZADO/support/profiling/Profiler.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

/// Writes the trace-event JSON file "<name>.time-trace" and the text table
/// "<name>.time-events.txt" ("-": both to standard output) of the installed
/// profiler context. An empty \p fileName becomes "out" when the fallback
/// is "-", the fallback otherwise.
ErrorOrSuccess writeProfileFiles(std::string &fileName,
                                 llvm::StringRef fallback);

/// The end of a profiled run: writes the profile files and ends profiling.
/// A profile that cannot be written is a warning; the run goes on.
void finishProfiling(std::string fileName);

void writeTraceJson(const ProfilingDetail::GlobalProfilerContext &context,
                    llvm::raw_ostream &os,
                    llvm::ArrayRef<ProfilingDetail::ProfileEntry> entries);
void writeTextDump(const ProfilingDetail::GlobalProfilerContext &context,
                   llvm::raw_ostream &os,
                   llvm::ArrayRef<ProfilingDetail::ProfileEntry> entries);

} // namespace V

#endif // ZADO_SUPPORT_TIMETRACE_H
