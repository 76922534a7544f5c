//===- POPArithOps.cpp - Element-wise arithmetic operations ---------------===//
//
// The folders of the arithmetic, logical, comparison and selection
// operations, their identity folds, the division rewrite and the select
// canonicalisation, and the interpreter handlers of those that run their
// own rule. The lane arithmetic itself is POPLanes.cpp's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

/// A comparison predicate is written as its bare keyword, or as a whole
/// `#zado<cmp_pred ...>` attribute.
static ParseResult parsePredicate(OpAsmParser &parser, CmpPredicateAttr &pred) {
  return parser.parseCustomAttributeWithFallback(pred);
}
static void printPredicate(OpAsmPrinter &printer, Operation *, CmpPredicateAttr pred) {
  // Prints the bare keyword, one of the two spellings parsePredicate accepts, so printed text
  // reads back to the same predicate.
  printer << stringifyCmpPredicate(pred.getValue());
}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPArithOps.cpp.inc"

void V::ZADO::POP::registerArithOps(POPDialect *dialect) {
  // The generated file is included a second time here: under GET_OP_LIST it expands to the
  // comma-separated operation classes, which become the template arguments, while GET_OP_CLASSES
  // above gave their definitions.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPArithOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

/// No operation of this family touches memory.
POP_NO_EFFECTS(AbsOp)
POP_NO_EFFECTS(CeilOp)
POP_NO_EFFECTS(FloorOp)
POP_NO_EFFECTS(NegOp)
POP_NO_EFFECTS(RoundOp)
POP_NO_EFFECTS(TruncOp)
POP_NO_EFFECTS(AddOp)
POP_NO_EFFECTS(SubOp)
POP_NO_EFFECTS(MulOp)
POP_NO_EFFECTS(DivOp)
POP_NO_EFFECTS(FloorDivOp)
POP_NO_EFFECTS(RemOp)
POP_NO_EFFECTS(RazOp)
POP_NO_EFFECTS(MinOp)
POP_NO_EFFECTS(ShlOp)
POP_NO_EFFECTS(ShrOp)
POP_NO_EFFECTS(FMAOp)
POP_NO_EFFECTS(AndOp)
POP_NO_EFFECTS(OrOp)
POP_NO_EFFECTS(XOrOp)
POP_NO_EFFECTS(CmpOp)
POP_NO_EFFECTS(SelectOp)

static FoldResult constantOrNone(Attribute value) {
  // A null attribute is how the lane folders report that they cannot fold. It has to become `none`
  // here and not be wrapped as a constant.
  return value ? FoldResult::constant(value) : FoldResult::none();
}

/// The integer shared by every lane of a constant SIMD operand.
static std::optional<llvm::APSInt> getSplatIntegerValue(Value value) {
  Attribute constant;
  if (!value || !matchPattern(value, m_Constant(&constant)))
    return std::nullopt;
  auto simd = dyn_cast<SIMDAttr>(constant);
  // A matched constant need not be a SIMDAttr. The emptiness test has to come before lanes[0] is
  // read below.
  if (!simd || simd.getElements().empty())
    return std::nullopt;
  ArrayRef<SIMDElementValue> lanes = simd.getElements();
  // Lanes <4, 4, 4> share the integer 4, while <4, 4, 5> share none; a single lane is its own
  // splat. Payloads are compared without looking at the element type, so the identity folds check
  // for int-like lanes themselves.
  for (const SIMDElementValue &lane : lanes.drop_front())
    if (lane.payload != lanes[0].payload)
      return std::nullopt;
  return lanes[0].copy();
}

/// Identity folds of addition, subtraction and multiplication hold only for
/// integer-like lanes: x + 0.0 is not x for x = -0.0.
static bool hasIntLikeDType(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  // A type that is not a SIMDType, or whose dtype is not resolved yet, counts as not int-like, so
  // the identity folds wait until the dtype is known.
  std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
  // The range from Bool to UIndex is accepted next to what isIntegerDType accepts. It relies on
  // the numeric order of DTypeCodes: a code placed between those two would count as int-like as
  // well.
  return code && (isIntegerDType(DType(*code)) || (*code >= DTypeCodes::Bool &&
                                                   *code <= DTypeCodes::UIndex));
}

static bool isSplatOf(Value value, uint64_t expected) {
  std::optional<llvm::APSInt> splat = getSplatIntegerValue(value);
  // The payload is compared zero-extended, as an unsigned bit pattern: an 8-bit lane of -1 reads
  // as 255 here.
  return splat && splat->getZExtValue() == expected && splat->getActiveBits() <= 64;
}

//===----------------------------------------------------------------------===//
// Unary
//===----------------------------------------------------------------------===//

FoldResult AbsOp::unifiedFold(Operation *, ::V::TargetInfoAttr target,
                              ArrayRef<Attribute> operands, ValueRange) {
  return constantOrNone(foldAbs(operands[0], target));
}

OpFoldResult CeilOp::fold(FoldAdaptor adaptor) {
  // CeilOp, FloorOp and TruncOp share one helper and differ only in the rounding mode: -2.5 goes
  // to -2 toward positive, to -3 toward negative and to -2 toward zero.
  return foldToIntegral(adaptor.getInput(), llvm::RoundingMode::TowardPositive);
}
OpFoldResult FloorOp::fold(FoldAdaptor adaptor) {
  return foldToIntegral(adaptor.getInput(), llvm::RoundingMode::TowardNegative);
}
OpFoldResult TruncOp::fold(FoldAdaptor adaptor) {
  return foldToIntegral(adaptor.getInput(), llvm::RoundingMode::TowardZero);
}
OpFoldResult NegOp::fold(FoldAdaptor adaptor) { return foldNeg(adaptor.getInput()); }
OpFoldResult RoundOp::fold(FoldAdaptor adaptor) {
  return foldRound(adaptor.getInput());
}

::V::InterpreterOpHandlers RoundOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    // Uses the same foldRound as the folder, but a null result is an error here: a folder may
    // leave the operation in place, whereas the interpreter has to produce a value.
    auto result = dyn_cast_or_null<TypedAttr>(foldRound(operands[0]));
    if (!result)
      return interpretFailure(op, "failed to interpret POP::RoundOp");
    interpreter.setResults({result});
    return ::V::InterpretResult::success();
  };
  // One handler fills both slots because it reads nothing but the operands; no attribute or type
  // of the operation has to be substituted for a frame.
  return makeHandlers(run, run);
}

//===----------------------------------------------------------------------===//
// Binary
//===----------------------------------------------------------------------===//

OpFoldResult AddOp::fold(FoldAdaptor adaptor) {
  // Two constants are tried first, before the dtype is looked at. The int-like test below limits
  // just the identities, not the constant fold.
  if (Attribute sum = foldBinary(BinaryLaneOp::Add, adaptor.getLhs(), adaptor.getRhs()))
    return sum;
  if (!hasIntLikeDType(getType()))
    return {};
  if (isSplatOf(getLhs(), 0))
    return getRhs();
  if (isSplatOf(getRhs(), 0))
    return getLhs();
  return {};
}

OpFoldResult SubOp::fold(FoldAdaptor adaptor) {
  if (Attribute difference =
          foldBinary(BinaryLaneOp::Sub, adaptor.getLhs(), adaptor.getRhs()))
    return difference;
  // Zero is an identity on the right side only: x - 0 is x, but 0 - x is -x.
  if (hasIntLikeDType(getType()) && isSplatOf(getRhs(), 0))
    return getLhs();
  return {};
}

/// x * 0 is the zero constant, x * 1 is x.
static OpFoldResult foldMulIdentity(Value candidate, Value other) {
  // The caller must have made sure that the lanes are int-like, since for floats NaN * 0 is NaN
  // and not 0. The zero handed back is the existing operand, so no new constant is built.
  if (isSplatOf(candidate, 0))
    return candidate;
  if (isSplatOf(candidate, 1))
    return other;
  return {};
}

OpFoldResult MulOp::fold(FoldAdaptor adaptor) {
  if (Attribute product =
          foldBinary(BinaryLaneOp::Mul, adaptor.getLhs(), adaptor.getRhs()))
    return product;
  if (!hasIntLikeDType(getType()))
    return {};
  // The helper looks for the constant on one side, so it is called with the operands both ways
  // round to catch 0 * x as well as x * 0.
  if (OpFoldResult folded = foldMulIdentity(getLhs(), getRhs()))
    return folded;
  return foldMulIdentity(getRhs(), getLhs());
}

OpFoldResult RazOp::fold(FoldAdaptor adaptor) {
  if (Attribute larger = foldBinary(BinaryLaneOp::Max, adaptor.getLhs(), adaptor.getRhs()))
    return larger;
  // This compares SSA values, not contents: when both operands are the same value, that value is
  // the larger one, with no constant needed.
  return getLhs() == getRhs() ? OpFoldResult(getLhs()) : OpFoldResult();
}

OpFoldResult MinOp::fold(FoldAdaptor adaptor) {
  if (Attribute smaller = foldBinary(BinaryLaneOp::Min, adaptor.getLhs(), adaptor.getRhs()))
    return smaller;
  // Likewise, the smaller of x and x is x.
  return getLhs() == getRhs() ? OpFoldResult(getLhs()) : OpFoldResult();
}

OpFoldResult FMAOp::fold(FoldAdaptor adaptor) {
  return foldFMA(adaptor.getA(), adaptor.getB(), adaptor.getC());
}

FoldResult DivOp::unifiedFold(Operation *, ::V::TargetInfoAttr target,
                              ArrayRef<Attribute> operands, ValueRange) {
  // The divisions, the shifts and the remainder all go through foldDivision, told apart by the
  // lane operation passed in. Its null result means that nothing could be folded.
  return constantOrNone(
      foldDivision(DivisionLaneOp::Div, operands[0], operands[1], target));
}

FoldResult FloorDivOp::unifiedFold(Operation *, ::V::TargetInfoAttr target,
                                   ArrayRef<Attribute> operands, ValueRange) {
  return constantOrNone(
      foldDivision(DivisionLaneOp::FloorDiv, operands[0], operands[1], target));
}

FoldResult ShlOp::unifiedFold(Operation *, ::V::TargetInfoAttr target,
                              ArrayRef<Attribute> operands, ValueRange) {
  return constantOrNone(
      foldDivision(DivisionLaneOp::Shl, operands[0], operands[1], target));
}

FoldResult ShrOp::unifiedFold(Operation *, ::V::TargetInfoAttr target,
                              ArrayRef<Attribute> operands, ValueRange) {
  return constantOrNone(
      foldDivision(DivisionLaneOp::Shr, operands[0], operands[1], target));
}

OpFoldResult RemOp::fold(FoldAdaptor adaptor) {
  // This form of folder is handed no target, so the target is looked up around the operation. The
  // interpreter handler below asks the interpreter for it instead.
  return foldDivision(DivisionLaneOp::Rem, adaptor.getLhs(), adaptor.getRhs(),
                      ::V::getEnclosingTargetInfo(*this));
}

::V::InterpreterOpHandlers RemOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    SIMDAttr result = foldDivision(DivisionLaneOp::Rem, operands[0], operands[1],
                                   interpreter.getTarget());
    // A null result, which leaves the remainder in place when folding, fails the evaluation here.
    if (!result)
      return interpretFailure(op, "failed to interpret POP::RemOp");
    interpreter.setResults({result});
    return ::V::InterpretResult::success();
  };
  return makeHandlers(run, run);
}

//===----------------------------------------------------------------------===//
// Division by a power of two
//===----------------------------------------------------------------------===//

/// A lane that is 0, negative at its width, or has more than one bit set.
static bool isNotPositivePowerOfTwo(const SIMDElementValue &lane) {
  const llvm::APInt &value = lane.payload;
  // The sign bit test also turns away the top power of two: 128 in an 8-bit lane has one bit set
  // but reads as negative, so a division by it is kept.
  return value.isSignBitSet() || value.isZero() || !value.isPowerOf2();
}

// Turns x / 2^k on unsigned lanes into x >> k, lane by lane: a division by <1, 2, 8, 16> becomes a
// shift by <0, 1, 3, 4>. Every check comes before the first operation is created, because a
// pattern that reports failure must leave the IR unchanged.
LogicalResult DivOp::canonicalize(DivOp op, PatternRewriter &rewriter) {
  auto resultType = cast<SIMDType>(op.getType());
  std::optional<uint8_t> code = resultType.getConstantDType();
  // The dtype decides both the signedness and the lane width, so an unresolved one rules the
  // rewrite out.
  if (!code)
    return rewriter.notifyMatchFailure(op, "result type isn't resolved");
  DType dtype(*code);
  if (!isIntegerDType(dtype) &&
      !(*code >= DTypeCodes::Bool && *code <= DTypeCodes::UIndex))
    return rewriter.notifyMatchFailure(op, "result type isn't int-like");
  std::optional<int64_t> size = resultType.getConstantSize();
  // The shift amounts become a constant of the result type, which needs a known number of lanes.
  if (!size)
    return rewriter.notifyMatchFailure(op, "result type size isn't resolved");
  // An arithmetic shift rounds toward negative infinity and a truncating division toward zero: -7
  // >> 1 is -4, while -7 / 2 truncates to -3. The two agree on unsigned lanes.
  if (!isUnsignedDType(dtype))
    return rewriter.notifyMatchFailure(
        op, "lhs values are signed and not known to be safe");
  Attribute constant;
  // The lanes can be read from a SIMDAttr only, so a constant of another attribute class is
  // refused too.
  if (!matchPattern(op.getRhs(), m_Constant(&constant)) || !isa<SIMDAttr>(constant))
    return rewriter.notifyMatchFailure(op, "rhs is not a constant");
  auto divisor = cast<SIMDAttr>(constant);
  // One unsuitable lane keeps the whole division: <4, 3> is not rewritten, although 4 alone would
  // be.
  if (llvm::any_of(divisor.getElements(), isNotPositivePowerOfTwo))
    return rewriter.notifyMatchFailure(op, "rhs values are not positive power of 2");
  unsigned width;
  if (*code == DTypeCodes::UIndex) {
    // The width of uindex comes from the target. With no width to be had, the division stays as it
    // is.
    std::optional<unsigned> indexWidth =
        getIndexBitWidth(::V::getEnclosingTargetInfo(op));
    if (!indexWidth)
      return rewriter.notifyMatchFailure(op, "target isn't resolved");
    width = *indexWidth;
  } else {
    width = unsigned(getDTypeBitWidth(dtype));
  }
  SmallVector<SIMDElementValue> amounts;
  for (const SIMDElementValue &lane : divisor.getElements()) {
    // For a power of two, logBase2 is the position of its one set bit: 8 is 0b1000 and gives a
    // shift of 3.
    llvm::APInt amount(width, lane.payload.logBase2());
    // uindex lanes are held at 64 bits whatever the target's width.
    if (*code == DTypeCodes::UIndex)
      amount = amount.zext(64);
    amounts.push_back(SIMDElementValue(amount, *code));
  }
  // The constant has to be created before the shift, which uses it as an operand and then takes
  // the division's place.
  auto shift = ParamConstantOp::create(
      rewriter, op.getLoc(), resultType,
      SIMDAttr::get(op.getContext(), amounts, resultType));
  rewriter.replaceOpWithNewOp<ShrOp>(op, resultType, op.getLhs(), shift);
  return success();
}

//===----------------------------------------------------------------------===//
// Logical operations on i1
//===----------------------------------------------------------------------===//

/// A builtin boolean constant's value.
static std::optional<bool> boolConstant(Attribute attr) {
  // The attribute is null when the operand is not a constant, hence the null-tolerant cast.
  // Integers wider than one bit are refused.
  auto integer = dyn_cast_or_null<IntegerAttr>(attr);
  if (!integer || !integer.getType().isInteger(1))
    return std::nullopt;
  return integer.getValue().getBoolValue();
}

OpFoldResult AndOp::fold(FoldAdaptor adaptor) {
  // A constant on the left alone gives no fold; the left side is consulted only once the right
  // side is known.
  std::optional<bool> rhs = boolConstant(adaptor.getRhs());
  if (!rhs)
    return {};
  if (std::optional<bool> lhs = boolConstant(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs && *rhs);
  // x and true is x; x and false is false whatever x is.
  return *rhs ? OpFoldResult(getLhs()) : OpFoldResult(BoolAttr::get(getContext(), false));
}

OpFoldResult OrOp::fold(FoldAdaptor adaptor) {
  std::optional<bool> rhs = boolConstant(adaptor.getRhs());
  if (!rhs)
    return {};
  if (std::optional<bool> lhs = boolConstant(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs || *rhs);
  // x or true is true whatever x is; x or false is x.
  return *rhs ? OpFoldResult(BoolAttr::get(getContext(), true)) : OpFoldResult(getLhs());
}

OpFoldResult XOrOp::fold(FoldAdaptor adaptor) {
  std::optional<bool> rhs = boolConstant(adaptor.getRhs());
  if (!rhs)
    return {};
  // On single bits, exclusive or is the same as inequality.
  if (std::optional<bool> lhs = boolConstant(adaptor.getLhs()))
    return BoolAttr::get(getContext(), *lhs != *rhs);
  // Past this point the right side is known to be true, so this operation negates its left side.
  // If that is itself a negation, the two cancel.
  if (!*rhs)
    return getLhs();
  // xor(xor(a, true), true) is a.
  if (auto inner = getLhs().getDefiningOp<XOrOp>())
    if (matchPattern(inner.getRhs(), m_One()))
      return inner.getLhs();
  return {};
}

//===----------------------------------------------------------------------===//
// Comparison
//===----------------------------------------------------------------------===//

LogicalResult CmpOp::inferReturnTypes(MLIRContext *context,
                                      std::optional<Location> location,
                                      Adaptor adaptor,
                                      SmallVectorImpl<Type> &inferredReturnTypes) {
  auto simd = dyn_cast<SIMDType>(adaptor.getLhs().getType());
  // Without a location from the caller, the error is reported at the left operand.
  if (!simd)
    return emitOptionalError(location ? location : adaptor.getLhs().getLoc(),
                             "expected a scalar or simd operand type");
  inferredReturnTypes.push_back(getBoolOfSameSize(simd));
  return success();
}

FoldResult CmpOp::unifiedFold(Operation *op, ::V::TargetInfoAttr target,
                              ArrayRef<Attribute> operands, ValueRange operandValues) {
  // The predicate is held by the operation and not among the operands, so the generic operation is
  // cast back to read it.
  return foldCompareSIMD(cast<CmpOp>(op).getPred(), target, operands, operandValues);
}

//===----------------------------------------------------------------------===//
// Selection
//===----------------------------------------------------------------------===//

static bool allLanesOne(SIMDAttr constant) {
  return llvm::all_of(constant.getElements(),
                      [](const SIMDElementValue &lane) { return lane.isOne(); });
}

/// The operand's constant when it has one, else the operand.
static OpFoldResult operandOrConstant(Value operand, Attribute constant) {
  return constant ? OpFoldResult(constant) : OpFoldResult(operand);
}

OpFoldResult SelectOp::fold(FoldAdaptor adaptor) {
  if (auto condition = dyn_cast_or_null<SIMDAttr>(adaptor.getCondition()))
    return allLanesOne(condition)
               ? operandOrConstant(getTrueValue(), adaptor.getTrueValue())
               : operandOrConstant(getFalseValue(), adaptor.getFalseValue());
  auto trueConstant = dyn_cast_or_null<SIMDAttr>(adaptor.getTrueValue());
  auto falseConstant = dyn_cast_or_null<SIMDAttr>(adaptor.getFalseValue());
  if (getType() == getCondition().getType() && trueConstant && falseConstant &&
      allLanesOne(trueConstant) && !allLanesOne(falseConstant))
    return getCondition();
  auto isUnknown = [](Attribute value) {
    // The attribute is null for an operand that is not a constant, so the test has to accept null.
    return isa_and_nonnull<UnknownAttr, ::V::UninitMemAttr>(value);
  };
  // An unknown or uninitialised arm may be taken to equal the other one, so the condition no
  // longer matters. When both arms are unknown, the false value is returned.
  if (isUnknown(adaptor.getTrueValue()))
    return getFalseValue();
  if (isUnknown(adaptor.getFalseValue()))
    return getTrueValue();
  // Both arms being the same SSA value makes the condition irrelevant, even though neither is a
  // constant.
  if (getTrueValue() == getFalseValue())
    return getTrueValue();
  return {};
}

namespace {
/// select(c, select(c, a, b), y) is select(c, a, y), and likewise on the
/// false side.
struct SelectOfSelect : OpRewritePattern<SelectOp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(SelectOp op, PatternRewriter &rewriter) const override {
    bool trueBranch = true;
    auto inner = op.getTrueValue().getDefiningOp<SelectOp>();
    if (!inner) {
      inner = op.getFalseValue().getDefiningOp<SelectOp>();
      trueBranch = false;
    }
    if (!inner)
      return rewriter.notifyMatchFailure(op, "true or false value not defined by a select");
    // The same condition value proves which inner arm is taken: when c holds outside it also holds
    // inside, so b can never be chosen. A different value proves nothing.
    if (inner.getCondition() != op.getCondition())
      return rewriter.notifyMatchFailure(op, "branch select condition is not the same");
    // The change is wrapped so that the rewriter is told of it. One arm is shortened per match; if
    // both arms nest on c, the other is left to a later match.
    rewriter.modifyOpInPlace(op, [&] {
      if (trueBranch)
        op.getTrueValueMutable().assign(inner.getTrueValue());
      else
        op.getFalseValueMutable().assign(inner.getFalseValue());
    });
    return success();
  }
};
} // namespace

void SelectOp::getCanonicalizationPatterns(RewritePatternSet &results,
                                           MLIRContext *context) {
  results.add<SelectOfSelect>(context);
}
