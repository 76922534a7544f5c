//===- ZADOParamExpr.cpp - Building and checking operator expressions -----===//
//
// Operator expressions are verified here and built only through
// `simplifyParamOperator`, so that every expression reaches the uniquer in
// canonical form: arithmetic in SIMD form, operands in canonical order,
// constants folded, neutral elements dropped.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOAttrModels.h"
#include "ZADO/dialects/zado/ZADOCastPushing.h"
#include "ZADO/dialects/zado/ZADOSIMDCasts.h"
#include "ZADO/dialects/zado/ZADOSimplifyInternal.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "ZADO/support/ir/CheckedBuild.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;

// Gate for raw opcode numbers: 0 to 50 are accepted except 28 to 33 and 38, so 27 and 34 pass
// while 28 and 51 fail. The argument is unsigned, so no lower bound is tested. An operator given a
// number outside this set is rejected by ParamOperatorAttr::verify before anything else looks at
// it.
bool V::ZADO::isAssignedPOC(uint32_t opcode) {
  return opcode <= 50 && !(opcode >= 28 && opcode <= 33) && opcode != 38;
}

//===----------------------------------------------------------------------===//
// Small helpers
//===----------------------------------------------------------------------===//

TypedAttr V::ZADO::stripSugar(TypedAttr value) {
  // Sugar can wrap sugar, so this loops until a plain value is left. The desugared form is
  // preferred and the expanded one is the fallback when there is none. A null value ends the loop
  // and comes back as null.
  while (auto sugar = dyn_cast_or_null<SugarAttr>(value))
    value = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  return value;
}

/// The SIMD type behind a `!zado.param` of sugar, or the type itself.
static Type stripParamTypeSugar(Type type) {
  return V::ZADO::stripSugarFromParamType(type, /*aliasesOnly=*/false);
}

// The width in bits of one lane's payload. Bool is fixed at 1, and a dtype for which no positive
// width is reported gets 64, so the result can always size an APInt. Constants built in this file
// must use this width for their lanes.
static unsigned getLaneWidth(DType dtype) {
  if (dtype.code == DTypeCodes::Bool)
    return 1;
  int64_t width = getDTypeLaneBitWidth(dtype);
  return width > 0 ? unsigned(width) : 64;
}

// Builtin integers and index only. Builtin floats are left out on purpose of the test, so they
// count as arithmetic only in SIMD form.
static bool isIntegerLike(Type type) {
  return isa<IntegerType, IndexType>(type);
}

//===----------------------------------------------------------------------===//
// Constants
//===----------------------------------------------------------------------===//

TypedAttr V::ZADO::getMinusOne(Type type) {
  // In two's complement -1 has every bit set, whatever the width: i8 gives 0xFF and i1 gives 1.
  if (auto integer = dyn_cast<IntegerType>(type))
    return IntegerAttr::get(type, llvm::APInt::getAllOnes(integer.getWidth()));
  if (isa<IndexType>(type))
    return IntegerAttr::get(type, -1);
  if (isa<FloatType>(type))
    return FloatAttr::get(type, -1.0);
  if (auto simd = dyn_cast<SIMDType>(type)) {
    // A dtype that is still a parameter has no known bit pattern for -1, so the result is null and
    // callers have to handle it.
    std::optional<uint8_t> code = simd.getConstantDType();
    if (!code)
      return {};
    DType dtype(*code);
    // Lanes hold raw bits, so a float's -1 is first rounded into the lane's own format and then
    // stored as an integer payload. For a 32-bit IEEE lane that is 0xBF800000, not the all-ones
    // pattern used for integers below.
    if (const llvm::fltSemantics *semantics = dtypes::getDTypeFloatSemantics(dtype)) {
      llvm::APFloat minusOne(-1.0);
      bool lostInfo;
      minusOne.convert(*semantics, llvm::APFloat::rmNearestTiesToEven, &lostInfo);
      return simplify::getSplatOf(simd, minusOne.bitcastToAPInt());
    }
    // The index dtypes are named apart from the integer test because they too take the all-ones
    // payload. Whatever is left has no -1 here and gives null.
    if (!isIntegerDType(dtype) && dtype.code != DTypeCodes::Index &&
        dtype.code != DTypeCodes::UIndex)
      return {};
    return simplify::getSplatOf(simd,
                                llvm::APInt::getAllOnes(getLaneWidth(dtype)));
  }
  return {};
}

// The value that xor needs to flip a boolean: 1 for a signless i1, a splat of one-bit ones for a
// SIMD type of bool. Other types give null, and so does a SIMD type whose dtype is not yet
// constant, since an empty optional never equals Bool.
TypedAttr V::ZADO::getTrueConstant(Type type) {
  if (type.isSignlessInteger(1))
    return IntegerAttr::get(type, 1);
  if (auto simd = dyn_cast<SIMDType>(type))
    if (simd.getConstantDType() == DTypeCodes::Bool)
      return simplify::getSplatOf(simd, llvm::APInt(1, 1));
  return {};
}

// Negates by xor with true, so that a double negation is two xors with the same constant rather
// than an operator of its own. A type without a true constant gets its value back unchanged, not
// null, so the result alone does not show whether a negation took place.
TypedAttr V::ZADO::buildLogicalNot(TypedAttr value) {
  TypedAttr trueValue = getTrueConstant(value.getType());
  if (!trueValue)
    return value;
  return simplifyParamOperator(value.getContext(), POC::xor_,
                               {value, trueValue}, value.getType());
}

// Negation is a product with -1, the same form getNeg uses. The two differ when the type has no
// -1: this one returns the value as it was, getNeg returns null.
TypedAttr V::ZADO::buildArithmeticNegation(TypedAttr value) {
  TypedAttr minusOne = getMinusOne(value.getType());
  if (!minusOne)
    return value;
  return simplifyParamOperator(value.getContext(), POC::mul,
                               {value, minusOne}, value.getType());
}

//===----------------------------------------------------------------------===//
// Conversions between builtin values and their SIMD form
//===----------------------------------------------------------------------===//

/// The SIMD constant of a builtin integer or float constant; null otherwise.
static TypedAttr builtinConstantToSIMD(TypedAttr value, SIMDType type) {
  // Without a constant dtype neither the lane width nor its format is known, so nothing can be
  // folded and the caller falls back to a symbolic cast.
  std::optional<uint8_t> code = type.getConstantDType();
  if (!code)
    return {};
  DType dtype(*code);
  unsigned width = getLaneWidth(dtype);
  if (auto integer = dyn_cast<IntegerAttr>(value)) {
    // An integer constant is not turned into a float lane here, nor a float constant into an
    // integer lane below. Null leaves such a pair to the other steps of toSIMDForm.
    if (dtypes::getDTypeFloatSemantics(dtype))
      return {};
    llvm::APInt lane = integer.getValue();
    // The destination dtype decides how a narrower constant grows. An i8 of 0xFF becomes
    // 0xFFFFFFFF in a signed 32-bit lane but 0x000000FF in an unsigned one. Index counts as signed
    // here. A wider constant just loses its high bits in both cases.
    lane = isSignedIntegerDType(dtype) || dtype.code == DTypeCodes::Index
               ? lane.sextOrTrunc(width)
               : lane.zextOrTrunc(width);
    return simplify::getSplatOf(type, lane);
  }
  if (auto floating = dyn_cast<FloatAttr>(value)) {
    if (!dtypes::getDTypeFloatSemantics(dtype))
      return {};
    // The float's bits are taken as they stand, with no conversion between float formats.
    return simplify::getSplatOf(type, floating.getValue().bitcastToAPInt());
  }
  return {};
}

// Brings a value to the given SIMD type by the cheapest form that works: the value itself, the
// argument of an opposite cast, a folded constant, a cast pushed into the value, and last a cast
// wrapped around it. The order matters, since the final wrapper would hide the simpler forms from
// later folding.
TypedAttr V::ZADO::toSIMDForm(TypedAttr value, SIMDType type) {
  if (value.getType() == type)
    return value;
  TypedAttr stripped = stripSugar(value);
  TypedAttr folded;
  // A cast to builtin followed by a cast back to the very type it came from cancels out. If the
  // types differ the pair is kept, because the two casts together still change the type.
  if (auto cast = dyn_cast<CastToBuiltinAttr>(stripped))
    if (cast.getArg().getType() == type)
      folded = cast.getArg();
  if (!folded)
    folded = builtinConstantToSIMD(stripped, type);
  // Folding worked on the value without its sugar, so the sugar is put back around the result: the
  // cast of the written form is kept for display and the folded constant is the meaning. Dropping
  // this would lose how the constant was spelled.
  if (folded) {
    // A folded constant keeps the form it was written in.
    if (auto sugar = dyn_cast<SugarAttr>(value))
      return SugarAttr::get(
          SugarKind::preserved, StringAttr(),
          CastFromBuiltinAttr::get(value.getContext(), sugar.getSugared(), type),
          folded);
    return folded;
  }
  if (TypedAttr pushed = pushCastFromBuiltin(value, type))
    return pushed;
  return CastFromBuiltinAttr::get(value.getContext(), value, type);
}

// Unlike tryCastParamToType, this does not hand a refused cast back as null: it goes on to build
// the cast attribute directly. Use the other one when it is not known whether the cast is valid.
TypedAttr V::ZADO::castParamToType(TypedAttr value, Type type) {
  if (TypedAttr cast = tryCastParamToType(value, type))
    return cast;
  return CastToBuiltinAttr::get(value.getContext(), value, type);
}

// The reverse of toSIMDForm, with the same order of attempts: same type, cancelled cast, folded
// constant, pushed cast, wrapped cast. It returns null when even the wrapped cast does not pass
// its checks.
TypedAttr V::ZADO::tryCastParamToType(TypedAttr value, Type type) {
  if (value.getType() == type)
    return value;
  TypedAttr stripped = stripSugar(value);
  // Undoes a cast from builtin whose argument already had the wanted type, so a round trip through
  // SIMD form leaves no casts behind.
  if (auto cast = dyn_cast<CastFromBuiltinAttr>(stripped))
    if (cast.getArg().getType() == type)
      return cast.getArg();
  if (auto simd = dyn_cast<SIMDAttr>(stripped)) {
    ArrayRef<SIMDElementValue> lanes = simd.getElements();
    // Only a constant of one lane can become a single builtin value. One with more lanes skips the
    // folding and goes on to the casts below.
    if (lanes.size() == 1) {
      const llvm::APInt &lane = lanes.front().payload;
      DType dtype(lanes.front().kind);
      if (auto integer = dyn_cast<IntegerType>(type)) {
        // Here the lane's own dtype decides the extension, since a signless integer type says
        // nothing about sign. An 8-bit lane 0xFF gives -1 as i32 when the dtype is signed and 255
        // when it is unsigned.
        llvm::APInt resized = isSignedIntegerDType(dtype)
                                  ? lane.sextOrTrunc(integer.getWidth())
                                  : lane.zextOrTrunc(integer.getWidth());
        return IntegerAttr::get(type, resized);
      }
      if (isa<IndexType>(type))
        return IntegerAttr::get(
            type, dtype.code == DTypeCodes::UIndex ? int64_t(lane.getZExtValue())
                                                   : lane.getSExtValue());
      // The payload is read as the bits of the float type, which is possible only when the widths
      // agree. A 32-bit lane asked for as f64 is not folded here.
      if (auto floatType = dyn_cast<FloatType>(type))
        if (lane.getBitWidth() == floatType.getWidth())
          return FloatAttr::get(
              type, llvm::APFloat(floatType.getFloatSemantics(), lane));
    }
  }
  if (TypedAttr pushed = pushCastToBuiltin(value, type))
    return pushed;
  // The checked build stays silent on failure and yields null, which lets callers probe whether a
  // cast is possible without reporting an error.
  return getCheckedQuietly<CastToBuiltinAttr>(value.getContext(), value, type);
}

//===----------------------------------------------------------------------===//
// Canonical order
//===----------------------------------------------------------------------===//

static bool nameLess(StringRef a, StringRef b) { return a < b; }

// A strict order for operators: by opcode keyword, then by operand count, then by operands. It
// compares keywords rather than opcode numbers, so renaming a keyword changes the canonical order
// of expressions, while renumbering does not.
bool ParamOperatorAttr::lessThan(ParamOperatorAttr a, ParamOperatorAttr b) {
  if (a.getOpcode() != b.getOpcode())
    return nameLess(stringifyPOC(a.getOpcode()), stringifyPOC(b.getOpcode()));
  // The longer operator sorts first: one with three operands comes before one with two. Once past
  // this test both lists have the same length, so the zip below drops nothing.
  if (a.getOperands().size() != b.getOperands().size())
    return a.getOperands().size() > b.getOperands().size();
  // The first pair of operands that differ decides. Both directions have to be asked, because a
  // false answer to the first may mean either equal or greater.
  for (auto [x, y] : llvm::zip(a.getOperands(), b.getOperands())) {
    if (paramValueLess(x, y))
      return true;
    if (paramValueLess(y, x))
      return false;
  }
  // Equal operators are not less than each other, which sorting needs from a strict order.
  return false;
}

//===----------------------------------------------------------------------===//
// Result types and verification
//===----------------------------------------------------------------------===//

static std::string printOperands(ArrayRef<TypedAttr> operands) {
  std::string text;
  llvm::raw_string_ostream os(text);
  llvm::interleave(operands, os, [&](TypedAttr v) { os << v; }, ", ");
  return text;
}

V::ErrorOr<Type> ParamOperatorAttr::inferResultType(POC opcode,
                                                     ArrayRef<TypedAttr> operands) {
  // The candidate type stays null when the operands cannot tell the result: for the size and
  // alignment queries, whose first operand is a type expression while they return index, and for
  // an empty list. For a conditional it is the type of the second operand, since the first is the
  // condition.
  Type candidate;
  if (opcode == POC::cond)
    candidate = operands.size() > 1 ? operands[1].getType() : Type();
  else if (opcode != POC::get_sizeof && opcode != POC::get_alignof &&
           !operands.empty())
    candidate = operands[0].getType();
  // These operators may take operands of differing types, so they skip the comparison below. Their
  // candidate is returned as it is, possibly null, and a caller who knows the real result type
  // passes it through getWithType instead.
  switch (opcode) {
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::accelerator_arch:
  case POC::apply:
  case POC::apply_result_slot:
  case POC::data_to_str:
  case POC::get_env:
  case POC::get_sizeof:
  case POC::get_alignof:
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
  case POC::string_address:
    return candidate;
  default:
    break;
  }
  // Skipping the first operand suits both shapes. For a conditional it leaves out the condition
  // and compares the two choices; for the others the first operand supplied the candidate.
  // drop_front needs a non-empty list, so an operator without operands must not get this far.
  // Types that differ only in sugar count as the same.
  for (TypedAttr operand : operands.drop_front())
    if (!isSameTypeIgnoringSugar(operand.getType(), candidate))
      return V::ErrorOrSuccess(
          llvm::Twine("POC opcode ") + stringifyPOC(opcode) +
          ": Operands must have same type, got [" + printOperands(operands) +
          "]");
  return candidate;
}

// For operators whose result type follows from their operands. It needs at least one operand,
// which also supplies the context, and a type that can be inferred. For get_sizeof, for example,
// inference gives null, so that operator has to be built with getWithType.
TypedAttr ParamOperatorAttr::get(POC opcode, ArrayRef<TypedAttr> operands) {
  V::ErrorOr<Type> type = inferResultType(opcode, operands);
  assert(!operands.empty() && type.hasValue() && *type &&
         "caller guarantees inference");
  return simplifyParamOperator(operands[0].getContext(), opcode, operands,
                               *type);
}

// Takes the context from the result type, so it also serves operators without operands, such as
// current_target.
TypedAttr ParamOperatorAttr::getWithType(POC opcode,
                                         ArrayRef<TypedAttr> operands,
                                         Type type) {
  return simplifyParamOperator(type.getContext(), opcode, operands, type);
}

TypedAttr ParamOperatorAttr::getSimplified(MLIRContext *context, POC opcode,
                                           ArrayRef<TypedAttr> operands,
                                           Type type) {
  return simplifyParamOperator(context, opcode, operands, type);
}

TypedAttr ParamOperatorAttr::getBinary(POC opcode, TypedAttr lhs,
                                       TypedAttr rhs) {
  return get(opcode, {lhs, rhs});
}

// Builds the true operand from an i1 constant and, for a SIMD value, spreads it to as many lanes
// as the value has. Inference in get then requires both operands to agree in type, so a value that
// is not boolean breaks its precondition.
TypedAttr ParamOperatorAttr::getNot(TypedAttr value) {
  MLIRContext *context = value.getContext();
  TypedAttr trueValue = BoolAttr::get(context, true);
  if (auto simd = dyn_cast<SIMDType>(value.getType()))
    trueValue = castBuiltinValueToSIMD(trueValue, simd.getSize());
  return get(POC::xor_, {value, trueValue});
}

TypedAttr ParamOperatorAttr::getNeg(TypedAttr value) {
  // Only numeric types have a -1; other values cannot be negated.
  TypedAttr minusOne = getMinusOne(value.getType());
  return minusOne ? get(POC::mul, {value, minusOne}) : TypedAttr();
}

// There is no subtraction operator: a difference is a sum with the right side times -1, so 7 - 3
// is built as 7 + (3 * -1). Sums and differences thus share one form for simplification. Null is
// passed on when the right side has no -1.
TypedAttr ParamOperatorAttr::getSub(TypedAttr lhs, TypedAttr rhs) {
  TypedAttr negated = getNeg(rhs);
  return negated ? get(POC::add, {lhs, negated}) : TypedAttr();
}

// Looks through sugar on typed values before it tests the opcode. Null, a value that is not an
// operator and an operator of another kind all give null, so the result can be tested directly.
ParamOperatorAttr ParamOperatorAttr::getOperatorOfKind(POC opcode,
                                                       Attribute value) {
  auto typed = dyn_cast_or_null<TypedAttr>(value);
  auto op = dyn_cast_or_null<ParamOperatorAttr>(typed ? stripSugar(typed)
                                                      : value);
  return op && op.getOpcode() == opcode ? op : ParamOperatorAttr();
}

// Removes one rebind, even one behind sugar, and returns its operand, whose type may differ from
// that of the value passed in. A rebind inside that operand stays, and a value that is not a
// rebind keeps its sugar.
TypedAttr V::ZADO::stripRebindOperator(TypedAttr value) {
  if (auto rebind = ParamOperatorAttr::getOperatorOfKind(POC::rebind, value))
    if (rebind.getOperands().size() == 1)
      return rebind.getOperands().front();
  return value;
}

// Operators that verify does not hold to one common operand type. Those that need a relation
// between operand types, such as cond and apply, check it in their own cases, so adding an opcode
// here means putting any such check there.
static bool skipsSameTypeCheck(POC opcode) {
  switch (opcode) {
  case POC::cond:
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::get_env:
  case POC::get_sizeof:
  case POC::get_alignof:
  case POC::apply:
  case POC::apply_result_slot:
  case POC::rebind:
  case POC::ptr_bitcast:
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
  case POC::attr_to_str:
  case POC::data_to_str:
    return true;
  default:
    return false;
  }
}

static bool isArithmeticType(Type type) {
  return isIntegerLike(type) || isa<SIMDType>(stripParamTypeSugar(type));
}

// Stricter than the test in variadic_ptr_map, which also accepts a list whose element type is a
// parameter.
static bool isTypeListType(Type type) {
  auto list = dyn_cast<ParamListType>(type);
  return list && isa<TypeType>(list.getElementType());
}

/// The operand of `function_get_arg_types` names a function signature: a
/// parameter of signature type, a type value holding one, or a symbol.
static LogicalResult
verifyFunctionGetArgTypes(function_ref<InFlightDiagnostic()> emitError,
                          ArrayRef<TypedAttr> operands) {
  size_t n = operands.size();
  if (n != 1)
    return emitError() << "'function_get_arg_types' expects one !zado.func "
                          "operand, but got nothing.";
  // Sugar is removed first, so the kinds of reference below are recognised however they were
  // written.
  TypedAttr operand = stripSugar(operands[0]);
  if (auto ref = dyn_cast<ParamDeclRefAttr>(operand)) {
    // A parameter reference is accepted only if its type is itself a reference to another
    // parameter, that is, a signature that is not known yet. Sugar around that type is ignored
    // too.
    auto param = dyn_cast<ParamType>(stripParamTypeSugar(ref.getType()));
    if (!param)
      return emitError() << "'function_get_arg_types' operand paramref's "
                            "type should be a signature, but got: "
                         << ref.getType();
    if (!isa<ParamDeclRefAttr>(param.getParam()))
      return emitError() << "'function_get_arg_types' operand paramref's "
                            "type should be a typeconstantattr, but got: "
                         << param.getParam();
    return success();
  }
  if (auto typeParam = dyn_cast<TypeParamAttr>(operand)) {
    if (!isa<FuncTypeGeneratorType>(typeParam.getValue()))
      return emitError() << "'function_get_arg_types' operand "
                            "typeconstantattr's mlir type should be a "
                            "signature, but got: "
                         << typeParam.getValue();
    return success();
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(operand)) {
    if (!isa<ParamType, FuncTypeGeneratorType>(ref.getType()))
      return emitError() << "'function_get_arg_types' operand paramindexref's "
                            "type should be a paramref or signature, but got: "
                         << ref.getType();
    return success();
  }
  if (isa<SymbolConstantAttr>(operands[0]))
    return success();
  return emitError() << "'function_get_arg_types' expects one zado.paramref "
                        "or typeconstantattr operand, but got: "
                     << operands[0];
}

/// Queries of the compilation target and its environment, and the size and
/// alignment of a type on a target.
static LogicalResult
verifyTargetQueryOperator(function_ref<InFlightDiagnostic()> emitError,
                          POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  size_t n = operands.size();
  // The type is null when there are no operands, and isa must not be given null. Each case below
  // therefore tests the operand count before it looks at this type, and that order has to be kept.
  Type t0 = n == 0 ? Type() : operands[0].getType();
  StringRef keyword = stringifyPOC(opcode);
  switch (opcode) {
  case POC::current_target:
    if (n != 0)
      return emitError() << "'current_target' expected no operands";
    if (!isa<TargetType>(type))
      return emitError() << "'current_target' must return a target type";
    return success();
  case POC::target_has_feature:
  case POC::target_get_field:
    if (n != 2)
      return emitError() << "target_get_field must have two operands";
    if (!isa<TargetType>(t0))
      return emitError() << "target_get_field operand 0 must be a target type";
    if (!isa<StringType>(operands[1].getType()))
      return emitError() << "target_get_field operand 1 must be a string type";
    return success();
  case POC::accelerator_arch:
    if (n != 0)
      return emitError() << "'accelerator_arch' expected no operands";
    if (!isa<StringType>(type))
      return emitError() << "'accelerator_arch' must return a string type";
    return success();
  case POC::cross_compilation:
    if (n != 0)
      return emitError() << "'cross_compilation' expected no operands";
    if (!type.isInteger(1))
      return emitError() << "cross_compilation return i1";
    return success();
  case POC::get_env:
    if (n != 1 || !isa<StringType>(t0))
      return emitError() << "'get_env' expects one string-typed operand";
    // Among integer types only a signless i1 passes, so i32 is refused. Any other result must be
    // index or a string.
    if (isa<IntegerType>(type) ? !type.isSignlessInteger(1)
                               : !isa<IndexType, StringType>(type))
      return emitError() << "'get_env' must return index, i1, or string";
    return success();
  case POC::get_sizeof:
  case POC::get_alignof:
    if (n != 2)
      return emitError() << keyword << " operator requires two operands";
    if (!isa<TypeType, NonStructTypeType>(t0))
      return emitError() << keyword << " operand 0 should be a type expression";
    if (!isa<TargetType>(operands[1].getType()))
      return emitError() << keyword << " operand 1 should be a !zado.target";
    if (!isa<IndexType>(type))
      return emitError() << keyword << " should return index";
    return success();
  default:
    llvm_unreachable("not a target query");
  }
}

/// The operands of `apply` (and of `apply_result_slot`, whose callee takes
/// the result's place as its last input): a non-parametric callee, then one
/// operand per input of the callee's type.
static LogicalResult
verifyApplyOperator(function_ref<InFlightDiagnostic()> emitError,
                    bool resultSlot, ArrayRef<TypedAttr> operands, Type type,
                    ParamDepthShifter &shifter) {
  size_t n = operands.size();
  Type t0 = n == 0 ? Type() : operands[0].getType();
  StringRef name = resultSlot ? "'apply_result_slot' " : "'apply' ";
  if (n == 0)
    return emitError() << name << "expected a callee operand";
  auto generator = dyn_cast<FuncTypeGeneratorType>(t0);
  if (!generator)
    return emitError() << name << "expected a callee operand";
  // Parameters of the callee have to be bound before it is applied, since the input types compared
  // below would otherwise still depend on them.
  if (!generator.getInputParams().empty())
    return emitError() << name << "function cannot be parametric: "
                       << operands[0];
  FuncType funcType = generator.getFuncType();
  // With a result slot the callee's last input receives the result and is not passed as an
  // operand. A callee with three inputs thus takes four operands in apply, counting the callee,
  // and three in apply_result_slot.
  size_t expected = funcType.getInputs().size() - (resultSlot ? 1 : 0);
  if (n != expected + 1)
    return emitError() << "'apply' function expected " << expected
                       << " inputs but got " << (n - 1) << "\n";
  // Input and result types are read one parameter scope further out. One
  // shifter for all of them: the inputs of a callee share most of their
  // sub-elements, and the shifter remembers each one it has shifted.
  auto lowered = [&](Type type) { return shifter.shiftType(type, 0); };
  // The comparison is exact, after the callee's type has been moved to the scope of the operands.
  // Comparing the unshifted input type would reject valid calls whose types refer to outer
  // parameters.
  for (size_t i = 0; i < expected; ++i)
    if (lowered(funcType.getInputs()[i]) != operands[i + 1].getType()) {
      InFlightDiagnostic diag = emitError();
      diag << "'apply' operand #" << i << " type "
           << operands[i + 1].getType() << " does not match expected type "
           << lowered(funcType.getInputs()[i]);
      diag.attachNote() << "callee: " << operands[0];
      return diag;
    }
  if (!resultSlot) {
    if (funcType.getResults().size() != 1)
      return emitError() << "'apply' function must return one result";
    Type result = lowered(funcType.getResults()[0]);
    if (result != type)
      return emitError() << "'apply' function result type must be " << type
                         << " but got " << result;
    return success();
  }
  if (funcType.getInputs().empty())
    return success();
  // The result slot is a pointer to the result, so its element type has to be the operator's type.
  // When the last input is not a pointer there is no element type to compare, and the operator is
  // accepted.
  auto pointer = dyn_cast<PointerType>(lowered(funcType.getInputs().back()));
  if (pointer && pointer.getElementType() != type)
    return emitError() << "'apply_result' function result type must be "
                       << pointer.getElementType() << " but got " << type;
  return success();
}

/// The operators of arithmetic, comparison and choice: their operand
/// counts, and result types that follow the operands'.
static LogicalResult
verifyArithmeticOperator(function_ref<InFlightDiagnostic()> emitError,
                         POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  StringRef keyword = stringifyPOC(opcode);
  Type t0 = operands.empty() ? Type() : operands[0].getType();
  size_t n = operands.size();
  switch (opcode) {
  case POC::add:
  case POC::mul:
  case POC::mul_no_wrap:
  case POC::and_:
  case POC::or_:
  case POC::xor_:
  case POC::raz:
  case POC::min:
    // These operators take any positive number of operands, so a sum may be flat, as in a + b + c.
    // The empty form is refused because nothing would then fix its type. That the operands agree
    // among themselves was tested in verify, so comparing the result with the first is enough.
    if (n == 0)
      return emitError() << keyword << " operator must have at least one operand";
    if (type != t0)
      return emitError() << "result type should match operand types";
    if (!isArithmeticType(type))
      return emitError() << "operator requires an index, integer or float type";
    return success();
  case POC::shl:
  case POC::shr:
  case POC::div:
  case POC::mod:
  case POC::div_s:
  case POC::div_u:
  case POC::ceil_div_s:
  case POC::ceil_div_u:
  case POC::floor_div_s:
  case POC::rem_s:
  case POC::rem_u:
    if (n != 2)
      return emitError() << keyword << " must have two operands";
    if (type != t0)
      return emitError() << "result type should match operand types";
    if (!isArithmeticType(t0))
      return emitError() << "operator requires an index or integer type";
    return success();
  case POC::eq:
  case POC::lt:
  case POC::le: {
    if (n != 2)
      return emitError() << "comparison operators must have two operands";
    // Only the dtype of the result is tested here; its number of lanes is not compared with that
    // of the operands.
    auto simd = dyn_cast<SIMDType>(stripParamTypeSugar(type));
    if (!simd || simd.getConstantDType() != DTypeCodes::Bool)
      return emitError() << "comparisons return simd<bool>";
    return success();
  }
  case POC::in:
    if (n == 0)
      return emitError() << "operator requires at least one operand";
    if (!isScalarBoolSIMD(type))
      return emitError() << "in return scalar<bool>";
    return success();
  case POC::cond:
    if (n != 3)
      return emitError() << "conditional expressions must have three operands";
    if (!isScalarBoolSIMD(t0))
      return emitError() << "conditional expression operand 0 must be a "
                         << "`scalar<bool>`";
    // The general operand check skips conditionals because the condition has its own type, so the
    // two choices are compared here. Sugar is ignored both between them and against the result.
    if (!isSameTypeIgnoringSugar(operands[1].getType(), operands[2].getType()))
      return emitError()
             << "conditional expression operands 1 and 2 must have the same type";
    if (!isSameTypeIgnoringSugar(operands[1].getType(), type))
      return emitError() << "result type should match operands 1 and 2 types";
    return success();
  default:
    // Reached only if verify sends an opcode here that this switch does not list. A new arithmetic
    // operator has to be added to both switches.
    llvm_unreachable("not an arithmetic operator");
  }
}

/// `variadic_ptr_map` and `variadic_ptrremove_map`, which map a list of
/// types to pointers to them and back.
static LogicalResult
verifyPointerMapOperator(function_ref<InFlightDiagnostic()> emitError,
                         POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  Type t0 = operands.empty() ? Type() : operands[0].getType();
  size_t n = operands.size();
  switch (opcode) {
  case POC::variadic_ptr_map: {
    if (n != 2)
      return emitError() << "'variadic_ptr_map' requires 2 operands";
    auto list = dyn_cast<ParamListType>(t0);
    // Mapping types to pointer types gives a list of types again, so the result type must equal
    // the operand's. The null test on the list comes first because its element type is read right
    // after.
    if (!list || !isa<TypeType, ParamType>(list.getElementType()) || type != t0)
      return emitError() << "'variadic_ptr_map' operand should have "
                            "!zado.param_list<!zado.type> type, not "
                         << t0;
    if (!isa<IndexType>(operands[1].getType()))
      return emitError() << "'variadic_ptr_map' addr space operand should have "
                            "'index' type";
    return success();
  }
  case POC::variadic_ptrremove_map:
    if (n != 1)
      return emitError() << "'variadic_ptrremove_map' requires 1 operand";
    if (!isTypeListType(t0))
      return emitError() << "'variadic_ptrremove_map' operand should have "
                            "!zado.param_list<!zado.type> type, not "
                         << t0;
    // The result is tested on its own rather than for equality with the operand, so it only has to
    // be a list of types as well.
    if (!isTypeListType(type))
      return emitError() << "'variadic_ptrremove_map' result should be "
                            "!zado.param_list<!zado.type> type, not "
                         << type;
    return success();
  default:
    llvm_unreachable("not a pointer map");
  }
}

/// What every operator's verification checks first: no operand is null.
static LogicalResult
verifyOperandsPresent(function_ref<InFlightDiagnostic()> emitError,
                      ArrayRef<TypedAttr> operands) {
  // Has to run before any operand's type is read, since even the same-type check in verify would
  // dereference a null operand.
  if (llvm::any_of(operands, [](TypedAttr operand) { return !operand; }))
    return emitError() << "operator operands must not be null";
  return success();
}

LogicalResult
ParamOperatorAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                          POC opcode, ArrayRef<TypedAttr> operands, Type type) {
  // Comes first because the opcode may hold a number that names no operator, and the code below
  // takes it for a known one. The number itself is printed, as such a code has no keyword.
  if (!isAssignedPOC(static_cast<uint32_t>(opcode)))
    return emitError() << "unknown parameter operator code "
                       << static_cast<uint32_t>(opcode);
  if (failed(verifyOperandsPresent(emitError, operands)))
    return failure();
  // Types are compared exactly here, unlike in inferResultType, so operands whose types differ
  // only in sugar fail this check.
  if (!skipsSameTypeCheck(opcode) && !operands.empty())
    for (TypedAttr operand : operands)
      if (operand.getType() != operands[0].getType())
        return emitError() << "operand type mismatch";
  Type t0 = operands.empty() ? Type() : operands[0].getType();
  size_t n = operands.size();
  auto *context = type.getContext();
  // The switch has no default, which lets a compiler warn when a new opcode is added without a
  // decision on how to verify it.
  switch (opcode) {
  case POC::add:
  case POC::mul:
  case POC::mul_no_wrap:
  case POC::and_:
  case POC::or_:
  case POC::xor_:
  case POC::raz:
  case POC::min:
  case POC::shl:
  case POC::shr:
  case POC::div:
  case POC::mod:
  case POC::div_s:
  case POC::div_u:
  case POC::ceil_div_s:
  case POC::ceil_div_u:
  case POC::floor_div_s:
  case POC::rem_s:
  case POC::rem_u:
  case POC::eq:
  case POC::lt:
  case POC::le:
  case POC::in:
  case POC::cond:
    return verifyArithmeticOperator(emitError, opcode, operands, type);
  case POC::current_target:
  case POC::target_has_feature:
  case POC::target_get_field:
  case POC::accelerator_arch:
  case POC::cross_compilation:
  case POC::get_env:
  case POC::get_sizeof:
  case POC::get_alignof:
    return verifyTargetQueryOperator(emitError, opcode, operands, type);
  case POC::apply:
  case POC::apply_result_slot: {
    // A shift of -1 moves types one parameter scope outward. This shifter lives for a single
    // check; a caller that verifies many applies can keep its own and use verifyApplyOperands.
    ParamDepthShifter shifter(-1);
    return verifyApplyOperator(emitError, opcode == POC::apply_result_slot,
                               operands, type, shifter);
  }
  case POC::rebind:
    // Only the count is tested: a rebind exists to give a value another type, so operand and
    // result types are not compared.
    if (n != 1)
      return emitError() << "'rebind' expects one operand";
    return success();
  case POC::ptr_bitcast:
    if (n != 1)
      return emitError() << "'ptr_bitcast' expects one operand";
    if (!isa<PointerType>(type) || !isa<PointerType>(t0))
      return emitError() << "'ptr_bitcast' requires operand and result types "
                            "to both be pointers";
    return success();
  case POC::load_from_mem:
    if (n != 1)
      return emitError() << "'load_from_mem' expects one operand";
    return success();
  case POC::variadic_ptr_map:
  case POC::variadic_ptrremove_map:
    return verifyPointerMapOperator(emitError, opcode, operands, type);
  case POC::data_to_str:
    if (n != 2)
      return emitError() << "'data_to_str' expects two operands, one string "
                            "slice and a variadic of string slices";
    // The second operand must be a list whose elements have the type of the first: a string type T
    // goes with a list of T. As the two types differ by design, this operator is exempt from the
    // general same-type check.
    if (!isSameTypeIgnoringSugar(ParamListType::get(context, t0),
                                 operands[1].getType()))
      return emitError() << "'data_to_str' expects two operands, one string "
                            "slice and a variadic of string slices\n"
                         << t0 << "\n"
                         << operands[1].getType();
    return success();
  case POC::string_address:
    if (n != 1 || !isa<StringType>(t0))
      return emitError() << "'string_address' expects one '!zado.string'";
    return success();
  case POC::str_concat:
    // Testing the first operand is enough, since the general check above has already made sure
    // that the second has the same type.
    if (n != 2 || !isa<StringType>(t0))
      return emitError() << "'str_concat' expects two !zado.string operands";
    return success();
  case POC::function_get_arg_types:
    return verifyFunctionGetArgTypes(emitError, operands);
  case POC::attr_to_str:
    return success();
  }
  return success();
}

LogicalResult
V::ZADO::verifyApplyOperands(function_ref<InFlightDiagnostic()> emitError,
                             bool resultSlot, ArrayRef<TypedAttr> operands,
                             Type type, ParamDepthShifter &outward) {
  // What ParamOperatorAttr::verify checks of every operator before an
  // apply's own checks (an apply's operands differ in type).
  if (failed(verifyOperandsPresent(emitError, operands)))
    return failure();
  // The caller's shifter is used as it comes, so it must shift by -1 like the one verify makes;
  // any other amount would compare the types at the wrong depth. Reusing it across calls keeps
  // what it remembers of shared types, and no attribute has to be built for the check.
  return verifyApplyOperator(emitError, resultSlot, operands, type, outward);
}
