//===- ZADOTypes.cpp - Types of the zado dialect --------------------------===//
//
// Builders, checks and textual forms of the zado types, and the pretty
// type keywords through which types are written inside zado syntax without
// the "!zado." prefix.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOClosureKinds.h"
#include "ZADO/interfaces/CheckedRebuild.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "llvm/ADT/TypeSwitch.h"
#include "mlir/IR/Builders.h"

#include <atomic>

using namespace mlir;
using namespace V::ZADO;

static void printDTypeParamExpr(AsmPrinter &printer, TypedAttr value) {
  printParamExpr(printer, value);
}

// Declared ahead of its definition so that the generated type code included below can name it. The
// definition stands further down, after the constant helpers it uses.
static ParseResult parseMemoryOnlyClause(AsmParser &parser,
                                         TypedAttr &memoryOnly);
static void printMemoryOnlyClause(AsmPrinter &printer, TypedAttr memoryOnly);

static ParseResult parseStructParamNames(AsmParser &parser,
                                         SmallVectorImpl<StringAttr> &names) {
  return parseNameList(parser, names);
}

static void printStructParamNames(AsmPrinter &printer,
                                  ArrayRef<StringAttr> names) {
  printNameList(printer, names, /*typeLike=*/false);
}

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/zado/ZADOTypes.cpp.inc"

//===----------------------------------------------------------------------===//
// Closure kinds made
//===----------------------------------------------------------------------===//

namespace {
/// Set by the storages of the closure kinds as each is made, in any context.
std::atomic<bool> closureKindMade{false};
} // namespace

// The acquire load pairs with the release store in noteClosureKindMade, so a thread that sees true
// also sees what the storing thread wrote before the store. The flag belongs to the process, not
// to one context, and nothing here resets it: one closure type made in one context makes the
// answer true for all of them.
bool V::ZADO::anyClosureKindMade() {
  return closureKindMade.load(std::memory_order_acquire);
}

void V::ZADO::noteClosureKindMade() {
  closureKindMade.store(true, std::memory_order_release);
}

// MLIR's uniquer calls this when no equal storage exists yet, so asking again for an existing
// closure type doesn't come through here. The storage is placed in the context's allocator and is
// never freed by itself.
V::ZADO::detail::ClosureTypeStorage *
V::ZADO::detail::ClosureTypeStorage::construct(TypeStorageAllocator &allocator,
                                               KeyTy &&key) {
  // The flag is raised before the storage exists, so a closure type can't be reachable while
  // anyClosureKindMade still answers false to the thread that made it.
  noteClosureKindMade();
  return new (allocator.allocate<ClosureTypeStorage>())
      ClosureTypeStorage(std::get<0>(key), std::get<1>(key));
}

#include "ZADO/dialects/zado/ZADOTypeInterfaces.cpp.inc"

//===----------------------------------------------------------------------===//
// Helpers shared by the type builders
//===----------------------------------------------------------------------===//

static TypedAttr getIndexConstant(MLIRContext *context, int64_t value) {
  // The attribute is typed `index`, as PointerType::verify and SIMDType::verify demand of address
  // spaces and sizes. An i64 constant of the same value would be a different attribute and would
  // be rejected there.
  return IntegerAttr::get(IndexType::get(context), value);
}

static TypedAttr getBoolConstant(MLIRContext *context, bool value) {
  return IntegerAttr::get(IntegerType::get(context, 1), value);
}

// Returns nullopt for null, for a parameter expression that isn't a literal and for an integer of
// another type. Callers compare the optional directly, so `!= 0` or `!= 1` is also true for a
// value that isn't constant.
static std::optional<int64_t> getIndexConstantValue(TypedAttr value) {
  auto integer = dyn_cast_or_null<IntegerAttr>(value);
  if (!integer || !isa<IndexType>(integer.getType()))
    return std::nullopt;
  // Sign extension keeps negative constants negative: -1 comes back as -1 and not as a huge count,
  // which the range check in SIMDType::verify relies on.
  return integer.getValue().getSExtValue();
}

static std::optional<bool> getBoolConstantValue(TypedAttr value) {
  auto integer = dyn_cast_or_null<IntegerAttr>(value);
  if (!integer || !integer.getType().isSignlessInteger(1))
    return std::nullopt;
  // Tested against zero and not against 1, because a one-bit true reads as -1 when taken as
  // signed.
  return !integer.getValue().isZero();
}

// The type `param_list` of `type`, which the parsers and builders below give to lists of plain
// types. Lists bounded by something else carry their own element type and must not be retyped with
// this one.
static Type getTypeListType(MLIRContext *context) {
  return ParamListType::get(context, TypeType::get(context));
}

// Value and as-written type are the same here, so the element already has the form
// normaliseTypeList produces and passes through it unchanged.
static TypedAttr wrapTypeValue(Type type) {
  MLIRContext *context = type.getContext();
  return TypeParamAttr::get(context, type, type, TypeType::get(context));
}

// Accepts null and answers false. A size or dtype that is still a parameter also gives false,
// since an empty optional never equals a constant.
bool V::ZADO::isScalarBoolSIMD(Type type) {
  auto simd = dyn_cast_or_null<SIMDType>(type);
  return simd && simd.getConstantSize() == 1 &&
         simd.getConstantDType() == DTypeCodes::Bool;
}

// Returns a null type for null, for a type that is already a SIMD type and for a builtin type
// without a dtype. Callers must test the result, as null means "no equivalent" and not an error.
Type V::ZADO::getSIMDEquivalentType(Type type) {
  if (!type || isa<SIMDType>(type))
    return {};
  BuiltinDTypeInfo info = getDTypeForBuiltinType(type);
  if (info.dtype.code == DTypeCodes::Invalid)
    return {};
  return SIMDType::getForDType(type.getContext(), info.count, info.dtype.code);
}

// The reverse of getSIMDEquivalentType. It needs both size and dtype to be constants and returns
// null otherwise, because a builtin vector type can't carry a parameter as its shape or element.
Type V::ZADO::getBuiltinTypeForSIMD(Type type) {
  auto simd = dyn_cast_or_null<SIMDType>(type);
  if (!simd)
    return {};
  std::optional<int64_t> size = simd.getConstantSize();
  std::optional<uint8_t> dtype = simd.getConstantDType();
  if (!size || !dtype)
    return {};
  Type element = getBuiltinScalarType(DType(*dtype), type.getContext());
  if (!element)
    return {};
  // One lane maps to the bare scalar and not to a one-element vector: size 1 gives the element
  // type itself, size 4 gives a vector of shape 4 over it.
  if (*size == 1)
    return element;
  return VectorType::get({*size}, element);
}

//===----------------------------------------------------------------------===//
// Canonicalising builders
//===----------------------------------------------------------------------===//

Type ParamType::getFromParam(TypedAttr param) {
  // A parameter that already names a type is unwrapped to that type, so a known type isn't also
  // represented as a ParamType around it. The sugared form is returned so that the spelling
  // survives.
  if (auto typeParam = dyn_cast<TypeParamAttr>(param))
    return typeParam.getSugaredValue();
  TypedAttr stripped = param;
  // Sugar is peeled only to find out whether an upcast lies beneath. The desugared form is
  // preferred, with the expanded form as the fallback when there is none.
  while (auto sugar = dyn_cast<SugarAttr>(stripped))
    stripped = sugar.getDesugared() ? sugar.getDesugared() : sugar.getExpanded();
  // An upcast changes the bound under which a type value is seen, not the type it names, so the
  // type is taken from the upcast's input. The recursion handles nested upcasts and an input that
  // is itself a known type.
  if (auto upcast = dyn_cast<UpcastAttr>(stripped))
    return getFromParam(upcast.getInputTypeValue());
  // The original parameter is stored, not the stripped one, so the sugar met on the way stays part
  // of the type.
  return ParamType::get(param.getContext(), param);
}

// Unlike ParamType::getFromParam, this unwraps only when value and as-written type agree. If they
// differ, returning either would lose the other, so the parameter is kept whole inside a
// TypeValueType.
Type TypeValueType::getFromParam(TypedAttr param) {
  if (auto typeParam = dyn_cast<TypeParamAttr>(param))
    if (typeParam.getValue() == typeParam.getSugaredValue())
      return typeParam.getValue();
  return getUniqued(param.getContext(), param);
}

// Builds the type around the value as given, without the unwrapping of getFromParam. Use it where
// a TypeValueType is needed even though the value names a known type.
TypeValueType TypeValueType::getUniqued(MLIRContext *context,
                                        TypedAttr typeValue) {
  return Base::get(context, typeValue);
}

bool GeneratorType::isFuncTypeGenerator() const {
  return isa<FuncType>(getResultType());
}

// Lets isa, cast and dyn_cast pick out generators whose result is a function type. Membership
// follows from the result type alone, so there is no separate kind to keep in step.
bool FuncTypeGeneratorType::classof(Type type) {
  auto generator = dyn_cast<GeneratorType>(type);
  return generator && generator.isFuncTypeGenerator();
}

static PogListAttr getEmptyPogList(MLIRContext *context) {
  return PogListAttr::get(context, {}, {}, 9);
}

// Makes the list exactly as long as the inputs: missing entries become 0 and surplus ones are
// dropped. For three inputs, {2} becomes {2, 0, 0} and an empty list becomes {0, 0, 0}. Since
// types are uniqued by their parameters, this makes short and padded spellings the same type.
static SmallVector<uint32_t> normaliseConventions(FunctionType functionType,
                                                  ArrayRef<uint32_t> given) {
  SmallVector<uint32_t> conventions(given);
  conventions.resize(functionType.getNumInputs(), 0);
  return conventions;
}

FuncType FuncType::get(FunctionType functionType,
                       ArrayRef<uint32_t> argConventions, FuncTypeFlags flags,
                       FnMetadataAttrInterface metadata, PogListAttr pogList) {
  MLIRContext *context = functionType.getContext();
  // A null list is replaced by the empty one before uniquing. Otherwise "no names" would exist in
  // two forms, and two function types that print alike would compare unequal.
  if (!pogList)
    pogList = getEmptyPogList(context);
  return Base::get(context, functionType,
                   normaliseConventions(functionType, argConventions), flags,
                   metadata, pogList);
}

FuncType FuncType::get(FunctionType functionType,
                       ArrayRef<uint32_t> argConventions, FuncTypeFlags flags) {
  return get(functionType, argConventions, flags, {}, {});
}

FuncType FuncType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              FunctionType functionType,
                              ArrayRef<uint32_t> argConventions,
                              FuncTypeFlags flags) {
  return getChecked(emitError, functionType, argConventions, flags, {}, {});
}

// Goes through the same normalisation as get, so both give the same uniqued type for the same
// arguments. On failure the diagnostic comes from verify and the result is a null type, which the
// caller has to test.
FuncType FuncType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                              FunctionType functionType,
                              ArrayRef<uint32_t> argConventions,
                              FuncTypeFlags flags,
                              FnMetadataAttrInterface metadata,
                              PogListAttr pogList) {
  MLIRContext *context = functionType.getContext();
  if (!pogList)
    pogList = getEmptyPogList(context);
  // Must come before verify, which compares the number of conventions with the number of inputs. A
  // caller that passes a short or empty list is accepted because it has been padded by then.
  SmallVector<uint32_t> conventions =
      normaliseConventions(functionType, argConventions);
  if (failed(verify(emitError, functionType, conventions, flags, metadata,
                    pogList)))
    return {};
  return Base::get(context, functionType, conventions, flags, metadata,
                   pogList);
}

// Checks run from the cheap length checks to the per-argument rules. If metadata is present it
// decides everything after the lengths, so the byref and pointer rules below hold only for
// function types without metadata.
LogicalResult FuncType::verify(function_ref<InFlightDiagnostic()> emitError,
                               FunctionType functionType,
                               ArrayRef<uint32_t> argConventions,
                               FuncTypeFlags flags,
                               FnMetadataAttrInterface metadata,
                               PogListAttr pogList) {
  ArrayRef<Type> inputs = functionType.getInputs();
  if (argConventions.size() != inputs.size())
    return emitError() << "incorrect # of input conventions specified";
  // An empty name list means the arguments are unnamed and fits a function of any arity. Once
  // names are given there must be one for each input.
  if (pogList && !pogList.getPogs().empty() &&
      pogList.getPogs().size() != inputs.size())
    return emitError()
           << "number of arguments does not match number of argument names: "
           << inputs.size() << " != " << pogList.getPogs().size();
  // The front end's metadata knows its own rules for the conventions.
  if (metadata)
    return metadata.verifyFuncType(emitError, functionType, argConventions,
                                   flags);
  constexpr uint32_t byrefResult = uint32_t(ArgConvention::byref_result);
  constexpr uint32_t byrefError = uint32_t(ArgConvention::byref_error);
  // Positions are only recorded in the loop and judged after it, since whether a position is right
  // depends on the number of inputs and on whether the other byref argument exists.
  std::optional<size_t> resultIndex, errorIndex;
  for (auto [index, input] : llvm::enumerate(inputs)) {
    uint32_t convention = argConventions[index];
    if (convention == byrefError) {
      if (errorIndex)
        return emitError() << "func type cannot have more than one argument "
                              "with 'byref_error'";
      // An error slot makes sense only in a function that can throw. The converse isn't demanded:
      // a throwing type without a 'byref_error' argument passes.
      if (!bitEnumContainsAll(flags, FuncTypeFlags::Throws))
        return emitError()
               << "func type with 'byref_error' argument must be 'throws'";
      errorIndex = index;
    } else if (convention == byrefResult) {
      if (resultIndex)
        return emitError() << "func type cannot have more than one argument "
                              "with 'byref_result'";
      resultIndex = index;
    }
    // These two conventions place no demand on the argument's type. The others, including both
    // byref ones, go on to the pointer check below.
    if (convention == uint32_t(ArgConvention::read) ||
        convention == uint32_t(ArgConvention::owned))
      continue;
    Type examined = input;
    // For a list of arguments the rule applies to what the list holds, so a list of pointers
    // passes where a list of plain values doesn't.
    if (auto list = dyn_cast<ParamListType>(examined))
      examined = list.getElementType();
    // Types of the "lit" dialect are recognised by namespace, without naming their classes, and
    // are let through because this check can't see whether they stand for a pointer.
    if (isa<PointerType>(examined) ||
        examined.getDialect().getNamespace() == "lit")
      continue;
    return emitError() << "argument #" << index << " with convention '"
                       << stringifyArgConvention(
                              static_cast<ArgConvention>(convention))
                       << "' in func type should be a `!zado.pointer` but got: "
                       << input;
  }
  // Checked before the error position, whose expected index is computed on the assumption that a
  // result argument sits at the very end.
  if (resultIndex && *resultIndex != inputs.size() - 1)
    return emitError() << "'byref_result' argument must be the last argument";
  if (errorIndex) {
    // With four inputs, the error argument must be at index 2 when a result argument takes index
    // 3, and at index 3 when there is none. The subtraction can't wrap: both indices being set
    // means at least two inputs.
    size_t expected = inputs.size() - (resultIndex ? 2 : 1);
    if (*errorIndex != expected)
      return emitError() << "'byref_error' argument must be the last argument "
                            "before any `byref_result` argument";
  }
  return success();
}

LogicalResult PointerType::verify(function_ref<InFlightDiagnostic()> emitError,
                                  Type elementType, TypedAttr addressSpace,
                                  bool nonNull) {
  if (!addressSpace || !isa<IndexType>(addressSpace.getType()))
    return emitError() << "pointer address space parameter `" << addressSpace
                       << "` must be an index type";
  return success();
}

// The constant address space is wrapped as an `index` attribute. This yields the same uniqued type
// as getWithAddressSpaceAttr given an equal index constant.
PointerType PointerType::get(Type elementType, uint32_t addressSpace,
                             bool nonNull) {
  MLIRContext *context = elementType.getContext();
  return Base::get(context, elementType,
                   getIndexConstant(context, addressSpace), nonNull);
}

PointerType PointerType::getWithAddressSpaceAttr(Type elementType,
                                                 TypedAttr addressSpace,
                                                 bool nonNull) {
  return Base::get(elementType.getContext(), elementType, addressSpace,
                   nonNull);
}

// Returns nullopt for a parametric address space and for a constant that doesn't fit 32 bits. A
// negative constant counts as not fitting: -1 has all its bits active, so it isn't cut down to
// 4294967295.
std::optional<uint32_t> PointerType::getConstantAddressSpace() const {
  auto integer = dyn_cast<IntegerAttr>(getAddressSpace());
  if (!integer || integer.getValue().getActiveBits() > 32)
    return std::nullopt;
  return uint32_t(integer.getValue().getZExtValue());
}

LogicalResult
FuncLiteralType::verify(function_ref<InFlightDiagnostic()> emitError,
                        TypedAttr funcLiteral) {
  TypedAttr stripped = funcLiteral;
  // Sugar is looked through for the check only; the type keeps the literal as it was given. The
  // or_null form lets a null literal reach the diagnostic below instead of failing in the cast.
  while (auto sugar = dyn_cast_or_null<SugarAttr>(stripped))
    stripped = sugar.getExpanded();
  if (!isa_and_nonnull<FuncSymbolAttr>(stripped))
    return emitError() << "expected a FuncSymbolAttr attribute to construct a "
                          "FuncLiteralType";
  return success();
}

LogicalResult
StructInstanceType::verify(function_ref<InFlightDiagnostic()> emitError,
                           StringAttr name, ArrayRef<StringAttr> paramNames,
                           ArrayRef<TypedAttr> paramValues,
                           ArrayRef<StructDefFieldAttr> fields,
                           TypedAttr isMemoryOnly) {
  // Names and values are parallel arrays matched by position, so differing lengths would leave a
  // name without a value or a value without a name.
  if (paramNames.size() != paramValues.size())
    return emitError() << "parameter name and parameter value length "
                          "mismatch. Expected "
                       << paramNames.size() << ", got " << paramValues.size();
  if (!isMemoryOnly || !isMemoryOnly.getType().isInteger(1)) {
    // The type is written as text: the diagnostic would quote it.
    std::string type;
    if (isMemoryOnly)
      llvm::raw_string_ostream(type) << isMemoryOnly.getType();
    return emitError() << "isMemoryOnly must be i1-typed, but got " << type;
  }
  return success();
}

/// The types a literal list of type values holds.
static std::optional<SmallVector<Type>> getListElementTypes(TypedAttr value) {
  auto list = dyn_cast<ParamListAttr>(value);
  if (!list)
    return std::nullopt;
  SmallVector<Type> types;
  for (TypedAttr element : list.getElements())
    types.push_back(ParamType::getFromParam(element));
  return types;
}

std::optional<SmallVector<Type>> StructType::getElementTypes() const {
  return getListElementTypes(getFields());
}

std::optional<size_t> StructType::getNumElements() const {
  if (ParamListAttr list = getFieldList())
    return list.getElements().size();
  return std::nullopt;
}

// A condition that is still a parameter counts as memory-only. Callers therefore get false only
// when the type is known not to be, and must look at the attribute itself to tell "true" from "not
// known yet".
bool StructType::isMemoryOnly() const {
  return getBoolConstantValue(getMemoryOnly()).value_or(true);
}

ParamListAttr StructType::getFieldList() const {
  return dyn_cast<ParamListAttr>(getFields());
}

// False while the field list is a parameter expression. In that state getElementTypes and
// getNumElements return nullopt. A struct without fields is concrete, since its list is a literal
// of length 0.
bool StructType::hasConcreteFields() const { return bool(getFieldList()); }

std::optional<size_t> VariantType::getNumElements() const {
  if (auto list = dyn_cast<ParamListAttr>(getVariadic()))
    return list.getElements().size();
  return std::nullopt;
}

// Returns a null type both for an index out of range and for a variant whose alternatives aren't a
// literal list, so null alone doesn't tell which it was.
Type VariantType::getElementType(size_t index) const {
  auto list = dyn_cast<ParamListAttr>(getVariadic());
  if (!list || index >= list.getElements().size())
    return {};
  return ParamType::getFromParam(list.getElements()[index]);
}

std::optional<SmallVector<Type>> VariantType::getElementTypes() const {
  return getListElementTypes(getVariadic());
}

// Read from the type of the signature and not from the signature's own class, so it works for any
// attribute typed as a ParamClosureType. Other signatures give a null symbol; getName does the
// same for the name.
SymbolRefAttr ClosureType::getParentSymbol() const {
  if (auto closure = dyn_cast<ParamClosureType>(getSignature().getType()))
    return closure.getParentSymbol();
  return {};
}

StringAttr ClosureType::getName() const {
  if (auto closure = dyn_cast<ParamClosureType>(getSignature().getType()))
    return closure.getName();
  return {};
}

/// Normalises a concrete field or alternative list so that each type
/// parameter holds its as-written type as its value.
static TypedAttr normaliseTypeList(TypedAttr list) {
  auto literal = dyn_cast<ParamListAttr>(list);
  if (!literal)
    return list;
  SmallVector<TypedAttr> elements;
  bool changed = false;
  for (TypedAttr element : literal.getElements()) {
    TypedAttr normal = element;
    // The element keeps its type: a list bounded by a trait holds values
    // of that trait.
    if (auto param = dyn_cast<TypeParamAttr>(element))
      normal = TypeParamAttr::get(list.getContext(), param.getSugaredValue(),
                                  param.getSugaredValue(), element.getType());
    // Attributes are uniqued in the context, so this comparison is by identity and cheap, and it
    // finds out whether a new list has to be built at all.
    changed |= normal != element;
    elements.push_back(normal);
  }
  if (!changed)
    return list;
  // The new list keeps the type of the old one. Rebuilding it as a list of plain types would drop
  // a trait bound and give a different type.
  return ParamListAttr::get(list.getContext(), elements, literal.getType());
}

SIMDType SIMDType::get(int64_t size, TypedAttr dType) {
  MLIRContext *context = dType.getContext();
  return Base::get(context, getIndexConstant(context, size), dType);
}

// For a lane count that may be a parameter expression combined with a known dtype; get(int64_t,
// TypedAttr) covers the opposite case. Both end in the same storage as getForDType when all parts
// are constant.
SIMDType SIMDType::getWithSizeAttr(TypedAttr size, uint8_t dtype) {
  MLIRContext *context = size.getContext();
  return Base::get(context, size, DTypeConstantAttr::get(context, DType(dtype)));
}

SIMDType SIMDType::getForDType(MLIRContext *context, int64_t size,
                               uint8_t dtype) {
  return SIMDType::get(context, getIndexConstant(context, size),
                       DTypeConstantAttr::get(context, DType(dtype)));
}

SIMDType SIMDType::getScalarBool(MLIRContext *context) {
  return getForDType(context, 1, DTypeCodes::Bool);
}

// Returns nullopt for a parametric size. Callers that compare the result with 1 therefore treat
// such a type as not scalar.
std::optional<int64_t> SIMDType::getConstantSize() const {
  if (auto integer = dyn_cast<IntegerAttr>(getSize()))
    return integer.getValue().getSExtValue();
  return std::nullopt;
}

std::optional<uint8_t> SIMDType::getConstantDType() const {
  if (auto dtype = dyn_cast<DTypeConstantAttr>(getDType()))
    return dtype.getDType().code;
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Value syntax of the type-valued types
//===----------------------------------------------------------------------===//

bool TypeType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  return printTypeParamValue(printer, value);
}
// Passes itself as the expected type, so the value read is typed by this type. NonStructTypeType
// shares the same parser and differs only in the type it hands over.
OptionalParseResult TypeType::parseParamValue(AsmParser &parser,
                                              TypedAttr &value) const {
  return parseTypeParamValue(parser, value, *this);
}

bool NonStructTypeType::printParamValue(AsmPrinter &printer,
                                        TypedAttr value) const {
  return printTypeParamValue(printer, value);
}
OptionalParseResult NonStructTypeType::parseParamValue(AsmParser &parser,
                                                       TypedAttr &value) const {
  return parseTypeParamValue(parser, value, *this);
}

//===----------------------------------------------------------------------===//
// Type bodies
//===----------------------------------------------------------------------===//

static ParseResult parseTypeValueBody(AsmParser &parser, TypedAttr &value) {
  // A ParseResult converts to true on failure, so the chain stops at the first part that fails and
  // that part has already reported the error.
  return failure(parser.parseLess() || parseTypeValueExpr(parser, value) ||
                 parser.parseGreater());
}

static void printTypeValueBody(AsmPrinter &printer, TypedAttr value) {
  printer << '<';
  printTypeValueExpr(printer, value);
  printer << '>';
}

Type ParamType::parse(AsmParser &parser) {
  TypedAttr value;
  if (parseTypeValueBody(parser, value))
    return {};
  // Reading goes through getFromParam, so text that names a known type yields that type itself and
  // not a ParamType around it.
  return getFromParam(value);
}
void ParamType::print(AsmPrinter &printer) const {
  printTypeValueBody(printer, getParam());
}

// Tries the native generator syntax first and a full type second. An OptionalParseResult without a
// value means the first attempt consumed nothing, which is what makes the second attempt possible;
// a failure after it has started is final.
Type GeneratorType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  Type result;
  if (parser.parseLess())
    return {};
  OptionalParseResult parsed = parseGeneratorPrettyType(parser, result);
  if (!parsed.has_value()) {
    // A generator with a front end's signature metadata is written as that
    // front end's type.
    parsed = parser.parseOptionalType(result);
    // The fallback accepts any type the parser knows, so the result has to be checked before it
    // can stand as the body of a generator.
    if (parsed.has_value() && succeeded(*parsed) &&
        !isa<GeneratorType>(result)) {
      parser.emitError(loc, "expected a generator type");
      return {};
    }
  }
  if (!parsed.has_value()) {
    parser.emitError(loc, "expected '<' to begin a generator");
    return {};
  }
  if (failed(*parsed) || parser.parseGreater())
    return {};
  return result;
}
void GeneratorType::print(AsmPrinter &printer) const {
  printer << '<';
  printGeneratorPrettyType(printer, *this);
  printer << '>';
}

// Works like GeneratorType::parse: a bare signature first, then a whole type written out. The
// closing '>' is read only after one of them has succeeded.
Type FuncType::parse(AsmParser &parser) {
  Type result;
  if (parser.parseLess())
    return {};
  SMLoc loc = parser.getCurrentLocation();
  OptionalParseResult parsed = parseFunctionSignatureType(parser, result);
  if (!parsed.has_value()) {
    // A function type with a front end's metadata is written as that front
    // end's type.
    parsed = parser.parseOptionalType(result);
    if (parsed.has_value() && succeeded(*parsed) && !isa<FuncType>(result)) {
      parser.emitError(loc, "expected a function type");
      return {};
    }
  }
  if (!parsed.has_value()) {
    parser.emitError(parser.getCurrentLocation(),
                     "expected '(' to begin signature");
    return {};
  }
  if (failed(*parsed) || parser.parseGreater())
    return {};
  return result;
}
void FuncType::print(AsmPrinter &printer) const {
  printer << '<';
  // Metadata prints the type in its own form, which parse reads back through its whole-type
  // fallback. Without metadata the plain signature is written, which parse tries first.
  if (FnMetadataAttrInterface metadata = getMetadata())
    metadata.printFunctionType(printer, *this);
  else
    printFuncTypeSignature(printer, *this);
  printer << '>';
}

Type FuncLiteralType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr value;
  Type type;
  if (parser.parseLess())
    return {};
  FailureOr<bool> annotated = parseOptionalColonType(parser, type);
  if (failed(annotated))
    return {};
  // Without a ':' annotation the value is parsed against `type`. With one, the annotated type
  // guides the parse, so it must be settled before parseParamExpr runs.
  if (!*annotated) {
    type = TypeType::get(parser.getContext());
  } else if (auto generator = dyn_cast<GeneratorType>(type)) {
    // The literal's function type prints as a bare signature, which a type
    // position reads as a generator without parameters; the literal is a
    // function symbol, so the signature is the function type itself.
    if (generator.getInputParams().empty() && !generator.getPogList() &&
        isa<FuncType>(generator.getResultType()))
      type = generator.getResultType();
  }
  if (parseParamExpr(parser, value, type) || parser.parseGreater())
    return {};
  TypedAttr stripped = value;
  while (auto sugar = dyn_cast<SugarAttr>(stripped))
    stripped = sugar.getExpanded();
  // Checked here, ahead of the plain get, so that bad input is reported at its source location and
  // ends in a null type.
  if (!isa<FuncSymbolAttr>(stripped)) {
    parser.emitError(loc, "expected a FuncSymbolAttr attribute to construct a "
                          "FuncLiteralType");
    return {};
  }
  return FuncLiteralType::get(parser.getContext(), value);
}
void FuncLiteralType::print(AsmPrinter &printer) const {
  printTypeValueBody(printer, getFuncLiteral());
}

Type PointerType::parse(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  Type elementType;
  if (parser.parseLess() || parseTypeOrTypeParam(parser, elementType))
    return {};
  TypedAttr addressSpace = getIndexConstant(context, 0);
  bool nonNull = false;
  // Each comma introduces either the keyword or an address space, in either order. The keyword is
  // tried first, because otherwise the index expression parser would be handed the word `nonnull`.
  while (succeeded(parser.parseOptionalComma())) {
    if (succeeded(parser.parseOptionalKeyword("nonnull"))) {
      nonNull = true;
      continue;
    }
    if (parseIndexExpr(parser, addressSpace))
      return {};
  }
  if (parser.parseGreater())
    return {};
  // The checked builder sends a verification failure to the start of the body as a parse error and
  // returns null.
  return PointerType::getChecked([&] { return parser.emitError(loc); },
                                 context, elementType, addressSpace, nonNull);
}
void PointerType::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeOrTypeParam(printer, getElementType());
  // Address space 0 is left out, matching the default that parse starts from. A parametric space
  // gives an empty optional, which differs from 0, and so is printed.
  if (getIndexConstantValue(getAddressSpace()) != 0) {
    printer << ", ";
    printParamExpr(printer, getAddressSpace());
  }
  if (getNonNull())
    printer << ", nonnull";
  printer << '>';
}

/// "memoryOnly" ["(" i1-expr ")"]; false without the keyword.
static ParseResult parseMemoryOnlyClause(AsmParser &parser,
                                         TypedAttr &memoryOnly) {
  MLIRContext *context = parser.getContext();
  memoryOnly = getBoolConstant(context, false);
  if (failed(parser.parseOptionalKeyword("memoryOnly")))
    return success();
  // The bare keyword stands for true. The parenthesised form is needed only when the value is an
  // expression, and it is parsed as i1 so that it fits the same field.
  if (failed(parser.parseOptionalLParen())) {
    memoryOnly = getBoolConstant(context, true);
    return success();
  }
  return failure(
      parseParamExpr(parser, memoryOnly, IntegerType::get(context, 1)) ||
      parser.parseRParen());
}

static void printMemoryOnlyClause(AsmPrinter &printer, TypedAttr memoryOnly) {
  std::optional<bool> constant = getBoolConstantValue(memoryOnly);
  // Mirrors the three cases of the parser: false prints nothing, true the bare keyword, anything
  // else the keyword with its expression. An empty optional equals neither false nor true and
  // falls through to the last case.
  if (constant == false)
    return;
  if (constant == true) {
    printer << " memoryOnly";
    return;
  }
  printer << " memoryOnly(";
  printParamExpr(printer, memoryOnly);
  printer << ')';
}

// The clauses are optional but their order is fixed: fields, memoryOnly, isParamPack, align.
// StructType::print writes them in the same order, so a change to one side has to be made to the
// other.
Type StructType::parse(AsmParser &parser) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  TypedAttr fields;
  // A '(' opens a literal list of types; `()` is the empty struct. Without it the fields are one
  // parameter expression for the whole list, with an optional ':' type in front when the list
  // isn't one of plain types.
  if (succeeded(parser.parseOptionalLParen())) {
    SmallVector<TypedAttr> elements;
    if (failed(parser.parseOptionalRParen())) {
      if (parser.parseCommaSeparatedList([&]() -> ParseResult {
            Type type;
            if (parseTypeOrTypeParam(parser, type))
              return failure();
            elements.push_back(wrapTypeValue(type));
            return success();
          }) ||
          parser.parseRParen())
        return {};
    }
    fields = ParamListAttr::get(context, elements,
                                cast<ParamListType>(getTypeListType(context)));
  } else {
    Type listType;
    FailureOr<bool> annotated = parseOptionalColonType(parser, listType);
    if (failed(annotated) ||
        parseParamExpr(parser, fields,
                       *annotated ? listType : getTypeListType(context)))
      return {};
  }
  TypedAttr memoryOnly;
  if (parseMemoryOnlyClause(parser, memoryOnly))
    return {};
  bool isParamPack = succeeded(parser.parseOptionalKeyword("isParamPack"));
  TypedAttr alignment = getIndexConstant(context, 1);
  if (succeeded(parser.parseOptionalKeyword("align"))) {
    if (parser.parseLParen() || parseIndexExpr(parser, alignment) ||
        parser.parseRParen())
      return {};
  }
  if (parser.parseGreater())
    return {};
  // Goes through the normalising builder, so a struct read from text is the same uniqued type as
  // one built in code from equal parts.
  return StructType::getNormalised(fields, memoryOnly, isParamPack, alignment);
}

// The other overloads that take fields, and getNormalised, end here, which makes this the one
// place where defaults and normalisation are applied. Note the argument order: here isParamPack
// comes before alignment, while the overload with a bool memoryOnly and an attribute list, like
// the storage itself, takes alignment first.
StructType StructType::get(MLIRContext *context, TypedAttr fields,
                           TypedAttr memoryOnly, bool isParamPack,
                           TypedAttr alignment) {
  // Null means "not given" and becomes the explicit default, false here and 1 for the alignment.
  // Without this, an omitted value and a written default would give two distinct types.
  if (!memoryOnly)
    memoryOnly = getBoolConstant(context, false);
  if (!alignment)
    alignment = getIndexConstant(context, 1);
  // A parameter pack keeps its list exactly as given; only ordinary structs have their elements
  // rewritten to the as-written types.
  if (!isParamPack)
    fields = normaliseTypeList(fields);
  return Base::get(context, fields, memoryOnly, alignment, isParamPack);
}

StructType StructType::getNormalised(TypedAttr fields, TypedAttr memoryOnly,
                                     bool isParamPack, TypedAttr alignment) {
  return get(fields.getContext(), fields, memoryOnly, isParamPack, alignment);
}

StructType StructType::get(MLIRContext *context, TypedAttr fields,
                           bool memoryOnly, TypedAttr alignment,
                           bool isParamPack) {
  return get(context, fields, getBoolConstant(context, memoryOnly),
             isParamPack, alignment);
}

/// The literal list of type values of `types`, typed `!zado.param_list<type>`.
static TypedAttr getTypeList(MLIRContext *context, ArrayRef<Type> types) {
  SmallVector<TypedAttr> elements;
  for (Type type : types)
    elements.push_back(wrapTypeValue(type));
  return ParamListAttr::get(context, elements,
                            cast<ParamListType>(getTypeListType(context)));
}

StructType StructType::get(MLIRContext *context, ArrayRef<Type> fieldTypes,
                           bool memoryOnly, TypedAttr alignment) {
  return get(context, getTypeList(context, fieldTypes), memoryOnly, alignment,
             /*isParamPack=*/false);
}

StructType StructType::get(MLIRContext *context, ArrayRef<Type> fieldTypes,
                           TypedAttr memoryOnly, TypedAttr alignment) {
  return get(context, getTypeList(context, fieldTypes), memoryOnly,
             /*isParamPack=*/false, alignment);
}

StructType StructType::get(ArrayRef<Type> fieldTypes, bool memoryOnly) {
  assert(!fieldTypes.empty() && "the context comes from the first field");
  // The null alignment is turned into 1 by the attribute overload at the end of the chain.
  return get(fieldTypes.front().getContext(), fieldTypes, memoryOnly,
             TypedAttr());
}

void StructType::print(AsmPrinter &printer) const {
  printer << '<';
  auto list = dyn_cast<ParamListAttr>(getFields());
  // The parenthesised form is used only for literal lists of plain types, because parse always
  // gives such a list the element type `type`. A list with another element type goes to the branch
  // below, where its own type is written out.
  if (list && isa<TypeType>(list.getType().getElementType())) {
    printer << '(';
    llvm::interleaveComma(list.getElements(), printer, [&](TypedAttr element) {
      printTypeOrTypeParam(printer, ParamType::getFromParam(element));
    });
    printer << ')';
  } else {
    auto listType = dyn_cast<ParamListType>(getFields().getType());
    if (listType && isa<TypeType>(listType.getElementType()))
      printParamExpr(printer, getFields());
    else {
      // The ':' type prefix is what parse looks for before it parses the expression. Without it
      // the list would be read back as one of plain types and its bound would be lost.
      printer << ':';
      printZADOType(printer, getFields().getType());
      printer << ' ';
      printParamExpr(printer, getFields());
    }
  }
  printMemoryOnlyClause(printer, getMemoryOnly());
  if (getIsParamPack())
    printer << " isParamPack";
  std::optional<int64_t> alignment = getIndexConstantValue(getAlignment());
  // The default of 1 is omitted. A parametric alignment yields an empty optional, which isn't
  // equal to 1, so it is printed.
  if (alignment != 1) {
    printer << " align(";
    printParamExpr(printer, getAlignment());
    printer << ')';
  }
  printer << '>';
}

// Use this when building from an attribute. It rewrites the alternatives through normaliseTypeList
// first, so variants with the same written alternatives come out as one type.
VariantType VariantType::getNormalised(TypedAttr variadic) {
  return VariantType::get(variadic.getContext(), normaliseTypeList(variadic));
}

VariantType VariantType::get(MLIRContext *context,
                             ArrayRef<Type> alternatives) {
  return getNormalised(getTypeList(context, alternatives));
}

Type VariantType::parse(AsmParser &parser) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  TypedAttr alternatives;
  // Square brackets hold one expression for the whole list of alternatives, such as a parameter.
  // Otherwise the alternatives are written directly, separated by commas, with at least one
  // required.
  if (succeeded(parser.parseOptionalLSquare())) {
    if (parseParamExpr(parser, alternatives, getTypeListType(context)) ||
        parser.parseRSquare())
      return {};
  } else {
    SmallVector<TypedAttr> elements;
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          Type type;
          if (parseTypeOrTypeParam(parser, type))
            return failure();
          elements.push_back(wrapTypeValue(type));
          return success();
        }))
      return {};
    alternatives = ParamListAttr::get(
        context, elements, cast<ParamListType>(getTypeListType(context)));
  }
  if (parser.parseGreater())
    return {};
  return getNormalised(alternatives);
}

void VariantType::print(AsmPrinter &printer) const {
  auto list = dyn_cast<ParamListAttr>(getVariadic());
  // An empty literal list takes the bracketed form below, because the comma form has no way to
  // write zero alternatives.
  if (list && !list.getElements().empty()) {
    printer << '<';
    llvm::interleaveComma(list.getElements(), printer, [&](TypedAttr element) {
      printTypeOrTypeParam(printer, ParamType::getFromParam(element));
    });
    printer << '>';
    return;
  }
  printer << "<[";
  printParamExpr(printer, getVariadic());
  printer << "]>";
}

// The position in this table is the value stored in the closure type's flags: `escaping` is 0 and
// `register_passable` is 3. Reordering the entries would change what existing flags print as, and
// additions must also raise the bound tested in ClosureType::print.
static const char *const kClosureKinds[] = {"escaping", "nonescaping",
                                            "trivial", "register_passable"};

// Wraps parent symbol and name into a ParamClosureType and uses a ClosureAttr of that type as the
// signature. This is the shape ClosureType::print expects and parse produces.
ClosureType ClosureType::getForParamClosure(MLIRContext *context,
                                            SymbolRefAttr parentSymbol,
                                            StringAttr name, uint32_t flags) {
  auto paramClosure = ParamClosureType::get(context, parentSymbol, name);
  return ClosureType::get(context, ClosureAttr::get(context, paramClosure),
                          flags);
}

Type ClosureType::parse(AsmParser &parser) {
  SymbolRefAttr parentSymbol;
  StringAttr name;
  if (parser.parseLess() ||
      parser.parseCustomAttributeWithFallback(parentSymbol) ||
      parser.parseComma() || parser.parseCustomAttributeWithFallback(name))
    return {};
  StringRef keyword;
  std::optional<uint32_t> kind;
  // The keyword is turned into its index in kClosureKinds, so `nonescaping` gives 1. An unknown or
  // absent word leaves `kind` empty and is reported below.
  if (succeeded(parser.parseOptionalKeyword(&keyword)))
    for (auto [index, candidate] : llvm::enumerate(kClosureKinds))
      if (keyword == candidate)
        kind = index;
  if (!kind) {
    parser.emitError(parser.getCurrentLocation(),
                     "expected escaping, nonescaping, or trivial");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return getForParamClosure(parser.getContext(), parentSymbol, name, *kind);
}

void ClosureType::print(AsmPrinter &printer) const {
  // The cast makes a ClosureAttr signature a precondition for printing, whereas getParentSymbol
  // and getName look only at the signature's type.
  auto closure = cast<ClosureAttr>(getSignature());
  ParamClosureType paramClosure = closure.getType();
  printer << '<';
  printer.printAttribute(paramClosure.getParentSymbol());
  printer << ", ";
  printer.printAttribute(paramClosure.getName());
  printer << ' '
          << (getFlags() < 4 ? kClosureKinds[getFlags()] : "escaping") << '>';
}

// `scalar<...>` is a second spelling of a SIMD type with one lane, not a type of its own. It
// builds the same uniqued type as writing the size 1 out in full.
Type SIMDType::parseScalar(AsmParser &parser) {
  SMLoc loc = parser.getCurrentLocation();
  MLIRContext *context = parser.getContext();
  TypedAttr dtype;
  if (parser.parseLess() ||
      parseParamExpr(parser, dtype, DTypeType::get(context)) ||
      parser.parseGreater())
    return {};
  return SIMDType::getChecked([&] { return parser.emitError(loc); }, context,
                              getIndexConstant(context, 1), dtype);
}

// A size known to be 1 is written in the `scalar` form read by parseScalar. Other sizes, including
// parametric ones, use `simd` followed by the ordinary body. The keyword is written here, so the
// printer registered for this type must not add one.
void SIMDType::printPretty(AsmPrinter &printer) const {
  if (getConstantSize() == 1) {
    printer << "scalar<";
    printParamExpr(printer, getDType());
    printer << '>';
    return;
  }
  printer << "simd";
  print(printer);
}

LogicalResult SIMDType::verify(function_ref<InFlightDiagnostic()> emitError,
                               TypedAttr size, TypedAttr dType) {
  // Null is ruled out first, because the checks after it ask the attributes for their types.
  if (!size || !dType)
    return emitError() << "simd type requires size and dtype";
  if (!isa<IndexType>(size.getType()))
    return emitError() << "size parameter for simd must have type `index`";
  if (!isa<DTypeType>(dType.getType()))
    return emitError() << "type parameter for simd must be a !zado.dtype";
  // A negative lane count has no meaning and would reach every size and
  // element-count computation as a huge unsigned number.
  if (auto constant = getIndexConstantValue(size); constant && *constant < 0)
    return emitError() << "SIMD size must not be negative";
  return success();
}

//===----------------------------------------------------------------------===//
// Registration and the dialect's type hooks
//===----------------------------------------------------------------------===//

template <typename T>
static void registerBodyKeyword(ZADODialect *dialect, StringRef keyword) {
  dialect->registerPrettyType(
      keyword, [](AsmParser &parser) -> Type { return T::parse(parser); },
      TypeID::get<T>(), [keyword = keyword.str()](AsmPrinter &printer, Type t) {
        printer << keyword;
        cast<T>(t).print(printer);
      });
}

template <typename T>
static void registerSingletonKeyword(ZADODialect *dialect, StringRef keyword) {
  dialect->registerPrettyType(
      keyword,
      [](AsmParser &parser) -> Type { return T::get(parser.getContext()); },
      TypeID::get<T>(), [keyword = keyword.str()](AsmPrinter &printer, Type) {
        printer << keyword;
      });
}

void V::ZADO::registerZADOTypes(ZADODialect *dialect) {
  registerSingletonKeyword<NonStructTypeType>(dialect, "non_struct_type");
  registerSingletonKeyword<TypeType>(dialect, "type");
  registerSingletonKeyword<DTypeType>(dialect, "dtype");
  registerBodyKeyword<PointerType>(dialect, "pointer");
  registerSingletonKeyword<NoneType>(dialect, "none");
  registerSingletonKeyword<StringType>(dialect, "string");
  registerBodyKeyword<ParamListType>(dialect, "param_list");
  registerSingletonKeyword<TargetType>(dialect, "target");
  registerSingletonKeyword<BuildInfoType>(dialect, "build_info");
  registerBodyKeyword<StructType>(dialect, "struct");
  registerBodyKeyword<StructInstanceType>(dialect, "struct_inst");
  registerBodyKeyword<TypeValueType>(dialect, "typevalue");
  registerBodyKeyword<VariantType>(dialect, "variant");
  // Not registered through registerBodyKeyword, because the printed keyword depends on the size:
  // printPretty picks `scalar` or `simd` itself.
  dialect->registerPrettyType(
      "simd", [](AsmParser &parser) -> Type { return SIMDType::parse(parser); },
      TypeID::get<SIMDType>(), [](AsmPrinter &printer, Type t) {
        cast<SIMDType>(t).printPretty(printer);
      });
  // Adds a keyword for parsing only. The printer of SIMDType is registered under `simd` above and
  // already covers the `scalar` spelling.
  dialect->registerPrettyTypeKeyword("scalar", [](AsmParser &parser) {
    return SIMDType::parseScalar(parser);
  });
}

void ZADODialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/zado/ZADOTypes.cpp.inc"
      >();
  // The same generated list feeds both calls, so a type added to the definitions is known to the
  // dialect and to the checked rebuild interface together.
  getCheckedRebuildInterface(this).addClasses<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/zado/ZADOTypes.cpp.inc"
      >();
  registerZADOTypes(this);
}

Type ZADODialect::parseType(DialectAsmParser &parser) const {
  StringRef keyword;
  Type type;
  // The generated parser reads the mnemonic and, if it doesn't know it, gives no value but leaves
  // the word in `keyword`. Only then are the pretty keywords tried, so a generated mnemonic wins
  // over a pretty keyword of the same name.
  OptionalParseResult parsed = generatedTypeParser(parser, &keyword, type);
  // A value here means the mnemonic was recognised, not that parsing succeeded. After a failure
  // `type` is null and is returned as such, with the error already reported.
  if (parsed.has_value())
    return type;
  if (const PrettyTypeParseFn *parse = lookupPrettyTypeParser(keyword))
    return (*parse)(parser);
  parser.emitError(parser.getCurrentLocation(), "unknown type `")
      << keyword << "` in dialect `" << getNamespace() << "`";
  return {};
}

void ZADODialect::printType(Type type, DialectAsmPrinter &printer) const {
  // A registered pretty printer takes precedence, and the generated printer handles the types
  // without one.
  if (const PrettyTypePrintFn *print = lookupPrettyTypePrinter(type.getTypeID()))
    return (*print)(printer, type);
  (void)generatedTypePrinter(type, printer);
}

//===----------------------------------------------------------------------===//
// Literal lists written as "[" elements "]"
//===----------------------------------------------------------------------===//

bool ParamListType::printParamValue(AsmPrinter &printer,
                                    TypedAttr value) const {
  // Only literal lists have the bracketed form. For other values nothing is printed and false
  // tells the caller so.
  auto list = dyn_cast<ParamListAttr>(value);
  if (!list)
    return false;
  printer << '[';
  printParamExprs(printer, list.getElements());
  printer << ']';
  return true;
}

OptionalParseResult ParamListType::parseParamValue(AsmParser &parser,
                                                   TypedAttr &value) const {
  // No '[' means that this isn't a literal list. Nothing has been consumed, so the caller is free
  // to try another syntax; after the '[' every error is final.
  if (failed(parser.parseOptionalLSquare()))
    return std::nullopt;
  SmallVector<TypedAttr> elements;
  // An immediate ']' ends the list as empty. Otherwise the elements are parsed against this list's
  // element type, so they need no type of their own in the text.
  if (failed(parser.parseOptionalRSquare()) &&
      (parseParamExprs(parser, getElementType(), elements) ||
       parser.parseRSquare()))
    return failure();
  // The list takes this very type, including its element bound, instead of one worked out from the
  // elements. An empty list would have no elements to work it out from.
  value = ParamListAttr::get(getContext(), elements, *this);
  return success();
}
