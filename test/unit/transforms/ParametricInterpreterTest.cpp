//===- ParametricInterpreterTest.cpp - Scopes of the parametric interpreter ===//
//
// The interpreter that runs generator bodies directly files what a scope
// substituted under the scope's parameter values and region, so that the
// next scope entered for the same pair starts from it. These tests drive the
// scope operations as the operation handlers do and watch which scopes start
// from a filed memo, and what the bindings dump writes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/transforms/elaborator/ParametricElaborator.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr llvm::StringLiteral kModule = R"mlir(
module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
  zado.generator @g<N: index>() {
    zado.param.if <true> {
      zado.param.yield
    } else {
      zado.param.yield
    }
    zado.return
  }
}
)mlir";

class ParametricInterpreterTest : public ::testing::Test {
protected:
  ParametricInterpreterTest()
      : options(CompilationOptions::getHostDefaults("")),
        passOptions(getElaborateGeneratorsOptions(options)) {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
    module = parseSourceString<ModuleOp>(kModule, &context);
    symbols.emplace(*module);
    generator = cast<GeneratorOp>(symbols->lookup("g"));
    generator.getBodyRegion().walk([&](ParamIfOp op) { branch = op; });
    auto target = cast<TargetInfoAttr>((*module)->getAttr("V.target_info"));
    elaborator = std::make_unique<ParametricElaborator>(
        *module, *symbols, target, options, passOptions, OffloadCallbacks());
    instance = std::make_unique<Instance>(
        generator, ParameterExprArrayAttr::get(&context, {}), 0,
        StringAttr::get(&context, "g"));
  }

  TypedAttr index(int64_t value) {
    return IntegerAttr::get(IndexType::get(&context), value);
  }
  /// An interpreter that has entered `g`'s body for a call with \p value.
  std::unique_ptr<ParametricInterpreter> callG(int64_t value) {
    auto interpreter =
        std::make_unique<ParametricInterpreter>(*elaborator, instance->task, 0, 0);
    interpreter->pushParamGroup({index(value)}, /*newFrame=*/true, nullptr);
    interpreter->enterScope(generator, generator.getBodyRegion());
    interpreter->bindGeneratorParams(generator, {index(value)});
    return interpreter;
  }
  /// Enters \p region of the branch as its handler does; substitutes `N`
  /// there when \p substitute.
  void runBranch(ParametricInterpreter &interpreter, Region &region,
                 bool substitute, bool *fromCache) {
    interpreter.pushParamGroup({}, /*newFrame=*/false, nullptr);
    interpreter.enterScope(branch, region);
    *fromCache = interpreter.isScopeFromCache();
    if (substitute)
      EXPECT_EQ(interpreter.substituteAttr(parseAttribute(
                    "#zado.param.decl.ref<\"N\"> : index", &context)),
                Attribute(index(7)));
    interpreter.leaveScope();
    interpreter.popParamGroups(/*wholeFrame=*/false, nullptr);
  }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  std::optional<SymbolTable> symbols;
  GeneratorOp generator;
  ParamIfOp branch;
  CompilationOptions options;
  ElaborateGeneratorsOptions passOptions;
  std::unique_ptr<ParametricElaborator> elaborator;
  std::unique_ptr<Instance> instance;
};

TEST_F(ParametricInterpreterTest, ScopesShareTheMemoOfTheirValuesAndRegion) {
  Region &then = branch.getThenRegion(), &otherwise = branch.getElseRegion();
  bool fromCache = true;
  {
    auto first = callG(7);
    runBranch(*first, then, /*substitute=*/true, &fromCache);
    EXPECT_FALSE(fromCache);
    // A scope that substituted nothing files nothing.
    runBranch(*first, otherwise, /*substitute=*/false, &fromCache);
    EXPECT_FALSE(fromCache);
  }
  // Another call with the same value, in another interpreter, starts the
  // branch from the first one's memo, and the memo gives the same value.
  auto second = callG(7);
  runBranch(*second, then, /*substitute=*/true, &fromCache);
  EXPECT_TRUE(fromCache);
  runBranch(*second, otherwise, /*substitute=*/false, &fromCache);
  EXPECT_FALSE(fromCache);
  // Other values are another key.
  auto third = callG(8);
  third->pushParamGroup({}, /*newFrame=*/false, nullptr);
  third->enterScope(branch, then);
  EXPECT_FALSE(third->isScopeFromCache());
  EXPECT_EQ(third->substituteAttr(
                parseAttribute("#zado.param.decl.ref<\"N\"> : index", &context)),
            Attribute(index(8)));
}

TEST_F(ParametricInterpreterTest, ABranchThatBindsFilesTheMemoItWasEnteredWith) {
  Region &then = branch.getThenRegion();
  Attribute reference = parseAttribute("#zado.param.decl.ref<\"M\"> : index", &context);
  auto decl = ParamDeclAttr::get(&context, StringAttr::get(&context, "M"),
                                 IndexType::get(&context));
  {
    auto first = callG(7);
    first->pushParamGroup({}, /*newFrame=*/false, nullptr);
    first->enterScope(branch, then);
    // `M` is not bound yet: it stays a reference. Then the branch binds it.
    EXPECT_EQ(first->substituteAttr(reference), reference);
    first->appendParams({index(5)}, nullptr);
    first->bindParam(decl, index(5));
    EXPECT_EQ(first->substituteAttr(reference), Attribute(index(5)));
    first->leaveScope();
  }
  // The next branch entered with the same values has not bound `M`: what
  // it finds filed must not know it.
  auto second = callG(7);
  second->pushParamGroup({}, /*newFrame=*/false, nullptr);
  second->enterScope(branch, then);
  EXPECT_TRUE(second->isScopeFromCache());
  EXPECT_EQ(second->substituteAttr(reference), reference);
}

TEST_F(ParametricInterpreterTest, DumpParamsWritesTheCurrentBindings) {
  ParametricInterpreter empty(*elaborator, instance->task, 0, 0);
  testing::internal::CaptureStderr();
  empty.dumpParams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  auto interpreter = callG(3);
  testing::internal::CaptureStderr();
  interpreter->dumpParams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[param name]: \"N\" value: 3 : index\n");
}

} // namespace
