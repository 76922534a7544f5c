//===- ProfilerTest.cpp - Profile collection and time-trace files ---------===//

#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/profiling/Profiler.h"
#include "ZADO/support/profiling/TimeTrace.h"
#include "ZADO/support/config/Version.h"
#include "ZADO/support/globals/Globals.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <thread>
#include <unistd.h>

using namespace V;
using namespace V::ProfilingDetail;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

namespace {
// Checks profile collection, string interning and the two output files by feeding events with
// hand-picked ids and times into per-thread buffers. The collection tests pass a local or freshly
// started context to collectProfileEntries, while the file tests install a process-wide context
// that writeProfileFiles reads. That process-wide slot is shared by the tests, so one that fills
// it also clears it through endProfiling, finishProfiling or a device release before the next one
// starts. Standard error, and in one case standard output, is captured around the calls so that
// messages can be compared.
ProfileString str(const char *text) { return ProfileString::borrowed(text); }

// Tests pass parent 0 for an event that has no parent. Both strings are borrowed, so the text
// behind them has to stay alive and unchanged until it is interned or collected; string literals
// meet that without effort.
BeginEvent begin(uint64_t id, uint64_t parent, int64_t start, const char *name,
                 const char *detail = "") {
  BeginEvent event;
  event.id = id;
  event.parentId = parent;
  event.start = start;
  event.name = str(name);
  event.detail = str(detail);
  return event;
}
// An end carries no thread id of its own. The buffer it is appended to decides which thread the
// collected entry reports.
EndEvent end(uint64_t id, int64_t time) {
  EndEvent event;
  event.id = id;
  event.end = time;
  return event;
}

/// A context with the given number of thread buffers (thread ids 1, 2, ...).
struct TestProfile {
  GlobalProfilerContext context;
  std::vector<ThreadEventBuffer *> slots;

  explicit TestProfile(unsigned threads) {
    // The vector gets its full size before any element address is handed to registration. Growing
    // it later would move the slots and leave those addresses dangling.
    slots.resize(threads);
    for (unsigned i = 0; i < threads; ++i)
      registerProfilerThread(context, &slots[i], i + 1,
                             "worker " + std::to_string(i + 1));
  }
  // The index counts from 0 while thread ids count from 1, so thread(1) is the buffer of thread id
  // 2.
  ThreadEventBuffer &thread(unsigned i) { return *slots[i]; }
};

// The kind is part of the key because a begin and its end share one id. The result points into the
// vector, so it holds only while the vector is alive and unchanged, and it is null when nothing
// matches.
const ProfileEntry *find(const std::vector<ProfileEntry> &entries,
                         ProfileEntryKind kind, uint64_t id) {
  for (const ProfileEntry &entry : entries)
    if (entry.kind == kind && entry.id == id)
      return &entry;
  return nullptr;
}

struct ScratchDir {
  llvm::SmallString<128> path;
  ScratchDir() { EXPECT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-prof", path)); }
  // Removal is recursive, so files a test has written inside go away with the directory.
  ~ScratchDir() { llvm::sys::fs::remove_directories(path); }
  // Only joins the path and creates nothing. A name such as "missing/trace" therefore yields a
  // path whose parent directory does not exist, which the failure tests rely on.
  std::string file(llvm::StringRef name) const {
    llvm::SmallString<128> result(path);
    llvm::sys::path::append(result, name);
    return std::string(result);
  }
};

// A file that cannot be read gives a marker text instead of an error, so a comparison fails with a
// readable message.
std::string readFile(llvm::StringRef path) {
  auto buffer = llvm::MemoryBuffer::getFile(path);
  return buffer ? (*buffer)->getBuffer().str() : "<missing>";
}

/// Installs a small profile as the process-wide context.
GlobalProfilerContext *installSmallProfile() {
  auto *context = new GlobalProfilerContext();
  static const char ProcessName[] = "zelk";
  context->processName = ProcessName;
  // The length counts the four characters of the name without the terminating zero.
  context->processNameLength = 4;
  context->processId = 77;
  // Times are in nanoseconds and the files show microseconds. This value is expected as 5000 in
  // the JSON, so the remainder of 999 is cut off, not rounded.
  context->beginningOfTime = 5'000'999;
  // Subtracted from event times before they are written: the begin at 1'002'000 becomes 2'000 ns,
  // shown as 2 us.
  context->timeBase = 1'000'000;
  // Limits which intervals reach the JSON: "Build" lasts 1'500 and stays, "Tiny" lasts 100 and is
  // left out. The text file lists both, and the heap sample is written to the JSON although its
  // duration is 0.
  context->minDuration = 500;
  // Static because registration receives the addresses of these slots and the profile is used
  // after this function has returned.
  static ThreadEventBuffer *slots[2];
  registerProfilerThread(*context, &slots[0], 1, "main");
  registerProfilerThread(*context, &slots[1], 2, "idle");
  slots[0]->beginChunks.append(begin(1, 0, 1'002'000, "Build", "all"));
  slots[0]->endChunks.append(end(1, 1'003'500));
  slots[0]->beginChunks.append(begin(2, 0, 1'002'500, "Tiny")); // below min
  slots[0]->endChunks.append(end(2, 1'002'600));
  SampleEvent sample;
  sample.time = 1'004'000;
  sample.value = 4096;
  sample.name = str("heap");
  slots[0]->sampleChunks.append(sample);
  // Debug messages show up in the text file only; the expected JSON has no entry for this one.
  DebugEvent debug;
  debug.time = 1'005'000;
  debug.message = "note";
  slots[0]->debugChunks.append(debug);
  // The exchange returns the previous context. Anything but null means an earlier test left its
  // profile installed.
  EXPECT_EQ(Globals::exchangeGlobalProfilerContext(context), nullptr);
  return context;
}
} // namespace

// The number follows the text after a colon, but stands alone when the text is empty.
// prependPathComponent changes its second argument in place and puts a slash only between two
// non-empty parts.
TEST(ProfileString, DisplayText) {
  EXPECT_EQ(formatProfileString(ProfileString::borrowed("Task", 12)), "Task:12");
  EXPECT_EQ(formatProfileString(ProfileString::borrowed("", 12)), "12");
  EXPECT_EQ(formatProfileString(ProfileString::borrowed("Task")), "Task");
  EXPECT_EQ(formatProfileString(ProfileString()), "");
  std::string target = "b";
  prependPathComponent("", target);
  EXPECT_EQ(target, "b");
  prependPathComponent("a", target);
  EXPECT_EQ(target, "a/b");
  std::string empty;
  prependPathComponent("a", empty);
  EXPECT_EQ(empty, "a");
}

// Ids 1 to 4 form a chain of parents, 5 begins twice and ends twice, 7 is never ended, 8 names a
// parent that does not exist, and the end of 9 has no begin. Each check below ties one of these
// cases to its entry or warning.
TEST(ProfileCollection, MatchingAndWarnings) {
  TestProfile profile(2);
  ThreadEventBuffer &t1 = profile.thread(0), &t2 = profile.thread(1);
  t1.beginChunks.append(begin(1, 0, 100, "Build", "b"));
  t1.beginChunks.append(begin(2, 1, 110, "Compile", ""));
  t1.beginChunks.append(begin(3, 2, 120, "Parse", "p"));
  t1.beginChunks.append(begin(4, 3, 130, "Lex"));
  t1.beginChunks.append(begin(5, 0, 140, "First"));
  t1.beginChunks.append(begin(5, 0, 150, "Second"));
  t1.beginChunks.append(begin(7, 0, 160, "Open"));
  t1.beginChunks.append(begin(8, 42, 170, "Orphan"));
  t1.endChunks.append(end(1, 400));
  t2.endChunks.append(end(3, 300)); // ended on another thread
  t1.endChunks.append(end(9, 500));
  t1.endChunks.append(end(5, 200));
  t2.endChunks.append(end(5, 250)); // a second end: the last one wins

  CaptureStderr();
  std::vector<ProfileEntry> entries = collectProfileEntries(profile.context);
  std::string warnings = GetCapturedStderr();
  EXPECT_NE(warnings.find("PROFILING: WARNING: EndEvent 9 has no matching "
                          "BeginEvent\n"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("PROFILING: WARNING: BeginEvent 8 'Orphan' has "
                          "invalid parent id 42\n"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("PROFILING: WARNING: BeginEvent 4 'Lex' has more "
                          "than 2 parents\n"),
            std::string::npos)
      << warnings;
  // "Parse" has exactly two ancestors, which is still within the limit, so it must not draw the
  // warning that "Lex" with three does.
  EXPECT_EQ(warnings.find("BeginEvent 3 "), std::string::npos) << warnings;

  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 1)->name, "Build");
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 2)->name, "Build/Compile");
  const ProfileEntry *parse = find(entries, ProfileEntryKind::BEG, 3);
  EXPECT_EQ(parse->name, "Build/Compile/Parse");
  EXPECT_EQ(parse->detail, "b/p"); // the empty detail adds no "/"
  // The thread comes from the end event, which was put in the second buffer, although the begin
  // sits in the first. The duration is 300 - 120 = 180.
  EXPECT_EQ(parse->threadId, 2u);
  EXPECT_EQ(parse->duration, 180);
  // Only the two nearest ancestors are kept, so "Build" drops out of the name.
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 4)->name, "Compile/Parse/Lex");
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 8)->name, "Orphan");
  // The second begin with id 5 is dropped and the first keeps its name, whereas for ends the later
  // time of 250 replaces 200.
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 5)->name, "First");
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 5)->end, 250);

  // Without a matching end, thread, end and duration stay 0. Registered threads here start at 1,
  // so 0 cannot be mistaken for one of them.
  const ProfileEntry *open = find(entries, ProfileEntryKind::BEG, 7);
  EXPECT_EQ(open->threadId, 0u);
  EXPECT_EQ(open->end, 0);
  EXPECT_EQ(open->duration, 0);

  // An end entry takes its name and parent from the begin, and its start is the time of the end
  // event.
  const ProfileEntry *endOfParse = find(entries, ProfileEntryKind::END, 3);
  EXPECT_EQ(endOfParse->parentId, 2u);
  EXPECT_EQ(endOfParse->name, "Build/Compile/Parse");
  EXPECT_EQ(endOfParse->start, 300);
  // Two ends for id 5 still give one end entry. It keeps start 200, yet its duration follows the
  // last end: 250 - 140 = 110.
  const ProfileEntry *endOfFirst = find(entries, ProfileEntryKind::END, 5);
  EXPECT_EQ(endOfFirst->start, 200); // time and thread of the first end
  EXPECT_EQ(endOfFirst->threadId, 1u);
  EXPECT_EQ(endOfFirst->duration, 110); // refreshed from the begin entry
  // An end without a begin leaves only the warning and no entry.
  EXPECT_FALSE(find(entries, ProfileEntryKind::END, 9));

  // 8 begins (one duplicate dropped) and 3 ends.
  EXPECT_EQ(entries.size(), 10u);
  // Entries are ordered by start time, and by thread id where the starts are equal.
  for (size_t i = 1; i < entries.size(); ++i)
    EXPECT_TRUE(entries[i - 1].start < entries[i].start ||
                (entries[i - 1].start == entries[i].start &&
                 entries[i - 1].threadId <= entries[i].threadId));
}

TEST(ProfileCollection, EmptyProfileAndChunks) {
  TestProfile empty(2);
  EXPECT_TRUE(collectProfileEntries(empty.context).empty());

  // More entries than one chunk holds.
  TestProfile many(1);
  // Each id adds one begin and one end, so 2500 rounds must give 5000 entries. Checking the last
  // id shows that matching also works for events stored in later chunks.
  for (uint64_t id = 1; id <= 2500; ++id) {
    many.thread(0).beginChunks.append(begin(id, 0, int64_t(id), "r"));
    many.thread(0).endChunks.append(end(id, int64_t(id) + 10));
  }
  std::vector<ProfileEntry> entries = collectProfileEntries(many.context);
  EXPECT_EQ(entries.size(), 5000u);
  EXPECT_EQ(find(entries, ProfileEntryKind::BEG, 2500)->duration, 10);
}

TEST(ProfileInterning, CopiesBorrowedNamesOnce) {
  GlobalProfilerContext *context = startProfiling("zelk-test");
  ASSERT_TRUE(context);
  std::string name = "Borrowed";
  // The buffer belongs to the calling thread, so events are appended and interned on the worker. A
  // failed ASSERT inside the lambda leaves only the lambda, not the test.
  std::thread worker([&] {
    ThreadEventBuffer *buffer = getCurrentThreadEventBuffer();
    ASSERT_TRUE(buffer);
    buffer->beginChunks.append(begin(1, 0, 1, name.c_str()));
    // The sample's time is not set here; the checks further down expect it to sort ahead of the
    // begin at time 1.
    SampleEvent sample;
    sample.name = ProfileString::borrowed("heap", 3);
    buffer->sampleChunks.append(sample);

    CaptureStderr();
    // The two strings are "Borrowed" and "heap"; the empty detail of the begin is not counted. The
    // second call finds both already copied and interns nothing more.
    internProfileStrings();
    std::string first = GetCapturedStderr();
    EXPECT_NE(first.find("PROFILE: INFO: 0 strings were copied/moved during "
                         "profiling. An additional 2 strings were interned"),
              std::string::npos)
        << first;
    CaptureStderr();
    internProfileStrings();
    std::string second = GetCapturedStderr();
    EXPECT_NE(second.find("PROFILE: INFO: 2 strings were copied/moved during "
                          "profiling. An additional 0 strings were interned"),
              std::string::npos)
        << second;
  });
  worker.join();
  // Changing the string after interning proves the copy: an event still pointing at this buffer
  // would not read "Borrowed" any more. The join above has to come first, because the worker reads
  // the same string.
  name = "Overwritten";
  std::vector<ProfileEntry> entries = collectProfileEntries(*context);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "heap:3");
  EXPECT_EQ(entries[1].name, "Borrowed");
  // The worker has exited: its slot is gone, its buffer stays.
  EXPECT_TRUE(context->registeredThreadSlots.empty());
  EXPECT_EQ(context->threadBuffers.size(), 1u);
  endProfiling(std::string("unused"));
  EXPECT_EQ(Globals::getGlobalProfilerContext(), nullptr);
}

TEST(TimeTrace, WritesBothFiles) {
  ScratchDir dir;
  installSmallProfile();
  std::string fileName = dir.file("trace.json");
  CaptureStderr();
  ErrorOrSuccess written = writeProfileFiles(fileName, "-");
  std::string progress = GetCapturedStderr();
  ASSERT_TRUE(written.isSuccess()) << written.getMessage().str();
  // The count of 6 is taken before short intervals are filtered: begin and end of "Build" and
  // "Tiny", one sample and one debug message. The JSON line reports 6 too, although fewer are
  // written there.
  EXPECT_EQ(progress, "PROFILE: INFO: Preparing entries\n"
                      "PROFILE: INFO: Writing 6 entries to JSON " +
                          fileName + ".time-trace\n"
                                     "PROFILE: INFO: Writing 6 entries to text " +
                          fileName + ".time-events.txt\n");

  // Revision and build type are read from the library, so the expected text follows the build
  // being tested.
  VersionInfo version = getReleaseVersion();
  std::string expectedJson =
      std::string(R"({"traceEvents":[)") +
      R"({"pid":77,"tid":1,"ph":"X","ts":2,"dur":1.5,"name":"Build","args":{"detail":"all"}},)" +
      R"({"pid":77,"tid":1,"ph":"C","ts":4,"dur":0,"name":"heap","args":{"value":4096}},)" +
      R"({"cat":"","pid":77,"tid":77,"ts":0,"ph":"M","name":"process_name","args":{"name":"zelk"}},)" +
      R"({"cat":"","pid":77,"tid":1,"ts":0,"ph":"M","name":"thread_name","args":{"name":"main"}},)" +
      R"({"cat":"","pid":77,"tid":2,"ts":0,"ph":"M","name":"thread_name","args":{"name":"idle"}}],)" +
      R"("beginningOfTime":5000,"tensorInfo":{"inputShapes":[]},)" +
      R"("versionInfo":{"vantrel-git-sha":")" + version.revision +
      R"(","vantrel-build-type":")" + version.buildType +
      R"(","vantrel-profiling-level":"00"}})";
  EXPECT_EQ(readFile(fileName + ".time-trace"), expectedJson);

  // Times in the text are whole microseconds with the fraction cut off. "Build" ends at 3'500 ns
  // and shows 3, and its 1'500 ns show as 1, where the JSON keeps 1.5.
  EXPECT_EQ(readFile(fileName + ".time-events.txt"),
            "Thread   Start(us)  B/E     Dur(us)  Name/Detail\n"
            "------  ----------  ---  ----------  ------------------------------\n"
            "     1           2  BEG           1  Build/all\n"
            "     1           2  BEG           0  Tiny\n"
            "     1           2  END           0  Tiny\n"
            "     1           3  END           1  Build/all\n"
            "     1           4  SAM           0  heap4096\n"
            "     1           5  DBG           0  note\n");
  endProfiling(fileName);
}

TEST(TimeTrace, StandardOutputAndDefaultName) {
  installSmallProfile();
  std::string dash = "-";
  CaptureStdout();
  CaptureStderr();
  EXPECT_TRUE(writeProfileFiles(dash, "-").isSuccess());
  GetCapturedStderr();
  std::string out = GetCapturedStdout();
  // With "-" both outputs go to standard output with nothing between them. The JSON ends in two
  // braces, so cutting at split + 2 keeps them and leaves the table behind.
  size_t split = out.find("}}Thread   Start(us)");
  ASSERT_NE(split, std::string::npos) << out;
  llvm::Expected<llvm::json::Value> json = llvm::json::parse(out.substr(0, split + 2));
  EXPECT_TRUE(bool(json)) << out;
  // LLVM requires the error in a failed Expected to be taken before it is destroyed, and checked
  // builds abort otherwise.
  if (!json)
    llvm::consumeError(json.takeError());

  ScratchDir dir;
  llvm::SmallString<128> saved;
  // The default name is relative, so the test moves into the scratch directory for the call and
  // back again before that directory is removed.
  llvm::sys::fs::current_path(saved);
  ASSERT_EQ(chdir(dir.path.c_str()), 0);
  std::string empty;
  CaptureStderr();
  ErrorOrSuccess written = writeProfileFiles(empty, "-");
  GetCapturedStderr();
  ASSERT_EQ(chdir(saved.c_str()), 0);
  EXPECT_TRUE(written.isSuccess());
  // The name is passed by reference, and an empty one is replaced by the default that was used.
  EXPECT_EQ(empty, "out");
  EXPECT_TRUE(llvm::sys::fs::exists(dir.file("out.time-trace")));
  EXPECT_TRUE(llvm::sys::fs::exists(dir.file("out.time-events.txt")));
  endProfiling(empty);
}

TEST(TimeTrace, UnwritablePathIsAWarning) {
  ScratchDir dir;
  installSmallProfile();
  std::string fileName = dir.file("missing/trace");
  CaptureStderr();
  ErrorOrSuccess written = writeProfileFiles(fileName, "-");
  GetCapturedStderr();
  ASSERT_TRUE(written.isError());
  EXPECT_EQ(written.getMessage(), "could not open " + fileName +
                                      ".time-trace(No such file or directory)");
  // The time trace is opened first, and its failure stops the call before the text file is
  // created.
  EXPECT_FALSE(llvm::sys::fs::exists(fileName + ".time-events.txt"));

  // The end of the run reports it and goes on; profiling ends all the same.
  CaptureStderr();
  finishProfiling(fileName);
  std::string warnings = GetCapturedStderr();
  EXPECT_NE(warnings.find("PROFILING: WARNING: unable to write time trace "
                          "profile: could not open "),
            std::string::npos)
      << warnings;
  EXPECT_EQ(Globals::getGlobalProfilerContext(), nullptr);
}

TEST(TimeTrace, CPUDeviceWritesItsProfile) {
  ScratchDir dir;
  VLRT::CPUDeviceOptions options;
  options.numThreads = 1;
  options.profileFileName = dir.file("run");
  auto *device = new VLRT::CPUDevice(options);
  EXPECT_TRUE(device->isProfiling());
  EXPECT_NE(Globals::getGlobalProfilerContext(), nullptr);
  CaptureStderr();
  // Releasing the device writes the profile and clears the process-wide context, so the files are
  // read only after this call.
  device->release();
  GetCapturedStderr();
  EXPECT_EQ(Globals::getGlobalProfilerContext(), nullptr);
  std::string json = readFile(dir.file("run.time-trace"));
  EXPECT_TRUE(llvm::StringRef(json).starts_with(R"({"traceEvents":[)")) << json;
  EXPECT_TRUE(llvm::StringRef(readFile(dir.file("run.time-events.txt")))
                  .starts_with("Thread   Start(us)"));

  // A profile that cannot be written leaves the device's tear-down going.
  options.profileFileName = dir.file("missing/run");
  // A second device can start profiling because the first one's release left no context installed.
  device = new VLRT::CPUDevice(options);
  CaptureStderr();
  device->release();
  std::string warnings = GetCapturedStderr();
  EXPECT_NE(warnings.find("PROFILING: WARNING: unable to write time trace "
                          "profile: could not open " +
                          dir.file("missing/run") + ".time-trace("),
            std::string::npos)
      << warnings;
  EXPECT_EQ(Globals::getGlobalProfilerContext(), nullptr);
}
