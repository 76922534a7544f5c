//===- OperationMakerTest.cpp - The lowering's own llvm op builders -------===//
//
// Each operation the maker makes is the one LLVM's own builder makes from
// the same arguments: the same properties, attributes, operands and results.
//
//===----------------------------------------------------------------------===//

#include "LoweringTestSupport.h"

#include "ZADO/lowering/LLVMOperationMaker.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

// Builds the same llvm operation twice, once with the maker and once with LLVM's own builder, and
// compares the two piece by piece. The fixture supplies a function "f" whose entry block receives
// the operations and whose two arguments serve as their operands. Tests pass each pair to
// expectSame, which also erases it, so the block is empty again before the next pair. Operations
// are compared but not verified, so a pair need not be valid IR where it stands.
class OperationMakerTest : public V::testing::LoweringTest {
protected:
  // The base class has already loaded the dialects into the context, which parsing the function
  // type and creating the operations here rely on.
  OperationMakerTest()
      : builder(&context), module(ModuleOp::create(UnknownLoc::get(&context))),
        maker(&context) {
    auto type = cast<LLVM::LLVMFunctionType>(
        this->type("!llvm.func<void (!llvm.ptr, i64)>"));
    function = LLVM::LLVMFuncOp::create(builder, loc(), "f", type);
    // Once in the module body, the function belongs to the module and goes when the module is
    // erased.
    module.getBody()->push_back(function);
    builder.setInsertionPointToEnd(function.addEntryBlock(builder));
  }
  // ModuleOp is a plain handle that frees nothing itself. The erase runs before the base class
  // destroys the context the module lives in.
  ~OperationMakerTest() override { module->erase(); }

  Location loc() { return builder.getUnknownLoc(); }
  Value pointer() { return function.getArgument(0); }
  Value integer() { return function.getArgument(1); }

  /// Expects \p ours to be \p theirs, then erases both.
  void expectSame(Operation *ours, Operation *theirs) {
    EXPECT_EQ(ours->getName(), theirs->getName());
    // Properties hold an operation's inherent attributes. As attributes are uniqued in the
    // context, comparing these dictionaries is an identity check.
    EXPECT_EQ(ours->getPropertiesAsAttribute(),
              theirs->getPropertiesAsAttribute());
    // Compared apart from the properties, so an attribute stored as discardable on one side and
    // inherent on the other shows up.
    EXPECT_EQ(ours->getDiscardableAttrDictionary(),
              theirs->getDiscardableAttrDictionary());
    // Operands are equal only when they are the same SSA values, so both operations must be built
    // from the same ones.
    EXPECT_EQ(ours->getOperands(), theirs->getOperands());
    EXPECT_EQ(ours->getResultTypes(), theirs->getResultTypes());
    // Only the number of regions is compared; a test that cares about their contents checks them
    // itself.
    EXPECT_EQ(ours->getNumRegions(), theirs->getNumRegions());
    ours->erase();
    theirs->erase();
  }

  OpBuilder builder;
  ModuleOp module;
  LLVM::LLVMFuncOp function;
  LLVMOperationMaker maker;
};

TEST_F(OperationMakerTest, Functions) {
  auto type = cast<LLVM::LLVMFunctionType>(this->type("!llvm.func<i64 (i64)>"));
  // Restores the insertion point when the test ends; until then functions are created at module
  // level instead of inside "f".
  OpBuilder::InsertionGuard guard(builder);
  builder.setInsertionPointToEnd(module.getBody());
  for (LLVM::Linkage linkage :
       {LLVM::Linkage::Internal, LLVM::Linkage::External, LLVM::Linkage::Weak}) {
    SCOPED_TRACE(LLVM::linkage::stringifyLinkage(linkage).str());
    Operation *ours = maker.createFunction(
        builder, loc(), builder.getStringAttr("g"), type, linkage);
    // The maker must give a declaration without an entry block, which the region count in
    // expectSame would not reveal.
    EXPECT_TRUE(ours->getRegion(0).empty());
    expectSame(ours,
               LLVM::LLVMFuncOp::create(builder, loc(), "g", type, linkage));
  }
}

TEST_F(OperationMakerTest, Calls) {
  using LLVM::tailcallkind::TailCallKind;
  auto callee = FlatSymbolRefAttr::get(&context, "f");
  Type i64 = builder.getI64Type();
  for (TailCallKind kind : {TailCallKind::None, TailCallKind::Tail,
                            TailCallKind::MustTail, TailCallKind::NoTail}) {
    SCOPED_TRACE(LLVM::tailcallkind::stringifyTailCallKind(kind).str());
    for (bool withResult : {false, true}) {
      // TypeRange only refers to its types, so i64 is a variable that outlives the range. The i64
      // result disagrees with the void "f", which matters only to a verifier.
      TypeRange results = withResult ? TypeRange(i64) : TypeRange();
      SmallVector<Value> args = {pointer(), integer()};
      auto theirs = LLVM::CallOp::create(builder, loc(), results, callee, args);
      // This builder takes no tail call kind, so it is set afterwards, while the maker gets it as
      // an argument.
      theirs.setTailCallKind(kind);
      expectSame(maker.createCall(builder, loc(), results, callee, args, kind),
                 theirs);
    }
  }
  auto theirs = LLVM::CallOp::create(builder, loc(), TypeRange(), callee,
                                     ValueRange());
  theirs.setFastmathFlags(LLVM::FastmathFlags::contract);
  auto ours = maker.createCall(builder, loc(), TypeRange(), callee,
                               ValueRange(), TailCallKind::None);
  // One side sets the flag by its enum value, the other by the maker's attribute, so they match
  // only if that attribute means contract and nothing else.
  ours.setFastmathFlagsAttr(maker.getContractFastmath());
  expectSame(ours, theirs);
}

TEST_F(OperationMakerTest, LoadsAndStores) {
  struct Case {
    unsigned alignment;
    bool isVolatile, isNonTemporal, isInvariant;
    // Each row feeds both a load and a store, so an ordering must suit both: seq_cst does, release
    // would not suit a load.
    LLVM::AtomicOrdering ordering;
    const char *syncscope;
  } cases[] = {
      // No alignment at all, and alignments kept ready or made on demand.
      {0, false, false, false, LLVM::AtomicOrdering::not_atomic, ""},
      {8, false, false, false, LLVM::AtomicOrdering::not_atomic, ""},
      {64, false, false, false, LLVM::AtomicOrdering::not_atomic, ""},
      {128, false, false, false, LLVM::AtomicOrdering::not_atomic, ""},
      {3, false, false, false, LLVM::AtomicOrdering::not_atomic, ""},
      {4, true, true, true, LLVM::AtomicOrdering::not_atomic, ""},
      {8, false, false, false, LLVM::AtomicOrdering::seq_cst, "agent"},
  };
  Type i64 = builder.getI64Type();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alignment);
    expectSame(maker.createLoad(builder, loc(), i64, pointer(), c.alignment,
                                c.isVolatile, c.isNonTemporal, c.isInvariant,
                                c.ordering, c.syncscope),
               LLVM::LoadOp::create(builder, loc(), i64, pointer(), c.alignment,
                                    c.isVolatile, c.isNonTemporal,
                                    c.isInvariant, /*isInvariantGroup=*/false,
                                    c.ordering, c.syncscope));
    // A store has no invariant flag, so the row with alignment 4 and all three flags set gives the
    // store only volatile and nontemporal.
    expectSame(maker.createStore(builder, loc(), integer(), pointer(),
                                 c.alignment, c.isVolatile, c.isNonTemporal,
                                 c.ordering, c.syncscope),
               LLVM::StoreOp::create(builder, loc(), integer(), pointer(),
                                     c.alignment, c.isVolatile,
                                     c.isNonTemporal,
                                     /*isInvariantGroup=*/false, c.ordering,
                                     c.syncscope));
  }
}

TEST_F(OperationMakerTest, ConstantsReturnsAndLifetimes) {
  Type i32 = builder.getI32Type();
  // The attribute carries its own type, i32, matching the constant's result type.
  Attribute seven = builder.getI32IntegerAttr(7);
  expectSame(maker.createConstant(builder, loc(), i32, seven),
             LLVM::ConstantOp::create(builder, loc(), i32, seven));
  expectSame(maker.createReturn(builder, loc(), ValueRange()),
             LLVM::ReturnOp::create(builder, loc(), ValueRange()));
  // With an operand this time: the empty range above gives a return of no operands, this one a
  // return of one.
  expectSame(maker.createReturn(builder, loc(), integer()),
             LLVM::ReturnOp::create(builder, loc(), integer()));
  expectSame(maker.createLifetimeStart(builder, loc(), pointer()),
             LLVM::LifetimeStartOp::create(builder, loc(), pointer()));
  expectSame(maker.createLifetimeEnd(builder, loc(), pointer()),
             LLVM::LifetimeEndOp::create(builder, loc(), pointer()));
}

} // namespace
