//===- ZADOSimplify.cpp - Canonical form of operator expressions ----------===//
//
// `simplifyParamOperator` is the only way an operator expression is built.
// Arithmetic is simplified over SIMD values: operands are converted to their
// SIMD form, sums and products are flattened, sorted into canonical order,
// their constants folded and neutral elements dropped, and the result is
// converted back to the requested type. This file holds the dispatch, the
// application of operation values and the target queries; each family of
// operators has its own file (ZADOSimplifyArith.cpp, ZADOSimplifyDivision.cpp,
// ZADOSimplifyCompare.cpp).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOSimplifyInternal.h"
#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"

#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/support/ir/CheckedBuild.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"

#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SmallPtrSet.h"

#include <algorithm>

using namespace mlir;
using namespace V::ZADO;

using namespace V::ZADO::simplify;

//===----------------------------------------------------------------------===//
// Application of operation values
//===----------------------------------------------------------------------===//

/// Folds `callee(args...)` where the callee is an operation value: the
/// operation is created in a scratch block over block arguments and its
/// folder runs with the arguments' constant values.
static TypedAttr foldOperationApplication(MLIRContext *context,
                                          MLIROpAttr callee,
                                          ArrayRef<TypedAttr> args) {
  // Both checks come before anything is built. The counts must agree because a folder that answers
  // with block argument i is translated to `args[i]` below, and the operation's name must be
  // registered in this context for its folder to be found.
  FuncType funcType = callee.getType().getFuncType();
  ArrayRef<Type> inputs = funcType.getInputs();
  if (inputs.size() != args.size() ||
      !RegisteredOperationName::lookup(callee.getName(), context))
    return {};
  // The silencer lives until the function returns, so it covers creating, folding and erasing the
  // scratch operation. A failed attempt is an ordinary outcome here and ends in a null result.
  V::ThisThreadDiagnosticSilencer silence(context);
  auto block = std::make_unique<Block>();
  Location loc = UnknownLoc::get(context);
  // Argument i of the block stands for argument i of the call. The operation needs real values as
  // operands, and block arguments supply them without any defining operation.
  for (Type input : inputs)
    block->addArgument(input, loc);
  OperationState state(loc, callee.getName().getValue());
  state.addOperands(block->getArguments());
  state.addAttributes(callee.getAttrs().getValue());
  state.addTypes(funcType.getResults());
  // Creating the operation from its state does not run the verifier. Pushing it into the block
  // gives the block ownership of it.
  Operation *op = Operation::create(state);
  block->push_back(op);
  SmallVector<Attribute> constants(args.begin(), args.end());
  SmallVector<OpFoldResult> results;
  TypedAttr answer;
  // Success with an empty result list is how MLIR reports an in-place update, which yields no
  // value to return, so it counts as no fold. When there are several results, the first one is the
  // answer.
  if (succeeded(op->fold(constants, results)) && !results.empty()) {
    if (auto attr = dyn_cast<Attribute>(results.front())) {
      answer = dyn_cast<TypedAttr>(attr);
    } else if (auto value = dyn_cast<Value>(results.front())) {
      // A folder may return one of its operands instead of a constant. For an addition of x and 0
      // that folds to its first operand, the value is block argument 0 and the answer is
      // `args[0]`.
      if (auto arg = dyn_cast<BlockArgument>(value))
        answer = args[arg.getArgNumber()];
    }
  }
  // The answer outlives the operation and its block because attributes are owned by the context.
  op->erase();
  return answer;
}

// Operand 0 is the callee and the rest are its arguments. `type` is an in-out parameter: it is
// replaced by the callee's result type even when nothing folds, since the caller then builds the
// unfolded `apply` with it.
static TypedAttr simplifyApply(MLIRContext *context, OperandList &operands,
                               Type &type, ParamDepthShifter *outward) {
  if (operands.empty())
    return {};
  auto generator = dyn_cast<FuncTypeGeneratorType>(operands[0].getType());
  if (!generator)
    return {};
  FuncType funcType = generator.getFuncType();
  // A callee without results leaves the caller's type as it was.
  if (!funcType.getResults().empty()) {
    Type result = funcType.getResults().front();
    // The result type is written inside the generator, so its parameter depths must be moved
    // before it is used outside. The caller's shifter does this when given, otherwise a shift of
    // -1 does.
    type = outward ? outward->shiftType(result, 0)
                   : ParamDepthShifter(-1).shiftType(result, 0);
  }
  // Callees other than operation values give null here, so their application stays an expression
  // with the type computed above.
  if (auto callee = dyn_cast<MLIROpAttr>(stripSugar(operands[0])))
    return foldOperationApplication(context, callee,
                                    ArrayRef<TypedAttr>(operands).drop_front());
  return {};
}

//===----------------------------------------------------------------------===//
// Target queries
//===----------------------------------------------------------------------===//

bool V::ZADO::targetFeaturesContain(StringRef features, StringRef name) {
  SmallVector<StringRef> items;
  features.split(items, ',');
  return llvm::any_of(items, [&](StringRef item) {
    // Comparing the sizes first keeps `front()` from being called on an empty item, as an empty
    // feature string or a doubled comma produces. For the name "avx", the item "+avx" matches (4
    // == 3 + 1), while "+avx2" has the wrong length and "-avx" the wrong sign. Spaces are not
    // trimmed.
    return item.size() == name.size() + 1 && item.front() == '+' &&
           item.drop_front() == name;
  });
}

int64_t V::ZADO::getEffectiveIndexBitWidth(::V::TargetInfoAttr target) {
  return target.getEffectiveIndexBitWidth();
}

/// A field of a concrete target description; null for an unknown field.
static TypedAttr getTargetField(::V::TargetInfoAttr target, StringRef field,
                                Type type) {
  // The string fields need a string `type` and the two widths an integer or index one.
  // `simplifyTargetGetField` picks the type from its own list of names, so a string field added
  // here must be added there too.
  const llvm::Triple &triple = target.getTriple();
  if (field == "triple")
    return StringAttr::get(triple.str(), type);
  if (field == "os")
    return StringAttr::get(triple.getOSName(), type);
  if (field == "arch")
    return StringAttr::get(target.getArch(), type);
  if (field == "endianness")
    return StringAttr::get(triple.isLittleEndian() ? "little" : "big", type);
  if (field == "simd_bit_width")
    return IntegerAttr::get(type, target.getSimdBitWidth());
  if (field == "index_bit_width")
    return IntegerAttr::get(type, getEffectiveIndexBitWidth(target));
  return {};
}

//===----------------------------------------------------------------------===//
// Dispatch
//===----------------------------------------------------------------------===//

static bool isSimplifiable(POC opcode) {
  // Opcodes listed here go to `simplifyArithmetic` and do not reach the switch of
  // `simplifyParamOperator`. A new entry also needs a case in the arithmetic switch, or it is
  // converted to SIMD form and built without any folding.
  static constexpr POC table[] = {
      POC::add,    POC::mul,        POC::mul_no_wrap, POC::and_,
      POC::or_,    POC::xor_,       POC::raz,         POC::min,
      POC::shl,    POC::shr,        POC::div,         POC::div_s,
      POC::div_u,  POC::ceil_div_s, POC::ceil_div_u,  POC::floor_div_s,
      POC::rem_s,  POC::rem_u,      POC::mod,         POC::eq,
      POC::lt,     POC::le,         POC::in};
  return llvm::is_contained(table, opcode);
}

static TypedAttr simplifyArithmetic(MLIRContext *context, POC opcode,
                                    ArrayRef<TypedAttr> givenOperands,
                                    Type resultType) {
  // This type merely decides whether operands are converted at all; each operand is then converted
  // to the equivalent of its own type. It is null for an empty list or a first operand without a
  // SIMD equivalent.
  Type s0 = givenOperands.empty()
                ? Type()
                : getSIMDEquivalentType(givenOperands[0].getType());
  // Comparisons yield booleans whatever element type the caller asked for. An `lt` requested as a
  // 4-lane SIMD type becomes 4 lanes of Bool, while `in` and requests for a non-SIMD type become a
  // scalar Bool.
  if (opcode == POC::eq || opcode == POC::lt || opcode == POC::le ||
      opcode == POC::in) {
    auto simd = dyn_cast<SIMDType>(resultType);
    if (simd && opcode != POC::in)
      resultType = SIMDType::get(
          context, simd.getSize(),
          DTypeConstantAttr::get(context, DType(DTypeCodes::Bool)));
    else
      resultType = SIMDType::getScalarBool(context);
  }
  OperandList operands(givenOperands.begin(), givenOperands.end());
  if (s0)
    for (TypedAttr &operand : operands)
      if (Type simd = getSIMDEquivalentType(operand.getType()))
        operand = toSIMDForm(operand, cast<SIMDType>(simd));
  // Folding happens in the SIMD equivalent of the result type. If there is none, the work type is
  // the result type itself, and unless that is a SIMD type the switch below is skipped.
  Type workType = getSIMDEquivalentType(resultType);
  if (!workType)
    workType = resultType;
  TypedAttr result;
  auto simdWork = dyn_cast<SIMDType>(workType);
  // Both the element type and the lane count must be known. With either one still parametric, the
  // expression is built unfolded.
  if (simdWork && simdWork.getConstantDType() && simdWork.getConstantSize()) {
    switch (opcode) {
    case POC::add:
      result = simplifyAdd(context, operands, simdWork);
      break;
    case POC::mul:
    case POC::mul_no_wrap:
      result = simplifyMul(context, operands, opcode, simdWork);
      break;
    case POC::and_:
    case POC::or_:
    case POC::xor_:
    case POC::raz:
      result = simplifyLogic(context, operands, opcode, simdWork);
      break;
    case POC::min:
      result = simplifyMin(context, operands);
      break;
    case POC::shl:
      // An unexpected operand count is not an error in this switch: the result stays null and the
      // operator is built as given. The other two-operand cases follow the same rule.
      if (operands.size() == 2)
        result = simplifyShl(context, operands, simdWork);
      break;
    case POC::shr:
      if (operands.size() == 2)
        result = simplifyShr(operands);
      break;
    // The opcode is not passed on, so the signed and unsigned forms share one path and signedness
    // can come only from the operands or the work type. If nothing folds, the expression below
    // still keeps its original opcode.
    case POC::div:
    case POC::div_s:
    case POC::div_u:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Trunc, simdWork);
      break;
    case POC::ceil_div_s:
    case POC::ceil_div_u:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Ceil, simdWork);
      break;
    case POC::floor_div_s:
      if (operands.size() == 2)
        result = simplifyDivision(context, operands, DivKind::Floor, simdWork);
      break;
    case POC::mod:
    case POC::rem_s:
    case POC::rem_u:
      if (operands.size() == 2)
        result = simplifyRem(operands);
      break;
    case POC::eq:
      if (operands.size() == 2)
        result = simplifyEq(operands);
      break;
    case POC::lt:
    case POC::le:
      // Operands without a SIMD equivalent were left unconverted above, so ordering checks for a
      // SIMD operand first. Equality has no such condition.
      if (operands.size() == 2 && isa<SIMDType>(operands[0].getType()))
        result = simplifyLtLe(context, operands, opcode);
      break;
    case POC::in:
      if (!operands.empty())
        result = simplifyIn(context, operands, resultType);
      break;
    default:
      break;
    }
  }
  // A fold that no cast brings to the expression's type (a comparison folded
  // at its operands' lane count) is not used: the expression stays.
  if (result && result.getType() != resultType) {
    TypedAttr cast = tryCastParamToType(result, resultType);
    if (cast)
      return cast;
    result = {};
  }
  // The operator is stored at the work type over the converted operands. A different requested
  // type appears as a cast around it, so one computation has the same inner expression whichever
  // type it was requested in.
  if (!result)
    result = ParamOperatorAttr::getUniqued(context, opcode, operands, workType);
  if (result.getType() != resultType)
    result = castParamToType(result, resultType);
  return result;
}



static TypedAttr simplifyCond(MLIRContext *context, OperandList &operands,
                              Type &resultType) {
  // The operands are the condition, the value if true and the value if false. A null return means
  // that no rule applied.
  if (operands.size() != 3)
    return {};
  // This is a reference into `operands`, so the conversion to SIMD form remains in the list from
  // which the caller builds the expression if no rule applies.
  TypedAttr &condition = operands[0];
  if (!isa<SIMDType>(condition.getType()))
    if (Type simd = getSIMDEquivalentType(condition.getType()))
      condition = toSIMDForm(condition, cast<SIMDType>(simd));
  if (!isScalarBoolSIMD(condition.getType()))
    return {};
  TypedAttr a = operands[1], b = operands[2];
  // With equal branches the condition does not matter and need not be known.
  if (a == b)
    return a;
  // Operands of the condition are in SIMD form; the branches may not be.
  auto same = [](TypedAttr inCondition, TypedAttr branch) {
    if (inCondition == branch)
      return true;
    // A branch still in its builtin form matches an operand that is the cast of that same value;
    // without looking through the cast, the rules below would miss it.
    auto cast = dyn_cast<CastFromBuiltinAttr>(stripSugar(inCondition));
    return cast && cast.getArg() == branch;
  };
  // Matches a two-operand operator with the given opcode beneath any sugar, and gives null
  // otherwise, so the callers can read operands 0 and 1 directly.
  auto asOperator = [](TypedAttr value, POC opcode) -> ParamOperatorAttr {
    auto op = dyn_cast<ParamOperatorAttr>(stripSugar(value));
    return op && op.getOpcode() == opcode && op.getOperands().size() == 2
               ? op
               : ParamOperatorAttr();
  };
  // cond(not(eq(a, b)), a, b) is a: where they differ a is picked, where
  // they agree either is.
  if (auto negation = asOperator(condition, POC::xor_)) {
    // Negation is spelled as xor with a constant 1, held as the second operand. The value must be
    // checked: xor with 0 leaves the equality as it is, and picking `a` on that ground would rest
    // on the wrong condition.
    SIMDAttr k = asConstant(negation.getOperands()[1]);
    auto eq = asOperator(negation.getOperands()[0], POC::eq);
    if (k && allLanesValue(k, 1) && eq &&
        ((same(eq.getOperands()[0], a) && same(eq.getOperands()[1], b)) ||
         (same(eq.getOperands()[0], b) && same(eq.getOperands()[1], a))))
      return a;
  }
  if (auto eq = asOperator(condition, POC::eq)) {
    TypedAttr x = eq.getOperands()[0], y = eq.getOperands()[1];
    // cond(eq(b, a), a, b) is b (eq's operands are in canonical order, so
    // either order is recognised).
    if ((same(x, b) && same(y, a)) || (same(x, a) && same(y, b)))
      return b;
    // Within the then-branch x is known to equal the constant y.
    if (asConstant(y) && !asConstant(x)) {
      // In `cond(eq(n, 4), add(n, 1), b)` the then-branch is reached only when n is 4, so n is
      // replaced by 4 there. The else-branch is left alone, because there n is merely known to
      // differ from 4.
      TypedAttr substituted =
          substituteInOperatorTree(a, makeSubstitutionMap({{x, y}}), 3);
      // The rebuilt expression passes through all these rules again, so a branch that has become
      // equal to `b` now collapses. Rebuilding just when the substitution changed something is
      // what keeps this from recursing on the same expression forever.
      if (substituted != a)
        return simplifyParamOperator(context, POC::cond,
                                     {condition, substituted, b}, resultType);
    }
  }
  // This is `cond(c, 0, c)`: a true c picks the 0, and a false c is itself 0, so the answer is 0
  // in both cases.
  if (SIMDAttr constantA = asConstant(a))
    if (allLanesValue(constantA, 0) && condition == b)
      return a;
  if (SIMDAttr constant = asConstant(condition)) {
    if (allLanes(constant, isOneLane))
      return a;
    if (allLanes(constant, isZeroLane))
      return b;
  }
  return {};
}

// A rebind gives a value another type without computing anything. The rules run from cheapest to
// most specific, and null leaves the rebind in place as an expression.
static TypedAttr simplifyRebind(MLIRContext *context, OperandList &operands,
                                Type type) {
  if (operands.size() != 1)
    return {};
  TypedAttr x = operands[0];
  if (x.getType() == type)
    return x;
  // Unbound and unknown values are built from nothing but a type, so they are simply made again at
  // the new one.
  if (isa<UnboundAttr>(x))
    return UnboundAttr::get(context, type);
  if (isa<UnknownAttr>(x))
    return UnknownAttr::get(context, type);
  // The value beneath the sugar may already have the wanted type, in which case no rebind is
  // needed.
  TypedAttr stripped = stripSugar(x);
  if (stripped.getType() == type)
    return stripped;
  // Both the value and its as-written form are carried over; only the type of the attribute
  // changes.
  if (auto typeParam = dyn_cast<TypeParamAttr>(stripped))
    return TypeParamAttr::get(context, typeParam.getValue(),
                              typeParam.getSugaredValue(), type);
  // Nested rebinds collapse to one from the innermost value. Going from A to B and back to A
  // therefore returns the original value, through the equal-type test at the top.
  if (auto inner = dyn_cast<ParamOperatorAttr>(stripped))
    if (inner.getOpcode() == POC::rebind && inner.getOperands().size() == 1)
      return simplifyParamOperator(context, POC::rebind,
                                   {inner.getOperands()[0]}, type);
  return {};
}

/// A target's field: a string for the names, an index for the sizes.
static TypedAttr simplifyTargetGetField(MLIRContext *context,
                                        OperandList &operands, Type &type) {
  // With a wrong operand count the conditional gives a null attribute, which is why the cast must
  // accept null. A field name that is not yet a constant string ends here too, with the caller's
  // type unchanged.
  auto name = dyn_cast_or_null<StringAttr>(
      operands.size() == 2 ? stripSugar(operands[1]) : TypedAttr());
  if (!name)
    return {};
  StringRef field = name.getValue();
  bool isString = field == "triple" || field == "os" || field == "arch" ||
                  field == "endianness";
  // The type is set before the target is examined, so a query on a target that is still unknown is
  // already typed correctly. A name outside the list above gets the index type and stays unfolded.
  type =
      isString ? Type(StringType::get(context)) : Type(IndexType::get(context));
  if (auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[0])))
    return getTargetField(target.getTargetInfo(), field, type);
  return {};
}

/// `get_sizeof` and `get_alignof` of a type value on a known target.
static TypedAttr simplifyLayoutQuery(MLIRContext *context, POC opcode,
                                     OperandList &operands, Type &type) {
  // The index type is a default for callers that pass none; it types the expression that remains
  // when the layout cannot be computed yet.
  if (!type)
    type = IndexType::get(context);
  if (operands.size() != 2)
    return {};
  auto typeValue = dyn_cast<TypeParamAttr>(stripSugar(operands[0]));
  auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[1]));
  if (!typeValue || !target)
    return {};
  auto measure = [&](Type held) {
    return opcode == POC::get_sizeof
               ? ::V::getTypeByteSize(target.getTargetInfo(), held)
               : ::V::getTypeAlignment(target.getTargetInfo(), held);
  };
  // A struct's type value names its instance (a `!zado.typevalue`,
  // which has no layout) while its as-written form is the struct's
  // layout: the two are one type, so the layout answers for both.
  // Compile-time code that allocates asks this before the as-written
  // forms replace the values after elaboration.
  std::optional<uint64_t> bytes = measure(typeValue.getValue());
  // The test is for a missing answer, not for zero: a type measured at 0 bytes keeps that result.
  // The second measurement is skipped when both forms are the same type, as it would fail again.
  if (!bytes && typeValue.getSugaredValue() != typeValue.getValue())
    bytes = measure(typeValue.getSugaredValue());
  if (!bytes)
    return {};
  return IntegerAttr::get(IndexType::get(context), *bytes);
}

/// The list of pointers, in the given address space, to each type of a list.
static TypedAttr simplifyVariadicPtrMap(MLIRContext *context,
                                        OperandList &operands) {
  if (operands.size() != 2)
    return {};
  auto list = dyn_cast<ParamListAttr>(stripSugar(operands[0]));
  if (!list)
    return {};
  // Each use of a pack's element maps the whole pack again: without the
  // memo a pack of n values costs n maps of n pointer types. The first
  // address space a list is mapped for is kept; another one is mapped anew.
  ZADODialect *dialect = context->getLoadedDialect<ZADODialect>();
  // Attributes are uniqued in their context, so equal lists and equal address spaces have equal
  // pointers. That makes the raw pointers valid as keys for as long as the context lives.
  const void *space = operands[1].getAsOpaquePointer();
  // The memo belongs to the dialect instance. If the dialect is not loaded, the map is still
  // computed, just not remembered.
  if (dialect)
    if (std::optional<ZADODialect::PointerMapResult> known =
            dialect->getPointerMaps().lookup(list.getAsOpaquePointer());
        known && known->first == space)
      return TypedAttr(Attribute::getFromOpaquePointer(known->second));
  Type elementType = list.getType().getElementType();
  SmallVector<TypedAttr> elements;
  for (TypedAttr element : list.getElements()) {
    // The pointer type is built twice, over the element's value and over its as-written form, so
    // that the as-written spelling survives the mapping.
    Type value = TypeValueType::getFromParam(element);
    Type written = ParamType::getFromParam(element);
    elements.push_back(TypeParamAttr::get(
        context, PointerType::get(context, value, operands[1], false),
        PointerType::get(context, written, operands[1], false), elementType));
  }
  // Mapping turns types into types, so the result has the same list type as its input.
  TypedAttr result = ParamListAttr::get(context, elements, list.getType());
  if (dialect && result) {
    std::pair<const void *, ZADODialect::PointerMapResult> found = {
        list.getAsOpaquePointer(), {space, result.getAsOpaquePointer()}};
    dialect->getPointerMaps().remember(found);
  }
  return result;
}

/// The list of pointees of a list of pointer types; nothing when one of them
/// is not a pointer.
static TypedAttr simplifyVariadicPtrRemoveMap(MLIRContext *context,
                                              OperandList &operands,
                                              Type type) {
  if (operands.size() != 1)
    return {};
  auto list = dyn_cast<ParamListAttr>(stripSugar(operands[0]));
  auto listType = dyn_cast<ParamListType>(type);
  if (!list || !listType)
    return {};
  SmallVector<TypedAttr> elements;
  for (TypedAttr element : list.getElements()) {
    auto typeParam = dyn_cast<TypeParamAttr>(stripSugar(element));
    // Both forms have to be pointers because each is unwrapped separately below. An element that
    // is not a type value gives two null pointers and is rejected by the same test.
    auto value =
        typeParam ? dyn_cast<PointerType>(typeParam.getValue()) : PointerType();
    auto written = typeParam
                       ? dyn_cast<PointerType>(typeParam.getSugaredValue())
                       : PointerType();
    if (!value || !written)
      return {};
    elements.push_back(TypeParamAttr::get(context, value.getElementType(),
                                          written.getElementType(),
                                          listType.getElementType()));
  }
  // The list type comes from the expression's own type, not from the operand. An empty input list
  // yields an empty list.
  return ParamListAttr::get(context, elements, listType);
}

/// The argument types of a function type generator, as a list of types.
static TypedAttr simplifyFunctionGetArgTypes(MLIRContext *context,
                                             OperandList &operands, Type type) {
  if (operands.size() != 1)
    return {};
  auto listType = dyn_cast<ParamListType>(type);
  if (!listType)
    return {};
  TypedAttr operand = stripSugar(operands[0]);
  // The function type can be found in two ways: the operand is a type value that holds it, or it
  // is a parameter or symbol reference whose own type is the generator. Any other operand leaves
  // this null, which the cast below accepts.
  Type held;
  if (auto typeParam = dyn_cast<TypeParamAttr>(operand))
    held = typeParam.getValue();
  else if (isa<ParamIndexRefAttr, SymbolConstantAttr>(operand))
    held = operand.getType();
  auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(held);
  if (!generator)
    return {};
  SmallVector<TypedAttr> elements;
  // A signature's inputs have no separate as-written form here, so the same type fills both
  // places.
  for (Type input : generator.getFuncType().getInputs())
    elements.push_back(
        TypeParamAttr::get(context, input, input, listType.getElementType()));
  return ParamListAttr::get(context, elements, listType);
}

TypedAttr V::ZADO::simplifyParamOperator(MLIRContext *context, POC opcode,
                                         ArrayRef<TypedAttr> givenOperands,
                                         Type type,
                                         ParamDepthShifter *outward) {
  // Arithmetic returns directly because it does its own casting and building. The operators below
  // instead leave a null `result` when they do not fold, and share the construction at the end.
  if (isSimplifiable(opcode))
    return simplifyArithmetic(context, opcode, givenOperands, type);
  OperandList operands(givenOperands.begin(), givenOperands.end());
  TypedAttr result;
  switch (opcode) {
  case POC::cond:
    result = simplifyCond(context, operands, type);
    break;
  // This query is not answered here; it gets its proper type and stays an expression.
  // `cross_compilation` and `accelerator_arch` are treated the same way.
  case POC::current_target:
    type = TargetType::get(context);
    break;
  case POC::target_has_feature:
    type = IntegerType::get(context, 1);
    // Both the target and the feature name must be concrete. Until then the query stays an
    // expression of type i1.
    if (operands.size() == 2) {
      auto target = dyn_cast<TargetParamAttr>(stripSugar(operands[0]));
      auto name = dyn_cast<StringAttr>(stripSugar(operands[1]));
      if (target && name)
        result = BoolAttr::get(
            context, targetFeaturesContain(
                         target.getTargetInfo().getFeatures(), name.getValue()));
    }
    break;
  case POC::cross_compilation:
    type = IntegerType::get(context, 1);
    break;
  case POC::target_get_field:
    result = simplifyTargetGetField(context, operands, type);
    break;
  case POC::accelerator_arch:
    type = StringType::get(context);
    break;
  case POC::get_sizeof:
  case POC::get_alignof:
    result = simplifyLayoutQuery(context, opcode, operands, type);
    break;
  case POC::rebind:
    result = simplifyRebind(context, operands, type);
    break;
  case POC::apply:
    result = simplifyApply(context, operands, type, outward);
    break;
  case POC::ptr_bitcast:
    // A cast to the type the operand already has is dropped. A concrete pointer keeps its address
    // and takes the new type, and anything else stays a cast.
    if (!operands.empty() && operands[0].getType() == type)
      result = operands[0];
    else if (auto pointer =
                 operands.empty()
                     ? ::V::PointerAttr()
                     : dyn_cast<::V::PointerAttr>(stripSugar(operands[0])))
      result = ::V::PointerAttr::get(pointer.getAddr(), type);
    break;
  case POC::load_from_mem:
    if (!operands.empty()) {
      TypedAttr source = stripSugar(operands[0]);
      // A load through a concrete interpreter pointer reads memory nobody
      // wrote at compile time; a store-to-memory value holds what it stored.
      if (isa<::V::PointerAttr>(source))
        result = ::V::UninitMemAttr::get(type);
      else if (auto stored = dyn_cast<::V::StoreToMemAttr>(source))
        result = stored.getValue();
    }
    break;
  case POC::variadic_ptr_map:
    result = simplifyVariadicPtrMap(context, operands);
    break;
  case POC::variadic_ptrremove_map:
    result = simplifyVariadicPtrRemoveMap(context, operands, type);
    break;
  case POC::function_get_arg_types:
    result = simplifyFunctionGetArgTypes(context, operands, type);
    break;
  case POC::data_to_str:
    type = StringType::get(context);
    // The second operand has to be a list whose elements have the first operand's type. Otherwise
    // it is rebound in place, and the expression built at the end uses the rebound operand.
    if (operands.size() == 2) {
      Type listType = ParamListType::get(context, operands[0].getType());
      if (operands[1].getType() != listType)
        operands[1] = simplifyParamOperator(context, POC::rebind,
                                            {operands[1]}, listType);
    }
    break;
  case POC::str_concat:
    type = StringType::get(context);
    // Two constant strings are joined, so "ab" and "cd" give "abcd". If either one is still
    // symbolic, the concatenation stays an expression.
    if (operands.size() == 2) {
      auto left = dyn_cast<StringAttr>(stripSugar(operands[0]));
      auto right = dyn_cast<StringAttr>(stripSugar(operands[1]));
      if (left && right)
        result = StringAttr::get(
            (left.getValue() + right.getValue()).str(), operands[0].getType());
    }
    break;
  default:
    break;
  }
  if (result)
    return result;
  // No rule applied, so the operator itself is the canonical form. It is built from the local
  // `operands` and `type`, which include any conversions and result types set above.
  return ParamOperatorAttr::getUniqued(context, opcode, operands, type);
}
