//===- ZADODataInterpretation.cpp - Data operations at compile time -------===//
//
// How the interpreters run the struct, variant, rebind and location
// operations. The compiling interpreter folds most of them (their bodies
// hold no parameters); the frame interpreter gives the results itself, with
// the bound parameters substituted into result types and indices. Field
// addresses and loads through pointers work on the interpreter's memory in
// both.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOInterpretation.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/MathExtras.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::interpretation;

/// The compiling interpreter folds the operation.
static constexpr InterpreterOpHandlers::ExecuteFn kFold = nullptr;

/// The result type of \p op as the frame interpreter sees it.
static Type getSubstitutedResultType(Operation *op, InterpreterBase &interpreter) {
  // Only the first result is looked at, which suits the operations here that build one value. The
  // cast through asFrame means this may be called only from the handlers given to makeHandlers as
  // the frame ones.
  return asFrame(interpreter).substituteType(op->getResult(0).getType());
}

//===----------------------------------------------------------------------===//
// zado.rebind
//===----------------------------------------------------------------------===//

static InterpretResult runRebindInFrame(Operation *op, ArrayRef<Attribute> operands,
                                        const void *, InterpreterBase &interpreter) {
  // A rebind changes no bits: the operand is handed on as it stands once its type is shown to
  // equal the substituted result type. MLIR types are uniqued, so the comparison is one of
  // identity. A null operand, meaning no value is known, ends in the same failure as a wrong type.
  auto value = dyn_cast_or_null<TypedAttr>(operands.front());
  if (!value || value.getType() != getSubstitutedResultType(op, interpreter))
    return fail(op, "type mismatch");
  interpreter.setResults({value});
  return InterpretResult::success();
}

// makeHandlers takes the compiling interpreter's handler first and the frame interpreter's second,
// here and in the other registrations below.
InterpreterOpHandlers RebindOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runRebindInFrame);
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

static InterpretResult runVariantCreateInFrame(Operation *op,
                                               ArrayRef<Attribute> operands,
                                               const void *,
                                               InterpreterBase &interpreter) {
  FrameInterpreter &frame = asFrame(interpreter);
  // An operand that is null or carries no type leaves payload null; the single check on value
  // further down reports it.
  auto payload = dyn_cast_or_null<TypedAttr>(operands.front());
  // A payload whose type still names parameters is no value yet.
  VariantAttr value;
  // Substitution serves as a test here: if replacing the bound parameters leaves the type as it
  // was, nothing in it was waiting to be replaced. Otherwise value stays null and the builder is
  // not asked. The variant type comes from the operation's result, since the payload alone does
  // not tell which alternatives exist.
  if (payload && frame.substituteType(payload.getType()) == payload.getType())
    value = getVariantValue(payload, cast<VariantCreateOp>(op).getIndexValue(),
                            getSubstitutedResultType(op, interpreter));
  // One check covers three cases: no payload, a payload type that substitution would change, and a
  // null answer from getVariantValue. Results are set only after it, so a failed operation leaves
  // none behind.
  if (!value)
    return fail(op, "cannot interpret zado.variant.create");
  interpreter.setResults({value});
  return InterpretResult::success();
}

InterpreterOpHandlers VariantCreateOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runVariantCreateInFrame);
}

static InterpretResult runVariantGetInFrame(Operation *op, ArrayRef<Attribute> operands,
                                            const void *, InterpreterBase &interpreter) {
  auto variant = dyn_cast_or_null<VariantAttr>(operands.front());
  // Only a literal variant will do; a null operand or some other constant fails here.
  if (!variant)
    return fail(op, "input ill formed");
  // The payload is an attribute of its own inside the variant, so it is read out directly. This
  // handler needs neither the frame nor a substituted type.
  interpreter.setResults({variant.getValue()});
  return InterpretResult::success();
}

InterpreterOpHandlers VariantGetOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runVariantGetInFrame);
}

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

static InterpretResult runStructCreateInFrame(Operation *op,
                                              ArrayRef<Attribute> operands,
                                              const void *,
                                              InterpreterBase &interpreter) {
  // Elements are gathered in operand order, which becomes the field order. With no operands the
  // loop does nothing and an empty list goes to getStructValue, so an empty struct takes the same
  // path.
  SmallVector<TypedAttr> elements;
  for (Attribute operand : operands) {
    auto element = dyn_cast_or_null<TypedAttr>(operand);
    // One unknown operand fails the whole operation; a struct with only some fields known is not
    // represented.
    if (!element)
      return fail(op, "can't interpret POP::StructCreateOp");
    elements.push_back(element);
  }
  // The struct type is taken from the operation rather than put together from the operands. The
  // builder may answer null, so its result is tested before being published.
  StructAttr value = getStructValue(elements, getSubstitutedResultType(op, interpreter));
  if (!value)
    return fail(op, "can't interpret POP::StructCreateOp");
  interpreter.setResults({value});
  return InterpretResult::success();
}

InterpreterOpHandlers StructCreateOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runStructCreateInFrame);
}

static InterpretResult runStructExtractInFrame(Operation *op,
                                               ArrayRef<Attribute> operands,
                                               const void *,
                                               InterpreterBase &interpreter) {
  // The index is an attribute of the operation and may be an expression over parameters, so the
  // frame's bindings go in first. Only then can it be expected to be an integer.
  TypedAttr index =
      asFrame(interpreter).substituteTypedAttr(cast<StructExtractOp>(op).getIndex());
  auto constant = dyn_cast_or_null<IntegerAttr>(index);
  if (!constant) {
    std::string printed;
    llvm::raw_string_ostream os(printed);
    // Substitution may give no attribute at all; the message then shows empty quotes instead of
    // printing through a null handle.
    if (index)
      index.print(os);
    return fail(op, ErrorOrSuccess("cannot resolve parametric index '" + printed +
                                   "' to a constant"));
  }
  auto container = dyn_cast_or_null<TypedAttr>(operands.front());
  // The container may be any typed constant, not just a struct literal, so the struct type is read
  // from the constant's type. Both kinds of constant are served further down.
  auto type = container ? dyn_cast<StructType>(container.getType()) : StructType();
  std::optional<SmallVector<Type>> fieldTypes;
  if (type)
    fieldTypes = type.getElementTypes();
  // Reached with no types either because the constant is not of struct type or because its field
  // list is not yet concrete. The bounds check below needs the real count, so it must come after
  // this.
  if (!fieldTypes)
    return fail(op, "cannot extract from unresolved struct type");
  // The index is read as unsigned, so a negative one needs no test of its own: a 64-bit -1 becomes
  // 18446744073709551615 and fails the bounds check.
  uint64_t position = constant.getValue().getZExtValue();
  // A struct with 3 fields accepts 0, 1 and 2; 3 is refused here, before it can index the element
  // list.
  if (position >= fieldTypes->size())
    return fail(op, ErrorOrSuccess("struct extract index " + llvm::Twine(position) +
                                   " is out of bounds for struct with " +
                                   llvm::Twine(fieldTypes->size()) + " elements"));
  TypedAttr field;
  // A struct literal already holds its fields, so one is picked directly. For another constant of
  // struct type, getStructFieldValue supplies the value of the field.
  if (auto literal = dyn_cast<StructAttr>(container))
    field = literal.getElements()[position];
  else
    field = getStructFieldValue(container, position);
  interpreter.setResults({field});
  return InterpretResult::success();
}

InterpreterOpHandlers StructExtractOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runStructExtractInFrame);
}

static InterpretResult runStructReplaceInFrame(Operation *op,
                                               ArrayRef<Attribute> operands,
                                               const void *,
                                               InterpreterBase &interpreter) {
  // Operand 0 is the new field value and operand 1 the struct it goes into; swapping them would
  // make the StructAttr cast fail for most inputs.
  auto value = dyn_cast_or_null<TypedAttr>(operands[0]);
  auto container = dyn_cast_or_null<StructAttr>(operands[1]);
  // Unlike the index of an extract, this one is a plain integer on the operation, so no
  // substitution is needed.
  uint64_t position = cast<StructReplaceOp>(op).getIndex().getZExtValue();
  if (!value || !container || position >= container.getElements().size())
    return fail(op, "input ill formed");
  // Attributes are immutable and shared, so the fields are copied, one entry is overwritten and a
  // new struct is built. Replacing position 1 in (a, b, c) with x gives (a, x, c), while the
  // operand still reads (a, b, c).
  SmallVector<TypedAttr> elements(container.getElements());
  elements[position] = value;
  StructAttr replaced =
      getStructValue(elements, getSubstitutedResultType(op, interpreter));
  if (!replaced)
    return fail(op, "input ill formed");
  interpreter.setResults({replaced});
  return InterpretResult::success();
}

InterpreterOpHandlers StructReplaceOp::getInterpreterHandlers() {
  return makeHandlers(kFold, runStructReplaceInFrame);
}

//===----------------------------------------------------------------------===//
// zado.struct.gep
//===----------------------------------------------------------------------===//

/// The size and ABI alignment of \p type on \p target, when both are known.
static std::optional<std::pair<uint64_t, uint64_t>> getSizeAndAlignment(Type type,
                                                                        TargetInfoAttr target) {
  // Null types and types without the layout interface both give no answer, as does a null target.
  // Callers turn that into a failure of the operation.
  auto layout = dyn_cast_or_null<DataLayoutInterface>(type);
  if (!layout || !target)
    return std::nullopt;
  std::optional<uint64_t> size = layout.getByteSize(target);
  std::optional<uint64_t> alignment = layout.getAlignment(target);
  // A zero alignment counts as unknown because llvm::alignTo, used on the result, needs a nonzero
  // one.
  if (!size || !alignment || *alignment == 0)
    return std::nullopt;
  return std::make_pair(*size, *alignment);
}

/// The address of field \p index of the value of type \p elementType at
/// \p pointer, typed \p resultType. Fields follow one another, each at the
/// next multiple of its alignment; a value that is not a struct is its own
/// only field.
static InterpretResult computeFieldAddress(Operation *op, InterpreterBase &interpreter,
                                           PointerAttr pointer, uint64_t index,
                                           Type elementType, Type resultType) {
  SmallVector<Type> fieldTypes;
  if (auto structType = dyn_cast<StructType>(elementType)) {
    // The count is tested before the types are asked for, so a bad index is reported as such even
    // when the field types cannot be resolved. A struct of unknown count fails here too.
    std::optional<size_t> count = structType.getNumElements();
    if (!count || index >= *count)
      return fail(op, "struct field index out of bounds");
    std::optional<SmallVector<Type>> known = structType.getElementTypes();
    if (!known)
      return fail(op, "struct element types not resolved");
    fieldTypes = std::move(*known);
  } else {
    // For a value that is not a struct, index 0 gives the address of the value itself, at offset
    // 0.
    if (index != 0)
      return fail(op, "struct field index out of bounds");
    fieldTypes.push_back(elementType);
  }

  TargetInfoAttr target = interpreter.getTarget();
  uint64_t offset = 0;
  // Only the fields before the wanted one are walked: round up to the field's alignment, then add
  // its size. With sizes 1, 8, 4 and alignments 1, 8, 4, index 2 goes 0, 1, then 8 + 8 = 16. For
  // index 1 the loop stops at 1, and the rounding after it gives 8.
  for (Type field : ArrayRef(fieldTypes).take_front(index)) {
    auto layout = getSizeAndAlignment(field, target);
    if (!layout)
      return fail(op, "failed to get size/alignment for struct element type");
    offset = llvm::alignTo(offset, layout->second) + layout->first;
  }
  // The wanted field adds only its alignment, but the helper answers both facts or none, so a
  // field of unknown size fails as well. The index was checked above, so the lookup stays in
  // range.
  auto layout = getSizeAndAlignment(fieldTypes[index], target);
  if (!layout)
    return fail(op, "failed to get alignment for struct target element type");
  offset = llvm::alignTo(offset, layout->second);
  // This is address arithmetic only: no memory is read here, and the new pointer carries the
  // result type given by the caller.
  interpreter.setResults(
      {PointerAttr::get(op->getContext(), pointer.getAddr() + int64_t(offset), resultType)});
  return InterpretResult::success();
}

/// The element type of a pointer type; null for other types.
static Type getPointeeType(Type type) {
  auto pointer = dyn_cast<PointerType>(type);
  return pointer ? pointer.getElementType() : Type();
}

static InterpretResult runStructGEP(Operation *op, ArrayRef<Attribute> operands,
                                    const void *, InterpreterBase &interpreter) {
  auto gep = cast<StructGEPOp>(op);
  auto pointer = dyn_cast_or_null<PointerAttr>(operands.front());
  // No substitution takes place in this handler, so an index that is still an expression fails as
  // a non-constant input.
  auto index = dyn_cast<IntegerAttr>(gep.getIndex());
  if (!pointer || !index)
    return fail(op, "non-constant inputs");
  // The pointee comes from the declared type of the pointer operand. A 64-bit index of -1 arrives
  // as 4294967295 and is caught by the bounds check in computeFieldAddress.
  return computeFieldAddress(op, interpreter, pointer,
                             uint32_t(index.getValue().getZExtValue()),
                             getPointeeType(gep.getPointer().getType()),
                             gep.getResult().getType());
}

static InterpretResult runStructGEPInFrame(Operation *op, ArrayRef<Attribute> operands,
                                           const void *, InterpreterBase &interpreter) {
  auto gep = cast<StructGEPOp>(op);
  FrameInterpreter &frame = asFrame(interpreter);
  auto pointer = dyn_cast_or_null<PointerAttr>(operands.front());
  auto index = dyn_cast_or_null<IntegerAttr>(frame.substituteTypedAttr(gep.getIndex()));
  if (!pointer || !index)
    return fail(op, "non-constant inputs");
  // The pointee is read from the pointer value in hand, not from the operation as in runStructGEP,
  // because the declared operand type may still name parameters. The result type comes from the
  // operation and so has to be substituted.
  return computeFieldAddress(op, interpreter, pointer,
                             uint32_t(index.getValue().getZExtValue()),
                             getPointeeType(pointer.getType()),
                             frame.substituteType(gep.getResult().getType()));
}

// Both interpreters get a handler instead of the fold: field offsets depend on the target, which
// computeFieldAddress asks of the interpreter.
InterpreterOpHandlers StructGEPOp::getInterpreterHandlers() {
  return makeHandlers(runStructGEP, runStructGEPInFrame);
}

//===----------------------------------------------------------------------===//
// zado.struct.load_indirect
//===----------------------------------------------------------------------===//

/// The struct of the values the pointer fields of \p operand point to,
/// typed \p resultType.
static InterpretResult loadIndirect(Operation *op, InterpreterBase &interpreter,
                                    Attribute operand, Type resultType) {
  // The operand must be a struct literal, since its elements are taken one by one as the pointers
  // to load through.
  auto pointers = dyn_cast_or_null<StructAttr>(operand);
  if (!pointers)
    return fail(op, "non-constant inputs");
  auto type = dyn_cast<StructType>(resultType);
  std::optional<SmallVector<Type>> fieldTypes;
  if (type)
    fieldTypes = type.getElementTypes();
  // Result field types are needed before any load, as each one tells the memory what type of value
  // to read at its pointer.
  if (!fieldTypes)
    return fail(op, "unknown type list");
  SmallVector<TypedAttr> values;
  for (auto [pointer, fieldType] : llvm::zip(pointers.getElements(), *fieldTypes)) {
    // Pointer i is read as result field i. The first load that fails ends the operation with the
    // loader's own error, and no result is set.
    ErrorOr<TypedAttr> value =
        InterpreterMemory::loadPointerConstant(interpreter, pointer, fieldType);
    if (value.isError())
      return fail(op, value.takeError());
    values.push_back(*value);
  }
  // The loaded values are put together in field order under the result type. An operand without
  // pointers and a result type without fields skip the loop and reach this with an empty list.
  StructAttr loaded = getStructValue(values, type);
  if (!loaded)
    return fail(op, "unknown type list");
  interpreter.setResults({loaded});
  return InterpretResult::success();
}

static InterpretResult runLoadIndirect(Operation *op, ArrayRef<Attribute> operands,
                                       const void *, InterpreterBase &interpreter) {
  return loadIndirect(op, interpreter, operands.front(), op->getResult(0).getType());
}

// Differs from runLoadIndirect only in the result type, which must have the frame's parameters put
// in before its fields can be listed.
static InterpretResult runLoadIndirectInFrame(Operation *op,
                                              ArrayRef<Attribute> operands,
                                              const void *,
                                              InterpreterBase &interpreter) {
  return loadIndirect(op, interpreter, operands.front(),
                      getSubstitutedResultType(op, interpreter));
}

InterpreterOpHandlers StructLoadIndirectOp::getInterpreterHandlers() {
  return makeHandlers(runLoadIndirect, runLoadIndirectInFrame);
}

//===----------------------------------------------------------------------===//
// zado.source_loc
//===----------------------------------------------------------------------===//

/// Line, column and file name: of a call site of the inlined code for a
/// negative count, else of the call that entered the frame \p count levels
/// out from the innermost.
static InterpretResult giveSourceLoc(Operation *op, InterpreterBase &interpreter,
                                     TypedAttr count) {
  auto constant = dyn_cast_or_null<IntegerAttr>(count);
  // A null count, which substitution may produce, and a count that is still an expression both
  // stop here.
  if (!constant)
    return fail(op, "inlineCount must be an integer immediate");
  const APInt &level = constant.getValue();
  SmallVector<Attribute, 3> values;
  // The sign picks the source of the answer: -2 asks getInlinedSourceLoc for level 2 of this
  // operation's own location, while 0 and 2 ask the interpreter for a call on its stack. Zero
  // therefore belongs to the call side. getLimitedValue clamps a very wide integer instead of
  // asserting.
  if (level.isNegative()) {
    values = getSourceLocValues(
        op->getContext(),
        getInlinedSourceLoc(op->getLoc(), level.abs().getLimitedValue()),
        "<unknown inlined location>");
  } else {
    // Stays empty when the interpreter has no call at that level. That is not a failure: the
    // placeholder text goes along for this case, and the operation still gives its results.
    std::optional<Location> loc;
    if (Operation *call = interpreter.getCallOp(level.getLimitedValue()))
      loc = call->getLoc();
    values = getSourceLocValues(op->getContext(), loc,
                                "<unknown location in parameter context>");
  }
  // Unlike the other handlers here, this one publishes several results at once, so their order
  // must match the operation's result list.
  interpreter.setResults(values);
  return InterpretResult::success();
}

static InterpretResult runSourceLoc(Operation *op, ArrayRef<Attribute>, const void *,
                                    InterpreterBase &interpreter) {
  return giveSourceLoc(op, interpreter, cast<SourceLocOp>(op).getInlineCount());
}

static InterpretResult runSourceLocInFrame(Operation *op, ArrayRef<Attribute>,
                                           const void *, InterpreterBase &interpreter) {
  return giveSourceLoc(op, interpreter,
                       asFrame(interpreter).substituteTypedAttr(
                           cast<SourceLocOp>(op).getInlineCount()));
}

// Not folded in either interpreter, because for a count of zero or more the answer depends on the
// calls active at that moment and not on the operation alone.
InterpreterOpHandlers SourceLocOp::getInterpreterHandlers() {
  return makeHandlers(runSourceLoc, runSourceLocInFrame);
}
