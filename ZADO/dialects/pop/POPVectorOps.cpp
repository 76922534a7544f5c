//===- POPVectorOps.cpp - SIMD vector operations --------------------------===//
//
// Syntax pieces, checks, folders and interpreter handlers of the operations
// that move lanes: bitwise operations, extraction, insertion, reductions,
// selection, shuffles and splats. Lanes are copied, never recomputed; a lane
// position outside the value never folds.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

/// A SIMD type written in full and, unwritten, the one-lane type of its
/// DType that another operand has.
static ParseResult parseTypeWithScalar(OpAsmParser &parser, Type &simd, Type &scalar) {
  // Taken before the type is read, so that the error points at the type and not behind it.
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseType(simd))
    return failure();
  // The scalar type is derived and not read, so the text holds one type for two operands and they
  // cannot disagree. A type that is not SIMD has no scalar and is refused.
  scalar = getScalarOf(simd);
  if (!scalar)
    return parser.emitError(loc, "invalid kind of type specified: expected "
                                 "zado.simd, but found ")
           << simd;
  return success();
}
// The scalar type is received but left out: parseTypeWithScalar does not expect it in the text, so
// printing it would break the round trip.
static void printTypeWithScalar(OpAsmPrinter &printer, Operation *, Type simd, Type) {
  printer << simd;
}

/// The shuffle mask: an optionally typed parameter expression.
static ParseResult parseMask(OpAsmParser &parser, TypedAttr &mask) {
  return parseParamExprWithOptionalType(parser, mask);
}
static void printMask(OpAsmPrinter &printer, Operation *, TypedAttr mask) {
  printParamExprWithOptionalType(printer, mask);
}

/// The condition of a selection: bools as many as the chosen values' lanes,
/// so its type is never written.
static ParseResult parseConditionType(OpAsmParser &parser, Type &condition,
                                      Type values) {
  // Consumes no text and cannot fail. `values` must already be parsed when this runs, so in an
  // assembly format the directive has to come after the type it depends on.
  condition = getBoolOfSameSize(values);
  return success();
}

// A custom directive needs a printer beside its parser, so this function has to exist although
// there is nothing to write.
static void printConditionType(OpAsmPrinter &, Operation *, Type, Type) {}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPVectorOps.cpp.inc"

// With GET_OP_LIST defined, the generated file expands to the names of this family's operation
// classes, which become the template arguments. The earlier include of the same file, under
// GET_OP_CLASSES, supplies their definitions.
void V::ZADO::POP::registerVectorOps(POPDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPVectorOps.cpp.inc"
      >();
}

POP_NO_EFFECTS(SIMDAndOp)
POP_NO_EFFECTS(SIMDOrOp)
POP_NO_EFFECTS(SIMDXOrOp)
POP_NO_EFFECTS(SIMDExtractElementOp)
POP_NO_EFFECTS(SIMDInsertElementOp)
POP_NO_EFFECTS(SIMDReduceAndOp)
POP_NO_EFFECTS(SIMDReduceOrOp)
POP_NO_EFFECTS(SIMDSelectOp)
POP_NO_EFFECTS(SIMDShuffleOp)
POP_NO_EFFECTS(SIMDSplatOp)

/// The one-lane type of the first operand's DType.
template <typename OpT>
static LogicalResult inferScalarOfFirst(ValueRange operands,
                                        SmallVectorImpl<Type> &inferred) {
  // The operand list is checked before its first entry is read, because type inference can run
  // before the operation is verified. On failure `inferred` is left as it was.
  if (operands.empty())
    return failure();
  Type scalar = getScalarOf(operands[0].getType());
  if (!scalar)
    return failure();
  inferred.push_back(scalar);
  return success();
}

/// Lane \p position of \p lanes, when it is one.
static const SIMDElementValue *laneAt(ArrayRef<SIMDElementValue> lanes,
                                      Attribute position) {
  // Null for no attribute, for a position that is not an integer constant and for one outside the
  // lanes: with four lanes, 0 to 3 are found while -1 and 4 are not. The returned pointer refers
  // into the storage behind `lanes` and must not outlive it.
  auto index = dyn_cast_or_null<IntegerAttr>(position);
  if (!index)
    return nullptr;
  int64_t i = index.getValue().getSExtValue();
  if (i < 0 || uint64_t(i) >= lanes.size())
    return nullptr;
  return &lanes[size_t(i)];
}

//===----------------------------------------------------------------------===//
// Bitwise operations
//===----------------------------------------------------------------------===//

OpFoldResult SIMDAndOp::fold(FoldAdaptor adaptor) {
  // The adaptor gives an operand's constant, or null when it is not one, so foldBinary is called
  // with nulls too. The same holds for the or and xor folds.
  return foldBinary(BinaryLaneOp::And, adaptor.getLhs(), adaptor.getRhs());
}

OpFoldResult SIMDOrOp::fold(FoldAdaptor adaptor) {
  return foldBinary(BinaryLaneOp::Or, adaptor.getLhs(), adaptor.getRhs());
}

// Three rules are tried in turn: two constant operands, then x ^ 0, then a double xor with all
// ones. The last two need only the right operand to be constant and return something that exists
// already, so they also simplify a left operand that is not constant.
OpFoldResult SIMDXOrOp::fold(FoldAdaptor adaptor) {
  if (Attribute folded = foldBinary(BinaryLaneOp::Xor, adaptor.getLhs(), adaptor.getRhs()))
    return folded;
  Attribute constant;
  if (!matchPattern(getRhs(), m_Constant(&constant)))
    return {};
  auto mask = dyn_cast<SIMDAttr>(constant);
  if (!mask)
    return {};
  ArrayRef<SIMDElementValue> lanes = mask.getElements();
  // x ^ 0 is x.
  if (llvm::all_of(lanes, [](const SIMDElementValue &lane) { return lane.payload.isZero(); }))
    return adaptor.getLhs() ? OpFoldResult(adaptor.getLhs()) : OpFoldResult(getLhs());
  // (a ^ m) ^ m is a when m is all ones.
  bool isBool = cast<SIMDType>(getType()).getConstantDType() ==
                std::optional<uint8_t>(DTypeCodes::Bool);
  // What counts as all ones depends on the DType. A bool lane has to be one, while any other lane
  // needs each bit of its payload set: for an 8-bit payload 0xFF passes and 0x01 does not.
  if (!llvm::all_of(lanes, [&](const SIMDElementValue &lane) {
        return isBool ? lane.isOne() : lane.payload.isAllOnes();
      }))
    return {};
  // Compares the right operands as SSA values, so two separate constants with equal lanes do not
  // match here. With a = 0101 and m = 1111, the inner xor gives 1010 and the outer one 0101 again,
  // which is why the inner left operand can be returned.
  if (auto inner = getLhs().getDefiningOp<SIMDXOrOp>())
    if (inner.getRhs() == getRhs())
      return inner.getLhs();
  return {};
}

//===----------------------------------------------------------------------===//
// Extraction and insertion
//===----------------------------------------------------------------------===//

LogicalResult SIMDExtractElementOp::inferReturnTypes(
    MLIRContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferred) {
  // The vector is the first operand, so its DType alone decides the result type and the index has
  // no say.
  return inferScalarOfFirst<SIMDExtractElementOp>(operands, inferred);
}

/// Lane \p position of \p vector as a one-lane constant of \p resultType.
static Attribute extractLane(Attribute vector, Attribute position, Type resultType) {
  // With lanes 5, 6, 7, 8 and position 2 the result is a one-lane 7. Null stands for a vector or
  // position that is not constant and for a position outside the lanes; the fold takes it as
  // nothing to do, the interpreter as a failure.
  auto constant = dyn_cast_or_null<SIMDAttr>(vector);
  auto type = dyn_cast<SIMDType>(resultType);
  if (!constant || !type)
    return {};
  const SIMDElementValue *lane = laneAt(constant.getElements(), position);
  return lane ? SIMDAttr::getSplat(*lane, type) : Attribute();
}

OpFoldResult SIMDExtractElementOp::fold(FoldAdaptor adaptor) {
  // A one-lane vector already has the result's type, so it is returned without a look at the
  // index, as a constant if it is one and as the SSA value otherwise. A size that is still an
  // expression compares unequal to 1 and goes on to the constant path.
  if (cast<SIMDType>(getVector().getType()).getConstantSize() == 1)
    return adaptor.getVector() ? OpFoldResult(adaptor.getVector())
                               : OpFoldResult(getVector());
  return extractLane(adaptor.getVector(), adaptor.getIndex(), getType());
}

::V::InterpreterOpHandlers SIMDExtractElementOp::getInterpreterHandlers() {
  // Types in the operation may still name parameters that only the frame can resolve, so they pass
  // through substituteType before their size is looked at. The fold reads the types as written and
  // would not see such a size.
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    // This comes before extractLane because it hands on a one-lane value of any typed attribute,
    // whereas extractLane accepts only a SIMDAttr.
    if (auto vector = dyn_cast_or_null<TypedAttr>(operands[0]))
      if (auto type = dyn_cast<SIMDType>(frame.substituteType(vector.getType()));
          type && type.getConstantSize() == 1) {
        interpreter.setResults({vector});
        return ::V::InterpretResult::success();
      }
    Attribute lane = extractLane(operands[0], operands[1],
                                 frame.substituteType(op->getResult(0).getType()));
    // An index outside the lanes also gives null and ends here, so no result is set for it.
    if (!lane)
      return interpretFailure(op, "non-constant inputs");
    interpreter.setResults({lane});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(runByInterpreterFold, frame);
}

/// \p vector with lane \p position replaced by lane 0 of \p value.
static Attribute insertLane(Attribute vector, Attribute value, Attribute position,
                            Type resultType) {
  // The type is settled before the vector is examined, because a vector that was never written is
  // replaced by zeros of this type.
  auto type = dyn_cast<SIMDType>(resultType);
  if (!type)
    return {};
  auto constant = dyn_cast_or_null<SIMDAttr>(vector);
  // Memory that was never written holds zeros once a lane is set.
  if (!constant && isa_and_nonnull<::V::UninitMemAttr, UnknownAttr>(vector))
    constant = SIMDAttr::getZero(type);
  auto scalar = dyn_cast_or_null<SIMDAttr>(value);
  if (!constant || !scalar || scalar.getElements().empty())
    return {};
  // Attributes are immutable and may be shared, so the lanes are copied and the copy is changed.
  // Lanes 1, 2, 3, 4 with a 9 put at position 2 become 1, 2, 9, 4.
  SmallVector<SIMDElementValue> lanes(constant.getElements());
  auto index = dyn_cast_or_null<IntegerAttr>(position);
  if (!index)
    return {};
  int64_t i = index.getValue().getSExtValue();
  // The same range rule as in laneAt, written out here because laneAt gives read-only access and
  // this lane is to be replaced. A position outside the lanes gives null and never grows the
  // vector.
  if (i < 0 || uint64_t(i) >= lanes.size())
    return {};
  lanes[size_t(i)] = scalar.getElements().front();
  return SIMDAttr::get(type.getContext(), lanes, type);
}

OpFoldResult SIMDInsertElementOp::fold(FoldAdaptor adaptor) {
  return insertLane(adaptor.getVector(), adaptor.getValue(), adaptor.getIndex(),
                    getType());
}

::V::InterpreterOpHandlers SIMDInsertElementOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    // The operands arrive in the order vector, value, index, which is also the order of
    // insertLane's parameters. The result type goes through the frame first, since a zero vector
    // may have to be built from it.
    Attribute result =
        insertLane(operands[0], operands[1], operands[2],
                   frameOf(interpreter).substituteType(op->getResult(0).getType()));
    if (!result)
      return interpretFailure(op, "non-constant inputs");
    interpreter.setResults({result});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(runByInterpreterFold, frame);
}

//===----------------------------------------------------------------------===//
// Reductions
//===----------------------------------------------------------------------===//

LogicalResult SIMDReduceAndOp::inferReturnTypes(
    MLIRContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferred) {
  return inferScalarOfFirst<SIMDReduceAndOp>(operands, inferred);
}
LogicalResult SIMDReduceOrOp::inferReturnTypes(
    MLIRContext *, std::optional<Location>, ValueRange operands, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferred) {
  return inferScalarOfFirst<SIMDReduceOrOp>(operands, inferred);
}

/// A one-lane reduction is its operand.
static OpFoldResult foldReduction(bool isOr, Value vector, Attribute constant) {
  // And and or over a single lane both give that lane, so isOr does not matter here. Testing this
  // before foldReduce lets a one-lane vector fold even when it is not constant.
  if (cast<SIMDType>(vector.getType()).getConstantSize() == 1)
    return constant ? OpFoldResult(constant) : OpFoldResult(vector);
  return foldReduce(isOr, constant, vector.getType());
}

// The first argument names the reduction: false for and, true for or.
OpFoldResult SIMDReduceAndOp::fold(FoldAdaptor adaptor) {
  return foldReduction(false, getVector(), adaptor.getVector());
}
OpFoldResult SIMDReduceOrOp::fold(FoldAdaptor adaptor) {
  return foldReduction(true, getVector(), adaptor.getVector());
}

//===----------------------------------------------------------------------===//
// Selection
//===----------------------------------------------------------------------===//

/// Lanes of \p trueValue where \p condition is true, else of \p falseValue.
static Attribute selectLanes(Attribute condition, Attribute trueValue,
                             Attribute falseValue, Type resultType) {
  // All three inputs have to be constants here. When one is not, both callers go on to
  // selectIdentity, which can decide with less.
  auto mask = dyn_cast_or_null<SIMDAttr>(condition);
  auto onTrue = dyn_cast_or_null<SIMDAttr>(trueValue);
  auto onFalse = dyn_cast_or_null<SIMDAttr>(falseValue);
  auto type = dyn_cast<SIMDType>(resultType);
  if (!mask || !onTrue || !onFalse || !type)
    return {};
  size_t count = mask.getElements().size();
  // Lanes are paired by position, so the counts must agree before anything is indexed. A mismatch
  // gives null and not a shortened result.
  if (onTrue.getElements().size() != count || onFalse.getElements().size() != count)
    return {};
  SmallVector<SIMDElementValue> lanes;
  // A condition of 1, 0, 1 over 10, 20, 30 and 40, 50, 60 gives 10, 50, 30.
  for (size_t i = 0; i < count; ++i)
    lanes.push_back(mask.getElements()[i].isOne() ? onTrue.getElements()[i]
                                                  : onFalse.getElements()[i]);
  return SIMDAttr::get(type.getContext(), lanes, type);
}

// For a constant without lanes this is true for both values of `value`, so the order in which a
// caller asks decides the outcome.
static bool allLanes(SIMDAttr constant, bool value) {
  return llvm::all_of(constant.getElements(), [&](const SIMDElementValue &lane) {
    return lane.isOne() == value;
  });
}

/// Which operand the select rules give, when they give one: 0 the
/// condition, 1 the true value, 2 the false value.
static std::optional<unsigned> selectIdentity(Attribute condition, Attribute trueValue,
                                              Attribute falseValue, bool sameValues,
                                              Type resultType) {
  // The rules start with the one that needs the least: when both values are the same, nothing has
  // to be constant. After that a uniform condition is enough, and only the last rule looks at the
  // values themselves.
  if (sameValues)
    return 1;
  if (auto mask = dyn_cast_or_null<SIMDAttr>(condition)) {
    if (allLanes(mask, true))
      return 1;
    if (allLanes(mask, false))
      return 2;
  }
  auto onTrue = dyn_cast_or_null<SIMDAttr>(trueValue);
  auto onFalse = dyn_cast_or_null<SIMDAttr>(falseValue);
  auto type = dyn_cast<SIMDType>(resultType);
  // Picking true where the condition is true and false elsewhere gives the condition back. This
  // holds only for a bool result, since for another DType the condition would have the wrong type.
  if (type && type.getConstantDType() == std::optional<uint8_t>(DTypeCodes::Bool) &&
      onTrue && onFalse && allLanes(onTrue, true) && allLanes(onFalse, false))
    return 0;
  return std::nullopt;
}

OpFoldResult SIMDSelectOp::fold(FoldAdaptor adaptor) {
  // Selecting constant lanes comes first because it yields a finished constant. The identity rules
  // after it return an existing operand and so also work on values that are not constant.
  if (Attribute lanes = selectLanes(adaptor.getCondition(), adaptor.getTrueValue(),
                                    adaptor.getFalseValue(), getType()))
    return lanes;
  std::optional<unsigned> operand =
      selectIdentity(adaptor.getCondition(), adaptor.getTrueValue(),
                     adaptor.getFalseValue(), getTrueValue() == getFalseValue(), getType());
  if (!operand)
    return {};
  // selectIdentity answers with an operand position, so its numbers have to follow the operand
  // order of the operation: condition, true value, false value.
  return getOperand(*operand);
}

::V::InterpreterOpHandlers SIMDSelectOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    Type type = frameOf(interpreter).substituteType(op->getResult(0).getType());
    Attribute result = selectLanes(operands[0], operands[1], operands[2], type);
    if (!result) {
      // The same second attempt as in the fold, but it ends in the chosen operand's attribute and
      // not in its SSA value. Equality of the two values is still judged on the SSA operands.
      std::optional<unsigned> operand =
          selectIdentity(operands[0], operands[1], operands[2],
                         op->getOperand(1) == op->getOperand(2), type);
      // The chosen operand's attribute can itself be null, so the check that follows is needed
      // even after a rule has matched.
      if (operand)
        result = operands[*operand];
    }
    if (!result)
      return interpretFailure(op, "cannot interpret SIMDSelect");
    interpreter.setResults({result});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(runByInterpreterFold, frame);
}

// Turns a bool select of false and true into a xor with true, which negates the condition. The
// opposite case, true and false, is the condition itself and is covered by the fold through
// selectIdentity.
LogicalResult SIMDSelectOp::canonicalize(SIMDSelectOp op, PatternRewriter &rewriter) {
  auto type = cast<SIMDType>(op.getType());
  if (type.getConstantDType() != std::optional<uint8_t>(DTypeCodes::Bool))
    return rewriter.notifyMatchFailure(op, "not bool dtype");
  Attribute onTrue, onFalse;
  // matchPattern fills in onTrue and onFalse, so they may be examined only after both matches
  // succeeded. The order of the tests in this condition ensures that.
  if (!matchPattern(op.getTrueValue(), m_Constant(&onTrue)) ||
      !matchPattern(op.getFalseValue(), m_Constant(&onFalse)) ||
      !isa<SIMDAttr>(onTrue) || !isa<SIMDAttr>(onFalse))
    return rewriter.notifyMatchFailure(op, "values are not constants");
  if (!allLanes(cast<SIMDAttr>(onTrue), false) || !allLanes(cast<SIMDAttr>(onFalse), true))
    return rewriter.notifyMatchFailure(
        op, "values are not 'false' and 'true' respectively");
  // The false value is already the all-true constant the xor needs, so it is reused as the mask. A
  // condition of 1, 0 becomes 0, 1, just as the select would give.
  rewriter.replaceOpWithNewOp<SIMDXOrOp>(op, op.getCondition(), op.getFalseValue());
  return success();
}

//===----------------------------------------------------------------------===//
// Shuffles
//===----------------------------------------------------------------------===//

LogicalResult SIMDShuffleOp::verify() {
  auto resultType = cast<SIMDType>(getType());
  std::optional<int64_t> resultSize = resultType.getConstantSize();
  // A result size that is still an expression leaves no number to compare with, so the operation
  // passes. Further down the same is done for a mask that is not a constant list and for an
  // operand size that is not known.
  if (!resultSize)
    return success();
  auto maskType = cast<ArrayType>(getMask().getType());
  if (!isa<IndexType>(maskType.getElementType()))
    return emitOpError("expected mask to be a list of indices");
  auto mask = dyn_cast<POP::ArrayAttr>(getMask());
  if (!mask)
    return success();
  int64_t count = int64_t(mask.getValue().size());
  // The mask sets the number of result lanes, whatever the operands hold: two 4-lane operands may
  // be shuffled into 2 or 8 lanes.
  if (count != *resultSize)
    return emitOpError("expected result to be a vector of ") << count << " elements";
  auto operandType = cast<SIMDType>(getLhs().getType());
  if (operandType.getDType() != resultType.getDType())
    return emitOpError("expected result dtype to match operand dtypes");
  std::optional<int64_t> size = operandType.getConstantSize();
  if (!size || count == 0)
    return success();
  for (TypedAttr element : mask.getValue())
    if (auto lane = dyn_cast<IntegerAttr>(element)) {
      int64_t value = lane.getValue().getSExtValue();
      // Positions run through the left operand and then the right one. With 4 lanes each, 0 to 3
      // are the left lanes, 4 to 7 the right ones, and 8 is the first to be refused. Elements that
      // are not integer constants are skipped.
      if (value >= 2 * *size)
        return emitOpError("mask element ") << value << " is out of bounds";
    }
  return success();
}

/// The lanes that \p mask picks from \p lhs followed by \p rhs; null when a
/// position is not a lane (negative ones included) or not a constant.
static Attribute shuffleLanes(Attribute lhs, Attribute rhs, Attribute mask,
                              Type resultType, bool &maskUnknown) {
  // Reset on each call, so callers may pass a flag they have not initialised. It turns true only
  // for a mask element that is not an integer constant, not for a position out of range.
  maskUnknown = false;
  auto first = dyn_cast_or_null<SIMDAttr>(lhs);
  auto second = dyn_cast_or_null<SIMDAttr>(rhs);
  auto positions = dyn_cast_or_null<POP::ArrayAttr>(mask);
  auto type = dyn_cast<SIMDType>(resultType);
  if (!first || !second || !positions || !type || !type.getConstantSize())
    return {};
  // Joining the operands lets one position index both. With 1, 2 on the left and 3, 4 on the
  // right, the mask 3, 0 gives 4, 1.
  SmallVector<SIMDElementValue> both(first.getElements());
  llvm::append_range(both, second.getElements());
  SmallVector<SIMDElementValue> lanes;
  for (TypedAttr element : positions.getValue()) {
    if (!isa<IntegerAttr>(element)) {
      maskUnknown = true;
      return {};
    }
    // The pointer refers into `both`, which no longer grows at this point, and the lane is copied
    // out at once.
    const SIMDElementValue *lane = laneAt(both, element);
    if (!lane)
      return {};
    lanes.push_back(*lane);
  }
  // The verifier cannot compare lengths while the mask or the result size is an expression. Once
  // the frame has put values in their place, this is where a wrong length is caught.
  if (int64_t(lanes.size()) != *type.getConstantSize())
    return {};
  return SIMDAttr::get(type.getContext(), lanes, type);
}

OpFoldResult SIMDShuffleOp::fold(FoldAdaptor adaptor) {
  // The fold has no message to choose, so the flag is filled in and ignored. Only the interpreter
  // handler reads it.
  bool maskUnknown;
  return shuffleLanes(adaptor.getLhs(), adaptor.getRhs(), getMask(), getType(),
                      maskUnknown);
}

::V::InterpreterOpHandlers SIMDShuffleOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    // The mask is an attribute of the operation and not among the operands, so it is read from the
    // operation and needs its own substitution before its positions can be integers.
    auto shuffle = cast<SIMDShuffleOp>(op);
    bool maskUnknown;
    Attribute result = shuffleLanes(operands[0], operands[1],
                                    frame.substituteTypedAttr(shuffle.getMask()),
                                    frame.substituteType(shuffle.getType()), maskUnknown);
    if (!result)
      return interpretFailure(op, maskUnknown ? "mask is unknown constant"
                                              : "non-constant inputs");
    interpreter.setResults({result});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(runByInterpreterFold, frame);
}

//===----------------------------------------------------------------------===//
// Splats
//===----------------------------------------------------------------------===//

LogicalResult SIMDSplatOp::verify() {
  // Only a known size can be judged; one that is still an expression passes.
  std::optional<int64_t> size = cast<SIMDType>(getType()).getConstantSize();
  if (size && *size <= 0)
    return emitOpError("requires a non-negative size");
  return success();
}

OpFoldResult SIMDSplatOp::fold(FoldAdaptor adaptor) {
  auto type = cast<SIMDType>(getType());
  // A splat to one lane is its scalar, so this also folds a scalar that is not constant. The path
  // below needs a constant to copy into the lanes.
  if (type.getConstantSize() == 1)
    return adaptor.getScalar() ? OpFoldResult(adaptor.getScalar())
                               : OpFoldResult(getScalar());
  auto constant = dyn_cast_or_null<TypedAttr>(adaptor.getScalar());
  if (!constant)
    return {};
  std::optional<TypedAttr> splat = foldSIMDSplat(constant, constant, type);
  return splat ? OpFoldResult(*splat) : OpFoldResult();
}

::V::InterpreterOpHandlers SIMDSplatOp::getInterpreterHandlers() {
  // This handler does not substitute parameters, so the result type has to be concrete as written.
  // That is checked before the fold runs, so that such a type gives its own error and not a failed
  // fold.
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *extra,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    ::V::ErrorOrSuccess concrete = checkConcreteSIMDType(op->getResult(0).getType());
    if (concrete.isError())
      return ::V::InterpretResult::failure(op->getLoc(), std::move(concrete));
    return runByInterpreterFold(op, operands, extra, interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto type = dyn_cast<SIMDType>(
        frameOf(interpreter).substituteType(op->getResult(0).getType()));
    // Handing the scalar on needs just the one-lane size, so it is done before the type is
    // required to be concrete, and the operand may be an attribute other than a SIMDAttr.
    if (type && type.getConstantSize() == 1 && operands[0]) {
      interpreter.setResults({operands[0]});
      return ::V::InterpretResult::success();
    }
    ::V::ErrorOrSuccess concrete = checkConcreteSIMDType(type);
    if (concrete.isError())
      return ::V::InterpretResult::failure(op->getLoc(), std::move(concrete));
    auto scalar = dyn_cast_or_null<SIMDAttr>(operands[0]);
    // The lane to copy is taken from the front, so a constant without lanes has to be turned away
    // first.
    if (!scalar || scalar.getElements().empty())
      return interpretFailure(op, "cannot find size or is not a scalar");
    SIMDAttr splat = splatLane(scalar.getElements().front(), type);
    // A null splat is reported as a failure here, so setResult is reached only with a real
    // constant.
    if (!splat)
      return interpretFailure(op, "cannot splat a value over so many lanes");
    return setResult(interpreter, splat);
  };
  return makeHandlers(run, frame);
}
