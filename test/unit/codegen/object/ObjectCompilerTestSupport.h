//===- ObjectCompilerTestSupport.h - Fixtures of the object compiler tests ===//

#ifndef ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H
#define ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/TargetSelect.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace V::ZADO {

// Sets up what the object compiler tests share: fixed x86-64 options, registered LLVM back ends,
// an MLIR context joined to a runtime context, and a temporary cache folder. The fixtures build on
// one another, so a test in the last one gets all of this. Its folder is made in SetUp, after the
// constructors have prepared the contexts, and removed in TearDown, before they are destroyed.
inline CompilationOptions hostOptions() {
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.targetTriple = "x86_64-unknown-linux-gnu";
  options.targetCPU = "x86-64";
  return options;
}

class TargetsTest : public ::testing::Test {
protected:
  // Runs once before the first test of a suite; LLVM finds no back end until its target is
  // registered.
  static void SetUpTestSuite() {
    llvm::InitializeAllTargets();
    llvm::InitializeAllTargetMCs();
    llvm::InitializeAllAsmPrinters();
  }
};

/// A context with every dialect and translation of the compiler and a CPU
/// device, as the commands make one for a compilation that may compile for
/// an accelerator.
class CompilerTest : public TargetsTest {
protected:
  CompilerTest() : context(makeRegistry()) {
    loadCompilerDialects(context);
    loadAcceleratorDialects(context);
    processContext = new Context();
    VLRT::installCPUDevice(*processContext, VLRT::CPUDeviceOptions());
    attachRuntimeContext(&context, processContext, false);
  }
  // Gives back the reference held since the constructor. `context` is still alive here, because
  // members are destroyed after this body.
  ~CompilerTest() override { processContext->release(); }

  // Static because the constructor calls it to initialise `context`, before the members exist.
  static mlir::DialectRegistry makeRegistry() {
    mlir::DialectRegistry registry;
    registerCompilerDialects(registry);
    registerLLVMIRTranslations(registry);
    return registry;
  }

  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text) {
    return mlir::parseSourceString<mlir::ModuleOp>(text, &context, "prog.zelk");
  }

  // On failure this records a non-fatal test failure and returns null, so callers must check the
  // pointer before using it.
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

/// A compiler test whose compilation cache lives in a private folder (the
/// cache folder follows XDG_CACHE_HOME), removed afterwards.
class PrivateCacheTest : public CompilerTest {
protected:
  void SetUp() override {
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-cache-test", folder));
    // Copied before setenv, which may invalidate the pointer getenv returned. The optional tells
    // an unset variable from an empty one, so TearDown can restore either state.
    if (const char *previous = std::getenv("XDG_CACHE_HOME"))
      savedCacheHome = previous;
    setenv("XDG_CACHE_HOME", folder.c_str(), 1);
  }
  void TearDown() override {
    if (savedCacheHome)
      setenv("XDG_CACHE_HOME", savedCacheHome->c_str(), 1);
    else
      unsetenv("XDG_CACHE_HOME");
    llvm::sys::fs::remove_directories(folder);
  }

  llvm::SmallString<128> folder;
  std::optional<std::string> savedCacheHome;
};

} // namespace V::ZADO

#endif // ZELK_TEST_UNIT_CODEGEN_OBJECT_OBJECTCOMPILERTESTSUPPORT_H
