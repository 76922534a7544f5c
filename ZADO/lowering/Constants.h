//===- Constants.h - Compile-time values as LLVM-dialect code ---*- C++ -*-===//
//
// After elaboration, compile-time values reach the lowering as attributes.
// lowerConstantAttr rebuilds each as operations that compute the same value
// at run time: constants, aggregates filled member by member, function
// addresses, and globals or fresh stack and heap memory holding the bytes
// of the compile-time interpreter's memory.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_CONSTANTS_H
#define ZADO_LOWERING_CONSTANTS_H

#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringRef.h"

namespace mlir {
class RewriterBase;
class SymbolTable;
namespace LLVM {
class GlobalOp;
} // namespace LLVM
} // namespace mlir

namespace V {
class MemoryBlobAttr;
} // namespace V

namespace V::ZADO {

class ZADOToLLVMTypeConverter;

/// The globals that hold interpreter memory blobs, one per blob for a whole
/// pass run, inserted through the module's symbol table.
class MemoryGlobalTable {
public:
  explicit MemoryGlobalTable(mlir::SymbolTable &symbols) : symbols(symbols) {}

  /// The internal global holding \p blob's bytes, named kStringPrefix or
  /// kBlobPrefix and the hash of the bytes.
  mlir::LLVM::GlobalOp getOrCreateGlobal(mlir::Location loc,
                                         MemoryBlobAttr blob);

  static constexpr llvm::StringLiteral kStringPrefix = "static_string_";
  static constexpr llvm::StringLiteral kBlobPrefix = "memory_blob_";

  /// Whether getOrCreateGlobal may give a global the name \p name.
  static bool mayNameGlobal(llvm::StringRef name) {
    return name.starts_with(kStringPrefix) || name.starts_with(kBlobPrefix);
  }

private:
  mlir::SymbolTable &symbols;
  llvm::DenseMap<mlir::Attribute, mlir::Operation *> globals;
};

/// The values standing for interpreter memory blobs in the function being
/// lowered: per memory model, blob index to its global's address or its
/// fresh allocation. Made anew for each operation lowered.
struct MemoryState {
  explicit MemoryState(MemoryGlobalTable &globals) : globals(globals) {}

  MemoryGlobalTable &globals;
  llvm::DenseMap<mlir::Attribute, llvm::DenseMap<int64_t, mlir::Value>> blobs;
};

/// \p value as operations at the rewriter's insertion point (globals go to
/// the module), or the message saying why it cannot be lowered. Nothing is
/// emitted; operations made before a failure are the rewriter's to undo.
ErrorOr<mlir::Value> lowerConstantAttr(mlir::RewriterBase &rewriter,
                                       const ZADOToLLVMTypeConverter &converter,
                                       MemoryGlobalTable *globals,
                                       MemoryState *state,
                                       mlir::Attribute value,
                                       mlir::Location loc);

} // namespace V::ZADO

#endif // ZADO_LOWERING_CONSTANTS_H
