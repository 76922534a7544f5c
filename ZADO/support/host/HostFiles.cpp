//===- HostFiles.cpp - Reading host facts under a root folder -------------===//

#include "ZADO/support/host/HostFiles.h"

#include "llvm/Support/MemoryBuffer.h"

using namespace V;

// An open or read failure yields only the system's text, without the path, so callers such as
// readCPUInfo put the file name in front themselves.
ErrorOrValue<std::string> V::readHostFile(llvm::StringRef root,
                                          llvm::StringRef path) {
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFileAsStream(hostPath(root, path));
  if (!buffer)
    return ErrorOrSuccess(buffer.getError().message());
  // The text is copied out because the buffer is freed on return.
  return (*buffer)->getBuffer().str();
}
