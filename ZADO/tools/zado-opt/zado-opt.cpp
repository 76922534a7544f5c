//===- zado-opt.cpp - The opt-style driver over the compiler's IR ---------===//
//
// Loads every dialect and registers every pass of the compiler, so that IR
// tests can parse, verify, transform and print it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Tools/mlir-opt/MlirOptMain.h"
#include "mlir/Transforms/Passes.h"

int main(int argc, char **argv) {
  mlir::registerTransformsPasses();
  mlir::DialectRegistry registry;
  registry.insert<mlir::func::FuncDialect, mlir::LLVM::LLVMDialect>();
  registry.insert<V::VDialect>();
  return mlir::asMainReturnCode(
      mlir::MlirOptMain(argc, argv, "zelk IR optimizer driver\n", registry));
}
