//===- zado-opt.cpp - The opt-style driver over the compiler's IR ---------===//
//
// Loads every dialect and registers every pass of the compiler, so that IR
// tests can parse, verify, transform and print it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoInterpreter.h"
#include "ZADO/dialects/debuginfo/Passes.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"

int main(int argc, char **argv) {
  mlir::registerTransformsPasses();
  V::DebugInfo::registerDebugInfoPasses();
  mlir::DialectRegistry registry;
  registry.insert<mlir::func::FuncDialect, mlir::LLVM::LLVMDialect,
                  V::DebugInfo::DebugInfoDialect>();
  registry.insert<V::VDialect>();
  V::DebugInfo::registerInterpreterExtension(registry);
  registry.insert<V::InterpreterDialect>();
  registry.insert<V::ZADO::ZADODialect>();
  registry.insert<V::HLCF::HLCFDialect>();
  return mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, "zelk IR optimizer driver\n", registry));
}
