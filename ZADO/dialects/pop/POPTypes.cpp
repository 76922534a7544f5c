//===- POPTypes.cpp - The pop types -----------------------------------------===//
//
// Arrays and unions whose shapes may still be parameter expressions, and the
// literal types. Besides their syntax, each type says how large its values
// are on a target, how the interpreter keeps them in memory, and how its
// values are written inside parameter expressions. Registering the types
// also lets zado syntax name the two aggregates ("array", "union").
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPAttrSupport.h"

#include "ZADO/dialects/target/DataLayout.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

namespace Memory = ::V::InterpreterMemory;

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/pop/POPTypes.cpp.inc"

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

ArrayType ArrayType::get(int64_t size, Type elementType) {
  // elementType must not be null, because the context is taken from it. The count is stored as an
  // index-typed integer attribute, the one form of size that getConstantSize can turn back into a
  // number.
  MLIRContext *context = elementType.getContext();
  return get(IntegerAttr::get(IndexType::get(context), size), elementType);
}

// Only the type of the size is checked. A parameter expression passes as well as a number, and the
// number's sign is not looked at, so code that needs a real count, such as getByteSize and
// readFromMemory, tests for both itself.
LogicalResult ArrayType::verify(function_ref<InFlightDiagnostic()> emitError,
                                TypedAttr size, Type elementType) {
  if (!size || !isa<IndexType>(size.getType()))
    return emitError() << "expected size expression to be index type";
  return success();
}

// Empty while the size is still a parameter expression, which callers must rule out before they
// count elements. The sign is kept: a size of -1 comes back as -1 and not as a huge count.
std::optional<int64_t> ArrayType::getConstantSize() const {
  auto size = dyn_cast_or_null<IntegerAttr>(getSize());
  if (!size)
    return std::nullopt;
  return size.getValue().sextOrTrunc(64).getSExtValue();
}

// Puts the type together again from replaced parts: one typed attribute for the size and one
// non-null element type. With parts of another number or kind the result is a null type, not a
// malformed array.
Type ArrayType::rebuildFromSubElements(Type, ArrayRef<Attribute> attrs,
                                       ArrayRef<Type> types) {
  auto size = attrs.size() == 1 ? dyn_cast<TypedAttr>(attrs[0]) : TypedAttr();
  if (!size || types.size() != 1 || !types[0])
    return {};
  return ArrayType::get(size, types[0]);
}

// The size is the count times the element's alloc size, the same stride by which values are
// written and read, so 3 elements with a stride of 8 take 24 bytes and an empty array takes 0.
// There is no answer while the count is an expression or negative, or while the element's own size
// is unknown.
std::optional<uint64_t>
ArrayType::getByteSize(const ::V::TargetInfoAttr &target) const {
  std::optional<int64_t> count = getConstantSize();
  std::optional<uint64_t> stride = getTypeAllocSize(target, getElementType());
  if (!count || *count < 0 || !stride)
    return std::nullopt;
  // A size that does not fit is no size at all.
  uint64_t bytes;
  // The count is known to be non-negative here, so the cast to unsigned keeps its value.
  if (__builtin_mul_overflow(uint64_t(*count), *stride, &bytes))
    return std::nullopt;
  return bytes;
}

// The count plays no part, so an array whose size is still an expression can have an alignment
// although getByteSize has no answer for it.
std::optional<uint64_t>
ArrayType::getAlignment(const ::V::TargetInfoAttr &target) const {
  return getTypeAlignment(target, getElementType());
}

/// The distance between consecutive elements, or the error that there is
/// none.
static ::V::ErrorOr<uint64_t> elementStride(::V::InterpreterBase &interpreter,
                                            ArrayType type) {
  // Stays empty when the interpreter has no target, because a stride depends on the target's data
  // layout. That case and an element type without a known size end in the same error.
  std::optional<uint64_t> stride;
  if (::V::TargetInfoAttr target = interpreter.getTarget())
    stride = getTypeAllocSize(target, type.getElementType());
  if (!stride)
    return ::V::ErrorOrSuccess::staticError("failed to get array element stride");
  return *stride;
}

::V::ErrorOrSuccess ArrayType::writeToMemory(TypedAttr value, int64_t address,
                                             ::V::InterpreterBase &interpreter) const {
  ::V::ErrorOr<uint64_t> stride = elementStride(interpreter, *this);
  if (stride.isError())
    return stride.takeError();
  // A value that is not a constant array, such as an expression still to be evaluated, has no
  // elements to lay out. The error shows the value as it is printed.
  auto array = dyn_cast<POP::ArrayAttr>(value);
  if (!array)
    return ::V::ErrorOrSuccess(llvm::Twine("array not a writeable type, got ") +
                               attrToString(value) + " instead");
  // Element i goes to address + i * stride: with address 64 and stride 8, element 2 lands at 80.
  // The loop follows the value's own elements, not the count in the type. It stops at the first
  // failure, and elements written before that stay in memory.
  for (auto [index, element] : llvm::enumerate(array.getValue())) {
    ::V::ErrorOrSuccess written = Memory::writeAttribute(
        interpreter, address + int64_t(index * *stride), element);
    if (written.isError())
      return written;
  }
  return ::V::ErrorOrSuccess::success();
}

::V::ErrorOr<TypedAttr>
ArrayType::readFromMemory(int64_t address, ::V::InterpreterBase &interpreter) const {
  ::V::ErrorOr<uint64_t> stride = elementStride(interpreter, *this);
  if (stride.isError())
    return stride.takeError();
  // Memory does not record how many elements it holds, so the count has to come from the type.
  // writeToMemory can do without it because the value brings its elements along.
  std::optional<int64_t> count = getConstantSize();
  if (!count || *count < 0)
    return ::V::ErrorOrSuccess::staticError(
        "cannot read an array whose size is not a constant");
  SmallVector<TypedAttr> elements;
  // A count of 0 reads no memory, and the array is then built from an empty list.
  for (int64_t index = 0; index < *count; ++index) {
    ::V::ErrorOr<TypedAttr> element = Memory::readAttribute(
        interpreter, address + index * int64_t(*stride), getElementType());
    if (element.isError())
      return element.takeError();
    elements.push_back(element.get());
  }
  if (auto array = POP::ArrayAttr::getIfValid(getContext(), elements, *this))
    return TypedAttr(array);
  return ::V::ErrorOrSuccess::staticError(
      "cannot read an array whose elements hold no value of its element type");
}

// Writes a constant array as a bracketed list, the form that parseParamValue reads back. When
// false is returned nothing has been printed, so the caller is free to write the value another
// way.
bool ArrayType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  auto array = dyn_cast<POP::ArrayAttr>(value);
  if (!array)
    return false;
  printer << '[';
  printParamExprs(printer, array.getValue());
  printer << ']';
  return true;
}

// There are three outcomes. Without an opening square bracket nothing is consumed and the empty
// result lets the caller try other syntax. Once the bracket is read, a problem is a failure, and
// success means that `value` is set.
OptionalParseResult ArrayType::parseParamValue(AsmParser &parser,
                                               TypedAttr &value) const {
  if (failed(parser.parseOptionalLSquare()))
    return std::nullopt;
  if (!getConstantSize())
    return parser.emitError(parser.getCurrentLocation(),
                            "array attribute expected a concrete size");
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<TypedAttr> elements;
  // An immediate closing bracket is the empty list. It is tried first so that parseParamExprs is
  // not asked for an element that is not there.
  if (failed(parser.parseOptionalRSquare()) &&
      (parseParamExprs(parser, getElementType(), elements) ||
       parser.parseRSquare()))
    return failure();
  // getIfValid is given no means to report anything, so the list is verified first with an emitter
  // placed at its start. A list that does not fit the type thus gets a diagnostic and not just a
  // null value.
  if (failed(POP::ArrayAttr::verify(errorAt(parser, loc), elements, *this)))
    return failure();
  value = POP::ArrayAttr::getIfValid(getContext(), elements, *this);
  return success(bool(value));
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

UnionType UnionType::get(MLIRContext *context, ArrayRef<Type> types) {
  // Each member type is wrapped as a parameter whose type is the type of types, so that the list
  // as a whole is an attribute like any parameter expression. No types at all give an empty list,
  // which still counts as known elements.
  Type typeType = TypeType::get(context);
  SmallVector<TypedAttr> elements;
  for (Type type : types)
    elements.push_back(TypeParamAttr::get(type, typeType));
  return get(ParamListAttr::get(context, elements,
                                ParamListType::get(context, typeType)));
}

// True when the members are given as a list, false while one expression stands for the whole list.
// It does not tell whether each member is itself free of parameters.
bool UnionType::hasKnownElements() const {
  return isa<ParamListAttr>(getElements());
}

// An unknown list and a union without members both give an empty vector. Where the difference
// matters, ask hasKnownElements first, as print does.
SmallVector<Type> UnionType::getElementTypes() const {
  SmallVector<Type> types;
  if (auto list = dyn_cast<ParamListAttr>(getElements()))
    for (TypedAttr element : list.getElements())
      types.push_back(ParamType::getFromParam(element));
  return types;
}

// The member types sit inside the one list attribute, so the separate types handed in are ignored.
Type UnionType::rebuildFromSubElements(Type, ArrayRef<Attribute> attrs,
                                       ArrayRef<Type>) {
  auto elements = attrs.size() == 1 ? dyn_cast<TypedAttr>(attrs[0]) : TypedAttr();
  if (!elements)
    return {};
  return UnionType::get(elements);
}

// Between the angle brackets stands nothing, for a union without members, or a square-bracketed
// expression that gives the whole list, or the member types one by one. The first two are
// recognised by a single token and are tried first; the type list is what remains.
Type UnionType::parse(AsmParser &parser) {
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  if (succeeded(parser.parseOptionalGreater()))
    return get(context, ArrayRef<Type>());
  if (succeeded(parser.parseOptionalLSquare())) {
    TypedAttr elements;
    // The expected type is passed to the expression parser so that the bracketed text is read as a
    // list of types and not as a single type.
    Type listType = ParamListType::get(context, TypeType::get(context));
    if (parseParamExpr(parser, elements, listType) || parser.parseRSquare() ||
        parser.parseGreater())
      return {};
    return get(elements);
  }
  SmallVector<Type> types;
  if (parseTypeOrTypeParamList(parser, types) || parser.parseGreater())
    return {};
  return get(context, types);
}

// Chooses the spelling that parse reads back. The square brackets are what tells an expression for
// the whole list from a member type, so they must not be dropped.
void UnionType::print(AsmPrinter &printer) const {
  if (hasKnownElements()) {
    printer << '<';
    printTypeOrTypeParamList(printer, getElementTypes());
    printer << '>';
    return;
  }
  printer << "<[";
  printParamExpr(printer, getElements());
  printer << "]>";
}

// The strictest member decides: members aligned to 4 and 8 give 8. Starting from 1 keeps the
// result usable as a divisor in getByteSize when there are no members. One member of unknown
// alignment leaves the union's unknown too.
std::optional<uint64_t>
UnionType::getAlignment(const ::V::TargetInfoAttr &target) const {
  uint64_t alignment = 1;
  for (Type element : getElementTypes()) {
    std::optional<uint64_t> elementAlignment = getTypeAlignment(target, element);
    if (!elementAlignment)
      return std::nullopt;
    alignment = std::max(alignment, *elementAlignment);
  }
  return alignment;
}

// Members share the same bytes, so the largest one counts and not the sum. A member of unknown
// size could be the largest, so it leaves the union without a size.
std::optional<uint64_t>
UnionType::getByteSize(const ::V::TargetInfoAttr &target) const {
  uint64_t largest = 0;
  for (Type element : getElementTypes()) {
    std::optional<uint64_t> stride = getTypeAllocSize(target, element);
    if (!stride)
      return std::nullopt;
    largest = std::max(largest, *stride);
  }
  std::optional<uint64_t> alignment = getAlignment(target);
  if (!alignment)
    return std::nullopt;
  // Rounds up to a multiple of the alignment, so that unions laid end to end stay aligned. A
  // largest member of 12 with alignment 8 gives (11 / 8 + 1) * 8 = 16, and 16 stays 16. Zero is
  // handled apart because largest - 1 would wrap around.
  return largest == 0 ? 0 : ((largest - 1) / *alignment + 1) * *alignment;
}

::V::ErrorOrSuccess UnionType::writeToMemory(TypedAttr value, int64_t address,
                                             ::V::InterpreterBase &interpreter) const {
  auto union_ = dyn_cast<UnionAttr>(value);
  if (!union_)
    return ::V::ErrorOrSuccess(llvm::Twine("union not a writeable type, got ") +
                               attrToString(value) + " instead");
  // The payload's own image; the union's bytes beyond it stay as they were.
  return Memory::writeAttribute(interpreter, address, union_.getValue());
}

::V::ErrorOr<TypedAttr>
UnionType::readFromMemory(int64_t, ::V::InterpreterBase &) const {
  // Writing stores just the payload, without noting which member it was, so the bytes alone do not
  // tell with which type to decode them.
  return ::V::ErrorOrSuccess::staticError("cannot read a union-typed value");
}

// The payload may carry its own type in the text, because the union type does not say which of its
// members is held.
bool UnionType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  auto union_ = dyn_cast<UnionAttr>(value);
  if (!union_)
    return false;
  printer << '{';
  printParamExprWithOptionalType(printer, union_.getValue());
  printer << '}';
  return true;
}

OptionalParseResult UnionType::parseParamValue(AsmParser &parser,
                                               TypedAttr &value) const {
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr payload;
  if (parseParamExprWithOptionalType(parser, payload) || parser.parseRBrace())
    return failure();
  // A payload that does not fit the union is reported at the position after the brace and leaves
  // `value` null, which becomes a failure below.
  value = UnionAttr::getChecked(errorAt(parser, loc), getContext(), payload, *this);
  return success(bool(value));
}

//===----------------------------------------------------------------------===//
// Literal types
//===----------------------------------------------------------------------===//

/// Literals keep an 8-byte handle in memory, aligned like a pointer.
static constexpr uint64_t kLiteralHandleBytes = 8;

// Takes the alignment from the target's first pointer spec and falls back to 8 when there is none
// or it says 0. The result is therefore never 0, which matters to code that divides by an
// alignment, as UnionType::getByteSize does.
static uint64_t pointerAlignment(const ::V::TargetInfoAttr &target) {
  const ::V::DataLayout &layout = target.getDataLayout();
  if (layout.pointerSpecs.empty() || layout.pointerSpecs[0].abiAlignment == 0)
    return kLiteralHandleBytes;
  return layout.pointerSpecs[0].abiAlignment;
}

/// A literal in memory is the dialect's handle for it, never its storage
/// address, so memory cannot name host memory and a forged handle is an
/// error, not a dereference.
static ::V::ErrorOrSuccess writeLiteralHandle(TypedAttr value, int64_t address,
                                              ::V::InterpreterBase &interpreter) {
  ::V::ErrorOr<uint8_t *> bytes = Memory::getWritableAddress(
      interpreter, address, kLiteralHandleBytes, Memory::WriteKind::Data);
  if (bytes.isError())
    return bytes.takeError();
  // The pop dialect loaded in the value's context hands out the handle, and readLiteralHandle asks
  // the dialect of its context to resolve it. A handle therefore means something only within the
  // context it was written from.
  auto *dialect = value.getContext()->getLoadedDialect<POPDialect>();
  Memory::storeLittleEndian(llvm::APInt(64, dialect->getLiteralHandle(value)),
                            *bytes, kLiteralHandleBytes);
  return ::V::ErrorOrSuccess::success();
}

// Callers have to tell three results apart: a literal, an error, and a success that holds a null
// attribute.
static ::V::ErrorOr<TypedAttr> readLiteralHandle(MLIRContext *context,
                                                 int64_t address,
                                                 ::V::InterpreterBase &interpreter) {
  ::V::ErrorOr<const uint8_t *> bytes =
      Memory::getReadableAddress(interpreter, address, kLiteralHandleBytes);
  if (bytes.isError())
    return bytes.takeError();
  uint64_t handle =
      Memory::loadLittleEndian(*bytes, kLiteralHandleBytes).getZExtValue();
  // Zero, as found in zero-filled memory, names no literal. It reads as no value and not as an
  // unknown handle.
  if (handle == 0)
    return TypedAttr();
  auto *dialect = context->getLoadedDialect<POPDialect>();
  if (TypedAttr literal = dialect->lookupLiteralHandle(handle))
    return literal;
  return ::V::ErrorOrSuccess(llvm::Twine("unknown literal handle: ") +
                             llvm::Twine(handle));
}

// Both literal types share these models. The size is that of the handle, so a literal takes 8
// bytes however large its number is, and the target influences only the alignment.
#define POP_DEFINE_LITERAL_TYPE_MODELS(Type_)                                  \
  std::optional<uint64_t> Type_::getByteSize(const ::V::TargetInfoAttr &)      \
      const {                                                                  \
    return kLiteralHandleBytes;                                                \
  }                                                                            \
  std::optional<uint64_t> Type_::getAlignment(                                 \
      const ::V::TargetInfoAttr &target) const {                               \
    return pointerAlignment(target);                                           \
  }                                                                            \
  ::V::ErrorOrSuccess Type_::writeToMemory(                                    \
      TypedAttr value, int64_t address, ::V::InterpreterBase &interpreter)     \
      const {                                                                  \
    return writeLiteralHandle(value, address, interpreter);                    \
  }                                                                            \
  ::V::ErrorOr<TypedAttr> Type_::readFromMemory(                               \
      int64_t address, ::V::InterpreterBase &interpreter) const {              \
    return readLiteralHandle(getContext(), address, interpreter);              \
  }

POP_DEFINE_LITERAL_TYPE_MODELS(IntLiteralType)
POP_DEFINE_LITERAL_TYPE_MODELS(FloatLiteralType)

bool IntLiteralType::printParamValue(AsmPrinter &printer, TypedAttr value) const {
  auto literal = dyn_cast<IntLiteralAttr>(value);
  if (!literal)
    return false;
  // Printing as signed keeps negative literals readable: the 8-bit pattern 0xFF comes out as -1
  // and not as 255.
  literal.getValue().print(printer.getStream(), /*isSigned=*/true);
  return true;
}

OptionalParseResult IntLiteralType::parseParamValue(AsmParser &parser,
                                                    TypedAttr &value) const {
  llvm::APInt integer;
  OptionalParseResult parsed = parser.parseOptionalInteger(integer);
  // An absent integer has no result to dereference, so has_value is tested first. `value` is set
  // only after a successful read; absence and failure are passed on to the caller as they are.
  if (parsed.has_value() && succeeded(*parsed))
    value = IntLiteralAttr::getMinimal(getContext(), integer);
  return parsed;
}

//===----------------------------------------------------------------------===//
// Registration and dialect syntax
//===----------------------------------------------------------------------===//

void POPDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/pop/POPTypes.cpp.inc"
      >();
  // Inside zado syntax the aggregates are written by their own keywords.
  auto *zado = getContext()->getOrLoadDialect<ZADODialect>();
  // The parser callback starts right after the keyword, while the printer callback has to write
  // the keyword itself, because the type's own print begins with the angle bracket. Keep the two
  // in step, or printed types will not parse again.
  zado->registerPrettyType(
      "array", [](AsmParser &parser) { return ArrayType::parse(parser); },
      TypeID::get<ArrayType>(), [](AsmPrinter &printer, Type type) {
        printer << "array";
        cast<ArrayType>(type).print(printer);
      });
  zado->registerPrettyType(
      "union", [](AsmParser &parser) { return UnionType::parse(parser); },
      TypeID::get<UnionType>(), [](AsmPrinter &printer, Type type) {
        printer << "union";
        cast<UnionType>(type).print(printer);
      });
}

Type POPDialect::parseType(DialectAsmParser &parser) const {
  SMLoc loc = parser.getCurrentLocation();
  StringRef mnemonic;
  Type type;
  OptionalParseResult parsed = generatedTypeParser(parser, &mnemonic, type);
  // A result, even a failed one, means that the mnemonic was recognised. The type's own parser has
  // then reported what went wrong, so a null type is returned without a second error.
  if (parsed.has_value())
    return type;
  // An empty mnemonic: the keyword read has already said what is missing.
  if (!mnemonic.empty())
    parser.emitError(loc) << "unknown  type `" << mnemonic << "` in dialect `"
                          << getNamespace() << "`";
  return {};
}

// The generated printer fails only for a type it does not know, and MLIR calls this hook with
// types of this dialect, so its result is dropped.
void POPDialect::printType(Type type, DialectAsmPrinter &printer) const {
  (void)generatedTypePrinter(type, printer);
}
