//===- POPCastOps.cpp - Casts and pointer operations ----------------------===//
//
// Checks, folders, rewrites and interpreter handlers of the conversions
// between DTypes, builtin values and DType codes, of bit reinterpretation,
// and of the pointer operations that compute without touching memory. The
// lane arithmetic of conversions and bitcasts is POPCasts.cpp's.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"

#include "llvm/ADT/APFloat.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPCastOps.cpp.inc"

// Implements the compile-time behaviour of ops that convert lanes, reinterpret bits, and retype or
// advance pointers. Values are worked on along three paths: fold evaluates a constant operand or
// cancels inverse ops without creating new ones, canonicalize rewrites chains of ops through a
// PatternRewriter, and the interpreter handlers compute result attributes. Handlers are handed to
// makeHandlers in pairs: the first takes the op's types as written or defers to
// runByInterpreterFold, the second substitutes the op's result type through the FrameInterpreter
// where it reads it. Folding and interpretation share helpers such as castSIMDConstant and
// bitcastSIMDConstant, so a change to one of those shows in both.
void V::ZADO::POP::registerCastOps(POPDialect *dialect) {
  // Under GET_OP_LIST the generated include expands to the comma-separated op classes, which
  // become the template arguments here. The same include under GET_OP_CLASSES, above, supplies
  // their definitions, so an op added to the generated list is registered without touching this
  // function.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPCastOps.cpp.inc"
      >();
}

POP_NO_EFFECTS(CastOp)
POP_NO_EFFECTS(BitcastOp)
POP_NO_EFFECTS(CastToBuiltinOp)
POP_NO_EFFECTS(CastFromBuiltinOp)
POP_NO_EFFECTS(DTypeToUI8)
POP_NO_EFFECTS(DTypeFromUI8)
POP_NO_EFFECTS(PointerBitcastOp)
POP_NO_EFFECTS(PointerToIndexOp)
POP_NO_EFFECTS(NoAliasPointerCastOp)
POP_NO_EFFECTS(OffsetOp)

bool V::ZADO::POP::isPointerLike(Type type) {
  // Only the outer kind of type is tested: a ParamType passes whatever it stands for, and pointee
  // types are not compared. PointerBitcastOp accepts or rejects both of its ends by this answer.
  return isa<ParamType, PointerType>(type) || GeneratorType::isFuncTypeGenerator(type);
}

//===----------------------------------------------------------------------===//
// pop.cast
//===----------------------------------------------------------------------===//

bool CastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  // Only two SIMD types with different sizes are rejected. If either side is not a SIMDType, the
  // check passes and leaves the matter to others. DTypes are not compared, since changing them is
  // the purpose of the cast.
  auto input = dyn_cast<SIMDType>(inputs.front());
  auto output = dyn_cast<SIMDType>(outputs.front());
  // A size still to be bound may be written with sugar on one side only
  // (`size.__mlir_index__()` against the field it reads): the same size.
  return !input || !output ||
         isSameAttrIgnoringSugar(input.getSize(), output.getSize());
}

OpFoldResult CastOp::fold(FoldAdaptor adaptor) {
  Type inputType = getInput().getType();
  // A constant is converted only once the result DType is known; a DType that is still a parameter
  // gives no lane format to convert to. No index width is passed, because folding consults no
  // target here, whereas interpretCast passes the target's width. If castSIMDConstant returns
  // null, the fold ends there and the identity test below is not reached.
  if (auto constant = dyn_cast_or_null<SIMDAttr>(adaptor.getInput()))
    if (cast<SIMDType>(getType()).getConstantDType())
      return castSIMDConstant(constant, getType(), inputType, std::nullopt);
  return inputType == getType() ? OpFoldResult(getInput()) : OpFoldResult();
}

/// Runs a cast on the operand's constant; says why it cannot when it does
/// not.
static ::V::InterpretResult interpretCast(Operation *op, Attribute operand,
                                          Type resultType,
                                          ::V::InterpreterBase &interpreter) {
  auto constant = dyn_cast_or_null<TypedAttr>(operand);
  if (constant) {
    Attribute result;
    // The order matters: the result type is cast to SIMDType only after the operand proved to be a
    // SIMDAttr. A constant that cannot be converted here, such as a symbolic one, is still
    // accepted when its type already equals the result type, because the cast then changes
    // nothing.
    if (isa<SIMDAttr>(constant) && cast<SIMDType>(resultType).getConstantDType())
      result = castSIMDConstant(constant, resultType, constant.getType(),
                                getIndexBitWidth(interpreter.getTarget()));
    else if (constant.getType() == resultType)
      result = constant;
    if (result)
      return setResult(interpreter, result);
  }
  ::V::ErrorOrSuccess concrete = checkConcreteSIMDType(resultType);
  if (concrete.isError())
    return ::V::InterpretResult::failure(op->getLoc(), std::move(concrete));
  return interpretFailure(op, "failed to interpret POP::CastOp");
}

::V::InterpreterOpHandlers CastOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretCast(op, operands[0], op->getResult(0).getType(), interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    Attribute operand = operands[0];
    // Both the operand and the result type may mention parameters of the current frame, so both
    // are substituted before the shared routine compares or converts them. A null or untyped
    // operand is left as it is, and interpretCast then reports the failure.
    if (auto typed = dyn_cast_or_null<TypedAttr>(operand))
      operand = frame.substituteTypedAttr(typed);
    return interpretCast(op, operand, frame.substituteType(op->getResult(0).getType()),
                         interpreter);
  };
  return makeHandlers(run, frame);
}

namespace {
/// What a cast-of-cast rewrite needs to know of one DType.
struct CastEnd {
  // The DType code itself, kept because bool and the index types need rules that width and
  // signedness alone cannot express.
  uint8_t code;
  bool isFloat;
  bool isSigned;
  // Width in bits, or empty when it is not known, as for an address or for an index without a
  // target. An empty width stops the rewrite.
  std::optional<unsigned> width;
};
} // namespace

// Gives nothing for a type that is not SIMD, a DType that is not constant, a complex DType, or one
// that is neither integer nor float. The caller must treat that as "do not merge".
static std::optional<CastEnd> castEndOf(Type type, std::optional<unsigned> indexWidth) {
  auto simd = dyn_cast<SIMDType>(type);
  std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
  if (!code)
    return std::nullopt;
  DType dtype(*code);
  if (dtype.isComplex())
    return std::nullopt;
  CastEnd end{*code, false, false, std::nullopt};
  // This range test relies on the bool, address and index codes lying next to each other, so
  // renumbering DTypeCodes affects it. Within the range only Index is signed. Bool counts as 8
  // bits here but as 1 in bitcastWidth, so the two widths are not interchangeable.
  if (*code >= DTypeCodes::Bool && *code <= DTypeCodes::UIndex) {
    end.isSigned = *code == DTypeCodes::Index;
    if (*code == DTypeCodes::Bool)
      end.width = 8;
    else if (*code != DTypeCodes::Address)
      end.width = indexWidth;
    return end;
  }
  if (isIntegerDType(dtype)) {
    end.isSigned = isSignedIntegerDType(dtype);
    end.width = unsigned(getDTypeBitWidth(dtype));
    return end;
  }
  if (const llvm::fltSemantics *semantics = getDTypeFloatSemantics(dtype)) {
    end.isFloat = true;
    end.width = llvm::APFloat::semanticsSizeInBits(*semantics);
    return end;
  }
  return std::nullopt;
}

// Replaces S -> T -> D by S -> D when the detour through T cannot be seen in the result. The
// letters s, t and d below stand for source, intermediate and destination. The width tests come
// first and the value tests after them; both must pass, and some chains that would be exact are
// still left alone.
LogicalResult CastOp::canonicalize(CastOp op, PatternRewriter &rewriter) {
  auto inner = op.getInput().getDefiningOp<CastOp>();
  if (!inner)
    return rewriter.notifyMatchFailure(op, "not a cast of a cast");
  // With a second user the intermediate cast would have to stay, so merging would not remove an
  // op, and the eraseOp at the end would be invalid.
  if (!inner.getResult().hasOneUse())
    return rewriter.notifyMatchFailure(op, "intermediate cast has multiple uses");
  std::optional<unsigned> indexWidth =
      getIndexBitWidth(::V::getEnclosingTargetInfo(op));
  std::optional<CastEnd> s = castEndOf(inner.getInput().getType(), indexWidth);
  std::optional<CastEnd> t = castEndOf(inner.getType(), indexWidth);
  std::optional<CastEnd> d = castEndOf(op.getType(), indexWidth);
  // The three ends must be all float or all non-float. A mixed chain such as float to integer to
  // float rounds in the middle, which the tests below do not model.
  if (!s || !t || !d || s->isFloat != t->isFloat || t->isFloat != d->isFloat)
    return rewriter.notifyMatchFailure(op, "not all types are known or supported");
  if (!s->width || !t->width || !d->width)
    return rewriter.notifyMatchFailure(op, "bitwidths of types are unknown");
  unsigned wS = *s->width, wT = *t->width, wD = *d->width;
  auto truncation = [&] {
    return rewriter.notifyMatchFailure(op, "intermediate truncation affects result");
  };
  auto extension = [&] {
    return rewriter.notifyMatchFailure(op, "intermediate extension affects result");
  };
  // The destination is narrower than the intermediate. An integer source narrower than both is
  // refused: si8 -> si32 -> si16 stays as two casts, while si32 -> si32 -> si16 goes on to the
  // later tests.
  if (wD < wT) {
    if (wS < wD && !s->isFloat)
      return truncation();
  } else if (wD > wT) {
    if (wT < wS)
      return extension();
    if (!t->isFloat && t->isSigned != d->isSigned)
      return extension();
  } else {
    if (wT < wS)
      return extension();
    bool tIsSizedInteger = isIntegerDType(DType(t->code));
    bool dIsIndex = d->code == DTypeCodes::Index || d->code == DTypeCodes::UIndex;
    if (!dIsIndex && tIsSizedInteger && t->isSigned != d->isSigned)
      return extension();
  }
  // The merged cast must compute what the two did. A float chain is exact
  // only when the first step loses nothing; an integer chain must extend
  // the way the source does; a bool step keeps only "not zero".
  if (s->isFloat) {
    // Widths alone do not settle this for floats, because formats of one size can divide their
    // bits differently between exponent and mantissa. For f64 -> f32 -> f16 the first step may
    // round and the second round again, which can differ from rounding once, so such a chain is
    // kept.
    if (!llvm::APFloat::isRepresentableBy(*getDTypeFloatSemantics(DType(s->code)),
                                          *getDTypeFloatSemantics(DType(t->code))))
      return truncation();
  } else {
    bool sBool = s->code == DTypeCodes::Bool, tBool = t->code == DTypeCodes::Bool,
         dBool = d->code == DTypeCodes::Bool;
    // A cast to bool turns every nonzero value into true. The integer 2 becomes true and then 1,
    // while a direct cast would keep 2.
    if (tBool && !sBool)
      return truncation();
    // Narrowing before the zero test can lose the only set bits: si32 65536 -> si16 is 0 and so
    // false, but the direct cast to bool gives true. A bool source or intermediate needs none of
    // the extension tests below, as false and true extend to 0 and 1 under either signedness.
    if (dBool && !tBool && wT < wS)
      return truncation();
    if (!tBool && !sBool) {
      // The widening step follows T's signedness, the merged one would follow S's. With si8 -1 ->
      // ui8 -> ui16 the chain gives 255, but si8 -> ui16 directly gives 65535.
      if (wT == wS && wD > wT && s->isSigned != t->isSigned)
        return extension();
      // Here sign extension stops at T and zero extension takes over. With si8 -1 -> ui16 -> ui32
      // the chain gives 65535, while the direct cast gives 4294967295. The reverse, an unsigned
      // source with a wider signed T, is harmless because the value stays non-negative in T.
      if (wT > wS && wD > wT && s->isSigned && !t->isSigned)
        return extension();
    }
  }
  // The outer cast has to be replaced first: it holds the single use of the inner one, and an op
  // may be erased only when its results have no users.
  rewriter.replaceOpWithNewOp<CastOp>(op, op.getType(), inner.getInput());
  rewriter.eraseOp(inner);
  return success();
}

//===----------------------------------------------------------------------===//
// pop.bitcast
//===----------------------------------------------------------------------===//

/// The bits of one lane for the bit-count rule: the target's index width
/// for index-like DTypes (64 without a target), 1 for bool.
static std::optional<uint64_t> bitcastWidth(uint8_t code, ::V::TargetInfoAttr target) {
  if (code == DTypeCodes::Bool)
    return 1;
  if (code >= DTypeCodes::Address && code <= DTypeCodes::UIndex)
    return getIndexBitWidth(target).value_or(64);
  int64_t width = getDTypeBitWidth(DType(code));
  // A DType without a positive bit width yields no answer, which makes the verifier below accept
  // the op instead of comparing meaningless totals.
  if (width <= 0)
    return std::nullopt;
  return uint64_t(width);
}

// Compares total bits, not lane counts: four si32 lanes may become two si64 lanes, since both hold
// 128 bits, and eight bool lanes match one ui8 lane. While a DType, size or lane width is unknown
// the op is accepted, so code that sees parametric types cannot assume that the totals agree.
LogicalResult BitcastOp::verify() {
  auto input = cast<SIMDType>(getInput().getType());
  auto result = cast<SIMDType>(getType());
  std::optional<uint8_t> inCode = input.getConstantDType();
  std::optional<uint8_t> outCode = result.getConstantDType();
  if (!inCode || !outCode)
    return success();
  ::V::TargetInfoAttr target = ::V::getEnclosingTargetInfo(*this);
  std::optional<uint64_t> inWidth = bitcastWidth(*inCode, target);
  std::optional<uint64_t> outWidth = bitcastWidth(*outCode, target);
  std::optional<int64_t> inSize = input.getConstantSize();
  std::optional<int64_t> outSize = result.getConstantSize();
  if (!inSize || !outSize || !inWidth || !outWidth)
    return success();
  if (uint64_t(*inSize) * *inWidth != uint64_t(*outSize) * *outWidth)
    return emitOpError("input type ")
           << input << " and result type " << result << " are cast incompatible";
  return success();
}

OpFoldResult BitcastOp::fold(FoldAdaptor adaptor) {
  // The adaptor's attribute is null when the operand is not constant, and it is handed on without
  // a test. The target is looked up because index lanes have no fixed width of their own.
  return bitcastSIMDConstant(getType(), getInput().getType(),
                             ::V::getEnclosingTargetInfo(*this), adaptor.getInput());
}

::V::InterpreterOpHandlers BitcastOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    SIMDAttr result = bitcastSIMDConstant(op->getResult(0).getType(),
                                          op->getOperand(0).getType(),
                                          interpreter.getTarget(), operands[0]);
    return result ? setResult(interpreter, result)
                  : interpretFailure(op, "failed to interpret bitcast");
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto input = dyn_cast_or_null<TypedAttr>(operands[0]);
    SIMDAttr result;
    // The operand is tested here because the source type is read from the constant itself, not
    // from the op, whose operand type may still mention the frame's parameters. Only the result
    // type is substituted.
    if (input)
      result = bitcastSIMDConstant(
          frameOf(interpreter).substituteType(op->getResult(0).getType()),
          input.getType(), interpreter.getTarget(), input);
    return result ? setResult(interpreter, result)
                  : interpretFailure(op, "failed to interpret bitcast");
  };
  return makeHandlers(run, frame);
}

//===----------------------------------------------------------------------===//
// Builtin values
//===----------------------------------------------------------------------===//

LogicalResult CastToBuiltinOp::verify() {
  // The shared check takes the SIMD type first and the builtin type second for both directions,
  // and simdIsSource tells which way the value flows. The lambda creates the diagnostic on demand,
  // so no error is emitted by merely calling the check.
  return checkSIMDBuiltinCompatibility([&] { return emitOpError(); },
                                       cast<SIMDType>(getInput().getType()), getType(),
                                       /*simdIsSource=*/true);
}

LogicalResult CastFromBuiltinOp::verify() {
  return checkSIMDBuiltinCompatibility([&] { return emitOpError(); },
                                       cast<SIMDType>(getType()), getInput().getType(),
                                       /*simdIsSource=*/false);
}

// Tries the constant first, then a round trip: builtin -> SIMD -> builtin gives back the first
// value. The types must be equal for this, since a fold may replace a result only by a value of
// the same type.
OpFoldResult CastToBuiltinOp::fold(FoldAdaptor adaptor) {
  if (auto constant = dyn_cast_or_null<SIMDAttr>(adaptor.getInput()))
    if (std::optional<TypedAttr> folded = foldCastToBuiltin(constant, getType()))
      return *folded;
  if (auto inverse = getInput().getDefiningOp<CastFromBuiltinOp>())
    if (inverse.getInput().getType() == getType())
      return inverse.getInput();
  return {};
}

OpFoldResult CastFromBuiltinOp::fold(FoldAdaptor adaptor) {
  if (auto constant = dyn_cast_or_null<TypedAttr>(adaptor.getInput()))
    if (std::optional<TypedAttr> folded =
            foldCastFromBuiltin(constant, cast<SIMDType>(getType())))
      return *folded;
  // The mirror of the fold above: SIMD -> builtin -> SIMD returns the original SIMD value,
  // provided its type is exactly the result type.
  if (auto inverse = getInput().getDefiningOp<CastToBuiltinOp>())
    if (inverse.getInput().getType() == getType())
      return inverse.getInput();
  return {};
}

::V::InterpreterOpHandlers CastFromBuiltinOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto type = dyn_cast<SIMDType>(
        frameOf(interpreter).substituteType(op->getResult(0).getType()));
    // The type is tested as well as the operand, because the substituted result need not be a
    // SIMDType. The pass-through below also covers a foldCastFromBuiltin that yields no value.
    if (auto constant = dyn_cast_or_null<TypedAttr>(operands[0]); constant && type)
      if (std::optional<TypedAttr> folded = foldCastFromBuiltin(constant, type))
        return setResult(interpreter, *folded);
    // Anything else passes through unchanged.
    return setResult(interpreter, operands[0]);
  };
  return makeHandlers(runByInterpreterFold, frame);
}

//===----------------------------------------------------------------------===//
// DType codes
//===----------------------------------------------------------------------===//

OpFoldResult DTypeToUI8::fold(FoldAdaptor adaptor) {
  auto dtype = dyn_cast_or_null<DTypeConstantAttr>(adaptor.getInput());
  if (!dtype)
    return {};
  // The integer attribute takes the op's own result type, so the fold does not change the type its
  // users see.
  return IntegerAttr::get(getType(), dtype.getDType().code);
}

OpFoldResult DTypeFromUI8::fold(FoldAdaptor adaptor) {
  auto code = dyn_cast_or_null<IntegerAttr>(adaptor.getInput());
  if (!code)
    return {};
  // The code is read through getValue() because getInt() asserts on integer types that carry a
  // sign. Only the low eight bits are kept, and the code is not checked against the known DTypes.
  return DTypeConstantAttr::get(getContext(),
                                DType(uint8_t(code.getValue().getZExtValue())));
}

//===----------------------------------------------------------------------===//
// Pointers
//===----------------------------------------------------------------------===//

bool PointerBitcastOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  // The counts are tested before front() is called, as front() on an empty range is invalid.
  return inputs.size() == 1 && outputs.size() == 1 && isPointerLike(inputs.front()) &&
         isPointerLike(outputs.front());
}

// A constant pointer keeps its address and only takes on the new type. Otherwise just the round
// trip A -> B -> A is folded; A -> B -> C needs a new op, which a fold must not create, so
// canonicalize deals with it. The round trip folds even when the inner cast has other users,
// because nothing is erased.
OpFoldResult PointerBitcastOp::fold(FoldAdaptor adaptor) {
  if (auto pointer = dyn_cast_or_null<::V::PointerAttr>(adaptor.getInput()))
    return ::V::PointerAttr::get(pointer.getAddr(), getType());
  if (auto inner = getInput().getDefiningOp<PointerBitcastOp>())
    if (inner.getInput().getType() == getType())
      return inner.getInput();
  return {};
}

LogicalResult PointerBitcastOp::canonicalize(PointerBitcastOp op,
                                             PatternRewriter &rewriter) {
  auto inner = op.getInput().getDefiningOp<PointerBitcastOp>();
  if (!inner)
    return rewriter.notifyMatchFailure(op, "not a bitcast of a bitcast");
  // The single use is what permits erasing the inner cast below, once the outer one has been
  // replaced.
  if (!inner.getResult().hasOneUse())
    return rewriter.notifyMatchFailure(op, "intermediate cast has multiple uses");
  rewriter.replaceOpWithNewOp<PointerBitcastOp>(op, op.getType(), inner.getInput());
  rewriter.eraseOp(inner);
  return success();
}

::V::InterpreterOpHandlers PointerBitcastOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    if (auto pointer = dyn_cast_or_null<::V::PointerAttr>(operands[0]))
      return setResult(interpreter,
                       ::V::PointerAttr::get(pointer.getAddr(),
                                             frameOf(interpreter).substituteType(
                                                 op->getResult(0).getType())));
    // An operand that is not a PointerAttr is returned as it came, without taking on the new type.
    return setResult(interpreter, operands[0]);
  };
  return makeHandlers(runByInterpreterFold, frame);
}

bool PointerToIndexOp::areCastCompatible(TypeRange inputs, TypeRange outputs) {
  return isa<PointerType>(inputs.front()) && isa<IndexType>(outputs.front());
}

OpFoldResult PointerToIndexOp::fold(FoldAdaptor adaptor) {
  // The address becomes the integer value directly, with no scaling by the element size.
  if (auto pointer = dyn_cast_or_null<::V::PointerAttr>(adaptor.getInput()))
    return IntegerAttr::get(getType(), pointer.getAddr());
  return {};
}

/// Takes the pointer before a bitcast instead of after it.
template <typename OpT>
static LogicalResult bypassPointerBitcast(OpT op, PatternRewriter &rewriter) {
  auto bitcast = op->getOperand(0).template getDefiningOp<PointerBitcastOp>();
  if (!bitcast)
    return failure();
  // The change goes through modifyOpInPlace so that the rewrite driver learns of it and can visit
  // the op again, which lets a longer chain be skipped one bitcast at a time. The bitcast itself
  // is left in place, as it may have other users.
  rewriter.modifyOpInPlace(op, [&] { op->setOperand(0, bitcast.getInput()); });
  return success();
}

LogicalResult PointerToIndexOp::canonicalize(PointerToIndexOp op,
                                             PatternRewriter &rewriter) {
  return bypassPointerBitcast(op, rewriter);
}

::V::InterpreterOpHandlers PointerToIndexOp::getInterpreterHandlers() {
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(operands[0]);
    // Unlike the pointer bitcast, this op cannot pass an unknown operand through: its result must
    // be an integer, so anything but a PointerAttr is a failure.
    if (!pointer)
      return interpretFailure(op, "input pointer is not an index");
    return setResult(interpreter, IntegerAttr::get(IndexType::get(op->getContext()),
                                                   pointer.getAddr()));
  };
  return makeHandlers(runByInterpreterFold, frame);
}

//===----------------------------------------------------------------------===//
// pop.offset
//===----------------------------------------------------------------------===//

OpFoldResult OffsetOp::fold(FoldAdaptor adaptor) {
  // Advancing by zero elements gives the pointer itself, whether or not the pointer is constant.
  // No other index is folded, not even when both operands are constant.
  if (auto index = dyn_cast_or_null<IntegerAttr>(adaptor.getIndex()))
    if (index.getValue().isZero())
      return getPtr();
  return {};
}

LogicalResult OffsetOp::canonicalize(OffsetOp op, PatternRewriter &rewriter) {
  // The merge into an array GEP is tried first. After a success the op may already be gone, so
  // op.getPtr() must not be evaluated, and the short circuit of || prevents that. If the pointer
  // comes from an ArrayGEPOp but the merge failed, that failure is returned, since the parent
  // cannot also be an OffsetOp.
  if (LogicalResult merged = mergeOffsetIntoArrayGEP(op, rewriter);
      succeeded(merged) || op.getPtr().getDefiningOp<ArrayGEPOp>())
    return merged;
  llvm::APInt outer, inner;
  if (!matchPattern(op.getIndex(), m_ConstantInt(&outer)))
    return rewriter.notifyMatchFailure(op, "not a constant offset");
  auto parent = op.getPtr().getDefiningOp<OffsetOp>();
  if (!parent)
    return rewriter.notifyMatchFailure(op, "parent is not an offset");
  if (!matchPattern(parent.getIndex(), m_ConstantInt(&inner)))
    return rewriter.notifyMatchFailure(op, "parent is not a constant offset");
  // Both constants are brought to the wider of the two widths because APInt arithmetic requires
  // equal widths. They are sign-extended, as offsets may be negative: p + 5 followed by -8 becomes
  // p - 3. A wrapped sum is refused, so at 64 bits 9223372036854775807 plus 1 is left as two ops.
  unsigned width = std::max(outer.getBitWidth(), inner.getBitWidth());
  bool overflow = false;
  llvm::APInt sum = inner.sextOrTrunc(width).sadd_ov(outer.sextOrTrunc(width), overflow);
  if (overflow)
    return rewriter.notifyMatchFailure(op, "offset addition overflows");
  auto constant = ParamConstantOp::create(
      rewriter, op.getLoc(), rewriter.getIndexType(),
      rewriter.getIndexAttr(sum.sextOrTrunc(64).getSExtValue()));
  // The new offset starts from the parent's pointer, so p + 3 followed by + 4 becomes p + 7. The
  // parent is not erased and needs no single use: other users may still depend on it.
  rewriter.replaceOpWithNewOp<OffsetOp>(op, parent.getPtr(), constant);
  return success();
}

/// p + i elements of the pointee.
static ::V::InterpretResult interpretOffset(Operation *op, ArrayRef<Attribute> operands,
                                            Type pointerType,
                                            ::V::InterpreterBase &interpreter) {
  // The element type comes from the pointer type passed in, which the frame handler has already
  // substituted, so the step uses the concrete pointee. For four-byte elements, index 3 moves the
  // address by 12. A type that is not a PointerType leads to a null element type being passed on,
  // together with the error text.
  auto pointer = dyn_cast<PointerType>(pointerType);
  return interpretElementAddress(op, operands[0], operands[1],
                                 pointer ? pointer.getElementType() : Type(), pointerType,
                                 "could not query pointer element size", interpreter);
}

::V::InterpreterOpHandlers OffsetOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretOffset(op, operands, op->getResult(0).getType(), interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    return interpretOffset(op, operands,
                           frameOf(interpreter).substituteType(op->getResult(0).getType()),
                           interpreter);
  };
  return makeHandlers(run, frame);
}
