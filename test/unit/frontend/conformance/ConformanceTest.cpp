//===- ConformanceTest.cpp - Conformance, signatures, synthesised members -===//
//
// Conformance queries over hand-built declarations: compositions, where
// conditions bound to a struct's parameter values and decided by facts,
// extensions found beside the queried trait, and the traits facts state.
// Also the naming, printing and comparison of function-type signatures, and
// the declaration of functions the compiler writes itself.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/calls/AsyncCalls.h"
#include "ZADO/frontend/closures/ClosureSignatures.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/conformance/Conformance.h"
#include "ZADO/frontend/conformance/ConformanceCheck.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/frontend/emit/UValue.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Support/raw_ostream.h"
#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

// A session over a two-line source plus an empty file module in which the tests build traits and
// structs by hand. The source text serves for positions: find("S") is 1:8 and find("struct") is
// 1:1. The struct written there is not parsed by this fixture, so a test that needs S creates it.
// SourceFixture is a base class, so its context is constructed before the builder and module
// members and destroyed after them.
struct ConformanceFixture : SourceFixture, ::testing::Test {
  ConformanceFixture() : SourceFixture("struct S:\n    pass\n") {
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
    // The insertion point moves twice: first to the module body, where the file module is created,
    // then into the file module, so that what trait() and structDecl() create lies inside m and
    // gets its qualified symbol from there.
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file = createFileModule(builder, loc(), "m");
    root = resolver().createResolvedDecl(file, {}, {}, llvm::SMLoc(), nullptr);
    builder.setInsertionPointToEnd(&file->getRegion(0).front());
  }

  DeclResolver &resolver() { return session->getDeclResolver(); }
  mlir::Location loc() { return builder.getUnknownLoc(); }
  mlir::StringAttr name(llvm::StringRef text) {
    return builder.getStringAttr(text);
  }
  mlir::Type boolType() { return SIMDAttr::getScalar(&context, 1).getType(); }
  // A reference by name to a boolean parameter. Nothing has to declare that parameter, so the
  // tests use it as an open proposition that is undecided until a fact states it.
  ParamDeclRefAttr boolRef(llvm::StringRef text) {
    return ParamDeclRefAttr::get(&context, name(text), boolType());
  }
  mlir::TypedAttr truth(bool value) {
    return SIMDAttr::getScalar(&context, value);
  }
  // A composition of traits. With the default, empty constraint list the traits hold without
  // condition; where the tests give constraints they give one for each symbol.
  LIT::TraitType traits(llvm::ArrayRef<mlir::SymbolRefAttr> symbols,
                        llvm::ArrayRef<ConstraintAttr> constraints = {}) {
    return LIT::TraitType::get(&context, symbols, constraints);
  }
  ConstraintAttr where(mlir::TypedAttr proposition) {
    return ConstraintAttr::get(&context, proposition, loc());
  }

  /// A trait whose canonical composition adds \p implied to itself.
  mlir::SymbolRefAttr trait(llvm::StringRef text, DeclNode *scope,
                            llvm::ArrayRef<mlir::SymbolRefAttr> implied = {}) {
    // The op is created with an empty composition because its own symbol can be computed only once
    // the op exists. The real composition, the trait itself followed by the implied ones, is set a
    // few lines below.
    auto op = LIT::TraitDeclOp::create(
        builder, loc(), name(text),
        mlir::TypeAttr::get(LIT::TypeSignatureType::getEmpty(&context)),
        ParamDeclArrayAttr::get(&context, {}),
        mlir::TypeAttr::get(traits({})), V::SymbolRefArrayAttr::get(&context, {}),
        LIT::TypeConvention::unspecified, mlir::UnitAttr(), nullptr, nullptr,
        nullptr, mlir::UnitAttr(), nullptr, nullptr, nullptr, nullptr);
    // The op is created with an empty region. Code that reads the trait's fields through front()
    // needs a block there.
    op->getRegion(0).emplaceBlock();
    mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(op);
    llvm::SmallVector<mlir::SymbolRefAttr> all = {symbol};
    // For example, trait("A", root, {base}) gets the composition of A and Base, so whatever
    // conforms to A is known to have Base too.
    llvm::append_range(all, implied);
    op.setCanonicalTrait(traits(all));
    // The scope sets the parent of the declaration only. The op stays at the builder's insertion
    // point, so a trait declared in another scope still has a symbol inside the file module.
    DeclNode *node =
        resolver().createResolvedDecl(op, {}, name(text), llvm::SMLoc(), scope);
    // Makes the declaration reachable from its symbol, which is all that compositions and bounds
    // hold. lookupDeclBySymbol depends on it.
    resolver().registerSymbol(node);
    return symbol;
  }

  /// A struct with parameters \p params conforming to \p canonical.
  std::pair<LIT::StructDeclOp, DeclNode *>
  structDecl(llvm::StringRef text, LIT::TraitType canonical,
             llvm::ArrayRef<ParamDeclAttr> params = {}) {
    // The composition is set directly on the op and no conformance entries are created, so queries
    // on such a struct are answered from the composition alone.
    auto op = LIT::StructDeclOp::create(builder, loc(), name(text));
    op.setCanonicalTrait(canonical);
    if (!params.empty()) {
      // One entry for each parameter, in the same order, since entry i describes parameter i. Each
      // is an ordinary parameter that can be passed by position or keyword.
      llvm::SmallVector<PogMetadataAttr> pogs;
      for (ParamDeclAttr param : params)
        pogs.push_back(PogMetadataAttr::get(&context, param.getName(),
                                            PassingKind::pos_or_kw,
                                            VariadicKind::not_vararg, {}, {}));
      // The parameter list and the signature state the same parameters and must be set together. A
      // struct without parameters keeps the defaults from its creation.
      op.setParamsAttr(ParamDeclArrayAttr::get(&context, params));
      op.setSignature(LIT::TypeSignatureType::getChecked(
          [&] { return mlir::emitError(loc()); }, params,
          PogListAttr::get(&context, pogs, {}, 0)));
    }
    DeclNode *node =
        resolver().createResolvedDecl(op, {}, name(text), llvm::SMLoc(), root);
    resolver().registerSymbol(node);
    return {op, node};
  }

  mlir::OpBuilder builder{&context};
  mlir::OwningOpRef<mlir::ModuleOp> module;
  // Declaration of the file module. It is the parent of the structs and the scope from which most
  // queries are asked.
  DeclNode *root;
};

using Answer = ConformanceAnswer;

TEST_F(ConformanceFixture, CompositionsAnswerFromTheDeclaration) {
  mlir::SymbolRefAttr a = trait("A", root), b = trait("B", root);
  auto [s, sNode] = structDecl("S", traits({a}));
  auto [t, tNode] = structDecl("T", traits({a, b}));
  // The struct's own composition answers at once; a subset conforms; a
  // trait the struct lacks does not.
  EXPECT_EQ(checkDeclConformsTo(sNode, traits({a}), {}, {}), Answer::Conforms);
  EXPECT_EQ(checkDeclConformsTo(tNode, traits({b}), {}, {}), Answer::Conforms);
  EXPECT_EQ(checkDeclConformsTo(sNode, traits({a, b}), {}, {}),
            Answer::DoesNotConform);
  // A declaration that cannot be resolved does not conform.
  sNode->markInvalid();
  EXPECT_EQ(checkDeclConformsTo(sNode, traits({b}), {}, {}),
            Answer::DoesNotConform);
  // A negative answer is returned to the caller and not reported, so that callers can try
  // something else.
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ConformanceFixture, ConditionsAreBoundToTheQueriedValues) {
  mlir::SymbolRefAttr a = trait("A", root);
  // This declaration and the reference in the where condition below are tied by the name b alone.
  // Giving P a value for b replaces it in the condition.
  ParamDeclAttr b = ParamDeclAttr::get(&context, name("b"), boolType());
  auto [p, node] =
      structDecl("P", traits({a}, {where(boolRef("b"))}), {b});
  // One query against P, which conforms to A where b. With value c the condition becomes c: the
  // fact c proves it, while the fact d says nothing about it and leaves the answer undecided. A
  // constant value decides the condition without any fact.
  struct Case {
    mlir::TypedAttr value; // null: asked without a queried type
    llvm::SmallVector<mlir::TypedAttr> facts;
    Answer expected;
  } cases[] = {
      {nullptr, {}, Answer::Undecided},
      {truth(true), {}, Answer::Conforms},
      {truth(false), {}, Answer::DoesNotConform},
      {boolRef("c"), {}, Answer::Undecided},
      {boolRef("c"), {boolRef("c")}, Answer::Conforms},
      {boolRef("c"), {boolRef("d")}, Answer::Undecided},
  };
  for (const Case &c : cases) {
    // A null type means that no parameter values are known, so the condition stays in terms of P's
    // own b and cannot be decided.
    mlir::Type queried = c.value ? mlir::Type(p.getStructType({c.value}))
                                 : mlir::Type();
    EXPECT_EQ(checkDeclConformsTo(node, traits({a}), queried, c.facts),
              c.expected);
  }
}

TEST_F(ConformanceFixture, ExtensionsBesideTheQueriedTraitCount) {
  mlir::SymbolRefAttr a = trait("A", root);
  auto [s, sNode] = structDecl("S", traits({a}));
  // B and an extension of S that adds it live in another scope, the one
  // of B's declaration.
  DeclNode *other =
      resolver().createResolvedDecl(nullptr, {}, {}, llvm::SMLoc(), root);
  mlir::SymbolRefAttr b = trait("B", other);
  // Asked before the extension exists. The same query is repeated at the end, so this negative
  // answer must not be kept and given again.
  EXPECT_EQ(checkDeclConformsTo(sNode, traits({a, b}), {}, {}),
            Answer::DoesNotConform);
  auto extension =
      LIT::ExtensionDeclOp::create(builder, loc(), name("S_ext"), name("S"));
  // The target symbol ties the extension to S, and its composition holds just what it adds, here
  // B.
  extension.setTargetStructAttr(LIT::getQualifiedSymbolRef(s));
  extension.setCanonicalTrait(traits({b}));
  // The extension is registered in B's scope and not in that of S. The query must therefore look
  // beside the declarations of the traits it is asked about, not only beside the struct.
  resolver().addExtension(
      other, resolver().createResolvedDecl(extension, {}, {}, llvm::SMLoc(),
                                           other));
  EXPECT_EQ(checkDeclConformsTo(sNode, traits({a, b}), {}, {}),
            Answer::Conforms);
}

TEST_F(ConformanceFixture, TypeValuesBindToTraitBoundsByConformance) {
  mlir::SymbolRefAttr a = trait("A", root), b = trait("B", root);
  auto [s, sNode] = structDecl("S", traits({a}));
  // The type of S used as a value, as opposed to the type of an instance of S. The bound rules
  // apply to the former only, as the NotApplicable case below shows.
  mlir::Type structMeta = LIT::MetaType::get(s.getStructType());
  // A bound of this kind takes a type that has the traits; the bare composition used further down
  // is the type of a value already seen as that trait.
  auto boundA = LIT::AnyTraitType::get(traits({a}));
  auto boundB = LIT::AnyTraitType::get(traits({b}));
  EXPECT_EQ(typeSatisfiesBound(*session, {}, structMeta, boundA, root),
            BoundDecision::True);
  EXPECT_EQ(typeSatisfiesBound(*session, {}, structMeta, boundB, root),
            BoundDecision::False);

  // Carries no value, just the source range that diagnostics point at. This is where the 1:8 in
  // the expected error comes from.
  SyntheticExpr node(UValue(), V::LocRange(find("S"), find("S")));
  // The emitter has no builder, so the conversion must work on attributes and cannot create
  // operations.
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(root, ExprContextKind::NoContext);
  UValue typeValue = UValue::param(getTypeValueAttr(s.getStructType()));
  // The result is a pair: the converted value, and whether this rule settled the matter. A value
  // with true is a success, null with false leaves the conversion to other rules, and null with
  // true means that an error has been reported and no other rule should be tried.
  auto [bound, handled] =
      convertToTraitValue(emitter, typeValue, &node, structMeta, boundA);
  EXPECT_TRUE(handled);
  ASSERT_TRUE(bound);
  EXPECT_EQ(bound.getType(), mlir::Type(boundA));
  // Binding changes the type of the value, not the type it stands for: underneath it is still S.
  EXPECT_EQ(attrToType(bound), mlir::Type(s.getStructType()));
  // A parameter bounded by a trait receives the type upcast to the trait.
  auto [upcast, upcastHandled] =
      convertToTraitValue(emitter, typeValue, &node, structMeta, traits({a}));
  EXPECT_TRUE(upcastHandled);
  ASSERT_TRUE(upcast);
  EXPECT_EQ(upcast.getType(), mlir::Type(traits({a})));
  EXPECT_EQ(attrToType(upcast), mlir::Type(s.getStructType()));
  // An instance of the struct is not a type: no bound rule takes it.
  EXPECT_EQ(typeSatisfiesBound(*session, {}, s.getStructType(), traits({a}),
                               root),
            BoundDecision::NotApplicable);
  EXPECT_FALSE(convertToTraitValue(emitter, typeValue, &node,
                                   s.getStructType(), traits({a}))
                   .second);
  // A trait the struct lacks leaves the conversion to other rules.
  EXPECT_FALSE(
      convertToTraitValue(emitter, typeValue, &node, structMeta, boundB)
          .second);
  EXPECT_TRUE(diagnostics.empty());
  // A value known only at run time cannot stand for a type.
  auto [none, reported] =
      convertToTraitValue(emitter, UValue(), &node, structMeta, boundA);
  // Handled although there is no value, since the error is already out. Answering false here would
  // send the caller on to other rules.
  EXPECT_TRUE(reported);
  EXPECT_FALSE(none);
  EXPECT_EQ(diagnostics, std::vector<std::string>{
                             "1:8: error: existentials are not supported yet!"});
}

TEST_F(ConformanceFixture, ABoundDecidedByScopeFactsIsAskedAgainInEachScope) {
  // P[b] conforms to A where b. P[c] binds to an A bound in a scope that
  // states c and not in the file scope: neither answer may stand for the
  // other, in either order.
  mlir::SymbolRefAttr a = trait("A", root);
  ParamDeclAttr b = ParamDeclAttr::get(&context, name("b"), boolType());
  auto [p, pNode] = structDecl("P", traits({a}, {where(boolRef("b"))}), {b});
  // A child scope of the file without an op of its own. It differs from root in the one condition
  // added below.
  DeclNode *stating =
      resolver().createResolvedDecl(nullptr, {}, {}, llvm::SMLoc(), root);
  // States c for code in this scope. The parent is not touched, so asking from root finds no such
  // fact.
  stating->addUniqueDependencies({where(boolRef("c"))});
  SyntheticExpr node(UValue(), V::LocRange(find("S"), find("S")));
  // The type value P[c]. Its condition b becomes c, which is neither true nor false until a scope
  // states it.
  UValue value = UValue::param(getTypeValueAttr(p.getStructType({boolRef("c")})));
  mlir::Type boundA = LIT::AnyTraitType::get(traits({a}));
  // The value, expression, bound and session are the same in each call, so the scope is the only
  // thing that can tell the answers apart.
  auto binds = [&](DeclNode *use) {
    return ArgumentBinder::bindArgument(value, &node, boundA, use, *session);
  };
  // The order matters. The second call would show a yes remembered from the first, and the third a
  // no remembered from the second. The last call repeats the negative after both answers have been
  // seen.
  EXPECT_TRUE(binds(stating));
  EXPECT_FALSE(binds(root));
  EXPECT_TRUE(binds(stating));
  EXPECT_FALSE(binds(root));
}

TEST_F(ConformanceFixture, FactsStateTraitsOfOneValue) {
  mlir::SymbolRefAttr base = trait("Base", root);
  mlir::SymbolRefAttr a = trait("A", root, {base}), b = trait("B", root);
  mlir::Type typeType = TypeType::get(&context);
  // Two type parameters that exist only as references; the facts below speak of T and leave U
  // open.
  auto t = ParamDeclRefAttr::get(&context, name("T"), typeType);
  auto u = ParamDeclRefAttr::get(&context, name("U"), typeType);
  auto conforms = [&](mlir::TypedAttr value, mlir::SymbolRefAttr trait) {
    return TypeConformsToTraitAttr::get(&context, value, {trait});
  };
  // Both statements sit in one fact joined by "and", so the collection has to look inside the
  // conjunction and not just compare whole facts.
  mlir::TypedAttr both =
      ParamOperatorAttr::getBinary(POC::and_, conforms(t, a), conforms(t, b));
  // T has A and B from the fact, and Base because A's composition includes it. The result is the
  // three traits in the order A, B, Base.
  LIT::TraitType found = getTraitsFromFacts(t, {both}, *session);
  ASSERT_TRUE(found);
  // Sorted, so that equal trait sets compare equal.
  llvm::SmallVector<mlir::SymbolRefAttr> expected = {a, b, base};
  EXPECT_EQ(found.getTraits(), llvm::ArrayRef(expected));
  // No traits found is a null type, not an empty composition. That holds both for a value the
  // facts do not mention and for an empty list of facts.
  EXPECT_FALSE(getTraitsFromFacts(u, {both}, *session));
  EXPECT_FALSE(getTraitsFromFacts(t, {}, *session));

  // The expansion sorts and drops repeats.
  llvm::SmallVector<mlir::SymbolRefAttr> list = {b, a, b};
  // The list is changed in place: B, A, B loses the second B, gains Base through A and ends up
  // sorted.
  expandTraitList(*session, list);
  EXPECT_EQ(list, (llvm::SmallVector<mlir::SymbolRefAttr>{a, b, base}));
}

TEST_F(ConformanceFixture, PropositionsFollowFromFacts) {
  using LIT::PropositionAnswer;
  mlir::TypedAttr x = boolRef("x"), y = boolRef("y"), z = boolRef("z");
  mlir::TypedAttr xAndY = ParamOperatorAttr::getBinary(POC::and_, x, y);
  mlir::TypedAttr xOrZ = ParamOperatorAttr::getBinary(POC::or_, x, z);
  // Built by the same helper the compiler uses for negation, so the tests see the form that the
  // implication rules meet.
  mlir::TypedAttr notX = buildLogicalNot(x);
  mlir::SymbolRefAttr a = trait("A", root), b = trait("B", root);
  auto t = ParamDeclRefAttr::get(&context, name("T"), TypeType::get(&context));
  // Unlike a fact with a single trait, this can state several traits of a value at once, which the
  // last three cases of the table use.
  auto conforms = [&](mlir::TypedAttr value,
                      llvm::ArrayRef<mlir::SymbolRefAttr> traits) {
    return TypeConformsToTraitAttr::get(&context, value, traits);
  };
  // Asks whether the premise settles the conclusion. There are three answers because a missing
  // proof is no refutation: x says nothing about y, so x does not prove "x and y" but does not
  // refute it either, whereas x alone is enough for "x or z".
  struct Case {
    mlir::TypedAttr premise, conclusion;
    PropositionAnswer expected;
  } cases[] = {
      {x, x, PropositionAnswer::Implied},
      {x, truth(true), PropositionAnswer::Implied},
      {x, truth(false), PropositionAnswer::Refuted},
      {x, y, PropositionAnswer::Unknown},
      {xAndY, y, PropositionAnswer::Implied},
      {x, xOrZ, PropositionAnswer::Implied},
      {x, xAndY, PropositionAnswer::Unknown},
      {xAndY, xAndY, PropositionAnswer::Implied},
      // A negation is refuted by what proves its operand, either way round.
      {xAndY, notX, PropositionAnswer::Refuted},
      {notX, x, PropositionAnswer::Refuted},
      {notX, y, PropositionAnswer::Unknown},
      // One refuting conjunct of the premise wins over one proving.
      {ParamOperatorAttr::getBinary(POC::and_, y, notX), xAndY,
       PropositionAnswer::Refuted},
      // Several traits count one by one.
      {conforms(t, {a, b}), conforms(t, {b}), PropositionAnswer::Implied},
      {conforms(t, {a}), conforms(t, {a, b}), PropositionAnswer::Unknown},
      {conforms(t, {a, b}), conforms(t, {b, a}), PropositionAnswer::Implied},
  };
  for (const Case &c : cases)
    EXPECT_EQ(LIT::paramConstraintImplies(c.premise, c.conclusion), c.expected);

  // A constraint is decided by constants, else by the facts, and one
  // refuting fact wins over an earlier proving one.
  struct Decision {
    mlir::TypedAttr proposition;
    llvm::SmallVector<mlir::TypedAttr> facts;
    PropositionAnswer expected;
  } decisions[] = {
      {truth(true), {}, PropositionAnswer::Implied},
      {truth(false), {x}, PropositionAnswer::Refuted},
      {x, {}, PropositionAnswer::Unknown},
      {x, {y, xAndY}, PropositionAnswer::Implied},
      {x, {x, notX}, PropositionAnswer::Refuted},
  };
  for (const Decision &d : decisions)
    EXPECT_EQ(LIT::evaluateConstraint(nullptr, where(d.proposition), d.facts),
              d.expected);
}

//===----------------------------------------------------------------------===//
// Function-type signatures
//===----------------------------------------------------------------------===//

struct SignatureFixture : ConformanceFixture {
  // Metadata of one parameter: its name, how it may be passed, and conditions attached to that
  // parameter alone. Conditions on the signature as a whole go to generator() instead.
  PogMetadataAttr pog(llvm::StringRef text,
                      PassingKind kind = PassingKind::pos_or_kw,
                      llvm::ArrayRef<ConstraintAttr> constraints = {}) {
    return PogMetadataAttr::get(&context, name(text), kind,
                                VariadicKind::not_vararg, {}, constraints);
  }
  /// A generator over (T: type, x: T) producing a nullary function.
  GeneratorType generator(llvm::ArrayRef<PogMetadataAttr> pogs,
                          llvm::ArrayRef<ConstraintAttr> body = {}) {
    // There are two parameters whatever the length of the metadata list, so generator({pog("T")})
    // describes two parameters and names one. The type of the second refers to the first by index
    // and not by name, so the type itself knows no names; those come from the metadata.
    mlir::Type typeType = TypeType::get(&context);
    // The second parameter's type is the first parameter itself.
    mlir::Type params[] = {typeType,
                           ParamType::getFromParam(ParamIndexRefAttr::get(
                               &context, 0, 0, typeType))};
    return GeneratorType::get(&context, params,
                              FuncType::getFromInputsAndResults(&context, {}, {}),
                              PogListAttr::get(&context, pogs, body, 0));
  }
};

TEST_F(SignatureFixture, ParametersAreNamedInTermsOfEachOther) {
  llvm::SmallVector<ParamDeclAttr> decls;
  // Gives the parameters names and rewrites references by index into references by name: x,
  // declared as having the type at index 0, gets the type T.
  buildNamedParamDecls(decls, generator({pog("T"), pog("x")}));
  ASSERT_EQ(decls.size(), 2u);
  EXPECT_EQ(decls[0].getName().getValue(), "T");
  EXPECT_EQ(decls[1].getName().getValue(), "x");
  // The expected type is built from a named reference, so an index left in place would fail the
  // comparison.
  EXPECT_EQ(decls[1].getType(),
            ParamType::getFromParam(ParamDeclRefAttr::get(
                &context, name("T"), TypeType::get(&context))));
  // Only the common prefix of parameters and their entries is declared.
  decls.clear();
  // Two parameters but one metadata entry, so one declaration results and x is dropped instead of
  // being given an invented name.
  buildNamedParamDecls(decls, generator({pog("T")}));
  EXPECT_EQ(decls.size(), 1u);
}

TEST_F(SignatureFixture, SignaturesCompareByTheirParts) {
  // Used in two places with different outcomes. On the signature's whole list it does not count in
  // the comparison; on the entry of x it makes the signatures differ.
  ConstraintAttr someWhere = where(boolRef("w"));
  GeneratorType base = generator({pog("T"), pog("x")});
  // A signature to compare with base, whose parameters are T and x. A different name or passing
  // kind of x makes it another signature, while metadata that merely ends sooner does not.
  struct Case {
    GeneratorType other;
    bool same;
  } cases[] = {
      {base, true},
      {generator({pog("T"), pog("x")}, {someWhere}), true},
      {generator({pog("T"), pog("y")}), false},
      {generator({pog("T"), pog("x", PassingKind::kw)}), false},
      {generator({pog("T"), pog("x", PassingKind::pos_or_kw, {someWhere})}),
       false},
      {generator({pog("T")}), true}, // shorter metadata: common prefix
  };
  for (const Case &c : cases)
    EXPECT_EQ(isSameGeneratorSignature(base, c.other), c.same);
  // Names of inferred parameters do not matter.
  EXPECT_TRUE(isSameGeneratorSignature(
      generator({pog("T", PassingKind::inferred), pog("x")}),
      generator({pog("U", PassingKind::inferred), pog("x")})));
}

TEST_F(SignatureFixture, ArgumentsPrintAsSourceWritesThem) {
  mlir::Type i32 = builder.getI32Type();
  // No names for positional parameters are supplied; the argument type used here refers to none.
  PositionalParamNamer namer(llvm::ArrayRef<mlir::StringAttr>{});
  // One argument with its convention, name and printed form. In this table 0 prints no keyword, 5
  // prints mut, 2 prints var and 8 prints out. An empty name also drops the colon, so convention 8
  // without a name gives "out" followed directly by the type.
  struct Case {
    uint32_t convention;
    llvm::StringRef argName;
    std::string expected;
  } cases[] = {
      {0, "", "__mlir_type.i32"},
      {5, "y", "mut y: __mlir_type.i32"},
      {2, "v", "var v: __mlir_type.i32"},
      {8, "", "out __mlir_type.i32"},
  };
  for (const Case &c : cases) {
    // Built in two steps: the short form supplies default conventions, flags and metadata, and the
    // type is then rebuilt from these parts with a list that carries the argument's name.
    auto funcType = FuncType::getFromInputsAndResults(&context, {i32}, {});
    funcType = FuncType::get(
        funcType.getFunctionType(), funcType.getArgConventions(),
        funcType.getFlags(), funcType.getMetadata(),
        PogListAttr::get(&context, {pog(c.argName)}, {}, 0));
    // Reference conventions print the referenced type.
    mlir::Type argType =
        LIT::passesValue(c.convention)
            ? i32
            : mlir::Type(LIT::RefType::getWithMutability(i32, true, 0));
    std::string text;
    llvm::raw_string_ostream os(text);
    SignatureArgPrinter printer{os, funcType, namer, session.get()};
    printSignatureArgument(printer, 0, c.convention, argType);
    EXPECT_EQ(text, c.expected);
  }
}

TEST_F(SignatureFixture, FunctionTypesPrintAsSource) {
  mlir::Type i32 = builder.getI32Type();
  // A reference to i32, used both for a result slot and for a mut argument. In either case the
  // printed text shows i32 and not the reference.
  mlir::Type ref = LIT::RefType::getWithMutability(i32, true, 0);
  // Builds a function type without parameters of its own. Inputs and conventions are parallel
  // lists and must have the same length.
  auto fnOf = [&](llvm::ArrayRef<mlir::Type> inputs,
                  llvm::ArrayRef<uint32_t> conventions,
                  llvm::ArrayRef<mlir::Type> results, uint16_t flags) {
    auto type = mlir::FunctionType::get(&context, inputs, results);
    return llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
        &context, {},
        FuncType::get(type, conventions, static_cast<FuncTypeFlags>(flags)),
        {}));
  };
  mlir::Type none = NoneType::get(&context);
  // In the second case the only input has convention 8, so the argument list prints empty and the
  // referenced type appears after the arrow, although the function's formal result is None. Flags
  // 0x1 and 0x2 print as raises and async, in that order. A function with no result at all also
  // prints None.
  struct Case {
    FuncTypeGeneratorType type;
    std::string expected;
  } cases[] = {
      {fnOf({i32}, {0}, {i32}, 0), "def(__mlir_type.i32) -> __mlir_type.i32"},
      // A result slot is the result, not an argument.
      {fnOf({ref}, {8}, {none}, 0), "def() -> __mlir_type.i32"},
      {fnOf({}, {}, {none}, 0x1 | 0x2), "def() raises async -> None"},
      {fnOf({ref}, {5}, {}, 0), "def(mut __mlir_type.i32) -> None"},
  };
  for (const Case &c : cases) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printFunctionTypeSignature(os, c.type, session.get(), 0);
    EXPECT_EQ(text, c.expected);
  }
  // The marker follows the lifted parameters of a trait's name.
  auto lifted = llvm::cast<FuncTypeGeneratorType>(generator({pog("T"), pog("x")}));
  std::string text;
  llvm::raw_string_ostream os(text);
  // The last argument is the number of lifted parameters. With 1, the marker goes between the
  // first and the second parameter, giving "def[T: ..., #, x: ...". The calls above pass 0 and
  // print no marker.
  printFunctionTypeSignature(os, lifted, session.get(), 1);
  EXPECT_EQ(llvm::StringRef(text).count(", #"), 1u);
  EXPECT_TRUE(llvm::StringRef(text).starts_with("def[T: "));
  EXPECT_NE(llvm::StringRef(text).find(", #, x: "), llvm::StringRef::npos);
}

TEST_F(SignatureFixture, ClosureTraitKeysLiftOuterParametersOnce) {
  mlir::Type i32 = builder.getI32Type();
  // The type named by a parameter o that belongs to some enclosing declaration; the function type
  // itself does not declare it.
  mlir::Type outer = ParamType::getFromParam(
      ParamDeclRefAttr::get(&context, name("o"), TypeType::get(&context)));
  // Arguments are passed with convention 0 and the result is i32, so inputs and flags are the only
  // things that vary between the keys.
  auto fnOf = [&](llvm::ArrayRef<mlir::Type> inputs, uint16_t flags) {
    auto type = mlir::FunctionType::get(&context, inputs, {i32});
    llvm::SmallVector<uint32_t> conventions(inputs.size(), 0);
    return llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
        &context, {},
        FuncType::get(type, conventions, static_cast<FuncTypeFlags>(flags)),
        {}));
  };
  // Capturing (0x4) and other call-neutral flags do not split keys; raises
  // does.
  FunctionTypeTraitKey plain = getFunctionTypeTraitKey(fnOf({i32}, 0));
  EXPECT_EQ(plain.liftedCount, 0u);
  // Types are uniqued, so equal keys are the same type. Function types that differ in the
  // capturing flag alone must share one key, or they would count as different traits.
  EXPECT_EQ(getFunctionTypeTraitKey(fnOf({i32}, 0x4)).type, plain.type);
  EXPECT_NE(getFunctionTypeTraitKey(fnOf({i32}, 0x1)).type, plain.type);
  // An outer parameter named twice is lifted once, into the key's own list.
  FunctionTypeTraitKey withOuter =
      getFunctionTypeTraitKey(fnOf({outer, outer}, 0));
  // Both arguments refer to o. One lifted parameter has to serve both, and since the function had
  // no parameters before, the key's list holds exactly that one.
  EXPECT_EQ(withOuter.liftedCount, 1u);
  ASSERT_TRUE(withOuter.type);
  EXPECT_EQ(withOuter.type.getInputParams().size(), 1u);
}

TEST(ClosureConventions, AMemoryOnlyCaptureMakesTheClosureMemoryOnly) {
  using TC = LIT::TypeConvention;
  // The conventions of a closure's captures in order, and the convention the closure itself ends
  // up with.
  struct Case {
    llvm::SmallVector<TC> captures;
    TC expected;
  } cases[] = {
      {{}, TC::register_passable_trivial},
      {{TC::register_passable_trivial, TC::register_passable},
       TC::register_passable},
      {{TC::register_passable, TC::unspecified}, TC::unspecified},
      // Whatever the order, memory-only wins over unspecified.
      {{TC::memory_only, TC::unspecified}, TC::memory_only},
      {{TC::unspecified, TC::memory_only}, TC::memory_only},
      {{TC::register_passable, TC::memory_only, TC::register_passable_trivial},
       TC::memory_only},
  };
  for (const Case &c : cases) {
    // The starting point is the most permissive convention, which is also the answer for a closure
    // that captures nothing. Each capture can only tighten it: with register_passable, memory_only
    // and register_passable_trivial it goes to register_passable, then memory_only, and stays
    // there.
    TC running = TC::register_passable_trivial;
    for (TC capture : c.captures)
      running = combineCaptureConvention(running, capture);
    EXPECT_EQ(running, c.expected);
  }
}

TEST_F(ConformanceFixture, ClosureTypesAreKnownByTheirTraits) {
  mlir::SymbolRefAttr plain = trait("Plain", root);
  mlir::SymbolRefAttr call = trait("Call", root);
  auto callOp = llvm::cast<LIT::TraitDeclOp>(
      resolver().lookupDeclBySymbol(call)->getOp());
  // This flag is what makes Call a closure trait. Plain is created in the same way without it and
  // serves as the counterexample.
  callOp.setDefinesClosure(true);
  // Its own alias (declared twice) and one inherited from a parent.
  mlir::OpBuilder inner = mlir::OpBuilder::atBlockEnd(&callOp.getFields().front());
  auto alias = [&](llvm::StringRef text) {
    return LIT::AliasDeclOp::create(
        inner, loc(), ParamDeclAttr::get(&context, name(text), boolType()),
        truth(true));
  };
  // Kept for the comparison below: of the two aliases named A it is the first that must be
  // collected.
  LIT::AliasDeclOp own = alias("A");
  alias("A");
  // Marked as inherited from Plain, which must keep it out of the result even though the op sits
  // in the body of Call.
  alias("B").setInheritedFromAttr(plain);

  // One closure trait in the composition is enough; the other traits beside it do not matter.
  EXPECT_TRUE(isClosureType(*session, traits({plain, call})));
  EXPECT_FALSE(isClosureType(*session, traits({plain})));
  LIT::StructDeclOp closureStruct = structDecl("C", traits({call})).first;
  LIT::StructDeclOp plainStruct = structDecl("P", traits({plain})).first;
  mlir::Type closureType = closureStruct.getStructType();
  // A struct counts through the traits it conforms to, and a reference counts through the type it
  // refers to. An i32 has no traits and is no closure.
  EXPECT_TRUE(isClosureType(*session, closureType));
  EXPECT_TRUE(isClosureType(
      *session, LIT::RefType::getWithMutability(closureType, false, 0)));
  EXPECT_FALSE(isClosureType(*session, plainStruct.getStructType()));
  EXPECT_FALSE(isClosureType(*session, builder.getI32Type()));

  llvm::SmallVector<std::pair<ParamDeclAttr, LIT::AliasDeclOp>> aliases;
  // A parameter whose type is the composition of Plain and Call, the way a closure argument is
  // bounded.
  auto f = ParamDeclAttr::get(&context, name("f"), traits({plain, call}));
  collectClosureTraitAliases(*session, f, aliases);
  // Three alias ops are in the body of Call: the repeated A and the inherited B drop out and one
  // remains, paired with the parameter it came through.
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases.front().first, f);
  EXPECT_EQ(aliases.front().second, own);
  // A struct-typed parameter brings no aliases.
  collectClosureTraitAliases(
      *session, ParamDeclAttr::get(&context, name("s"), closureType), aliases);
  // The list is appended to and not cleared, so it still holds the entry of the first call and
  // must not have grown.
  EXPECT_EQ(aliases.size(), 1u);
}

TEST_F(ConformanceFixture, CapturedOriginsAreDemotedUnlessWrittenThrough) {
  // The mutability is part of the parameter reference's type, so a mutable r and an immutable r
  // are different attributes even though they share a name.
  auto origin = [&](llvm::StringRef text, bool isMutable) {
    return ParamDeclRefAttr::get(&context, name(text),
                                 LIT::OriginType::get(&context, isMutable));
  };
  mlir::Type i32 = builder.getI32Type();
  // A reference to i32 with the given origin. It is the kind of type in which captured origins
  // occur.
  auto refOf = [&](mlir::TypedAttr of) {
    return LIT::RefType::getWithAddressSpace(i32, of, 0);
  };
  // r: read through a cast only; w: once read, once written; u: inside a
  // union only.
  mlir::TypedAttr readOnly = LIT::castOriginMutability(origin("r", true), false);
  // Holds u and w. Members of a union do not count as uses, so u stays unrecorded, while w is
  // known from the other types in the list.
  auto union_ = LIT::OriginUnionAttr::getNormalized(
      {origin("u", true), origin("w", true)}, LIT::OriginType::get(&context, true));
  mlir::Type types[] = {
      refOf(readOnly),
      refOf(LIT::castOriginMutability(origin("w", true), false)),
      refOf(origin("w", true)),
      refOf(union_),
  };
  // Maps an origin parameter's name to whether it is used as mutable. The results build up over
  // several types: w is first seen through a cast to immutable and then directly, and the mutable
  // use has to win.
  OriginParamUses uses;
  for (mlir::Type type : types)
    collectOriginParamUses(mlir::TypeAttr::get(type), uses);
  ASSERT_EQ(uses.size(), 2u);
  // lookup() gives false for a missing name as well, so it is the size check above that shows r to
  // be recorded.
  EXPECT_EQ(uses.lookup(name("r")), false);
  EXPECT_EQ(uses.lookup(name("w")), true);
  EXPECT_FALSE(uses.count(name("u")));

  // The cast is dropped: what remains is the parameter, immutable.
  llvm::DenseSet<mlir::StringAttr> demoted{name("r")};
  auto value = TypeParamAttr::get(refOf(readOnly), TypeType::get(&context));
  auto rewritten = llvm::dyn_cast_or_null<TypeParamAttr>(
      makeCapturedOriginsImmutable(value, demoted));
  ASSERT_TRUE(rewritten);
  // Before, the reference held a cast of the mutable r to immutable. Afterwards it holds r with an
  // immutable origin type and no cast around it.
  EXPECT_EQ(rewritten.getSugaredValue(), refOf(origin("r", false)));
  // An origin that is not demoted is kept as it stands.
  auto kept = TypeParamAttr::get(refOf(origin("w", true)), TypeType::get(&context));
  // The set names r and not w, so the very same attribute comes back.
  EXPECT_EQ(makeCapturedOriginsImmutable(kept, demoted), kept);
}

//===----------------------------------------------------------------------===//
// Synthesised functions
//===----------------------------------------------------------------------===//

struct SynthesisFixture : ConformanceFixture {
  // Creates the struct S that receives the functions. A separate builder points into its body,
  // while the inherited builder stays in the file module.
  SynthesisFixture() {
    std::tie(structOp, structNode) = structDecl("S", traits({}));
    member.setInsertionPointToEnd(&structOp.getFields().front());
  }
  /// A reference to S whose origin is the parameter \p origin.
  mlir::Type refTo(llvm::StringRef origin) {
    // The origin is a named parameter with a mutable origin type. It must match what originDecl()
    // builds for the same name, since the tests compare the parameters derived from these types
    // with those declarations.
    auto named = ParamDeclRefAttr::get(&context, name(origin),
                                       LIT::OriginType::get(&context, true));
    return LIT::RefType::get(structOp.getStructType(), named, nullptr);
  }
  ParamDeclAttr originDecl(llvm::StringRef origin) {
    return ParamDeclAttr::get(&context, name(origin),
                              LIT::OriginType::get(&context, true));
  }
  // Names the arguments in order. They are ordinary arguments without conditions of their own.
  PogListAttr argNames(llvm::ArrayRef<llvm::StringRef> names) {
    llvm::SmallVector<PogMetadataAttr> pogs;
    for (llvm::StringRef text : names)
      pogs.push_back(PogMetadataAttr::get(&context, name(text),
                                          PassingKind::pos_or_kw,
                                          VariadicKind::not_vararg, {}, {}));
    return PogListAttr::get(&context, pogs, {}, 0);
  }
  std::pair<LIT::FnOp, DeclNode *>
  declare(llvm::StringRef fnName, uint32_t kind,
          llvm::ArrayRef<mlir::Type> types, llvm::ArrayRef<uint32_t> conventions,
          llvm::ArrayRef<llvm::StringRef> names,
          llvm::ArrayRef<ParamDeclAttr> explicitParams = {}) {
    // Fills the description of a function to be written by the compiler. Types, conventions and
    // names describe the same arguments and must have equal length. Origin parameters need not be
    // listed: those the argument types need are added, after the explicit ones.
    SynthesizedFnShape shape;
    shape.name = name(fnName);
    shape.explicitParams = explicitParams;
    shape.argTypes = types;
    shape.argConventions = conventions;
    shape.argPogList = argNames(names);
    shape.resultType = session->getNoneType();
    shape.specialFnKind = kind;
    shape.inlineLevel = InlineLevel::always_inline_no_debug;
    // Gives the new op and its declaration, or a pair of nulls if the struct already has this
    // function.
    return declareSynthesizedFunction(*session, structNode, shape, member);
  }

  LIT::StructDeclOp structOp;
  DeclNode *structNode;
  mlir::OpBuilder member{&context};
};

TEST_F(SynthesisFixture, MembersGetTheirOriginParametersOnce) {
  // A destructor takes `deinit self`: its origin becomes a parameter.
  auto [del, delNode] = declare("__del__", 5, {refTo("self`")}, {4}, {"self"});
  // Convention 4 with kind 5 is a destructor taking itself. It is an instance method, marked as
  // synthetic so that it can be told from source code.
  ASSERT_TRUE(del);
  EXPECT_FALSE(del.getIsStatic());
  EXPECT_TRUE(del.getSynthetic());
  EXPECT_EQ(del.getSpecialFnKindValue(), 5);
  // No explicit parameter was given, so this one was derived from the origin named in the type of
  // self.
  EXPECT_EQ(del.getParamDecls(), llvm::ArrayRef({originDecl("self`")}));
  // The body already has its entry block with one argument for self, ready to be filled.
  EXPECT_EQ(del.getBodyRegion().front().getNumArguments(), 1u);
  // The declaration is registered in two ways, by op and by member name, and both must lead to it.
  EXPECT_EQ(resolver().lookupDeclForOp(del), delNode);
  ASSERT_EQ(structNode->lookupMember(name("__del__")).size(), 1u);

  // Declared again: nothing is created and the first stays.
  auto [again, againNode] =
      declare("__del__", 5, {refTo("self`")}, {4}, {"self"});
  // The refusal is silent and yields nulls, so a caller has to test the result before it fills in
  // a body.
  EXPECT_FALSE(again);
  EXPECT_FALSE(againNode);
  EXPECT_EQ(structNode->lookupMember(name("__del__")).size(), 1u);

  // A copy constructor is static; two memory arguments naming one origin
  // give one parameter, a `ref` argument (6) gives none, and an origin that
  // is an explicit parameter is not repeated.
  auto [copy, copyNode] =
      declare("__init__", 3, {refTo("a`"), refTo("b`"), refTo("a`"),
                              refTo("self`")},
              {1, 6, 5, 8}, {"x", "y", "z", "self"}, {originDecl("self`")});
  ASSERT_TRUE(copy);
  EXPECT_TRUE(copy.getIsStatic());
  // Traced by argument: x names a` and adds it, y is a ref argument and adds nothing for b`, z
  // names a` again, and self` is already explicit. The explicit parameter comes first, then the
  // derived one.
  EXPECT_EQ(copy.getParamDecls(),
            llvm::ArrayRef({originDecl("self`"), originDecl("a`")}));
  EXPECT_TRUE(diagnostics.empty());
}

} // namespace

namespace {

/// A file parsed without the prelude; the module stays alive for the test
/// to look at.
struct ParsedFile : SourceFixture {
  explicit ParsedFile(llvm::StringRef text)
      : SourceFixture(text, "test.zelk", /*prelude=*/false) {
    // Sets up by hand what is needed to parse one file: a module, a file op in it, a declaration
    // for that op and a parser over the whole text.
    mlir::OpBuilder builder(&context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file =
        createFileModule(builder, builder.getUnknownLoc(), "test");
    Lexer lexer(*session, buffer());
    LexerState end = lexer.getState();
    // The declaration gets the lexer's state at the start and an end state whose pointer lies one
    // past the end of the buffer, so the whole text falls within its body.
    end.curPtr = buffer().getBufferEnd() + 1;
    DeclResolver &resolver = session->getDeclResolver();
    fileNode = resolver.createDecl(file, find(""), {}, nullptr, -1,
                                   lexer.getState(), end);
    // Parses the declarations of the file. Whether that worked is not looked at here; the tests
    // check the members they need and the diagnostics.
    Parser parser(*session, lexer);
    (void)parseDeclBody(parser, fileNode);
  }

  // Looks up a top-level declaration by name. An unknown name and a name with several declarations
  // both give null, so a result always stands for exactly one declaration.
  DeclNode *member(llvm::StringRef name) {
    llvm::ArrayRef<DeclNode *> found =
        fileNode->lookupMember(mlir::StringAttr::get(&context, name));
    return found.size() == 1 ? found.front() : nullptr;
  }

  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *fileNode = nullptr;
};

/// A file whose struct meets the second requirement of its trait but not
/// the first.
struct UnmetRequirementFile : ParsedFile, ::testing::Test {
  // The order and layout of this text matter. The unmet 'area' and the met 'name' together make
  // the check fail after a witness could have been made, and the expected diagnostics name
  // positions 1:7, 2:9 and 4:8 in it.
  UnmetRequirementFile()
      : ParsedFile("trait Shape:\n"
                   "    def area(self): ...\n"
                   "    def name(self): ...\n"
                   "struct Half(Shape):\n"
                   "    def name(self): pass\n") {}
};

/// A closure trait, a struct callable as it and one whose `__call__` takes
/// an argument the trait does not pass.
struct CallableFile : ParsedFile, ::testing::Test {
  CallableFile()
      : ParsedFile("trait Call:\n"
                   "    def __call__(self): ...\n"
                   "struct Fits:\n"
                   "    def __call__(self): pass\n"
                   "struct Takes:\n"
                   "    def __call__(self, other: Self): pass\n") {}
};

/// A closure trait with an alias its `__call__` takes as a parameter of
/// its own, a struct whose `__call__` is written for one value of it and
/// one whose `__call__` is generic instead.
struct AliasedCallableFile : ParsedFile, ::testing::Test {
  // Matching Box[_N] in the trait with Box[Red] in Fits gives Red for _N, and from there for the
  // alias N. In Any the same place holds Box[M], where M is a parameter of the method itself, so
  // no single value results.
  AliasedCallableFile()
      : ParsedFile("trait Marker:\n"
                   "    pass\n"
                   "struct Red(Marker):\n"
                   "    pass\n"
                   "struct Box[T: Marker]:\n"
                   "    pass\n"
                   "trait Call:\n"
                   "    comptime N: Marker\n"
                   "    def __call__[_N: Marker](self, b: Box[_N]): ...\n"
                   "struct Fits:\n"
                   "    def __call__(self, b: Box[Red]): pass\n"
                   "struct Any:\n"
                   "    def __call__[M: Marker](self, b: Box[M]): pass\n") {}
};

} // namespace

TEST_F(UnmetRequirementFile, AFailedCheckLeavesNoWitnessForALaterOne) {
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *half = member("Half");
  ASSERT_TRUE(half);
  // Completing the struct succeeds even though a requirement is unmet. The conformance to Shape is
  // a declaration of its own and is checked when that one is completed.
  ASSERT_TRUE(resolver.resolveDecl(half, DeclNode::Complete, half->getLoc()));
  ConformanceOp shape;
  DeclNode *shapeDecl = nullptr;
  // The search goes over the resolver's declarations because both the op and its declaration are
  // needed. The null-tolerant cast skips declarations that have no op.
  for (DeclNode *node : resolver.getAllDecls())
    if (auto conformance = llvm::dyn_cast_or_null<ConformanceOp>(node->getOp()))
      if (conformance.getTraitRefAttr().getLeafReference() == "Shape")
        shape = conformance, shapeDecl = node;
  ASSERT_TRUE(shape);
  EXPECT_FALSE(resolver.resolveDecl(shapeDecl, DeclNode::Complete,
                                    shapeDecl->getLoc()));
  EXPECT_EQ(diagnostics,
            (std::vector<std::string>{
                "4:8: error: 'Half' does not implement all requirements for "
                "'Shape'",
                "2:9: note: required function 'area' is not implemented",
                "1:7: note: trait 'Shape' declared here"}));

  // 'name' was met before the check failed; its witness would make the
  // conformance look checked and complete to the next look at it.
  EXPECT_TRUE(shape.getBody().front().empty());
  std::optional<ParserDiagnostic> pending;
  // Asks again with the same conformance op. A witness left over from the first attempt could be
  // taken for a finished check and turn the answer into true.
  EXPECT_FALSE(checkStructConformance(half, shape.getTraitRefAttr(), pending,
                                      shape));
  // The second attempt meets 'name' as well and has to clean up after itself in the same way.
  EXPECT_TRUE(shape.getBody().front().empty());
}

TEST_F(CallableFile, ACheckOnlyQueryAddsNothingToTheStruct) {
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *call = member("Call"), *fits = member("Fits"),
           *takes = member("Takes");
  ASSERT_TRUE(call && fits && takes);
  ASSERT_TRUE(resolver.resolveDecl(call, DeclNode::Complete, call->getLoc()));
  auto trait = llvm::cast<LIT::TraitDeclOp>(call->getOp());
  // The source declares an ordinary trait, so the closure flag is set by hand. It is set after the
  // trait is complete and before the first query.
  trait.setDefinesClosure(true);
  mlir::SymbolRefAttr symbol = LIT::getQualifiedSymbolRef(trait);
  ClosureBuilder &closures = session->getClosureBuilder();
  auto structOf = [](DeclNode *node) {
    return llvm::cast<LIT::StructDeclOp>(node->getOp());
  };
  // Counts the operations in the struct's body. Anything a query adds there shows up as a
  // difference.
  auto bodySize = [&](DeclNode *node) {
    return structOf(node).getFields().front().getOperations().size();
  };
  // Tells whether the struct's composition names the trait. The attribute is tested before it is
  // read because a struct may not have a composition yet, which counts as not listing the trait.
  auto lists = [&](DeclNode *node) {
    auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(
        structOf(node).getCanonicalTraitAttr()
            ? structOf(node).getCanonicalTrait()
            : mlir::Type());
    return traits && llvm::is_contained(traits.getTraits(), symbol);
  };
  mlir::Type fitsType = structOf(fits).getStructType();

  // Asked twice, the answer stands and the struct stays as it was.
  EXPECT_TRUE(closures.checkCallConformance(fitsType, call, fits->getLoc()));
  // Measured after the first query and not before it, so operations that arise while the struct is
  // being looked at for the first time do not count against the second query.
  size_t before = bodySize(fits);
  EXPECT_TRUE(closures.checkCallConformance(fitsType, call, fits->getLoc()));
  EXPECT_EQ(bodySize(fits), before);
  // A struct that merely could be called as the trait must not claim to conform to it after a
  // question.
  EXPECT_FALSE(lists(fits));
  EXPECT_FALSE(closures.checkCallConformance(
      structOf(takes).getStructType(), call, takes->getLoc()));
  EXPECT_FALSE(lists(takes));

  // The recording check gives the same answers and records the one.
  EXPECT_TRUE(
      closures.checkCallConformanceStrict(fitsType, call, fits->getLoc()));
  EXPECT_TRUE(lists(fits));
  // One operation more than before, because the struct's own method can serve as it is. In the
  // aliased case further down two are added.
  EXPECT_EQ(bodySize(fits), before + 1);
  EXPECT_FALSE(closures.checkCallConformanceStrict(
      structOf(takes).getStructType(), call, takes->getLoc()));
  // The refusals for Takes are answers to a question, so no error may appear for them.
  EXPECT_EQ(diagnostics, std::vector<std::string>{});
}

TEST_F(AliasedCallableFile, TheAliasTakesTheValueTheCallIsWrittenFor) {
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *call = member("Call"), *fits = member("Fits"),
           *any = member("Any"), *red = member("Red");
  ASSERT_TRUE(call && fits && any && red);
  ASSERT_TRUE(resolver.resolveDecl(call, DeclNode::Complete, call->getLoc()));
  auto trait = llvm::cast<LIT::TraitDeclOp>(call->getOp());
  // Set by hand as the source has no way of its own here; both kinds of check below rely on it.
  trait.setDefinesClosure(true);
  ClosureBuilder &closures = session->getClosureBuilder();
  auto structOf = [](DeclNode *node) {
    return llvm::cast<LIT::StructDeclOp>(node->getOp());
  };
  auto bodySize = [&](DeclNode *node) {
    return structOf(node).getFields().front().getOperations().size();
  };
  mlir::Type fitsType = structOf(fits).getStructType();

  // Asked only, the struct conforms and gets nothing.
  EXPECT_TRUE(closures.checkCallConformance(fitsType, call, fits->getLoc()));
  // Taken after the first query, so that the comparison measures the repeated query alone.
  size_t before = bodySize(fits);
  EXPECT_TRUE(closures.checkCallConformance(fitsType, call, fits->getLoc()));
  EXPECT_EQ(bodySize(fits), before);

  // Recorded, it gets the thunk and the conformance, whose alias is Red.
  ASSERT_TRUE(
      closures.checkCallConformanceStrict(fitsType, call, fits->getLoc()));
  EXPECT_EQ(bodySize(fits), before + 2);
  ConformanceOp conformance;
  for (auto op : structOf(fits).getFields().front().getOps<ConformanceOp>())
    if (op.getTraitRefAttr().getLeafReference() == "Call")
      conformance = op;
  ASSERT_TRUE(conformance);
  mlir::Attribute alias;
  // A witness name may carry a suffix after a backquote, so the part before it is compared. A name
  // without a backquote is compared whole.
  for (WitnessOp witness : conformance.getBody().front().getOps<WitnessOp>())
    if (witness.getSymName().split('`').first == "N")
      alias = witness.getValue();
  // Covers both ways of failing: no witness for N leaves the attribute null, and a witness that is
  // not a typed value fails the cast. Either is caught by the assertion below.
  auto value = llvm::dyn_cast_or_null<mlir::TypedAttr>(alias);
  ASSERT_TRUE(value);
  // The alias is declared with the bound Marker, so its value may be Red seen as a Marker. The
  // upcasts are removed before comparing with the plain struct type.
  EXPECT_EQ(attrToType(stripUpcasts(value)), structOf(red).getStructType());

  // A generic `__call__` has a parameter the requirement does not: no
  // alias value, no conformance.
  EXPECT_FALSE(closures.checkCallConformanceStrict(
      structOf(any).getStructType(), call, any->getLoc()));
  // The failed strict check on Any is silent too, as the caller decides what to report.
  EXPECT_EQ(diagnostics, std::vector<std::string>{});
}

//===----------------------------------------------------------------------===//
// The session's evaluation context
//===----------------------------------------------------------------------===//

TEST_F(ConformanceFixture, EvaluationContextAnswersThroughDeclarations) {
  DeclParamEvalContext &evaluator = *session->getParamEvaluator();
  mlir::SymbolRefAttr a = trait("A", root), b = trait("B", root);
  auto [s, sNode] = structDecl("S", traits({a}));
  // The struct as a compile-time value, which is the form in which the evaluator meets types.
  mlir::TypedAttr sValue = getTypeValueAttr(s.getStructType());

  // The struct a type value names, with its declaration.
  std::optional<StructGeneratorRecord> record =
      evaluator.lookupStructGenerator(sValue);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->op, s.getOperation());
  EXPECT_TRUE(record->decl);
  // A boolean constant names no struct, which gives an empty result and no error.
  EXPECT_FALSE(evaluator.lookupStructGenerator(truth(true)));

  // A conformance entry is the struct's member of that name; another op's
  // is found among the ops of its body.
  mlir::OpBuilder inside = mlir::OpBuilder::atBlockEnd(&s.getFields().front());
  // Created in the struct's body but at first without a declaration, so the two ways of looking it
  // up can be told apart.
  auto entry = ConformanceOp::create(inside, loc(), name("A"), a,
                                     V::SymbolRefArrayAttr::get(&context, {}),
                                     getTrueConstraint(&context));
  entry.getBody().emplaceBlock();
  // The op is already in the body, yet it is not found: for a struct with a declaration the lookup
  // goes by declared members, not by operations.
  EXPECT_EQ(evaluator.lookupConformance(name("A"), s), nullptr);
  resolver().createResolvedDecl(entry, {}, name("A"), llvm::SMLoc(), sNode);
  EXPECT_EQ(evaluator.lookupConformance(name("A"), s), entry.getOperation());
  EXPECT_EQ(evaluator.lookupConformance(name("B"), s), nullptr);
  // An op that gets no declaration. The lookup then has no members to consult and must search the
  // operations of the body.
  auto holder = LIT::TraitDeclOp::create(
      builder, loc(), name("Holder"),
      mlir::TypeAttr::get(LIT::TypeSignatureType::getEmpty(&context)),
      ParamDeclArrayAttr::get(&context, {}), mlir::TypeAttr::get(traits({})),
      V::SymbolRefArrayAttr::get(&context, {}),
      LIT::TypeConvention::unspecified, mlir::UnitAttr(), nullptr, nullptr,
      nullptr, mlir::UnitAttr(), nullptr, nullptr, nullptr, nullptr);
  holder->getRegion(0).emplaceBlock();
  // Moves the same entry, so the lookups below and above must arrive at one op by different
  // routes.
  entry->moveBefore(&holder->getRegion(0).front(),
                    holder->getRegion(0).front().end());
  EXPECT_EQ(evaluator.lookupConformance(name("A"), holder),
            entry.getOperation());

  // Refinement questions are decided from the struct's conformances.
  auto refines = [&](mlir::SymbolRefAttr trait) {
    return evaluator.evaluate(IsRefinedTypeAttr::get(
        &context, sValue, getTypeValueAttr(traits({trait}))));
  };
  // A still holds although its entry now sits in Holder, because S names A in its own composition.
  // B is in neither place and is refuted, not left open.
  EXPECT_EQ(refines(a), std::optional<mlir::Attribute>(truth(true)));
  EXPECT_EQ(refines(b), std::optional<mlir::Attribute>(truth(false)));

  // A value known to have A, seen as a B, keeps both.
  auto t = ParamDeclRefAttr::get(&context, name("T"), traits({a}));
  // T is known to have A and is asked for as B. The result has two layers: an inner downcast to A
  // and B together, which keeps what was known, and an outer upcast to B, which gives the type
  // asked for.
  std::optional<mlir::Attribute> cast =
      evaluator.evaluate(DowncastAttr::get(&context, traits({b}), t));
  ASSERT_TRUE(cast);
  auto upcast = llvm::dyn_cast<UpcastAttr>(*cast);
  ASSERT_TRUE(upcast);
  EXPECT_EQ(upcast.getType(), mlir::Type(traits({b})));
  auto inner = llvm::dyn_cast<DowncastAttr>(upcast.getInputTypeValue());
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner.getType(), mlir::Type(traits({a, b})));
  EXPECT_EQ(inner.getInputTypeValue(), mlir::TypedAttr(t));
  // Seen as a trait it already has, it is only upcast.
  auto both = ParamDeclRefAttr::get(&context, name("U"), traits({a, b}));
  std::optional<mlir::Attribute> narrowed =
      evaluator.evaluate(DowncastAttr::get(&context, traits({a}), both));
  ASSERT_TRUE(narrowed);
  // A value that has both A and B needs no new assumption to be seen as A, so no downcast is
  // introduced.
  EXPECT_TRUE(llvm::isa<UpcastAttr>(*narrowed));

  // A struct that failed to resolve is not found.
  sNode->markInvalid();
  // The same question was answered at the start of the test, so an earlier record must not outlive
  // the declaration's validity.
  EXPECT_FALSE(evaluator.lookupStructGenerator(sValue));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ConformanceFixture, ConstraintsAreDecidedAgainstScopeEvidence) {
  std::optional<ParserDiagnostic> pending;
  // Hands the checker a diagnostic that already starts with "bad ", to which it appends its own
  // text. That is how "bad violated constraint" comes about. The diagnostic lives in pending,
  // since the checker gets only a reference.
  auto emit = [&](std::optional<llvm::SMLoc>) -> ParserDiagnostic & {
    pending.emplace(session->emitError(find("struct"), "bad "));
    return *pending;
  };
  // Runs one check from the file scope. The list for undecided constraints is optional, and the
  // answer is the same with or without it.
  auto check = [&](llvm::ArrayRef<ConstraintAttr> constraints,
                   llvm::SmallVectorImpl<ConstraintAttr> *deferred = nullptr) {
    ConstraintCheckResult result =
        checkConstraints(root, constraints, {}, emit, deferred, nullptr);
    // The diagnostic is closed before the result is returned, so none carries over into the next
    // check.
    pending.reset();
    return result;
  };
  using R = ConstraintCheckResult;
  EXPECT_EQ(check({}), R::Satisfied);
  EXPECT_EQ(check({where(truth(true))}), R::Satisfied);
  EXPECT_TRUE(diagnostics.empty());

  // An unbound parameter cannot be decided; it is handed back afresh.
  llvm::SmallVector<ConstraintAttr> deferred;
  EXPECT_EQ(check({where(boolRef("c"))}, &deferred), R::Deferred);
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(deferred.front().getProposition(), mlir::TypedAttr(boolRef("c")));
  EXPECT_EQ(check({where(boolRef("c"))}), R::Deferred);

  // What the scope states is evidence; a false constraint wins over an
  // undecided one.
  root->addUniqueDependencies({where(boolRef("c"))});
  EXPECT_EQ(check({where(boolRef("c"))}), R::Satisfied);
  // The open d would defer the check, but the false constraint settles it. The list still holds
  // only the c from before: undecided constraints are not handed back from a check that is
  // violated.
  EXPECT_EQ(check({where(boolRef("d")), where(truth(false))}, &deferred),
            R::Violated);
  EXPECT_EQ(deferred.size(), 1u);
  EXPECT_EQ(check({where(truth(false)), where(truth(false)),
                   where(truth(false))}),
            R::Violated);
  // The first violated check gives one error and one line for its false constraint, the second one
  // error and three such lines. That makes 2 + 4 = 6, with the errors at index 0 and 2 and four
  // lines saying "evaluated to False". The wording is plural when more than one constraint is
  // false.
  ASSERT_EQ(diagnostics.size(), 6u);
  EXPECT_EQ(diagnostics[0], "1:1: error: bad violated constraint");
  EXPECT_EQ(diagnostics[2], "1:1: error: bad violated constraints");
  EXPECT_EQ(std::count_if(diagnostics.begin(), diagnostics.end(),
                          [](const std::string &line) {
                            return line.find("evaluated to False") !=
                                   std::string::npos;
                          }),
            4);
}

TEST_F(ConformanceFixture, RegisterPassabilityUnderConditionFallsBack) {
  // Without a prelude no struct is register-passable; one whose
  // register-passability rests on a condition is whatever the caller
  // assumes of unbound parameters.
  auto [plain, plainNode] = structDecl("Plain", traits({}));
  auto [conditional, conditionalNode] = structDecl("Conditional", traits({}));
  // The condition c is stated nowhere, so whether the struct is register-passable cannot be
  // decided.
  conditional.setRegisterPassableConstraintAttr(where(boolRef("c")));
  mlir::Type plainType = plain.getStructType({});
  mlir::Type conditionalType = conditional.getStructType({});
  // Runs with both assumptions. The plain struct must answer 0 either way, which shows that the
  // fallback applies to undecided cases and does not override a definite no.
  for (unsigned fallback : {0u, 1u}) {
    EXPECT_EQ(classifyRegisterPassable(plainType, {}, *session, fallback), 0u);
    EXPECT_EQ(
        classifyRegisterPassable(conditionalType, {}, *session, fallback),
        fallback);
  }
  // The two queries treat the undecided struct differently: this one needs certainty and answers
  // 0, while the next asks whether it is possible and answers yes. Choose between them by which
  // mistake the caller can afford.
  EXPECT_EQ(getRegisterPassableKind(conditionalType, {}, *session), 0u);
  EXPECT_TRUE(mayBeRegisterPassable(conditionalType, {}, *session));
  EXPECT_FALSE(mayBeRegisterPassable(plainType, {}, *session));
  // Nor is a copy known to be trivial without the traits that say so.
  EXPECT_EQ(queryTrivialityWitness(plainType, {}, 3, *session), 2u);
  EXPECT_FALSE(isTriviallyCopyable(plainType, {}, *session));
}

TEST_F(ConformanceFixture, SignatureOriginSetsNameOriginSetParameters) {
  mlir::Type setType = LIT::OriginSetType::get(&context);
  auto decl = [&](llvm::StringRef text, mlir::Type type) {
    return ParamDeclAttr::get(&context, name(text), type);
  };
  auto pog = [&](llvm::StringRef text, PassingKind kind) {
    return PogMetadataAttr::get(&context, name(text), kind,
                                VariadicKind::not_vararg, {}, {});
  };
  // Only origin-set parameters count, and not the trailing implicit ones.
  llvm::SmallVector<ParamDeclAttr> decls = {
      decl("a", setType), decl("b", boolType()), decl("c", setType),
      decl("d", setType)};
  // Parallel to the declarations above: entry i tells how parameter i is passed, and the filter on
  // implicit parameters reads it from here.
  PogListAttr pogs = PogListAttr::get(
      &context,
      {pog("a", PassingKind::pos_or_kw), pog("b", PassingKind::pos_or_kw),
       pog("c", PassingKind::kw), pog("d", PassingKind::implicit)},
      {}, 0);
  // The form in which an origin-set parameter enters another set: a reference to the parameter,
  // wrapped as a mutable origin.
  auto asOrigin = [&](llvm::StringRef text) {
    return LIT::OriginSetUnionAttr::getNormalized(
        ParamDeclRefAttr::get(&context, name(text), setType),
        LIT::OriginType::get(&context, true));
  };
  // The remaining parameters a and c are wrapped one by one. Passing c by keyword makes no
  // difference.
  EXPECT_EQ(makeSignatureOriginSet(pogs, decls, &context),
            LIT::OriginSetAttr::get(&context, {asOrigin("a"), asOrigin("c")}));
  // A signature without metadata or parameters gives an empty set and not a null attribute, so
  // callers can use the result directly.
  EXPECT_EQ(makeSignatureOriginSet(PogListAttr(), {}, &context),
            LIT::OriginSetAttr::get(&context, {}));
}
