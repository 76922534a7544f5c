//===- BytecodeReading.cpp - Reading one operation from MLIR bytecode -----===//

#include "ZADO/support/ir/BytecodeReading.h"

#include "ZADO/support/packages/BytecodeBounds.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/Block.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"

// Turns a bytecode buffer into one detached operation. The bounds check runs before MLIR's reader,
// which then fills a block local to the call; whatever is not taken out of that block is destroyed
// with it. A buffer with no or several operations gives null without a diagnostic of its own.
mlir::OwningOpRef<mlir::Operation *>
V::readSingleOperation(const mlir::ParserConfig &config,
                       llvm::MemoryBufferRef buffer) {
  // Counts the bytes cannot hold would make the reader allocate for them.
  if (std::optional<std::string> reason = verifyBytecodeBounds(
          llvm::arrayRefFromStringRef(buffer.getBuffer()))) {
    mlir::emitError(mlir::UnknownLoc::get(config.getContext()))
        << "'" << buffer.getBufferIdentifier() << "' is damaged: " << *reason;
    return nullptr;
  }
  mlir::Block block;
  if (mlir::failed(mlir::readBytecodeFile(buffer, &block, config)))
    return nullptr;
  return takeSingleOperation(block);
}

mlir::Operation *V::takeSingleOperation(mlir::Block &block) {
  if (!llvm::hasSingleElement(block))
    return nullptr;
  mlir::Operation *op = &block.front();
  // remove() unlinks without destroying, so the operation outlives the block.
  op->remove();
  return op;
}
