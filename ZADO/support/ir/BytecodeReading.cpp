//===- BytecodeReading.cpp - Reading one operation from MLIR bytecode -----===//

#include "ZADO/support/ir/BytecodeReading.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/Operation.h"
#include "mlir/Parser/Parser.h"

mlir::OwningOpRef<mlir::Operation *>
V::readSingleOperation(const mlir::ParserConfig &config,
                       llvm::MemoryBufferRef buffer) {
  mlir::Block block;
  if (mlir::failed(mlir::readBytecodeFile(buffer, &block, config)))
    return nullptr;
  return takeSingleOperation(block);
}

mlir::Operation *V::takeSingleOperation(mlir::Block &block) {
  if (!llvm::hasSingleElement(block))
    return nullptr;
  mlir::Operation *op = &block.front();
  op->remove();
  return op;
}
