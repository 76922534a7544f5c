//===- Profiler.h - Profiler event model and collection -------------------===//
//
// While compilation tasks run, the threads of the task runtime record when
// named regions of work begin and end, counter samples and debug messages,
// each into a buffer of its own and without locks. At the end of a profiled
// run the compiler merges the buffers of all threads into one sorted list of
// entries (matching every begin with its end, resolving parents, rendering
// names) and writes it as a time trace. The recorded data lives in one
// process-wide context reached through the shared support library, so every
// library of the process sees the same one.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_PROFILER_H
#define ZADO_SUPPORT_PROFILER_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/ADT/StringSet.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace V {
namespace ProfilingDetail {

/// A name as recorded: a text pointer (null is empty), its length and a tag
/// word. Tag bits 0-1 say who owns the text (2: the buffer's interned set;
/// anything else: borrowed); bits 2-63 hold an optional number, absent when
/// all of them are set.
struct ProfileString {
  static constexpr uint64_t OwnershipMask = 3;
  static constexpr uint64_t Interned = 2;
  static constexpr uint64_t NoNumber = ~uint64_t(0) & ~OwnershipMask;

  const char *text = nullptr;
  uint64_t length = 0;
  uint64_t tag = ~uint64_t(0);

  static ProfileString borrowed(llvm::StringRef text) {
    return ProfileString{text.data(), text.size(), ~uint64_t(0)};
  }
  static ProfileString borrowed(llvm::StringRef text, uint64_t number) {
    return ProfileString{text.data(), text.size(), (number << 2) | 3};
  }
  llvm::StringRef getText() const {
    return text ? llvm::StringRef(text, length) : llvm::StringRef();
  }
  bool isInterned() const { return (tag & OwnershipMask) == Interned; }
  std::optional<uint64_t> getNumber() const {
    if ((tag & ~OwnershipMask) == NoNumber)
      return std::nullopt;
    return tag >> 2;
  }
};

/// Text alone, the number alone when the text is empty, or "text:number".
std::string formatProfileString(const ProfileString &string);
/// "prefix/target"; an empty part adds no "/".
void prependPathComponent(llvm::StringRef prefix, std::string &target);

struct BeginEvent {
  uint64_t recorderWord = 0;
  uint64_t id = 0;
  uint64_t parentId = 0;
  int64_t start = 0;
  ProfileString name;
  ProfileString detail;
  std::optional<std::function<void()>> deferred;
};

struct EndEvent {
  uint64_t recorderWord = 0;
  uint64_t id = 0;
  int64_t end = 0;
  std::optional<std::function<void()>> deferred;
};

struct SampleEvent {
  uint64_t recorderWord = 0;
  int64_t time = 0;
  uint64_t value = 0;
  ProfileString name;
};

struct DebugEvent {
  uint64_t recorderWord = 0;
  int64_t time = 0;
  std::string message;
};

/// Up to 1024 entries of one kind stored inline, linked to the next chunk.
template <typename Event> struct EventChunk {
  static constexpr unsigned Capacity = 1024;

  std::unique_ptr<EventChunk> next;
  unsigned count = 0;
  alignas(Event) unsigned char storage[Capacity * sizeof(Event)];

  EventChunk() = default;
  EventChunk(const EventChunk &) = delete;
  ~EventChunk() {
    for (unsigned i = 0; i < count; ++i)
      (*this)[i].~Event();
  }
  Event &operator[](unsigned i) {
    return *std::launder(reinterpret_cast<Event *>(storage) + i);
  }
};

/// The chunks of one kind, appended at the tail and visited from the head.
template <typename Event> class EventChunkList {
public:
  void append(Event event) {
    if (!tail || tail->count == EventChunk<Event>::Capacity) {
      auto chunk = std::make_unique<EventChunk<Event>>();
      EventChunk<Event> *raw = chunk.get();
      if (tail)
        tail->next = std::move(chunk);
      else
        head = std::move(chunk);
      tail = raw;
    }
    new (&(*tail)[tail->count]) Event(std::move(event));
    ++tail->count;
  }
  template <typename Fn> void forEach(Fn &&fn) {
    for (EventChunk<Event> *chunk = head.get(); chunk; chunk = chunk->next.get())
      for (unsigned i = 0; i < chunk->count; ++i)
        fn((*chunk)[i]);
  }
  ~EventChunkList() {
    // Unlink iteratively so that long lists do not recurse deeply.
    while (head)
      head = std::move(head->next);
  }

private:
  std::unique_ptr<EventChunk<Event>> head;
  EventChunk<Event> *tail = nullptr;
};

/// What one thread recorded. Only that thread appends to it.
struct ThreadEventBuffer {
  uint64_t threadId = 0;
  llvm::SmallString<16> threadName;
  llvm::SmallVector<uint64_t, 4> recorderList;
  EventChunkList<BeginEvent> beginChunks;
  EventChunkList<EndEvent> endChunks;
  EventChunkList<SampleEvent> sampleChunks;
  EventChunkList<DebugEvent> debugChunks;
  /// Owned copies of the names tagged "interned".
  llvm::StringSet<> internedStrings;

  /// Copies every borrowed name of begin and sample events into the
  /// interned set; returns the set's size before and after.
  static std::pair<size_t, size_t> internStrings(ThreadEventBuffer &buffer);
};

struct GlobalProfilerContext {
  /// Complete events shorter than this stay out of the JSON trace.
  int64_t minDuration = 0;
  const char *processName = nullptr;
  size_t processNameLength = 0;
  int32_t processId = 0;
  int64_t beginningOfTime = 0;
  int64_t timeBase = 0;
  /// Guards the buffer list and the slot set.
  std::mutex mutex;
  std::vector<std::unique_ptr<ThreadEventBuffer>> threadBuffers;
  /// The per-thread variables that point at each live thread's buffer.
  llvm::DenseSet<ThreadEventBuffer **> registeredThreadSlots;
  llvm::SmallVector<std::string, 1> inputShapes;

  llvm::StringRef getProcessName() const {
    return processName ? llvm::StringRef(processName, processNameLength)
                       : llvm::StringRef();
  }
};

enum class ProfileEntryKind : int32_t { BEG = 0, END = 1, SAM = 2, DBG = 3 };

/// One merged record of the profile.
struct ProfileEntry {
  ProfileEntryKind kind = ProfileEntryKind::BEG;
  uint64_t recorderWord = 0;
  uint64_t id = 0;
  uint64_t parentId = 0;
  uint64_t threadId = 0;
  int64_t start = 0;
  int64_t end = 0;
  int64_t duration = 0;
  std::string name;
  std::string detail;
  uint64_t value = 0;
};

/// Every entry of the profile, sorted by start time and then thread id.
/// Inconsistent records are reported on standard error and skipped.
std::vector<ProfileEntry> collectProfileEntries(GlobalProfilerContext &context);

//===----------------------------------------------------------------------===//
// Recording (the task runtime's side)
//===----------------------------------------------------------------------===//

/// Nanoseconds of the profiler's clock.
int64_t profilerNow();
/// Creates and installs the process-wide context (or returns the installed
/// one), with the time base at the current time.
GlobalProfilerContext *startProfiling(llvm::StringRef processName,
                                      int64_t minDuration = 0);
/// Adds a buffer for a recording thread, whose pointer variable \p slot then
/// points at it.
ThreadEventBuffer *registerProfilerThread(GlobalProfilerContext &context,
                                          ThreadEventBuffer **slot,
                                          uint64_t threadId,
                                          llvm::StringRef threadName);
/// The calling thread's buffer in the installed context, registered on first
/// use; null when profiling is inactive. The registration is withdrawn when
/// the thread exits.
ThreadEventBuffer *getCurrentThreadEventBuffer();

} // namespace ProfilingDetail

/// Where a region sits among its ancestors: the ids from the outermost
/// region down to this one. The profile's names carry at most two
/// ancestors, so a region opened deeper down becomes a sibling at the
/// deepest level instead (still inside every region it lies in).
struct ProfileRegionPath {
  static constexpr unsigned MaxDepth = 2;
  uint64_t ids[MaxDepth + 1] = {0, 0, 0};
  /// The index of the region's own id in `ids`; meaningless when `ids[0]`
  /// is 0 (no region).
  unsigned depth = 0;

  bool empty() const { return ids[0] == 0; }
  uint64_t id() const { return ids[depth]; }
};

/// A named region of work of the calling thread, recorded while profiling
/// is active (made and dropped for nothing otherwise): it begins when made
/// and ends when destroyed, on the same thread. A region opened while
/// another is open on the thread is that one's child; on a thread with no
/// open region (a worker running a task for a region of another thread),
/// \p fallbackParent is the parent. Name and detail are copied.
class ProfileRegion {
public:
  explicit ProfileRegion(llvm::StringRef name, llvm::StringRef detail = {},
                         ProfileRegionPath fallbackParent = {});
  ~ProfileRegion();
  ProfileRegion(const ProfileRegion &) = delete;
  ProfileRegion &operator=(const ProfileRegion &) = delete;

  /// The innermost region open on the calling thread, or an empty path.
  static ProfileRegionPath current();

private:
  ProfilingDetail::ThreadEventBuffer *buffer = nullptr;
  ProfileRegionPath path;
  /// The region that was innermost on this thread before this one.
  const ProfileRegion *enclosing = nullptr;
};

/// Interns the borrowed names of all live thread buffers and reports how
/// many strings that copied.
void internProfileStrings();

/// Ends profiling: uninstalls and destroys the context. \p fileName is the
/// profile's file name, released here.
void endProfiling(std::optional<std::string> fileName);

} // namespace V

#endif // ZADO_SUPPORT_PROFILER_H
