//===- ParamScopeTest.cpp - Parameter scope walker, search and renaming ---===//
//
// What the walker collects from attributes and types, the positional
// reference check, the search for the first reference to a scope, and the
// fresh names of parametric inlining.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamRenaming.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

/// A walker that runs the positional-reference check on every reference it
/// meets and keeps the messages.
class CheckingWalker : public ParamScopeWalker {
public:
  CheckingWalker(ParamScopeWalkCache &cache, MLIRContext &context)
      : ParamScopeWalker(cache), context(context) {}
  std::vector<std::string> messages;

protected:
  void onIndexRef(IndexRefCheck check) override {
    ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diag) {
      messages.push_back(diag.str());
      return success();
    });
    (void)check([&] { return emitError(UnknownLoc::get(&context)); });
  }

private:
  MLIRContext &context;
};

class ZADOParamScopeTest : public ::testing::Test {
protected:
  ZADOParamScopeTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
  }

  Type index() { return IndexType::get(&context); }
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }
  ParamDeclRefAttr ref(StringRef text, Type type) {
    return ParamDeclRefAttr::get(&context, name(text), type);
  }
  ParamIndexRefAttr indexRef(size_t depth, size_t position, Type type) {
    return ParamIndexRefAttr::get(&context, depth, position, type);
  }
  /// A generator literal: opens one scope with `params` around `body`.
  GeneratorAttr scope(TypedAttr body, ArrayRef<Type> params) {
    return GeneratorAttr::get(&context, body, params, {});
  }

  struct Walked {
    SmallVector<ParamDeclRefAttr> refs;
    bool contextual = false;
    uint64_t reach = 0;
  };
  Walked walk(Attribute attr) {
    Walked result;
    ParamScopeWalker walker(cache);
    walker.visitScopedAttr(attr, result.refs, result.contextual, result.reach,
                           nullptr);
    return result;
  }

  MLIRContext context;
  ParamScopeWalkCache cache;
};

TEST_F(ZADOParamScopeTest, ReferencesInsideTypesComeFirst) {
  auto n = ref("N", index());
  auto lanes = SIMDType::get(&context, n,
                             DTypeConstantAttr::get(&context, V::DType(V::DType::F32)));
  auto v = ref("v", lanes);
  Walked walked = walk(v);
  ASSERT_EQ(walked.refs.size(), 2u);
  EXPECT_EQ(walked.refs[0], n);
  EXPECT_EQ(walked.refs[1], v);
  // An element holding a reference is not remembered as closed.
  EXPECT_FALSE(cache.count(lanes.getAsOpaquePointer()));
}

TEST_F(ZADOParamScopeTest, ReachCountsScopesLeft) {
  // Depth 2 reaches three scopes out of the reference; the literal around
  // it absorbs one.
  EXPECT_EQ(walk(scope(indexRef(2, 0, index()), {index()})).reach, 2u);
  EXPECT_EQ(walk(scope(indexRef(0, 0, index()), {index()})).reach, 0u);
  EXPECT_EQ(walk(indexRef(0, 0, index())).reach, 1u);
}

TEST_F(ZADOParamScopeTest, ARememberedScopeWalksAsAFreshOneAfterAReachingSibling) {
  // A remembered element that opens a scope is taken without opening it only
  // while nothing before it reaches out: after a sibling that does, it goes
  // through the full step, and a walk with the warm cache finds what a walk
  // with an empty one finds, in either order. Taken from the cache, it still
  // hands its contextual mark to the walk.
  auto symbol = FlatSymbolRefAttr::get(&context, "S");
  auto contextualValue =
      TypeGeneratorRefAttr::get(&context, symbol, {}, TypeType::get(&context));
  GeneratorAttr closedScope = scope(contextualValue, {index()});
  auto reaching = indexRef(1, 0, index());
  for (auto elements : {SmallVector<Attribute>{reaching, closedScope},
                        SmallVector<Attribute>{closedScope, reaching}}) {
    auto list = ArrayAttr::get(&context, elements);
    cache.clear();
    Walked cold = walk(list);
    cache.clear();
    (void)walk(closedScope);
    ASSERT_TRUE(cache.count(closedScope.getAsOpaquePointer()));
    Walked warm = walk(list);
    EXPECT_EQ(warm.reach, cold.reach);
    EXPECT_EQ(warm.refs, cold.refs);
    EXPECT_EQ(warm.contextual, cold.contextual);
    EXPECT_NE(warm.reach, 0u);
  }
  EXPECT_TRUE(walk(closedScope).contextual);
  EXPECT_TRUE(walk(ArrayAttr::get(&context, {closedScope})).contextual);
}

TEST_F(ZADOParamScopeTest, ContextualValuesWithoutParameters) {
  auto symbol = FlatSymbolRefAttr::get(&context, "S");
  auto closed = TypeGeneratorRefAttr::get(&context, symbol, {}, TypeType::get(&context));
  Walked walked = walk(closed);
  EXPECT_TRUE(walked.contextual);
  EXPECT_TRUE(cache.lookup(closed.getAsOpaquePointer()).contextual);
  // With a named parameter inside, the reference carries the dependence.
  auto open = TypeGeneratorRefAttr::get(&context, symbol, {ref("N", index())},
                                        TypeType::get(&context));
  walked = walk(open);
  EXPECT_FALSE(walked.contextual);
  EXPECT_EQ(walked.refs.size(), 1u);
}

TEST_F(ZADOParamScopeTest, IndexReferenceChecks) {
  auto check = [&](Attribute attr) {
    CheckingWalker walker(cache, context);
    SmallVector<ParamDeclRefAttr> refs;
    bool contextual = false;
    uint64_t reach = 0;
    walker.visitScopedAttr(attr, refs, contextual, reach, nullptr);
    return walker.messages;
  };
  EXPECT_EQ(check(indexRef(0, 0, index())),
            std::vector<std::string>{"index reference has no contextual signature"});
  TypedAttr deep = scope(scope(scope(indexRef(3, 0, index()), {index()}), {index()}),
                         {index()});
  EXPECT_EQ(check(deep),
            std::vector<std::string>{
                "index reference depth 3 exceeds depth of contextual signatures: 3"});
  EXPECT_EQ(check(scope(indexRef(0, 2, index()), {index()})),
            std::vector<std::string>{
                "index reference 2 is out of bounds: referenced signature has 1 "
                "input parameters"});
  EXPECT_TRUE(check(scope(indexRef(0, 0, index()), {index()})).empty());
  // A type-valued parameter accepts a reference of any type.
  Type typeValue = TypeValueType::getUniqued(&context, TypeParamAttr::get(index(), TypeType::get(&context)));
  EXPECT_TRUE(check(scope(indexRef(0, 0, IntegerType::get(&context, 8)), {typeValue})).empty());
  std::vector<std::string> mismatch =
      check(scope(indexRef(0, 0, IntegerType::get(&context, 8)), {index()}));
  ASSERT_EQ(mismatch.size(), 1u);
  EXPECT_EQ(mismatch[0].rfind("type of index reference", 0), 0u) << mismatch[0];
}

TEST_F(ZADOParamScopeTest, FirstReferenceToTheCurrentScope) {
  ScopeParamIndexCache search;
  EXPECT_FALSE(findScopeParamIndex(search, Attribute()));
  EXPECT_EQ(findScopeParamIndex(search, indexRef(0, 1, index())), 1);
  EXPECT_FALSE(findScopeParamIndex(search, indexRef(1, 1, index())));
  // Inside a literal, the current scope is one level further out.
  EXPECT_FALSE(findScopeParamIndex(search, scope(indexRef(0, 0, index()), {index()})));
  EXPECT_EQ(findScopeParamIndex(search, scope(indexRef(1, 3, index()), {index()})), 3);
  // The answer is remembered per depth and element.
  EXPECT_EQ(search.lookup({0, indexRef(0, 1, index()).getAsOpaquePointer()}), 1);
}

TEST_F(ZADOParamScopeTest, OneTableOfKindsServesEveryScopeOfAWorker) {
  // A table filled by one scope answers for the kinds of another by their
  // names: the declaring owner, an unregistered operation and a return are
  // told apart, and the second scope verifies as it does with a new table.
  OwningOpRef<ModuleOp> module = parseSourceString<ModuleOp>(
      R"(zado.func @plain() {
           "test.op"() : () -> ()
           zado.return
         }
         zado.generator @caller<count, size>() {
           "test.other"() : () -> ()
           zado.return
         })",
      &context);
  ASSERT_TRUE(module);
  Operation &plain = module->getBody()->front();
  Operation &caller = *std::next(module->getBody()->begin());
  ParamScopeOpKinds shared;
  ParamScopeVerifier first(plain.getRegion(0));
  ASSERT_TRUE(succeeded(first.verifyRegion(/*emitErrors=*/true, cache, shared)));
  ParamScopeVerifier reused(caller.getRegion(0));
  ASSERT_TRUE(succeeded(reused.verifyRegion(/*emitErrors=*/true, cache, shared)));
  ParamScopeVerifier fresh(caller.getRegion(0));
  ASSERT_TRUE(succeeded(fresh.verifyRegion(/*emitErrors=*/true, cache)));
  EXPECT_EQ(reused.defOrder, fresh.defOrder);
  EXPECT_EQ(reused.defOrder.size(), 2u);
  EXPECT_EQ(reused.ops, fresh.ops);
  EXPECT_EQ(reused.paramDependentOps, fresh.paramDependentOps);
  EXPECT_TRUE(shared.of(&plain).decl);
  EXPECT_TRUE(shared.of(&caller).decl);
  Operation &unregistered = plain.getRegion(0).front().front();
  EXPECT_FALSE(shared.of(&unregistered).decl);
  EXPECT_FALSE(shared.of(&unregistered).param);
  EXPECT_FALSE(shared.of(&plain.getRegion(0).front().back()).decl);
}

class ZADOParamRenamingTest : public ZADOParamScopeTest {
protected:
  /// The suffix table of a caller declaring `names`.
  ParamNameSuffixTable callerTable(StringRef names) {
    std::string text = ("zado.generator @caller<" + names + ">() { zado.return }").str();
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module);
    verifier = std::make_unique<ParamScopeVerifier>(
        module->getBody()->front().getRegion(0));
    EXPECT_TRUE(succeeded(verifier->verify(cache)));
    return ParamNameSuffixTable(*verifier);
  }
  StringAttr renamed(ParamRenaming &renaming, StringRef old) {
    return renaming.renames.lookup(name(old));
  }

  OwningOpRef<ModuleOp> module;
  std::unique_ptr<ParamScopeVerifier> verifier;
};

TEST_F(ZADOParamRenamingTest, FreshNamesFollowTheLargestSuffix) {
  {
    ParamNameSuffixTable table = callerTable("count");
    ParamRenaming first, second;
    EXPECT_TRUE(first.planRenames(table, {name("count")}));
    EXPECT_EQ(renamed(first, "count"), name("count0"));
    EXPECT_TRUE(second.planRenames(table, {name("count")}));
    EXPECT_EQ(renamed(second, "count"), name("count1"));
  }
  {
    ParamNameSuffixTable table = callerTable("count7");
    ParamRenaming renaming;
    EXPECT_TRUE(renaming.planRenames(table, {name("count7"), name("count")}));
    EXPECT_EQ(renamed(renaming, "count7"), name("count8"));
    EXPECT_EQ(renamed(renaming, "count"), name("count9"));
    ParamRenaming above;
    EXPECT_FALSE(above.planRenames(table, {name("count99")}));
    EXPECT_FALSE(table.needsRename(name("count100")));
  }
  {
    // The callee's own numbered names are recorded before fresh names are
    // drawn, and a name of digits only has the empty stem.
    ParamNameSuffixTable table = callerTable("x");
    table.record(name("42"));
    ParamRenaming renaming;
    EXPECT_TRUE(renaming.planRenames(table, {name("x"), name("x1")}));
    EXPECT_EQ(renamed(renaming, "x"), name("x2"));
    EXPECT_FALSE(renamed(renaming, "x1"));
    EXPECT_TRUE(table.needsRename(name("7")));
    EXPECT_FALSE(table.needsRename(name("50")));
  }
}

TEST_F(ZADOParamRenamingTest, ReferencesAndDeclarationsAreRewritten) {
  ParamNameSuffixTable table = callerTable("N");
  ParamRenaming renaming;
  ASSERT_TRUE(renaming.planRenames(table, {name("N")}));
  auto lanes = SIMDType::get(&context, ref("N", index()),
                             DTypeConstantAttr::get(&context, V::DType(V::DType::F32)));
  bool sawParam = false;
  // A reference that keeps its name is rebuilt with its renamed type.
  EXPECT_EQ(renaming.renameAttr(ref("v", lanes), sawParam),
            ref("v", SIMDType::get(&context, ref("N0", index()),
                                   DTypeConstantAttr::get(&context, V::DType(V::DType::F32)))));
  EXPECT_TRUE(sawParam);
  EXPECT_EQ(renaming.renameDecl(ParamDeclAttr::get(&context, name("N"), index()), true),
            ParamDeclAttr::get(&context, name("N0"), index()));
  // An attribute without parameters is looked at once and kept.
  sawParam = false;
  auto plain = IntegerAttr::get(index(), 3);
  EXPECT_EQ(renaming.renameAttr(plain, sawParam), plain);
  EXPECT_FALSE(sawParam);
}

} // namespace
