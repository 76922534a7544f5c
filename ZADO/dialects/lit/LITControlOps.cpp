//===- LITControlOps.cpp - Loops, try and raise ---------------------------===//
//
// Where control goes from a try statement and its terminators, both for the
// structured control-flow check and for the compile-time interpreter, the
// textual form of try statements, and where a raise may stand.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
using V::HLCF::ControlFlowSuccessor;
using V::InterpreterBase;
using V::InterpretResult;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITControlOps.cpp.inc"

// Defines how a try statement, its two terminators and lit.raise behave. The statement keeps its
// regions in a fixed order that the builder, the parser and the successor methods rely on by
// number: 0 is try, 1 except, 2 else, and 3 onward are the finally regions. Control is described
// twice, by the successor methods and by the interpret methods that move the interpreter, so a
// changed target has to be changed in both. lit.try.raise picks its statement by label, while
// findEnclosingErrorHandler and RaiseOp::verify go by nesting, walking outward from a block.
void V::ZADO::LIT::registerControlOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITControlOps.cpp.inc"
      >();
}

#define LIT_DELEGATE_HANDLERS(OpTy)                                            \
  ::V::InterpreterOpHandlers OpTy::getInterpreterHandlers() {                  \
    return ::V::HLCF::getDelegateHandlers<OpTy>();                             \
  }
LIT_DELEGATE_HANDLERS(TryOp)
LIT_DELEGATE_HANDLERS(TryRaiseOp)
LIT_DELEGATE_HANDLERS(TryYieldOp)
#undef LIT_DELEGATE_HANDLERS

//===----------------------------------------------------------------------===//
// lit.try
//===----------------------------------------------------------------------===//

void TryOp::build(OpBuilder &builder, OperationState &state,
                  TypeRange resultTypes, StringAttr label, Value errorRef,
                  bool suppressWarnings, unsigned numFinallyRegions) {
  // A null errorRef adds no operand, so the built operation has either zero operands or one.
  if (errorRef)
    state.addOperands(errorRef);
  Properties &props = state.getOrAddProperties<Properties>();
  props.label = label;
  props.suppressWarnings = builder.getBoolAttr(suppressWarnings);
  // With numFinallyRegions = 2 this adds five regions, and the finally regions are numbers 3 and
  // 4. They are added without blocks, which the caller has to create.
  for (unsigned i = 0; i < 3 + numFinallyRegions; ++i)
    state.addRegion();
  state.addTypes(resultTypes);
}

void TryOp::getEntrySuccessors(ArrayRef<Attribute>,
                               SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0));
}

ValueRange TryOp::getSuccessorInputs(std::optional<unsigned> region) {
  // No region number stands for the statement itself: what flows out of it becomes its results.
  if (!region)
    return getResults();
  // Both tests must precede front(), which needs an existing region with at least one block.
  if (*region >= getNumRegions() || (*this)->getRegion(*region).empty())
    return {};
  return (*this)->getRegion(*region).front().getArguments();
}

// Entering the region is all that happens here; the results are delivered later, when a
// lit.try.yield calls exitOperation on the statement.
InterpretResult TryOp::interpret(ArrayRef<Attribute> operands,
                                 InterpreterBase &interpreter) {
  // The try region's entry arguments, when it has any, are the operands.
  interpreter.enterRegion(getTryRegion(), operands);
  return InterpretResult::success();
}

/// A region and, when its entry block takes arguments, those in
/// parentheses.
static ParseResult parseTryRegion(OpAsmParser &parser, Region &region) {
  SmallVector<OpAsmParser::Argument> arguments;
  // A missing parenthesis is no error and leaves the list empty. Once it has been read, the
  // closing one is required.
  if (succeeded(parser.parseOptionalLParen()) &&
      (parser.parseArgumentList(arguments, OpAsmParser::Delimiter::None,
                                /*allowType=*/true) ||
       parser.parseRParen()))
    return failure();
  return parser.parseRegion(region, arguments);
}

// Writes entry arguments in the parenthesised form that parseTryRegion reads, which is why
// printRegion is told to leave them out.
static void printTryRegion(OpAsmPrinter &printer, Region &region) {
  if (!region.empty() && region.front().getNumArguments()) {
    printer << '(';
    llvm::interleaveComma(region.front().getArguments(), printer,
                          [&](BlockArgument argument) {
                            printer.printRegionArgument(argument);
                          });
    printer << ") ";
  }
  printer.printRegion(region, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

ParseResult TryOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  std::string label;
  // Without a string the label stays null, the value by which findTargetTry recognises an
  // unlabelled statement.
  if (succeeded(parser.parseOptionalString(&label)))
    props.label = parser.getBuilder().getStringAttr(label);
  OpAsmParser::UnresolvedOperand errorRef;
  OptionalParseResult hasOperand = parser.parseOptionalOperand(errorRef);
  // has_value() is also true when an operand was begun but failed to parse, so the failure is
  // tested separately below.
  if (hasOperand.has_value()) {
    Type refType;
    if (failed(*hasOperand) || parser.parseColon() ||
        parser.parseType(refType) ||
        parser.resolveOperand(errorRef, refType, result.operands))
      return failure();
  }
  SmallVector<Type> resultTypes;
  if (succeeded(parser.parseOptionalArrow()) &&
      parser.parseTypeList(resultTypes))
    return failure();
  result.addTypes(resultTypes);
  // The try region goes through plain parseRegion, so its entry arguments stand in an ordinary
  // block header. print matches this by passing printEntryBlockArgs=true for that region alone.
  if (parser.parseRegion(*result.addRegion()) || parser.parseKeyword("except") ||
      parseTryRegion(parser, *result.addRegion()) ||
      parser.parseKeyword("else") ||
      parseTryRegion(parser, *result.addRegion()))
    return failure();
  if (succeeded(parser.parseOptionalKeyword("finally"))) {
    do {
      if (parseTryRegion(parser, *result.addRegion()))
        return failure();
    } while (succeeded(parser.parseOptionalComma()));
  }
  // Taken before the dictionary is read, so that a complaint about an attribute points at the
  // dictionary and not past it.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  return TryOp::verifyInherentAttrs(result.name, result.attributes, [&] {
    return parser.emitError(loc) << "'" << result.name.getStringRef() << "' op ";
  });
}

void TryOp::print(OpAsmPrinter &printer) {
  if (StringAttr label = getLabelAttr()) {
    printer << ' ';
    printer.printString(label.getValue());
  }
  if (Value errorRef = getErrorRef())
    printer << ' ' << errorRef << " : " << errorRef.getType();
  if (getNumResults())
    printer << " -> " << getResultTypes();
  printer << ' ';
  printer.printRegion(getTryRegion(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
  printer << " except ";
  printTryRegion(printer, getExceptRegion());
  printer << " else ";
  printTryRegion(printer, getElseRegion());
  // The keyword is left out when there are no finally regions, because the parser demands at least
  // one region after it.
  if (!getFinallyRegions().empty()) {
    printer << " finally ";
    llvm::interleaveComma(getFinallyRegions(), printer, [&](Region &region) {
      printTryRegion(printer, region);
    });
  }
  // The label has already been printed as a string. A suppressWarnings that is absent or false is
  // elided too, so both give the same text.
  SmallVector<StringRef, 2> elided = {"label"};
  BoolAttr suppress = getSuppressWarningsAttr();
  if (!suppress || !suppress.getValue())
    elided.push_back("suppressWarnings");
  printer.printOptionalAttrDict((*this)->getAttrs(), elided);
}

//===----------------------------------------------------------------------===//
// lit.try.raise and lit.try.yield
//===----------------------------------------------------------------------===//

/// The nearest `lit.try` around `op` with `label` (null: one without a
/// label).
static TryOp findTargetTry(Operation *op, StringAttr label) {
  // Labels are uniqued attributes, so == compares them by identity. A raise labelled "a" inside a
  // try "b" inside a try "a" passes over "b"; a raise without a label passes over labelled
  // statements.
  for (auto tryOp = op->getParentOfType<TryOp>(); tryOp;
       tryOp = tryOp->getParentOfType<TryOp>())
    if (tryOp.getLabelAttr() == label)
      return tryOp;
  return {};
}

// Applies the label rule of findTargetTry to a single candidate.
bool TryRaiseOp::isTarget(Operation *op) {
  auto tryOp = dyn_cast<TryOp>(op);
  return tryOp && tryOp.getLabelAttr() == getLabelAttr();
}

void TryRaiseOp::getSuccessors(ArrayRef<Attribute>,
                               SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(1, getOperands()));
}

InterpretResult TryRaiseOp::interpret(ArrayRef<Attribute> operands,
                                      InterpreterBase &interpreter) {
  // The target is searched for because it may lie several operations out, not just at the direct
  // parent.
  TryOp target = findTargetTry(*this, getLabelAttr());
  if (!target)
    return InterpretResult::failure(
        getLoc(), V::ErrorOrSuccess::staticError("raise without a handler"));
  interpreter.enterRegion(target.getExceptRegion(), operands);
  return InterpretResult::success();
}

bool TryYieldOp::isTarget(Operation *op) { return isa<TryOp>(op); }

/// A yield in the try region continues in the else region; one in the
/// except or else region finishes the statement; the end of a finally region
/// goes nowhere further.
void TryYieldOp::getSuccessors(ArrayRef<Attribute>,
                               SmallVectorImpl<ControlFlowSuccessor> &successors) {
  // With one finally region its number is 3, which matches neither branch, so the list stays
  // empty.
  unsigned region = (*this)->getParentRegion()->getRegionNumber();
  if (region == 0)
    successors.push_back(ControlFlowSuccessor::toRegion(2, getOperands()));
  else if (region < 3)
    successors.push_back(ControlFlowSuccessor::toExit(getOperands()));
}

InterpretResult TryYieldOp::interpret(ArrayRef<Attribute> operands,
                                      InterpreterBase &interpreter) {
  // The cast requires the try statement to be the direct parent; a yield nested in another
  // operation would fail here.
  auto tryOp = cast<TryOp>((*this)->getParentOp());
  if ((*this)->getParentRegion()->getRegionNumber() == 0)
    interpreter.enterRegion(tryOp.getElseRegion(), operands);
  else
    interpreter.exitOperation(tryOp, operands);
  return InterpretResult::success();
}

// Requires at least one finally region with a non-empty entry block, since front() is called on
// each level. The first finally region alone decides the answer.
bool V::ZADO::LIT::hasTrivialFinally(TryOp tryOp) {
  Block &finallyBlock = tryOp.getFinallyRegions().front().front();
  return llvm::hasSingleElement(finallyBlock) &&
         isa<TryYieldOp>(finallyBlock.front());
}

//===----------------------------------------------------------------------===//
// lit.raise
//===----------------------------------------------------------------------===//

/// Whether `op` is a function whose type says it raises.
static bool isRaisingFn(Operation *op) {
  auto fn = dyn_cast<FnOp>(op);
  return fn &&
         fn.getFuncTypeGenerator().getFuncType().hasFlag(FuncTypeFlags::Throws);
}

// Returns the lit.try or raising function that receives an error raised in the block, or null if
// there is none.
Operation *V::ZADO::LIT::findEnclosingErrorHandler(Block *block) {
  for (; block; ) {
    Operation *parent = block->getParentOp();
    if (!parent)
      return nullptr;
    // The nearest function ends the search: if it does not raise, the result is null, whatever
    // surrounds it.
    if (isa<FnOp>(parent))
      return isRaisingFn(parent) ? parent : nullptr;
    if (auto tryOp = dyn_cast<TryOp>(parent)) {
      Region &body = tryOp.getTryRegion();
      // Comparing with the entry block of the try region rules out code in the except, else and
      // finally regions, whose errors go further out. For a block in the else region of A, where A
      // stands in the try region of B, the result is B.
      if (!body.empty() && &body.front() == block) {
        Region &handler = tryOp.getExceptRegion();
        // An except region that starts with unreachable does not count as a handler, and the walk
        // goes on outward. One that has no block, or an empty first block, does count.
        bool unreachableHandler =
            !handler.empty() && !handler.front().empty() &&
            isa<UnreachableOp>(handler.front().front());
        if (!unreachableHandler)
          return tryOp;
      }
    }
    // Moving to the block that holds the parent lets nested operations match: from inside a loop
    // in a try region, the next turn compares the block containing the loop. A top-level parent
    // has no block, which ends the walk.
    block = parent->getBlock();
  }
  return nullptr;
}

// Uses the same block comparison as findEnclosingErrorHandler but does not look at the except
// region, so a raise whose handler starts with unreachable still verifies.
LogicalResult RaiseOp::verify() {
  Block *block = (*this)->getBlock();
  for (Operation *parent = (*this)->getParentOp(); parent;
       parent = parent->getParentOp()) {
    auto tryOp = dyn_cast<TryOp>(parent);
    if (tryOp && !tryOp.getTryRegion().empty() &&
        &tryOp.getTryRegion().front() == block)
      return success();
    if (isRaisingFn(parent))
      return success();
    // Has to advance together with parent, so that block stays the one directly inside the next
    // operation tested.
    block = parent->getBlock();
  }
  return emitOpError("must be nested inside the 'try' region of a `lit.try` "
                     "operation or a throwing function");
}
