//===- ReplayMain.cpp - Runs a fuzz target over files, without libFuzzer --===//
//
// Outside the fuzzing build, each fuzz target is linked with this main so
// that ctest can run it over its seeds: every file named on the command line,
// or found directly in a folder named there, is passed to the target once.
// Options (arguments beginning with '-') are libFuzzer's and are ignored,
// but for -zelk_shard=K/N, which runs only the files whose index in the
// sorted list leaves K when divided by N (ctest splits a long replay so;
// libFuzzer warns about the flag and runs them all).
//
//===----------------------------------------------------------------------===//

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc,
                                                          char ***argv);

static void collect(llvm::StringRef path, std::vector<std::string> &files) {
  if (!llvm::sys::fs::is_directory(path)) {
    files.push_back(path.str());
    return;
  }
  std::error_code ec;
  std::vector<std::string> found;
  for (llvm::sys::fs::directory_iterator it(path, ec), end; it != end && !ec;
       it.increment(ec))
    if (llvm::sys::fs::is_regular_file(it->path()))
      found.push_back(it->path());
  std::sort(found.begin(), found.end());
  files.insert(files.end(), found.begin(), found.end());
}

int main(int argc, char **argv) {
  if (LLVMFuzzerInitialize)
    LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::string> files;
  unsigned shard = 0, shards = 1;
  for (int i = 1; i < argc; ++i) {
    llvm::StringRef arg = argv[i];
    if (arg.consume_front("-zelk_shard=")) {
      auto [index, count] = arg.split('/');
      if (index.getAsInteger(10, shard) || count.getAsInteger(10, shards) ||
          shards == 0 || shard >= shards) {
        llvm::errs() << argv[0] << ": bad shard '" << argv[i] << "'\n";
        return 1;
      }
    } else if (arg[0] != '-') {
      collect(arg, files);
    }
  }
  if (shards > 1) {
    std::vector<std::string> mine;
    for (size_t i = 0; i < files.size(); ++i)
      if (i % shards == shard)
        mine.push_back(files[i]);
    files = std::move(mine);
  }
  if (files.empty()) {
    llvm::errs() << argv[0] << ": no input files\n";
    return 1;
  }
  for (const std::string &file : files) {
    auto buffer = llvm::MemoryBuffer::getFile(file, /*IsText=*/false,
                                              /*RequiresNullTerminator=*/false);
    if (!buffer) {
      llvm::errs() << file << ": " << buffer.getError().message() << "\n";
      return 1;
    }
    LLVMFuzzerTestOneInput(
        reinterpret_cast<const uint8_t *>((*buffer)->getBufferStart()),
        (*buffer)->getBufferSize());
  }
  llvm::outs() << "ran " << files.size() << " inputs\n";
  return 0;
}
