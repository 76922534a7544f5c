//===- AsmStubsTest.cpp - Kernel entry generators and capture population --===//

#include "ObjectCompilerTestSupport.h"

#include "ZADO/codegen/object/AsmStubs.h"
#include "ZADO/codegen/object/CompilationPipeline.h"
#include "ZADO/codegen/object/Offload.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Pass/PassManager.h"

using namespace V;
using namespace V::ZADO;

namespace {

class AsmStubsTest : public CompilerTest {
protected:
  static std::string print(mlir::Operation *op) {
    std::string text;
    llvm::raw_string_ostream os(text);
    op->print(os);
    return text;
  }
};

constexpr llvm::StringLiteral kTarget =
    R"(V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "x86-64", data_layout = "e-m:e-p270:32:32-p271:32:32-p272:64:64-i64:64-i128:128-f80:128-n8:16:32:64-S128", simd_bit_width = 256>)";

TEST_F(AsmStubsTest, CapturesAreCopiedToTheStackAndListedInTheBuffer) {
  auto module = parse((llvm::Twine("module attributes {") + kTarget + R"(} {
  zado.func @kernel() attributes {crossDeviceCaptures = #V<strings["g1" : !zado.scalar<si32>, "g2" : !zado.scalar<f64>]>} {
    zado.return
  }
  zado.func @plain() {
    zado.return
  }
})").str());
  ASSERT_TRUE(module);
  auto kernel = cast<FuncOp>(mlir::SymbolTable::lookupSymbolIn(*module, "kernel"));

  CaptureInfo info;
  createPopulateCapturesFunction(info, *module, kernel, llvm::StringRef("inst"));
  EXPECT_EQ(info.count, 2u);
  EXPECT_EQ(info.sizes.asArrayRef(), llvm::ArrayRef<int64_t>({4, 8}));
  ASSERT_TRUE(info.function);
  EXPECT_EQ(info.function->getBlock(), nullptr);
  auto function = cast<FuncOp>(*info.function);
  EXPECT_EQ(function.getSymName(), "inst_populate_captures");
  EXPECT_EQ(function.getInlineLevel(), InlineLevel::always_inline);
  // Placed into a module, as its owner will, it verifies.
  mlir::OwningOpRef<mlir::ModuleOp> holder =
      mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
  holder->push_back(info.function.release());
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*holder))) << print(*holder);

  // Per capture: load, slot, store, the buffer as pointers, the index, the
  // element, the slot as the buffer's pointer type, its store.
  llvm::SmallVector<llvm::StringRef> names;
  for (mlir::Operation &op : *function.getBody())
    names.push_back(op.getName().getStringRef());
  llvm::SmallVector<llvm::StringRef> perCapture = {
      "pop.compiler.global_load", "pop.stack_allocation", "pop.store",
      "pop.pointer.bitcast",      "zado.param.constant",  "pop.offset",
      "pop.pointer.bitcast",      "pop.store"};
  llvm::SmallVector<llvm::StringRef> expected(perCapture);
  expected.append(perCapture);
  expected.append({"zado.param.constant", "zado.return"});
  EXPECT_EQ(names, expected);
  std::string text = print(function);
  EXPECT_NE(text.find("pop.compiler.global_load \"g2\" : !zado.scalar<f64>"),
            std::string::npos)
      << text;

  // No captures: only the none result, named after the kernel itself.
  CaptureInfo empty;
  auto plain = cast<FuncOp>(mlir::SymbolTable::lookupSymbolIn(*module, "plain"));
  createPopulateCapturesFunction(empty, *module, plain, std::nullopt);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_TRUE(empty.sizes.empty());
  auto emptyFunction = cast<FuncOp>(*empty.function);
  EXPECT_EQ(emptyFunction.getSymName(), "plain_populate_captures");
  EXPECT_EQ(emptyFunction.getBody()->getOperations().size(), 2u);
}

/// A host module with a generic kernel and the instance `main` asks for.
constexpr llvm::StringLiteral kHost = R"(} {
  zado.generator @k<N: !zado.scalar<si32>>(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %c = zado.param.constant: !zado.scalar<si32> = <N>
    %r = pop.add %x, %c : !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
  zado.generator export @main(%x: !zado.scalar<si32>) -> !zado.scalar<si32> {
    %r = zado.call @k<:!zado.scalar<si32> #zado<simd 5>>(%x) : <!zado.scalar<si32>>(!zado.scalar<si32>) -> !zado.scalar<si32>
    zado.return %r : !zado.scalar<si32>
  }
})";

TEST_F(AsmStubsTest, AnEntryGeneratorBindsTheInstanceAndElaboratesUnderItsKernelId) {
  auto host = parse((llvm::Twine("module attributes {") + kTarget + kHost).str());
  ASSERT_TRUE(host);
  auto kernel = cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*host, "k"));
  auto main = cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*host, "main"));
  SymbolConstantAttr instance;
  main.walk([&](CallOp call) { instance = call.getCallee(); });
  ASSERT_TRUE(instance);

  for (bool withSymbolTable : {false, true}) {
    SCOPED_TRACE(withSymbolTable);
    mlir::IRMapping clones;
    mlir::OwningOpRef<mlir::ModuleOp> device(
        cast<mlir::ModuleOp>((*host)->clone(clones)));
    cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*device, "main")).erase();
    mlir::SymbolTable symbols(*device);
    createAsmStub(kernel, instance, mlir::StringAttr::get(&context, "inst"), clones,
                  withSymbolTable ? &symbols : nullptr, /*kernelId=*/7,
                  /*recordKernelId=*/true);
    ASSERT_TRUE(mlir::succeeded(mlir::verify(*device))) << print(*device);

    auto entry = cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*device, "inst"));
    EXPECT_EQ(entry.getExportKind(), ExportKind::exported);
    EXPECT_EQ(entry->getNextNode(), clones.lookup(kernel.getOperation()));
    auto metadata = entry.getLLVMMetadataArray().getValue();
    ASSERT_EQ(metadata.size(), 2u);
    EXPECT_EQ(cast<mlir::StringAttr>(metadata[0]).getValue(), kOffloadKernelIdAttrName);
    EXPECT_EQ(cast<mlir::IntegerAttr>(metadata[1]).getType().getIntOrFloatBitWidth(),
              32u);
    EXPECT_EQ(cast<mlir::IntegerAttr>(metadata[1]).getInt(), 7);

    auto stub = cast<GeneratorOp>(
        mlir::SymbolTable::lookupSymbolIn(*device, "inst_asm_stub"));
    EXPECT_EQ(stub.getExportKind(), ExportKind::not_exported);
    EXPECT_EQ(stub.getInlineLevel(), InlineLevel::always_inline);
    // With a symbol table the kernel's clone keeps its name beside the copy.
    EXPECT_EQ(mlir::SymbolTable::lookupSymbolIn(*device, "k") != nullptr,
              withSymbolTable);

    // Elaborated, the entry is a function of the instance's name that adds
    // the instance's value and names the kernel id.
    mlir::PassManager pm(&context, "any", mlir::OpPassManager::Nesting::Explicit);
    buildMainPipeline(pm, getModuleTargetInfo(*device), hostOptions());
    ASSERT_TRUE(mlir::succeeded(pm.run(*device))) << print(*device);
    auto function = dyn_cast_if_present<FuncOp>(
        mlir::SymbolTable::lookupSymbolIn(*device, "inst"));
    ASSERT_TRUE(function) << print(*device);
    auto id = function.getLLVMMetadata().getAs<mlir::IntegerAttr>(
        kOffloadKernelIdAttrName);
    ASSERT_TRUE(id) << print(function);
    EXPECT_EQ(id.getInt(), 7);
    EXPECT_NE(print(function).find("<5>"), std::string::npos) << print(function);
  }
}

TEST_F(AsmStubsTest, TheEntryGetsASubprogramOfItsOwnWhenTheKernelHasOne) {
  auto host = parse((llvm::Twine("module attributes {") + kTarget + kHost).str());
  ASSERT_TRUE(host);
  auto kernel = cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*host, "k"));
  auto parsed = mlir::parseAttribute(
      "#debuginfo.subprogram<sourceName = <\"k\">> : "
      "!debuginfo.subroutine<() -> (): DW_CC_normal>",
      &context);
  ASSERT_TRUE(parsed);
  kernel->setLoc(mlir::FusedLoc::get(
      &context, {mlir::FileLineColLoc::get(&context, "a.zelk", 1, 1)}, parsed));
  SymbolConstantAttr instance;
  cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*host, "main"))
      .walk([&](CallOp call) { instance = call.getCallee(); });

  mlir::IRMapping clones;
  mlir::OwningOpRef<mlir::ModuleOp> device(cast<mlir::ModuleOp>((*host)->clone(clones)));
  createAsmStub(kernel, instance, mlir::StringAttr::get(&context, "inst"), clones,
                nullptr, 3, true);
  auto entry = cast<GeneratorOp>(mlir::SymbolTable::lookupSymbolIn(*device, "inst"));
  auto subprogram = V::DebugInfo::findSubprogramInLocation(entry.getLoc());
  ASSERT_TRUE(subprogram) << print(entry);
  EXPECT_EQ(subprogram.getLinkageName().getValue(), "inst_asm_stub");
  EXPECT_EQ(subprogram.getSourceName().getName().getValue(), "asm_stub");
  V::DebugInfo::DISubroutineType type = subprogram.getType();
  EXPECT_EQ(type.getArgumentTypes().size(), 1u);
  EXPECT_EQ(type.getResultTypes().size(), 1u);
  EXPECT_EQ(type.getCallingConvention(), 1u);
}

} // namespace
