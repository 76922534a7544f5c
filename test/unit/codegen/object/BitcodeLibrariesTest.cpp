//===- BitcodeLibrariesTest.cpp - ROCm device libraries of AMD GPU code ---===//
//
// A folder of small bitcode files stands in for the ROCm installation: its
// amdgcn/bitcode holds an ocml.bc, an ockl.bc and an asanrtl.bc that define
// a few functions each.
//
//===----------------------------------------------------------------------===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/ObjectCompiler.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/AsmParser/Parser.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalVariable.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace V;
using namespace V::ZADO;

namespace {

constexpr llvm::StringLiteral kAMDGPULayout =
    "e-m:e-p:64:64-p1:64:64-p2:32:32-p3:32:32-p4:64:64-p5:32:32-p6:32:32-p7:160:"
    "256:256:32-p8:128:128:128:48-p9:192:256:256:32-i64:64-v16:16-v24:32-v32:"
    "32-v48:64-v96:128-v192:256-v256:256-v512:512-v1024:1024-v2048:2048-n32:"
    "64-S32-A5-G1-ni:7:8:9";

std::string withTarget(llvm::StringRef body) {
  return ("target datalayout = \"" + kAMDGPULayout +
          "\"\ntarget triple = \"amdgcn-amd-amdhsa\"\n" + body)
      .str();
}

class ROCmLibrariesTest : public CompilerTest {
protected:
  void SetUp() override {
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("zelk-rocm", root));
    bitcode = (root + "/amdgcn/bitcode").str();
    ASSERT_FALSE(llvm::sys::fs::create_directories(bitcode));
    writeLibrary("ocml.bc", "define float @__ocml_sin_f32(float %x) {\n"
                            "  ret float %x\n}\n"
                            "define float @__ocml_cos_f32(float %x) {\n"
                            "  ret float %x\n}\n");
    writeLibrary("ockl.bc", "define i64 @__ockl_get_local_id(i32 %d) {\n"
                            "  ret i64 0\n}\n");
    writeLibrary("asanrtl.bc", "define void @__asan_report_load4(i64 %a) {\n"
                               "  ret void\n}\n");
  }
  void TearDown() override { llvm::sys::fs::remove_directories(root); }

  void writeLibrary(llvm::StringRef name, llvm::StringRef body) {
    llvm::LLVMContext libraryContext;
    std::unique_ptr<llvm::Module> library = parseIR(libraryContext, body);
    ASSERT_TRUE(library);
    std::error_code ec;
    llvm::raw_fd_ostream os(bitcode + "/" + name.str(), ec);
    ASSERT_FALSE(ec);
    llvm::WriteBitcodeToFile(*library, os);
  }

  std::unique_ptr<llvm::Module> parseIR(llvm::LLVMContext &llvmContext,
                                        llvm::StringRef body) {
    llvm::SMDiagnostic error;
    std::unique_ptr<llvm::Module> module =
        llvm::parseAssemblyString(withTarget(body), error, llvmContext);
    if (!module)
      ADD_FAILURE() << error.getMessage().str();
    return module;
  }

  static CompilationOptions amdgpuOptions() {
    CompilationOptions options = hostOptions();
    options.targetTriple = "amdgcn-amd-amdhsa";
    options.targetCPU = "gfx90a";
    options.targetFeatures = "";
    return options;
  }

  /// Links the stand-in libraries into \p module; MLIR's own diagnostics
  /// (which name the missing file) are collected in \p diagnostics.
  ErrorOrSuccess link(llvm::Module &module, const CompilationOptions &options,
                      std::vector<std::string> *diagnostics = nullptr) {
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      if (diagnostics)
        diagnostics->push_back(d.str());
      return mlir::success();
    });
    return linkROCmDeviceLibraries(mlir::UnknownLoc::get(&context), module,
                                   options, root);
  }

  llvm::SmallString<128> root;
  std::string bitcode;
};

constexpr llvm::StringLiteral kCallsOcml =
    "declare float @__ocml_sin_f32(float)\n"
    "define float @kernel(float %x) {\n"
    "  %r = call float @__ocml_sin_f32(float %x)\n"
    "  ret float %r\n}\n";

TEST_F(ROCmLibrariesTest, WhatTheModuleCallsIsLinkedAndMadeInternal) {
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> module = parseIR(llvmContext, kCallsOcml);
  ASSERT_TRUE(link(*module, amdgpuOptions()).isSuccess());

  llvm::Function *sine = module->getFunction("__ocml_sin_f32");
  ASSERT_TRUE(sine);
  EXPECT_FALSE(sine->isDeclaration());
  EXPECT_TRUE(sine->hasInternalLinkage());
  // Only what the module needs comes in.
  EXPECT_FALSE(module->getFunction("__ocml_cos_f32"));
  EXPECT_FALSE(module->getFunction("__ockl_get_local_id"));
  // The libraries' control variables and the code-object version.
  EXPECT_TRUE(module->getNamedGlobal("__oclc_ISA_version"));
  EXPECT_TRUE(module->getNamedGlobal("__oclc_finite_only_opt"));
  EXPECT_TRUE(module->getModuleFlag("amdhsa_code_object_version"));
}

TEST_F(ROCmLibrariesTest, AModuleThatCallsNoLibraryNeedsNoROCm) {
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> module =
      parseIR(llvmContext, "define void @kernel() {\n  ret void\n}\n");
  llvm::sys::fs::remove_directories(root);
  ASSERT_TRUE(link(*module, amdgpuOptions()).isSuccess());
  EXPECT_FALSE(module->getNamedGlobal("__oclc_ISA_version"));
  EXPECT_TRUE(module->getModuleFlag("amdhsa_code_object_version"));
}

TEST_F(ROCmLibrariesTest, MissingLibrariesFailTheLink) {
  struct Case {
    const char *name;
    const char *removed;
    bool addressSanitizer;
  } cases[] = {
      {"no ROCm folder at all", "", false},
      {"no ocml.bc for a module that calls ocml", "ocml.bc", false},
      {"no sanitizer runtime with the address sanitizer", "asanrtl.bc", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) { // a fresh stand-in for every case
      TearDown();
      SetUp();
    }
    if (*c.removed)
      llvm::sys::fs::remove(bitcode + "/" + c.removed);
    else
      llvm::sys::fs::remove_directories(root);
    CompilationOptions options = amdgpuOptions();
    if (c.addressSanitizer)
      options.sanitizers = SanitizeAddress;
    llvm::LLVMContext llvmContext;
    std::unique_ptr<llvm::Module> module = parseIR(llvmContext, kCallsOcml);
    std::vector<std::string> diagnostics;
    ErrorOrSuccess linked = link(*module, options, &diagnostics);
    ASSERT_TRUE(linked.isError());
    EXPECT_EQ(linked.getMessage(), "failed to link AMD-specific bitcode libraries");
    EXPECT_FALSE(diagnostics.empty());
  }
}

TEST_F(ROCmLibrariesTest, TheAddressSanitizerBringsItsRuntime) {
  llvm::LLVMContext llvmContext;
  std::unique_ptr<llvm::Module> module = parseIR(
      llvmContext, "declare void @__asan_report_load4(i64)\n"
                   "define void @kernel(i64 %a) {\n"
                   "  call void @__asan_report_load4(i64 %a)\n"
                   "  ret void\n}\n");
  CompilationOptions options = amdgpuOptions();
  options.sanitizers = SanitizeAddress;
  ASSERT_TRUE(link(*module, options).isSuccess());
  llvm::Function *report = module->getFunction("__asan_report_load4");
  ASSERT_TRUE(report);
  EXPECT_FALSE(report->isDeclaration());
  // ocml and ockl are required with the sanitizer even when nothing calls
  // them, so their control variables are defined.
  EXPECT_TRUE(module->getNamedGlobal("__oclc_ISA_version"));
}

} // namespace
