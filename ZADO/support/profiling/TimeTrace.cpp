//===- TimeTrace.cpp - Time-trace output files ----------------------------===//

#include "ZADO/support/profiling/TimeTrace.h"

#include "ZADO/support/config/Version.h"
#include "ZADO/support/globals/Globals.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ProfilingDetail;

/// This build records no extra profiling detail; written in octal.
static constexpr unsigned ProfilingLevel = 0;

namespace {
// Only samples and BEG entries reach the JSON. A merged BEG entry already carries its end time, so
// one "X" event covers the whole region, and END and DBG entries are dropped. Samples bypass the
// duration filter: with a minDuration of 1000, a 900 ns region is left out while a sample is still
// written.
void writeTraceEvent(llvm::json::OStream &json, const ProfileEntry &entry,
                     int64_t timeBase, int32_t processId, int64_t minDuration) {
  bool isSample = entry.kind == ProfileEntryKind::SAM;
  if (!isSample && (entry.kind != ProfileEntryKind::BEG ||
                    entry.duration < minDuration))
    return;
  json.object([&] {
    json.attribute("pid", processId);
    json.attribute("tid", entry.threadId);
    json.attribute("ph", isSample ? "C" : "X");
    // Times are nanoseconds and the trace format wants microseconds. Dividing as double keeps the
    // fraction, so 1500 ns after the time base becomes 1.5.
    json.attribute("ts", double(entry.start - timeBase) / 1000.0);
    json.attribute("dur", isSample ? 0.0 : double(entry.end - entry.start) / 1000.0);
    json.attribute("name", entry.name);
    if (isSample)
      json.attributeObject("args", [&] { json.attribute("value", entry.value); });
    else if (!entry.detail.empty())
      json.attributeObject("args", [&] { json.attribute("detail", entry.detail); });
  });
}

// In an "M" event the outer "name" says which property is being set, and the property's value goes
// in args.name.
void writeMetadataEvent(llvm::json::OStream &json, llvm::StringRef name,
                        int32_t processId, uint64_t threadId,
                        llvm::StringRef value) {
  json.object([&] {
    json.attribute("cat", "");
    json.attribute("pid", processId);
    json.attribute("tid", threadId);
    json.attribute("ts", 0);
    json.attribute("ph", "M");
    json.attribute("name", name);
    json.attributeObject("args", [&] { json.attribute("name", value); });
  });
}

void writeTextDumpLine(llvm::raw_ostream &os, const ProfileEntry &entry,
                       int64_t timeBase) {
  // The order must follow the values of ProfileEntryKind, which index this table; the mask keeps
  // the index within its four elements.
  static const char *const Labels[] = {"BEG  ", "END  ", "SAM  ", "DBG  "};
  // llvm::format passes its arguments on printf-style, so the casts must match %d and %ld. The
  // integer division drops the fraction: 1999 ns prints as 1.
  os << llvm::format("%6d  %10ld  ", int32_t(entry.threadId),
                     long((entry.start - timeBase) / 1000));
  os << Labels[unsigned(entry.kind) & 3];
  os << llvm::format("%10ld  ", long(entry.duration / 1000));
  os << entry.name;
  // The value follows the name with no separator, so a sample named "queue" with value 3 prints as
  // "queue3".
  if (entry.kind == ProfileEntryKind::SAM)
    os << entry.value;
  if (!entry.detail.empty())
    os << "/" << entry.detail;
  os << "\n";
}
} // namespace

// The thread buffer list is read here without taking context.mutex, so it must not change during
// the call.
void V::writeTraceJson(const GlobalProfilerContext &context,
                       llvm::raw_ostream &os,
                       llvm::ArrayRef<ProfileEntry> entries) {
  llvm::json::OStream json(os, /*IndentSize=*/0);
  VersionInfo version = getReleaseVersion();
  json.object([&] {
    json.attributeArray("traceEvents", [&] {
      for (const ProfileEntry &entry : entries)
        writeTraceEvent(json, entry, context.timeBase, context.processId,
                        context.minDuration);
      writeMetadataEvent(json, "process_name", context.processId,
                         uint64_t(int64_t(context.processId)),
                         context.getProcessName());
      // Each registered buffer gets a name event, even if none of its entries passed the duration
      // filter.
      for (const auto &buffer : context.threadBuffers)
        writeMetadataEvent(json, "thread_name", context.processId,
                           buffer->threadId, buffer->threadName);
    });
    json.attribute("beginningOfTime", context.beginningOfTime / 1000);
    json.attributeObject("tensorInfo", [&] {
      json.attributeArray("inputShapes", [&] {
        for (const std::string &shape : context.inputShapes)
          json.value(shape);
      });
    });
    json.attributeObject("versionInfo", [&] {
      // A null revision or build type becomes an empty string, so both keys are present in every
      // trace.
      json.attribute("vantrel-git-sha", version.revision ? version.revision : "");
      json.attribute("vantrel-build-type",
                     version.buildType ? version.buildType : "");
      std::string level;
      // The temporary stream is gone at the end of this statement, so the text is complete before
      // it is read. Level 0 gives "00": the literal prefix, then the octal digit.
      llvm::raw_string_ostream(level) << "0" << llvm::format("%o", ProfilingLevel);
      json.attribute("vantrel-profiling-level", level);
    });
  });
}

void V::writeTextDump(const GlobalProfilerContext &context,
                      llvm::raw_ostream &os,
                      llvm::ArrayRef<ProfileEntry> entries) {
  // The heading widths mirror the formats in writeTextDumpLine (6, 10, 3 and 10 characters, two
  // spaces apart); change them together.
  os << "Thread   Start(us)  B/E     Dur(us)  Name/Detail\n";
  os << "------  ----------  ---  ----------  ------------------------------\n";
  for (const ProfileEntry &entry : entries)
    writeTextDumpLine(os, entry, context.timeBase);
}

namespace {
/// Opens \p path (or standard output for "-"), runs \p write and reports
/// failures to open or to write as errors rather than fatal stream errors.
ErrorOrSuccess writeProfileFile(llvm::StringRef path,
                                llvm::function_ref<void(llvm::raw_ostream &)> write) {
  if (path == "-") {
    // Standard output belongs to the whole process, so it is flushed here and left open.
    write(llvm::outs());
    llvm::outs().flush();
    return ErrorOrSuccess::success();
  }
  std::error_code ec;
  llvm::raw_fd_ostream os(path, ec, llvm::sys::fs::OF_Text);
  if (ec)
    return ErrorOrSuccess("could not open " + path + "(" + ec.message() + ")");
  write(os);
  // Closing flushes the buffered text, so a failure in the last write is known before error() is
  // checked.
  os.close();
  if (std::error_code writeError = os.error()) {
    // A raw_fd_ostream destroyed with an error still pending aborts the process, so the error is
    // cleared once its message is to be returned.
    os.clear_error();
    return ErrorOrSuccess("IO failure on output stream: " + writeError.message());
  }
  return ErrorOrSuccess::success();
}
} // namespace

// The entries are collected once and serve both files. The name chosen for an empty fileName is
// stored back through the reference, where the caller sees it; without a context it stays
// untouched.
ErrorOrSuccess V::writeProfileFiles(std::string &fileName,
                                    llvm::StringRef fallback) {
  llvm::errs() << "PROFILE: INFO: Preparing entries\n";
  GlobalProfilerContext *context = Globals::getGlobalProfilerContext();
  if (!context)
    return ErrorOrSuccess::staticError("profiling is not active");
  std::vector<ProfileEntry> entries = collectProfileEntries(*context);
  size_t count = entries.size();

  // An empty name with fallback "-" yields "out.time-trace" and "out.time-events.txt"; standard
  // output is used only when fileName itself is "-".
  if (fileName.empty())
    fileName = fallback == "-" ? "out" : fallback.str();

  std::string jsonPath = fileName == "-" ? "-" : fileName + ".time-trace";
  llvm::errs() << "PROFILE: INFO: Writing " << count << " entries to JSON "
               << jsonPath << "\n";
  ErrorOrSuccess json = writeProfileFile(jsonPath, [&](llvm::raw_ostream &os) {
    writeTraceJson(*context, os, entries);
  });
  // A failed JSON file ends the call here, so the text table is not attempted.
  if (json.isError())
    return json;

  std::string textPath = fileName == "-" ? "-" : fileName + ".time-events.txt";
  llvm::errs() << "PROFILE: INFO: Writing " << count << " entries to text "
               << textPath << "\n";
  return writeProfileFile(textPath, [&](llvm::raw_ostream &os) {
    writeTextDump(*context, os, entries);
  });
}

void V::finishProfiling(std::string fileName) {
  if (Globals::getGlobalProfilerContext()) {
    ErrorOrSuccess written = writeProfileFiles(fileName, "-");
    // Losing the profile is no reason to lose the run that produced it.
    if (written.isError())
      llvm::errs() << "PROFILING: WARNING: unable to write time trace profile: "
                   << written.getMessage() << "\n";
  }
  // This must come after the writing, which reads the context that endProfiling destroys. It runs
  // whether or not the files were written.
  endProfiling(std::move(fileName));
}
