//===- CacheKey.cpp - Keys of the compilation cache -----------------------===//

#include "ZADO/support/cache/CacheKey.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/Operation.h"

using namespace V;

std::string V::computeCacheKey(const RCRef<Buffer> &material) {
  return computeCacheKey(material->getBytes());
}

llvm::LogicalResult V::writeModuleBytecode(mlir::Operation *op,
                                           llvm::raw_ostream &out) {
  mlir::BytecodeWriterConfig config("MLIR23.0.0git");
  return mlir::writeBytecodeToFile(op, out, config);
}

