//===- DialectRegistry.cpp - The compiler's dialects ----------------------===//
//
// The registry holds each dialect once, in a fixed order, and the extensions
// that give MLIR's index and debuginfo operations their interpretation,
// make zado bring the dialects its IR refers to, and let the llvm dialect be
// inlined.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/InterpreterExtensions.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "mlir/Dialect/LLVMIR/ROCDLDialect.h"
#include "mlir/Dialect/LLVMIR/Transforms/InlinerInterfaceImpl.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"

using namespace mlir;
using namespace V;

namespace {
/// Loading zado loads the dialects whose attributes and types zado IR holds.
class ZADODependentDialectsExtension
    : public DialectExtension<ZADODependentDialectsExtension, ZADO::ZADODialect> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(ZADODependentDialectsExtension)

  void apply(MLIRContext *context, ZADO::ZADODialect *) const final {
    // A dialect that is loading right now (pop loads zado from its own
    // constructor) is skipped rather than loaded again.
    context->loadDialect<ZADO::POP::POPDialect>();
  }
};
} // namespace

void V::registerCompilerDialects(DialectRegistry &registry) {
  registry.insert<InterpreterDialect, HLCF::HLCFDialect, ZADO::ZADODialect,
                  ZADO::POP::POPDialect, ZADO::CO::CODialect,
                  ZADO::LIT::LITDialect, VDialect,
                  DebugInfo::DebugInfoDialect, index::IndexDialect, LLVM::LLVMDialect,
                  NVVM::NVVMDialect, ROCDL::ROCDLDialect, ub::UBDialect>();
  addDebugInfoInterpreterExtension(registry);
  registry.addExtensions<ZADODependentDialectsExtension>();
  addIndexInterpreterExtension(registry);
  LLVM::registerInlinerInterface(registry);
}

void V::loadCompilerDialects(MLIRContext &context) {
  // The coroutine dialect is left to load on first use, the accelerators'
  // dialects to a compilation that needs them.
  context.loadDialect<InterpreterDialect, HLCF::HLCFDialect, ZADO::ZADODialect,
                      ZADO::POP::POPDialect, ZADO::LIT::LITDialect, VDialect,
                      DebugInfo::DebugInfoDialect, index::IndexDialect, LLVM::LLVMDialect,
                      ub::UBDialect>();
}

void V::loadAcceleratorDialects(MLIRContext &context) {
  context.loadDialect<NVVM::NVVMDialect, ROCDL::ROCDLDialect>();
}

void V::loadAcceleratorDialectsFor(MLIRContext &context,
                                   llvm::StringRef name) {
  llvm::StringRef prefix = name.split('.').first;
  if (prefix == NVVM::NVVMDialect::getDialectNamespace() ||
      prefix == ROCDL::ROCDLDialect::getDialectNamespace())
    loadAcceleratorDialects(context);
}
