//===- TargetInfoTest.cpp - Target descriptions from LLVM targets ---------===//
//
// Target descriptions are checked against what LLVM itself reports for each
// back end; no data-layout string is written down here.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/TargetInfo.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/IR/DataLayout.h"
#include "llvm/MC/TargetRegistry.h"
#include "llvm/Support/TargetSelect.h"
#include "llvm/Target/TargetMachine.h"
#include "llvm/TargetParser/Host.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Fixture for the target tests. It owns one context with the dialect loaded, so attributes can be
// built straight away, and offers `make` for hand-built descriptions. The tests below either
// compare such descriptions with each other, attach them to modules, or leave `make` aside and go
// through `createTargetInfo`. GoogleTest constructs a new fixture for every test, so no uniqued
// attribute carries over from one test to the next.
class TargetInfoTest : public ::testing::Test {
protected:
  TargetInfoTest() { context.loadDialect<VDialect>(); }

  // Builds the attribute directly, with no lookup of the triple in LLVM, which is why invented
  // triples such as "a" or "outer" work as distinguishable markers. Everything except the triple
  // and the layout is fixed, so two results can differ in nothing else. Callers must pass a layout
  // that parses.
  TargetInfoAttr make(llvm::StringRef triple, llvm::StringRef layout = "") {
    auto parsed = DataLayout::parse(layout);
    EXPECT_TRUE(parsed.hasValue());
    return TargetInfoAttr::get(&context, llvm::Triple(triple), "", "",
                               std::move(*parsed), llvm::Reloc::Static, 0,
                               std::nullopt, "", "");
  }

  // Owns the storage behind the attributes a test holds. Modules created in a test body are
  // destroyed at the end of that body, before the fixture and this context go away.
  mlir::MLIRContext context;
};

//===----------------------------------------------------------------------===//
// Every back end of this LLVM
//===----------------------------------------------------------------------===//

struct BackEnd {
  // Becomes the last part of the test's name through the lambda of the instantiation, so it must
  // be unique and made of letters, digits and underscores; a triple with its dashes would not do.
  const char *name;
  // Held by value because the host entries take it from a function that returns a temporary
  // string.
  std::string triple;
  // Passed on as it is; an empty string names no CPU, and the description is expected to report it
  // back as empty.
  const char *cpu;
};

// Joins the shared context with one table entry, so each back end runs as a test of its own with
// its own context.
class BackEndTest : public TargetInfoTest,
                    public ::testing::WithParamInterface<BackEnd> {};

// Builds the same target twice, once through `createTargetInfo` and once through LLVM's own target
// machine, and compares the two. Triple, CPU, empty features and relocation model must be the same
// on both sides, or the comparison would be between different targets.
TEST_P(BackEndTest, MatchesWhatLLVMReports) {
  const BackEnd &backEnd = GetParam();
  auto info = createTargetInfo(&context, backEnd.triple, backEnd.cpu, "", "", "",
                               llvm::Reloc::PIC_);
  // Stops here on failure, since everything below dereferences `info`.
  ASSERT_TRUE(info.hasValue()) << info.getMessage().str();

  // Ask LLVM directly for the same target.
  std::string error;
  // The registry finds just the back ends registered by now, and this test registers none itself,
  // so the lookup stays after the call to `createTargetInfo`.
  const llvm::Target *target = llvm::TargetRegistry::lookupTarget(
      llvm::Triple(backEnd.triple), error);
  ASSERT_NE(target, nullptr) << error;
  // The factory returns a raw pointer that the caller owns, hence the immediate wrap.
  std::unique_ptr<llvm::TargetMachine> machine(target->createTargetMachine(
      llvm::Triple(backEnd.triple), backEnd.cpu, "", llvm::TargetOptions(),
      llvm::Reloc::PIC_));
  ASSERT_NE(machine, nullptr);
  llvm::DataLayout llvmLayout = machine->createDataLayout();

  const DataLayout &layout = info->getDataLayout();
  // The string must match to the character. The checks after it read the decoded fields, so a
  // layout that is copied correctly but decoded wrongly still fails.
  EXPECT_EQ(layout.getLayoutString(), llvmLayout.getStringRepresentation());
  EXPECT_EQ(layout.littleEndian, llvmLayout.isLittleEndian());
  EXPECT_EQ(static_cast<unsigned>(layout.allocaAddressSpace),
            llvmLayout.getAllocaAddrSpace());
  // `pointerSpecs` is indexed by address space number, and a size of 0 marks a space the layout
  // does not name, which the loop further down skips.
  EXPECT_EQ(layout.pointerSpecs[0].sizeInBits, llvmLayout.getPointerSizeInBits(0));
  EXPECT_EQ(layout.pointerSpecs[0].abiAlignment,
            llvmLayout.getPointerABIAlignment(0).value());
  // The index width follows the pointers of address space 0, for example 64 bits for the x86_64
  // entry.
  EXPECT_EQ(info->getIndexBitWidth(),
            std::optional<int64_t>(llvmLayout.getPointerSizeInBits(0)));
  // Compared with the machine rather than with the requested value, because a back end may settle
  // on another model than the one it was asked for.
  EXPECT_EQ(info->getRelocationModel(), machine->getRelocationModel());
  EXPECT_EQ(info->getArch(), backEnd.cpu);
  EXPECT_EQ(info->getTriple().str(), backEnd.triple);
  // 128 is the least width expected of every entry, including those given neither a CPU nor
  // features.
  EXPECT_GE(info->getSimdBitWidth(), 128);
  // Other address spaces the layout names agree with LLVM too.
  for (unsigned space = 1; space < layout.pointerSpecs.size(); ++space)
    if (layout.pointerSpecs[space].sizeInBits)
      EXPECT_EQ(layout.pointerSpecs[space].sizeInBits,
                llvmLayout.getPointerSizeInBits(space))
          << "address space " << space;

  // The built attribute survives printing and parsing unchanged.
  std::string text;
  llvm::raw_string_ostream os(text);
  mlir::Attribute(*info).print(os);
  // Attributes are uniqued within a context, so equality here is identity: a field that printing
  // dropped or parsing changed would yield a different attribute.
  EXPECT_EQ(mlir::parseAttribute(text, &context), mlir::Attribute(*info)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    AllBackEnds, BackEndTest,
    ::testing::Values(
        BackEnd{"host", llvm::sys::getDefaultTargetTriple(), ""},
        BackEnd{"host_cpu", llvm::sys::getDefaultTargetTriple(), "x86-64-v3"},
        BackEnd{"x86_64", "x86_64-unknown-linux-gnu", ""},
        BackEnd{"aarch64", "aarch64-unknown-linux-gnu", "neoverse-v2"},
        BackEnd{"nvptx", "nvptx64-nvidia-cuda", "sm_80"},
        BackEnd{"amdgpu", "amdgcn-amd-amdhsa", "gfx90a"},
        BackEnd{"riscv", "riscv64-unknown-linux-gnu", ""},
        BackEnd{"hexagon", "hexagon-unknown-linux-musl", ""},
        BackEnd{"xtensa", "xtensa-unknown-none-elf", ""}),
    [](const ::testing::TestParamInfo<BackEnd> &info) { return info.param.name; });

//===----------------------------------------------------------------------===//
// createTargetInfo
//===----------------------------------------------------------------------===//

TEST_F(TargetInfoTest, UnknownTripleIsAnError) {
  auto info = createTargetInfo(&context, "nosuch-unknown-none", "", "", "", "",
                               llvm::Reloc::PIC_);
  ASSERT_TRUE(info.isError());
  // The prefix is fixed text, while the remainder is just searched for the triple, so its wording
  // may vary.
  EXPECT_TRUE(info.getMessage().starts_with("could not construct host target info: "));
  EXPECT_TRUE(info.getMessage().contains("nosuch-unknown-none")) << info.getMessage().str();
}

// Without a CPU nothing is added to the feature text: it comes back exactly as given. The width
// follows the enabled features, so "+avx512f" gives 512 and "+avx2" 256, while "-avx2" gives the
// same 128 as no features at all.
TEST_F(TargetInfoTest, EmptyCPUKeepsFeaturesAndDerivesSimdWidth) {
  struct Case { const char *features; int64_t simd; };
  // The first element spells out `Case` so that the element type of the braced list can be
  // deduced; the others convert to it.
  for (Case c : {Case{"+avx512f", 512}, {"+avx2", 256}, {"-avx2", 128}, {"", 128}}) {
    auto info = createTargetInfo(&context, "x86_64-unknown-linux-gnu", "", c.features,
                                 "", "", llvm::Reloc::Static);
    ASSERT_TRUE(info.hasValue());
    EXPECT_EQ(info->getFeatures(), c.features);
    EXPECT_EQ(info->getSimdBitWidth(), c.simd) << c.features;
  }
}

// Here a CPU is named, so its default features are merged into the given text. The result reads
// "+avx512f", then the defaults, then "-avx2" at the end.
TEST_F(TargetInfoTest, FeaturesAreCompletedWithCPUDefaults) {
  auto info = createTargetInfo(&context, "x86_64-unknown-linux-gnu", "skylake",
                               "+avx512f,-avx2", "znver4", "", llvm::Reloc::Static);
  ASSERT_TRUE(info.hasValue()) << info.getMessage().str();
  llvm::StringRef features = info->getFeatures();
  // The given enabled feature keeps its place, the CPU's defaults follow, and a
  // default the text disables stays disabled.
  EXPECT_TRUE(features.starts_with("+avx512f,")) << features.str();
  EXPECT_TRUE(features.ends_with(",-avx2")) << features.str();
  // The text ends in "-avx2", so an enabled "+avx2" entry would have to be followed by a comma;
  // searching with the comma therefore finds it wherever it stands.
  EXPECT_FALSE(features.contains("+avx2,")) << features.str();
  EXPECT_TRUE(features.contains("+sse4.2")) << features.str();
  // The width comes from the given "+avx512f", as the defaults of this CPU stop at 256-bit
  // vectors.
  EXPECT_EQ(info->getSimdBitWidth(), 512);
  EXPECT_EQ(info->getTuneCpu(), "znver4");
  EXPECT_EQ(info->getArch(), "skylake");
}

//===----------------------------------------------------------------------===//
// The attribute
//===----------------------------------------------------------------------===//

TEST_F(TargetInfoTest, UniquingFollowsNormalizedTripleAndLayoutString) {
  EXPECT_EQ(make("x86_64-unknown-linux-gnu"), make("x86_64-unknown-linux-gnu"));
  // The empty layout string and the default layout are one value.
  EXPECT_EQ(make("riscv64", ""),
            TargetInfoAttr::get(&context, llvm::Triple("riscv64"), "", "", DataLayout(),
                                llvm::Reloc::Static, 0, std::nullopt, "", ""));
  // Unknown vendor words normalize apart.
  EXPECT_NE(make("x86_64-foo-linux"), make("x86_64-bar-linux"));
  // The operating system version counts. LLVM's own `Triple` equality compares parsed components
  // and leaves the version out, so an identity based on it would merge these two.
  EXPECT_NE(make("x86_64-apple-macosx10.1"), make("x86_64-apple-macosx10.2"));
  // The layouts differ in byte order alone, "e" being little-endian and "E" big-endian.
  EXPECT_NE(make("x86_64-unknown-linux-gnu", "e"), make("x86_64-unknown-linux-gnu", "E"));
}

TEST_F(TargetInfoTest, RelocationModelNames) {
  auto ropi = parseRelocationModel("ropi-rwpi");
  ASSERT_TRUE(ropi.hasValue());
  EXPECT_EQ(*ropi, llvm::Reloc::ROPI_RWPI);
  // Names are matched exactly: upper case, a leading space and the empty string are errors, not
  // alternative spellings or a default.
  for (llvm::StringRef bad : {"PIC", " pic", ""}) {
    auto model = parseRelocationModel(bad);
    ASSERT_TRUE(model.isError());
    EXPECT_EQ(model.getMessage(),
              ("invalid relocation-model '" + bad +
               "', expected one of: `static`, `pic`, `dynamic-no-pic`, `ropi`, "
               "`rwpi`, or `ropi-rwpi`")
                  .str());
  }
  // Positions in this array are the numeric values of LLVM's enumerators, from `Static` at 0 to
  // `ROPI_RWPI` at 5, so the order must not change.
  const char *names[] = {"static", "pic", "dynamic-no-pic", "ropi", "rwpi", "ropi-rwpi"};
  for (unsigned code = 0; code < 6; ++code)
    EXPECT_EQ(stringifyRelocationModel(static_cast<llvm::Reloc::Model>(code)),
              names[code]);
}

//===----------------------------------------------------------------------===//
// Module target information
//===----------------------------------------------------------------------===//

TEST_F(TargetInfoTest, ModuleAttribute) {
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(builder.getUnknownLoc());
  EXPECT_FALSE(getModuleTargetInfo(*module));
  // The second call replaces the first value, and removal then leaves the module as it was at the
  // start.
  setModuleTargetInfo(*module, make("a"));
  setModuleTargetInfo(*module, make("b"));
  EXPECT_EQ(getModuleTargetInfo(*module), make("b"));
  removeModuleTargetInfo(*module);
  EXPECT_FALSE(getModuleTargetInfo(*module));
  // A foreign attribute under the name reads as absent.
  (*module)->setAttr(kTargetInfoAttrName, builder.getUnitAttr());
  EXPECT_FALSE(getModuleTargetInfo(*module));
}

// Nests three modules, outer, inner and nested, and asks from different places. A module answers
// for itself with its own attribute, and any other operation asks the nearest module around it.
TEST_F(TargetInfoTest, EnclosingModuleDecides) {
  mlir::OpBuilder builder(&context);
  mlir::OwningOpRef<mlir::ModuleOp> outer = mlir::ModuleOp::create(builder.getUnknownLoc());
  setModuleTargetInfo(*outer, make("outer"));
  builder.setInsertionPointToStart(outer->getBody());
  auto inner = mlir::ModuleOp::create(builder, builder.getUnknownLoc());
  builder.setInsertionPointToStart(inner.getBody());
  auto nested = mlir::ModuleOp::create(builder, builder.getUnknownLoc());
  EXPECT_EQ(getEnclosingTargetInfo(*outer), make("outer"));
  // The nearest module has none: outer modules are not consulted.
  EXPECT_FALSE(getEnclosingTargetInfo(nested));
  EXPECT_FALSE(getEnclosingTargetInfo(inner));
  setModuleTargetInfo(inner, make("inner"));
  // Giving the inner module a target changes nothing for `nested`, which is its own nearest module
  // and still has none.
  EXPECT_EQ(getEnclosingTargetInfo(nested), mlir::Attribute());
  // Creates a detached operation that belongs to no block, so each caller has to place it or own
  // it.
  auto createOp = [&] {
    return mlir::Operation::create(builder.getUnknownLoc(),
                                   mlir::OperationName("x.op", &context), {}, {},
                                   mlir::NamedAttrList(), nullptr, {}, 0);
  };
  // An unregistered operation inside the inner module finds the inner target.
  mlir::Operation *inside = createOp();
  // The block takes ownership, so the operation is freed together with the outer module.
  inner.getBody()->push_back(inside);
  EXPECT_EQ(getEnclosingTargetInfo(inside), make("inner"));
  // Not in any block, so this reference must free it; with no module around it the query answers
  // empty, as it does for a null operation.
  mlir::OwningOpRef<mlir::Operation *> loose = createOp();
  EXPECT_FALSE(getEnclosingTargetInfo(loose.get()));
  EXPECT_FALSE(getEnclosingTargetInfo(nullptr));
}

} // namespace
