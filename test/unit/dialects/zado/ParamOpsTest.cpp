//===- ParamOpsTest.cpp - Parameter value operations seen by other code ---===//
//
// What the parameter-scope verifier, the folders and effect analyses ask of
// zado.param.constant, .materialize and .declare, and where the dialect
// materialises folded constants.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/FoldUtils.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// A registered operation with one region that is not a declaration. The tests nest it inside a
// declaration to check that behaviour depends on an enclosing declaration at some distance, not
// just on the direct parent.
class TestPlainRegionOp
    : public Op<TestPlainRegionOp, OpTrait::ZeroOperands, OpTrait::ZeroResults,
                OpTrait::OneRegion> {
public:
  using Op::Op;
  static StringRef getOperationName() { return "zado.test_plain_region"; }
  static ArrayRef<StringRef> getAttributeNames() { return {}; }
};

// Each test runs on its own instance, so moving `builder` into a nested region or filling `module`
// has no effect on the next test.
class ZADOParamOpsTest : public ::testing::Test {
protected:
  ZADOParamOpsTest() : builder(&context) {
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
    // The dialect has to be loaded before this lookup, which gives null for a dialect that is not
    // loaded; the registration below needs the object.
    auto *dialect = context.getLoadedDialect<ZADODialect>();
    // Registration matters for the folding test: MLIR assumes that an unregistered operation might
    // be isolated from above, so the folder would stop at its region instead of climbing on to the
    // declaration.
    RegisteredOperationName::insert<TestPlainRegionOp>(*dialect);
    module = ModuleOp::create(loc());
    // Operations built from here on are owned by `module` and are destroyed with it.
    builder.setInsertionPointToEnd(module->getBody());
  }

  Location loc() { return UnknownLoc::get(&context); }
  Type index() { return IndexType::get(&context); }
  TypedAttr idx(int64_t value) { return IntegerAttr::get(index(), value); }
  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }
  // Only the attribute is built. Nothing has to declare `name`, and the tests refer to "m" this
  // way without a declaration.
  TypedAttr declRef(StringRef name) {
    return ParamDeclRefAttr::get(&context, str(name), index());
  }
  // The constant's type is a generator without parameters around the function type `() -> ()`. The
  // symbol itself is never defined in `module`; the tests look only at the attribute.
  TypedAttr symbolConstant(StringRef name) {
    auto funcType = FuncType::get(FunctionType::get(&context, {}, {}), {},
                                  FuncTypeFlags::None);
    return SymbolConstantAttr::get(&context, FlatSymbolRefAttr::get(str(name)),
                                   {},
                                   cast<FuncTypeGeneratorType>(GeneratorType::get(
                                       &context, {}, funcType, {})));
  }
  /// An operation of type `OpT` with one empty block, at the builder.
  template <typename OpT> Block *addRegionOp() {
    // Going through OperationState lets one template serve both region operations. The builder
    // stays where it was, so a caller that wants to nest further must move it into the returned
    // block.
    OperationState state(loc(), OpT::getOperationName());
    state.addRegion()->emplaceBlock();
    Operation *op = builder.create(state);
    return &op->getRegion(0).front();
  }

  // Declared first because `builder` is constructed from it and members are destroyed in reverse
  // order: `module` must go while the context is still alive.
  MLIRContext context;
  OpBuilder builder;
  OwningOpRef<ModuleOp> module;
};

TEST_F(ZADOParamOpsTest, DeclarationsAndTheirDefinitions) {
  ParamDeclAttr n = ParamDeclAttr::get(&context, str("n"), index());
  auto declare = ParamDeclareOp::create(builder, loc(), n, idx(4));
  auto constant = ParamConstantOp::create(builder, loc(), idx(4));
  auto materialize = ParamMaterializeOp::create(builder, loc(), idx(4));

  auto declsOf = [](Operation *op) {
    SmallVector<ParamDeclAttr> decls;
    cast<ParamOpInterface>(op).walkParamDecls(
        [&](ParamDeclAttr decl) { decls.push_back(decl); });
    return decls;
  };
  EXPECT_EQ(declsOf(declare), SmallVector<ParamDeclAttr>{n});
  EXPECT_TRUE(declsOf(constant).empty());
  EXPECT_TRUE(declsOf(materialize).empty());

  for (Operation *op : {declare.getOperation(), constant.getOperation(),
                        materialize.getOperation()}) {
    // The expectations in the callback check nothing if it is never called, so the calls are
    // counted too: one for the declaration, none for the other two.
    int calls = 0;
    cast<ParamOpInterface>(op).walkParamDefinitions(
        [&](ParamDeclAttr decl, const ParamDefinition &definition) {
          ++calls;
          EXPECT_EQ(decl, n);
          EXPECT_EQ(definition.exprs, ArrayRef<TypedAttr>(idx(4)));
          EXPECT_TRUE(definition.regions.empty());
        });
    EXPECT_EQ(calls, op == declare ? 1 : 0) << op->getName().getStringRef().str();
  }

  // A declaration takes the first of the declarations it is given; the
  // others ignore them.
  ParamDeclAttr m = ParamDeclAttr::get(&context, str("m"), index());
  cast<ParamOpInterface>(declare.getOperation()).setParamDecls({m, n});
  EXPECT_EQ(declare.getParamDecl(), m);
  cast<ParamOpInterface>(constant.getOperation()).setParamDecls({m});
  // Attributes are uniqued in the context, so a newly built `idx(4)` compares equal to the one the
  // constant was created with.
  EXPECT_EQ(constant.getValue(), idx(4));
}

TEST_F(ZADOParamOpsTest, SymbolReferencesAreFoundAtAnyDepth) {
  TypedAttr f = symbolConstant("f");
  // The symbol sits one level down, as the only element of a list, so looking at the outer
  // attribute alone would miss it.
  TypedAttr nested = ParamListAttr::get(
      &context, {f}, ParamListType::get(&context, f.getType()));
  ParamDeclAttr n = ParamDeclAttr::get(&context, str("n"), f.getType());
  // `references` is the expected answer. The declaration's is false even though its value is `f`
  // itself: only the constant and the materialisation report the symbols they hold.
  struct Case {
    const char *what;
    Operation *op;
    bool references;
  } cases[] = {
      {"constant of a symbol", ParamConstantOp::create(builder, loc(), f), true},
      {"constant nesting a symbol in a list",
       ParamConstantOp::create(builder, loc(), nested), true},
      {"materialisation nesting a symbol",
       ParamMaterializeOp::create(builder, loc(), nested), true},
      {"constant of an integer", ParamConstantOp::create(builder, loc(), idx(1)),
       false},
      {"declaration of a symbol",
       ParamDeclareOp::create(builder, loc(), n, f), false},
      // Asked after the list holding a symbol: the answers the dialect
      // keeps are those of each element, not of the elements around it.
      {"constant of an empty list of the same type",
       ParamConstantOp::create(
           builder, loc(),
           ParamListAttr::get(&context, {},
                              ParamListType::get(&context, f.getType()))),
       false},
  };
  // The second round is answered from what the first one kept.
  for (int round = 0; round < 2; ++round)
    for (const Case &c : cases)
      EXPECT_EQ(cast<ParamOpInterface>(c.op).referencesSymbols(), c.references)
          << c.what << " (round " << round << ")";
}

TEST_F(ZADOParamOpsTest, DefaultUseWalk) {
  ParamDeclAttr n = ParamDeclAttr::get(&context, str("n"), index());
  auto declare = ParamDeclareOp::create(builder, loc(), n, declRef("m"));
  auto constant = ParamConstantOp::create(builder, loc(), declRef("m"));
  for (Operation *op : {declare.getOperation(), constant.getOperation()}) {
    SmallVector<Type> types;
    SmallVector<Attribute> attrs;
    // Both callbacks return advance, since an interrupt would end the walk early and leave the
    // lists incomplete.
    cast<ParamOpInterface>(op).walkParamUses(
        [&](Attribute attr) {
          attrs.push_back(attr);
          return WalkResult::advance();
        },
        [&](Type type) {
          types.push_back(type);
          return WalkResult::advance();
        });
    // Result types first, then each attribute, properties included, once
    // and in the order of the attribute dictionary, which is not made.
    EXPECT_EQ(types.size(), op->getNumResults()) << op->getName().getStringRef().str();
    // The dictionary is built here only to compare against; it holds inherent and discardable
    // attributes together, sorted by name.
    SmallVector<Attribute> expected;
    for (NamedAttribute attr : op->getAttrDictionary())
      expected.push_back(attr.getValue());
    EXPECT_EQ(attrs, expected) << op->getName().getStringRef().str();
    // Comparing the two lists would also succeed if both lacked the reference, so its presence is
    // checked separately.
    EXPECT_TRUE(llvm::is_contained(attrs, Attribute(declRef("m"))))
        << op->getName().getStringRef().str();
  }
}

// Two conditions must hold for the effect: the value is none, and a declaration region encloses
// the constant at some depth. `outside` fails the second and `other` the first.
TEST_F(ZADOParamOpsTest, NoneConstantsAllocateInsideNestedFunctions) {
  TypedAttr none = NoneAttr::get(&context);
  auto effectsOf = [](ParamConstantOp op) {
    SmallVector<MemoryEffects::EffectInstance> effects;
    op.getEffects(effects);
    return effects;
  };
  auto outside = ParamConstantOp::create(builder, loc(), none);
  EXPECT_TRUE(effectsOf(outside).empty());

  Block *region = addRegionOp<ParamDeclareRegionOp>();
  builder.setInsertionPointToEnd(region);
  Block *deeper = addRegionOp<TestPlainRegionOp>();
  builder.setInsertionPointToEnd(deeper);
  auto inside = ParamConstantOp::create(builder, loc(), none);
  auto other = ParamConstantOp::create(builder, loc(), idx(1));
  auto effects = effectsOf(inside);
  ASSERT_EQ(effects.size(), 1u);
  EXPECT_TRUE(isa<MemoryEffects::Allocate>(effects.front().getEffect()));
  // The allocation is not tied to the constant's result. MLIR drops an unused allocating operation
  // only when the allocation is on its own result, so this one is not trivially dead.
  EXPECT_EQ(effects.front().getValue(), Value());
  EXPECT_TRUE(effectsOf(other).empty());
}

TEST_F(ZADOParamOpsTest, FoldedConstantsStayInDeclarations) {
  // module { declaration { plain { <fold here> } } }: the constant goes to
  // the declaration's region, not to the module.
  Block *declBody = addRegionOp<ParamDeclareRegionOp>();
  builder.setInsertionPointToEnd(declBody);
  Block *plainBody = addRegionOp<TestPlainRegionOp>();
  // The folder climbs from the block it is given to the region where constants belong, here from
  // `plainBody` up to `declBody`, and has the dialect build the operation there.
  OperationFolder folder(&context);
  Value folded = folder.getOrCreateConstant(
      plainBody, context.getLoadedDialect<ZADODialect>(), idx(5), index());
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded.getParentBlock(), declBody);
  EXPECT_TRUE(isa<ParamConstantOp>(folded.getDefiningOp()));
}

/// Memory references as parameter values, as the interpreter's attributes
/// take part in expressions: concrete when their type is.
struct ConcreteMemRef
    : public ParameterAttr::ExternalModel<ConcreteMemRef, ::V::MemRefAttr> {
  // The attribute is ignored: every memory reference counts as concrete, whatever its memory
  // kinds.
  bool isConcrete(Attribute) const { return true; }
};

// A materialisation becomes a constant only if all the memory it refers to is `const_global`; one
// blob of another kind, as in "const_global stack", is enough to keep it.
TEST_F(ZADOParamOpsTest, MaterialisationsOfChangingMemoryStay) {
  ::V::MemRefAttr::attachInterface<ConcreteMemRef>(context);
  // Builds a reference with one blob for each word in `kinds`, so "const_global stack" gives two
  // entries joined by a comma. Words are separated by exactly one space, as a second one would add
  // an empty kind.
  auto memref = [&](StringRef kinds) {
    std::string blobs;
    SmallVector<StringRef> kindList;
    kinds.split(kindList, ' ');
    for (StringRef kind : kindList)
      blobs += (blobs.empty() ? "" : ", ") +
               ("(#interp.memory_handle<1, \"0x2A\">, " + kind + ", [], [])").str();
    return cast<TypedAttr>(parseAttribute(
        "#interp.memref<{[" + blobs + "], []}, 0, 0> : index", &context));
  };
  struct Case {
    const char *kinds;
    bool replaced;
  } cases[] = {
      {"const_global", true},
      {"const_global const_global", true},
      {"heap", false},
      {"const_global stack", false},
      {"persistent", false},
  };
  for (const Case &c : cases) {
    TypedAttr value = memref(c.kinds);
    ASSERT_TRUE(value) << c.kinds;
    auto op = ParamMaterializeOp::create(builder, loc(), value);
    // The greedy driver erases unused operations without side effects. An unregistered user has
    // unknown effects, so it stays and keeps its operand's producer alive.
    Operation *user = builder.create(
        OperationState(loc(), "test.use", op.getResult(), {}, {}));
    // The set is moved into the driver, so each case needs a new one.
    RewritePatternSet patterns(&context);
    ParamMaterializeOp::getCanonicalizationPatterns(patterns, &context);
    (void)applyPatternsGreedily(module->getOperation(), std::move(patterns));
    // `op` may have been erased by the rewrite and must not be used any more; the surviving user's
    // operand leads to whatever produces the value now.
    Operation *producer = user->getOperand(0).getDefiningOp();
    EXPECT_EQ(isa<ParamConstantOp>(producer), c.replaced) << c.kinds;
  }
}

} // namespace
