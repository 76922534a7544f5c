//===- BytecodeReading.h - Reading one operation from MLIR bytecode -------===//
//
// The compilation cache stores each result as bytecode holding exactly one
// top-level operation; this reads such a buffer back, and takes the one
// operation out of what a reader filled.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BYTECODEREADING_H
#define ZADO_SUPPORT_BYTECODEREADING_H

#include "mlir/IR/OwningOpRef.h"
#include "llvm/Support/MemoryBufferRef.h"

namespace mlir {
class Block;
class Operation;
class ParserConfig;
} // namespace mlir

namespace V {

/// The single top-level operation of \p buffer, owned by the caller; null
/// when the buffer does not read or holds no or several operations.
mlir::OwningOpRef<mlir::Operation *>
readSingleOperation(const mlir::ParserConfig &config,
                    llvm::MemoryBufferRef buffer);

/// The one operation of \p block, taken out of it and owned by the caller;
/// null when the block holds none or several.
mlir::Operation *takeSingleOperation(mlir::Block &block);

} // namespace V

#endif // ZADO_SUPPORT_BYTECODEREADING_H
