// Calls by member name, through values and of types: members come from the
// struct and then its extensions, constructors are probed without a word,
// and calls and conversions that cannot be made say why.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/types/BranchMerging.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// A struct `S` with two constructors (one of them building `Other`), a
/// method `meth` and an extension adding another `meth`; `Other` has no
/// constructor.
class MemberCallsTest : public ::testing::Test {
protected:
  MemberCallsTest()
      : source("S(x, y)\ndef a\ndef b\ndef c\ndef d\n", "test.zelk",
               /*prelude=*/false) {
    // The dialects have to be in the context before the parse, since the module text uses their
    // operations, types and attributes.
    loadCompilerDialects(source.context);
    // IndirectCallsThatCannotBeMade builds a `test.value` operation by its bare name, which MLIR
    // accepts for an unregistered dialect only with this setting.
    source.context.allowUnregisteredDialects();
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.file_module @m {
            lit.struct.decl @S {}
            lit.struct.decl @Other {}
            lit.fn @init_index(%x: index, ?, %r: !lit.ref<!lit.struct<@m::@S>, mut o> byref_result) { lit.end_fn }
            lit.fn @init_i1(%x: i1, ?, %r: !lit.ref<!lit.struct<@m::@Other>, mut o> byref_result) { lit.end_fn }
            lit.fn @meth(%self: !lit.struct<@m::@S>, %x: index) { lit.end_fn }
            lit.fn @takes_i1(%x: i1) { lit.end_fn }
            lit.fn @generic<T: type>(%x: !zado.param<T>) { lit.end_fn }
            lit.extension.decl @ext attributes {targetStructName = "S", targetStruct = @m::@S} {
              lit.fn @ext_meth(%self: !lit.struct<@m::@S>, %x: i1) { lit.end_fn }
            }
          }
        )",
        &source.context);
    EXPECT_TRUE(module);
    // Created first, because `owner`, both structs and the extension name it as their parent.
    file = resolver().createResolvedDecl(op("m"), {}, {}, source.find("S"),
                                         nullptr);
    // A scope without an operation of its own. The tests look up members, bind arguments and
    // convert values as seen from here.
    owner = resolver().createResolvedDecl(nullptr, {}, {}, source.find("S"),
                                          file);
    structS = declareStruct("S");
    declareStruct("Other");
    // Both constructors go by `__init__` while their symbols differ, so a lookup sees two
    // candidates and a test can still tell from the symbol which one was picked.
    member("init_index", "__init__", structS, 0);
    member("init_i1", "__init__", structS, 1);
    member("meth", "meth", structS, 2);
    // The extension is a child of the file, beside the struct and not inside it. Its function has
    // the symbol `ext_meth` but is registered as `meth`, the same name as the struct's own method,
    // so a lookup of `meth` has to gather from both places.
    DeclNode *extension = resolver().createResolvedDecl(
        op("ext"), {}, name("extension:S"), source.find("def", 3), file);
    member("ext_meth", "meth", extension, 3);
  }

  mlir::MLIRContext *ctx() { return &source.context; }
  DeclResolver &resolver() { return source.session->getDeclResolver(); }
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(ctx(), text);
  }
  // The walk goes into nested operations, so it also finds `ext_meth` inside the extension. It
  // does not stop at a match: with a repeated symbol the last one visited would win, which is why
  // the symbols in the module are kept distinct. An unknown symbol gives null.
  mlir::Operation *op(llvm::StringRef symbol) {
    mlir::Operation *found = nullptr;
    module->walk([&](mlir::Operation *nested) {
      if (auto sym = nested->getAttrOfType<mlir::StringAttr>("sym_name"))
        if (sym.getValue() == symbol)
          found = nested;
    });
    return found;
  }
  // Puts the symbol one level below the file module, as in `@m::@S` for "S". Nothing is looked up
  // here, so a misspelt name still gives a reference.
  mlir::SymbolRefAttr qualified(llvm::StringRef symbol) {
    return mlir::SymbolRefAttr::get(
        name("m"), {mlir::FlatSymbolRefAttr::get(ctx(), symbol)});
  }
  // Types name a struct by its qualified symbol, as `!lit.struct<@m::@S>` does, so the struct is
  // registered under that symbol and not under a plain name.
  DeclNode *declareStruct(llvm::StringRef symbol) {
    return resolver().createResolvedDeclForSymbol(
        op(symbol), qualified(symbol), source.find("S"), file);
  }
  // `symbol` picks the operation and `memberName` is the name that lookups see. `def` counts the
  // `def` lines from 0, so 1 places the node at 3:1. Nodes are kept by symbol: registering a
  // symbol a second time, as AnOverloadedNameUsedAsAValue does with `meth`, replaces the entry in
  // `nodes`.
  DeclNode *member(llvm::StringRef symbol, llvm::StringRef memberName,
                   DeclNode *parent, unsigned def) {
    DeclNode *node = resolver().createResolvedDecl(
        op(symbol), {}, name(memberName), source.find("def", def), parent);
    nodes[symbol] = node;
    return node;
  }
  // The symbol must be that of a struct, since the cast does not allow for a null or another
  // operation.
  mlir::Type structType(llvm::StringRef symbol) {
    return llvm::cast<LIT::StructDeclOp>(op(symbol)).getStructType();
  }
  // MLIR uniques attributes within a context, so two calls with the same number give equal
  // attributes. The tests rely on this when they compare `getAttr()` with a fresh `index(3)`.
  mlir::TypedAttr index(int64_t v) {
    return mlir::IntegerAttr::get(mlir::IndexType::get(ctx()), v);
  }
  mlir::TypedAttr i1(bool v) {
    return mlir::IntegerAttr::get(mlir::IntegerType::get(ctx(), 1), v);
  }
  /// Operands of a call at "S(x, y)" holding \p values at "x" and "y".
  CallOperands operands(CallKind kind, llvm::ArrayRef<UValue> values,
                        ExprContextKind context = ExprContextKind::NoContext) {
    // The destination carries the context that a diagnostic may end with, such as "in assignment".
    // The first value is placed at `x` and any later one at `y`, so a third value would share its
    // position with the second.
    CallOperands result(kind, &callNode, LValue(context));
    for (auto [i, value] : llvm::enumerate(values))
      result.addOperand({}, value, i == 0 ? &xNode : &yNode,
                        PassKind::Positional);
    return result;
  }
  // Gives an empty string for a null callee or one that is not a symbol constant, so a probe that
  // finds nothing fails the name comparison instead of crashing the test.
  std::string calleeName(mlir::Attribute callee) {
    auto constant = llvm::dyn_cast_or_null<SymbolConstantAttr>(callee);
    return constant ? constant.getSymbol().getLeafReference().str() : "";
  }

  // Must stay the first member: the module lives in its context and so has to be destroyed before
  // it, and the initialisers of the nodes below call `source.find`.
  test::SourceFixture source;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *file, *owner, *structS;
  llvm::StringMap<DeclNode *> nodes;
  // Starts at `S`, so what is reported on the call appears at 1:1.
  SyntheticExpr callNode{UValue(),
                         LocRange(source.find("S("), source.find(")"))};
  // The nodes supply a position and have an empty value; the value under test is handed over
  // separately. What is reported on this one appears at 1:3.
  SyntheticExpr xNode{UValue(), LocRange(source.find("x"), source.find("x"))};
  SyntheticExpr yNode{UValue(), LocRange(source.find("y"), source.find("y"))};
};

TEST_F(MemberCallsTest, MembersOfTheStructComeBeforeThoseOfItsExtensions) {
  // The comparison below is ordered: the struct's own `meth` has to come first and the extension's
  // second.
  OverloadSet set = lookupMemberOverloadSet(owner, structType("S"), "meth",
                                            &callNode, CallKind::MethodCall);
  EXPECT_FALSE(set.erroneous);
  EXPECT_EQ(set.functions, (llvm::SmallVector<DeclNode *, 1>{
                               nodes["meth"], nodes["ext_meth"]}));

  // Without any function of the name the not-found action runs; the
  // poison type gives an erroneous set and no action.
  for (mlir::Type type : {structType("S"),
                          mlir::Type(LIT::TypeCheckErrorType::get(ctx()))}) {
    bool notFound = false;
    OverloadSet missing =
        lookupMemberOverloadSet(owner, type, "absent", &callNode,
                                CallKind::MethodCall, [&] { notFound = true; });
    EXPECT_TRUE(missing.functions.empty());
    // Holds only if exactly one of the two happened: for `S` the action ran and the set is not
    // erroneous, for the poison type the reverse.
    EXPECT_EQ(missing.erroneous, !notFound);
  }
  // The lookup reports nothing by itself, not even for an absent name; that is left to the
  // caller's action.
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(MemberCallsTest, TheConstructorProbeTellsWhatItWouldBuild) {
  // The `__init__` that fits an index builds `S`; the one that fits a
  // boolean builds another type, which the flag tells.
  CallOperands fromIndex =
      operands(CallKind::TypeCall, {UValue::param(index(1))});
  ConstructorProbe probe = canConstructFrom(structType("S"), fromIndex, owner);
  EXPECT_EQ(calleeName(probe.callee), "init_index");
  // The flag is true when the chosen constructor builds the type asked for. For the boolean below
  // a callee is found all the same, so a caller must check both.
  EXPECT_TRUE(probe.flag);

  CallOperands fromBool = operands(CallKind::TypeCall, {UValue::param(i1(1))});
  probe = canConstructFrom(structType("S"), fromBool, owner);
  EXPECT_EQ(calleeName(probe.callee), "init_i1");
  EXPECT_FALSE(probe.flag);

  // Nothing fits two operands; a type without constructors has none.
  CallOperands two = operands(CallKind::TypeCall, {UValue::param(index(1)),
                                                   UValue::param(index(2))});
  probe = canConstructFrom(structType("S"), two, owner);
  EXPECT_FALSE(probe.callee);
  // The flag is also true when there is no callee, so it says something only once `callee` is
  // known to be set.
  EXPECT_TRUE(probe.flag);
  // The index operands that fitted `S` are used again here, so the missing constructors of `Other`
  // are what makes this probe fail.
  probe = canConstructFrom(structType("Other"), fromIndex, owner);
  EXPECT_FALSE(probe.callee);
  EXPECT_TRUE(probe.flag);
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(MemberCallsTest, ConstructionsAndConversionsThatCannotBeMade) {
  mlir::Type i32 = mlir::IntegerType::get(ctx(), 32);
  // The value is the type `i32` itself and not an integer of that type, which is what the last
  // case needs to get the "did you mean to instantiate" wording.
  UValue typeValue = UValue::param(getTypeValueAttr(i32));
  // Each case holds the full text of the single diagnostic it expects, position included.
  struct Case {
    const char *name;
    mlir::Type type;
    CallKind kind;
    UValue operand;
    ExprContextKind context;
    std::string diagnostic;
  } cases[] = {
      {"an MLIR type called", i32, CallKind::TypeCall,
       UValue::param(index(1)), ExprContextKind::NoContext,
       "1:1: error: MLIR type '__mlir_type.i32' must be created with an MLIR "
       "operation, not constructor syntax"},
      {"a struct without constructors", structType("Other"),
       CallKind::ImplicitConvert, UValue::param(index(1)),
       ExprContextKind::InAssignment,
       "1:1: error: invalid implicit conversion to 'Other': no constructors "
       "found"},
      {"a value converted", i32, CallKind::ImplicitConvert,
       UValue::param(index(1)), ExprContextKind::InAssignment,
       "1:1: error: cannot implicitly convert '__mlir_type.index' value to "
       "'__mlir_type.i32' in assignment"},
      {"a value passed", i32, CallKind::ImplicitConvert,
       UValue::param(index(1)), ExprContextKind::InCallArgument,
       "1:1: error: cannot pass '__mlir_type.index' value, expected "
       "'__mlir_type.i32' in call argument"},
      {"a type passed as a value", i32, CallKind::ImplicitConvert, typeValue,
       ExprContextKind::InCallArgument,
       "1:1: error: cannot pass '__mlir_type.i32' type as a value, expected "
       "an instance of '__mlir_type.i32' in call argument; did you mean to "
       "instantiate '__mlir_type.i32'?"},
  };
  // There is no place to put operations. The operands are constants and each call is expected to
  // fail, so none has to be built.
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture collects diagnostics across cases, so without this each case would also see
    // those of the cases before it.
    source.diagnostics.clear();
    // The context decides more than the ending. For an index and `i32`, `InAssignment` gives
    // "cannot implicitly convert", while `InCallArgument` gives "cannot pass". The case of `Other`
    // is also an assignment, but its message names no context.
    CallOperands call = operands(c.kind, {c.operand}, c.context);
    EXPECT_FALSE(emitConstructorCall(emitter, c.type, call));
    // The whole list is compared, so a second diagnostic fails the case as much as a wrong one.
    EXPECT_EQ(source.diagnostics, std::vector<std::string>{c.diagnostic});
  }
}

TEST_F(MemberCallsTest, IndirectCallsThatCannotBeMade) {
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  auto takesI1 = llvm::cast<LIT::FnOp>(op("takes_i1"));
  // The callee is a constant that carries the symbol and the full function type. `takes_i1` is not
  // registered with the resolver in this test, so the mismatch of index and `i1` has to be found
  // from the value.
  UValue callee = UValue::param(SymbolConstantAttr::get(
      ctx(), qualified("takes_i1"), {}, takesI1.getFullFuncTypeGenerator()));
  CallOperands call =
      operands(CallKind::IndirectCall, {UValue::param(index(1))});
  EXPECT_FALSE(emitIndirectCall(emitter, callee, call));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:1: error: invalid indirect call: value passed to 'x' "
                "cannot be converted from '__mlir_type.index' to "
                "'__mlir_type.i1'"});

  // A function value known only at run time cannot have its parameters
  // inferred at the call.
  source.diagnostics.clear();
  // This type still has the parameter `T`, which a direct call of `generic` could infer from its
  // argument.
  mlir::Type generic =
      llvm::cast<LIT::FnOp>(op("generic")).getFullFuncTypeGenerator();
  mlir::OpBuilder builder(ctx());
  builder.setInsertionPointToEnd(module->getBody());
  mlir::OperationState state(builder.getUnknownLoc(), "test.value");
  state.addTypes(generic);
  // As the result of an operation, the function is known here by its type alone; no symbol says
  // which function it is.
  mlir::Value dynamic = builder.create(state)->getResult(0);
  CallOperands again =
      operands(CallKind::IndirectCall, {UValue::param(index(1))});
  EXPECT_FALSE(emitIndirectCall(
      emitter, UValue::ssa(UValue::OwnedRegister, dynamic), again));
  // Stops the test on another count, since the next check reads the first entry. That check ends
  // at the opening quote and leaves the printed form of the type open.
  ASSERT_EQ(source.diagnostics.size(), 1u);
  EXPECT_TRUE(llvm::StringRef(source.diagnostics[0])
                  .starts_with("1:1: error: cannot call dynamic function "
                               "with parameterized type '"))
      << source.diagnostics[0];
}

} // namespace

namespace {

TEST_F(MemberCallsTest, AnImplicitConstructorBindsAnArgument) {
  // The fixture leaves both constructors unmarked, which is enough for the `TypeCall` probes
  // above. Here they are marked before the first binding, because an argument is converted
  // implicitly.
  for (llvm::StringRef fn : {"init_index", "init_i1"})
    llvm::cast<LIT::FnOp>(op(fn)).setImplicitConversion(
        LIT::ImplicitConversionKind::implicit);
  mlir::Type s = structType("S");
  // An index builds `S`; a boolean builds `Other`, which is not the
  // parameter type. Neither answer depends only on the two types, so
  // neither is memoised.
  EXPECT_TRUE(ArgumentBinder::bindArgument(UValue::param(index(1)), &xNode, s,
                                           owner, *source.session));
  EXPECT_FALSE(ArgumentBinder::bindArgument(UValue::param(i1(true)), &xNode,
                                            s, owner, *source.session));
  mlir::Type indexType = mlir::IndexType::get(ctx());
  // Were the pair of index and `S` remembered as convertible, this flag would now be set by the
  // successful binding above.
  EXPECT_FALSE(source.session->getPairFlag(indexType.getAsOpaquePointer(),
                                           s.getAsOpaquePointer()));

  // A probe of the same construction while it is being probed finds
  // nothing instead of recursing.
  std::pair<const void *, const void *> key{indexType.getAsOpaquePointer(),
                                            s.getAsOpaquePointer()};
  // The key is the source type followed by the target type, and its presence means that this
  // construction is being probed. Inserting it by hand puts the session in the state a nested
  // probe would meet.
  source.session->constructorProbes.insert(key);
  CallOperands fromIndex =
      operands(CallKind::ImplicitConvert, {UValue::param(index(1))});
  EXPECT_FALSE(canConstructFrom(s, fromIndex, owner).callee);
  // With the key gone the same operands find their constructor, so the key alone held the probe
  // back, and the failed probe has not been remembered as an answer.
  source.session->constructorProbes.erase(key);
  EXPECT_TRUE(canConstructFrom(s, fromIndex, owner).callee);
  EXPECT_TRUE(source.diagnostics.empty());
}

} // namespace

namespace {

TEST_F(MemberCallsTest, ValuesConvertByTheFirstRuleThatApplies) {
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  // Each conversion gets a fresh destination without expected type or context, so nothing carries
  // over from one to the next, and the error at the end names no context after the target type.
  auto convert = [&](mlir::TypedAttr value, mlir::Type target) {
    LValue dest;
    return emitValueConversion(emitter, UValue::param(value), &xNode, target,
                               dest);
  };
  // An origin stands for the set of itself, and a set for the union of its
  // members.
  auto originType = LIT::OriginType::get(ctx(), /*isMutable=*/true);
  auto setType = LIT::OriginSetType::get(ctx());
  mlir::TypedAttr origin = LIT::AnyOriginAttr::get(ctx(), originType);
  // The expected set is built in normalized form, so the conversion has to produce that form too
  // for the attributes to be equal.
  UValue set = convert(origin, setType);
  ASSERT_TRUE(set.is(UValue::Param));
  EXPECT_EQ(set.getAttr(), LIT::OriginSetAttr::getNormalized({origin},
                                                             setType));
  UValue back = convert(set.getAttr(), originType);
  ASSERT_TRUE(back.is(UValue::Param));
  // On the way back the type is compared and not the attribute: the result need not be the very
  // origin the set was made from.
  EXPECT_EQ(back.getAttr().getType(), originType);

  // The poison type converts to nothing without a word; a value of the
  // expected type is kept.
  EXPECT_FALSE(convert(UnboundAttr::get(ctx(),
                                        LIT::TypeCheckErrorType::get(ctx())),
                       mlir::IndexType::get(ctx())));
  EXPECT_EQ(convert(index(3), mlir::IndexType::get(ctx())).getAttr(),
            index(3));
  EXPECT_TRUE(source.diagnostics.empty());

  // What no rule converts goes to an implicit constructor of the target.
  EXPECT_FALSE(convert(index(3), mlir::IntegerType::get(ctx(), 32)));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:3: error: cannot implicitly convert '__mlir_type.index' "
                "value to '__mlir_type.i32'"});
}

TEST_F(MemberCallsTest, AnOverloadedNameUsedAsAValue) {
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  // Both functions are registered again under the common name `f`, at the second and third `def`.
  // That is where the notes at 3:1 and 4:1 below come from.
  DeclNode *takesI1 = member("takes_i1", "f", file, 1);
  DeclNode *meth = member("meth", "f", file, 2);
  // Builds the set directly, without a lookup, so the order of the array is the order in which the
  // candidates are listed in the notes.
  auto reference = [&](llvm::ArrayRef<DeclNode *> functions) {
    return OverloadSet("f", functions, CallSiteInfo(owner, &callNode),
                       CallKind::DirectCall);
  };
  mlir::Type takesI1Type =
      llvm::cast<LIT::FnOp>(op("takes_i1")).getFullFuncTypeGenerator();

  // The one function whose type fits the expected type is chosen.
  OverloadSet both = reference({takesI1, meth});
  LValue dest = LValue::expectedType(takesI1Type, ExprContextKind::NoContext);
  UValue chosen = emitOverloadSetValue(both, emitter, dest);
  EXPECT_EQ(calleeName(chosen.getAttr()), "takes_i1");
  EXPECT_TRUE(source.diagnostics.empty());

  struct Case {
    const char *name;
    mlir::Type expected;
    std::vector<std::string> diagnostics;
  } cases[] = {
      {"no type expected",
       {},
       {"1:1: error: cannot form a reference to overloaded declaration of "
        "'f'",
        "1:1: note: add '()' to call the function",
        "3:1: note: candidate declared here",
        "4:1: note: candidate declared here"}},
      {"a type that is not a function", mlir::IndexType::get(ctx()),
       {"1:1: error: cannot convert function to non-function type "
        "'__mlir_type.index'",
        "3:1: note: candidate declared here",
        "4:1: note: candidate declared here"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    source.diagnostics.clear();
    OverloadSet set = reference({takesI1, meth});
    // `forType` is used here because the first case passes a null type, meaning that nothing is
    // expected.
    LValue into = LValue::forType(c.expected, ExprContextKind::NoContext);
    EXPECT_FALSE(emitOverloadSetValue(set, emitter, into));
    EXPECT_EQ(source.diagnostics, c.diagnostics);
  }

  // A function type neither has: every candidate is shown with its type.
  source.diagnostics.clear();
  // `init_index` takes an index and a result by reference, while `takes_i1` takes a boolean and
  // `meth` an `S` and an index, so its type fits neither candidate.
  mlir::Type genericType =
      llvm::cast<LIT::FnOp>(op("init_index")).getFullFuncTypeGenerator();
  EXPECT_FALSE(both.resolveToFunctionType(genericType, owner,
                                          /*report=*/true));
  // One error and a note for each of the two candidates.
  ASSERT_EQ(source.diagnostics.size(), 3u);
  EXPECT_TRUE(llvm::StringRef(source.diagnostics[0])
                  .starts_with("1:1: error: no 'f' candidates have type '"));
  EXPECT_TRUE(llvm::StringRef(source.diagnostics[1])
                  .starts_with("3:1: note: candidate declared here with "
                               "type '"));

  // A method looked up on a value cannot be used without a call.
  source.diagnostics.clear();
  OverloadSet method = reference({meth});
  // Setting a self value is what makes this a method looked up on a value. The set has a single
  // candidate, so the error cannot come from ambiguity.
  method.selfValue = UValue::param(index(1));
  LValue nowhere;
  EXPECT_FALSE(emitOverloadSetValue(method, emitter, nowhere));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:1: error: member method closures are not supported; add "
                "'()' to call 'f'"});
}

} // namespace

namespace {

TEST_F(MemberCallsTest, BranchValuesMergeToOneType) {
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  // Values of one type merge without a conversion.
  UValue left = UValue::param(index(1)), right = UValue::param(index(2));
  EXPECT_TRUE(mergeBranchValues(emitter, source.find("x"), left, &xNode,
                                right, &yNode, {}, {}));
  // Merging settles the type and does not choose a value: the right side is still 2.
  EXPECT_EQ(right.getAttr(), index(2));

  // Neither converts to the other: reported only where asked.
  UValue flag = UValue::param(i1(true));
  // Starts again from a fresh value instead of whatever the first merge left in the variable.
  left = UValue::param(index(1));
  // Without a location the failure is told by the result alone, so a caller can try a merge and
  // fall back on something else.
  EXPECT_FALSE(mergeBranchValues(emitter, std::nullopt, left, &xNode, flag,
                                 &yNode, {}, {}));
  EXPECT_TRUE(source.diagnostics.empty());
  EXPECT_FALSE(mergeBranchValues(emitter, source.find("x"), left, &xNode,
                                 flag, &yNode, {}, {}));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:3: error: value of type '__mlir_type.index' is not "
                "compatible with value of type '__mlir_type.i1'"});
}

TEST_F(MemberCallsTest, ReferencesMergeToTheUnionOfTheirOrigins) {
  mlir::Type element = mlir::IndexType::get(ctx());
  auto ref = [&](bool isMutable) {
    return LIT::RefType::getWithAnyOrigin(element, isMutable, {});
  };
  // One reference is mutable and the other is not. The merged one is immutable, since it may stand
  // for either.
  LIT::RefType merged = mergeRefTypes(ref(true), ref(false));
  ASSERT_TRUE(merged);
  auto originType = llvm::cast<LIT::OriginType>(merged.getOrigin().getType());
  EXPECT_TRUE(originType.hasMutability(false));
  // Merging a reference with an equal one gives the same type back.
  EXPECT_EQ(mergeRefTypes(ref(true), ref(true)), ref(true));
  // Both references are mutable here, so only the element types, index and `i1`, differ. Elements
  // are not converted, and the result is null.
  EXPECT_FALSE(mergeRefTypes(
      ref(true), LIT::RefType::getWithAnyOrigin(mlir::IntegerType::get(ctx(), 1),
                                                true, {})));
}

} // namespace
