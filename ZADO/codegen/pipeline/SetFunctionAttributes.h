//===- SetFunctionAttributes.h - LLVM options carried into function attributes -===//
//
// The denormal mode of single-precision floats reaches the compiler as LLVM's
// command-line option "denormal-fp-math-f32", set through the emission
// options of an offload compilation. The NVPTX back end reads the mode from
// each function, not from the option, so this pass writes it onto every
// function of the module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_SETFUNCTIONATTRIBUTES_H
#define ZADO_CODEGEN_PIPELINE_SETFUNCTIONATTRIBUTES_H

#include "llvm/ADT/FloatingPointMode.h"
#include "llvm/IR/PassManager.h"

#include <optional>

namespace V::ZADO {

class SetFunctionAttributes
    : public llvm::PassInfoMixin<SetFunctionAttributes> {
public:
  /// The name the pass reports to pipeline printers and instrumentation.
  static llvm::StringRef name() { return "ZADO::SetFunctionAttributes"; }

  llvm::PreservedAnalyses run(llvm::Module &module,
                              llvm::ModuleAnalysisManager &analyses);
};

/// The value of LLVM's "denormal-fp-math-f32" option when it has been set,
/// read under the option lock; nothing when the option is not registered or
/// was never given.
std::optional<llvm::DenormalMode::DenormalModeKind> readDenormalFP32Option();

/// Writes the single-precision denormal mode (\p kind, \p kind) onto every
/// function of \p module, declarations included; an invalid kind makes each
/// function's f32 mode a copy of its default mode. Returns whether a function
/// changed.
bool setDenormalFP32Mode(llvm::Module &module,
                         llvm::DenormalMode::DenormalModeKind kind);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_SETFUNCTIONATTRIBUTES_H
