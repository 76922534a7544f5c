//===- ZADODataOps.cpp - Struct, variant and body operations --------------===//
//
// The operations on struct values, struct field pointers and variants, the
// re-typing of values, the terminators of function bodies and source
// locations: their custom forms, the element and alternative rules their
// verifiers and parsers apply, result-type inference and builders. Their
// folders are in ZADODataFolds.cpp.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Syntax directives
//===----------------------------------------------------------------------===//

/// The result type of a field address computed from the pointer and a
/// constant index: a pointer to the element in the same address space,
/// without the non-null flag. Fails with the parser's messages, through
/// `emitError` when given.
static FailureOr<PointerType>
inferFieldPointerType(PointerType pointer, TypedAttr index,
                      function_ref<InFlightDiagnostic()> emitError) {
  // Both the index and the pointee must be concrete before a field type can be named. A null index
  // takes the same failing path as a parametric one.
  auto constant = dyn_cast_or_null<IntegerAttr>(index);
  auto structType = dyn_cast<StructType>(pointer.getElementType());
  // Whether a failure is reported is up to the caller: the parser and the builder pass an emitter,
  // while the printer passes null because there a failed inference is an ordinary outcome.
  auto fail = [&](StringRef message) {
    if (emitError)
      emitError() << message;
    return failure();
  };
  if (!constant || !structType)
    return fail("parametric index requires explicit result type");
  // The list is absent while the struct's field list is parametric, so even a constant index has
  // no element to name yet. A list that is present but empty goes on to the bounds check, which
  // then rejects every index.
  std::optional<SmallVector<Type>> elements = structType.getElementTypes();
  if (!elements)
    return fail("parametric struct requires explicit result type");
  uint32_t position = static_cast<uint32_t>(constant.getValue().getZExtValue());
  // With three fields, positions 0 to 2 pass and 3 is rejected. The check has to come before the
  // subscript below, which relies on it.
  if (position >= elements->size())
    return fail("struct field index out of bounds");
  // The address space attribute is carried over as it is, so a field address stays in the memory
  // of its struct. The non-null flag is dropped even if the struct pointer has it; a result type
  // that carries the flag therefore never equals the implied one and has to be written out.
  return PointerType::getWithAddressSpaceAttr(
      (*elements)[position], pointer.getAddressSpace(), /*nonNull=*/false);
}

/// The alternative number an index attribute selects: its low 32 bits.
static uint32_t getAlternative(IntegerAttr index) {
  // The variant parser, verifiers and type inference read the index through this one function, so
  // they agree on which alternative an attribute names.
  return static_cast<uint32_t>(index.getValue().getZExtValue());
}

/// The struct type written after ":" in full, which gives the types of the
/// elements written before it.
static ParseResult parseStructOfElements(OpAsmParser &parser, Type &resultType,
                                         SmallVectorImpl<Type> &elementTypes) {
  // The operand types do not appear in the text, so the result type has to be read first and is
  // their only source.
  if (parser.parseType(resultType))
    return failure();
  auto structType = dyn_cast<StructType>(resultType);
  if (!structType)
    return parser.emitError(parser.getNameLoc(),
                            "'result' must be parameterized struct type, but "
                            "got ")
           << resultType;
  // The elements take the struct's element types, which a parametric struct
  // does not have yet.
  std::optional<SmallVector<Type>> elements = structType.getElementTypes();
  if (!elements)
    return parser.emitError(parser.getNameLoc(),
                            "cannot take the elements of a parametric struct");
  // Types are appended in field order, so the element at position i is given the type of field i.
  elementTypes.append(*elements);
  return success();
}

// The operand types are left out because the parser rebuilds them from the struct type. That loses
// nothing as long as the operands match the fields one for one, which is what elementsMatchStruct
// checks.
static void printStructOfElements(OpAsmPrinter &printer, Operation *,
                                  Type resultType, TypeRange) {
  printer << resultType;
}

/// The container's struct type in full; the replacing value has the type of
/// the element at the index.
static ParseResult parseReplacedStruct(OpAsmParser &parser, Type &containerType,
                                       Type &valueType, IntegerAttr index) {
  if (parser.parseType(containerType))
    return failure();
  // Taken after the type has been consumed, so the errors below point just past the container type
  // instead of at the operation's name.
  SMLoc typeEnd = parser.getCurrentLocation();
  auto structType = dyn_cast<StructType>(containerType);
  if (!structType)
    return parser.emitError(typeEnd,
                            "expected a struct type for the container, got ")
           << containerType;
  std::optional<SmallVector<Type>> elements = structType.getElementTypes();
  if (!elements)
    return parser.emitError(typeEnd,
                            "cannot infer element type from parametric struct");
  // The bounds are tested on the APInt itself, before it is narrowed to 64 bits. On a struct of
  // two fields, index 1 passes and index 2 is reported as "(2 >= 2)". Once both tests pass, the
  // value fits the conversion and the subscript below.
  const APInt &position = index.getValue();
  if (position.isNegative() || position.uge(elements->size()))
    return parser.emitError(typeEnd, "element index out of bounds (")
           << position.getSExtValue() << " >= " << elements->size() << ")";
  valueType = (*elements)[position.getZExtValue()];
  return success();
}

// The replacing value's type is not written: it follows from the container type and the index, and
// the parser derives it from them again.
static void printReplacedStruct(OpAsmPrinter &printer, Operation *,
                                Type containerType, Type, IntegerAttr) {
  printer << containerType;
}

/// The pointer type in its short form, then "->" and the field pointer's
/// type, which may be left out where the index and the pointee imply it.
static ParseResult parseFieldPointerTypes(OpAsmParser &parser,
                                          Type &pointerType, Type &resultType,
                                          TypedAttr index) {
  // PointerType::parse returns a null type on failure, which dyn_cast_or_null passes on, so a
  // failed parse and a type that is no pointer both end here.
  auto pointer = dyn_cast_or_null<PointerType>(PointerType::parse(parser));
  if (!pointer)
    return failure();
  pointerType = pointer;
  // An explicit result type wins and is not compared with the implied one here;
  // StructGEPOp::verify checks it against the struct. This form is needed when the index or the
  // struct is parametric, since nothing can be inferred then.
  if (succeeded(parser.parseOptionalArrow())) {
    resultType = PointerType::parse(parser);
    return failure(!resultType);
  }
  // No arrow follows, so the type has to be implied. Errors are placed at this point, where the
  // missing "->" would have stood.
  SMLoc loc = parser.getCurrentLocation();
  FailureOr<PointerType> inferred = inferFieldPointerType(
      pointer, index, [&] { return parser.emitError(loc); });
  if (failed(inferred))
    return failure();
  resultType = *inferred;
  return success();
}

// The counterpart of parseFieldPointerTypes: the result type may be left out only if that parser
// would infer exactly the same type, so both sides must keep using inferFieldPointerType.
static void printFieldPointerTypes(OpAsmPrinter &printer, Operation *,
                                   PointerType pointerType,
                                   PointerType resultType, TypedAttr index) {
  pointerType.print(printer);
  // The implied type is only compared; not having one is no error.
  FailureOr<PointerType> implied =
      inferFieldPointerType(pointerType, index, nullptr);
  // For a pointer to a two-field struct and index 1, a plain pointer to the second field in the
  // same address space prints nothing more. The same pointer with the non-null flag differs from
  // the implied type and is printed after the arrow.
  if (succeeded(implied) && *implied == resultType)
    return;
  printer << " -> ";
  resultType.print(printer);
}

/// Nothing of its own: the variant's alternative at the index is the type of
/// the value it holds.
static ParseResult parseVariantAlternative(OpAsmParser &parser,
                                           Type &inputType, Type resultType,
                                           IntegerAttr index) {
  // The result type is an input here, not an output: it must already have been parsed and be a
  // variant, since cast does not tolerate another type.
  auto variant = cast<VariantType>(resultType);
  uint32_t position = getAlternative(index);
  std::optional<size_t> count = variant.getNumElements();
  // An unknown number of alternatives is rejected together with an index past the end, because in
  // both cases there is no type to give the input.
  if (!count || position >= *count)
    return parser.emitError(parser.getCurrentLocation(),
                            "variant index is out of bounds: ")
           << position;
  inputType = variant.getElementType(position);
  return success();
}

// Prints nothing because parseVariantAlternative consumes no tokens; the two have to stay in step
// for printed text to be read back.
static void printVariantAlternative(OpAsmPrinter &, Operation *, Type, Type,
                                    IntegerAttr) {}

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADODataOps.cpp.inc"

// With GET_OP_LIST defined, the generated file expands to the comma-separated list of operation
// classes, which becomes the template argument list. Operations added to the generated definitions
// are thus registered without a change here.
void V::ZADO::registerDataOps(ZADODialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADODataOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Element rules of structs
//===----------------------------------------------------------------------===//

Type V::ZADO::getStructElementType(StructType structType, TypedAttr index) {
  // Works on the field list as a parameter value instead of on a vector of types, so it also has
  // an answer for a parametric struct or index. getFolded yields the element if it can be
  // evaluated and otherwise an expression, which getFromParam wraps as a type. No bounds are
  // checked here; verifyStructElementIndex does that.
  TypedAttr fields = structType.getFields();
  TypedAttr element = ParamListGetAttr::getFolded(
      fields, index, TypeType::get(structType.getContext()));
  return ParamType::getFromParam(element);
}

// Comparing the ranges covers number, order and types at once: a struct of two fields with one
// operand fails, and so do two operands in swapped order with different types. A struct whose
// fields are not concrete also gives false, since there is nothing to compare with.
bool V::ZADO::detail::elementsMatchStruct(Operation &op) {
  auto structType = cast<StructType>(op.getResult(0).getType());
  std::optional<SmallVector<Type>> elements = structType.getElementTypes();
  return elements && TypeRange(op.getOperandTypes()) == TypeRange(*elements);
}

/// The rule of extract and replace: a constant index lies in a concrete
/// struct, and the element there has `checkedType`.
static LogicalResult verifyStructElementIndex(Operation *op,
                                              StructType structType,
                                              TypedAttr index, Type checkedType,
                                              StringRef role) {
  // A parametric index names no particular element yet, so there is nothing to hold the type
  // against and the operation is accepted.
  auto constant = dyn_cast_or_null<IntegerAttr>(index);
  if (!constant)
    return success();
  // The bounds can be tested only when the number of fields is known. For a parametric struct this
  // step is skipped and the type comparison below still runs.
  if (std::optional<size_t> count = structType.getNumElements()) {
    uint64_t position = constant.getValue().getZExtValue();
    if (constant.getValue().getActiveBits() > 64 || position >= *count)
      return op->emitOpError("element index ")
             << position << " out of bounds (>=" << *count << ")";
  }
  // For a parametric struct this is the unevaluated element type, so the checked type must be that
  // same expression. Types are uniqued in the context, which makes the comparison one of identity.
  Type element = getStructElementType(structType, index);
  if (checkedType != element)
    return op->emitOpError() << role << " type " << checkedType
                             << " does not match struct element type at index "
                             << index << ": " << element;
  return success();
}

//===----------------------------------------------------------------------===//
// zado.struct.create
//===----------------------------------------------------------------------===//

//===----------------------------------------------------------------------===//
// zado.struct.extract
//===----------------------------------------------------------------------===//

LogicalResult StructExtractOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  // Inference may be called without a location, for instance to try out types; it then fails
  // without a diagnostic.
  auto report = [&](StringRef message) {
    if (location)
      mlir::emitError(*location, message);
    return failure();
  };
  // The operand count is tested before getContainer is used, because the adaptor reads the operand
  // by position and inference can run on operands that no verifier has seen.
  if (adaptor.getOperands().size() != 1)
    return report("expected 1 operand");
  auto structType = dyn_cast<StructType>(adaptor.getContainer().getType());
  if (!structType)
    return report("expected struct operand");
  TypedAttr index = adaptor.getIndexAttr();
  if (!index)
    return report("expected an index attribute");
  // A constant index out of range is not diagnosed at this stage; StructExtractOp::verify reports
  // it once the operation exists.
  inferredReturnTypes.push_back(getStructElementType(structType, index));
  return success();
}

// The index is stored in the state's properties before inference, because the adaptor reads it
// from those raw properties. With the order reversed, inference would find no index and the
// builder would abort.
void StructExtractOp::build(OpBuilder &builder, OperationState &state,
                            Value container, TypedAttr index) {
  state.addOperands(container);
  state.getOrAddProperties<Properties>().index = index;
  SmallVector<Type, 1> types;
  if (failed(inferReturnTypes(builder.getContext(), state.location,
                              Adaptor(ValueRange(container), nullptr,
                                      state.getRawProperties()),
                              types)))
    llvm::report_fatal_error("Failed to infer result type(s): zado.struct.extract");
  state.addTypes(types);
}

// A result type need not come from inference, so it is compared again with the element at the
// index.
LogicalResult StructExtractOp::verify() {
  return verifyStructElementIndex(*this, getContainer().getType(), getIndex(),
                                  getResult().getType(), "result");
}

//===----------------------------------------------------------------------===//
// zado.struct.replace
//===----------------------------------------------------------------------===//

void StructReplaceOp::build(OpBuilder &builder, OperationState &state,
                            Value value, Value container, uint64_t index) {
  // The value comes before the container in the operand list. The result type is the container's
  // own, since replacing an element does not change the struct type.
  state.addOperands({value, container});
  state.getOrAddProperties<Properties>().index =
      builder.getIndexAttr(static_cast<int64_t>(index));
  state.addTypes(container.getType());
}

// Same rule as for extract, but the type held against the element is that of the incoming value,
// hence the role "operand" in the message.
LogicalResult StructReplaceOp::verify() {
  return verifyStructElementIndex(*this, getContainer().getType(),
                                  getIndexAttr(), getValue().getType(),
                                  "operand");
}

//===----------------------------------------------------------------------===//
// zado.struct.gep
//===----------------------------------------------------------------------===//

void StructGEPOp::build(OpBuilder &builder, OperationState &state,
                        Value pointer, uint64_t index) {
  // The result type is inferred, so this overload needs a pointer to a struct with concrete
  // fields. For a parametric struct, use the overload that takes the result type, to which this
  // one forwards at the end.
  TypedAttr indexAttr = builder.getIndexAttr(static_cast<int64_t>(index));
  FailureOr<PointerType> type = inferFieldPointerType(
      cast<PointerType>(pointer.getType()), indexAttr,
      [&] { return mlir::emitError(state.location); });
  // The emitter has already reported the reason at the operation's location. Building cannot
  // return an error, so the process stops here instead of creating an operation without a result
  // type.
  if (failed(type))
    llvm::report_fatal_error("zado.struct.gep built at an index its pointee "
                             "does not have");
  build(builder, state, *type, pointer, indexAttr);
}

LogicalResult StructGEPOp::verify() {
  auto pointer = dyn_cast_or_null<PointerType>(getPointer().getType());
  if (!pointer)
    return emitOpError("expected pointer operand");
  Type pointee = pointer.getElementType();
  auto structType = dyn_cast<StructType>(pointee);
  auto constant = dyn_cast<IntegerAttr>(getIndex());
  // With a parametric index the field is unknown and the result type cannot be checked. It is
  // enough that the pointee is a struct or may still turn out to be one.
  if (!constant) {
    if (structType || isa<ParamType>(pointee))
      return success();
    return emitOpError("expected pointer to struct or parametric type, got ")
           << pointee;
  }
  uint32_t position = static_cast<uint32_t>(constant.getValue().getZExtValue());
  if (structType) {
    std::optional<SmallVector<Type>> elements = structType.getElementTypes();
    // The fields of a parametric struct are not known yet, so neither the bounds nor the result
    // can be judged.
    if (!elements)
      return success();
    if (position >= elements->size())
      return emitOpError("struct field index ")
             << position << " is out of bounds for struct with "
             << elements->size() << " elements";
    Type element = (*elements)[position];
    Type resultPointee = getResult().getType().getElementType();
    // A parametric result pointee is let through even beside a concrete element, because it may
    // still evaluate to that element type. Only two concrete types that differ are an error.
    if (element != resultPointee && !isa<ParamType>(resultPointee))
      return emitOpError("result element type ")
             << resultPointee << " does not match struct element type "
             << element << " at index " << position;
    return success();
  }
  // Reached with a constant index and a pointee that is no struct. Accepted are a result of the
  // pointer's own type, a parametric pointee and a closure; anything else has no fields to
  // address.
  if (getResult().getType() == pointer || isa<ParamType, ClosureType>(pointee))
    return success();
  return emitOpError("constant index requires pointer to concrete struct "
                     "type, got ")
         << pointee;
}

//===----------------------------------------------------------------------===//
// zado.struct.load_indirect
//===----------------------------------------------------------------------===//

LogicalResult StructLoadIndirectOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  Value container = adaptor.getContainer();
  auto structType = dyn_cast<StructType>(container.getType());
  if (!structType)
    return mlir::emitError(location ? *location : container.getLoc(),
                           "expected !zado.struct operand, not ")
           << container.getType();
  // One parameter operator maps the whole field list from pointer types to their pointees. Since
  // it acts on the list as a value, the container's fields need not be concrete.
  TypedAttr pointees = ParamOperatorAttr::get(POC::variadic_ptrremove_map,
                                              {structType.getFields()});
  // Only the parameter-pack flag is taken over from the container. The two other attributes are
  // passed as null, so whatever the container type has there does not reach the result type.
  inferredReturnTypes.push_back(StructType::get(
      context, pointees, TypedAttr(), structType.getIsParamPack(), TypedAttr()));
  return success();
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

static LogicalResult verifyVariantIndex(Operation *op, VariantType type,
                                        uint32_t index) {
  // Unlike the struct rules, which let parametric structs pass, an unknown list of alternatives is
  // an error here. With three alternatives, index 2 is accepted and 3 is reported as outside [0,
  // 3).
  std::optional<size_t> count = type.getNumElements();
  if (!count)
    return op->emitOpError("variant alternatives are not known: ") << type;
  if (index < *count)
    return success();
  return op->emitOpError("variant index ")
         << index << " is out of bounds in range [0, " << *count << ")";
}

/// Alternative `index` of `type`, which must be one of its alternatives.
static LogicalResult verifyVariantElement(Operation *op, VariantType type,
                                          uint32_t index, Type valueType) {
  // The index is checked first because getElementType below is asked for that very alternative.
  if (failed(verifyVariantIndex(op, type, index)))
    return failure();
  Type element = type.getElementType(index);
  if (element != valueType)
    return op->emitOpError("variant element at index ")
           << index << " expected type " << element
           << " but operand has type " << valueType;
  return success();
}

// The variant type has to be given: the input's type is only one of its alternatives and does not
// determine the others.
void VariantCreateOp::build(OpBuilder &builder, OperationState &state,
                            Type resultType, Value input, uint32_t index) {
  state.addOperands(input);
  state.getOrAddProperties<Properties>().index = builder.getIndexAttr(index);
  state.addTypes(resultType);
}

// Create checks the type going into the variant and get the type coming out, both against the
// alternative at the index.
LogicalResult VariantCreateOp::verify() {
  return verifyVariantElement(*this, getResult().getType(),
                              getAlternative(getIndexAttr()),
                              getInput().getType());
}

LogicalResult VariantGetOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  auto type = dyn_cast<VariantType>(adaptor.getInput().getType());
  IntegerAttr indexAttr = adaptor.getIndexAttr();
  // Fails without a message, even when a location is given; only an index out of bounds is
  // reported below.
  if (!type || !indexAttr)
    return failure();
  uint32_t index = getAlternative(indexAttr);
  std::optional<size_t> count = type.getNumElements();
  if (!count || index >= *count) {
    if (location)
      mlir::emitError(*location, "variant element index ")
          << index << " is out of bounds";
    return failure();
  }
  inferredReturnTypes.push_back(type.getElementType(index));
  return success();
}

// As with zado.struct.extract, the operand and index must be in the state before inference reads
// them, and a failed inference ends the process.
void VariantGetOp::build(OpBuilder &builder, OperationState &state,
                         Value input, uint32_t index) {
  state.addOperands(input);
  state.getOrAddProperties<Properties>().index = builder.getIndexAttr(index);
  SmallVector<Type, 1> types;
  if (failed(inferReturnTypes(builder.getContext(), state.location,
                              Adaptor(ValueRange(input), nullptr,
                                      state.getRawProperties()),
                              types)))
    llvm::report_fatal_error("Failed to infer result type(s): zado.variant.get");
  state.addTypes(types);
}

LogicalResult VariantGetOp::verify() {
  return verifyVariantElement(*this, getInput().getType(),
                              getAlternative(getIndexAttr()),
                              getResult().getType());
}

// The result is a scalar bool whatever the operand, so the operands and properties are not looked
// at; the index is left to the verifier.
LogicalResult VariantIsOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  inferredReturnTypes.push_back(SIMDType::getScalarBool(context));
  return success();
}

void VariantIsOp::build(OpBuilder &builder, OperationState &state, Value input,
                        uint32_t index) {
  state.addOperands(input);
  state.getOrAddProperties<Properties>().index = builder.getIndexAttr(index);
  state.addTypes(SIMDType::getScalarBool(builder.getContext()));
}

// Only the index is checked, as no value of the alternative's type takes part in the test.
LogicalResult VariantIsOp::verify() {
  return verifyVariantIndex(*this, getInput().getType(),
                            getAlternative(getIndexAttr()));
}

//===----------------------------------------------------------------------===//
// zado.return and zado.unreachable
//===----------------------------------------------------------------------===//

LogicalResult ReturnOp::verify() {
  // The return may sit inside nested regions, such as those of structured control flow, so the
  // search climbs to the nearest enclosing function. Its result types are the ones the operands
  // must match.
  Operation *function = (*this)->getParentOp();
  while (function && !isa<FunctionLike>(function))
    function = function->getParentOp();
  if (!function)
    return emitOpError("expected to be nested inside a function");
  SmallVector<Type> results(cast<FunctionLike>(function).getResultTypes());
  return V::verifyOperandTypes(*this, results);
}

bool ReturnOp::isTarget(Operation *op) { return isa<FunctionLike>(op); }

// Control leaves through the exit and takes the operands along as the function's results. This
// goes with isTarget above, which accepts only a function as the operation being left.
void ReturnOp::getSuccessors(ArrayRef<Attribute>,
                             SmallVectorImpl<V::HLCF::ControlFlowSuccessor> &successors) {
  successors.push_back(V::HLCF::ControlFlowSuccessor::toExit(getOperands()));
}

// Control never gets past this operation, so any enclosing operation will do as its target and the
// successor list below stays empty.
bool UnreachableOp::isTarget(Operation *) { return true; }

void UnreachableOp::getSuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<V::HLCF::ControlFlowSuccessor> &) {}

ParseResult UnreachableOp::parse(OpAsmParser &parser, OperationState &result) {
  // Saved before the dictionary is read, so that an error about an attribute points at the start
  // of the dictionary.
  SMLoc attrLoc = parser.getCurrentLocation();
  return failure(
      parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<UnreachableOp>(parser, attrLoc, result));
}

void UnreachableOp::print(OpAsmPrinter &printer) {
  // The flag is written only when it is set.
  SmallVector<StringRef, 1> elided;
  // An absent flag and an explicit false print the same way, so an explicit false is read back as
  // absent. Code that reads the flag should treat the two alike, as value_or(false) does here.
  if (!getIsAfterUnreachableCall().value_or(false))
    elided.push_back("isAfterUnreachableCall");
  printer.printOptionalAttrDict((*this)->getAttrs(), elided);
}

//===----------------------------------------------------------------------===//
// zado.source_loc
//===----------------------------------------------------------------------===//

LogicalResult SourceLocOp::inferReturnTypes(
    MLIRContext *context, std::optional<Location>, ValueRange, DictionaryAttr,
    OpaqueProperties, RegionRange, SmallVectorImpl<Type> &inferredReturnTypes) {
  Type index = IndexType::get(context);
  // The order is line, column, file name and must agree with the result accessors used in
  // getAsmResultNames and with the values getSourceLocValues produces.
  inferredReturnTypes.append({index, index, StringType::get(context)});
  return success();
}

void SourceLocOp::getAsmResultNames(OpAsmSetValueNameFn setNameFn) {
  setNameFn(getLine(), "line");
  setNameFn(getCol(), "col");
  setNameFn(getFileName(), "fileName");
}
