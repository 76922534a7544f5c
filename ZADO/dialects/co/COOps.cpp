//===- COOps.cpp - Operations of co ---------------------------------------===//
//
// The custom syntax, verifiers and interface answers of the coroutine
// operations: inline coroutines and their slots, the two calls and the
// scopes into which call inlining places their callee's body, and the
// operations on handles.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/zado/ZADOCallChecks.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOInlining.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::CO;

/// ` : ` and the types when there are any: the result types of a coroutine.
static void printTypesClause(OpAsmPrinter &printer, Operation *,
                             V::TypeArrayAttr types) {
  // A null attribute and an empty list both print nothing. The parser turns a missing clause into
  // an empty array, so null and empty read back alike.
  if (types && !types.getValue().empty())
    printer << " : " << types.getValue();
}

// The clause is optional: without a colon the list stays empty and the attribute is still set, so
// later code gets an empty array and not null. Once the colon is there, at least one well-formed
// type must follow, or parsing fails.
static ParseResult parseTypesClause(OpAsmParser &parser,
                                    V::TypeArrayAttr &types) {
  SmallVector<Type> list;
  if (succeeded(parser.parseOptionalColon()) && parser.parseTypeList(list))
    return failure();
  types = V::TypeArrayAttr::get(parser.getContext(), list);
  return success();
}

#define GET_OP_CLASSES
#include "ZADO/dialects/co/COOps.cpp.inc"

//===----------------------------------------------------------------------===//
// co.execute
//===----------------------------------------------------------------------===//

ParseResult ExecuteOp::parse(OpAsmParser &parser, OperationState &result) {
  // The types go straight into the operation's property storage and not into the attribute
  // dictionary, which is why the printer leaves them out of that dictionary.
  if (parseTypesClause(parser, result.getOrAddProperties<Properties>().types))
    return failure();
  // The slots: the result slot alone, or the error slot then the result slot.
  SmallVector<OpAsmParser::Argument> slots;
  // The parentheses are left out altogether for a body without slots. With them, the forms are
  // `(%r : T byref_result)` and `(%e : E byref_error, %r : T byref_result)`.
  if (succeeded(parser.parseOptionalLParen())) {
    // What the first argument stands for is known only from the keyword after it: `byref_error`
    // makes it the error slot and demands a second argument, while anything else must be
    // `byref_result`. The arguments are kept in written order, so with two slots block argument 0
    // is the error slot and argument 1 the result slot.
    if (parser.parseArgument(slots.emplace_back(), /*allowType=*/true))
      return failure();
    if (succeeded(parser.parseOptionalKeyword("byref_error")) &&
        (parser.parseComma() ||
         parser.parseArgument(slots.emplace_back(), /*allowType=*/true)))
      return failure();
    if (parser.parseKeyword("byref_result") || parser.parseRParen())
      return failure();
  }
  // The slots become the arguments of the region's entry block, so the body can name them without
  // a block header of its own.
  if (parser.parseRegion(*result.addRegion(), slots) ||
      parseAttrDictWithInherentAttrs<ExecuteOp>(parser, result))
    return failure();
  // The operation itself yields one handle, whatever types the clause lists; as that type is
  // fixed, the syntax does not spell it out.
  result.addTypes(CoroutineType::get(parser.getContext()));
  return success();
}

void ExecuteOp::print(OpAsmPrinter &printer) {
  printTypesClause(printer, *this, getTypesAttr());
  printer << ' ';
  Region &body = getBodyRegion();
  // The region may have no block yet, so it is tested for emptiness before its front block is
  // touched.
  if (!body.empty() && body.front().getNumArguments() != 0) {
    auto printSlot = [&](BlockArgument slot) {
      printer << slot << " : " << slot.getType();
    };
    Block::BlockArgListType slots = body.front().getArguments();
    printer << '(';
    printSlot(slots.front());
    // With two slots, argument 0 was printed just above as the error slot, and argument 1 is the
    // one that `byref_result` closes. With one slot that keyword follows argument 0 directly. This
    // mirrors the order in which the parser collects them.
    if (slots.size() == 2) {
      printer << " byref_error, ";
      printSlot(slots[1]);
    }
    printer << " byref_result) ";
  }
  // The entry block's arguments are suppressed because the slot list has already shown them with
  // their types; printing them again would give the parser two declarations of each.
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getTypesAttrName().getValue()});
}

// Zero, one and two arguments are the slot layouts the syntax can express: none, the result slot,
// or the error slot and the result slot. Their types are not checked here, and a region without
// blocks passes.
LogicalResult ExecuteOp::verify() {
  Region &body = getBodyRegion();
  if (!body.empty() && body.front().getNumArguments() > 2)
    return emitOpError("body expected at most 2 arguments");
  return success();
}

// The scope is the subprogram itself, so this gives the same answer as getSubprogram.
V::DebugInfo::DIScopeAttr ExecuteOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

V::DebugInfo::DISubprogramAttr ExecuteOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

// These are the types the coroutine's body produces, taken from the `types` attribute, and not the
// type of the operation's own result, which is the handle.
TypeRange ExecuteOp::getResultTypes() { return getTypes(); }

//===----------------------------------------------------------------------===//
// co.invoke and co.hot_invoke
//===----------------------------------------------------------------------===//

/// The syntax both calls share; `results` gives the result types from the
/// callee's function type.
template <typename CallOp>
static ParseResult
parseCall(OpAsmParser &parser, OperationState &result,
          function_ref<void(FuncType, SmallVectorImpl<Type> &)> results) {
  TypedAttr callee;
  SMLoc calleeLoc = parser.getCurrentLocation();
  if (parseCallee(parser, callee))
    return failure();
  // Neither operand nor result types are written in a call, so both must come from the callee's
  // type. A callee whose type is still a parameter has no signature to read and is rejected at its
  // own location.
  auto generator = dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!generator)
    return parser.emitError(calleeLoc,
                            "the callee's operand and result types cannot be "
                            "taken from a parameter type; expected a function "
                            "generator, got ")
           << callee.getType();
  FuncType function = generator.getFuncType();
  ArrayRef<Type> inputs = function.getInputs();
  // co.invoke does not pass the trailing by-reference slots; the await supplies them later. For a
  // callee with three inputs, two of them slots, only the first input's type is left to match one
  // written operand. The minimum keeps drop_back from being asked for more inputs than there are.
  if (std::is_same_v<CallOp, InvokeOp>)
    inputs = inputs.drop_back(
        std::min<size_t>(inputs.size(), function.getNumAsyncByRefArgs()));

  SmallVector<OpAsmParser::UnresolvedOperand> operands;
  SMLoc operandsLoc = parser.getCurrentLocation();
  if (parser.parseOperandList(operands, OpAsmParser::Delimiter::Paren))
    return failure();
  results(function, result.types);
  result.getOrAddProperties<typename CallOp::Properties>().callee = callee;
  if (parseAttrDictWithInherentAttrs<CallOp>(parser, result))
    return failure();
  // Operands are matched to the inputs one by one, and a differing count is reported at the
  // operand list.
  return parser.resolveOperands(operands, inputs, operandsLoc,
                                result.operands);
}

// The callee is left out of the dictionary since it is printed in front, and no operand types are
// printed because parseCall recovers them from the callee.
template <typename CallOp>
static void printCall(OpAsmPrinter &printer, CallOp op) {
  printCallee(printer, op.getCalleeAttr());
  printer << '(' << op->getOperands() << ')';
  printer.printOptionalAttrDict(op->getAttrs(),
                                {op.getCalleeAttrName().getValue()});
}

/// The callee must be async and take the operands: all its inputs, less the
/// trailing by-reference slots when \p withoutSlots is set.
static LogicalResult verifyAsyncCall(Operation *op, TypedAttr callee,
                                     bool withoutSlots) {
  // The cast requires a callee of function generator type, which is the kind parseCall lets
  // through.
  FuncType function = cast<FuncTypeGeneratorType>(callee.getType()).getFuncType();
  if (!function.hasFlag(FuncTypeFlags::Async))
    return op->emitOpError("callable must be 'async'");
  size_t expected = function.getInputs().size();
  // The same trimming as in parseCall. With four inputs and two slots, co.invoke expects two
  // operands and co.hot_invoke four. The minimum stops the unsigned subtraction from wrapping
  // around.
  if (withoutSlots)
    expected -= std::min<size_t>(expected, function.getNumAsyncByRefArgs());
  // The count is settled first, so the operand check that follows starts from matching lengths.
  if (op->getNumOperands() != expected)
    return op->emitOpError("callee expected ")
           << expected << " arguments but operation only has "
           << op->getNumOperands();
  return success(verifyCallOperands(op, op->getOperands(), function,
                                    withoutSlots));
}

ParseResult InvokeOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseCall<InvokeOp>(
      parser, result, [&](FuncType, SmallVectorImpl<Type> &types) {
        // Whatever the callee returns, a co.invoke yields a handle; the callee's own results are
        // not results of this operation.
        types.push_back(CoroutineType::get(parser.getContext()));
      });
}

void InvokeOp::print(OpAsmPrinter &printer) { printCall(printer, *this); }

LogicalResult InvokeOp::verify() {
  return verifyAsyncCall(*this, getCalleeAttr(), /*withoutSlots=*/true);
}

ParseResult HotInvokeOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseCall<HotInvokeOp>(
      parser, result, [](FuncType function, SmallVectorImpl<Type> &types) {
        // The callee runs in place, so its results are directly those of the call.
        llvm::append_range(types, function.getResults());
      });
}

void HotInvokeOp::print(OpAsmPrinter &printer) { printCall(printer, *this); }

LogicalResult HotInvokeOp::verify() {
  return verifyAsyncCall(*this, getCalleeAttr(), /*withoutSlots=*/false);
}

/// Call inlining places the callee of a co.invoke in a new co.execute of the
/// callee's results, where its returns stay as they are.
InlinedScope InvokeOp::createInlinedScope(RewriterBase &rewriter) {
  FuncType function =
      cast<FuncTypeGeneratorType>(getCalleeAttr().getType()).getFuncType();
  // The scope is created at the rewriter's current insertion point, which the caller must have
  // set. The empty callback leaves each return untouched, since it already ends a coroutine body.
  auto scope = ExecuteOp::create(rewriter, getLoc(), function.getResults());
  return {scope, [](Operation *) {}};
}

/// Call inlining places the callee of a co.hot_invoke in an hlcf.loop whose
/// results are the call's, as for any call; each return of the body breaks
/// out of it.
InlinedScope HotInvokeOp::createInlinedScope(RewriterBase &rewriter) {
  return createLoopInlinedScope(rewriter, *this);
}

// The callee is an attribute and not an operand, so all operands are call arguments.
template <typename CallOp> static OperandRange argOperandsOf(CallOp op) {
  return op->getOperands();
}

void InvokeOp::setCallee(TypedAttr callee) { setCalleeAttr(callee); }
OperandRange InvokeOp::getArgOperands() { return argOperandsOf(*this); }
TypedAttr InvokeOp::getGenerator() { return getCalleeAttr(); }
Operation *InvokeOp::replaceGenerator(RewriterBase &rewriter,
                                      TypedAttr generator) {
  // Changing the callee inside modifyOpInPlace tells the rewriter's listeners about it, which the
  // plain setCallee does not. Operands and result types stay as they are, so the new generator has
  // to fit them. The same operation is returned because nothing was replaced.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}

void HotInvokeOp::setCallee(TypedAttr callee) { setCalleeAttr(callee); }
OperandRange HotInvokeOp::getArgOperands() { return argOperandsOf(*this); }
TypedAttr HotInvokeOp::getGenerator() { return getCalleeAttr(); }
Operation *HotInvokeOp::replaceGenerator(RewriterBase &rewriter,
                                         TypedAttr generator) {
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}

//===----------------------------------------------------------------------===//
// Handles
//===----------------------------------------------------------------------===//

ParseResult GetByRefErrorAndResultOp::parse(OpAsmParser &parser,
                                            OperationState &result) {
  OpAsmParser::UnresolvedOperand handle;
  // The handle's type is fixed and therefore not written; the types after the colon are those of
  // the results, and their number tells whether there is an error result.
  if (parser.parseOperand(handle) ||
      parser.resolveOperand(handle, CoroutineType::get(parser.getContext()),
                            result.operands) ||
      parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColonTypeList(result.types))
    return failure();
  return success();
}

void GetByRefErrorAndResultOp::print(OpAsmPrinter &printer) {
  printer << ' ' << getHandle();
  printer.printOptionalAttrDict((*this)->getAttrs());
  printer << " : " << getResultTypes();
}

void GetByRefErrorAndResultOp::getAsmResultNames(
    function_ref<void(Value, StringRef)> setName) {
  setName(getResult(), "result");
  // The error result is optional, and its accessor gives a null value when it is absent.
  if (Value error = getError())
    setName(error, "error");
}

/// Inside a zado.func the handle is the coroutine the function returns: the
/// function must return exactly one value, of the handle's type.
LogicalResult HandleOp::verify() {
  // The search climbs through all enclosing operations to the nearest function, so a handle nested
  // in other regions is checked too. Outside a function there is nothing to compare with, and the
  // operation is accepted.
  auto function = (*this)->getParentOfType<FuncOp>();
  if (!function)
    return success();
  ArrayRef<Type> results =
      function.getFuncTypeGenerator().getFuncType().getResults();
  if (results.size() != 1) {
    InFlightDiagnostic diag =
        emitOpError("surrounding function must have 1 result");
    diag.attachNote(function.getLoc()) << "see function here";
    // Returning the diagnostic converts it to failure and reports it together with the attached
    // note.
    return diag;
  }
  if (results.front() != getType()) {
    InFlightDiagnostic diag = emitOpError(
        "surrounding function result type does not match coroutine handle "
        "type");
    diag.attachNote(function.getLoc())
        << "surrounding function returns " << results.front();
    return diag;
  }
  return success();
}

ParseResult SetByRefErrorAndResultOp::parse(OpAsmParser &parser,
                                            OperationState &result) {
  // The handle and the result slot are required and take the first two places; an error slot is
  // appended as the third. Here the result slot comes before the error slot, the reverse of the
  // argument order in a co.execute body.
  SmallVector<OpAsmParser::UnresolvedOperand, 3> operands(2);
  SmallVector<Type, 3> types;
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOperand(operands[0]) || parser.parseLParen() ||
      parser.parseOperand(operands[1]))
    return failure();
  if (succeeded(parser.parseOptionalComma())) {
    OpAsmParser::UnresolvedOperand errorSlot;
    OptionalParseResult parsed = parser.parseOptionalOperand(errorSlot);
    // No value means that no operand starts here, which is different from an operand that starts
    // and fails to parse. Only the latter is an error at this point.
    if (parsed.has_value()) {
      if (failed(*parsed))
        return failure();
      operands.push_back(errorSlot);
    }
  }
  if (parser.parseRParen() || parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColonTypeList(types))
    return failure();
  // The type list covers every operand, the handle included, in the order handle, result slot,
  // error slot. Two operands with three types, or the reverse, are rejected here.
  return parser.resolveOperands(operands, types, loc, result.operands);
}

void SetByRefErrorAndResultOp::print(OpAsmPrinter &printer) {
  printer << ' ' << getHandle() << '(' << getResultSlot();
  if (Value errorSlot = getErrorSlot())
    printer << ", " << errorSlot;
  printer << ')';
  printer.printOptionalAttrDict((*this)->getAttrs());
  printer << " : " << (*this)->getOperandTypes();
}

//===----------------------------------------------------------------------===//
// Suspension points
//===----------------------------------------------------------------------===//

ParseResult SuspendOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::Argument> args;
  if (succeeded(parser.parseOptionalLParen())) {
    OpAsmParser::Argument &handle = args.emplace_back();
    if (parser.parseArgument(handle, /*allowType=*/false) ||
        parser.parseRParen())
      return failure();
    // The handle is written without a type, as in `(%hdl)`, so its type has to be filled in before
    // the region is parsed with it as entry block argument.
    handle.type = CoroutineType::get(parser.getContext());
  }
  if (parser.parseRegion(*result.addRegion(), args))
    return failure();
  return parser.parseOptionalAttrDict(result.attributes);
}

void SuspendOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  Region &body = getBody();
  // Only argument 0 is printed, and without its type. That loses nothing for an operation that
  // passes the verifier, which allows a single argument of the handle type.
  if (!body.empty() && body.front().getNumArguments() != 0)
    printer << '(' << body.front().getArgument(0) << ") ";
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer.printOptionalAttrDict((*this)->getAttrs());
}

LogicalResult SuspendOp::verify() {
  Region &body = getBody();
  // A body that does not use the handle may leave the argument out, and a region without blocks is
  // accepted as well.
  if (body.empty() || body.front().getNumArguments() == 0)
    return success();
  if (body.front().getNumArguments() == 1 &&
      isa<CoroutineType>(body.front().getArgument(0).getType()))
    return success();
  return emitOpError("expected its body region to have a single "
                     "`!co.routine` type argument or no arguments");
}

// No names are suggested, so the printer's default naming applies.
void SuspendOp::getAsmResultNames(function_ref<void(Value, StringRef)>) {}

void SuspendOp::getAsmBlockArgumentNames(Region &region,
                                         OpAsmSetValueNameFn setName) {
  // The handle prints as `%hdl`, with a suffix added by the printer if that name is already taken.
  if (!region.empty() && region.front().getNumArguments() != 0)
    setName(region.front().getArgument(0), "hdl");
}
