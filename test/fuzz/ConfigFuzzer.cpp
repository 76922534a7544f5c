//===- ConfigFuzzer.cpp - vantrel.cfg text ---------------------------------===//

#include "ZADO/support/config/Config.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  // Once bare, once with a source manager that renders errors with lines.
  V::Config bare;
  (void)V::parseConfigText(bare, text);
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy(text, "vantrel.cfg"),
                               llvm::SMLoc());
  V::Config config;
  llvm::StringRef stored =
      sourceMgr.getMemoryBuffer(sourceMgr.getMainFileID())->getBuffer();
  (void)V::parseConfigText(config, stored, &sourceMgr);
  return 0;
}
