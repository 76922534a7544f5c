//===- HLCFOps.cpp - Operations of hlcf -----------------------------------===//
//
// The custom syntax of the loops, the condition chain and the switch, the
// builders and hand-written verifiers, the memory effects of hlcf.break and
// the queries that passes ask of the operations.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/OpImplementation.h"

using namespace mlir;
using namespace V::HLCF;

#define GET_OP_CLASSES
#include "ZADO/dialects/hlcf/HLCFOps.cpp.inc"

//===----------------------------------------------------------------------===//
// Shared syntax
//===----------------------------------------------------------------------===//

/// " -> " and the types, for the conditionals.
static void printArrowTypes(OpAsmPrinter &printer, TypeRange types) {
  // Writes nothing without types, which parseOptionalArrowTypes reads back as an empty list.
  if (types.empty())
    return;
  printer << " -> ";
  llvm::interleaveComma(types, printer);
}

static ParseResult parseOptionalArrowTypes(OpAsmParser &parser,
                                           SmallVectorImpl<Type> &types) {
  if (failed(parser.parseOptionalArrow()))
    return success();
  // Once the arrow is there, at least one type must follow it.
  return parser.parseTypeList(types);
}

/// The loop-carried values and results of hlcf.loop and hlcf.for, then the
/// body: ` (%arg = %init : type, ...) -> types {...}`.
static void printLoopRegionClause(OpAsmPrinter &printer, Operation *op,
                                  ValueRange initArgs, Region &body) {
  // Results alone also need the clause: a loop without initial values that returns an i32 prints `
  // () -> i32`, because the parser looks for the arrow only after the parentheses.
  bool hasClause = !initArgs.empty() || op->getNumResults() != 0;
  if (hasClause) {
    printer << " (";
    // Printing must also work on an operation that has not been verified, so a body without a
    // block counts as having no arguments. The zip below then stops at the shorter list.
    ValueRange blockArgs =
        body.empty() ? ValueRange() : ValueRange(body.front().getArguments());
    llvm::interleaveComma(llvm::zip(blockArgs, initArgs), printer,
                          [&](auto pair) {
                            auto [arg, init] = pair;
                            printer << arg << " = " << init << " : "
                                    << init.getType();
                          });
    printer << ")";
    if (op->getNumResults() != 0) {
      printer << " -> ";
      TypeRange types = op->getResultTypes();
      // A lone function type needs parentheses of its own. Without them its leading `(` would be
      // read as the start of the result list.
      if (types.size() == 1 && !isa<FunctionType>(types.front()))
        printer << types.front();
      else
        printer << "(" << types << ")";
    }
  }
  printer << ' ';
  // Without a clause a body block may still take arguments of its own; its
  // header is then the only place where they are written.
  printer.printRegion(body, /*printEntryBlockArgs=*/!hasClause,
                      /*printBlockTerminators=*/true);
}

static ParseResult parseLoopRegionClause(OpAsmParser &parser,
                                         OperationState &result,
                                         Region &body) {
  // Both lists grow together, one entry per `%arg = %init : type`, so position i of one always
  // belongs to position i of the other.
  SmallVector<OpAsmParser::Argument> args;
  SmallVector<OpAsmParser::UnresolvedOperand> inits;
  if (succeeded(parser.parseOptionalLParen())) {
    if (failed(parser.parseOptionalRParen())) {
      auto parseEntry = [&]() -> ParseResult {
        OpAsmParser::Argument &arg = args.emplace_back();
        OpAsmParser::UnresolvedOperand &init = inits.emplace_back();
        // The type is written once and serves both sides: it types the block argument here and the
        // initial value when that is resolved below.
        if (parser.parseArgument(arg) || parser.parseEqual() ||
            parser.parseOperand(init) || parser.parseColonType(arg.type))
          return failure();
        return success();
      };
      if (parser.parseCommaSeparatedList(parseEntry) || parser.parseRParen())
        return failure();
    }
    if (parser.parseOptionalArrowTypeList(result.types))
      return failure();
  }
  // The initial values are appended to whatever operands the caller has already resolved.
  // ForOp::parse relies on this to keep its three bounds in front of them.
  for (auto [arg, init] : llvm::zip(args, inits))
    if (parser.resolveOperand(init, arg.type, result.operands))
      return failure();
  // If no clause named any arguments, the list is empty and the region may declare its entry
  // arguments in a block header, the form that the printer uses in that case.
  return parser.parseRegion(body, args);
}

//===----------------------------------------------------------------------===//
// hlcf.loop
//===----------------------------------------------------------------------===//

ParseResult LoopOp::parse(OpAsmParser &parser, OperationState &result) {
  StringAttr label;
  // An absent label gives no value and is fine. A value with a null label means that an attribute
  // was started but was malformed or not a string.
  if (parser.parseOptionalAttribute(label).has_value() && !label)
    return failure();
  if (label)
    result.getOrAddProperties<Properties>().label = label;
  Region *body = result.addRegion();
  if (parseLoopRegionClause(parser, result, *body))
    return failure();
  return V::ZADO::parseAttrDictWithInherentAttrs<LoopOp>(parser, result);
}

void LoopOp::print(OpAsmPrinter &printer) {
  if (StringAttr label = getLabelAttr()) {
    printer << ' ';
    printer.printAttributeWithoutType(label);
  }
  // The label has been written before the clause, so it is left out of the attribute dictionary;
  // otherwise it would appear twice.
  printLoopRegionClause(printer, *this, getInitArgs(), getBody());
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getLabelAttrName().getValue()});
}

//===----------------------------------------------------------------------===//
// hlcf.for
//===----------------------------------------------------------------------===//

void ForOp::build(OpBuilder &builder, OperationState &state,
                  TypeRange resultTypes, Value lowerBound, Value upperBound,
                  Value step, ValueRange initArgs, int32_t unrollLevel,
                  ForLoopBoundCmpPredicate cmpPredicate,
                  ForLoopIndVarCompute indVarCompute) {
  MLIRContext *context = builder.getContext();
  // Wraps the plain enumeration values and the level in attributes, then hands over to the
  // overload that takes attributes.
  build(builder, state, resultTypes, lowerBound, upperBound, step, initArgs,
        ForLoopBoundCmpPredicateAttr::get(context, cmpPredicate),
        ForLoopIndVarComputeAttr::get(context, indVarCompute),
        UnrollLevelAttr::get(context, unrollLevel));
}

ParseResult ForOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand bounds[3];
  // Index is the default type of the bounds and is not written. Any other type follows the step
  // after a colon, and the one type applies to all three.
  Type boundType = parser.getBuilder().getIndexType();
  ForLoopBoundCmpPredicateAttr predicate;
  ForLoopIndVarComputeAttr compute;
  if (parser.parseLSquare() || parser.parseOperand(bounds[0]) ||
      parser.parseKeyword("to") || parser.parseOperand(bounds[1]) ||
      parser.parseKeyword("step") || parser.parseOperand(bounds[2]))
    return failure();
  if (succeeded(parser.parseOptionalColon()) && parser.parseType(boundType))
    return failure();
  if (parser.parseCustomAttributeWithFallback(predicate) ||
      parser.parseCustomAttributeWithFallback(compute) ||
      parser.parseRSquare())
    return failure();
  // The bounds must be resolved before the loop clause is parsed. Elsewhere they are read by
  // position, as operands 0, 1 and 2, with the initial induction value as operand 3.
  for (OpAsmParser::UnresolvedOperand &bound : bounds)
    if (parser.resolveOperand(bound, boundType, result.operands))
      return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.cmpPredicateType = predicate;
  props.indVarComputeType = compute;
  Region *body = result.addRegion();
  if (parseLoopRegionClause(parser, result, *body))
    return failure();
  return V::ZADO::parseAttrDictWithInherentAttrs<ForOp>(parser, result);
}

void ForOp::print(OpAsmPrinter &printer) {
  printer << " [" << getLowerBound() << " to " << getUpperBound() << " step "
          << getStep();
  // Naming the lower bound's type is enough, as the verifier requires the upper bound and the step
  // to share it.
  if (!getLowerBound().getType().isIndex())
    printer << " : " << getLowerBound().getType();
  // The short forms of the two attributes begin with their own blank.
  printer.printStrippedAttrOrType(getCmpPredicateTypeAttr());
  printer.printStrippedAttrOrType(getIndVarComputeTypeAttr());
  printer << ']';
  printLoopRegionClause(printer, *this, getInitArgs(), getBody());
  SmallVector<StringRef, 3> elided = {getCmpPredicateTypeAttrName().getValue(),
                                      getIndVarComputeTypeAttrName().getValue()};
  UnrollLevelAttr level = getUnrollLevelAttr();
  // Level 0 means no unrolling and is left out like a missing level, so only "full" and real
  // factors show up in the text.
  if (!level || level.getValue() == 0)
    elided.push_back(getUnrollLevelAttrName().getValue());
  printer.printOptionalAttrDict((*this)->getAttrs(), elided);
}

LogicalResult ForOp::verify() {
  Type lowerType = getLowerBound().getType();
  if (getUpperBound().getType() != lowerType)
    return emitOpError("upper bound type ")
           << getUpperBound().getType() << " does not match lower bound type "
           << lowerType;
  if (getStep().getType() != lowerType)
    return emitOpError("step type ")
           << getStep().getType() << " does not match lower bound type "
           << lowerType;
  ValueRange initArgs = getInitArgs();
  ValueRange blockArgs = getBody().empty()
                             ? ValueRange()
                             : ValueRange(getBody().front().getArguments());
  // This count has to hold before the pairwise check below, because a zip silently stops at the
  // shorter list.
  if (initArgs.size() != blockArgs.size())
    return emitOpError("operand count do not match body region argument count");
  for (auto [index, pair] : llvm::enumerate(llvm::zip(initArgs, blockArgs))) {
    auto [init, arg] = pair;
    if (init.getType() != arg.getType())
      return emitOpError("operand #")
             << index << " type " << init.getType()
             << " does not match type of corresponding block argument "
             << arg.getType();
  }
  // Initial value 0 is the induction value, which is not returned, so result i pairs with initial
  // value i + 1. For initial values (i, r, x) and one result, r is compared with the result and x
  // is carried only, so the zip never reaches it. The guard is needed because drop_front may not
  // be called on an empty range.
  if (!initArgs.empty())
    for (auto [init, result] :
         llvm::zip(initArgs.drop_front(), getResults()))
      if (init.getType() != result.getType())
        return emitOpError("operand types do not match return types");
  return success();
}

std::optional<int64_t> ForOp::getConstantLowerBound() {
  return getConstantInteger(getLowerBound());
}
std::optional<int64_t> ForOp::getConstantUpperBound() {
  return getConstantInteger(getUpperBound());
}
std::optional<int64_t> ForOp::getConstantStep() {
  return getConstantInteger(getStep());
}

std::optional<int32_t> ForOp::getUnrollFactor() {
  int32_t level = getUnrollLevel().getValue();
  // Both "none" (0) and "full" (-1) give no factor; a caller that must tell them apart has to read
  // the level itself.
  if (level > 0)
    return level;
  return std::nullopt;
}

std::optional<uint64_t> ForOp::getTripCount() {
  std::optional<int64_t> lower = getConstantLowerBound();
  std::optional<int64_t> upper = getConstantUpperBound();
  std::optional<int64_t> step = getConstantStep();
  // A zero step never reaches the bound: there is no count to give.
  if (!lower || !upper || !step || *step == 0)
    return std::nullopt;
  // The subtraction is done on unsigned values, where wrapping is defined; on signed values an
  // overflow would be undefined behaviour.
  int64_t distance = static_cast<int64_t>(static_cast<uint64_t>(*upper) -
                                          static_cast<uint64_t>(*lower));
  // In the add form the value moves towards the bound when step and distance have the same sign;
  // in the other form the step is subtracted, so the signs must differ. From 10 down to 0 the
  // distance is -10: adding 3 moves away and gives 0 rounds, while subtracting 3 approaches the
  // bound. A distance of 0 is never away, so an inclusive loop with equal bounds still gets its
  // one round.
  bool add = getIndVarCompute() == ForLoopIndVarCompute::add;
  bool awayFromBound = add ? (*step > 0 && distance < 0) ||
                                 (*step < 0 && distance > 0)
                           : (*step > 0 && distance > 0) ||
                                 (*step < 0 && distance < 0);
  if (awayFromBound)
    return 0;
  // Negating in unsigned arithmetic also covers the smallest 64-bit value, whose magnitude does
  // not fit in a signed integer.
  auto magnitude = [](int64_t v) {
    return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  };
  ForLoopBoundCmpPredicate predicate = getCmpPredicate();
  uint64_t count = magnitude(distance);
  // An inclusive predicate also admits the bound itself, which adds one position to the span. The
  // sum fits, as the magnitude is at most 2^63.
  if (predicate == ForLoopBoundCmpPredicate::sge ||
      predicate == ForLoopBoundCmpPredicate::sle)
    ++count;
  // Equal bounds with an exclusive predicate. The return below would wrap around on count - 1.
  if (count == 0)
    return 0;
  // Division rounded up. From 0 to 10 by 3 without the bound: (10 - 1) / 3 + 1 = 4, for 0, 3, 6
  // and 9. From 0 to 9 by 3 with the bound the count is 10 and the result is again 4.
  return (count - 1) / magnitude(*step) + 1;
}

//===----------------------------------------------------------------------===//
// hlcf.for.yield
//===----------------------------------------------------------------------===//

LogicalResult ForYieldOp::verify() {
  // The cast asserts, so this verifier depends on the parent being an hlcf.for.
  auto loop = cast<ForOp>((*this)->getParentOp());
  ValueRange blockArgs = loop.getBody().empty()
                             ? ValueRange()
                             : ValueRange(loop.getBody().front().getArguments());
  // All operands together feed the next round, one for each body argument.
  if (getNumOperands() != blockArgs.size())
    return emitOpError("operand types do not match parent for-loop's body "
                       "region argument types");
  // The returned segment alone becomes the results when the loop ends, so it is checked separately
  // from the total.
  if (getRetvals().size() != loop.getNumResults())
    return emitOpError("number of operands in return value segment do not "
                       "match parent for-loop's number of results.");
  // Comparing with the initial values is enough, because ForOp::verify ties their types to those
  // of the body's arguments.
  for (auto [operand, init] : llvm::zip(getOperands(), loop.getInitArgs()))
    if (operand.getType() != init.getType())
      return emitOpError(
          "operand types do not match parent for-loop's operand types");
  return success();
}

//===----------------------------------------------------------------------===//
// hlcf.if
//===----------------------------------------------------------------------===//

OpBuilder IfOp::getThenBodyBuilder() {
  // Inserts after the last operation of the block. In a block that already has its terminator, new
  // operations would land behind it, so build the body first and the yield last.
  return OpBuilder::atBlockEnd(thenBlock());
}
OpBuilder IfOp::getElseBodyBuilder() {
  return OpBuilder::atBlockEnd(elseBlock());
}

//===----------------------------------------------------------------------===//
// hlcf.elif
//===----------------------------------------------------------------------===//

/// The entry-block arguments of a region as `(%name: type, ...)`, nothing
/// without arguments.
static void printRegionArgs(OpAsmPrinter &printer, Region &region) {
  // The parser takes a missing list as no arguments, so regions without a block or without
  // arguments print no parentheses.
  if (region.empty() || region.front().getNumArguments() == 0)
    return;
  printer << '(';
  llvm::interleaveComma(region.front().getArguments(), printer,
                        [&](BlockArgument arg) {
                          printer.printRegionArgument(arg);
                        });
  printer << ')';
}

static void printElifRegion(OpAsmPrinter &printer, Region &region) {
  // The arguments stand in front of the brace, so the block header inside is suppressed to avoid
  // writing them twice.
  printRegionArgs(printer, region);
  printer.printRegion(region, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

static ParseResult parseElifRegion(OpAsmParser &parser, Region &region,
                                   bool allowArgs) {
  SmallVector<OpAsmParser::Argument> args;
  // The parentheses are optional, and without them the list stays empty. When arguments are not
  // allowed, a `(` is left unread and the region parser then reports it.
  if (allowArgs &&
      parser.parseArgumentList(args, OpAsmParser::Delimiter::OptionalParen,
                               /*allowType=*/true))
    return failure();
  return parser.parseRegion(region, args);
}

ParseResult ElifOp::parse(OpAsmParser &parser, OperationState &result) {
  if (parseOptionalArrowTypes(parser, result.types))
    return failure();
  // The text puts the else region last but the operation stores it first. The chain is therefore
  // held here until the else region has been parsed and added as region 0.
  SmallVector<std::unique_ptr<Region>> elifRegions;
  do {
    // The size is tested after the new entry has gone in, so it is 1 for the first condition,
    // which takes no arguments, and larger for later ones. The reference must not be used past the
    // next emplace_back, which may move the vector's storage.
    auto &condition = elifRegions.emplace_back(std::make_unique<Region>());
    if (parseElifRegion(parser, *condition, elifRegions.size() > 1) ||
        parser.parseKeyword("then"))
      return failure();
    auto &body = elifRegions.emplace_back(std::make_unique<Region>());
    if (parseElifRegion(parser, *body, true))
      return failure();
  } while (failed(parser.parseOptionalKeyword("else")));
  Region *elseRegion = result.addRegion();
  if (parseElifRegion(parser, *elseRegion, true))
    return failure();
  // Keeps the order of the text, so conditions land in the odd regions and their bodies in the
  // even ones after them, the numbering that control flow and interpretation compute with.
  for (std::unique_ptr<Region> &region : elifRegions)
    result.addRegion(std::move(region));
  return parser.parseOptionalAttrDict(result.attributes);
}

void ElifOp::print(OpAsmPrinter &printer) {
  printArrowTypes(printer, getResultTypes());
  printer << ' ';
  MutableArrayRef<Region> chain = getElifRegions();
  // Takes the chain two regions at a time. Testing i + 1 keeps the loop in bounds on an unverified
  // operation with an odd number of them.
  for (unsigned i = 0; i + 1 < chain.size(); i += 2) {
    // The first condition is printed without an argument list, matching the parser, which accepts
    // none there.
    if (i == 0)
      printer.printRegion(chain[i], /*printEntryBlockArgs=*/false,
                          /*printBlockTerminators=*/true);
    else
      printElifRegion(printer, chain[i]);
    printer << " then ";
    printElifRegion(printer, chain[i + 1]);
    printer << ' ';
  }
  printer << "else ";
  printElifRegion(printer, getElseRegion());
  printer.printOptionalAttrDict((*this)->getAttrs());
}

LogicalResult ElifOp::verify() {
  // The else region and, per condition, a condition region and a body.
  unsigned count = getNumRegions();
  // One condition needs 3 regions and two need 5, so a valid count is odd and at least 3. A count
  // of 1 is an else region with no condition.
  if (count % 2 == 0 || count < 3)
    return emitOpError(
        "operator elif conditions do not match the number of elif regions.");
  return success();
}

//===----------------------------------------------------------------------===//
// hlcf.switch
//===----------------------------------------------------------------------===//

ParseResult SwitchOp::parse(OpAsmParser &parser, OperationState &result) {
  OpAsmParser::UnresolvedOperand index;
  // The index type is implied and not written. The default region is parsed and added first, which
  // makes it region 0 and puts the region of case i at i + 1.
  if (parser.parseOperand(index) ||
      parser.resolveOperand(index, parser.getBuilder().getIndexType(),
                            result.operands) ||
      parseOptionalArrowTypes(parser, result.types) ||
      parser.parseKeyword("default") || parser.parseRegion(*result.addRegion()))
    return failure();
  SmallVector<int32_t> caseValues;
  while (succeeded(parser.parseOptionalKeyword("case"))) {
    if (parser.parseInteger(caseValues.emplace_back()) ||
        parser.parseRegion(*result.addRegion()))
      return failure();
  }
  // Set even when there are no cases, so that a parsed switch always carries the attribute, if
  // only as an empty array.
  result.getOrAddProperties<Properties>().caseValues =
      parser.getBuilder().getDenseI32ArrayAttr(caseValues);
  return V::ZADO::parseAttrDictWithInherentAttrs<SwitchOp>(parser, result);
}

void SwitchOp::print(OpAsmPrinter &printer) {
  printer << ' ' << getIndex();
  printArrowTypes(printer, getResultTypes());
  printer.printNewline();
  printer << "default ";
  printer.printRegion(getDefaultRegion(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
  // A switch that has not been verified may lack the attribute; it then prints as if it had no
  // cases.
  ArrayRef<int32_t> values =
      getCaseValuesAttr() ? getCaseValues() : ArrayRef<int32_t>();
  for (auto [value, region] : llvm::zip(values, getCaseRegions())) {
    printer.printNewline();
    printer << "case " << value << ' ';
    printer.printRegion(region, /*printEntryBlockArgs=*/true,
                        /*printBlockTerminators=*/true);
  }
  printer.printOptionalAttrDict((*this)->getAttrs(),
                                {getCaseValuesAttrName().getValue()});
}

LogicalResult SwitchOp::verify() {
  ArrayRef<int32_t> values = getCaseValues();
  // Starting at 1 lets lists of no or one value pass. The order is signed, so -1 comes before 0.
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] < values[i - 1])
      return emitOpError("expected case values to be sorted");
  // Sorted values repeat next to each other. (Every 32-bit value is a valid
  // case, so no hash set with reserved keys can hold them.)
  for (size_t i = 1; i < values.size(); ++i)
    if (values[i] == values[i - 1])
      return emitOpError("duplicate case value: ") << values[i];
  // The extra region is the default. This match is what keeps position + 1 a valid region number
  // when a case is selected.
  if (getNumRegions() != values.size() + 1)
    return emitOpError("has ")
           << values.size() << " case values but " << getNumRegions() - 1
           << " case regions";
  return success();
}

//===----------------------------------------------------------------------===//
// hlcf.break
//===----------------------------------------------------------------------===//

/// A break that leaves only the loop whose body it ends changes nothing
/// beyond that loop; any other break counts as writing memory, so that it is
/// never moved or removed as if it had no effect.
static bool exitsOnlyItsParentLoop(BreakOp op) {
  // The test looks at the direct parent only. An unlabelled break right in the body of an
  // hlcf.loop passes; one inside an hlcf.if in that body fails, as does one whose label names an
  // outer loop.
  return matchesLabel(op->getParentOp(), op.getLabelAttr());
}

void BreakOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  // The write names no particular value and goes to the default resource, so passes must assume
  // that it may touch any ordinary memory.
  if (!exitsOnlyItsParentLoop(*this))
    effects.emplace_back(MemoryEffects::Write::get(),
                         SideEffects::DefaultResource::get());
}

Speculation::Speculatability BreakOp::getSpeculatability() {
  // Uses the same test as getEffects, so the two answers cannot disagree: a break reported as
  // writing is also never speculated.
  return exitsOnlyItsParentLoop(*this) ? Speculation::Speculatable
                                       : Speculation::NotSpeculatable;
}
