//===- CacheEntryFuzzer.cpp - Payloads of transform cache entries ---------===//
//
// Restores the input as the payload of a transform cache entry (the part of
// the entry file its digest covers) into an empty module: the module's IR,
// the diagnostics stored with it and the trailing length. The module part
// goes to MLIR's parser only as text: MLIR's bytecode reader, which cached
// entries reach once their digest holds, is left out (FuzzSupport.h).
//
//===----------------------------------------------------------------------===//

#include "FuzzSupport.h"

#include "ZADO/support/cache/CachedTransform.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <algorithm>
#include <cstdlib>

using namespace mlir;
using namespace zelk::fuzz;

static FuzzContext fuzzContext;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  llvm::StringRef payload(reinterpret_cast<const char *>(data), size);
  // The locations of the diagnostics go through MLIR's parser too.
  if (crashesMLIRParser(payload))
    return 0;
  if (payload.size() >= 8) {
    uint64_t length = llvm::support::endian::read64le(payload.end() - 8);
    llvm::StringRef module =
        payload.drop_back(8).take_front(std::min<uint64_t>(length, size - 8));
    if (isBytecode(llvm::MemoryBufferRef(module, "module")))
      return 0;
  }
  MLIRContext &context = fuzzContext.get();
  OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
  if (!V::restoreCachedTransform(*module, payload))
    return 0;
  // A restored module is what the compile step goes on with: it must verify
  // and print.
  if (failed(verify(*module)))
    std::abort();
  std::string printed;
  llvm::raw_string_ostream os(printed);
  module->print(os);
  return 0;
}
