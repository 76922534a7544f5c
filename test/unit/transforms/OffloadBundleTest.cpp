//===- OffloadBundleTest.cpp - Offload requests bundled by the elaborator -===//
//
// The elaborator is given stand-in offload services: the bundle service
// records what it was asked and answers with artefacts named after the
// kernel ids, so that the grouping, the numbering, the symbol lists and the
// replacement of the requests can be checked without compiling anything.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/transforms/elaborator/OffloadRequests.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// What the stand-in bundle service saw, and how it answers.
struct BundleService {
  std::string seen;
  /// The kernel instances' symbols, one a line.
  std::string keys;
  bool fail = false;
  bool answer = true;
};
BundleService service;

ErrorOrSuccess recordBundle(OffloadBundleRequest &request) {
  llvm::raw_string_ostream os(service.seen);
  MLIRContext *context = request.hostModule.getContext();
  for (auto &[target, groups] : *request.requests)
    for (auto &[key, group] : groups) {
      os << "group '" << group.emissionOptions << "' '"
         << group.emissionLinkOptions << "' symbols";
      for (auto &[symbol, flag] : group.rootSymbols)
        os << ' ' << symbol.getRootReference().getValue() << '=' << flag;
      os << " kernels";
      for (auto &[generator, kernel] : group.kernels)
        for (const OffloadKernelInstance &instance : kernel.instances) {
          llvm::raw_string_ostream keys(service.keys);
          keys << instance.symbol << '\n';
          os << ' ' << instance.name.getValue() << '#' << instance.kernelId
             << '{';
          llvm::SmallVector<uint32_t> kinds;
          for (EmitAs kind : instance.emitKinds)
            kinds.push_back(uint32_t(kind));
          llvm::sort(kinds);
          llvm::interleave(kinds, os, ",");
          os << '}';
        }
      os << '\n';
      if (!service.answer)
        continue;
      OffloadKernelResults &results = request.results[target][key];
      for (auto &[generator, kernel] : group.kernels)
        for (const OffloadKernelInstance &instance : kernel.instances) {
          OffloadKernelResult &result = results[instance.kernelId];
          for (EmitAs kind : instance.emitKinds) {
            std::string code = (instance.name.getValue() + " kind " +
                                llvm::Twine(uint32_t(kind)))
                                   .str();
            result.artefacts[kind] = StringAttr::get(code, StringType::get(context));
            result.digests[kind] =
                StringAttr::get("digest of " + code, StringType::get(context));
          }
          result.captureCount = IntegerAttr::get(IndexType::get(context), 2);
          result.captureSizes = DenseI64ArrayAttr::get(context, {4, 8});
        }
    }
  if (service.fail) {
    emitError(request.hostModule.getLoc()) << "the device said no";
    return ErrorOrSuccess::staticError("device compilation failed");
  }
  return ErrorOrSuccess::success();
}

ErrorOrSuccess noFunctions(OffloadFunctionsRequest &) {
  return ErrorOrSuccess::staticError("unused");
}

constexpr llvm::StringLiteral kRequests = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @helper() {
    zado.return
  }
  zado.generator @k<F: !zado.generator<() -> ()>>() {
    zado.return
  }
  zado.generator @plain() {
    zado.return
  }
  zado.generator @each<M: index>() {
    zado.return
  }
  zado.generator @user<N: index>() {
    %e = zado.compile_offload<current_target(), 3, "", "", :!zado.generator<<index>() -> ()> @each<N>> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
  zado.generator export @main() {
    %a = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @plain> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %b = zado.compile_offload<current_target(), 1, "", "", :!zado.generator<() -> ()> @plain> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %c = zado.compile_offload<current_target(), 0, "-a", "", :!zado.generator<() -> ()> @plain> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %d = zado.compile_offload<current_target(), 0, "", "-a", :!zado.generator<() -> ()> @plain> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %k = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<<!zado.generator<() -> ()>>() -> ()> @k<:!zado.generator<() -> ()> @helper>> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    %h = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<() -> ()> @helper> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.call @user<3>() : <index>() -> ()
    zado.call @user<1>() : <index>() -> ()
    zado.call @user<2>() : <index>() -> ()
    "test.use"(%a, %b, %c, %d, %k, %h) : (!zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>, !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>, !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>, !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>, !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>, !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>) -> ()
    zado.return
  }
}
)mlir";

/// (threading, parametric variant): both elaborators bundle through the
/// same code and must give the service the same bundle.
class OffloadBundleTest
    : public ::testing::TestWithParam<std::tuple<bool, bool>> {
protected:
  OffloadBundleTest() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    // Tasks run on a CPU device's workers, as in the compiler.
    processContext = new V::Context();
    VLRT::installCPUDevice(*processContext, VLRT::CPUDeviceOptions());
    registerRuntimeContext(registry, processContext, /*installPool=*/false);
    context.appendDialectRegistry(registry);
    context.allowUnregisteredDialects();
    context.enableMultithreading(std::get<0>(GetParam()));
    service = BundleService();
  }
  ~OffloadBundleTest() override { processContext->release(); }

  /// Elaborates \p text; the diagnostics are kept in `diagnostics`.
  bool elaborate(llvm::StringRef text) {
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    if (!module)
      return false;
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
      diagnostics += diagnostic.str() + "\n";
      for (Diagnostic &note : diagnostic.getNotes())
        diagnostics += "  " + note.str() + "\n";
    });
    CompilationOptions options = CompilationOptions::getHostDefaults("");
    ElaborateGeneratorsOptions passOptions = getElaborateGeneratorsOptions(options);
    passOptions.useParametricInterpret = std::get<1>(GetParam());
    PassManager pm(&context);
    pm.addPass(createElaborateGeneratorsPass(passOptions, TargetInfoAttr(), options,
                                             {noFunctions, recordBundle}));
    return succeeded(pm.run(*module));
  }
  std::string print() {
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    return text;
  }

  V::Context *processContext;
  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  std::string diagnostics;
};

TEST_P(OffloadBundleTest, GroupsNumbersAndReplacesRequests) {
  ASSERT_TRUE(elaborate(kRequests)) << diagnostics;
  // One group per pair of option texts, even when the pairs spell the same
  // text together. Kernel ids count per group; a repeated request adds its
  // kind; a symbol a kernel's values name is listed once, and becomes a
  // kernel's own symbol when it is offloaded itself. The instances of
  // `user` follow their printed values, not the order tasks ran in.
  EXPECT_EQ(service.seen,
            "group '' '' symbols each=1 plain=1 k=1 helper=1 kernels "
            "each,M=1#0{3} each,M=2#1{3} each,M=3#2{3} plain#3{0,1} "
            "k,F=helper#4{0} helper#5{0}\n"
            "group '-a' '' symbols plain=1 kernels plain#0{0}\n"
            "group '' '-a' symbols plain=1 kernels plain#0{0}\n");

  std::string text = print();
  EXPECT_EQ(text.find("compile_offload"), std::string::npos) << text;
  // Each request became the struct of its kind's code and digest, the
  // capture count and the buffer of capture sizes.
  for (llvm::StringRef expected :
       {"\"plain kind 1\"", "\"digest of plain kind 1\"",
        "zado.param.constant: string = <\"each,M=2 kind 3\">",
        "pop.stack_allocation", "pop.pointer.bitcast"})
    EXPECT_NE(text.find(expected.str()), std::string::npos) << expected.str() << "\n"
                                                              << text;
  unsigned structs = 0;
  module->walk([&](StructCreateOp create) {
    ++structs;
    EXPECT_EQ(create.getNumOperands(), 4u);
  });
  EXPECT_EQ(structs, 9u);
}

TEST_P(OffloadBundleTest, ReportsFailedAndMissingCompilations) {
  // The service's failure comes first, then what the device compilation
  // said.
  service.fail = true;
  EXPECT_FALSE(elaborate(kRequests));
  EXPECT_EQ(diagnostics, "Compile offload failed.\n"
                         "  device compilation failed\n"
                         "the device said no\n");

  // A service that answers nothing: every request is reported.
  service = BundleService();
  service.answer = false;
  diagnostics.clear();
  EXPECT_FALSE(elaborate(kRequests));
  llvm::StringRef reports(diagnostics);
  EXPECT_EQ(reports.count("Compile offload failed."), 9u) << diagnostics;
  EXPECT_EQ(reports.count("compile offload result missing target"), 9u);
}

TEST_P(OffloadBundleTest, StructInstancesBecomeGeneratorReferences) {
  // The device module instantiates the struct itself: the kernel's key names
  // the struct generator with the instance's values, and the generator
  // joins the symbols the device module starts from.
  ASSERT_TRUE(elaborate(R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.struct.generator @S<N: index> = !zado.struct_inst<"S"[N]<N>(x: i32)>
  zado.generator @ks<T: !zado.type>() {
    zado.return
  }
  zado.generator export @main() {
    %s = zado.compile_offload<current_target(), 0, "", "", :!zado.generator<<!zado.type>() -> ()> @ks<:!zado.type #zado.genref<@S<2>> : !zado.type>> : !zado.struct<(!zado.string, !zado.string, index, !zado.pointer<none>)>
    zado.return
  }
}
)mlir")) << diagnostics;
  EXPECT_NE(service.seen.find("symbols ks=1 S=0 kernels"), std::string::npos)
      << service.seen;
  EXPECT_NE(service.keys.find("#zado.genref<@S<2>>"), std::string::npos)
      << service.keys;
  EXPECT_EQ(service.keys.find("instref"), std::string::npos) << service.keys;
}

INSTANTIATE_TEST_SUITE_P(ThreadingAndVariant, OffloadBundleTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()));

} // namespace
