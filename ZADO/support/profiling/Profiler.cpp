//===- Profiler.cpp - Profiler event model and collection -----------------===//

#include "ZADO/support/profiling/Profiler.h"

#include "ZADO/support/globals/Globals.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <tuple>
#include <unistd.h>

using namespace V;
using namespace V::ProfilingDetail;

// Joins the two halves as "text:number", so text "inline" with number 3 gives "inline:3". A string
// without a number gives its text alone, and one with only a number gives just the digits, with no
// leading colon.
std::string ProfilingDetail::formatProfileString(const ProfileString &string) {
  std::optional<uint64_t> number = string.getNumber();
  llvm::StringRef text = string.getText();
  if (!number)
    return text.str();
  if (text.empty())
    return std::to_string(*number);
  return (text + ":" + llvm::Twine(*number)).str();
}

// Keeps the path free of stray slashes: an empty prefix leaves the target as it is, and an empty
// target becomes the prefix itself. Otherwise prefix "a" and target "b" give "a/b".
void ProfilingDetail::prependPathComponent(llvm::StringRef prefix,
                                           std::string &target) {
  if (prefix.empty())
    return;
  if (target.empty()) {
    target = prefix.str();
    return;
  }
  target = (prefix + "/" + target).str();
}

//===----------------------------------------------------------------------===//
// Collection
//===----------------------------------------------------------------------===//

namespace {
// Pairs the entry being built with its unprefixed strings. resolveParents rewrites entry.name in
// map order, so a child that read its parent's entry.name could pick up prefixes already added
// there; reading rawName and rawDetail makes the result independent of that order.
struct BeginRecord {
  ProfileEntry entry;
  /// Name and detail as recorded, before any ancestor prefixes.
  std::string rawName;
  std::string rawDetail;
};

/// Prefixes every entry's name and detail with those of its parent and
/// grandparent, warning about missing parents and deeper chains.
void resolveParents(llvm::MapVector<uint64_t, BeginRecord> &begins) {
  for (auto &[id, record] : begins) {
    // Nearest ancestor first. The pointers into the map stay valid because nothing is inserted or
    // erased during this walk.
    llvm::SmallVector<const BeginRecord *, 2> ancestors;
    const BeginRecord *current = &record;
    while (current->entry.parentId != 0) {
      auto parent = begins.find(current->entry.parentId);
      if (parent == begins.end()) {
        // The walk stops at the missing parent, but an ancestor found before it is still used as a
        // prefix.
        llvm::errs() << "PROFILING: WARNING: BeginEvent " << current->entry.id
                     << " '" << current->rawName << "' has invalid parent id "
                     << current->entry.parentId << "\n";
        break;
      }
      ancestors.push_back(&parent->second);
      // Two ancestors are the limit, which also bounds the walk if parent ids ever formed a cycle.
      // In a chain A > B > C > D, entry D becomes "B/C/D" and the warning is given because B has a
      // parent too.
      if (ancestors.size() == 2) {
        if (parent->second.entry.parentId != 0)
          llvm::errs() << "PROFILING: WARNING: BeginEvent " << record.entry.id
                       << " '" << record.rawName << "' has more than " << "2"
                       << " parents\n";
        break;
      }
      current = &parent->second;
    }
    // Going from parent to grandparent while prepending puts the outermost name in front: C
    // becomes "B/C", then "A/B/C". Names and details are built separately, so an ancestor with an
    // empty detail adds nothing to the detail path.
    for (const BeginRecord *ancestor : ancestors) {
      prependPathComponent(ancestor->rawName, record.entry.name);
      prependPathComponent(ancestor->rawDetail, record.entry.detail);
    }
  }
}
} // namespace

// Builds the sorted list in stages that depend on each other: the begins of all threads, their
// prefixed names, the ends matched to them by id, then samples and debug messages. The context's
// mutex is held throughout, so no thread can register or withdraw a buffer meanwhile.
std::vector<ProfileEntry>
ProfilingDetail::collectProfileEntries(GlobalProfilerContext &context) {
  std::lock_guard<std::mutex> lock(context.mutex);

  // A MapVector gives lookup by id and still iterates in insertion order, which the tie-breaking
  // at the end relies on.
  llvm::MapVector<uint64_t, BeginRecord> begins;
  for (auto &buffer : context.threadBuffers)
    buffer->beginChunks.forEach([&](BeginEvent &event) {
      // The first begin event with an id wins; later ones with the same id are dropped.
      if (begins.count(event.id))
        return;
      BeginRecord record;
      record.entry.kind = ProfileEntryKind::BEG;
      record.entry.recorderWord = event.recorderWord;
      record.entry.id = event.id;
      record.entry.parentId = event.parentId;
      record.entry.start = event.start;
      record.rawName = formatProfileString(event.name);
      record.rawDetail = formatProfileString(event.detail);
      record.entry.name = record.rawName;
      record.entry.detail = record.rawDetail;
      begins.insert({event.id, std::move(record)});
    });

  // Must run before the end events are read, since each END entry copies the finished name and
  // detail from its begin.
  resolveParents(begins);

  llvm::MapVector<uint64_t, ProfileEntry> ends;
  for (auto &buffer : context.threadBuffers)
    buffer->endChunks.forEach([&](EndEvent &event) {
      auto found = begins.find(event.id);
      if (found == begins.end()) {
        llvm::errs() << "PROFILING: WARNING: EndEvent " << event.id
                     << " has no matching BeginEvent\n";
        return;
      }
      // The matching end completes the BEG entry as well. A region whose end was never recorded
      // still yields a BEG entry, but its thread id, end and duration keep their initial values.
      ProfileEntry &begin = found->second.entry;
      begin.threadId = buffer->threadId;
      begin.end = event.end;
      begin.duration = event.end - begin.start;

      ProfileEntry fresh;
      fresh.kind = ProfileEntryKind::END;
      fresh.recorderWord = event.recorderWord;
      fresh.id = event.id;
      fresh.threadId = buffer->threadId;
      // An END entry is placed at the moment the region closed, so sorting by start puts it there.
      // The region's length is kept in the duration: a begin at 100 and an end at 250 give a BEG
      // at 100 and an END at 250, both with duration 150.
      fresh.start = event.end;
      fresh.end = event.end;
      ProfileEntry &end = ends.insert({event.id, std::move(fresh)}).first->second;
      end.parentId = begin.parentId;
      end.duration = begin.duration;
      end.name = begin.name;
      end.detail = begin.detail;
    });

  std::vector<ProfileEntry> entries;
  entries.reserve(begins.size() + ends.size());
  // Moving the entries out is possible only now, after the END entries have copied what they need.
  for (auto &[id, record] : begins)
    entries.push_back(std::move(record.entry));
  for (auto &[id, entry] : ends)
    entries.push_back(std::move(entry));
  for (auto &buffer : context.threadBuffers) {
    buffer->sampleChunks.forEach([&](SampleEvent &event) {
      ProfileEntry entry;
      entry.kind = ProfileEntryKind::SAM;
      entry.recorderWord = event.recorderWord;
      entry.threadId = buffer->threadId;
      // Samples and debug messages are instants, so start and end are the same.
      entry.start = entry.end = event.time;
      entry.name = formatProfileString(event.name);
      entry.value = event.value;
      entries.push_back(std::move(entry));
    });
    buffer->debugChunks.forEach([&](DebugEvent &event) {
      ProfileEntry entry;
      entry.kind = ProfileEntryKind::DBG;
      entry.recorderWord = event.recorderWord;
      entry.threadId = buffer->threadId;
      entry.start = entry.end = event.time;
      entry.name = event.message;
      entries.push_back(std::move(entry));
    });
  }

  // Ties keep the order of assembly, so equal profiles give equal traces.
  std::vector<size_t> order(entries.size());
  for (size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Sorts indices rather than the entries with their strings. The index as last key makes the
  // order total, which is needed because llvm::sort is not stable. It also puts the BEG of a
  // zero-length region before its END, since begins were assembled first.
  llvm::sort(order, [&](size_t a, size_t b) {
    const ProfileEntry &x = entries[a], &y = entries[b];
    return std::tie(x.start, x.threadId, a) < std::tie(y.start, y.threadId, b);
  });
  std::vector<ProfileEntry> sorted;
  sorted.reserve(entries.size());
  for (size_t i : order)
    sorted.push_back(std::move(entries[i]));
  return sorted;
}

//===----------------------------------------------------------------------===//
// Interning
//===----------------------------------------------------------------------===//

namespace {
// Points the string at a copy held by the buffer's set, where equal texts share one copy. Set
// entries are allocated individually, so the pointer survives growth of the set. The length still
// fits as the text is equal, and only the ownership bits of the tag change.
void intern(ThreadEventBuffer &buffer, ProfileString &string) {
  if (string.isInterned() || string.length == 0)
    return;
  auto inserted = buffer.internedStrings.insert(string.getText());
  llvm::StringRef copy = inserted.first->getKey();
  string.text = copy.data();
  string.tag = (string.tag & ~ProfileString::OwnershipMask) |
               ProfileString::Interned;
}
} // namespace

// Returns the size of the set before and after. The first counts strings already interned while
// recording, as internInto does; the difference is what this pass added. A repeated call adds
// nothing for strings already marked as interned.
std::pair<size_t, size_t>
ThreadEventBuffer::internStrings(ThreadEventBuffer &buffer) {
  size_t before = buffer.internedStrings.size();
  buffer.beginChunks.forEach([&](BeginEvent &event) {
    intern(buffer, event.name);
    intern(buffer, event.detail);
  });
  buffer.sampleChunks.forEach(
      [&](SampleEvent &event) { intern(buffer, event.name); });
  return {before, buffer.internedStrings.size()};
}

// Visits buffers through the slots of registered threads, so the buffer of a thread that has
// exited, and so withdrawn its slot, is not visited. Does nothing when no profile is active.
void V::internProfileStrings() {
  GlobalProfilerContext *context = Globals::getGlobalProfilerContext();
  if (!context)
    return;
  auto start = std::chrono::system_clock::now();
  std::lock_guard<std::mutex> lock(context->mutex);
  long copied = 0, total = 0;
  for (ThreadEventBuffer **slot : context->registeredThreadSlots) {
    if (!*slot)
      continue;
    auto [before, after] = ThreadEventBuffer::internStrings(**slot);
    copied += long(before);
    total += long(after);
  }
  auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                     std::chrono::system_clock::now() - start)
                     .count();
  // With set sizes going from 10 to 14 on one thread and staying at 3 on another, copied is 13 and
  // total 17, so the message reports 13 and 4. The elapsed nanoseconds are divided by 1000 for
  // microseconds.
  llvm::errs() << llvm::format(
      "PROFILE: INFO: %ld strings were copied/moved during profiling. An "
      "additional %ld strings were interned, taking %ldus.\n",
      copied, total - copied, long(elapsed / 1000));
}

//===----------------------------------------------------------------------===//
// Recording and the end of profiling
//===----------------------------------------------------------------------===//

int64_t ProfilingDetail::profilerNow() {
  // A steady clock never runs backwards, so durations cannot turn negative when the system time is
  // adjusted. Its values mean nothing as dates.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Installs a new context as the global one, which owns it from then on until endProfiling deletes
// it. If a profile is already running, that context is returned and both arguments are ignored.
GlobalProfilerContext *ProfilingDetail::startProfiling(llvm::StringRef processName,
                                                       int64_t minDuration) {
  if (GlobalProfilerContext *installed = Globals::getGlobalProfilerContext())
    return installed;
  auto *context = new GlobalProfilerContext();
  // The name must outlive the context; process names are program constants.
  context->processName = processName.data();
  // Kept beside the pointer because a StringRef need not end in a null character.
  context->processNameLength = processName.size();
  context->minDuration = minDuration;
  context->processId = static_cast<int32_t>(::getpid());
  context->beginningOfTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
  // Read right after the wall-clock time above, so the pair relates steady timestamps to real
  // time.
  context->timeBase = profilerNow();
  if (GlobalProfilerContext *raced =
          Globals::exchangeGlobalProfilerContext(context)) {
    // Another thread installed one first: keep that one.
    Globals::exchangeGlobalProfilerContext(raced);
    delete context;
    return raced;
  }
  return context;
}

// The context owns the buffer; the slot only borrows it. Writing the slot and registering it
// happen under one lock, so endProfiling finds a filled slot in the set and can clear it.
ThreadEventBuffer *ProfilingDetail::registerProfilerThread(
    GlobalProfilerContext &context, ThreadEventBuffer **slot, uint64_t threadId,
    llvm::StringRef threadName) {
  auto buffer = std::make_unique<ThreadEventBuffer>();
  buffer->threadId = threadId;
  buffer->threadName = threadName;
  std::lock_guard<std::mutex> lock(context.mutex);
  *slot = buffer.get();
  context.threadBuffers.push_back(std::move(buffer));
  context.registeredThreadSlots.insert(slot);
  return *slot;
}

namespace {
/// The calling thread's pointer variable. When the thread exits, its slot is
/// withdrawn so that ending the profile never writes to a dead thread's
/// storage; the buffer itself stays with the context until the end.
struct ThreadSlot {
  ThreadEventBuffer *buffer = nullptr;
  // The context the buffer belongs to. On thread exit it shows whether the slot is registered with
  // the profile now installed; if not, there is nothing to withdraw.
  GlobalProfilerContext *context = nullptr;
  ~ThreadSlot() {
    GlobalProfilerContext *installed = Globals::getGlobalProfilerContext();
    if (!buffer || installed != context)
      return;
    std::lock_guard<std::mutex> lock(installed->mutex);
    installed->registeredThreadSlots.erase(&buffer);
  }
};
thread_local ThreadSlot currentThreadSlot;
// Numbers threads in the order they register, not by operating system id. A thread that registers
// again for a later profile gets a new number.
std::atomic<uint64_t> nextThreadId{1};
} // namespace

// Registers the calling thread on its first use in a profile, which takes the context's mutex;
// later calls just return the stored pointer. Returns null when no profile is active.
ThreadEventBuffer *ProfilingDetail::getCurrentThreadEventBuffer() {
  GlobalProfilerContext *context = Globals::getGlobalProfilerContext();
  if (!context)
    return nullptr;
  // A slot cleared by the end of an earlier profile registers again.
  if (!currentThreadSlot.buffer || currentThreadSlot.context != context) {
    currentThreadSlot.context = context;
    uint64_t id = nextThreadId.fetch_add(1);
    registerProfilerThread(*context, &currentThreadSlot.buffer, id,
                           "Thread " + std::to_string(id));
  }
  return currentThreadSlot.buffer;
}

//===----------------------------------------------------------------------===//
// Regions
//===----------------------------------------------------------------------===//

namespace {
// Starts at 1 because a parent id of 0 means that a region has no parent.
std::atomic<uint64_t> nextRegionId{1};
// Head of this thread's chain of open regions, linked through their enclosing pointers.
thread_local const ProfileRegion *innermostRegion = nullptr;

/// A copy of \p text owned by \p buffer, so that the name outlives the
/// caller's string.
ProfileString internInto(ThreadEventBuffer &buffer, llvm::StringRef text) {
  if (text.empty())
    return ProfileString();
  llvm::StringRef copy = buffer.internedStrings.insert(text).first->getKey();
  return ProfileString{copy.data(), copy.size(),
                       ProfileString::NoNumber | ProfileString::Interned};
}
} // namespace

// Returns the path by value, so it can be handed to another thread as a fallback parent, as
// addPassProfiling does. It is empty when this thread has no open region.
ProfileRegionPath ProfileRegion::current() {
  return innermostRegion ? innermostRegion->path : ProfileRegionPath();
}

// Opens a region under the innermost one on this thread. The fallback parent counts only when this
// thread has none open, as on a worker thread. Without an active profile the buffer stays null,
// nothing is linked or recorded, and the destructor does nothing.
ProfileRegion::ProfileRegion(llvm::StringRef name, llvm::StringRef detail,
                             ProfileRegionPath fallbackParent) {
  buffer = getCurrentThreadEventBuffer();
  if (!buffer)
    return;
  ProfileRegionPath parent = innermostRegion ? innermostRegion->path
                                             : fallbackParent;
  uint64_t id = nextRegionId.fetch_add(1, std::memory_order_relaxed);
  if (parent.empty()) {
    path.ids[0] = id;
  } else {
    path = parent;
    // A parent path of ids 4, 7 (depth 1) and new id 9 give 4, 7, 9 at depth 2, with parent 7. At
    // MaxDepth the depth stops growing and the last id is replaced, so the recorded parent is then
    // the ancestor one level above the limit.
    path.depth = std::min(parent.depth + 1, ProfileRegionPath::MaxDepth);
    path.ids[path.depth] = id;
  }
  BeginEvent event;
  event.id = id;
  event.parentId = path.depth ? path.ids[path.depth - 1] : 0;
  event.start = profilerNow();
  event.name = internInto(*buffer, name);
  event.detail = internInto(*buffer, detail);
  buffer->beginChunks.append(std::move(event));
  enclosing = innermostRegion;
  // From here on, regions opened on this thread nest in this one. Regions must therefore close in
  // reverse order of opening, on the thread that opened them.
  innermostRegion = this;
}

ProfileRegion::~ProfileRegion() {
  if (!buffer)
    return;
  // Unlinked before the check below, so that the chain never keeps a pointer to a destroyed region
  // even when the profile has already ended.
  innermostRegion = enclosing;
  // A profile that ended while the region was open has withdrawn the
  // thread's buffer; the region then records nothing more.
  if (getCurrentThreadEventBuffer() != buffer)
    return;
  // Holds only the id and the time; collectProfileEntries finds the name, detail and parent
  // through the matching begin event.
  EndEvent event;
  event.id = path.id();
  event.end = profilerNow();
  buffer->endChunks.append(std::move(event));
}

// Takes the context out of the global first, so that later lookups find no profile, and only then
// dismantles it. A call with no active profile does nothing.
void V::endProfiling(std::optional<std::string> fileName) {
  GlobalProfilerContext *context =
      Globals::exchangeGlobalProfilerContext(nullptr);
  if (!context)
    return;
  {
    std::lock_guard<std::mutex> lock(context->mutex);
    // Without this, a thread's slot would keep pointing into a freed buffer. The cleared slot also
    // forces a fresh registration if a later context happens to get the same address.
    for (ThreadEventBuffer **slot : context->registeredThreadSlots)
      *slot = nullptr;
  }
  // Frees the thread buffers with the context. The lock's scope has to end before this, because
  // the mutex is a member of the context.
  delete context;
}
