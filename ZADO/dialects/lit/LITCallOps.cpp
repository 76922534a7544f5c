//===- LITCallOps.cpp - Calls, closures and function exits ----------------===//
//
// The call operations derive their argument and result types from the
// callee's signature with the call's implicit origins bound, so their text
// writes neither; the checks bind the same origins and compare. Closures
// carry a nested function's body and the conventions of their captures.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpSyntax.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOCallSyntax.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITCallOps.cpp.inc"

// The generated op list expands in the middle of this template argument list, so an operation
// defined in the generated call-op classes becomes a member of one registered family without being
// named by hand here.
void V::ZADO::LIT::registerCallOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITCallOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Shared pieces of the calls
//===----------------------------------------------------------------------===//

OperandRange V::ZADO::LIT::getCallArgOperands(Operation *call) {
  if (auto indirect = dyn_cast<CallIndirectOp>(call))
    return indirect.getArgs();
  return cast<CallOp>(call).getArgs();
}

// Wraps the origins in the attribute form the call properties hold. An empty list gives an empty
// array attribute, not a null one, so readers can call getValue() on the property without a null
// check.
static ParameterExprArrayAttr getOriginsAttr(MLIRContext *context,
                                             ArrayRef<TypedAttr> origins) {
  return ParameterExprArrayAttr::get(context, origins);
}

/// The origins and tail-call kind of a call being built, from the
/// attributes the dialect holds when the call has no origins.
static void setCallAttrs(OperationState &state,
                         ParameterExprArrayAttr &originsProp,
                         TailKindAttr &tailKindProp,
                         ArrayRef<TypedAttr> origins, TailKind tailKind) {
  // The downcast relies on the state naming an operation of the LIT dialect, which holds for the
  // two build methods that call this. Taking the empty origin list and the tail kind from the
  // dialect spares a lookup in the context for the usual call.
  auto *lit = static_cast<const LITDialect *>(state.name.getDialect());
  originsProp = origins.empty()
                    ? cast<ParameterExprArrayAttr>(lit->getNoOriginsAttr())
                    : getOriginsAttr(state.getContext(), origins);
  tailKindProp =
      cast<TailKindAttr>(lit->getTailKindAttr(static_cast<unsigned>(tailKind)));
}

/// An optional "[" origin {"," origin} "]"; absent means no origins.
static ParseResult parseOriginList(OpAsmParser &parser,
                                   SmallVectorImpl<TypedAttr> &origins) {
  // A missing bracket is success and leaves the list empty. Once the bracket is open at least one
  // origin must follow, so "[]" is an error; printOriginList matches this by writing no brackets
  // for an empty list.
  if (failed(parser.parseOptionalLSquare()))
    return success();
  // The new slot is appended as a null attribute first and then filled in by reference, so the
  // list grows in source order. That order matters, because origins are bound to the signature by
  // position.
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        return parseOriginWithMutability(parser, origins.emplace_back());
      }))
    return failure();
  return parser.parseRSquare();
}

static void printOriginList(OpAsmPrinter &printer,
                            ArrayRef<TypedAttr> origins) {
  if (origins.empty())
    return;
  printer << '[';
  llvm::interleaveComma(origins, printer, [&](TypedAttr origin) {
    printOriginWithMutability(printer, origin);
  });
  printer << ']';
}

/// The argument and result types a call of `calleeType` with `origins`
/// bound has: the callee's inputs without the by-reference slots an async
/// call leaves out, and its results. A callee that is no function is
/// reported where the parser stands; bindings that do not fit the
/// signature at the operation's name.
static ParseResult deriveCallTypes(OpAsmParser &parser, Type calleeType,
                                   ArrayRef<TypedAttr> origins,
                                   SmallVectorImpl<Type> &argTypes,
                                   SmallVectorImpl<Type> &resultTypes) {
  // Tolerates a null type as well as a wrong one; both end in the same error. After this check the
  // cast of the generator's result to FuncType holds.
  auto generator = dyn_cast_or_null<GeneratorType>(calleeType);
  if (!generator || !generator.isFuncTypeGenerator())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a FnTypeGeneratorType");
  auto funcType = cast<FuncType>(generator.getResultType());
  FunctionType bound = funcType.getFunctionType();
  // With no origins written, the signature is used unbound and the count is not checked here. A
  // callee that does declare implicit origins is then caught by verifyCallAgainstCallee, which
  // compares the counts even when the list is empty.
  if (!origins.empty()) {
    SMLoc nameLoc = parser.getNameLoc();
    uint64_t expected = getFuncTypeNumImplicitOriginDecls(funcType);
    // For example, one origin written for a signature that declares two stops here with "1 origins
    // specified, but signature expected 2", before any binding is tried.
    if (origins.size() != expected)
      return parser.emitError(nameLoc)
             << origins.size() << " origins specified, but signature expected "
             << expected;
    bound = bindImplicitOrigins(funcType, origins,
                                [&] { return parser.emitError(nameLoc); });
    // A null function type is how the binding signals failure; the reason goes out through the
    // error callback passed to it, so nothing more is reported here.
    if (!bound)
      return failure();
  }
  // The by-reference slots are the last inputs, so they are cut from the end: five inputs with two
  // such slots leave the first three as argument types. The min keeps drop_back within its
  // precondition, since it asserts when asked to drop more elements than there are.
  ArrayRef<Type> inputs = bound.getInputs();
  llvm::append_range(argTypes,
                     inputs.drop_back(std::min<size_t>(
                         inputs.size(), funcType.getNumAsyncByRefArgs())));
  llvm::append_range(resultTypes, bound.getResults());
  return success();
}

/// Compares a call's operand or result types with the callee's.
static LogicalResult verifyTypeRange(Operation *op, TypeRange actual,
                                     ArrayRef<Type> expected, StringRef word) {
  // The counts must be compared first, because llvm::zip stops at the shorter range and would let
  // surplus operands or results pass unnoticed.
  if (actual.size() != expected.size())
    return op->emitOpError("callee expected ")
           << expected.size() << " " << word << "s but got " << actual.size();
  for (auto [i, pair] : llvm::enumerate(llvm::zip(expected, actual))) {
    auto [want, have] = pair;
    // Types are uniqued in the context, so this is an identity comparison with no conversion or
    // compatibility rule. The first mismatch ends the check, and its index counts from zero within
    // the arguments or results, not within all operands of the operation.
    if (want != have)
      return op->emitOpError("callee expected call ")
             << word << " #" << i << " to be " << want << " but got " << have;
  }
  return success();
}

/// Binds the call's implicit origins into the callee's signature and
/// compares the arguments, and the results when `results` is given.
static LogicalResult verifyCallAgainstCallee(Operation *op, FuncType callee,
                                             ParameterExprArrayAttr origins,
                                             ValueRange args,
                                             std::optional<TypeRange> results) {
  // This is the shared verifier of the three call operations. It repeats on the finished operation
  // what deriveCallTypes did while parsing, so operations made by a builder or changed by
  // setImplicitOrigins meet the same rules as parsed ones.
  ArrayRef<TypedAttr> bindings = origins.getValue();
  uint64_t expected = getFuncTypeNumImplicitOriginDecls(callee);
  // The count is checked even for an empty list, so a callee with one implicit origin rejects a
  // call that binds none. It has to come before the binding, which pairs origins with
  // declarations.
  if (bindings.size() != expected)
    return op->emitOpError("operation has ")
           << bindings.size()
           << " bindings for implicit origin parameters, but callee expected "
           << expected;
  FunctionType bound =
      matchCalleeSignature(callee, bindings, [&] { return op->emitOpError(); });
  if (!bound)
    return failure();
  ArrayRef<Type> inputs = bound.getInputs();
  // Must drop the same trailing slots as deriveCallTypes. If the two differed, a call that had
  // just been parsed could fail verification on its argument count.
  inputs = inputs.drop_back(
      std::min<size_t>(inputs.size(), callee.getNumAsyncByRefArgs()));
  if (failed(verifyTypeRange(op, args.getTypes(), inputs, "argument")))
    return failure();
  // A caller whose result is not the callee's own result list passes nullopt; lit.async.call does
  // so because it yields a coroutine.
  if (results)
    return verifyTypeRange(op, *results, bound.getResults(), "result");
  return success();
}

/// "(" operands ")" resolved against the derived argument types.
static ParseResult resolveArgs(OpAsmParser &parser, SMLoc loc,
                               ArrayRef<OpAsmParser::UnresolvedOperand> args,
                               ArrayRef<Type> argTypes,
                               OperationState &result) {
  // Operands are read before their types are known, so they stay unresolved until the signature
  // has been derived. resolveOperands also rejects a count that differs from the types, and
  // reports it at the location given, which the callers take just before the argument list.
  return parser.resolveOperands(args, argTypes, loc, result.operands);
}

// Replaces the whole origin list without touching operand or result types. Those types depend on
// the bound origins, so whoever changes the origins must keep the types in step or the operation
// stops verifying.
template <typename OpTy>
static void setOrigins(OpTy op, ArrayRef<TypedAttr> origins) {
  op.setImplicitOriginsAttr(getOriginsAttr(op.getContext(), origins));
}

//===----------------------------------------------------------------------===//
// lit.call
//===----------------------------------------------------------------------===//

void CallOp::build(OpBuilder &builder, OperationState &state,
                   TypeRange resultTypes, TypedAttr callee,
                   ArrayRef<TypedAttr> implicitOrigins, ValueRange args,
                   TailKind tailKind) {
  // The result types are taken as given and are not derived from the callee here. A caller passing
  // types that do not match the bound signature gets no error until verify runs.
  state.addOperands(args);
  Properties &props = state.getOrAddProperties<Properties>();
  props.callee = callee;
  setCallAttrs(state, props.implicitOrigins, props.tailKind, implicitOrigins,
               tailKind);
  state.addTypes(resultTypes);
}

// Returns a null symbol when the callee is absent or is some other parameter expression, so
// callers must test the result before they look anything up with it.
SymbolRefAttr CallOp::getCalleeSymbol() {
  auto constant = dyn_cast_or_null<SymbolConstantAttr>(getCallee());
  return constant ? constant.getSymbol() : SymbolRefAttr();
}

void CallOp::setImplicitOrigins(ArrayRef<TypedAttr> origins) {
  setOrigins(*this, origins);
}

// The callee is an attribute of any type as far as this method knows, so its type is checked
// before the cast to FuncType.
LogicalResult CallOp::verify() {
  auto generator = dyn_cast<GeneratorType>(getCallee().getType());
  if (!generator || !generator.isFuncTypeGenerator())
    return emitOpError("callee type must be a FnTypeGeneratorType");
  return verifyCallAgainstCallee(*this,
                                 cast<FuncType>(generator.getResultType()),
                                 getImplicitOriginsAttr(), getArgs(),
                                 TypeRange(getResultTypes()));
}

ParseResult CallOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  TailKindAttr tailKind;
  if (parseTailKind(parser, tailKind))
    return failure();
  SymbolRefAttr symbol;
  TypedAttr callee;
  // The two callee forms are told apart here. No value means that the next token does not start a
  // symbol, and parseCallee takes over. A value holding failure means that a symbol was begun but
  // is malformed, so trying the other form would be wrong.
  OptionalParseResult parsedSymbol =
      parser.parseOptionalAttribute(symbol, Type());
  if (parsedSymbol.has_value()) {
    if (failed(*parsedSymbol))
      return failure();
  } else if (parseCallee(parser, callee)) {
    return failure();
  }
  SmallVector<TypedAttr> origins, values;
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  // The order is symbol, origins, parameter values, arguments. Parameter values are read here only
  // for the symbol form, because otherwise they belong to the callee expression itself. print has
  // to keep the same order.
  if (parseOriginList(parser, origins) ||
      (symbol && parseParamValueList(parser, values)))
    return failure();
  // Saved now because the argument types become known only after the trailing type, yet a count or
  // type error should point at the argument list.
  SMLoc argsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren))
    return failure();
  // A bare symbol carries no type, so the generator type follows the arguments and the callee
  // constant can be built only at this point. In the other form the callee attribute already has
  // its type, and no colon is expected.
  if (symbol) {
    FuncType funcType;
    GeneratorType generator;
    SMLoc typeLoc = parser.getCurrentLocation();
    if (parser.parseColon())
      return failure();
    if (parseCalleeGeneratorType(parser, funcType, generator))
      return parser.emitError(typeLoc,
                              "expected a generator of a function type");
    callee = SymbolConstantAttr::get(context, symbol, values,
                                     cast<FuncTypeGeneratorType>(generator));
  }
  SmallVector<Type> argTypes, resultTypes;
  if (deriveCallTypes(parser, callee.getType(), origins, argTypes,
                      resultTypes) ||
      parseAttrDictWithInherentAttrs<CallOp>(parser, result))
    return failure();
  // The properties written by the custom syntax are set after the attribute dictionary has been
  // read, so the values from the syntax are the ones that remain.
  Properties &props = result.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins = getOriginsAttr(context, origins);
  props.tailKind = tailKind;
  result.addTypes(resultTypes);
  return resolveArgs(parser, argsLoc, args, argTypes, result);
}

void CallOp::print(OpAsmPrinter &printer) {
  printTailKind(printer, getTailKind());
  auto constant = dyn_cast<SymbolConstantAttr>(getCallee());
  // Mirrors the two forms in parse: a symbol constant is split into its symbol, parameter values
  // and type, while another callee is printed whole by printCallee.
  if (constant) {
    printer << ' ';
    printer.printAttribute(constant.getSymbol());
  } else {
    printCallee(printer, getCallee());
  }
  printOriginList(printer, getImplicitOrigins().getValue());
  if (constant)
    printParamValueList(printer, constant.getParamValues());
  printer << '(' << getArgs() << ')';
  // The printer is handed both the types this call really has, with origins bound, and the
  // callee's declared type. The text must let parse rebuild the declared generator, since result
  // types are derived from it again.
  if (constant) {
    printer << " : ";
    printCallGeneratorType(printer,
                           FunctionType::get(getContext(),
                                             getArgs().getTypes(),
                                             getResultTypes()),
                           constant.getType());
  }
  // The listed names have already been written by the syntax above; leaving one out of the list
  // would print it a second time in the dictionary.
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"tailKind", "callee", "implicitOrigins"});
}

//===----------------------------------------------------------------------===//
// lit.call_indirect
//===----------------------------------------------------------------------===//

void CallIndirectOp::build(OpBuilder &builder, OperationState &state,
                           TypeRange resultTypes, Value callee,
                           ArrayRef<TypedAttr> implicitOrigins, ValueRange args,
                           TailKind tailKind) {
  // The callee must be operand 0 with the arguments after it. parse resolves operands in the same
  // order.
  state.addOperands(callee);
  state.addOperands(args);
  Properties &props = state.getOrAddProperties<Properties>();
  setCallAttrs(state, props.implicitOrigins, props.tailKind, implicitOrigins,
               tailKind);
  state.addTypes(resultTypes);
}

void CallIndirectOp::setImplicitOrigins(ArrayRef<TypedAttr> origins) {
  setOrigins(*this, origins);
}

LogicalResult CallIndirectOp::verify() {
  // The operand constraint has already made the callee a function-type
  // generator.
  auto generator = cast<GeneratorType>(getCallee().getType());
  return verifyCallAgainstCallee(*this,
                                 cast<FuncType>(generator.getResultType()),
                                 getImplicitOriginsAttr(), getArgs(),
                                 TypeRange(getResultTypes()));
}

ParseResult CallIndirectOp::parse(OpAsmParser &parser,
                                  OperationState &result) {
  TailKindAttr tailKind;
  OpAsmParser::UnresolvedOperand callee;
  SmallVector<TypedAttr> origins;
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  Type calleeType;
  // The callee operand stays unresolved here, because its type stands after the argument list.
  if (parseTailKind(parser, tailKind) || parser.parseOperand(callee) ||
      parseOriginList(parser, origins))
    return failure();
  SMLoc argsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren) ||
      parser.parseColon())
    return failure();
  if (parseGeneratorType(parser, calleeType) ||
      parseAttrDictWithInherentAttrs<CallIndirectOp>(parser, result))
    return failure();
  SmallVector<Type> argTypes, resultTypes;
  // One written type serves twice: it is the type of the callee operand, and it gives the argument
  // and result types once the origins are bound. The argument types are therefore not spelled out
  // in the text.
  if (deriveCallTypes(parser, calleeType, origins, argTypes, resultTypes))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.implicitOrigins = getOriginsAttr(parser.getContext(), origins);
  props.tailKind = tailKind;
  result.addTypes(resultTypes);
  // Resolving the callee before the arguments puts it first in the operand list, as build does.
  if (parser.resolveOperand(callee, calleeType, result.operands))
    return failure();
  return resolveArgs(parser, argsLoc, args, argTypes, result);
}

// The type printed is that of the callee value, before any origins are bound; parse binds the
// printed origins into it again to get back the argument and result types.
void CallIndirectOp::print(OpAsmPrinter &printer) {
  printTailKind(printer, getTailKind());
  printer << ' ' << getCallee();
  printOriginList(printer, getImplicitOrigins().getValue());
  printer << '(' << getArgs() << ") : ";
  printGeneratorPrettyType(printer, cast<GeneratorType>(getCallee().getType()));
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"tailKind", "implicitOrigins"});
}

//===----------------------------------------------------------------------===//
// lit.async.call
//===----------------------------------------------------------------------===//

void AsyncCallOp::build(OpBuilder &builder, OperationState &state,
                        TypedAttr callee, ArrayRef<TypedAttr> implicitOrigins,
                        ValueRange args) {
  // Takes no result types, since the result is the coroutine type whatever the callee returns.
  // There is no tail kind either; an asynchronous call has no such property.
  MLIRContext *context = builder.getContext();
  state.addOperands(args);
  Properties &props = state.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins = getOriginsAttr(context, implicitOrigins);
  state.addTypes(CO::CoroutineType::get(context));
}

// Null when the callee is not a symbol constant, as for lit.call.
SymbolRefAttr AsyncCallOp::getCalleeSymbol() {
  auto constant = dyn_cast_or_null<SymbolConstantAttr>(getCallee());
  return constant ? constant.getSymbol() : SymbolRefAttr();
}

void AsyncCallOp::setImplicitOrigins(ArrayRef<TypedAttr> origins) {
  setOrigins(*this, origins);
}

// The result depends on none of the operands, attributes or regions, so inference cannot fail. The
// type must stay the same as the one used in build and parse.
LogicalResult AsyncCallOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferred) {
  inferred.push_back(CO::CoroutineType::get(context));
  return success();
}

LogicalResult AsyncCallOp::verify() {
  auto funcType = cast<FuncType>(
      cast<GeneratorType>(getCallee().getType()).getResultType());
  // Checked before the signature so that a callee of the wrong kind gets this message and not a
  // confusing one about arguments.
  if (!funcType.hasFlag(FuncTypeFlags::Async))
    return emitOpError("callable must be 'async'");
  // The results are left uncompared: the operation yields a coroutine, while the callee's
  // signature lists what the function itself returns. Arguments and origins are still checked.
  return verifyCallAgainstCallee(*this, funcType, getImplicitOriginsAttr(),
                                 getArgs(), std::nullopt);
}

ParseResult AsyncCallOp::parse(OpAsmParser &parser, OperationState &result) {
  TypedAttr callee;
  SmallVector<TypedAttr> origins;
  SmallVector<Type> argTypes, resultTypes;
  SmallVector<OpAsmParser::UnresolvedOperand> args;
  // The callee attribute brings its type along, so the argument types can be derived before the
  // arguments are read, and no type follows them in the text. The derived result types are
  // discarded in favour of the coroutine type.
  if (parseCallee(parser, callee) || parseOriginList(parser, origins) ||
      deriveCallTypes(parser, callee.getType(), origins, argTypes,
                      resultTypes))
    return failure();
  SMLoc argsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(args, OpAsmParser::Delimiter::Paren) ||
      parseAttrDictWithInherentAttrs<AsyncCallOp>(parser, result))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.callee = callee;
  props.implicitOrigins = getOriginsAttr(parser.getContext(), origins);
  result.addTypes(CO::CoroutineType::get(parser.getContext()));
  return resolveArgs(parser, argsLoc, args, argTypes, result);
}

void AsyncCallOp::print(OpAsmPrinter &printer) {
  printCallee(printer, getCallee());
  printOriginList(printer, getImplicitOrigins().getValue());
  printer << '(' << getArgs() << ')';
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {"callee", "implicitOrigins"});
}

//===----------------------------------------------------------------------===//
// lit.closure.init
//===----------------------------------------------------------------------===//

void ClosureInitOp::build(
    OpBuilder &builder, OperationState &state, Type resultType,
    Type funcTypeGenerator, Type functionType, ArrayAttr captureConventions,
    ValueRange captures, ArrayRef<ParamDeclAttr> inputParams,
    InlineLevel inlineLevel, ParamDeclAttr paramDecl, TypedAttr typeValue,
    ArrayAttr captureTypes, ArrayAttr captureNames, Attribute nestedFnScope,
    ArrayAttr llvmMetadataArray, ArrayAttr llvmArgMetadataArray,
    ParamDeclArrayAttr hoistedCaptures, LinkageNameAttr linkageName) {
  MLIRContext *context = builder.getContext();
  state.addOperands(captures);
  Properties &props = state.getOrAddProperties<Properties>();
  ArrayAttr empty = builder.getArrayAttr({});
  // Turns a null array into an empty one for the optional lists. verify calls size() on the
  // capture names and types, so those two must not be left null.
  auto orEmpty = [&](ArrayAttr array) { return array ? array : empty; };
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.functionType = TypeAttr::get(functionType);
  // Stored as given, without a default: it needs one entry for each captured operand, in the same
  // order, because print walks both lists side by side.
  props.captureConventions = captureConventions;
  props.inputParams = ParamDeclArrayAttr::get(context, inputParams);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  props.paramDecl = paramDecl;
  props.typeValue = typeValue;
  props.captureTypes = orEmpty(captureTypes);
  props.captureNames = orEmpty(captureNames);
  props.nestedFnScope = nestedFnScope;
  props.LLVMMetadataArray = orEmpty(llvmMetadataArray);
  props.LLVMArgMetadataArray = orEmpty(llvmArgMetadataArray);
  props.hoistedCaptures = hoistedCaptures;
  props.linkageName = linkageName;
  // The body region starts without blocks; the caller fills it in. print allows for a body that is
  // still empty.
  state.addRegion();
  state.addTypes(resultType);
}

V::DebugInfo::DIScopeAttr ClosureInitOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

// Null when no scope is attached, and also when the scope attribute is of another kind than a
// subprogram.
V::DebugInfo::DISubprogramAttr ClosureInitOp::getSubprogram() {
  return dyn_cast_or_null<V::DebugInfo::DISubprogramAttr>(
      getNestedFnScopeAttr());
}

// A closure declares a single parameter, the one that names the origin of its result reference;
// the input parameters of the nested function are not visited.
void ClosureInitOp::walkParamDecls(function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void ClosureInitOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  // The definition handed over is default-constructed, so the callback learns of the declaration
  // but gets no value for it.
  callback(getParamDecl(), ParamDefinition{});
}

// The counterpart of walkParamDecls: the first declaration replaces the stored one, further
// entries are ignored, and an empty list leaves the operation unchanged.
void ClosureInitOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  if (!decls.empty())
    setParamDeclAttr(decls.front());
}

LogicalResult ClosureInitOp::verify() {
  ArrayAttr names = getCaptureNames();
  ArrayAttr types = getCaptureTypes();
  // These are the two attribute lists describing captures, not the captured operands. They must
  // agree with each other, and both may be empty while the closure does capture values, since
  // neither is compared with the operand count.
  if (names.size() != types.size()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "number of capture names doesn't match number of capture types, "
          "names: "
       << names << ", types: " << types;
    return emitOpError(text);
  }
  // Each captured operand needs a convention, even if it is just the unit attribute that stands
  // for none. Without this check print would stop at the shorter list and drop captures from the
  // text.
  if (getCaptureConventions().size() != getCaptures().size())
    return emitOpError(
        "expected move or copy capture symbols to match number of captures");
  return success();
}

/// A symbol entry of a capture clause: a symbol, its optional values and
/// the generator of the function it names.
static ParseResult parseCaptureSymbol(OpAsmParser &parser,
                                      TypedAttr &result) {
  SymbolRefAttr symbol;
  SmallVector<TypedAttr> values;
  Type type;
  if (parser.parseAttribute(symbol) || parseParamValueList(parser, values))
    return failure();
  // Taken before the type is read, so that the error below points at the type and not past it.
  SMLoc typeLoc = parser.getCurrentLocation();
  if (parseGeneratorType(parser, type))
    return failure();
  auto generator = dyn_cast<FuncTypeGeneratorType>(type);
  if (!generator)
    return parser.emitError(typeLoc, "invalid kind of type specified")
           << ": expected zado.generator, but found " << type;
  result = SymbolConstantAttr::get(parser.getContext(), symbol, values,
                                   generator);
  return success();
}

/// The convention of one capture: none, "[" "ref" ":" origin "]", or "["
/// two or three symbols ["move"] "]".
static ParseResult parseCaptureClause(OpAsmParser &parser,
                                      Attribute &convention) {
  MLIRContext *context = parser.getContext();
  // Unit is the default for a capture without a clause. An entry is still stored for it, which
  // keeps the conventions aligned with the captures by position.
  convention = UnitAttr::get(context);
  if (failed(parser.parseOptionalLSquare()))
    return success();
  // The keyword decides the form before any symbol is read. Here the convention is the origin
  // attribute itself, with no wrapper, and printCaptureClause recognises it by ruling out the
  // other two kinds.
  if (succeeded(parser.parseOptionalKeyword("ref"))) {
    TypedAttr origin;
    if (parser.parseColon() || parseOriginWithMutability(parser, origin) ||
        parser.parseRSquare())
      return failure();
    convention = origin;
    return success();
  }
  SmallVector<TypedAttr, 3> entries;
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        return parseCaptureSymbol(parser, entries.emplace_back());
      }))
    return failure();
  // The optional keyword follows the last symbol without a comma, which is what ends the list
  // above.
  bool move = succeeded(parser.parseOptionalKeyword("move"));
  if (parser.parseRSquare())
    return failure();
  // The count is checked before the indexing below, which reads the second entry from the end.
  if (entries.size() != 2 && entries.size() != 3)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected 2 or 3 symbols");
  // The last two symbols fill the second and third places, and the first place is filled only when
  // three are written. So "[@a, @b]" gives (null, @a, @b) and "[@a, @b, @c]" gives (@a, @b, @c).
  TypedAttr first = entries.size() == 3 ? entries[0] : TypedAttr();
  convention = MemSymbolTripleAttr::get(
      context, first, entries[entries.size() - 2], entries.back(),
      move ? UnitAttr::get(context) : UnitAttr());
  return success();
}

static void printCaptureClause(OpAsmPrinter &printer, Attribute convention) {
  if (isa<UnitAttr>(convention))
    return;
  // Three cases in order: unit prints nothing, a triple prints its symbols, and whatever remains
  // must be an origin. A new kind of convention needs its own branch ahead of the cast below, or
  // that cast asserts.
  auto triple = dyn_cast<MemSymbolTripleAttr>(convention);
  if (!triple) {
    printer << "[ref: ";
    printOriginWithMutability(printer, cast<TypedAttr>(convention));
    printer << ']';
    return;
  }
  printer << '[';
  printMemSymbolList(printer, triple.getFirst(), triple.getSecond(),
                     triple.getThird(),
                     [](AsmPrinter &printer, SymbolConstantAttr symbol) {
                       printParamValueList(printer, symbol.getParamValues());
                       printer << ' ';
                       printGeneratorPrettyType(printer, symbol.getType());
                     });
  // The flag is a unit attribute whose presence is its meaning; parse stores null when the keyword
  // is absent.
  if (triple.getFlag())
    printer << " move";
  printer << ']';
}

ParseResult ClosureInitOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  SMLoc opLoc = parser.getCurrentLocation();
  TypedAttr typeValue;
  if (parser.parseLSquare() || parser.parseAttribute(typeValue) ||
      parser.parseRSquare() || parser.parseLParen())
    return failure();
  SmallVector<OpAsmParser::UnresolvedOperand> captures;
  SmallVector<Attribute> conventions;
  // An empty capture list is accepted by trying the closing parenthesis first, because the
  // comma-separated list needs at least one element. Captures and conventions grow together, one
  // of each per element.
  if (failed(parser.parseOptionalRParen()) &&
      (parser.parseCommaSeparatedList([&]() -> ParseResult {
         return failure(parser.parseOperand(captures.emplace_back()) ||
                        parseCaptureClause(parser, conventions.emplace_back()));
       }) ||
       parser.parseRParen()))
    return failure();
  FnOpSignature signature;
  InlineLevelAttr inlineLevel;
  Region *body = result.addRegion();
  // The signature supplies the entry block's arguments, so it has to be read before the region.
  // With name shadowing off, those arguments may not reuse a value name that is visible outside
  // the closure.
  if (parseFnSignature(parser, signature) ||
      parseInlineLevel(parser, inlineLevel) ||
      parser.parseRegion(*body, signature.arguments,
                         /*enableNameShadowing=*/false))
    return failure();
  SmallVector<Type> captureTypes;
  Type resultType;
  if (parser.parseColon() || parser.parseLParen())
    return failure();
  // The capture types come after the body, so the operands read at the start can be resolved only
  // at the end. As above, an empty list has to be recognised by its closing parenthesis.
  if (failed(parser.parseOptionalRParen()) &&
      (parser.parseTypeList(captureTypes) || parser.parseRParen()))
    return failure();
  if (parser.parseComma() || parser.parseType(resultType))
    return failure();
  // The result type carries more than a type: its origin must be a reference to a named parameter,
  // because the closure's own parameter declaration is rebuilt from that name and type below.
  auto ref = dyn_cast<RefType>(resultType);
  if (!ref)
    return parser.emitError(parser.getNameLoc(),
                            "expected a !lit.ref<> result type");
  auto origin = dyn_cast<ParamDeclRefAttr>(ref.getOrigin());
  if (!origin)
    return parser.emitError(parser.getNameLoc(),
                            "expected a !lit.ref<> with named origin");
  // Only once the whole form is read is the count of types known.
  if (captureTypes.size() != captures.size())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected symbols to match number of capture types");
  Attribute nestedFnScope;
  // The scope is optional, but once the comma is present an attribute must follow. Without one the
  // property stays null, and print then leaves out both comma and scope.
  if (succeeded(parser.parseOptionalComma()) &&
      parser.parseAttribute(nestedFnScope))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.typeValue = typeValue;
  props.captureConventions = ArrayAttr::get(context, conventions);
  props.funcTypeGenerator = TypeAttr::get(signature.generator);
  props.functionType = TypeAttr::get(signature.functionType);
  props.inputParams = signature.params;
  props.inlineLevel = inlineLevel;
  // The declaration is not written separately in the text; it is recovered from the result's
  // origin, so the two agree for every parsed closure.
  props.paramDecl =
      ParamDeclAttr::get(context, origin.getName(), origin.getType());
  props.nestedFnScope = nestedFnScope;
  if (parseAttrDictWithInherentAttrs<ClosureInitOp>(parser, result))
    return failure();
  result.addTypes(resultType);
  return parser.resolveOperands(captures, captureTypes, opLoc,
                                result.operands);
}

void ClosureInitOp::print(OpAsmPrinter &printer) {
  printer << '[';
  printer.printAttribute(getTypeValue());
  printer << "](";
  // The zip pairs operand i with convention i, which relies on the equal counts that verify
  // demands.
  llvm::interleaveComma(llvm::zip(getCaptures(), getCaptureConventions()),
                        printer, [&](auto pair) {
                          auto [capture, convention] = pair;
                          printer << capture;
                          printCaptureClause(printer, convention);
                        });
  printer << ')';
  Region &body = getBodyRegion();
  // A null entry block is passed for an empty region, since front() needs a block to exist. The
  // entry arguments are printed with the signature, so the region is printed without them while
  // its terminators are kept.
  printFnSignature(printer, body.empty() ? nullptr : &body.front(),
                   getInputParams().getValue(), getFunctionType(),
                   getFuncTypeGenerator());
  printInlineLevel(printer, getInlineLevelAttr());
  printer << ' ';
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer << " : (" << getCaptures().getTypes() << "), "
          << getResult().getType();
  // Written right after the result type, where parse looks for the optional comma.
  if (Attribute scope = getNestedFnScopeAttr()) {
    printer << ", ";
    printer.printAttributeWithoutType(scope);
  }
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      getElidedNames(*this,
                     {"funcTypeGenerator", "functionType", "captureConventions",
                      "inputParams", "inlineLevel", "paramDecl", "typeValue",
                      "nestedFnScope"},
                     {"captureTypes", "captureNames", "LLVMMetadataArray",
                      "LLVMArgMetadataArray"}));
}

//===----------------------------------------------------------------------===//
// lit.return and lit.error_return
//===----------------------------------------------------------------------===//

/// Compares returned values with the results of the function type.
static LogicalResult verifyReturnedValues(Operation *op, ValueRange values,
                                          FunctionType functionType) {
  // The count comes before the pairwise comparison because zip would ignore the extra elements of
  // the longer list. Two operands for a function with one result are reported as "expected 1
  // operands, but given 2".
  ArrayRef<Type> results = functionType.getResults();
  if (values.size() != results.size())
    return op->emitOpError("expected ")
           << results.size() << " operands, but given " << values.size();
  for (auto [i, pair] : llvm::enumerate(llvm::zip(values, results))) {
    auto [value, expected] = pair;
    if (value.getType() != expected)
      return op->emitOpError("operand #")
             << i << " has type " << value.getType() << " but expected "
             << expected;
  }
  return success();
}

LogicalResult ReturnOp::verify() {
  Operation *parent = (*this)->getParentOp();
  // Climbs past nested control-flow operations and stops at the nearest function-like one. A
  // return inside a closure is thus checked against the closure's function type, not that of the
  // function around it. The loop ends with null at the top, which the or_null casts below turn
  // into the final error.
  while (parent && !isa<FunctionLike>(parent))
    parent = parent->getParentOp();
  if (auto fn = dyn_cast_or_null<FnOp>(parent))
    return verifyReturnedValues(*this, getOperands(), fn.getFunctionType());
  if (auto closure = dyn_cast_or_null<ClosureInitOp>(parent))
    return verifyReturnedValues(*this, getOperands(),
                                closure.getFunctionType());
  return emitOpError(
      "expected to be nested inside a `lit.fn` or `lit.closure.init` "
      "operation");
}

LogicalResult ErrorReturnOp::verify() {
  // Looks for the nearest enclosing lit.fn and passes over any other operation on the way, unlike
  // the walk for lit.return, which also stops at a closure.
  auto fn = (*this)->getParentOfType<FnOp>();
  if (!fn)
    return emitOpError("expected to be nested inside a `lit.fn` operation");
  return verifyReturnedValues(*this, getOperation()->getOperands(),
                              fn.getFunctionType());
}

// Names the same kind of operation that verify requires as an ancestor; the two should change
// together.
bool ErrorReturnOp::isTarget(Operation *op) { return isa<FnOp>(op); }

void ErrorReturnOp::getSuccessors(
    ArrayRef<Attribute>,
    SmallVectorImpl<V::HLCF::ControlFlowSuccessor> &successors) {
  // Reports a single successor, the exit of the function, with all operands forwarded to it. No
  // branch inside the body is possible, and the constant operand values play no part.
  successors.push_back(
      V::HLCF::ControlFlowSuccessor::toExit(getOperation()->getOperands()));
}
