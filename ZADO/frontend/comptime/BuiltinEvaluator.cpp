//===- BuiltinEvaluator.cpp - Running builtin bodies at compile time -------===//
//
// The evaluator walks the body of an `@always_inline("builtin")` function
// once per call, mapping every operation to the attribute expression that
// means the same. It computes nothing itself: the builders of those
// expressions fold what is constant, so wrap-around, division by zero and
// shift amounts behave exactly as the operators do everywhere else. Local
// variables, references to their fields and two-way conditionals are
// followed here, on values; the evaluator never writes IR.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/comptime/BuiltinEvaluator.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITTraitFacts.h"
#include "ZADO/dialects/pop/POPLiterals.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/CheckedBuild.h"
#include "ZADO/support/config/Version.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace V;
using namespace V::ZADO;

namespace {

/// How one evaluation treats the compile-time assertions of the bodies it
/// runs, and what it found.
struct BuiltinAssertions {
  enum Mode {
    /// Each assertion must hold for the evaluation to give a value; one
    /// that is false is reported at the outermost call.
    Check,
    /// Only a false assertion stops the evaluation, reported at the
    /// outermost call; one the values leave open is passed over (a
    /// run-time call, whose open assertions elaboration checks).
    Probe,
    /// Assertions are passed over (the definition check).
    Skip,
  };
  Mode mode;
  mlir::Location callLoc;
  bool refuted = false;
  /// An assertion evaluated to anything but true: one the values leave
  /// open, or one false in a branch that may not be taken.
  bool undecided = false;
  /// The outermost body ran past the last operation that may hold or reach
  /// an assertion, where a probe ends: what follows decides nothing.
  bool finished = false;
};

/// What evaluating one operation gave: failure, or success with a value
/// that may be null (declarations, stores and builders that built nothing).
struct Outcome {
  bool succeeded = false;
  mlir::TypedAttr value;

  static Outcome failure() { return {}; }
  static Outcome success(mlir::TypedAttr value = {}) { return {true, value}; }
};

class BuiltinEvaluator {
public:
  BuiltinEvaluator(ParserSession &session, bool emitDiagnostics,
                   BuiltinAssertions &assertions)
      : session(session), binder(session.makeParamBinder()),
        emitDiagnostics(emitDiagnostics), assertions(assertions) {}

  /// With \p untilAssertionsDecided (a probe's outermost call), the body
  /// stops after the last operation that may assert.
  mlir::TypedAttr evaluateCall(llvm::ArrayRef<mlir::TypedAttr> operands,
                               mlir::Location loc,
                               bool untilAssertionsDecided = false);

private:
  ParserDiagnostic emitError(mlir::Location loc);
  /// Reports \p op as outside what a builtin body may hold; a failure.
  Outcome unsupported(mlir::Operation *op);
  mlir::TypedAttr resolveOperand(mlir::Value value);
  mlir::TypedAttr operand(mlir::Operation *op, unsigned index) {
    return resolveOperand(op->getOperand(index));
  }
  mlir::Type substitutedResultType(mlir::Operation *op) {
    return substitute(op->getResult(0).getType());
  }
  mlir::Type substitute(mlir::Type type) {
    mlir::Type substituted = binder.substituteType(type, 0);
    return substituted ? substituted : type;
  }

  Outcome evaluateOp(mlir::Operation *op);
  Outcome evaluateIndexOp(mlir::Operation *op);
  Outcome evaluatePOPOp(mlir::Operation *op);
  Outcome evaluateCallOp(LIT::CallOp call);
  Outcome evaluateAssertion(ParamAssertOp assertion);
  bool holdsAsLiteralComparisons(mlir::TypedAttr cond);
  POP::IntLiteralAttr getBoundLiteral(mlir::TypedAttr operand);
  mlir::TypedAttr convertBoundLiteral(mlir::TypedAttr value);
  Outcome declareVariable(LIT::VarDeclOp decl);
  Outcome evaluateConditional(mlir::Operation *op, mlir::TypedAttr condition);
  Outcome evaluateBranch(mlir::Region &region, bool paramYield);
  mlir::TypedAttr loadThroughRef(mlir::Value ref);
  bool storeThroughRef(mlir::TypedAttr value, mlir::Value ref);

  ParserSession &session;
  ParamBinder binder;
  bool emitDiagnostics;
  BuiltinAssertions &assertions;
  /// How many conditional branches the evaluation is inside: both
  /// branches run, so an assertion there may belong to the one not taken.
  unsigned branchDepth = 0;
  /// The values of the body's arguments and results. Most builtin bodies
  /// are a few operations long: their values stay inline, with no table
  /// allocated per call.
  llvm::SmallDenseMap<mlir::Value, mlir::TypedAttr, 8> values;
  llvm::SmallDenseMap<mlir::Value, mlir::TypedAttr, 4> slots;
};

} // namespace

//===----------------------------------------------------------------------===//
// Checked builders
//===----------------------------------------------------------------------===//

// The operands come from a body the verifier accepted, but after
// substitution a value may no longer have the type its operation expects;
// such a build gives no value (reported at its first use) instead of
// tripping a builder's assertion.

/// The operator \p opcode over \p operands, of \p type or of the type the
/// operator infers; null when the operands do not fit it.
static mlir::TypedAttr buildOperator(POC opcode,
                                     llvm::ArrayRef<mlir::TypedAttr> operands,
                                     mlir::Type type = {}) {
  if (operands.empty() || llvm::is_contained(operands, mlir::TypedAttr()))
    return {};
  mlir::MLIRContext *context = operands.front().getContext();
  if (!type) {
    V::ErrorOr<mlir::Type> inferred =
        ParamOperatorAttr::inferResultType(opcode, operands);
    if (!inferred.hasValue() || !*inferred)
      return {};
    type = *inferred;
  }
  QuietEmitter quiet(context);
  if (mlir::failed(ParamOperatorAttr::verify(quiet, opcode, operands, type)))
    return {};
  return ParamOperatorAttr::getWithType(opcode, operands, type);
}

/// `AttrT::get(context, args...)` when the attribute's verifier accepts the
/// arguments, else null.
template <typename AttrT, typename... Args>
static mlir::TypedAttr buildVerified(mlir::MLIRContext *context,
                                     Args... args) {
  QuietEmitter quiet(context);
  if (mlir::failed(AttrT::verify(quiet, args...)))
    return {};
  return AttrT::get(context, args...);
}

static mlir::TypedAttr buildSIMDSplat(mlir::TypedAttr scalar,
                                      mlir::Type type) {
  auto simd = llvm::dyn_cast<SIMDType>(type);
  if (!simd)
    return {};
  QuietEmitter quiet(type.getContext());
  if (mlir::failed(SIMDSplatAttr::verify(quiet, scalar, simd)))
    return {};
  return SIMDSplatAttr::getFolded(scalar, simd);
}

static mlir::TypedAttr buildCastToBuiltin(mlir::TypedAttr value,
                                          mlir::Type type) {
  if (value.getType() == type)
    return value;
  QuietEmitter quiet(type.getContext());
  if (mlir::failed(CastToBuiltinAttr::verify(quiet, value, type)))
    return {};
  return castParamToType(value, type);
}

/// `Int` holding \p number: the one-lane SIMD constant of the signed
/// machine-word DType.
static mlir::TypedAttr buildVersionConstant(mlir::MLIRContext *context,
                                            uint32_t number) {
  mlir::TypedAttr dtype = DTypeConstantAttr::get(context, DType(DTypeCodes::Index));
  SIMDType type = SIMDType::get(1, dtype);
  return SIMDAttr::getSplat(
      SIMDElementValue::fromInt64(int64_t(int32_t(number)), DTypeCodes::Index),
      type);
}

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

static DeclNode *findDeclForSymbol(ParserSession &session,
                                   mlir::SymbolRefAttr symbol) {
  DeclResolver &resolver = session.getDeclResolver();
  if (DeclNode *decl = resolver.findDeclBySymbol(symbol))
    return decl;
  return resolver.lookupFunctionDeclBySymbol(symbol);
}

ParserDiagnostic BuiltinEvaluator::emitError(mlir::Location loc) {
  ParserDiagnostic diagnostic =
      session.emitError(loc, "'@always_inline(\"builtin\")' ");
  if (!emitDiagnostics)
    diagnostic.deactivate();
  return diagnostic;
}

Outcome BuiltinEvaluator::unsupported(mlir::Operation *op) {
  emitError(op->getLoc()) << "does not support MLIR operation "
                          << op->getName().getStringRef();
  return Outcome::failure();
}

/// Whether evaluating \p op may evaluate an assertion: it is one, holds
/// regions, or calls a body.
static bool mayReachAssertion(mlir::Operation &op) {
  return llvm::isa<ParamAssertOp, LIT::CallOp>(op) || op.getNumRegions() != 0;
}

mlir::TypedAttr
BuiltinEvaluator::evaluateCall(llvm::ArrayRef<mlir::TypedAttr> operands,
                               mlir::Location loc,
                               bool untilAssertionsDecided) {
  auto callee = operands.empty()
                    ? SymbolConstantAttr()
                    : llvm::dyn_cast<SymbolConstantAttr>(operands.front());
  if (!callee) {
    emitError(loc) << "only supports direct calls";
    return {};
  }
  // A symbol without a function declaration is nothing this evaluator can
  // run; the caller keeps the call unevaluated.
  DeclNode *decl = findDeclForSymbol(session, callee.getSymbol());
  auto fn = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                 : LIT::FnOp();
  if (!fn)
    return {};
  auto isBuiltin = [&] {
    return fn.getInlineLevel() == InlineLevel::always_inline_builtin;
  };
  if (!isBuiltin()) {
    emitError(loc) << "only supports calls to other "
                      "'@always_inline(\"builtin\")' functions";
    return {};
  }
  // Completing the callee runs its own definition check, which demotes it
  // when its body cannot be evaluated.
  if (!session.getDeclResolver().resolveDecl(decl, DeclNode::Complete,
                                             llvm::SMLoc()) ||
      !isBuiltin())
    return {};
  // A callee reached again while its evaluation is under way would recurse
  // without end (its definition check, which reports recursion, does not
  // run for functions read from precompiled modules).
  if (!session.builtinEvaluations.insert(fn).second) {
    emitError(loc) << "does not support recursion";
    return {};
  }
  auto done = llvm::scope_exit([&] { session.builtinEvaluations.erase(fn); });

  llvm::SmallVector<ParamDeclAttr> paramDecls =
      fn.collectVisibleParamDecls(/*includeImplicitOrigins=*/false);
  llvm::ArrayRef<mlir::TypedAttr> paramValues = callee.getParamValues();
  for (size_t i = 0, e = std::min(paramDecls.size(), paramValues.size());
       i != e; ++i)
    binder.bindName(paramDecls[i].getName(), paramValues[i]);

  mlir::Block &body = fn.getBodyRegion().front();
  llvm::ArrayRef<mlir::TypedAttr> arguments = operands.drop_front();
  auto generator = llvm::dyn_cast<FuncTypeGeneratorType>(fn.getFuncTypeGenerator());
  llvm::ArrayRef<uint32_t> conventions;
  if (generator)
    conventions = generator.getFuncType().getArgConventions();
  for (size_t i = 0, e = std::min({arguments.size(), conventions.size(),
                                   size_t(body.getNumArguments())});
       i != e; ++i) {
    mlir::BlockArgument argument = body.getArgument(i);
    if (conventions[i] != uint32_t(ArgConvention::read)) {
      emitError(argument.getLoc()) << "does not support this argument "
                                      "convention";
      return {};
    }
    if (!arguments[i] ||
        arguments[i].getType() != substitute(argument.getType())) {
      emitError(argument.getLoc()) << "argument type mismatch";
      return {};
    }
    values[argument] = arguments[i];
  }

  mlir::Operation *lastAsserting = nullptr;
  if (untilAssertionsDecided)
    for (mlir::Operation &op : body)
      if (mayReachAssertion(op))
        lastAsserting = &op;
  for (mlir::Operation &op : body) {
    if (auto ret = llvm::dyn_cast<LIT::ReturnOp>(op))
      if (ret->getNumOperands() == 1)
        return resolveOperand(ret->getOperand(0));
    // The body's end marker closes a body that returned nothing.
    if (llvm::isa<LIT::EndFnOp>(op))
      return {};
    Outcome outcome = evaluateOp(&op);
    if (!outcome.succeeded)
      return {};
    if (outcome.value)
      values[op.getResult(0)] = outcome.value;
    if (&op == lastAsserting) {
      assertions.finished = true;
      return {};
    }
  }
  return {};
}

Outcome BuiltinEvaluator::evaluateCallOp(LIT::CallOp call) {
  mlir::TypedAttr callee = binder.substituteTypedAttr(call.getCallee());
  if (auto constant = llvm::dyn_cast_or_null<SymbolConstantAttr>(callee)) {
    DeclNode *decl = findDeclForSymbol(session, constant.getSymbol());
    if (decl && session.getDeclResolver().isResolving(decl)) {
      emitError(call.getLoc()) << "does not support recursion";
      return Outcome::failure();
    }
  }
  llvm::SmallVector<mlir::TypedAttr, 4> operands{callee};
  for (mlir::Value argument : call.getArgs()) {
    mlir::TypedAttr value = resolveOperand(argument);
    if (!value)
      return Outcome::failure();
    operands.push_back(value);
  }
  // Nested calls always speak: their errors are in another function's
  // body, which no caller's silence covers. Their assertions are the
  // outermost call's. A probe only looks for false assertions.
  BuiltinEvaluator nested(
      session,
      /*emitDiagnostics=*/assertions.mode != BuiltinAssertions::Probe,
      assertions);
  mlir::TypedAttr result = nested.evaluateCall(operands, call.getLoc());
  return result ? Outcome::success(result) : Outcome::failure();
}

Outcome BuiltinEvaluator::evaluateAssertion(ParamAssertOp assertion) {
  // The definition check runs over unknown values, which decide nothing.
  if (assertions.mode == BuiltinAssertions::Skip)
    return Outcome::success();
  if (holdsAsLiteralComparisons(assertion.getCond()))
    return Outcome::success();
  mlir::TypedAttr cond = binder.substituteTypedAttr(assertion.getCond());
  std::optional<bool> truth = LIT::getConstantTruth(cond);
  if (truth == true)
    return Outcome::success();
  assertions.undecided = true;
  // An assertion the values leave open, or one in a branch that may not be
  // taken, stops the evaluation without a word: the call stays a call,
  // and the assertion is checked once its values are known.
  if (!truth || branchDepth != 0 || assertions.refuted)
    return assertions.mode == BuiltinAssertions::Probe ? Outcome::success()
                                                       : Outcome::failure();
  assertions.refuted = true;
  if (session.quietRefutations)
    return Outcome::failure();
  mlir::TypedAttr message = binder.substituteTypedAttr(assertion.getMessage());
  if (message)
    message = stripSugarAttr(message, /*aliasesOnly=*/false);
  std::string text;
  if (auto string = llvm::dyn_cast_or_null<mlir::StringAttr>(message)) {
    text = string.getValue().str();
  } else if (message) {
    llvm::raw_string_ostream os(text);
    message.print(os);
  }
  ParserDiagnostic diagnostic =
      session.emitError(assertions.callLoc, "constraint failed: " + text);
  diagnostic.attachNote(assertion.getLoc()) << "assertion declared here";
  return Outcome::failure();
}

// A conversion of an integer literal asserts that the value is in the
// target's range: a conjunction of comparisons of the value with the bounds.
// Substituting the value rebuilds every node of the condition only to fold
// each to a constant (the comparisons to `i1`, their casts to `Bool`, the
// conjunction to true), which cost as much as the rest of a new literal's
// conversion, while true is all the evaluation reads of the result. So the
// comparisons are decided here first, with the builder's own arithmetic, for
// exactly the form whose substitution folds so: every comparison has a
// parameter bound to a literal of its declared type on one side and a
// literal or another such parameter on the other. Any other form, or a
// comparison that fails, takes the substitution, which also gives a false
// assertion's message.
bool BuiltinEvaluator::holdsAsLiteralComparisons(mlir::TypedAttr cond) {
  if (auto conjunction = llvm::dyn_cast<ParamOperatorAttr>(cond))
    return conjunction.getOpcode() == POC::and_ &&
           isScalarBoolSIMD(conjunction.getType()) &&
           !conjunction.getOperands().empty() &&
           llvm::all_of(conjunction.getOperands(), [&](mlir::TypedAttr part) {
             return holdsAsLiteralComparisons(part);
           });
  auto cast = llvm::dyn_cast<CastFromBuiltinAttr>(cond);
  auto comparison = cast ? llvm::dyn_cast<POP::IntLiteralCmpAttr>(cast.getArg())
                         : POP::IntLiteralCmpAttr();
  if (!comparison || !isScalarBoolSIMD(cast.getType()) ||
      binder.getDepthOffset() != 0)
    return false;
  bool bound = false;
  auto literalOf = [&](mlir::TypedAttr operand) -> POP::IntLiteralAttr {
    if (auto literal = llvm::dyn_cast<POP::IntLiteralAttr>(operand))
      return literal;
    POP::IntLiteralAttr literal = getBoundLiteral(operand);
    bound |= bool(literal);
    return literal;
  };
  POP::IntLiteralAttr lhs = literalOf(comparison.getLhs());
  POP::IntLiteralAttr rhs = literalOf(comparison.getRhs());
  return lhs && rhs && bound &&
         POP::evaluateIntLiteralCmp(comparison.getPred().getValue(),
                                    lhs.getValue(), rhs.getValue());
}

/// The literal that substitution puts for \p operand: a parameter bound to
/// a literal of the parameter's own type, which goes in as it is (no depth
/// to shift, no sugar to rebind). Null for anything else.
POP::IntLiteralAttr BuiltinEvaluator::getBoundLiteral(mlir::TypedAttr operand) {
  auto ref = llvm::dyn_cast<ParamDeclRefAttr>(operand);
  auto literal = ref ? llvm::dyn_cast_or_null<POP::IntLiteralAttr>(
                           binder.lookupName(ref.getName()))
                     : POP::IntLiteralAttr();
  if (!literal || literal.getType() != ref.getType() ||
      binder.getDepthOffset() != 0)
    return {};
  return literal;
}

// The same conversion stores the literal's value, `cast_to_builtin` of
// `int_literal_convert` of the parameter. Substitution rebuilds both nodes,
// each through its class's check and then its builder; here the same checks
// and builders are called directly, on the same operands, without the walks
// and tables around them. Any other form, or an operand the cast's check
// refuses, is substituted.
mlir::TypedAttr BuiltinEvaluator::convertBoundLiteral(mlir::TypedAttr value) {
  auto cast = llvm::dyn_cast<CastToBuiltinAttr>(value);
  auto conversion =
      cast ? llvm::dyn_cast<POP::IntLiteralConvertAttr>(cast.getArg())
           : POP::IntLiteralConvertAttr();
  POP::IntLiteralAttr literal = conversion
                                    ? getBoundLiteral(conversion.getInput())
                                    : POP::IntLiteralAttr();
  if (!literal || canSubstitutionChange(conversion.getType()) ||
      canSubstitutionChange(cast.getType()))
    return {};
  // The conversion has no public verifier, which is all a rebuild checks.
  mlir::MLIRContext *context = value.getContext();
  mlir::TypedAttr converted =
      POP::IntLiteralConvertAttr::get(context, conversion.getType(), literal);
  LazyQuietEmitter emitError(context);
  if (!converted ||
      mlir::failed(CastToBuiltinAttr::verifyInvariants(emitError, converted,
                                                       cast.getType())))
    return {};
  return castParamToType(converted, cast.getType());
}

//===----------------------------------------------------------------------===//
// Operands, local variables and references
//===----------------------------------------------------------------------===//

mlir::TypedAttr BuiltinEvaluator::resolveOperand(mlir::Value value) {
  if (auto rebind = value.getDefiningOp<RebindOp>()) {
    mlir::TypedAttr inner = resolveOperand(rebind.getInput());
    if (!inner)
      return {};
    mlir::Type type = substitute(rebind.getType());
    if (auto origin = llvm::dyn_cast<LIT::OriginType>(type))
      return LIT::castOriginTo(inner, origin);
    if (type == inner.getType())
      return inner;
    return buildOperator(POC::rebind, {inner}, type);
  }
  mlir::TypedAttr found = values.lookup(value);
  if (!found)
    emitError(value.getLoc()) << "could not resolve operand value";
  return found;
}

Outcome BuiltinEvaluator::declareVariable(LIT::VarDeclOp decl) {
  auto ref = llvm::cast<LIT::RefType>(decl.getType());
  mlir::Type type = substitute(ref.getElementType());
  bool accepted =
      llvm::isa<mlir::IntegerType, mlir::IndexType, SIMDType, DTypeType>(type);
  if (!accepted && lookupDeclOfType(type, session))
    accepted = isTrivialRegisterPassable(type, llvm::SMLoc(), session);
  if (!accepted)
    return unsupported(decl);
  // A read before any store gives the unknown value of the type.
  slots[decl.getResult()] = UnknownAttr::get(type.getContext(), type);
  return Outcome::success();
}

/// The type a reference of type \p refType designates.
static mlir::Type getReferencedType(mlir::Type refType) {
  if (auto ref = llvm::dyn_cast<LIT::RefType>(refType))
    return ref.getElementType();
  return getDesugaredFirstParam(refType);
}

mlir::TypedAttr BuiltinEvaluator::loadThroughRef(mlir::Value ref) {
  if (auto slot = slots.find(ref); slot != slots.end())
    return slot->second;
  if (auto rebind = ref.getDefiningOp<RebindOp>()) {
    mlir::TypedAttr inner = loadThroughRef(rebind.getInput());
    if (!inner)
      return {};
    mlir::Type type = getDesugaredFirstParam(substitute(rebind.getType()));
    if (!type || inner.getType() == type)
      return inner;
    return buildOperator(POC::rebind, {inner}, type);
  }
  if (auto ger = ref.getDefiningOp<LIT::RefStructGEROp>()) {
    mlir::TypedAttr container = loadThroughRef(ger.getContainer());
    std::optional<llvm::StringRef> field = ger.getField();
    mlir::Type type = getReferencedType(substitute(ger.getType()));
    if (!container || !field || !type)
      return {};
    return LIT::getStructExtract(container, ger.getFieldAttr(), type);
  }
  return {};
}

bool BuiltinEvaluator::storeThroughRef(mlir::TypedAttr value,
                                       mlir::Value ref) {
  if (auto slot = slots.find(ref); slot != slots.end()) {
    slot->second = value;
    return true;
  }
  if (auto rebind = ref.getDefiningOp<RebindOp>()) {
    mlir::Type type = getReferencedType(substitute(rebind.getInput().getType()));
    if (!type)
      return false;
    if (value.getType() != type)
      value = buildOperator(POC::rebind, {value}, type);
    return value && storeThroughRef(value, rebind.getInput());
  }
  auto ger = ref.getDefiningOp<LIT::RefStructGEROp>();
  if (!ger || !ger.getFieldAttr())
    return false;
  mlir::TypedAttr container = loadThroughRef(ger.getContainer());
  if (!container)
    return false;
  // The struct value is rebuilt whole: the stored field takes the value,
  // every other field the one it had.
  auto structType = llvm::dyn_cast<LIT::StructType>(container.getType());
  DeclNode *decl = lookupDeclOfType(container.getType(), session);
  if (!structType || !decl || !decl->getOp() ||
      decl->getOp()->getNumRegions() == 0 ||
      decl->getOp()->getRegion(0).empty())
    return false;
  llvm::SmallVector<LIT::StructFieldEntry, 4> entries;
  for (auto field :
       decl->getOp()->getRegion(0).front().getOps<LIT::StructFieldOp>()) {
    mlir::StringAttr name = field.getNameAttr();
    mlir::TypedAttr fieldValue =
        name == ger.getFieldAttr()
            ? value
            : LIT::getStructExtract(container, name,
                                    field.getTypeIn(structType));
    if (!fieldValue)
      return false;
    entries.push_back({fieldValue, name});
  }
  return storeThroughRef(
      LIT::LITStructAttr::get(value.getContext(), entries, structType),
      ger.getContainer());
}

//===----------------------------------------------------------------------===//
// Conditionals
//===----------------------------------------------------------------------===//

Outcome BuiltinEvaluator::evaluateBranch(mlir::Region &region,
                                         bool paramYield) {
  if (region.empty())
    return Outcome::failure();
  for (mlir::Operation &op : region.front()) {
    if (paramYield ? llvm::isa<ParamYieldOp>(op) : llvm::isa<HLCF::YieldOp>(op)) {
      if (op.getNumOperands() != 1) {
        emitError(op.getLoc()) << "can only handle single-result if";
        return Outcome::failure();
      }
      mlir::TypedAttr value = resolveOperand(op.getOperand(0));
      return value ? Outcome::success(value) : Outcome::failure();
    }
    Outcome outcome = evaluateOp(&op);
    if (!outcome.succeeded)
      return outcome;
    if (outcome.value)
      values[op.getResult(0)] = outcome.value;
  }
  return Outcome::failure();
}

Outcome BuiltinEvaluator::evaluateConditional(mlir::Operation *op,
                                              mlir::TypedAttr condition) {
  bool paramYield = llvm::isa<ParamIfOp>(op);
  // Both branches must evaluate, whichever the condition selects: the
  // function is checked once for every value its parameters may take.
  ++branchDepth;
  auto leave = llvm::scope_exit([&] { --branchDepth; });
  Outcome thenOutcome = evaluateBranch(op->getRegion(0), paramYield);
  if (!thenOutcome.succeeded)
    return thenOutcome;
  if (op->getRegion(1).empty())
    return unsupported(op);
  Outcome elseOutcome = evaluateBranch(op->getRegion(1), paramYield);
  if (!elseOutcome.succeeded)
    return elseOutcome;
  if (!condition)
    return Outcome::success();
  return Outcome::success(
      buildOperator(POC::cond,
                    {condition, thenOutcome.value, elseOutcome.value},
                    thenOutcome.value ? thenOutcome.value.getType()
                                      : mlir::Type()));
}

//===----------------------------------------------------------------------===//
// Operations
//===----------------------------------------------------------------------===//

Outcome BuiltinEvaluator::evaluateIndexOp(mlir::Operation *op) {
  namespace index = mlir::index;
  if (auto constant = llvm::dyn_cast<index::ConstantOp>(op))
    return Outcome::success(constant.getValueAttr());
  std::optional<POC> opcode =
      llvm::TypeSwitch<mlir::Operation *, std::optional<POC>>(op)
          .Case([](index::AddOp) { return POC::add; })
          .Case([](index::MulOp) { return POC::mul; })
          .Case([](index::AndOp) { return POC::and_; })
          .Case([](index::OrOp) { return POC::or_; })
          .Case([](index::XOrOp) { return POC::xor_; })
          .Case([](index::ShlOp) { return POC::shl; })
          .Case([](index::ShrSOp) { return POC::shr; })
          .Case([](index::DivSOp) { return POC::div_s; })
          .Case([](index::DivUOp) { return POC::div_u; })
          .Case([](index::CeilDivSOp) { return POC::ceil_div_s; })
          .Case([](index::CeilDivUOp) { return POC::ceil_div_u; })
          .Case([](index::FloorDivSOp) { return POC::floor_div_s; })
          .Case([](index::RemSOp) { return POC::rem_s; })
          .Case([](index::RemUOp) { return POC::rem_u; })
          .Default([](mlir::Operation *) { return std::nullopt; });
  bool isSub = llvm::isa<index::SubOp>(op);
  auto cmp = llvm::dyn_cast<index::CmpOp>(op);
  if (!opcode && !isSub && !cmp)
    return unsupported(op);

  mlir::TypedAttr lhs = operand(op, 0);
  if (!lhs)
    return Outcome::failure();
  mlir::TypedAttr rhs = operand(op, 1);
  if (!rhs)
    return Outcome::failure();
  if (opcode)
    return Outcome::success(buildOperator(*opcode, {lhs, rhs}));
  if (isSub) {
    mlir::TypedAttr negated = buildOperator(
        POC::mul, {rhs, getMinusOne(rhs.getType())});
    return Outcome::success(buildOperator(POC::add, {lhs, negated}));
  }
  // Comparisons give booleans lane by lane; an index compares as one lane.
  mlir::Type boolType = SIMDType::getScalarBool(op->getContext());
  if (auto simd = llvm::dyn_cast<SIMDType>(lhs.getType()))
    boolType = SIMDType::getWithSizeAttr(simd.getSize(), DTypeCodes::Bool);
  auto compare = [&](POC opcode, mlir::TypedAttr a, mlir::TypedAttr b) {
    return buildOperator(opcode, {a, b}, boolType);
  };
  mlir::TypedAttr comparison;
  switch (cmp.getPred()) {
  case index::IndexCmpPredicate::EQ:
  case index::IndexCmpPredicate::NE:
    comparison = compare(POC::eq, lhs, rhs);
    if (comparison && cmp.getPred() == index::IndexCmpPredicate::NE)
      comparison = ParamOperatorAttr::getNot(comparison);
    break;
  case index::IndexCmpPredicate::SLT:
    comparison = compare(POC::lt, lhs, rhs);
    break;
  case index::IndexCmpPredicate::SLE:
    comparison = compare(POC::le, lhs, rhs);
    break;
  case index::IndexCmpPredicate::SGT:
    comparison = compare(POC::lt, rhs, lhs);
    break;
  case index::IndexCmpPredicate::SGE:
    comparison = compare(POC::le, rhs, lhs);
    break;
  default:
    // Index values are signless: an unsigned order has no operator.
    return unsupported(op);
  }
  if (!comparison)
    return Outcome::success();
  return Outcome::success(
      buildCastToBuiltin(comparison, op->getResult(0).getType()));
}

Outcome BuiltinEvaluator::evaluatePOPOp(mlir::Operation *op) {
  mlir::MLIRContext *context = op->getContext();
  // Every supported operation reads all its operands first; the first that
  // does not resolve fails the operation after its own report.
  auto isSupported = llvm::isa<
      POP::SIMDSplatOp, POP::AndOp, POP::OrOp, POP::XOrOp, POP::CastOp,
      POP::DTypeToUI8, POP::DTypeFromUI8, POP::CastFromBuiltinOp,
      POP::CastToBuiltinOp, POP::SelectOp, POP::CmpOp, POP::NegOp,
      POP::FloorOp, POP::CeilOp, POP::TruncOp, POP::AbsOp, POP::RoundOp,
      POP::AddOp, POP::SubOp, POP::MulOp, POP::DivOp, POP::FloorDivOp,
      POP::SIMDAndOp, POP::SIMDXOrOp, POP::SIMDOrOp, POP::ShlOp, POP::ShrOp,
      POP::SIMDReduceOrOp, POP::SIMDReduceAndOp, POP::PointerBitcastOp,
      POP::StringSizeOp>(op);
  if (!isSupported)
    return unsupported(op);
  llvm::SmallVector<mlir::TypedAttr, 3> args;
  for (mlir::Value value : op->getOperands()) {
    mlir::TypedAttr arg = resolveOperand(value);
    if (!arg)
      return Outcome::failure();
    args.push_back(arg);
  }
  mlir::Type type = substitutedResultType(op);
  mlir::Type rawType = op->getResult(0).getType();
  auto binary = [&](POC opcode) { return buildOperator(opcode, args); };
  mlir::TypedAttr value =
      llvm::TypeSwitch<mlir::Operation *, mlir::TypedAttr>(op)
          .Case([&](POP::SIMDSplatOp) { return buildSIMDSplat(args[0], type); })
          .Case([&](POP::AndOp) { return binary(POC::and_); })
          .Case([&](POP::OrOp) { return binary(POC::or_); })
          .Case([&](POP::XOrOp) { return binary(POC::xor_); })
          .Case([&](POP::CastOp) {
            return buildVerified<POP::CastAttr>(context, args[0], type);
          })
          .Case([&](POP::DTypeToUI8) {
            return buildVerified<POP::DTypeToUI8Attr>(context, args[0]);
          })
          .Case([&](POP::DTypeFromUI8) {
            return buildVerified<POP::DTypeFromUI8Attr>(context, args[0]);
          })
          // The casts across the builtin border take the type as written:
          // a builtin type holds no parameter.
          .Case([&](POP::CastFromBuiltinOp) -> mlir::TypedAttr {
            auto simd = llvm::dyn_cast<SIMDType>(rawType);
            return simd ? toSIMDForm(args[0], simd) : mlir::TypedAttr();
          })
          .Case([&](POP::CastToBuiltinOp) {
            return buildCastToBuiltin(args[0], rawType);
          })
          .Case([&](POP::SelectOp) {
            return buildOperator(POC::cond, args, args[1].getType());
          })
          .Case([&](POP::CmpOp cmp) -> mlir::TypedAttr {
            using Pred = POP::NormalizedCmpPredicate;
            auto compare = [&](Pred pred, mlir::TypedAttr a,
                               mlir::TypedAttr b) {
              return buildVerified<POP::SIMDCmpAttr>(context, pred, a, b, type);
            };
            switch (cmp.getPred()) {
            case CmpPredicate::eq:
              return compare(Pred::eq, args[0], args[1]);
            case CmpPredicate::ne: {
              mlir::TypedAttr equal = compare(Pred::eq, args[0], args[1]);
              mlir::TypedAttr trueSplat =
                  buildSIMDSplat(SIMDAttr::getScalar(context, 1), type);
              if (!equal || !trueSplat)
                return {};
              return buildVerified<POP::SIMDXorAttr>(context, equal, trueSplat);
            }
            case CmpPredicate::lt:
              return compare(Pred::lt, args[0], args[1]);
            case CmpPredicate::gt:
              return compare(Pred::lt, args[1], args[0]);
            case CmpPredicate::le:
              return compare(Pred::le, args[0], args[1]);
            case CmpPredicate::ge:
              return compare(Pred::le, args[1], args[0]);
            }
            return {};
          })
          .Case([&](POP::NegOp) {
            return buildVerified<POP::SIMDNegAttr>(context, args[0]);
          })
          .Case([&](POP::FloorOp) {
            return buildVerified<POP::SIMDFloorAttr>(context, args[0]);
          })
          .Case([&](POP::CeilOp) {
            return buildVerified<POP::SIMDCeilAttr>(context, args[0]);
          })
          .Case([&](POP::TruncOp) {
            return buildVerified<POP::SIMDTruncAttr>(context, args[0]);
          })
          .Case([&](POP::AbsOp) {
            return buildVerified<POP::SIMDAbsAttr>(context, args[0]);
          })
          .Case([&](POP::RoundOp) {
            return buildVerified<POP::SIMDRoundAttr>(context, args[0]);
          })
          .Case([&](POP::AddOp) {
            return buildVerified<POP::SIMDAddAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::SubOp) {
            return buildVerified<POP::SIMDSubAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::MulOp) {
            return buildVerified<POP::SIMDMulAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::DivOp) {
            return buildVerified<POP::SIMDDivAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::FloorDivOp) {
            return buildVerified<POP::SIMDFloorDivAttr>(context, args[0],
                                                        args[1]);
          })
          .Case([&](POP::SIMDAndOp) {
            return buildVerified<POP::SIMDAndAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::SIMDXOrOp) {
            return buildVerified<POP::SIMDXorAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::SIMDOrOp) {
            return buildVerified<POP::SIMDOrAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::ShlOp) {
            return buildVerified<POP::SIMDShlAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::ShrOp) {
            return buildVerified<POP::SIMDShrAttr>(context, args[0], args[1]);
          })
          .Case([&](POP::SIMDReduceOrOp) {
            return buildVerified<POP::SIMDReduceOrAttr>(context, args[0], type);
          })
          .Case([&](POP::SIMDReduceAndOp) {
            return buildVerified<POP::SIMDReduceAndAttr>(context, args[0],
                                                         type);
          })
          .Case([&](POP::PointerBitcastOp) {
            return buildOperator(POC::ptr_bitcast, args, type);
          })
          .Case([&](POP::StringSizeOp) {
            return POP::StringSizeAttr::get(context, args[0]);
          })
          .Default([](mlir::Operation *) { return mlir::TypedAttr(); });
  return Outcome::success(value);
}

Outcome BuiltinEvaluator::evaluateOp(mlir::Operation *op) {
  if (llvm::isa_and_nonnull<mlir::index::IndexDialect>(op->getDialect()))
    return evaluateIndexOp(op);
  if (llvm::isa_and_nonnull<POP::POPDialect>(op->getDialect()))
    return evaluatePOPOp(op);
  mlir::MLIRContext *context = op->getContext();
  return llvm::TypeSwitch<mlir::Operation *, Outcome>(op)
      .Case([&](ParamConstantOp constant) {
        if (mlir::TypedAttr converted = convertBoundLiteral(constant.getValue()))
          return Outcome::success(converted);
        return Outcome::success(binder.substituteTypedAttr(constant.getValue()));
      })
      .Case([&](LIT::StructExtractOp extract) {
        mlir::TypedAttr value = operand(op, 0);
        if (!value)
          return Outcome::failure();
        return Outcome::success(LIT::getStructExtract(
            value, extract.getFieldAttr(), substitutedResultType(op)));
      })
      .Case([&](LIT::CallOp call) { return evaluateCallOp(call); })
      .Case([&](LIT::VarDeclOp decl) { return declareVariable(decl); })
      .Case([&](LIT::AliasDeclOp) { return Outcome::success(); })
      .Case<LIT::LoadConsumeOp, LIT::RefLoadOp>([&](mlir::Operation *load) {
        return Outcome::success(loadThroughRef(load->getOperand(0)));
      })
      // References are followed when they are loaded from or stored to.
      .Case<LIT::RefStructGEROp, RebindOp>(
          [&](mlir::Operation *) { return Outcome::success(); })
      .Case([&](LIT::RefStoreOp store) {
        mlir::TypedAttr value = resolveOperand(store.getValue());
        if (!value)
          return Outcome::failure();
        if (!storeThroughRef(value, store.getDest()))
          return unsupported(op);
        return Outcome::success();
      })
      .Case([&](VariantCreateOp create) {
        mlir::TypedAttr payload = operand(op, 0);
        if (!payload)
          return Outcome::failure();
        auto type = llvm::dyn_cast<VariantType>(substitutedResultType(op));
        if (!type)
          return Outcome::success();
        return Outcome::success(getCheckedQuietly<VariantAttr>(
            context, payload, unsigned(create.getIndex().getZExtValue()),
            type));
      })
      .Case([&](HLCF::IfOp) {
        mlir::TypedAttr condition = operand(op, 0);
        if (!condition)
          return Outcome::failure();
        return evaluateConditional(op, condition);
      })
      .Case([&](ParamIfOp paramIf) {
        return evaluateConditional(op,
                                   binder.substituteTypedAttr(paramIf.getCond()));
      })
      .Case([&](ParamAssertOp assertion) {
        return evaluateAssertion(assertion);
      })
      .Case([&](LIT::ZelkVersionMajorOp) {
        return Outcome::success(
            buildVersionConstant(context, getLanguageVersion().major));
      })
      .Case([&](LIT::ZelkVersionMinorOp) {
        return Outcome::success(
            buildVersionConstant(context, getLanguageVersion().minor));
      })
      .Case([&](LIT::ZelkVersionPatchOp) {
        return Outcome::success(
            buildVersionConstant(context, getLanguageVersion().patch));
      })
      .Default([&](mlir::Operation *) { return unsupported(op); });
}

//===----------------------------------------------------------------------===//
// Entry points
//===----------------------------------------------------------------------===//

/// The key under which an evaluation or a probe over \p operands is
/// remembered: the resolver's count of changes to the extensions, which
/// decide the conformances it folds, and the operands, each uniqued.
/// A key is a few words: it is built where no allocation is needed.
using BuiltinCallKey = llvm::SmallString<64>;

static BuiltinCallKey
makeBuiltinCallKey(ParserSession &session,
                   llvm::ArrayRef<mlir::TypedAttr> operands) {
  BuiltinCallKey key;
  auto add = [&](const void *pointer) { appendKeyPointer(key, pointer); };
  add(reinterpret_cast<const void *>(static_cast<uintptr_t>(
      session.getDeclResolver().getExtensionGeneration())));
  for (mlir::TypedAttr operand : operands)
    add(operand.getAsOpaquePointer());
  return key;
}

mlir::TypedAttr V::ZADO::evaluateBuiltinCall(
    ParserSession &session, llvm::ArrayRef<mlir::TypedAttr> operands,
    mlir::Location loc, bool emitDiagnostics, bool *refuted) {
  if (refuted)
    *refuted = false;
  // A call that gave its value without a word is remembered by its
  // operands and the extensions visible, as a probe's outcome is (see
  // checkBuiltinCallAssertions): every assertion it ran held, and nothing
  // else decides the value. A call inside another's evaluation is not,
  // its recursion guard being part of what it sees.
  BuiltinCallKey key;
  uint32_t keyHash = 0;
  bool memoised = session.builtinEvaluations.empty();
  if (memoised) {
    key = makeBuiltinCallKey(session, operands);
    keyHash = llvm::StringMapImpl::hash(key);
    auto known = session.builtinCallValues.find(key, keyHash);
    if (known != session.builtinCallValues.end())
      return known->second;
  }
  std::optional<ReportWatch> watch;
  if (memoised)
    watch.emplace(session.getContext());
  BuiltinAssertions assertions{BuiltinAssertions::Check, loc};
  BuiltinEvaluator evaluator(session, emitDiagnostics, assertions);
  mlir::TypedAttr result = evaluator.evaluateCall(operands, loc);
  if (watch)
    watch->stop();
  if (refuted)
    *refuted = assertions.refuted;
  if (memoised && result && !assertions.refuted && !assertions.undecided &&
      watch->quiet())
    session.builtinCallValues.try_emplace_with_hash(key, keyHash)
        .first->second = result;
  return result;
}

/// Whether the body of the builtin function \p fn, or of a builtin it
/// calls, holds a compile-time assertion; \p visiting guards against
/// cycles, which the definition check reports.
static bool bodyMayAssert(ParserSession &session, LIT::FnOp fn,
                          llvm::SmallPtrSetImpl<mlir::Operation *> &visiting) {
  auto known = session.builtinAssertionCache.find(fn);
  if (known != session.builtinAssertionCache.end())
    return known->second;
  if (!visiting.insert(fn).second || fn.getBodyRegion().empty())
    return false;
  bool found = false;
  fn.getBodyRegion().walk([&](mlir::Operation *op) {
    if (llvm::isa<ParamAssertOp>(op)) {
      found = true;
      return mlir::WalkResult::interrupt();
    }
    auto call = llvm::dyn_cast<LIT::CallOp>(op);
    auto constant =
        call ? llvm::dyn_cast_or_null<SymbolConstantAttr>(call.getCallee())
             : SymbolConstantAttr();
    DeclNode *decl =
        constant ? findDeclForSymbol(session, constant.getSymbol()) : nullptr;
    auto callee = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                       : LIT::FnOp();
    if (callee &&
        callee.getInlineLevel() == InlineLevel::always_inline_builtin &&
        bodyMayAssert(session, callee, visiting)) {
      found = true;
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  session.builtinAssertionCache[fn] = found;
  return found;
}

BuiltinCallee V::ZADO::findBuiltinCallee(ParserSession &session,
                                         mlir::TypedAttr callee) {
  callee = callee ? stripSugarAttr(callee) : callee;
  while (auto rebind = llvm::dyn_cast_or_null<ParamOperatorAttr>(callee)) {
    if (rebind.getOpcode() != POC::rebind || rebind.getOperands().size() != 1)
      break;
    callee = stripSugarAttr(rebind.getOperands().front());
  }
  auto constant = llvm::dyn_cast_or_null<SymbolConstantAttr>(callee);
  DeclNode *decl =
      constant ? findDeclForSymbol(session, constant.getSymbol()) : nullptr;
  auto fn = decl ? llvm::dyn_cast_or_null<LIT::FnOp>(decl->getOp())
                 : LIT::FnOp();
  if (!fn || fn.getInlineLevel() != InlineLevel::always_inline_builtin)
    return {};
  return {decl, fn};
}

bool V::ZADO::checkBuiltinCallAssertions(
    ParserSession &session, const BuiltinCallee &callee,
    llvm::ArrayRef<mlir::TypedAttr> operands, mlir::Location loc) {
  auto [decl, fn] = callee;
  if (!fn)
    return true;
  DeclResolver &resolver = session.getDeclResolver();
  if (resolver.isResolving(decl) ||
      !resolver.resolveDecl(decl, DeclNode::Complete, llvm::SMLoc()) ||
      fn.getInlineLevel() != InlineLevel::always_inline_builtin)
    return true;
  llvm::SmallPtrSet<mlir::Operation *, 4> visiting;
  if (!bodyMayAssert(session, fn, visiting))
    return true;

  // A probe that ran to its end, found every assertion true and said
  // nothing is remembered by its operands: the callee and its parameter
  // values, and the arguments known while compiling, each a uniqued
  // attribute. Nothing else decides such an outcome: the bodies it ran are
  // complete and never change, and an evaluation that the declarations
  // being resolved could cut short (a callee reached again, a value that
  // does not fold yet) fails or leaves an assertion open, neither of which
  // is remembered. The extensions visible to the conformances it folds are
  // in the key by the resolver's count of their changes. The location only
  // places a report, which a remembered probe has none of. A literal
  // converted in many places is so checked once per value.
  BuiltinCallKey key;
  bool memoised = session.builtinEvaluations.empty();
  if (memoised) {
    key = makeBuiltinCallKey(session, operands);
    if (session.holdingBuiltinProbes.contains(key))
      return true;
  }
  std::optional<ReportWatch> watch;
  if (memoised)
    watch.emplace(fn.getContext());
  // Only the assertions decide the probe: the outermost body stops after
  // the last operation that may reach one, and counts as run to its end.
  BuiltinAssertions assertions{BuiltinAssertions::Probe, loc};
  BuiltinEvaluator evaluator(session, /*emitDiagnostics=*/false, assertions);
  mlir::TypedAttr result = evaluator.evaluateCall(
      operands, loc, /*untilAssertionsDecided=*/true);
  if (watch)
    watch->stop();
  if (memoised && (result || assertions.finished) && !assertions.refuted &&
      !assertions.undecided && watch->quiet())
    session.holdingBuiltinProbes.insert(key);
  return !assertions.refuted;
}

bool V::ZADO::checkBuiltinFunctionDefinition(ParserSession &session,
                                             LIT::FnOp fn) {
  mlir::MLIRContext *context = fn.getContext();
  ParamBinder binder = session.makeParamBinder();
  auto placeholder = [&](mlir::Type type) -> mlir::TypedAttr {
    mlir::Type substituted = binder.substituteType(type, 0);
    return UnknownAttr::get(context, substituted ? substituted : type);
  };
  llvm::SmallVector<mlir::TypedAttr> params;
  for (ParamDeclAttr decl :
       fn.collectVisibleParamDecls(/*includeImplicitOrigins=*/false)) {
    params.push_back(placeholder(decl.getType()));
    binder.bindName(decl.getName(), params.back());
  }
  llvm::SmallVector<mlir::TypedAttr> operands{SymbolConstantAttr::get(
      context, LIT::getQualifiedSymbolRef(fn), params,
      fn.getFullFuncTypeGenerator())};
  for (mlir::BlockArgument argument : fn.getBodyRegion().front().getArguments())
    operands.push_back(placeholder(argument.getType()));
  BuiltinAssertions assertions{BuiltinAssertions::Skip, fn.getLoc()};
  BuiltinEvaluator evaluator(session, /*emitDiagnostics=*/true, assertions);
  if (evaluator.evaluateCall(operands, fn.getLoc()))
    return true;
  fn.setInlineLevel(InlineLevel::always_inline_no_debug);
  return false;
}
