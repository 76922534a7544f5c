//===- ExprEmitterTest.cpp - Expression values, destinations, the emitter -===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSugar.h"

#include "mlir/IR/BuiltinOps.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

// The tests drive the expression emitter with values made by hand and check the resulting value,
// the ops written to the block and the diagnostics. Synthetic nodes stand in for parsed
// expressions: each holds a ready value and a position in the source text, so a message's column
// tells which node it was reported for. An emitter either has a builder and writes ops at the end
// of the module, or has none and can only check compile-time values. Later tests cover binding
// operands to an argument list and the conditions that statements lower through the emitter.
std::string print(const UValue &value, bool withPrefix = true) {
  std::string text;
  llvm::raw_string_ostream os(text);
  value.print(os, withPrefix);
  return text;
}

/// A session over `x + y`, an owner declaration, and a function-like block
/// to emit into.
class EmitterFixture : public ::testing::Test {
protected:
  // In this text `x` is at column 1, `+` at column 3 and `y` at column 5. The expected messages
  // below rely on that.
  EmitterFixture() : source("x + y\n") {
    // "test.value" belongs to no registered dialect, and MLIR refuses such ops unless the context
    // allows them.
    source.context.allowUnregisteredDialects();
    // The owner has neither an op nor a parent, so it is no parameter scope and names made in it
    // have depth 0.
    owner = source.session->getDeclResolver().createResolvedDecl(
        nullptr, {}, {}, source.find("x"), nullptr);
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(ctx()));
  }

  mlir::MLIRContext *ctx() { return &source.context; }
  mlir::Type i32() { return mlir::IntegerType::get(ctx(), 32); }
  /// A type whose copies and moves need trait conformances.
  mlir::Type declaredType() { return LIT::EllipsisType::get(ctx()); }
  mlir::Type ref(mlir::Type element, bool isMutable = true) {
    return LIT::RefType::getWithMutability(element, isMutable, 0);
  }
  /// A fresh SSA value of \p type.
  mlir::Value value(mlir::Type type) {
    // The op goes to the end of the same block the emitter writes to, so the value is defined
    // before anything emitted later uses it.
    mlir::OpBuilder builder = bodyBuilder();
    mlir::OperationState state(builder.getUnknownLoc(), "test.value");
    state.addTypes(type);
    return builder.create(state)->getResult(0);
  }
  mlir::OpBuilder bodyBuilder() {
    return mlir::OpBuilder::atBlockEnd(module->getBody());
  }
  ExprEmitter emitter() { return ExprEmitter(owner, bodyBuilder()); }
  // Has no builder and therefore creates no ops. The context kind supplies the ending of its
  // messages.
  ExprEmitter checker(ExprContextKind context) {
    return ExprEmitter::withoutBuilder(owner, context);
  }
  /// A node standing for \p value at the n-th occurrence of \p text.
  SyntheticExpr node(UValue value, llvm::StringRef text = "x") {
    // The range starts and ends at the same place, so a message points at the beginning of the
    // text.
    llvm::SMLoc loc = source.find(text);
    return SyntheticExpr(std::move(value), LocRange(loc, loc));
  }
  // Leaves out the "test.value" ops, so the list shows just what the emitter wrote, in order.
  llvm::SmallVector<std::string> opNames() {
    llvm::SmallVector<std::string> names;
    for (mlir::Operation &op : *module->getBody())
      if (op.getName().getStringRef() != "test.value")
        names.push_back(op.getName().getStringRef().str());
    return names;
  }

  // Holds the context and the session. The module is declared after it and so is destroyed first,
  // while its context is still there.
  SourceFixture source;
  DeclNode *owner;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

//===----------------------------------------------------------------------===//
// Context kinds
//===----------------------------------------------------------------------===//

TEST(ExprContextTest, SuffixesByValue) {
  // A suffix brings its own leading space, so it can be appended to a message as it is, and
  // without a context nothing is added.
  EXPECT_EQ(getExprContextSuffix(ExprContextKind::NoContext), "");
  EXPECT_EQ(getExprContextSuffix(ExprContextKind::InTypeSpecification),
            " in type specification");
  EXPECT_EQ(getExprContextSuffix(ExprContextKind::InVarargArgument),
            " in vararg argument compiler implementation internals");
  EXPECT_EQ(getExprContextSuffix(ExprContextKind::InRefBinding),
            " in 'ref' binding");
  EXPECT_EQ(getExprContextSuffix(ExprContextKind::InOverloadResolution),
            " in overload resolution (INTERNAL ERROR)");
}

//===----------------------------------------------------------------------===//
// Expression values
//===----------------------------------------------------------------------===//

TEST_F(EmitterFixture, KindSetsFollowTheTable) {
  // owned, borrowed, mutable, memory, SSA-carrying, register, address,
  // unresolved; one row per kind from 1 to 13.
  const char *rows[] = {"11000000", "10001100", "10011010", "00000001",
                        "00000001", "01001100", "01011010", "01010000",
                        "10010000", "01011010", "00100000", "00111010",
                        "00111010"};
  // The kind number picks the row, so the order of the enumeration and of the rows must agree.
  for (unsigned kind = 1; kind <= 13; ++kind) {
    // Build a value of each kind through the accessors the emitter uses.
    UValue v;
    auto k = static_cast<UValue::Kind>(kind);
    switch (k) {
    case UValue::Param:
      v = UValue::param(mlir::IntegerAttr::get(i32(), 1));
      break;
    case UValue::ComptimeBorrowedMemory:
    case UValue::ComptimeOwnedMemory:
      v = UValue::comptimeMemory(
          k, makeComptimeMemoryRef(mlir::IntegerAttr::get(i32(), 1), true));
      break;
    // An overload set without candidates is enough, as the questions depend on the kind alone.
    case UValue::OverloadSet:
      v = UValue::overloadSet(llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
          mlir::StringAttr::get(ctx(), "f"), llvm::ArrayRef<DeclNode *>(),
          owner, nullptr));
      break;
    case UValue::Initializer: {
      SyntheticExpr n = node(UValue());
      v = makeInitializerValue(InitializerKind::ListLiteral,
                               CallOperands(CallKind::TypeCall, &n, LValue()));
      break;
    }
    case UValue::DynamicLValue:
      v = UValue::dynamicLValue(makeDiscardPatternLValue(i32(), nullptr));
      break;
    // Register kinds hold the plain value. The kinds left for the default case are memory kinds
    // and need a reference to it.
    case UValue::OwnedRegister:
    case UValue::BorrowedRegister:
      v = UValue::ssa(k, value(i32()));
      break;
    default:
      v = UValue::ssa(k, value(ref(i32())));
      break;
    }
    // Makes sure the accessor kept the kind, otherwise the row would be compared with the wrong
    // value.
    ASSERT_EQ(v.getKind(), k);
    std::string got;
    // The order here must match the legend above the rows. For instance "10001100" reads as owned,
    // SSA-carrying and register.
    for (bool member : {v.isOwned(), v.isBorrowed(), v.isMutable(),
                        v.isMemory(), v.isSSACarrying(), v.isRegister(),
                        v.isMemoryAddress(), v.isUnresolved()})
      got += member ? '1' : '0';
    EXPECT_EQ(got, rows[kind - 1]) << "kind " << kind;
  }
}

// For a value in memory, getType gives the type of the reference, while getTypeInfo gives the type
// of what it refers to.
TEST_F(EmitterFixture, TypesAndPayloads) {
  mlir::Value reference = value(ref(i32()));
  UValue owned = UValue::ssa(UValue::OwnedMemory, reference);
  EXPECT_EQ(owned.getType(), ref(i32()));
  EXPECT_EQ(owned.getTypeInfo(), i32());
  EXPECT_EQ(owned.getOwnedValueType(), i32());

  UValue comptime = UValue::comptimeMemory(
      UValue::ComptimeOwnedMemory,
      makeComptimeMemoryRef(mlir::IntegerAttr::get(i32(), 7), false));
  EXPECT_TRUE(comptime.isMemory());
  // Compile-time memory counts as memory but has no SSA value behind it, so callers must check for
  // null here even when isMemory() holds.
  EXPECT_FALSE(comptime.getMemoryValueOrNull());
  EXPECT_EQ(comptime.getTypeInfo(), i32());

  // A null payload never makes a value.
  EXPECT_TRUE(UValue::ssa(UValue::OwnedRegister, mlir::Value()).isEmpty());
  // A failed lookup can be passed on directly: the result is an empty value and not a value with a
  // null inside.
  EXPECT_TRUE(UValue::param(mlir::TypedAttr()).isEmpty());

  // A type can itself be a compile-time value. getAsType unwraps it again.
  UValue typeValue = UValue::param(getTypeValueAttr(i32()));
  EXPECT_EQ(typeValue.getAsType(), i32());
}

TEST_F(EmitterFixture, ReferencesViewedByMutability) {
  // fromSSAValue picks the kind from the mutability in the reference type: true gives a mutable
  // view, false a borrowed one.
  EXPECT_TRUE(UValue::fromSSAValue(value(ref(i32(), true)))
                  .is(UValue::MutableMemory));
  EXPECT_TRUE(UValue::fromSSAValue(value(ref(i32(), false)))
                  .is(UValue::BorrowedMemory));
  // A mutability that is not a constant gives a read-only view.
  mlir::TypedAttr mutability = LIT::getMutabilityConstant(ctx(), true);
  // Takes its type from a mutability constant, so it can stand where a constant would, but its
  // value is not known.
  auto symbolic = ParamDeclRefAttr::get(
      ctx(), mlir::StringAttr::get(ctx(), "m"), mutability.getType());
  auto originType = LIT::OriginType::get(llvm::cast<mlir::TypedAttr>(
      mlir::Attribute(symbolic)));
  auto origin = ParamDeclRefAttr::get(
      ctx(), mlir::StringAttr::get(ctx(), "o"), originType);
  // The origin is a parameter whose type holds the symbolic mutability, which is how the reference
  // comes to depend on it.
  UValue parametric = UValue::fromSSAValue(
      value(LIT::RefType::get(i32(), origin, mlir::TypedAttr())));
  EXPECT_TRUE(parametric.is(UValue::ParametricBorrowedMemory));
  EXPECT_TRUE(parametric.isBorrowed());
  // Until the parameter is known the value may not be written through, so it has to answer as
  // borrowed and not as mutable.
  EXPECT_FALSE(parametric.isMutable());
}

TEST_F(EmitterFixture, PrintedForms) {
  // The empty value prints a line break of its own; the parameter below does not, but gets the
  // prefix "P: ".
  EXPECT_EQ(print(UValue(), false), "<NULL IR Value>\n");
  EXPECT_EQ(print(UValue::param(mlir::IntegerAttr::get(i32(), 5))),
            "P: 5 : i32");

  DeclNode *candidate = source.session->getDeclResolver().createResolvedDecl(
      nullptr, mlir::IntegerAttr::get(i32(), 1), {}, source.find("x"),
      nullptr);
  // Lists the same candidate three times. The printed count is the length of the list, so repeats
  // are not merged.
  UValue set = UValue::overloadSet(llvm::makeIntrusiveRefCnt<OverloadSetRecord>(
      mlir::StringAttr::get(ctx(), "f"),
      llvm::ArrayRef<DeclNode *>{candidate, candidate, candidate}, owner,
      nullptr));
  // Just the first line is compared; what is printed for the candidates is left open.
  EXPECT_EQ(llvm::StringRef(print(set)).split('\n').first,
            "OverloadSetUValue: \"f\" 3 candidates.");

  SyntheticExpr n = node(UValue());
  CallOperands operands(CallKind::TypeCall, &n, LValue(),
                        {{UValue::param(mlir::IntegerAttr::get(i32(), 1)),
                          &n}});
  // The keyword operand is counted apart from the positional one and printed with its name, "k: 2
  // : i32".
  operands.addOperand(mlir::StringAttr::get(ctx(), "k"),
                      UValue::param(mlir::IntegerAttr::get(i32(), 2)), &n,
                      PassKind::Keyword);
  UValue literal =
      makeInitializerValue(InitializerKind::ListLiteral, operands);
  // `false` leaves out the kind prefix, so the text begins with the form of the literal.
  EXPECT_EQ(print(literal, false), "[ListLiteral]:CallOperands{ 1 pos args, "
                                   "1 kw args\n  1 : i32\n  k: 2 : i32\n}");
}

//===----------------------------------------------------------------------===//
// The emitter
//===----------------------------------------------------------------------===//

TEST_F(EmitterFixture, CheckingModeReportsDynamicValues) {
  ExprEmitter checking = checker(ExprContextKind::InTypeSpecification);
  // Placed at `y`, so the error has to be at column 5.
  SyntheticExpr dynamic =
      node(UValue::ssa(UValue::OwnedRegister, value(i32())), "y");
  EXPECT_FALSE(checking.emitExprAsComptimeValue(
      &dynamic, ExprContextKind::InTypeSpecification));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:5: error: cannot use a dynamic value in type "
                "specification"});

  // Compile-time values flow through; an empty value reports nothing more.
  SyntheticExpr constant = node(UValue::param(mlir::IntegerAttr::get(i32(), 3)));
  EXPECT_EQ(checking.emitExprAsComptimeValue(
                &constant, ExprContextKind::InTypeSpecification),
            mlir::IntegerAttr::get(i32(), 3));
  UValue empty;
  // An empty value means the failure was already reported, so it has to fail without a second
  // message. The count below stays at 1.
  EXPECT_FALSE(checking.probeConversion(empty, &constant,
                                        ExprContextKind::InTypeSpecification));
  EXPECT_EQ(source.diagnostics.size(), 1u);
  // Nothing may be written to the block in checking mode, not even by the calls that succeed.
  EXPECT_TRUE(opNames().empty());
}

// The error type marks a type that already failed to check. Converting to it would only produce
// follow-up errors, so the emitter must treat it as if no type had been asked for and return the
// value as it is.
TEST_F(EmitterFixture, PoisonTypeIsNoRequestedType) {
  ExprEmitter emit = emitter();
  SyntheticExpr n = node(UValue::ssa(UValue::OwnedRegister, value(i32())));
  UValue result = emit.emitExpr(&n, ExprContextKind::InAssignment,
                                source.session->getTypeCheckErrorType());
  EXPECT_TRUE(result.is(UValue::OwnedRegister));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(EmitterFixture, AnonymousTemporaries) {
  ExprEmitter emit = emitter();
  // Owned memory already is a temporary.
  mlir::Value reference = value(ref(i32()));
  SyntheticExpr inMemory =
      node(UValue::ssa(UValue::OwnedMemory, reference));
  // The very same reference is returned, with no copy and no new variable.
  EXPECT_EQ(emit.emitAnonymousTemporary(inMemory.value, &inMemory,
                                        ExprContextKind::InCallArgument),
            reference);
  EXPECT_TRUE(opNames().empty());

  // Register values are stored into a new synthesized variable; two of them
  // carry the same names (the owner is no parameter scope, whose counter
  // would tell their origins apart).
  SyntheticExpr inRegister =
      node(UValue::ssa(UValue::OwnedRegister, value(i32())));
  // A register has no address, so the emitter declares a variable, stores the value in it and
  // returns the reference.
  mlir::Value first = emit.emitAnonymousTemporary(
      inRegister.value, &inRegister, ExprContextKind::InCallArgument);
  mlir::Value second = emit.emitAnonymousTemporary(
      inRegister.value, &inRegister, ExprContextKind::InCallArgument);
  ASSERT_TRUE(first && second);
  // Two calls give two declare-and-store pairs: a temporary is not reused, even for the same
  // value.
  EXPECT_EQ(opNames(), (llvm::SmallVector<std::string>{
                           "lit.var.decl", "lit.ref.store", "lit.var.decl",
                           "lit.ref.store"}));
  // The returned reference is the result of the variable declaration, so its defining op carries
  // the names to compare.
  mlir::Operation *a = first.getDefiningOp(), *b = second.getDefiningOp();
  EXPECT_EQ(a->getAttr("name"), b->getAttr("name"));
  EXPECT_EQ(a->getAttr("paramDecl"), b->getAttr("paramDecl"));
  // The suffix comes from the owner: a backtick, then "0x" for depth 0. No number follows, and the
  // second temporary does not move on to 1.
  EXPECT_EQ(llvm::cast<ParamDeclAttr>(a->getAttr("paramDecl"))
                .getName()
                .getValue(),
            "anonymous*`0x");
  // The origin of a temporary is mutable, so the reference can be written through.
  EXPECT_EQ(LIT::getDesugaredOriginType(
                llvm::cast<LIT::RefType>(first.getType()).getOrigin().getType()),
            LIT::OriginType::get(ctx(), true));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(EmitterFixture, RegistersAndMemoryOrigins) {
  ExprEmitter emit = emitter();
  SyntheticExpr constant = node(UValue::param(mlir::IntegerAttr::get(i32(), 4)));
  // A compile-time value has no SSA value yet, so an op is created that yields the constant.
  mlir::Value loaded = emit.loadIntoRegister(
      constant.value, &constant, ExprContextKind::InCallArgument);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded.getDefiningOp()->getName().getStringRef(),
            "zado.param.constant");

  SyntheticExpr inRegister =
      node(UValue::ssa(UValue::BorrowedRegister, value(i32())), "y");
  // An origin belongs to memory, and a value in a register has none. The result is null and the
  // error is placed at `y`.
  EXPECT_FALSE(emit.getMemoryOrigin(inRegister.value, &inRegister,
                                    ExprContextKind::InRefBinding));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:5: error: value of type '__mlir_type.i32' doesn't have a memory "
                "origin in 'ref' binding"});
}

// Transfers end the use of a variable and hand on its value. The test takes an owned value, a
// variable, an immutable view and checking mode in turn.
TEST_F(EmitterFixture, TransferAndMutability) {
  ExprEmitter emit = emitter();
  LValue none;
  SyntheticExpr owned =
      node(UValue::ssa(UValue::OwnedRegister, value(i32())), "y");
  // The transfer node sits at `+`, column 3, so messages about the transfer itself can be told
  // from those about its operand.
  SyntheticExpr transfer = node(UValue(), "+");
  // Transferring what is already owned succeeds and merely warns. The empty fix-it replaces the
  // operator with nothing.
  EXPECT_TRUE(emit.emitTransfer(&transfer, owned.value, &owned, none));

  // This type is not trivially copied or moved, so the transfer below has to leave a trace in the
  // block.
  mlir::Value variable = value(ref(declaredType()));
  SyntheticExpr place = node(UValue::ssa(UValue::MutableMemory, variable));
  UValue moved = emit.emitTransfer(&transfer, place.value, &place, none);
  EXPECT_TRUE(moved.is(UValue::OwnedMemory));
  // The one op comes from the variable's transfer; the transfer of the owned value before it wrote
  // nothing.
  EXPECT_EQ(opNames(),
            llvm::SmallVector<std::string>{"lit.ownership.use"});

  SyntheticExpr view = node(
      UValue::ssa(UValue::BorrowedMemory, value(ref(declaredType(), false))));
  // Taking the value out would change what the view refers to, so an immutable reference is
  // refused.
  EXPECT_FALSE(emit.emitTransfer(&transfer, view.value, &view, none));

  // requireMutable takes the ending of its message from this destination, hence "in assignment",
  // and reports at the operand, column 1.
  LValue assignment(ExprContextKind::InAssignment);
  EXPECT_FALSE(emit.requireMutable(view.value, &view, assignment));

  ExprEmitter checking = checker(ExprContextKind::InTypeSpecification);
  // Uses the same variable that was moved above without trouble. Checking mode alone makes it
  // fail.
  EXPECT_FALSE(checking.emitTransfer(&transfer, place.value, &place, none));

  // The messages come in the order of the calls. The first is a warning, and the call it belongs
  // to succeeded.
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:3: warning: transfer from an owned value has no effect "
                "and can be removed [fix-it '']",
                "1:3: error: cannot transfer out of immutable reference",
                "1:1: error: expression must be mutable in assignment",
                "1:3: error: cannot transfer a value in a parameter context "
                "in type specification"}));
}

// Synthesizing a destination would create a variable, which needs a builder. Without one the call
// has to fail with a message and return an empty result.
TEST_F(EmitterFixture, SynthesizingInCheckingModeFails) {
  ExprEmitter checking = checker(ExprContextKind::InDecorator);
  LValue dest(ExprContextKind::InDecorator);
  EXPECT_FALSE(dest.synthesize(source.find("y"), i32(), false, true,
                               checking));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:5: error: cannot synthesize lvalue of register-passable "
                "type '__mlir_type.i32' in decorator"});
}

// A variable that is declared but never receives its initial value must not keep its declared
// type, or later uses would be checked as if it were valid.
TEST_F(EmitterFixture, UnfilledVariablesGetThePoisonType) {
  ExprEmitter emit = emitter();
  mlir::Operation *decl = emit.emitVarDecl(
      "v", i32(), emit.getLoc(source.find("x")), LIT::VarDeclKind::var);
  // Ties the destination to the declaration, so that finalize can change the op it belongs to.
  LValue dest = LValue::newVar(decl, ExprContextKind::InVarInitializer);
  dest.finalize(emit);
  // The destination is used up by finalize and no longer refers to the variable.
  EXPECT_TRUE(dest.is(LValue::NoDest));
  // The op was created with i32. Its result type is changed in place to a reference to the error
  // type.
  EXPECT_EQ(llvm::cast<LIT::RefType>(decl->getResult(0).getType())
                .getElementType(),
            source.session->getTypeCheckErrorType());
}

// The discard pattern can be written but not read.
TEST_F(EmitterFixture, DiscardPattern) {
  ExprEmitter emit = emitter();
  SyntheticExpr underscore = node(UValue(), "y");
  // The pattern remembers this node, so the read error is placed at `y`, although read() gets no
  // position.
  UValue discard = UValue::dynamicLValue(
      makeDiscardPatternLValue(i32(), &underscore));
  LValue dest;
  EXPECT_FALSE(discard.getDynamicLValue()->read(dest, emit));
  SyntheticExpr written =
      node(UValue::ssa(UValue::OwnedRegister, value(i32())));
  EXPECT_TRUE(
      discard.getDynamicLValue()->write(written.value, &written, emit));
  // Writing stores nothing, but the value still has to be used up, and this op does that. The
  // failed read wrote no op.
  EXPECT_EQ(opNames(),
            llvm::SmallVector<std::string>{"lit.ownership.use"});
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:5: error: cannot read from discard pattern '_'"});
  EXPECT_EQ(print(discard), "DLV discard pattern, type=i32");
}

TEST_F(EmitterFixture, SyntheticNodesDumpTheirValueWithoutKindPrefix) {
  // A dump normally shows the kind, as in "P: 1 : i32"; inside a synthetic node the value stands
  // alone.
  SyntheticExpr synthetic =
      node(UValue::param(mlir::IntegerAttr::get(i32(), 1)));
  EXPECT_EQ(synthetic.dumpToString(), "Synthetic { 1 : i32 }\n");
}

//===----------------------------------------------------------------------===//
// Parameter binders of a session
//===----------------------------------------------------------------------===//

TEST(SessionParamBinderTest, BindsByNameWithTheSessionEvaluator) {
  SourceFixture source("x\n");
  mlir::MLIRContext *ctx = &source.context;
  mlir::Type i32 = mlir::IntegerType::get(ctx, 32);
  auto name = [&](llvm::StringRef text) {
    return mlir::StringAttr::get(ctx, text);
  };
  mlir::TypedAttr seven = mlir::IntegerAttr::get(i32, 7);
  mlir::TypedAttr refA = ParamDeclRefAttr::get(ctx, name("a"), i32);
  mlir::TypedAttr refB = ParamDeclRefAttr::get(ctx, name("b"), i32);

  // More declarations than values: only the first is bound.
  ParamBinder binder = source.session->makeParamBinder(
      {ParamDeclAttr::get(ctx, name("a"), i32),
       ParamDeclAttr::get(ctx, name("b"), i32)},
      {seven});
  // Has nothing to bind, but gets the same evaluator as the other binder.
  ParamBinder empty = source.session->makeParamBinder();
  EXPECT_TRUE(binder.getEvaluator());
  EXPECT_EQ(binder.getEvaluator(), empty.getEvaluator());
  EXPECT_EQ(binder.substituteTypedAttr(refA), seven);
  // `b` was declared without a value, so references to it stay as they are instead of failing.
  EXPECT_EQ(binder.substituteTypedAttr(refB), refB);
  EXPECT_EQ(empty.substituteTypedAttr(refA), refA);
}

//===----------------------------------------------------------------------===//
// Binding operands to an argument list
//===----------------------------------------------------------------------===//

struct Pog {
  const char *name;
  PassingKind passing;
  // Says whether the entry takes one operand or gathers several, as `*args` or `**kwargs` do.
  VariadicKind variadic = VariadicKind::not_vararg;
  bool hasDefault = false;
};
// One operand of the call. In the tables `{nullptr}` is a positional operand and `{"a"}` passes
// the keyword `a`.
struct Operand {
  const char *keyword; // null: positional
  // Has an effect on operands without keyword only, as the test passes keyword operands as
  // PassKind::Keyword in any case.
  PassKind pass = PassKind::Positional;
};
// One call to check: the declared entries, the operands passed and the expected outcome.
struct BindingCase {
  const char *label;
  std::vector<Pog> pogs;
  std::vector<Operand> operands;
  // Parameters may be left to inference, so a missing one is no error, and messages say
  // "parameter" instead of "argument".
  bool isParameterBinding;
  /// Empty when the binding succeeds.
  const char *error;
  // Positions, in the operand list, of the keyword operands that a `**kwargs` entry takes.
  std::vector<size_t> extraKeywords = {};
};

class ArgumentBindingTest : public ::testing::TestWithParam<BindingCase> {};

// Runs one table entry: builds the argument list and the operands, checks the binding, then
// compares the result, the first message and the extra keywords.
TEST_P(ArgumentBindingTest, Binds) {
  const BindingCase &c = GetParam();
  SourceFixture source("f(a, b)\n");
  mlir::MLIRContext *ctx = &source.context;
  mlir::Type i32 = mlir::IntegerType::get(ctx, 32);
  llvm::SmallVector<PogMetadataAttr> pogs;
  // The default value is an arbitrary 0. Whether there is one decides if the argument may be
  // missing.
  for (const Pog &pog : c.pogs)
    pogs.push_back(PogMetadataAttr::get(
        ctx, mlir::StringAttr::get(ctx, pog.name), pog.passing, pog.variadic,
        pog.hasDefault ? mlir::TypedAttr(mlir::IntegerAttr::get(i32, 0))
                       : mlir::TypedAttr(),
        {}));
  auto list = PogListAttr::get(ctx, pogs, {}, 0);

  // `a` stands at column 3 of the text, so every expected error begins with "1:3".
  llvm::SMLoc loc = source.find("a");
  // All operands share this value and node. The cases therefore differ in how operands are passed
  // and not in what they are.
  SyntheticExpr n(UValue::param(mlir::IntegerAttr::get(i32, 1)),
                  LocRange(loc, loc));
  CallOperands operands(CallKind::DirectCall, &n, LValue());
  for (const Operand &operand : c.operands)
    operands.addOperand(operand.keyword
                            ? mlir::StringAttr::get(ctx, operand.keyword)
                            : mlir::StringAttr(),
                        n.value, &n,
                        operand.keyword ? PassKind::Keyword : operand.pass);

  // Keeps the diagnostic alive beyond the callback, because the checker adds its text to the
  // reference it gets back.
  std::optional<ParserDiagnostic> diagnostic;
  llvm::SmallVector<size_t> extra;
  bool ok = checkArgumentBinding(
      operands, list, c.isParameterBinding, extra,
      [&]() -> ParserDiagnostic & {
        return diagnostic.emplace(source.session->emitError(loc, ""));
      });
  // Ends the diagnostic before the collected messages are read; a message still being built is not
  // among them.
  diagnostic.reset();
  // An empty error text stands for success, so `ok` must be true exactly when the first character
  // is the terminator.
  EXPECT_EQ(ok, !*c.error) << c.label;
  if (*c.error)
    ASSERT_FALSE(source.diagnostics.empty()) << c.label;
  // Compares the first message alone, as notes may follow an error.
  std::string got =
      source.diagnostics.empty() ? "" : source.diagnostics.front();
  EXPECT_EQ(got, *c.error ? std::string("1:3: error: ") + c.error : "")
      << c.label;
  // Checked for failing cases too, where no extra keywords are expected.
  EXPECT_EQ(std::vector<size_t>(extra.begin(), extra.end()), c.extraKeywords)
      << c.label;
}

using PK = PassingKind;
using VK = VariadicKind;
// In the `**kwargs` case the operands are one positional and `z`; no entry is named `z`, so its
// position 1 is reported as extra. In the case with the unnamed entry two operands fill entries 0
// and 1, and the third is named by its position counted from 0, "#2". The binding of `{a, k}`
// without operands succeeds because it binds parameters.
INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentBindingTest,
    ::testing::Values(
        BindingCase{"parameter binding may leave parameters to inference",
                    {{"a", PK::pos_or_kw}, {"k", PK::kw}},
                    {},
                    true,
                    ""},
        BindingCase{"inferred after positional",
                    {{"T", PK::inferred}, {"a", PK::pos_or_kw}},
                    {{nullptr}, {"T"}},
                    false,
                    "inferred parameter passed out of order: T"},
        BindingCase{"inferred names first and in order",
                    {{"T", PK::inferred}, {"U", PK::inferred},
                     {"a", PK::pos_or_kw}},
                    {{"T"}, {"U"}, {nullptr}},
                    false,
                    ""},
        BindingCase{"keyword taken by **kwargs",
                    {{"a", PK::pos_or_kw}, {"kw", PK::kw, VK::kw_vararg}},
                    {{nullptr}, {"z"}},
                    false,
                    "",
                    {1}},
        BindingCase{"unknown keyword",
                    {{"a", PK::pos_or_kw}},
                    {{nullptr}, {"z"}},
                    false,
                    "unknown keyword argument: z"},
        BindingCase{"unknown keyword of a parameter binding",
                    {{"a", PK::pos_or_kw}},
                    {{"z"}},
                    true,
                    "unknown keyword parameter: z"},
        BindingCase{"variadic takes any number",
                    {{"a", PK::pos_or_kw}, {"rest", PK::pos, VK::pos_vararg}},
                    {{nullptr}, {nullptr}, {nullptr}, {nullptr}},
                    false,
                    ""},
        BindingCase{"one positional too many",
                    {{"a", PK::pos_or_kw}},
                    {{nullptr}, {nullptr}},
                    false,
                    "expected at most 1 positional argument, got 2"},
        BindingCase{"missing unnamed positional-only",
                    {{"a", PK::pos}, {"b", PK::pos}, {"", PK::pos}},
                    {{nullptr}, {nullptr}},
                    false,
                    "missing required positional argument: (positional-only "
                    "arg #2)"},
        BindingCase{"defaulted positional may be missing",
                    {{"a", PK::pos_or_kw}, {"b", PK::pos_or_kw, VK::not_vararg,
                                            true}},
                    {{nullptr}},
                    false,
                    ""},
        BindingCase{"both positional and keyword",
                    {{"a", PK::pos_or_kw}},
                    {{nullptr}, {"a"}},
                    false,
                    "argument passed both as positional and keyword operand: "
                    "a"},
        BindingCase{"both positional and keyword parameter",
                    {{"a", PK::pos_or_kw}},
                    {{nullptr}, {"a"}},
                    true,
                    "parameter passed both as positional and keyword "
                    "operand: a"},
        BindingCase{"positional-only by keyword",
                    {{"a", PK::pos}},
                    {{"a"}},
                    false,
                    "positional-only argument passed as keyword operand: a"},
        BindingCase{"missing keyword-only",
                    {{"a", PK::pos_or_kw}, {"k", PK::kw}},
                    {{nullptr}},
                    false,
                    "missing required keyword-only argument: k"}),
    [](const ::testing::TestParamInfo<BindingCase> &info) {
      // GoogleTest accepts only letters, digits and underscores in such names. The labels contain
      // spaces, so the index is used and the label is printed on failure.
      return "case" + std::to_string(info.index);
    });

// A failed binding with a splat operand gets a second message that points to the splat as a likely
// reason.
TEST(ArgumentBindingNoteTest, SplatOperandsGetANote) {
  SourceFixture source("f(*a)\n");
  mlir::MLIRContext *ctx = &source.context;
  // The list is empty, so a single operand is already one too many: at most 0, got 1.
  auto list = PogListAttr::get(ctx, {}, {}, 0);
  llvm::SMLoc loc = source.find("a");
  SyntheticExpr n(UValue::param(mlir::IntegerAttr::get(
                      mlir::IntegerType::get(ctx, 32), 1)),
                  LocRange(loc, loc));
  CallOperands operands(CallKind::DirectCall, &n, LValue());
  // The splat is passed as a single operand without a keyword and counts as one positional
  // operand.
  operands.addOperand({}, n.value, &n, PassKind::Star);
  std::optional<ParserDiagnostic> diagnostic;
  llvm::SmallVector<size_t> extra;
  EXPECT_FALSE(checkArgumentBinding(
      operands, list, false, extra, [&]() -> ParserDiagnostic & {
        return diagnostic.emplace(source.session->emitError(loc, ""));
      }));
  diagnostic.reset();
  ASSERT_EQ(source.diagnostics.size(), 2u);
  EXPECT_EQ(source.diagnostics[0],
            "1:4: error: expected at most 0 positional arguments, got 1");
  // Both messages stand at column 4, where `a` follows the star. The wording after "supported" is
  // left open.
  EXPECT_TRUE(llvm::StringRef(source.diagnostics[1])
                  .starts_with("1:4: note: '*' splat is only supported"));
}

//===----------------------------------------------------------------------===//
// Conditions, indices and the statements' lowering
//===----------------------------------------------------------------------===//

TEST_F(EmitterFixture, BooleansAndIndicesNeedNoMethodCall) {
  ExprEmitter e = emitter();
  mlir::Type boolean = SIMDType::getScalarBool(ctx());
  mlir::Value flag = value(boolean);
  SyntheticExpr n = node(UValue::ssa(UValue::OwnedRegister, flag));
  UValue condition =
      e.convertToCondition(n.value, &n, ExprContextKind::InBooleanCondition);
  // Comparing with `flag` itself shows that the value was passed through and not converted to an
  // equal one.
  EXPECT_EQ(condition.getRegisterValueOrNull(), flag);

  mlir::Value index = value(mlir::IndexType::get(ctx()));
  SyntheticExpr m = node(UValue::ssa(UValue::OwnedRegister, index));
  EXPECT_EQ(e.convertToIndex(m.value, &m, ExprContextKind::InSubscript)
                .getRegisterValueOrNull(),
            index);
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(EmitterFixture, OtherValuesGoThroughTheirMethods) {
  // A type without the method is named with it.
  ExprEmitter e = emitter();
  // An i32 is neither a boolean nor an index, so both conversions look for a method, and a builtin
  // type has none.
  SyntheticExpr n = node(UValue::ssa(UValue::OwnedRegister, value(i32())));
  EXPECT_FALSE(
      e.convertToCondition(n.value, &n, ExprContextKind::InBooleanCondition));
  EXPECT_FALSE(e.convertToIndex(n.value, &n, ExprContextKind::InSubscript));
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:1: error: '__mlir_type.i32' does not implement the "
                "'__bool__' method",
                "1:1: error: '__mlir_type.i32' does not implement the "
                "'__mlir_index__' method"}));
}

// emitCondition writes the condition for run time, and evaluateComptimeCondition looks for its
// compile-time value. Both get a constant and a run-time flag.
TEST_F(EmitterFixture, LoweringOfStatementConditions) {
  // Every session lowers its statements' expressions through the emitter.
  ASSERT_EQ(source.session->getExpressionLowering(),
            &getEmitterExpressionLowering());
  ExpressionLowering &lowering = getEmitterExpressionLowering();

  // A constant condition is loaded and reported as constant.
  mlir::OpBuilder builder = bodyBuilder();
  SyntheticExpr constant = node(UValue::param(SIMDAttr::getScalar(ctx(), 0)));
  mlir::FailureOr<ExpressionLowering::Condition> emitted =
      lowering.emitCondition(builder, owner, &constant);
  ASSERT_TRUE(mlir::succeeded(emitted));
  // The caller learns that the condition is known to be false, although a value was emitted for it
  // as well.
  EXPECT_EQ(emitted->constant, std::optional<bool>(false));
  ASSERT_TRUE(emitted->value);
  EXPECT_EQ(emitted->value.getDefiningOp()->getName().getStringRef(),
            "zado.param.constant");

  // A run-time value is not constant; at compile time it has no value.
  mlir::Value flag = value(SIMDType::getScalarBool(ctx()));
  SyntheticExpr dynamic = node(UValue::ssa(UValue::OwnedRegister, flag));
  emitted = lowering.emitCondition(builder, owner, &dynamic);
  ASSERT_TRUE(mlir::succeeded(emitted));
  EXPECT_EQ(emitted->value, flag);
  // No constant means unknown until run time and must not be taken for false.
  EXPECT_FALSE(emitted->constant);
  // There are three outcomes: failure, success with a null attribute when the value is known only
  // at run time, and success with the value. A caller has to check the attribute as well as the
  // result.
  mlir::FailureOr<mlir::TypedAttr> comptime =
      lowering.evaluateComptimeCondition(owner, &dynamic);
  ASSERT_TRUE(mlir::succeeded(comptime));
  EXPECT_FALSE(*comptime);

  comptime = lowering.evaluateComptimeCondition(owner, &constant);
  ASSERT_TRUE(mlir::succeeded(comptime));
  // The attribute is returned itself, without an op that loads it.
  EXPECT_EQ(*comptime, SIMDAttr::getScalar(ctx(), 0));

  // A failed condition fails after its report.
  SyntheticExpr empty = node(UValue());
  EXPECT_TRUE(mlir::failed(lowering.emitCondition(builder, owner, &empty)));
  // The empty value stands for an error reported earlier, so the failure adds no message of its
  // own.
  EXPECT_TRUE(source.diagnostics.empty());
}

// makeBranchConstraint turns a branch condition into the proposition that holds inside the branch,
// negated for the branch taken when the condition is false.
TEST_F(EmitterFixture, BranchConstraintsAreNormalisedPropositions) {
  ExpressionLowering &lowering = getEmitterExpressionLowering();
  mlir::Type boolean = SIMDType::getScalarBool(ctx());
  auto param = [&](llvm::StringRef name) -> mlir::TypedAttr {
    return ParamDeclRefAttr::get(ctx(), mlir::StringAttr::get(ctx(), name),
                                 boolean);
  };
  mlir::TypedAttr c = param("c"), x = param("x");
  // Constants 1 and 0 are used to see whether a negation is worked out at once.
  mlir::TypedAttr yes = SIMDAttr::getScalar(ctx(), 1);
  mlir::TypedAttr no = SIMDAttr::getScalar(ctx(), 0);
  mlir::Location loc = mlir::UnknownLoc::get(ctx());
  auto proposition = [&](mlir::TypedAttr condition, bool negate) {
    auto constraint = llvm::cast<ConstraintAttr>(
        lowering.makeBranchConstraint(condition, loc, negate));
    return constraint.getProposition();
  };
  EXPECT_EQ(proposition(c, false), c);
  // The negation of a constant is folded: true becomes the constant false and not a `not` around
  // it.
  EXPECT_EQ(proposition(yes, true), no);
  // A parameter has no known value, so here the `not` stays.
  EXPECT_EQ(proposition(c, true), ParamOperatorAttr::getNot(c));
  // `c and x`, emitted as a selection, reads as a conjunction.
  EXPECT_EQ(stripSugarAttr(proposition(ParamOperatorAttr::get(
                                           POC::cond, {c, x, c}),
                                       false),
                           /*aliasesOnly=*/false),
            ParamOperatorAttr::get(POC::and_, {x, c}));
}

} // namespace
