//===- RegistryTest.cpp - The compiler's dialects and extensions ----------===//
//
// What a context built from the compiler's registry holds: the dialects
// loaded along with zado, the interpretation models and cost classes that
// the extensions attach, and a registry filled twice.
//
//===----------------------------------------------------------------------===//

#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/ComputeInterfaces.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;

namespace {

// Each test builds its own context from a registry filled here, so a dialect loaded by one test is
// not seen by the next. The registry only records how to create dialects. A context loads one when
// asked to, when the parser meets it, or as another's dependency, and the checks use
// getLoadedDialect because it never loads anything itself.
DialectRegistry makeRegistry() {
  DialectRegistry registry;
  registerCompilerDialects(registry);
  return registry;
}

TEST(RegistryTest, ZADOBringsTheDialectsItsIRHolds) {
  MLIRContext context(makeRegistry());
  context.getOrLoadDialect<ZADO::ZADODialect>();
  for (StringRef name : {"V", "interp", "pop"})
    EXPECT_TRUE(context.getLoadedDialect(name)) << name.str();
  // Loading zado must not pull in index; IndexModelTest loads that dialect itself.
  EXPECT_FALSE(context.getLoadedDialect("index"));
}

TEST(RegistryTest, PopLoadsZADOAndZADOPop) {
  MLIRContext context(makeRegistry());
  context.getOrLoadDialect("pop");
  for (StringRef name : {"pop", "zado", "V", "interp"})
    EXPECT_TRUE(context.getLoadedDialect(name)) << name.str();
}

TEST(RegistryTest, CoroutinesLoadOnFirstUse) {
  MLIRContext context(makeRegistry());
  EXPECT_FALSE(context.getLoadedDialect("co"));
  // Parsing the type `!co.routine` is what loads co, so the check that it is absent has to come
  // first. The attribute's name needs a prefix, as in `x.t`, because a module accepts no
  // unprefixed extra attributes.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      "module attributes {x.t = !co.routine} {}", ParserConfig(&context));
  EXPECT_TRUE(module);
  EXPECT_TRUE(context.getLoadedDialect("co"));
}

// loadCompilerDialects leaves co out, but lit needs it for its async calls
// and loads it as one of its dependent dialects.
TEST(RegistryTest, LITBringsCoroutines) {
  MLIRContext context(makeRegistry());
  loadCompilerDialects(context);
  for (StringRef name : {"lit", "zado", "pop", "co", "hlcf", "debuginfo"})
    EXPECT_TRUE(context.getLoadedDialect(name)) << name.str();
}

TEST(RegistryTest, LoadingIsIdempotentAndFillingTwiceChangesNothing) {
  DialectRegistry registry = makeRegistry();
  // The names are copied into a vector because getDialectNames is a view that would show the
  // second filling too. The strings still belong to the registry, which must outlive `once` down
  // to the last loop.
  std::vector<StringRef> once(registry.getDialectNames().begin(),
                              registry.getDialectNames().end());
  registerCompilerDialects(registry);
  std::vector<StringRef> twice(registry.getDialectNames().begin(),
                               registry.getDialectNames().end());
  EXPECT_EQ(once, twice);

  MLIRContext context(registry);
  loadCompilerDialects(context);
  // A context never unloads a dialect, so an unchanged count means that nothing new was loaded.
  size_t loaded = context.getLoadedDialects().size();
  loadCompilerDialects(context);
  EXPECT_EQ(context.getLoadedDialects().size(), loaded);
  // The accelerators' dialects wait for a compilation that needs them.
  for (StringRef name : {"nvvm", "rocdl"})
    EXPECT_FALSE(context.getLoadedDialect(name)) << name.str();
  // Neither name may trigger a load: the first has nvvm only after the dot, and the second merely
  // starts with those letters.
  loadAcceleratorDialectsFor(context, "llvm.nvvm");
  loadAcceleratorDialectsFor(context, "nvvmx.op");
  EXPECT_EQ(context.getLoadedDialects().size(), loaded);
  // After this single name the whole registry is expected to be loaded, so it must bring in
  // whatever loadCompilerDialects left out.
  loadAcceleratorDialectsFor(context, "rocdl.flat_work_group_size");
  for (StringRef name : once)
    EXPECT_TRUE(context.getLoadedDialect(name)) << name.str();
}

struct IndexOpCase {
  // The full operation name, dialect prefix included, as the lookup needs it.
  const char *name;
  /// -1: no cost class.
  int kind;
  bool interpreted;
};

class IndexModelTest : public ::testing::TestWithParam<IndexOpCase> {};

TEST_P(IndexModelTest, HasItsCostClassAndModel) {
  MLIRContext context(makeRegistry());
  // The lookup below finds only operations of loaded dialects.
  context.loadDialect<index::IndexDialect>();
  std::optional<RegisteredOperationName> name =
      RegisteredOperationName::lookup(GetParam().name, &context);
  ASSERT_TRUE(name);
  auto *compute = name->getInterface<ZADO::ComputeOpInterface>();
  EXPECT_EQ(compute != nullptr, GetParam().kind >= 0);
  if (compute) {
    // getComputeKind is called on an operation, so a bare one is made without operands or results.
    // It is never verified, and as it sits in no block it must be destroyed by hand.
    OperationState state(UnknownLoc::get(&context), *name);
    Operation *op = Operation::create(state);
    EXPECT_EQ(int(cast<ZADO::ComputeOpInterface>(op).getComputeKind()), GetParam().kind);
    op->destroy();
  }
  EXPECT_EQ(name->hasInterface<BytecodeInterpreterOpInterface>(), GetParam().interpreted);
}

// The rows cover three combinations: class and model (index.add: 0, true), model alone (index.shl:
// -1, true) and neither (index.casts: -1, false).
INSTANTIATE_TEST_SUITE_P(
    IndexOps, IndexModelTest,
    ::testing::Values(IndexOpCase{"index.add", 0, true}, IndexOpCase{"index.sub", 0, true},
                      IndexOpCase{"index.cmp", 1, true}, IndexOpCase{"index.mul", 3, true},
                      IndexOpCase{"index.divs", 2, true}, IndexOpCase{"index.divu", 2, true},
                      IndexOpCase{"index.ceildivs", 2, true},
                      IndexOpCase{"index.ceildivu", 2, true},
                      IndexOpCase{"index.floordivs", 2, true},
                      IndexOpCase{"index.rems", 2, true}, IndexOpCase{"index.remu", 2, true},
                      IndexOpCase{"index.shl", -1, true}, IndexOpCase{"index.shrs", -1, true},
                      IndexOpCase{"index.shru", -1, true}, IndexOpCase{"index.and", -1, true},
                      IndexOpCase{"index.or", -1, true}, IndexOpCase{"index.xor", -1, true},
                      IndexOpCase{"index.maxs", -1, true}, IndexOpCase{"index.maxu", -1, true},
                      IndexOpCase{"index.mins", -1, true}, IndexOpCase{"index.minu", -1, true},
                      IndexOpCase{"index.casts", -1, false},
                      IndexOpCase{"index.constant", -1, false}),
    [](const ::testing::TestParamInfo<IndexOpCase> &info) {
      // Drops the six characters of "index.", since a test name may not contain a dot: "index.add"
      // becomes "add".
      return std::string(StringRef(info.param.name).drop_front(6));
    });

TEST(RegistryTest, DebugInfoOperationsAreNoOps) {
  MLIRContext context(makeRegistry());
  // Without this the parser would reject "test.body", whose dialect is not registered.
  context.allowUnregisteredDialects();
  loadCompilerDialects(context);
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(R"mlir(
    #sp = #debuginfo.subprogram<sourceName = <"f">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    #v = #debuginfo.local_variable<scope = #sp, name = "v"> : !debuginfo.unresolved<i64>
    "test.body"() ({
      debuginfo.line_table_loc
      debuginfo.kill #v
    }) : () -> ()
  )mlir", ParserConfig(&context));
  ASSERT_TRUE(module);
  unsigned seen = 0;
  module->walk([&](Operation *op) {
    // The walk also visits the module and "test.body". The latter has no dialect object, hence the
    // check that tolerates null.
    if (!isa_and_nonnull<DebugInfo::DebugInfoDialect>(op->getDialect()))
      return;
    InterpreterOpHandlers handlers =
        cast<BytecodeInterpreterOpInterface>(op).getInterpreterHandlers();
    EXPECT_EQ(handlers.extraDataSize, 0u);
    EXPECT_FALSE(handlers.compile);
    EXPECT_FALSE(handlers.prepareInFrame);
    // Both handlers are the same function, so the single call below covers them both.
    EXPECT_EQ(handlers.execute, handlers.executeInFrame);
    V::testing::TestInterpreter interpreter(&context, TargetInfoAttr());
    EXPECT_TRUE(handlers.execute(op, {}, nullptr, interpreter).succeeded());
    EXPECT_TRUE(interpreter.results.empty());
    ++seen;
  });
  // Guards against a walk that matches nothing and so checks nothing; the two are line_table_loc
  // and kill.
  EXPECT_EQ(seen, 2u);
}

} // namespace
