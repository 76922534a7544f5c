//===- CheckedCallsTest.cpp - Calls of resolved callees -------------------===//
//
// Calls of real `lit.fn` declarations, emitted into a function body or
// evaluated where no IR can be written: operands bound by position, keyword
// and default, arguments checked for aliasing through their origins, the
// tail kind decided from the memory a call can reach.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/calls/ArgumentOrigins.h"
#include "ZADO/frontend/calls/CheckedCalls.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"
#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

#include <deque>

using namespace V;
using namespace V::ZADO;

namespace {

// Each test builds a front end session over a three-line source and a module of real `lit.fn` ops
// in the same context. Source text supplies the positions for messages, while the module supplies
// the callees, so the two are linked only by what a test pairs up: `operandsAt` picks a place in
// the text, `callee` picks a function, and `emitCheckedCall` joins them. Messages come back
// through `source.diagnostics`.
class CheckedCallsTest : public ::testing::Test {
protected:
  CheckedCallsTest()
      : source("def caller(v):\n    f(v, v)\n    g(1)\n") {
    // The dialects must be loaded before parsing, since the module text below uses `lit`
    // operations and types that the MLIR parser has to know.
    loadCompilerDialects(source.context);
    // Each function isolates one property of a callee: a default value, a raised error, two
    // mutable references, two immutable ones, a destructor, a struct passed by value. Where
    // `sourceName` is given, it is the name expected in messages, so `@del` is reported as
    // '__del__'. `@Opaque` is used as a type without being declared in this module.
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.fn @add(%x: i32, %y: i32 = 7) -> i32 { lit.end_fn }
          lit.fn @raises(%x: i32, %e: !lit.ref<i32, mut o> byref_error) throws { lit.end_fn }
          lit.fn @swap[mut a, mut b](%x: !lit.ref<i32, mut a> mut, %y: !lit.ref<i32, mut b> mut) attributes {sourceName = "swap"} { lit.end_fn }
          lit.fn @peek[imm a, imm b](%x: !lit.ref<i32, imm a> read_mem, %y: !lit.ref<i32, imm b> read_mem) { lit.end_fn }
          lit.fn @del(%x: !lit.ref<i32, mut o> deinit_mem) attributes {sourceName = "__del__", specialFnKind = 5 : i8} { lit.end_fn }
          lit.fn @take(%x: !lit.struct<@Opaque>) -> i32 { lit.end_fn }
          lit.fn @caller() { lit.end_fn }
        )",
        &source.context);
    EXPECT_TRUE(module);
    auto caller = llvm::cast<LIT::FnOp>(module->lookupSymbol("caller"));
    // `caller` gets a declaration node because emitters are created on behalf of an owning
    // declaration. Callees get theirs later, in `callee`.
    owner = resolver().createResolvedDecl(caller, {}, {}, source.find("def"),
                                          nullptr);
    body = &caller.getBodyRegion().front();
  }

  DeclResolver &resolver() { return source.session->getDeclResolver(); }
  mlir::Type i32() { return mlir::IntegerType::get(&source.context, 32); }

  /// The compile-time value naming function \p name, registered for lookup.
  UValue callee(llvm::StringRef name) {
    // The name must be one of the functions in the parsed module, as `llvm::cast` does not accept
    // a null lookup result.
    auto fn = llvm::cast<LIT::FnOp>(module->lookupSymbol(name));
    auto symbol = mlir::FlatSymbolRefAttr::get(&source.context, name);
    // Tests may ask for the same callee more than once, as the first one does with `add`. The
    // lookup keeps a second request from creating another declaration for the same symbol.
    if (!resolver().findDeclBySymbol(symbol))
      resolver().createResolvedDeclForSymbol(fn, symbol, source.find("def"),
                                             nullptr);
    // No parameter values are given here, so the origins `a` and `b` of `swap` and `peek` have to
    // be worked out from the arguments when the call is checked.
    return UValue::param(SymbolConstantAttr::get(
        &source.context, symbol, {}, fn.getFuncTypeGenerator()));
  }
  /// An emitter writing just before the end of the caller's body.
  ExprEmitter bodyEmitter() {
    mlir::OpBuilder builder(&source.context);
    // The body already ends in `lit.end_fn`. Writing before it keeps the terminator last, which
    // the verifier requires, and keeps emitted ops in the order they were created.
    builder.setInsertionPoint(body->getTerminator());
    return ExprEmitter(owner, builder);
  }
  const ASTNode *node(llvm::StringRef text, unsigned n = 0) {
    // Occurrences count from 0. For "v", number 0 is the parameter in `def caller(v)`, and 1 and 2
    // are the two operands of `f(v, v)`, which is why the tests ask for 1 and 2.
    llvm::SMLoc at = source.find(text, n);
    return &nodes.emplace_back(UValue(), LocRange(at, at));
  }
  /// Operands of the call written at \p text, positional unless named.
  CallOperands operandsAt(
      llvm::StringRef text,
      llvm::ArrayRef<std::pair<UValue, llvm::StringRef>> values) {
    llvm::SMLoc at = source.find(text);
    // The range ends at the closing parenthesis itself. For "f(v, v)" `rfind` gives 6, so a call
    // starting at column 5 ends at column 11. The text passed in must therefore contain a ')'.
    llvm::SMLoc end = llvm::SMLoc::getFromPointer(at.getPointer() +
                                                  text.rfind(')'));
    // The call node also serves as the expression of each operand, so messages about an operand
    // carry the position of the call, not a column of their own.
    const ASTNode *call = &nodes.emplace_back(UValue(), LocRange(at, end));
    CallOperands operands(CallKind::DirectCall, call, LValue());
    for (auto [value, keyword] : values)
      operands.addOperand(
          keyword.empty() ? mlir::StringAttr()
                          : mlir::StringAttr::get(&source.context, keyword),
          value, call, keyword.empty() ? PassKind::Positional
                                       : PassKind::Keyword);
    return operands;
  }
  // The terminator is printed too. Tests search this text for a fragment instead of comparing it
  // whole, so unrelated ops in the body do not matter.
  std::string printBody() {
    std::string text;
    llvm::raw_string_ostream os(text);
    for (mlir::Operation &op : *body)
      os << op << "\n";
    return text;
  }

  // Declared before `module` so that it is destroyed after it: the fixture owns the MLIR context,
  // which must outlive the operations created in it.
  test::SourceFixture source;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *owner;
  mlir::Block *body;
  // A deque keeps existing elements in place when it grows at the end. `node` and `operandsAt`
  // hand out pointers to these elements, and growth of a vector would leave earlier ones dangling.
  std::deque<SyntheticExpr> nodes;
};

TEST_F(CheckedCallsTest, ARunTimeCallBindsPositionalKeywordAndDefault) {
  ExprEmitter emitter = bodyEmitter();
  // Result 0 of the declaration is a reference to the variable, not its value, so it is wrapped as
  // `MutableMemory` below.
  mlir::Value x = emitter.emitVarDecl("x", i32(), emitter.getLoc({}),
                                      VarDeclKind::var)->getResult(0);
  UValue arg = UValue::ssa(UValue::MutableMemory, x);

  // The omitted second argument takes its default; nothing the call
  // reaches lives in the caller's frame, so it may be a tail call.
  CallOperands positional = operandsAt("g(1)", {{arg, ""}});
  UValue result = emitCheckedCall(emitter, callee("add"), positional);
  ASSERT_TRUE(result);
  auto call = result.getSSAValueOrNull().getDefiningOp<LIT::CallOp>();
  ASSERT_TRUE(call);
  EXPECT_EQ(call.getTailKind(), TailKind::tail);
  ASSERT_EQ(call.getArgs().size(), 2u);
  // The operand was a reference to `x`, but `add` takes a plain `i32`. The argument type shows
  // that the value was loaded before the call.
  EXPECT_EQ(call.getArgs()[0].getType(), i32());

  // A keyword operand binds by name.
  CallOperands keyword = operandsAt("g(1)", {{arg, ""}, {arg, "y"}});
  UValue named = emitCheckedCall(emitter, callee("add"), keyword);
  ASSERT_TRUE(named);
  auto second = named.getSSAValueOrNull().getDefiningOp<LIT::CallOp>();
  ASSERT_TRUE(second);
  // In the first call this argument is the default 7, in the second it comes from `x`, so the two
  // must not be the same value.
  EXPECT_NE(second.getArgs()[1], call.getArgs()[1]);
  EXPECT_TRUE(source.diagnostics.empty());
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

TEST_F(CheckedCallsTest, WithoutABuilderACallIsAnApplyExpression) {
  ExprEmitter checking =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::InTypeSpecification);
  mlir::TypedAttr one = mlir::IntegerAttr::get(i32(), 1);
  CallOperands operands = operandsAt("g(1)", {{UValue::param(one), ""}});
  UValue result = emitCheckedCall(checking, callee("add"), operands);
  ASSERT_TRUE(result.is(UValue::Param));
  auto apply = llvm::dyn_cast<ParamOperatorAttr>(result.getAttr());
  ASSERT_TRUE(apply);
  EXPECT_EQ(apply.getOpcode(), POC::apply);
  // The callee, the operand and the default.
  ASSERT_EQ(apply.getOperands().size(), 3u);
  // Operand 0 is the callee, so call arguments start at index 1: the given 1 first, then the
  // default 7 filled in for `y`.
  EXPECT_EQ(apply.getOperands()[1], one);
  EXPECT_EQ(apply.getOperands()[2], mlir::IntegerAttr::get(i32(), 7));
  EXPECT_EQ(apply.getType(), i32());

  // A raising callee cannot be evaluated, even where errors are caught.
  CallOperands raising = operandsAt("g(1)", {{UValue::param(one), ""}});
  EXPECT_FALSE(emitCheckedCall(checking, callee("raises"), raising));
  ASSERT_EQ(source.diagnostics.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix test
  // and leaves the rest of the message open.
  EXPECT_EQ(source.diagnostics[0].rfind("3:5: error: cannot call raising "
                                        "function",
                                        0),
            0u)
      << source.diagnostics[0];
}

TEST_F(CheckedCallsTest, OneVariableThroughTwoMutableArgumentsIsReported) {
  ExprEmitter emitter = bodyEmitter();
  mlir::Value v = emitter.emitVarDecl("v", i32(), emitter.getLoc({}),
                                      VarDeclKind::var)->getResult(0);
  UValue place = UValue::ssa(UValue::MutableMemory, v);
  // Both operands are the same reference. `swap` takes two separate `mut` parameters, so each
  // argument on its own is valid and only the comparison between them can find the conflict.
  CallOperands operands = operandsAt("f(v, v)", {{place, ""}, {place, ""}});
  // The call is still made.
  emitCheckedCall(emitter, callee("swap"), operands);
  // One conflict gives two entries, as the fixture records the attached note as a diagnostic of
  // its own.
  ASSERT_EQ(source.diagnostics.size(), 2u);
  EXPECT_EQ(source.diagnostics[0],
            "2:5: error: argument of 'swap' call allows writing a memory "
            "location previously writable through another aliased argument");
  EXPECT_EQ(source.diagnostics[1],
            "2:5: note: 'v' value is passed through aliasing 'mut' argument");
  // A local variable's memory lives in the caller's frame.
  EXPECT_NE(printBody().find("lit.call @swap[mut *\"v`0x\", mut *\"v`0x\"]"),
            std::string::npos)
      << printBody();

  // Two reads of it are fine.
  source.diagnostics.clear();
  CallOperands reads = operandsAt("f(v, v)", {{place, ""}, {place, ""}});
  // `peek` has the same shape as `swap` but takes immutable references. The mutable variable is
  // passed as a read-only view, so sharing it is allowed.
  emitCheckedCall(emitter, callee("peek"), reads);
  EXPECT_NE(printBody().find("lit.call @peek"), std::string::npos);
  EXPECT_TRUE(source.diagnostics.empty());
  EXPECT_TRUE(mlir::succeeded(mlir::verify(*module)));
}

TEST_F(CheckedCallsTest, FieldsConflictWithTheirWholeButNotWithEachOther) {
  auto originOf = [&](bool isMutable) {
    return LIT::OriginType::get(&source.context, isMutable);
  };
  // The origins in this test are built by hand, with no variable behind them, so only the relation
  // between the origins decides the outcome.
  mlir::TypedAttr whole =
      ParamDeclRefAttr::getFromString("v`1", originOf(true));
  // Field origins are derived from the mutable whole and then narrowed when a read is wanted, so a
  // written and a read form of one field differ only in mutability.
  auto field = [&](llvm::StringRef name, bool isMutable) {
    mlir::TypedAttr origin = LIT::getFieldOrigin(
        whole, mlir::StringAttr::get(&source.context, name));
    return isMutable ? origin : LIT::castOriginToMutability(origin, false);
  };
  auto all = [&](bool isMutable) {
    return isMutable ? whole : LIT::castOriginToMutability(whole, false);
  };
  // Two accesses conflict when their memory overlaps and at least one of them writes. Writing `a`
  // and reading `b` do not overlap, so they pass. Writing `a` and reading the whole overlap, so
  // they fail. Reading both passes despite the overlap.
  struct Case {
    const char *name;
    mlir::TypedAttr first, second;
    bool conflicts;
  } cases[] = {
      {"two fields", field("a", true), field("b", false), false},
      {"a field, then the whole", field("a", true), all(true), true},
      {"the whole, then a field", all(true), field("a", false), true},
      {"a written field, then the whole read", field("a", true), all(false),
       true},
      {"reads of the whole and a field", all(false), field("a", false),
       false},
      {"reads of a field and the whole", field("a", false), all(false),
       false},
  };
  ExprEmitter emitter = bodyEmitter();
  const ASTNode *call = node("f(v, v)");
  BoundArgument arguments[] = {{UValue(), node("v", 1)},
                               {UValue(), node("v", 2)}};
  for (const Case &c : cases) {
    source.diagnostics.clear();
    // A new tracker for each case is needed because it remembers the origins recorded so far, and
    // the second record is judged against the first.
    ArgumentOriginTracker tracker(emitter, UValue(), CallKind::DirectCall,
                                  call, arguments, false);
    tracker.recordOrigin({}, 5, 0, c.first, c.first.getType());
    tracker.recordOrigin({}, 5, 1, c.second, c.second.getType());
    EXPECT_EQ(!source.diagnostics.empty(), c.conflicts) << c.name;
  }
}

TEST_F(CheckedCallsTest, TemporariesOfOneNameAreToldApartByTheirDeclaration) {
  ExprEmitter emitter = bodyEmitter();
  auto temporary = [&] {
    return emitter.emitVarDecl("__call_result_tmp__", i32(),
                               emitter.getLoc({}), VarDeclKind::synth)
        ->getResult(0);
  };
  // The emitter names each temporary's origin apart.
  mlir::Value first = temporary();
  mlir::TypedAttr origin = llvm::cast<LIT::RefType>(first.getType()).getOrigin();
  EXPECT_NE(origin,
            llvm::cast<LIT::RefType>(temporary().getType()).getOrigin());
  // Two declarations under one origin name are still two places.
  mlir::Value second =
      createVarDeclOp(emitter.getBuilder(), emitter.getLoc({}), i32(),
                      "__call_result_tmp__", LIT::VarDeclKind::synth,
                      llvm::cast<ParamDeclRefAttr>(origin).getName())
          ->getResult(0);
  ASSERT_EQ(origin, llvm::cast<LIT::RefType>(second.getType()).getOrigin());

  const ASTNode *call = node("f(v, v)");
  BoundArgument arguments[] = {{UValue(), node("v", 1)},
                               {UValue(), node("v", 2)}};
  // Clearing the messages and building a fresh tracker make the result depend on the given records
  // alone.
  auto conflicts = [&](auto record) {
    source.diagnostics.clear();
    ArgumentOriginTracker tracker(emitter, UValue(), CallKind::DirectCall,
                                  call, arguments, false);
    record(tracker);
    return !source.diagnostics.empty();
  };
  // Two temporaries written through two arguments are two locations.
  EXPECT_FALSE(conflicts([&](ArgumentOriginTracker &tracker) {
    // `recordArgument` is given the value itself, so its declaration can be found. `recordOrigin`,
    // used further down, is given only the origin, which `first` and `second` share.
    tracker.recordArgument(0, first, 5);
    tracker.recordArgument(1, second, 8);
  }));
  // One temporary through both is one location, also through a rebind.
  EXPECT_TRUE(conflicts([&](ArgumentOriginTracker &tracker) {
    tracker.recordArgument(0, first, 5);
    tracker.recordArgument(1, emitter.rebindValue(first, first.getType(), {}),
                           5);
  }));
  // An origin that names no known temporary (embedded in a value) may be
  // either of them, in either order.
  EXPECT_TRUE(conflicts([&](ArgumentOriginTracker &tracker) {
    tracker.recordArgument(0, first, 5);
    tracker.recordOrigin({}, 5, 1, origin, origin.getType());
  }));
  // Here the unknown origin comes first and the known temporary second, so the tracker must
  // remember that the earlier record could not be tied to one declaration.
  EXPECT_TRUE(conflicts([&](ArgumentOriginTracker &tracker) {
    tracker.recordOrigin({}, 5, 0, origin, origin.getType());
    tracker.recordArgument(1, second, 5);
  }));
  // Two reads of one temporary are fine, also beside an unknown read.
  mlir::Value readable =
      createRefImmut(emitter.getBuilder(), emitter.getLoc({}), first);
  mlir::TypedAttr read = LIT::castOriginToMutability(origin, false);
  EXPECT_FALSE(conflicts([&](ArgumentOriginTracker &tracker) {
    tracker.recordArgument(0, readable, 1);
    tracker.recordArgument(1, readable, 1);
    tracker.recordOrigin({}, 1, 1, read, read.getType());
  }));
  // A read of one temporary does not stop a write of another.
  EXPECT_FALSE(conflicts([&](ArgumentOriginTracker &tracker) {
    tracker.recordArgument(0, readable, 1);
    tracker.recordArgument(1, second, 8);
  }));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(CheckedCallsTest, TheTailKindFollowsTheOriginsACallReaches) {
  auto originOf = [&](bool isMutable) {
    return LIT::OriginType::get(&source.context, isMutable);
  };
  mlir::TypedAttr local = ParamDeclRefAttr::getFromString("v`1", originOf(true));
  mlir::TypedAttr global = LIT::StaticOriginAttr::get(&source.context, originOf(false));
  mlir::TypedAttr any = LIT::AnyOriginAttr::get(originOf(true));
  // The expected result is true as soon as a recorded origin may lie in the caller's frame. "Any
  // memory" counts because it can include locals. The two cases with `global` differ only in the
  // argument index: without one, the origin belongs to a capture and counts as local even though
  // the memory is static.
  struct Case {
    const char *name;
    llvm::SmallVector<mlir::TypedAttr> origins;
    std::optional<uint32_t> argument;
    bool touchesLocal;
  } cases[] = {
      {"nothing", {}, 0, false},
      {"static memory", {global}, 0, false},
      // A field is entered with the storage it belongs to.
      {"a field of a local", {LIT::getFieldOrigin(
                                  local, mlir::StringAttr::get(
                                             &source.context, "a"))},
       0, true},
      {"a local", {local}, 0, true},
      {"any memory", {any}, 0, true},
      {"a capture", {global}, std::nullopt, true},
  };
  ExprEmitter emitter = bodyEmitter();
  BoundArgument arguments[] = {{UValue(), node("v", 1)}};
  for (const Case &c : cases) {
    ArgumentOriginTracker tracker(emitter, UValue(), CallKind::DirectCall,
                                  node("f(v, v)"), arguments, false);
    // With an empty list nothing is recorded, which checks that a new tracker starts out touching
    // no local memory.
    for (mlir::TypedAttr origin : c.origins)
      tracker.recordOrigin({}, 0, c.argument, origin, origin.getType());
    EXPECT_EQ(tracker.touchesLocalOrigins(), c.touchesLocal) << c.name;
  }
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(CheckedCallsTest, ExplicitDestructorCallsAndComptimeMaterialization) {
  ExprEmitter emitter = bodyEmitter();
  mlir::Value v = emitter.emitVarDecl("v", i32(), emitter.getLoc({}),
                                      VarDeclKind::var)->getResult(0);
  // `__del__` of a variable destroys a copy; of an owned value, that value.
  CallOperands named = operandsAt(
      "f(v, v)", {{UValue::ssa(UValue::MutableMemory, v), ""}});
  emitCheckedCall(emitter, callee("del"), named);
  // Loading yields a separate value held in a register, which the second call can consume without
  // a copy. The variable is still usable here because the first call destroyed only a copy.
  mlir::Value owned = emitter.loadIntoRegister(
      UValue::ssa(UValue::MutableMemory, v), node("v", 1),
      ExprContextKind::InCallArgument);
  CallOperands temporary =
      operandsAt("f(v, v)", {{UValue::ssa(UValue::OwnedRegister, owned), ""}});
  emitCheckedCall(emitter, callee("del"), temporary);
  // Two destructor calls were made and one warning is expected, so the call on the owned value
  // must stay silent.
  ASSERT_EQ(source.diagnostics.size(), 1u);
  EXPECT_EQ(source.diagnostics[0],
            "2:5: warning: explicit call to '__del__' destroys a copy of the "
            "value; consider removing this call");

  // A constant that cannot be copied implicitly cannot become a run-time
  // argument; evaluating the whole call at compile time is offered.
  source.diagnostics.clear();
  // The constant is parsed from text because its struct type has no declaration to build it from.
  // An empty struct value is enough, since the copy rule depends on the type.
  auto opaque =
      llvm::cast<mlir::TypedAttr>(mlir::parseAttribute(
          "#lit.struct<{}> : !lit.struct<@Opaque>", &source.context));
  CallOperands constant = operandsAt("g(1)", {{UValue::param(opaque), ""}});
  EXPECT_FALSE(emitCheckedCall(emitter, callee("take"), constant));
  // The two fix-its wrap the call by inserting text before and after it. The fixture appends them
  // to the note they belong to, so they do not add entries.
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "3:5: error: cannot materialize comptime value of type "
                "'Opaque' to runtime because it is not 'ImplicitlyCopyable'",
                "3:5: note: use 'comptime' to evaluate the entire call at "
                "'comptime' and materialize its result [fix-it 'comptime('] "
                "[fix-it ')']"}));
}

} // namespace
