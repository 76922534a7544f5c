//===- ObjectCompilerTestSupport.h - Fixtures of the object compiler tests ===//

#ifndef ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H
#define ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/CPUDevice.h"
#include "ZADO/support/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/TargetSelect.h"

#include <gtest/gtest.h>

namespace V::ZADO {

inline CompilationOptions hostOptions() {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.targetTriple = "x86_64-unknown-linux-gnu";
  options.targetCPU = "x86-64";
  return options;
}

class TargetsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    llvm::InitializeAllTargets();
    llvm::InitializeAllTargetMCs();
    llvm::InitializeAllAsmPrinters();
  }
};

/// A context with every dialect and translation of the compiler and a CPU
/// device, as the commands make one.
class CompilerTest : public TargetsTest {
protected:
  CompilerTest() : context(makeRegistry()) {
    loadCompilerDialects(context);
    processContext = new Context();
    VLRT::installCPUDevice(*processContext, VLRT::CPUDeviceOptions());
    attachRuntimeContext(&context, processContext, false);
  }
  ~CompilerTest() override { processContext->release(); }

  static mlir::DialectRegistry makeRegistry() {
    mlir::DialectRegistry registry;
    registerCompilerDialects(registry);
    registerLLVMIRTranslations(registry);
    return registry;
  }

  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text) {
    return mlir::parseSourceString<mlir::ModuleOp>(text, &context, "prog.zelk");
  }

  std::unique_ptr<ObjectCompiler> createCompiler(CompilationOptions options,
                                                 bool isJIT = false) {
    ErrorOr<std::unique_ptr<ObjectCompiler>> compiler = ObjectCompiler::create(
        ".zelk_cache", std::move(options), isJIT, &context, PassManagerConfig());
    EXPECT_TRUE(compiler.hasValue()) << compiler.getMessage().str();
    return compiler.hasValue() ? std::move(*compiler) : nullptr;
  }

  mlir::MLIRContext context;
  Context *processContext;
};

} // namespace V::ZADO

#endif // ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H
