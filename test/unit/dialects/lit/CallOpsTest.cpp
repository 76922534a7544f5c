//===- CallOpsTest.cpp - Calls and closures built from C++ ----------------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

using CallOpsTest = zelk_test::LITTestBase;

// Builds calls and a closure through their C++ builders and checks what the builders supply when
// arguments are left out: defaults, empty lists and inferred result types. The operands come from
// placeholder operations, so no real callee is needed, and the module is never verified.
TEST_F(CallOpsTest, BuildersFillDefaultsAndInferResults) {
  Location loc = UnknownLoc::get(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  OpBuilder builder(module->getBodyRegion());
  Type i32 = builder.getI32Type();
  auto generator =
      type("!zado.generator<!lit.generator<(\"x\": i32) async -> i32>>");
  // A generic operation created by name gives a value of whatever type the test needs.
  Value callee = builder
                     .create(loc, builder.getStringAttr("test.value"), {},
                             {generator})
                     ->getResult(0);
  Value arg =
      builder.create(loc, builder.getStringAttr("test.value"), {}, {i32})
          ->getResult(0);
  TypedAttr symbol = attr("#zado.symbol.constant<@g> : "
                          "!zado.generator<!lit.generator<(\"x\": i32) async "
                          "-> i32>>");

  // The tail kind defaults to none; the empty origin list is present.
  auto call = CallOp::create(builder, loc, TypeRange{i32}, symbol, {}, arg);
  EXPECT_EQ(call.getTailKind(), TailKind::none);
  // The attribute exists even though no origins were passed, so readers get an empty list and not
  // a null.
  EXPECT_TRUE(call.getImplicitOriginsAttr());
  EXPECT_EQ(call.getCalleeSymbol().getLeafReference(), "g");
  call.setTailKind(TailKind::musttail);
  EXPECT_EQ(call.getTailKind(), TailKind::musttail);

  // The async call's one result is inferred.
  auto async = AsyncCallOp::create(builder, loc, symbol, {}, arg);
  EXPECT_TRUE(isa<CO::CoroutineType>(async.getType()));
  EXPECT_EQ(cast<ZADOCallOpInterface>(async.getOperation()).getCallee(),
            symbol);

  // An indirect call with only its callee has no arguments.
  auto indirect = CallIndirectOp::create(builder, loc, TypeRange{i32}, callee,
                                         {}, ValueRange{});
  // The callee is an operand of an indirect call too, and must not be counted among the arguments.
  EXPECT_TRUE(getCallArgOperands(indirect).empty());
  EXPECT_EQ(getCallArgOperands(call).size(), 1u);

  // Closures get empty capture and metadata arrays when given none.
  Type fnGenerator = type("!zado.generator<!lit.generator<() -> ()>>");
  // The two null arrays at the end must become empty arrays, so that the accessors below can be
  // called without a check.
  auto closure = ClosureInitOp::create(
      builder, loc, type("!lit.ref<i32, mut c>"), fnGenerator,
      builder.getFunctionType({}, {}), builder.getArrayAttr({}), ValueRange{},
      {}, InlineLevel(0), attr<ParamDeclAttr>("#zado<param.decl c : !lit.origin<true>>"),
      builder.getIndexAttr(0), ArrayAttr(), ArrayAttr());
  EXPECT_TRUE(closure.getCaptureTypes().empty());
  EXPECT_TRUE(closure.getCaptureNames().empty());
  EXPECT_TRUE(closure.getLLVMMetadataArray().empty());
  EXPECT_FALSE(closure.getNestedFnScopeAttr());
  EXPECT_FALSE(closure.getSubprogram());
  // The builder adds no entry block, so whoever fills in the body has to create it.
  EXPECT_EQ(closure.getBodyRegion().getBlocks().size(), 0u);
}

} // namespace
