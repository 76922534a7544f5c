//===- BuildInputs.cpp - What a compilation observed of the file system ---===//

#include "ZADO/support/cache/BuildInputs.h"

#include <atomic>

using namespace V;

// Routes notes to the recorder that is current for the whole process, held in one atomic pointer
// that constructors and destructors swap. A note adds its path and digest to one of that
// recorder's two lists, and the getters copy a list out under the same mutex. Output of
// compile-time code is tallied apart from recorders, in a counter that only grows.
static std::atomic<BuildInputRecorder *> currentRecorder{nullptr};
static std::atomic<uint64_t> compileTimeOutputs{0};

BuildInputRecorder::BuildInputRecorder()
    : previous(currentRecorder.exchange(this)) {}

// Puts back the recorder found at construction, so nested recorders must end in the reverse order
// of their creation.
BuildInputRecorder::~BuildInputRecorder() { currentRecorder.store(previous); }

void BuildInputRecorder::add(PathList &list, WarmDependency::Kind kind,
                             llvm::StringRef path) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Marking the path before its digest exists keeps a second thread from digesting it too.
    if (!list.seen.insert(path).second)
      return;
  }
  // Digested outside the lock: the file system is slow, the list is not.
  WarmDependency dependency = makeWarmDependency(kind, path);
  std::lock_guard<std::mutex> lock(mutex);
  list.paths.push_back(std::move(dependency));
}

void BuildInputRecorder::noteDirectoryListed(llvm::StringRef directory) {
  if (BuildInputRecorder *recorder = currentRecorder.load())
    recorder->add(recorder->listed, WarmDependency::Listing, directory);
}

void BuildInputRecorder::notePathProbed(llvm::StringRef path) {
  if (BuildInputRecorder *recorder = currentRecorder.load())
    recorder->add(recorder->probed, WarmDependency::Probe, path);
}

std::vector<WarmDependency> BuildInputRecorder::getDirectoriesListed() const {
  std::lock_guard<std::mutex> lock(mutex);
  return listed.paths;
}

std::vector<WarmDependency> BuildInputRecorder::getPathsProbed() const {
  std::lock_guard<std::mutex> lock(mutex);
  return probed.paths;
}

void V::noteCompileTimeOutput() { compileTimeOutputs.fetch_add(1); }

uint64_t V::getCompileTimeOutputCount() { return compileTimeOutputs.load(); }
