//===- NamesTest.cpp - Specialisation, value and DType names --------------===//
//
// The names the elaborator and the debug-info lowering build, the
// per-thread pass managers, the structural helpers of the zado passes and
// evaluation by folding.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOPassManagers.h"
#include "test/unit/interpreter/TestInterpreter.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "mlir/Pass/PassManager.h"
#include "llvm/Support/ThreadPool.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Parses small modules and builds attributes in one context, then compares the names made from
// them.
class ZADONamesTest : public ::testing::Test {
protected:
  ZADONamesTest() {
    // Lets the parser accept the "t." operations of the structural test, which belong to no
    // dialect.
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
  }

  // Returns the first operation of the parsed module. The operation belongs to that module, and
  // growing the vector moves only the owning references, so generators returned earlier stay
  // valid.
  GeneratorOpInterface parseGenerator(StringRef text) {
    // Each generator keeps its module: a test compares names of several.
    OwningOpRef<ModuleOp> &parsed =
        generatorModules.emplace_back(parseSourceString<ModuleOp>(text, &context));
    EXPECT_TRUE(parsed) << text.str();
    return cast<GeneratorOpInterface>(parsed->getBody()->front());
  }
  TypedAttr integer(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  std::string valueName(TypedAttr value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printParamValueForName(value, os);
    return text;
  }
  // The shorter form of a name: a nested reference such as @M::@S keeps only its last part.
  std::string compactName(TypedAttr value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printCompactParamName(value, os);
    return text;
  }

  // Declared before the modules so that it outlives them; operations must be gone before their
  // context is.
  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  std::vector<OwningOpRef<ModuleOp>> generatorModules;
};

TEST_F(ZADONamesTest, SpecializationNames) {
  GeneratorOpInterface generator =
      parseGenerator("zado.generator @f<T, n>() { zado.return }");
  // Without values the name is the plain symbol name, with no comma or parameter names added.
  EXPECT_EQ(buildSpecializationName(generator, {}), "f");
  EXPECT_EQ(buildSpecializationName(generator, {integer(4), integer(5)}),
            "f,T=4,n=5");
  // Lists print their elements with a blank after each comma.
  auto list = ParamListAttr::get(&context, {integer(1), integer(2)},
                                 ParamListType::get(&context, IndexType::get(&context)));
  // One value for two parameters names just the first, T, and leaves n out.
  EXPECT_EQ(buildSpecializationName(generator, {list}), "f,T=[1, 2]");
  // An at sign cannot stay in a symbol name; an escape already there is
  // doubled so the two stay apart.
  GeneratorOpInterface escaped =
      parseGenerator("zado.generator @\"a@b\\1Bc\"<n>() { zado.return }");
  // In the MLIR text \1B is a hex escape for one byte, so the symbol holds a single escape
  // character. Without values the name comes back unchanged, at sign included.
  EXPECT_EQ(buildSpecializationName(escaped, {}), "a@b\x1b" "c");
  // The at sign becomes one escape and the existing escape becomes two. The literals are split
  // because C++ would otherwise read the following b or c as another hex digit.
  EXPECT_EQ(buildSpecializationName(escaped, {integer(1)}),
            "a\x1b" "b\x1b\x1b" "c,n=1");

  // With a printer state and kept texts, a name is the one printed afresh,
  // escapes inside values and nested lists included, and so is the next
  // name that reuses the texts.
  auto symbol = cast<TypedAttr>(parseAttribute(
      "#zado.symbol.constant<@M::@g> : !zado.generator<() -> ()>", &context));
  auto symbols = ParamListAttr::get(&context, {symbol, symbol},
                                    ParamListType::get(&context, symbol.getType()));
  auto nested = ParamListAttr::get(
      &context, {symbols, symbols},
      ParamListType::get(&context, symbols.getType()));
  AsmState state(&context);
  // Kept across all generators, cases and rounds below, so a text stored for one name and wrongly
  // used in another would show as a difference.
  ParamNameTexts texts;
  SmallVector<SmallVector<TypedAttr>> cases = {
      {symbol, nested}, {nested}, {integer(3), list}};
  // The first round may add texts and the second finds them there; both must equal a name built
  // without state or texts.
  for (GeneratorOpInterface gen : {generator, escaped})
    for (ArrayRef<TypedAttr> values : cases)
      for (int round = 0; round < 2; ++round)
        EXPECT_EQ(buildSpecializationName(gen, values, &state, &texts),
                  buildSpecializationName(gen, values));
  // Checks against a literal too, because the loop shows only that both ways agree. The leading at
  // sign of a symbol is dropped, and the one inside M::@g becomes an escape even within nested
  // lists.
  EXPECT_EQ(buildSpecializationName(generator, {symbol, nested}, &state, &texts),
            "f,T=M::\x1bg,n=[[M::\x1bg, M::\x1bg], [M::\x1bg, M::\x1bg]]");
}

TEST_F(ZADONamesTest, ValueNames) {
  auto symbol = cast<TypedAttr>(parseAttribute(
      "#zado.symbol.constant<@g> : !zado.generator<() -> ()>", &context));
  EXPECT_EQ(valueName(symbol), "g");
  auto generatorRef = TypeGeneratorRefAttr::get(
      &context, SymbolRefAttr::get(&context, "M", {FlatSymbolRefAttr::get(&context, "S")}),
      {integer(1), integer(2)}, TypeType::get(&context));
  // The parameters follow in brackets without a blank after the comma, unlike lists in
  // specialisation names.
  EXPECT_EQ(compactName(generatorRef), "S[1,2]");
  auto instanceRef = TypeInstanceRefAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "I"), TypeType::get(&context));
  EXPECT_EQ(compactName(instanceRef), "I");
  EXPECT_EQ(compactName(integer(7)), "7");
}

TEST_F(ZADONamesTest, DTypeNames) {
  using V::DType;
  struct Case {
    uint8_t code;
    // nullopt means that the dtype has no C name.
    std::optional<std::string> cName;
  };
  // The complex rows double the element width: two F16 make 32 bits and give float, two F32 make
  // 64 bits and give double, and two F64 make 128 bits, for which no name is returned.
  const Case cases[] = {
      {DType::Bool, "bool"},     {DType::Address, "void *"},
      {DType::UI8, "uint8_t"},   {DType::SI32, "int32_t"},
      {DType::SI64, "int64_t"},  {DType::F32, "float"},
      {DType::F64, "double"},    {DType::F16, std::nullopt},
      {DType::BF16, std::nullopt}, {DType::Index, std::nullopt},
      {DType::SI128, std::nullopt}, {DType::UI1, std::nullopt},
      // Complex floats are named by their whole width.
      {DType::F16 | DType::ComplexFlag, "float"},
      {DType::F32 | DType::ComplexFlag, "double"},
      {DType::F64 | DType::ComplexFlag, std::nullopt},
  };
  // The code is cast to int for the failure message because a uint8_t would be printed as a
  // character.
  for (const Case &c : cases)
    EXPECT_EQ(getDTypeCName(DType(c.code)), c.cName) << int(c.code);
  EXPECT_EQ(getDTypeZADOName(DType(DType::Index)), "zado.dtype.index");
  EXPECT_EQ(getDTypeZADOName(DType(DType::Address)), "zado.dtype.address");
  EXPECT_EQ(getDTypeZADOName(DType(DType::F32)), "zado.dtype.f32");
}

TEST_F(ZADONamesTest, StructuralHelpers) {
  module = parseSourceString<ModuleOp>(R"mlir(
    "t.outer"() ({
      "t.a"() : () -> ()
      "t.wrap"() ({
        "t.b"() : () -> ()
      }, {
        "t.c"() : () -> ()
      }) : () -> ()
    }) : () -> ()
  )mlir", &context);
  ASSERT_TRUE(module);
  Operation *outer = &module->getBody()->front();
  Block &body = outer->getRegion(0).front();
  Operation *a = &body.front();
  Operation *wrap = &body.back();
  Operation *b = &wrap->getRegion(0).front().front();
  // Both operations are in the same block, so no parent operation lies between them.
  EXPECT_FALSE(hasNonControlFlowBetween(a, wrap));
  // "t.wrap" is no structured control-flow node.
  EXPECT_TRUE(hasNonControlFlowBetween(a, b));

  std::vector<std::string> order;
  walkSingleBlockRegionsPostOrder(outer, [&](Operation *op) {
    order.push_back(op->getName().getStringRef().str());
  });
  // Operations come after everything nested in them. Within a block they run forwards, t.a before
  // t.wrap, but the regions of t.wrap are taken last to first, so t.c comes before t.b.
  EXPECT_EQ(order, (std::vector<std::string>{"t.a", "t.c", "t.b", "t.wrap",
                                             "t.outer"}));
}

TEST(ZADOPerThreadPassManagersTest, OneManagerPerThread) {
  MLIRContext context;
  // Atomic because the callback also runs on the worker threads below.
  std::atomic<unsigned> populated{0};
  auto populate = [&](OpPassManager &) { ++populated; };
  PerThreadPassManagers managers(context, populate);
  // One pipeline is built up front, to load the dialects it needs.
  EXPECT_EQ(populated, 1u);
  PassManager &first = managers.getForCurrentThread();
  EXPECT_EQ(&managers.getForCurrentThread(), &first);
  // The count rises from 1 to 2, so the pipeline built up front is not the one handed to this
  // thread. The second request in between built nothing.
  EXPECT_EQ(populated, 2u);
  EXPECT_EQ(first.getOpAnchorName(), "zado.func");

  std::mutex lock;
  std::set<PassManager *> seen;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([&] {
      PassManager *manager = &managers.getForCurrentThread();
      EXPECT_EQ(&managers.getForCurrentThread(), manager);
      std::lock_guard<std::mutex> guard(lock);
      seen.insert(manager);
    });
  // All threads are joined before seen is read below without the lock.
  for (std::thread &thread : threads)
    thread.join();
  // Four distinct addresses mean that a thread that starts after another has ended does not get
  // the other's manager.
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_FALSE(seen.count(&first));
  // One pipeline up front, one for the main thread and four for the workers.
  EXPECT_EQ(populated, 6u);
}

/// An evaluator for one fixed target.
struct TargetedContext : ParamEvalContext {
  explicit TargetedContext(V::TargetInfoAttr target) : target(target) {}
  V::TargetInfoAttr getTargetInfo() override { return target; }
  V::TargetInfoAttr target;
};

TEST(ZADOInterpretByFoldingTest, NeedsATargetAndATypedAnswer) {
  MLIRContext context;
  context.loadDialect<ZADODialect>();
  Builder builder(&context);
  unsigned calls = 0;
  V::TargetInfoAttr seen;
  // Makes a fold callback that returns a fixed answer and records its call. The answer is captured
  // by value because it is a parameter that ends with the outer call, while calls and seen are
  // shared by reference.
  auto folder = [&](Attribute answer) {
    return [&, answer](V::TargetInfoAttr target) -> Attribute {
      ++calls;
      seen = target;
      return answer;
    };
  };
  Attribute seven = builder.getI64IntegerAttr(7);

  // No target: no value, and the folder never runs.
  ParamEvalContext untargeted;
  EXPECT_FALSE(interpretOpByFolding(untargeted, folder(seven)));
  EXPECT_EQ(calls, 0u);

  TargetedContext targeted(V::testing::makeTarget(context, 64));
  std::optional<TypedAttr> value = interpretOpByFolding(targeted, folder(seven));
  ASSERT_TRUE(value);
  EXPECT_EQ(*value, seven);
  // The callback received the very target of the context, so folding depends on the evaluator's
  // target.
  EXPECT_EQ(seen, targeted.target);
  // A declined fold and an untyped answer are both no value.
  EXPECT_FALSE(interpretOpByFolding(targeted, folder(Attribute())));
  // A unit attribute is a real answer but carries no type, so it cannot become a TypedAttr.
  EXPECT_FALSE(interpretOpByFolding(targeted, folder(builder.getUnitAttr())));
  // The accepted answer and both refusals each ran the folder once. The refusals thus come from
  // the answer, unlike the case without a target.
  EXPECT_EQ(calls, 3u);
}

} // namespace
