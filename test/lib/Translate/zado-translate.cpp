//===- zado-translate.cpp - Lowered modules to LLVM IR --------------------===//
//
// A test driver: reads a module in the LLVM dialect that may still carry the
// compiler's own attributes and types in places the translation ignores (the
// target description on the module, markers on functions), translates it to
// LLVM IR with the LLVM verifier on, and prints it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Target/LLVMIR/Dialect/All.h"
#include "mlir/Target/LLVMIR/Export.h"
#include "mlir/Tools/mlir-translate/MlirTranslateMain.h"
#include "mlir/Tools/mlir-translate/Translation.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

int main(int argc, char **argv) {
  mlir::TranslateFromMLIRRegistration toLLVMIR(
      "mlir-to-llvmir", "Translate the lowered module to LLVM IR",
      [](mlir::Operation *op, llvm::raw_ostream &output) {
        llvm::LLVMContext context;
        std::unique_ptr<llvm::Module> module =
            mlir::translateModuleToLLVMIR(op, context);
        if (!module)
          return mlir::failure();
        module->print(output, nullptr);
        return mlir::success();
      },
      [](mlir::DialectRegistry &registry) {
        V::registerCompilerDialects(registry);
        mlir::registerAllToLLVMIRTranslations(registry);
      });
  return mlir::failed(
      mlir::mlirTranslateMain(argc, argv, "zelk LLVM-IR translation\n"));
}
