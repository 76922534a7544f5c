//===- OffloadCallbacksTest.cpp - Offload compilation during elaboration --===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/OffloadCallbacks.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "mlir/IR/SymbolTable.h"


using namespace V;
using namespace V::ZADO;

namespace {

TEST(OffloadDigests, LowHalfFirstEachFromItsLeastSignificantByte) {
  // XXH3-128 of no bytes is 0x99aa06d3014798d8'6001c324468d497f.
  EXPECT_EQ(getArtefactDigest(""), "7f498d4624c30160d8984701d306aa99");
  std::string digest = getArtefactDigest("kernel bytes");
  EXPECT_EQ(digest.size(), 32u);
  EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
}

/// A host with a generic kernel, a kernel without parameters and the
/// instance `main` asks for; the cache lives in a private folder.
class OffloadCallbacksTest : public PrivateCacheTest {
protected:
  void SetUp() override {
    PrivateCacheTest::SetUp();
    host = parse(R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>} {
  zado.generator @k<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator @plain(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    zado.return %x : !zado.scalar<si32>
  }
  zado.generator export @main(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %r = zado.call @k<:!zado.scalar<si32> #zado<simd 5>>(%x) : <!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
}
)mlir");
    ASSERT_TRUE(host);
    symbols.emplace(*host);
    target = getModuleTargetInfo(*host);
    main().walk([&](CallOp call) { instance = call.getCallee(); });
  }
  static std::string print(mlir::Attribute attr) {
    std::string text;
    llvm::raw_string_ostream os(text);
    attr.print(os);
    return text;
  }
  GeneratorOp lookup(llvm::StringRef name) {
    return cast<GeneratorOp>(symbols->lookup(name));
  }
  GeneratorOp main() { return lookup("main"); }
  SymbolConstantAttr plainSymbol() {
    GeneratorOp plain = lookup("plain");
    return SymbolConstantAttr::get(&context,
                                   mlir::FlatSymbolRefAttr::get(plain.getSymNameAttr()),
                                   {}, cast<FuncTypeGeneratorType>(plain.getFuncTypeGenerator()));
  }

  OffloadFunctionsRequest functionsRequest(EmitAs kind, bool generic) {
    OffloadFunctionsRequest request(hostOptions());
    request.generator = lookup(generic ? "k" : "plain");
    request.symbol = generic ? instance : plainSymbol();
    request.symbolName = mlir::StringAttr::get(&context, "compiled");
    request.hostSymbols = &*symbols;
    request.target = target;
    request.emitAs = kind;
    return request;
  }

  mlir::OwningOpRef<mlir::ModuleOp> host;
  std::optional<mlir::SymbolTable> symbols;
  TargetInfoAttr target;
  SymbolConstantAttr instance;
};

TEST_F(OffloadCallbacksTest, CompileAssemblyByKind) {
  // Without values the function's own clone is compiled; with values its
  // entry generator, under the requested name.
  OffloadFunctionsRequest plain = functionsRequest(EmitAs::LLVM, false);
  ASSERT_TRUE(compileOffloadFunctionsCallback(plain).isSuccess());
  EXPECT_NE(plain.artefact.getValue().find("define"), llvm::StringRef::npos);
  EXPECT_TRUE(isa<StringType>(plain.artefact.getType()));
  ASSERT_TRUE(plain.populateFunction);
  EXPECT_EQ(cast<FuncOp>(*plain.populateFunction).getSymName(),
            "plain_populate_captures");
  EXPECT_EQ(plain.captureCount, 0u);

  OffloadFunctionsRequest generic = functionsRequest(EmitAs::Asm, true);
  ASSERT_TRUE(compileOffloadFunctionsCallback(generic).isSuccess());
  EXPECT_NE(generic.artefact.getValue().find("compiled:"), llvm::StringRef::npos)
      << generic.artefact.getValue().str();
  EXPECT_EQ(cast<FuncOp>(*generic.populateFunction).getSymName(),
            "compiled_populate_captures");

  // An object is a linked shared object.
  OffloadFunctionsRequest object = functionsRequest(EmitAs::Object, true);
  ASSERT_TRUE(compileOffloadFunctionsCallback(object).isSuccess());
  llvm::StringRef bytes = object.artefact.getValue();
  ASSERT_GT(bytes.size(), 17u);
  EXPECT_TRUE(bytes.starts_with("\x7f" "ELF"));
  EXPECT_EQ(bytes[16], 3) << "ET_DYN";

  // A kind beyond the known ones emits nothing and succeeds.
  OffloadFunctionsRequest unknown = functionsRequest(EmitAs(7), false);
  ASSERT_TRUE(compileOffloadFunctionsCallback(unknown).isSuccess());
  EXPECT_TRUE(unknown.artefact.getValue().empty());
}

TEST_F(OffloadCallbacksTest, BundleGroupsCompileEachKernelIdOnce) {
  OffloadRequests requests;
  auto &groups = requests[target];
  for (llvm::StringRef text : {"", "zelk-nonexistent-option=1"}) {
    OffloadRequestGroup &group = groups[mlir::StringAttr::get(&context, text)];
    group.emissionOptions = text.str();
    group.rootSymbols.insert({mlir::FlatSymbolRefAttr::get(&context, "k"), 1});
    group.rootSymbols.insert({mlir::FlatSymbolRefAttr::get(&context, "plain"), 1});
    OffloadKernelInstance generic{instance, mlir::StringAttr::get(&context, "k_5"), 1,
                                  {}};
    generic.emitKinds.insert(EmitAs::LLVM);
    OffloadKernelInstance again = generic;
    again.name = mlir::StringAttr::get(&context, "k_5_again");
    again.emitKinds = {};
    again.emitKinds.insert(EmitAs::Asm);
    group.kernels[lookup("k")].instances = {generic, again};
    OffloadKernelInstance plain{plainSymbol(), mlir::StringAttr::get(&context, "plain"),
                                2, {}};
    plain.emitKinds.insert(EmitAs::Asm);
    group.kernels[lookup("plain")].instances = {plain};
  }

  // The second group's option does not exist: the bundle fails after its
  // module was elaborated, and the host keeps its attributes.
  mlir::DictionaryAttr before = (*host)->getAttrDictionary();
  OffloadBundleRequest failing{*host, &requests, &*symbols, hostOptions(), {}};
  ErrorOrSuccess failed = compileOffloadBundleCallback(failing);
  ASSERT_TRUE(failed.isError());
  EXPECT_EQ(failed.getMessage(),
            "emission option \"zelk-nonexistent-option\" is not found");
  EXPECT_EQ((*host)->getAttrDictionary(), before);

  groups.pop_back();
  OffloadBundleRequest request{*host, &requests, &*symbols, hostOptions(), {}};
  ErrorOrSuccess compiled = compileOffloadBundleCallback(request);
  ASSERT_TRUE(compiled.isSuccess()) << compiled.getMessage().str();
  OffloadKernelResults &kernels =
      request.results[target][mlir::StringAttr::get(&context, "")];
  ASSERT_EQ(kernels.size(), 2u);

  // Id 1 keeps the first instance's kinds: LLVM IR only.
  OffloadKernelResult &generic = kernels[1];
  ASSERT_EQ(generic.artefacts.size(), 1u);
  llvm::StringRef ir = generic.artefacts[EmitAs::LLVM].getValue();
  EXPECT_NE(ir.find("@k_5("), llvm::StringRef::npos) << ir.str();
  EXPECT_EQ(generic.digests[EmitAs::LLVM].getValue(), getArtefactDigest(ir));
  EXPECT_EQ(generic.captureCount.getInt(), 0);
  ASSERT_TRUE(generic.populateFunction);
  EXPECT_EQ(generic.populateSymbol.getSymbol().getRootReference(),
            "k_5_populate_captures");

  OffloadKernelResult &plain = kernels[2];
  ASSERT_EQ(plain.artefacts.size(), 1u);
  EXPECT_NE(plain.artefacts[EmitAs::Asm].getValue().find("plain:"),
            llvm::StringRef::npos);
  // No bitcode libraries and no debug files: the host is unchanged.
  EXPECT_EQ((*host)->getAttrDictionary(), before);

  // With a save-temps prefix every kernel is also emitted as the debug kind
  // (assembly), recorded on the host under the kernel function's name.
  CompilationOptions saving = hostOptions();
  saving.intermediateOutputPrefix = (folder + "/dbg").str();
  OffloadBundleRequest debug{*host, &requests, &*symbols, saving, {}};
  ASSERT_TRUE(compileOffloadBundleCallback(debug).isSuccess());
  OffloadKernelResult &withAsm =
      debug.results[target][mlir::StringAttr::get(&context, "")][1];
  EXPECT_EQ(withAsm.artefacts.size(), 2u);
  auto files = (*host)->getAttrOfType<mlir::DictionaryAttr>("zado.offload_debug_files");
  ASSERT_TRUE(files);
  EXPECT_EQ(files.size(), 2u);
  std::string path = (folder + "/dbg_k_5.s").str();
  auto file = files.getAs<mlir::StringAttr>(path);
  ASSERT_TRUE(file) << print(files);
  EXPECT_EQ(file.getValue(), withAsm.artefacts[EmitAs::Asm].getValue());
}

} // namespace
