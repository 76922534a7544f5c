//===- GlobalPOPPatterns.h - Pattern families of the global lowering -*- C++ -*-===//
//
// The families of lower-global-pop-to-llvm that live in files of their own;
// they share the run's symbol table with the pass.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_GLOBALPOPPATTERNS_H
#define ZADO_LOWERING_GLOBALPOPPATTERNS_H

namespace mlir {
class RewritePatternSet;
class SymbolTable;
} // namespace mlir

namespace V::ZADO {

class ZADOToLLVMTypeConverter;

/// On Apple GPU targets: minimum, maximum, the casts AIR converts, atomics
/// and the toolchain's own intrinsics as calls of AIR functions.
void populatePOPAIRLoweringPatterns(mlir::RewritePatternSet &patterns,
                                    ZADOToLLVMTypeConverter &converter,
                                    mlir::SymbolTable &symbols);

/// Calls of external C functions.
void populatePOPExternalCallLoweringPatterns(mlir::RewritePatternSet &patterns,
                                             ZADOToLLVMTypeConverter &converter,
                                             mlir::SymbolTable &symbols);

} // namespace V::ZADO

#endif // ZADO_LOWERING_GLOBALPOPPATTERNS_H
