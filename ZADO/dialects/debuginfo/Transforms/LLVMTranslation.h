//===- LLVMTranslation.h - debuginfo to LLVM debug attributes ---*- C++ -*-===//
//
// The pieces of convert-debuginfo-to-llvm: the translator of debuginfo
// attributes and types into the LLVM dialect's debug attributes, the sinking
// of variable kills and the spilling of debugged variables.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_TRANSFORMS_LLVMTRANSLATION_H
#define ZADO_DIALECTS_DEBUGINFO_TRANSFORMS_LLVMTRANSLATION_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "mlir/Dialect/LLVMIR/LLVMAttrs.h"
#include "llvm/ADT/DenseMap.h"

namespace mlir {
class LLVMTypeConverter;
class ModuleOp;
} // namespace mlir

namespace V::DebugInfo {

/// Adds the rules that describe the llvm dialect's vectors, arrays, structs
/// and pointers as debug-info types.
void addLLVMTypeRules(mlir::AttrTypeReplacer &replacer,
                      const mlir::LLVMTypeConverter &converter);

class DebugInfoLLVMTranslator {
public:
  explicit DebugInfoLLVMTranslator(mlir::AttrTypeReplacer &typeReplacer)
      : typeReplacer(typeReplacer) {}

  /// The LLVM debug attribute of a debuginfo attribute, the call location of
  /// a call-site marker, or null.
  mlir::Attribute translateAttribute(mlir::Attribute attr);
  /// The LLVM debug type of any type, through the debug-info type replacer.
  mlir::LLVM::DITypeAttr translateType(mlir::Type type);

private:
  mlir::Attribute translateUncached(mlir::Attribute attr);
  mlir::LLVM::DITypeAttr translateUncached(DIType type);
  mlir::LLVM::DITypeAttr translateMembers(llvm::ArrayRef<DIMemberType> members,
                                          unsigned tag, mlir::StringAttr name,
                                          bool laidOut, uint64_t sizeInBits,
                                          uint32_t alignInBits);
  mlir::Attribute translateAggregate(DIAggregatesIntoExprAttr expr);

  mlir::AttrTypeReplacer &typeReplacer;
  llvm::DenseMap<mlir::Attribute, mlir::Attribute> attributeMemo;
  llvm::DenseMap<mlir::Type, mlir::LLVM::DITypeAttr> typeMemo;
};

/// Moves every debuginfo.kill in \p op to the end of its source line and
/// scope, and drops a kill after which the block gives the variable a value.
void sinkVariableKills(mlir::Operation *op);

/// Gives each variable described by llvm.intr.dbg.value a stack slot.
void spillDebugVariables(mlir::ModuleOp module);

} // namespace V::DebugInfo

#endif
