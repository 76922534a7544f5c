//===- IndexInterpreter.cpp - MLIR's index operations at compile time -----===//
//
// `index` constants are stored at 64 bits, but the program computes them at
// the target's index width. With target information the interpreter
// therefore folds `index` arithmetic itself, at that width, and refuses
// operands that do not fit it, a signed overflow of an addition or a
// subtraction and a zero divisor; without it, MLIR's own folders decide.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/InterpreterExtensions.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"
#include "ZADO/interpreter/InterpreterEngine.h"
#include "ZADO/interfaces/ComputeInterfaces.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/IR/DialectRegistry.h"
#include "llvm/ADT/StringExtras.h"

#include <variant>

using namespace mlir;
using namespace V;
using llvm::APInt;

//===----------------------------------------------------------------------===//
// Checked folding
//===----------------------------------------------------------------------===//

namespace {
/// How a two-operand operation reads its operands and widens its result.
enum class Signedness { Signed, Unsigned };

/// One checked folder: the operation's short name, its signedness, whether
/// its right operand divides, and its computation at the operands' width
/// (nothing on a signed overflow).
struct CheckedFold {
  const char *name;
  Signedness signedness;
  bool divides;
  std::optional<APInt> (*compute)(const APInt &a, const APInt &b);
};

std::optional<APInt> checkedAdd(const APInt &a, const APInt &b) {
  bool overflow = false;
  APInt sum = a.sadd_ov(b, overflow);
  return overflow ? std::nullopt : std::optional<APInt>(sum);
}
std::optional<APInt> checkedSub(const APInt &a, const APInt &b) {
  bool overflow = false;
  APInt difference = a.ssub_ov(b, overflow);
  return overflow ? std::nullopt : std::optional<APInt>(difference);
}
/// The signed quotient truncated toward zero (the smallest value divided by
/// -1 wraps to itself) and the remainder with the sign of \p a.
std::pair<APInt, APInt> signedDivision(const APInt &a, const APInt &b) {
  bool overflow = false;
  return {a.sdiv_ov(b, overflow), a.srem(b)};
}
std::optional<APInt> ceildivs(const APInt &a, const APInt &b) {
  auto [quotient, remainder] = signedDivision(a, b);
  if (!remainder.isZero() && remainder.isNegative() == b.isNegative())
    ++quotient;
  return quotient;
}
std::optional<APInt> floordivs(const APInt &a, const APInt &b) {
  auto [quotient, remainder] = signedDivision(a, b);
  if (!remainder.isZero() && remainder.isNegative() != b.isNegative())
    --quotient;
  return quotient;
}
std::optional<APInt> ceildivu(const APInt &a, const APInt &b) {
  APInt quotient = a.udiv(b);
  if (!a.urem(b).isZero())
    ++quotient;
  return quotient;
}
/// Shift amounts are unsigned; N or more shifts every bit out.
std::optional<APInt> shl(const APInt &a, const APInt &b) {
  return b.uge(a.getBitWidth()) ? APInt::getZero(a.getBitWidth()) : a.shl(b);
}
std::optional<APInt> shru(const APInt &a, const APInt &b) {
  return b.uge(a.getBitWidth()) ? APInt::getZero(a.getBitWidth()) : a.lshr(b);
}
std::optional<APInt> shrs(const APInt &a, const APInt &b) {
  if (b.uge(a.getBitWidth()))
    return a.isNegative() ? APInt::getAllOnes(a.getBitWidth())
                          : APInt::getZero(a.getBitWidth());
  return a.ashr(b);
}

/// A computation that cannot overflow.
#define ZELK_FOLD(EXPR)                                                          \
  [](const APInt &a, const APInt &b) -> std::optional<APInt> { return EXPR; }
constexpr Signedness kSigned = Signedness::Signed, kUnsigned = Signedness::Unsigned;
constexpr CheckedFold kAdd{"add", kSigned, false, checkedAdd};
constexpr CheckedFold kSub{"sub", kSigned, false, checkedSub};
constexpr CheckedFold kMul{"mul", kSigned, false, ZELK_FOLD(a * b)};
constexpr CheckedFold kDivS{"divs", kSigned, true, ZELK_FOLD(signedDivision(a, b).first)};
constexpr CheckedFold kRemS{"rems", kSigned, true, ZELK_FOLD(a.srem(b))};
constexpr CheckedFold kCeilDivS{"ceildivs", kSigned, true, ceildivs};
constexpr CheckedFold kFloorDivS{"floordivs", kSigned, true, floordivs};
constexpr CheckedFold kMaxS{"maxs", kSigned, false, ZELK_FOLD(llvm::APIntOps::smax(a, b))};
constexpr CheckedFold kMinS{"mins", kSigned, false, ZELK_FOLD(llvm::APIntOps::smin(a, b))};
constexpr CheckedFold kShrS{"shrs", kSigned, false, shrs};
constexpr CheckedFold kShl{"shl", kUnsigned, false, shl};
constexpr CheckedFold kShrU{"shru", kUnsigned, false, shru};
constexpr CheckedFold kAnd{"and", kUnsigned, false, ZELK_FOLD(a & b)};
constexpr CheckedFold kOr{"or", kUnsigned, false, ZELK_FOLD(a | b)};
constexpr CheckedFold kXor{"xor", kUnsigned, false, ZELK_FOLD(a ^ b)};
constexpr CheckedFold kDivU{"divu", kUnsigned, true, ZELK_FOLD(a.udiv(b))};
constexpr CheckedFold kRemU{"remu", kUnsigned, true, ZELK_FOLD(a.urem(b))};
constexpr CheckedFold kCeilDivU{"ceildivu", kUnsigned, true, ceildivu};
constexpr CheckedFold kMaxU{"maxu", kUnsigned, false, ZELK_FOLD(llvm::APIntOps::umax(a, b))};
constexpr CheckedFold kMinU{"minu", kUnsigned, false, ZELK_FOLD(llvm::APIntOps::umin(a, b))};
#undef ZELK_FOLD
} // namespace

/// The target's index width N, or the error when the folders cannot compute
/// at it.
static std::variant<unsigned, InterpreterError> getIndexWidth(Operation *op,
                                                              InterpreterBase &interpreter) {
  int64_t width = interpreter.getTarget().getEffectiveIndexBitWidth();
  if (width < 1 || width > 64)
    return InterpreterError(op->getLoc(),
                            ErrorOrSuccess(llvm::Twine("index bit width ") +
                                           llvm::Twine(width) +
                                           " of the target is not between 1 and 64"));
  return unsigned(width);
}

/// The operand constants, or the error naming the first one missing.
static std::variant<std::pair<APInt, APInt>, InterpreterError>
getConstantOperands(Operation *op, ArrayRef<Attribute> operands) {
  auto lhs = dyn_cast_or_null<IntegerAttr>(operands.size() > 0 ? operands[0] : nullptr);
  if (!lhs)
    return InterpreterError(op->getLoc(),
                            ErrorOrSuccess::staticError("non-constant lhs input"));
  auto rhs = dyn_cast_or_null<IntegerAttr>(operands.size() > 1 ? operands[1] : nullptr);
  if (!rhs)
    return InterpreterError(op->getLoc(),
                            ErrorOrSuccess::staticError("non-constant rhs input"));
  return std::make_pair(lhs.getValue(), rhs.getValue());
}

/// The two operand constants of an index operation and the target's index
/// width they are computed at.
namespace {
struct IndexOperands {
  APInt lhs, rhs;
  unsigned width;
};
} // namespace

/// The operands and width, or the first error of the two lookups.
static std::variant<IndexOperands, InterpreterError>
getIndexOperands(Operation *op, ArrayRef<Attribute> operands,
                 InterpreterBase &interpreter) {
  auto constants = getConstantOperands(op, operands);
  if (auto *error = std::get_if<InterpreterError>(&constants))
    return std::move(*error);
  auto width = getIndexWidth(op, interpreter);
  if (auto *error = std::get_if<InterpreterError>(&width))
    return std::move(*error);
  auto &[lhs, rhs] = std::get<0>(constants);
  return IndexOperands{std::move(lhs), std::move(rhs), std::get<unsigned>(width)};
}

/// Whether \p value fits \p width bits of \p signedness: the signed range,
/// or for unsigned operations also the unsigned one.
static InterpretResult checkIndexOperandWidth(const APInt &value, unsigned width,
                                              Signedness signedness, const char *name,
                                              Location loc) {
  unsigned stored = value.getBitWidth();
  if (width >= stored)
    return InterpretResult::success();
  bool fits = signedness == Signedness::Unsigned && !value.isNegative()
                  ? value.ule(APInt::getMaxValue(width).zext(stored))
                  : value.sge(APInt::getSignedMinValue(width).sext(stored)) &&
                        value.sle(APInt::getSignedMaxValue(width).sext(stored));
  if (fits)
    return InterpretResult::success();
  return InterpretResult::failure(
      loc, ErrorOrSuccess(llvm::Twine("value '") + llvm::toString(value, 10, true) +
                          "' of the operation `index." + name + "` is too large for " +
                          llvm::Twine(width) + "-bit index"));
}

/// Folds a two-operand operation at the target's index width.
static InterpretResult foldCheckedIndexOp(Operation *op, ArrayRef<Attribute> operands,
                                          InterpreterBase &interpreter,
                                          const CheckedFold &fold) {
  auto inputs = getIndexOperands(op, operands, interpreter);
  if (auto *error = std::get_if<InterpreterError>(&inputs))
    return std::move(*error);
  auto [lhs, rhs, width] = std::get<IndexOperands>(inputs);
  // A plain variable: the lambdas below capture it.
  unsigned n = width;
  for (const APInt *operand : {&lhs, &rhs}) {
    InterpretResult fits =
        checkIndexOperandWidth(*operand, n, fold.signedness, fold.name, op->getLoc());
    if (fits.failed())
      return fits;
  }

  bool isSigned = fold.signedness == Signedness::Signed;
  auto atWidth = [&](const APInt &value) {
    return isSigned ? value.sextOrTrunc(n) : value.zextOrTrunc(n);
  };
  APInt a = atWidth(lhs), b = atWidth(rhs);
  auto fail = [&](const char *why) {
    return InterpretResult::failure(
        op->getLoc(),
        ErrorOrSuccess(llvm::Twine("`index.") + fold.name + "` failed due to " + why));
  };
  if (fold.divides && b.isZero())
    return fail("division by zero");
  std::optional<APInt> result = fold.compute(a, b);
  if (!result)
    return fail("overflow");
  APInt widened = isSigned ? result->sext(64) : result->zext(64);
  interpreter.setResults({IntegerAttr::get(IndexType::get(op->getContext()), widened)});
  return InterpretResult::success();
}

/// Compares at the target's index width.
static InterpretResult foldCheckedIndexCmp(Operation *op, ArrayRef<Attribute> operands,
                                           InterpreterBase &interpreter) {
  auto inputs = getIndexOperands(op, operands, interpreter);
  if (auto *error = std::get_if<InterpreterError>(&inputs))
    return std::move(*error);
  auto [lhs, rhs, width] = std::get<IndexOperands>(inputs);
  // A plain variable: the lambdas below capture it.
  unsigned n = width;
  // Values that do not fit saturate to the nearest N-bit value.
  auto saturate = [&](const APInt &value) {
    return n >= value.getBitWidth() ? value.sext(n) : value.truncSSat(n);
  };
  APInt a = saturate(lhs), b = saturate(rhs);
  bool outcome = false;
  switch (cast<index::CmpOp>(op).getPred()) {
  case index::IndexCmpPredicate::EQ: outcome = a.eq(b); break;
  case index::IndexCmpPredicate::NE: outcome = a.ne(b); break;
  case index::IndexCmpPredicate::SLT: outcome = a.slt(b); break;
  case index::IndexCmpPredicate::SLE: outcome = a.sle(b); break;
  case index::IndexCmpPredicate::SGT: outcome = a.sgt(b); break;
  case index::IndexCmpPredicate::SGE: outcome = a.sge(b); break;
  case index::IndexCmpPredicate::ULT: outcome = a.ult(b); break;
  case index::IndexCmpPredicate::ULE: outcome = a.ule(b); break;
  case index::IndexCmpPredicate::UGT: outcome = a.ugt(b); break;
  case index::IndexCmpPredicate::UGE: outcome = a.uge(b); break;
  }
  interpreter.setResults({BoolAttr::get(op->getContext(), outcome)});
  return InterpretResult::success();
}

//===----------------------------------------------------------------------===//
// Interpretation models
//===----------------------------------------------------------------------===//

namespace {
/// Interprets an index operation: through its checked folder when the
/// interpreter has target information, else through MLIR's folder.
template <InterpretResult (*CheckedFolder)(Operation *, ArrayRef<Attribute>,
                                           InterpreterBase &)>
InterpretResult interpretIndexOp(Operation *op, ArrayRef<Attribute> operands,
                                 const void *, InterpreterBase &interpreter) {
  if (interpreter.getTarget())
    return CheckedFolder(op, operands, interpreter);
  SmallVector<OpFoldResult, 6> folded;
  SmallVector<Attribute, 6> values;
  // A fold may answer with an operand; MLIR's index folders do so only when
  // an operand has no constant, and its value is then the answer.
  InterpretResult result =
      engine::foldToAttributes(op, operands, folded, values, [&](Value value) {
        return engine::getOperandValue(op, operands, value);
      });
  if (result.succeeded())
    interpreter.setResults(values);
  return result;
}

template <const CheckedFold &Fold>
InterpretResult foldWith(Operation *op, ArrayRef<Attribute> operands,
                         InterpreterBase &interpreter) {
  return foldCheckedIndexOp(op, operands, interpreter, Fold);
}

template <typename OpT, InterpretResult (*CheckedFolder)(Operation *, ArrayRef<Attribute>,
                                                         InterpreterBase &)>
struct IndexOpInterpreterModel
    : BytecodeInterpreterOpInterface::ExternalModel<
          IndexOpInterpreterModel<OpT, CheckedFolder>, OpT> {
  InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    InterpreterOpHandlers handlers;
    handlers.execute = interpretIndexOp<CheckedFolder>;
    handlers.executeInFrame = interpretIndexOp<CheckedFolder>;
    return handlers;
  }
};

template <typename OpT, ZADO::ComputeKind Kind>
struct IndexComputeModel
    : ZADO::ComputeOpInterface::ExternalModel<IndexComputeModel<OpT, Kind>, OpT> {
  ZADO::ComputeKind getComputeKind(Operation *) const { return Kind; }
};

template <typename OpT, const CheckedFold &Fold> void attachChecked(MLIRContext &context) {
  OpT::template attachInterface<IndexOpInterpreterModel<OpT, foldWith<Fold>>>(context);
}
template <typename OpT, ZADO::ComputeKind Kind> void attachKind(MLIRContext &context) {
  OpT::template attachInterface<IndexComputeModel<OpT, Kind>>(context);
}

class IndexInterpreterExtension
    : public DialectExtension<IndexInterpreterExtension, index::IndexDialect> {
public:
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(IndexInterpreterExtension)

  void apply(MLIRContext *context, index::IndexDialect *) const final {
    using namespace index;
    using Kind = ZADO::ComputeKind;
    attachKind<AddOp, Kind::Addition>(*context);
    attachKind<SubOp, Kind::Addition>(*context);
    attachKind<MulOp, Kind::Multiplication>(*context);
    attachKind<CmpOp, Kind::Comparison>(*context);
    attachKind<DivSOp, Kind::Division>(*context);
    attachKind<DivUOp, Kind::Division>(*context);
    attachKind<CeilDivSOp, Kind::Division>(*context);
    attachKind<CeilDivUOp, Kind::Division>(*context);
    attachKind<FloorDivSOp, Kind::Division>(*context);
    attachKind<RemSOp, Kind::Division>(*context);
    attachKind<RemUOp, Kind::Division>(*context);

    CmpOp::attachInterface<IndexOpInterpreterModel<CmpOp, foldCheckedIndexCmp>>(*context);
    attachChecked<SubOp, kSub>(*context);
    attachChecked<ShlOp, kShl>(*context);
    attachChecked<ShrSOp, kShrS>(*context);
    attachChecked<ShrUOp, kShrU>(*context);
    attachChecked<AndOp, kAnd>(*context);
    attachChecked<CeilDivUOp, kCeilDivU>(*context);
    attachChecked<CeilDivSOp, kCeilDivS>(*context);
    attachChecked<DivUOp, kDivU>(*context);
    attachChecked<DivSOp, kDivS>(*context);
    attachChecked<MaxUOp, kMaxU>(*context);
    attachChecked<MaxSOp, kMaxS>(*context);
    attachChecked<MinUOp, kMinU>(*context);
    attachChecked<MinSOp, kMinS>(*context);
    attachChecked<MulOp, kMul>(*context);
    attachChecked<OrOp, kOr>(*context);
    attachChecked<RemSOp, kRemS>(*context);
    attachChecked<RemUOp, kRemU>(*context);
    attachChecked<XOrOp, kXor>(*context);
    // Addition and floor division are checked like the others: at the
    // target's width, MLIR's 64-bit folders would wrap silently.
    attachChecked<AddOp, kAdd>(*context);
    attachChecked<FloorDivSOp, kFloorDivS>(*context);
  }
};
} // namespace

void V::addIndexInterpreterExtension(DialectRegistry &registry) {
  registry.addExtensions<IndexInterpreterExtension>();
}
