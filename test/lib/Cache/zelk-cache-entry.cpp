//===- zelk-cache-entry.cpp - Rewrites entries of the compilation cache ---===//
//
// zelk-cache-entry FOLDER FROM TO
//
// For every entry file under FOLDER whose payload holds FROM: replaces its
// first FROM by TO and writes the entry again with the digest of the new
// payload, as a compiler that stored a wrong result would have. Prints the
// number of entries rewritten. The tests make entries that every check of
// the cache's files accepts and whose results are nevertheless wrong.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/cache/CompilationCache.h"

#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <string>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 4) {
    llvm::errs() << "usage: zelk-cache-entry FOLDER FROM TO\n";
    return 2;
  }
  llvm::StringRef from = argv[2], to = argv[3];
  constexpr size_t digestSize = 16;
  std::vector<std::string> entries;
  std::error_code error;
  for (llvm::sys::fs::recursive_directory_iterator it(argv[1], error), end;
       !error && it != end; it.increment(error))
    if (llvm::sys::fs::is_regular_file(it->path()))
      entries.push_back(it->path());
  unsigned rewritten = 0;
  for (const std::string &entry : entries) {
    auto buffer = llvm::MemoryBuffer::getFile(entry, /*IsText=*/false,
                                              /*RequiresNullTerminator=*/false);
    if (!buffer || (*buffer)->getBufferSize() < digestSize)
      continue;
    std::string payload =
        (*buffer)->getBuffer().drop_back(digestSize).str();
    size_t at = payload.find(from.str());
    if (at == std::string::npos)
      continue;
    payload.replace(at, from.size(), to.str());
    llvm::raw_fd_ostream out(entry, error);
    if (error) {
      llvm::errs() << entry << ": " << error.message() << "\n";
      return 1;
    }
    V::writeCacheEntry(out, payload);
    ++rewritten;
  }
  llvm::outs() << rewritten << "\n";
  return 0;
}
