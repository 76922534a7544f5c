//===- ZADOCallOps.cpp - Calls and cost queries ---------------------------===//
//
// zado.call, zado.call_param, zado.call_indirect and zado.cost_of: builders,
// custom forms, signature checks, the canonicalisations that move calls
// towards the direct form, and their answers as calls and generator users.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADOInlining.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOCallSyntax.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Syntax directives
//===----------------------------------------------------------------------===//

/// The function type a callee type generates; null for any other type.
static FuncType getGeneratedFuncType(Type calleeType) {
  auto generator = dyn_cast_or_null<GeneratorType>(calleeType);
  return generator ? dyn_cast_or_null<FuncType>(generator.getGeneratedType())
                   : FuncType();
}

/// Nothing of its own: the arguments and results of a call take the types
/// of the callee's signature. The callee syntax also admits a `!zado.param`
/// callee, which has no signature to resolve the call against.
static ParseResult parseCalleeSignature(OpAsmParser &parser,
                                        SmallVectorImpl<Type> &argTypes,
                                        SmallVectorImpl<Type> &resultTypes,
                                        TypedAttr callee) {
  FuncType funcType = getGeneratedFuncType(callee.getType());
  // Stops here because reading inputs from a null FuncType is not possible; the append calls below
  // rely on a real signature.
  if (!funcType)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected type of callee to be "
                            "FuncTypeGeneratorType");
  // The types are appended in signature order, so argument i is later resolved against input i. A
  // callee of type (A, B) -> C adds A, B to argTypes and C to resultTypes.
  llvm::append_range(argTypes, funcType.getInputs());
  llvm::append_range(resultTypes, funcType.getResults());
  return success();
}

// Prints nothing because parseCalleeSignature reads nothing. The two must change together, or a
// printed call no longer parses back.
static void printCalleeSignature(OpAsmPrinter &, Operation *, TypeRange,
                                 TypeRange, TypedAttr) {}

/// The function value's generator type, whose signature gives the types of
/// the arguments and results.
static ParseResult parseCalleeValueType(OpAsmParser &parser, Type &calleeType,
                                        SmallVectorImpl<Type> &argTypes,
                                        SmallVectorImpl<Type> &resultTypes) {
  // Here the type has to be in the text: an operand is just a name while parsing, unlike a callee
  // attribute, which carries its own type.
  if (parseGeneratorType(parser, calleeType))
    return failure();
  FuncType funcType = getGeneratedFuncType(calleeType);
  if (!funcType)
    return parser.emitError(parser.getCurrentLocation(),
                            "'callee' must be ZADO GeneratorType wrapping a "
                            "FuncType, but got ")
           << calleeType;
  llvm::append_range(argTypes, funcType.getInputs());
  llvm::append_range(resultTypes, funcType.getResults());
  return success();
}

// Writes just the callee's type; the argument and result types are dropped because
// parseCalleeValueType derives them from it again. The cast asserts that the callee value has a
// generator type.
static void printCalleeValueType(OpAsmPrinter &printer, Operation *,
                                 Type calleeType, TypeRange, TypeRange) {
  printGeneratorPrettyType(printer, cast<GeneratorType>(calleeType));
}

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOCallOps.cpp.inc"

void V::ZADO::registerCallOps(ZADODialect *dialect) {
  // With GET_OP_LIST defined, the include expands to a comma-separated list of op classes, which
  // become the template arguments.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOCallOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

/// The callee signature of a call whose callee's type is known, and the
/// values that are its arguments.
static std::pair<FuncType, OperandRange> getKnownSignature(Operation &op) {
  // Operand 0 of an indirect call is the callee itself, so getArgs() is used to leave it out of
  // the comparison with the signature's inputs.
  if (auto call = dyn_cast<CallIndirectOp>(op))
    return {getGeneratedFuncType(call.getCallee().getType()), call.getArgs()};
  // The cast asserts on any other op, so the two checks below can be used for indirect and
  // parametric calls alone. A parametric call keeps its callee in an attribute, so its whole
  // operand list is arguments.
  auto call = cast<CallParamOp>(op);
  TypedAttr callee = call.getCalleeAttr();
  // A missing callee attribute becomes a null type and then a null signature, which both checks
  // answer with false instead of crashing.
  return {getGeneratedFuncType(callee ? callee.getType() : Type()),
          call.getOperands()};
}

// True when the argument types equal the signature's inputs in number, order and exact type; no
// conversion is considered. Two i32 arguments against the single input i32 give false, and so does
// a callee without a function signature.
bool V::ZADO::detail::callOperandsMatchCallee(Operation &op) {
  auto [funcType, args] = getKnownSignature(op);
  return funcType && TypeRange(args.getTypes()) == TypeRange(funcType.getInputs());
}

// The same exact comparison for the results. The null test comes first because a callee without a
// function signature has no results to read.
bool V::ZADO::detail::callResultsMatchCallee(Operation &op) {
  FuncType funcType = getKnownSignature(op).first;
  return funcType &&
         TypeRange(op.getResultTypes()) == TypeRange(funcType.getResults());
}

/// The attribute dictionary after a call's custom form: its entries naming
/// properties are checked at once.
template <typename OpTy>
static ParseResult parseCallAttrDict(OpAsmParser &parser,
                                     OperationState &result) {
  // Taken before the dictionary is read, so that an error about one of its entries points at the
  // dictionary and not past it.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return verifyParsedInherentAttrs<OpTy>(parser, loc, result);
}

/// Resolves a call's arguments against the callee's inputs and adds its
/// results.
static ParseResult
resolveCall(OpAsmParser &parser, SMLoc loc, OperationState &result,
            ArrayRef<OpAsmParser::UnresolvedOperand> operands,
            FuncType funcType) {
  // The operands were read as bare names and get their types here. A count that differs from the
  // inputs is reported at loc, which callers set to the start of the argument list.
  if (parser.resolveOperands(operands, funcType.getInputs(), loc,
                             result.operands))
    return failure();
  result.addTypes(funcType.getResults());
  return success();
}

/// The state of a direct or a parametric call: its operands, callee and
/// tail kind (none when not given), and results.
template <typename OpT, typename CalleeT>
static void buildCallState(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, CalleeT callee,
                           TailKindAttr tailKind, ValueRange operands) {
  state.addOperands(operands);
  auto &props = state.getOrAddProperties<typename OpT::Properties>();
  props.callee = callee;
  // A null tail kind is stored as an explicit `none`, so calls built here carry the property
  // whether or not the caller gave a kind.
  props.tailKind =
      tailKind ? tailKind
               : TailKindAttr::get(builder.getContext(), TailKind::none);
  state.addTypes(resultTypes);
}

//===----------------------------------------------------------------------===//
// zado.call
//===----------------------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, SymbolConstantAttr callee,
                   TailKindAttr tailKind, ValueRange operands) {
  buildCallState<CallOp>(builder, state, resultTypes, callee, tailKind,
                         operands);
}

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, SymbolConstantAttr callee,
                   TailKind tailKind, ValueRange operands) {
  build(builder, state, resultTypes, callee,
        TailKindAttr::get(builder.getContext(), tailKind), operands);
}

// Takes the result types from the callee's own signature, so the callee must be non-null and its
// type must generate a function type. The null tail kind passed on ends up as `none` in
// buildCallState.
void CallOp::build(OpBuilder &builder, OperationState &state,
                   SymbolConstantAttr callee, ValueRange operands) {
  FuncType funcType = getGeneratedFuncType(callee.getType());
  build(builder, state, funcType.getResults(), callee, TailKindAttr(),
        operands);
}

LogicalResult CallOp::verify() {
  // The signature is read from the callee's type, which must be a generator
  // of a function type for there to be one.
  FuncType funcType = getGeneratedFuncType(getCallee().getType());
  if (!funcType)
    return emitOpError("callee type must generate a function type, got ")
           << getCallee().getType();
  // These helpers return true when the types match, the reverse of a ParseResult. Operands are
  // checked first, and a mismatch there skips the result check.
  if (!verifyCallOperands(*this, getOperands(), funcType,
                          /*dropAsyncByRefSlots=*/false) ||
      !verifyCallResults(*this, getResults(), funcType))
    return failure();
  return success();
}

// The property can hold just a SymbolConstantAttr. Any other attribute, or null, leaves the call
// with a null callee, so pass a symbol.
void CallOp::setCallee(TypedAttr callee) {
  setCalleeAttr(dyn_cast_or_null<SymbolConstantAttr>(callee));
}

InlinedScope CallOp::createInlinedScope(RewriterBase &rewriter) {
  return createLoopInlinedScope(rewriter, *this);
}

Operation *CallOp::replaceGenerator(RewriterBase &rewriter,
                                    TypedAttr generator) {
  // The change goes through the rewriter so that its listeners learn of it. The op itself
  // survives, hence the same op is returned.
  rewriter.modifyOpInPlace(*this, [&] { setCallee(generator); });
  return *this;
}

// Reads the tail kind, symbol, parameter values, arguments and signature in that order. The
// arguments come before the type that explains them, so they stay unresolved until resolveCall
// runs as the last step of the chain.
ParseResult CallOp::parse(OpAsmParser &parser, OperationState &result) {
  TailKindAttr tailKind;
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  SmallVector<OpAsmParser::UnresolvedOperand> operands;
  if (parseTailKind(parser, tailKind) ||
      parser.parseAttribute<SymbolRefAttr>(symbol) ||
      parseParamValueList(parser, values))
    return failure();
  // Recorded before the argument list so that a wrong argument count is reported there and not at
  // the signature.
  SMLoc operandLoc = parser.getCurrentLocation();
  FuncType funcType;
  GeneratorType generator;
  if (parser.parseOperandList(operands, OpAsmParser::Delimiter::Paren) ||
      parser.parseColon() ||
      parseCalleeGeneratorType(parser, funcType, generator) ||
      parseCallAttrDict<CallOp>(parser, result) ||
      resolveCall(parser, operandLoc, result, operands, funcType))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  // The callee attribute is assembled from three separate pieces of the text: the symbol, its
  // parameter values and the generator type written after the colon.
  props.callee = SymbolConstantAttr::get(parser.getContext(), symbol, values,
                                         cast<FuncTypeGeneratorType>(generator));
  props.tailKind = tailKind;
  return success();
}

// Must write the pieces in the order in which parse reads them.
void CallOp::print(OpAsmPrinter &printer) {
  printTailKind(printer, getTailKind());
  SymbolConstantAttr callee = getCallee();
  printer << ' ';
  printer.printAttribute(callee.getSymbol());
  printParamValueList(printer, callee.getParamValues());
  printer << '(' << getOperands() << ") : ";
  // The signature is the sole place where the operand and result types appear in the text; parse
  // rebuilds both from it.
  printCallGeneratorType(
      printer,
      FunctionType::get(getContext(), getOperandTypes(), getResultTypes()),
      callee.getType());
  // Both properties are already part of the custom form, so they are left out of the dictionary to
  // avoid being written twice.
  printer.printOptionalAttrDict((*this)->getAttrs(), {"callee", "tailKind"});
}

//===----------------------------------------------------------------------===//
// zado.call_param
//===----------------------------------------------------------------------===//

void CallParamOp::build(OpBuilder &builder, OperationState &state,
                        TypeRange resultTypes, TypedAttr callee,
                        ValueRange operands, TailKindAttr tailKind) {
  buildCallState<CallParamOp>(builder, state, resultTypes, callee, tailKind,
                              operands);
}

// The operands come before the tail kind here, the opposite of the CallOp builders.
void CallParamOp::build(OpBuilder &builder, OperationState &state,
                        TypeRange resultTypes, TypedAttr callee,
                        ValueRange operands, TailKind tailKind) {
  build(builder, state, resultTypes, callee, operands,
        TailKindAttr::get(builder.getContext(), tailKind));
}

void CallParamOp::setCallee(TypedAttr callee) { setCalleeAttr(callee); }

// An empty scope: the op offers no place for a callee body. replaceGenerator first turns it into a
// CallOp, which does offer one.
InlinedScope CallParamOp::createInlinedScope(RewriterBase &) { return {}; }

/// The instance the elaborator points the call at is a symbol: the call
/// becomes a direct one, without its tail kind.
Operation *CallParamOp::replaceGenerator(RewriterBase &rewriter,
                                         TypedAttr generator) {
  auto call = CallOp::create(
      rewriter, getLoc(), getResultTypes(),
      dyn_cast_or_null<SymbolConstantAttr>(generator), TailKind::none,
      getOperands());
  // This op is erased here, so a caller must continue with the returned call and must not touch
  // the old one.
  rewriter.replaceOp(*this, call);
  return call;
}

// Applies once the callee attribute is a concrete symbol; a callee that is still an expression is
// left alone. In contrast to replaceGenerator, the tail kind is kept.
LogicalResult CallParamOp::canonicalize(CallParamOp op,
                                        PatternRewriter &rewriter) {
  auto callee = dyn_cast<SymbolConstantAttr>(op.getCalleeAttr());
  if (!callee)
    return failure();
  rewriter.replaceOpWithNewOp<CallOp>(op, op.getResultTypes(), callee,
                                      op.getTailKindAttr(), op.getOperands());
  return success();
}

//===----------------------------------------------------------------------===//
// zado.call_indirect
//===----------------------------------------------------------------------===//

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           TailKindAttr tailKind, ValueRange args) {
  // The callee has to be added first, since it is operand 0 and the arguments follow. Callee %f
  // with arguments %a, %b gives the operands %f, %a, %b.
  state.addOperands(callee);
  state.addOperands(args);
  state.getOrAddProperties<Properties>().tailKind =
      tailKind ? tailKind : TailKindAttr::get(builder.getContext(), TailKind::none);
  state.addTypes(resultTypes);
}

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           TailKind tailKind, ValueRange args) {
  build(builder, state, resultTypes, callee,
        TailKindAttr::get(builder.getContext(), tailKind), args);
}

/// A call of a closure formed just before is a parametric call of its
/// callee, with the closure's bound values first.
LogicalResult CallIndirectOp::canonicalize(CallIndirectOp op,
                                           PatternRewriter &rewriter) {
  // This is null when the callee is a block argument or the result of another op, and the call
  // then stays indirect.
  auto closure = op.getCallee().getDefiningOp<CreateClosureOp>();
  if (!closure)
    return rewriter.notifyMatchFailure(op, "callee op is not create closure");
  // Bound values are the callee's leading inputs, so they must precede the call's arguments. If
  // the closure binds %a of f(A, B, C) and the call passes %b, %c, the new call is f(%a, %b, %c).
  SmallVector<Value> operands(closure.getOperands());
  llvm::append_range(operands, op.getArgs());
  // The new call has tail kind `none` whatever the indirect call had. The closure op is not
  // erased, as it may have other users. If its callee is a symbol, CallParamOp::canonicalize can
  // then make the call direct.
  rewriter.replaceOpWithNewOp<CallParamOp>(op, op.getResultTypes(),
                                           closure.getCalleeAttr(), operands,
                                           TailKind::none);
  return success();
}

//===----------------------------------------------------------------------===//
// zado.cost_of
//===----------------------------------------------------------------------===//

void CostOfOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  // Names are matched to results by position, so result 0 prints as `loads` and result 7 as
  // `other`. The order here must follow the order of the op's results.
  static constexpr StringLiteral names[] = {
      "loads",     "stores",          "additions",    "comparisons",
      "divisions", "multiplications", "multiplyAdds", "other"};
  for (auto [result, name] : llvm::zip(getResults(), names))
    setNameFn(result, name);
}

Operation *CostOfOp::replaceGenerator(RewriterBase &rewriter,
                                      TypedAttr generator) {
  // Just the callee is repointed; the results and their uses stay as they are.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}
