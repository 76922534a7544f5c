//===- DebugInfoTypes.cpp - Types of debuginfo ----------------------------===//
//
// Registration, textual forms and size/alignment queries of the debug-info
// types. A type position inside a debug-info type takes any MLIR type; one of
// another dialect is kept wrapped in `unresolved` until the type conversion
// replaces it, and printed without the wrapper.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::DebugInfo;

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoTypes.cpp.inc"

// The generated list expands to the type classes as template arguments. Registration has to come
// before any of these types is built in a context.
void DebugInfoDialect::registerTypes() {
  addTypes<
#define GET_TYPEDEF_LIST
#include "ZADO/dialects/debuginfo/DebugInfoTypes.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// DIType
//===----------------------------------------------------------------------===//

bool V::DebugInfo::isTokenType(Type type) {
  // Compares the registered name, so the token type's C++ class is not needed here. The type must
  // not be null.
  return type.getAbstractType().getName() == "llvm.token";
}

// Membership goes by dialect, so the `unresolved` wrapper counts as a DIType too, and so does any
// type added to the dialect later. Such a new type reports size and alignment 0 until it gets its
// own case in the two queries below.
bool DIType::classof(Type type) {
  return llvm::isa<DebugInfoDialect>(type.getDialect());
}

// Rounds up to the next multiple and also works for alignments that are no power of two; alignment
// 0 leaves the value as it is. For 33 and 32: (33 + 31) / 32 * 32 = 64.
static uint64_t alignTo(uint64_t value, uint64_t alignment) {
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

/// Size and alignment in bits of a struct laid out member after member; a
/// member of unknown alignment makes the whole layout unknown.
static std::pair<uint64_t, uint32_t> getStructLayout(DIStructType type) {
  ArrayRef<DIMemberType> members = type.getMembers();
  // Alignment 1 marks an empty struct as known: as a member of another struct it adds no bits,
  // whereas alignment 0 would make the outer layout unknown.
  if (members.empty())
    return {0, 1};
  uint64_t size = 0;
  uint32_t align = 1;
  for (DIMemberType member : members) {
    uint32_t memberAlign = member.getAlignInBits();
    // An `unresolved` member ends up here, since it has no case in the queries and reports 0. The
    // resulting {0, 0} spreads outwards through each enclosing struct.
    if (memberAlign == 0)
      return {0, 0};
    // Padding goes in before the member. An 8-bit member followed by a 32-bit one, both naturally
    // aligned, gives 8, then alignTo(8, 32) + 32 = 64.
    size = alignTo(size, memberAlign) + member.getSizeInBits();
    align = std::max(align, memberAlign);
  }
  // Tail padding keeps the elements of an array of this struct aligned, because the array size is
  // just count times element size. A 32-bit member followed by an 8-bit one ends at 40 and is
  // rounded up to 64.
  return {alignTo(size, align), align};
}

// Each case is chosen by its lambda's parameter type. In the basic, pointer and variant cases the
// call must resolve to the concrete class's own accessor; if it reached this method again, it
// would recurse without end. A result of 0 can mean unknown or really empty; the alignment of a
// struct tells the two apart.
uint64_t DIType::getSizeInBits() const {
  return llvm::TypeSwitch<Type, uint64_t>(*this)
      .Case([](DIArrayType type) {
        return type.getElementCount() * type.getElementType().getSizeInBits();
      })
      .Case([](DIVectorType type) {
        return type.getElementCount() * type.getElementType().getSizeInBits();
      })
      .Case([](DIMemberType type) { return type.getType().getSizeInBits(); })
      .Case([](DIBasicType type) { return type.getSizeInBits(); })
      .Case([](DIPointerType type) { return uint64_t(type.getSizeInBits()); })
      .Case([](DIVariantType type) { return type.getSizeInBits(); })
      .Case([](DIStructType type) { return getStructLayout(type).first; })
      .Default([](Type) { return uint64_t(0); });
}

// Arrays and vectors take the alignment of their element, so a vector of four 32-bit elements has
// size 128 but alignment 32. Zero means unknown. For a struct the layout is computed anew on every
// query.
uint32_t DIType::getAlignInBits() const {
  return llvm::TypeSwitch<Type, uint32_t>(*this)
      .Case([](DIArrayType type) {
        return type.getElementType().getAlignInBits();
      })
      .Case([](DIVectorType type) {
        return type.getElementType().getAlignInBits();
      })
      .Case([](DIMemberType type) { return type.getType().getAlignInBits(); })
      .Case([](DIBasicType type) { return type.getAlignInBits(); })
      .Case([](DIPointerType type) { return type.getAlignInBits(); })
      .Case([](DIVariantType type) { return type.getAlignInBits(); })
      .Case([](DIStructType type) { return getStructLayout(type).second; })
      .Default([](Type) { return uint32_t(0); });
}

//===----------------------------------------------------------------------===//
// Parameter forms
//===----------------------------------------------------------------------===//

FailureOr<DIType> V::DebugInfo::parseDITypeParam(AsmParser &parser) {
  Type type;
  if (parser.parseType(type))
    return failure();
  // An explicitly written `unresolved` is already a DIType and is returned as it stands, so `i32`
  // and the wrapped spelling of it give the same parameter.
  if (auto diType = llvm::dyn_cast<DIType>(type))
    return diType;
  return DIType(wrapInUnresolvedType(type));
}

// Inverse of parseDITypeParam: the bare inner type is wrapped again when read back. This loses
// nothing only because wrappers never nest. A null type takes the else branch.
void V::DebugInfo::printDITypeParam(AsmPrinter &printer, DIType type) {
  if (auto unresolved = llvm::dyn_cast_if_present<DIUnresolvedMLIRType>(type))
    printer << unresolved.getType();
  else
    printer << Type(type);
}

// An empty list `()` is valid and gives an empty vector. The first element that fails to parse
// fails the whole list.
FailureOr<SmallVector<DIType>>
V::DebugInfo::parseDITypeListParam(AsmParser &parser) {
  SmallVector<DIType> types;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Paren, [&] {
        FailureOr<DIType> type = parseDITypeParam(parser);
        if (failed(type))
          return failure();
        types.push_back(*type);
        return success();
      }))
    return failure();
  return types;
}

void V::DebugInfo::printDITypeListParam(AsmPrinter &printer,
                                        ArrayRef<DIType> types) {
  printer << '(';
  llvm::interleaveComma(types, printer,
                        [&](DIType type) { printDITypeParam(printer, type); });
  printer << ')';
}

// Accepts the full type or only its body without the dialect prefix, which is the short form that
// printMemberParam writes.
FailureOr<DIMemberType> V::DebugInfo::parseMemberParam(AsmParser &parser) {
  DIMemberType member;
  if (parser.parseCustomTypeWithFallback(member))
    return failure();
  return member;
}

void V::DebugInfo::printMemberParam(AsmPrinter &printer, DIMemberType member) {
  printer.printStrippedAttrOrType(member);
}

FailureOr<SmallVector<DIMemberType>>
V::DebugInfo::parseMemberListParam(AsmParser &parser) {
  SmallVector<DIMemberType> members;
  if (parser.parseCommaSeparatedList(AsmParser::Delimiter::Paren, [&] {
        FailureOr<DIMemberType> member = parseMemberParam(parser);
        if (failed(member))
          return failure();
        members.push_back(*member);
        return success();
      }))
    return failure();
  return members;
}

void V::DebugInfo::printMemberListParam(AsmPrinter &printer,
                                        ArrayRef<DIMemberType> members) {
  printer << '(';
  llvm::interleaveComma(members, printer, [&](DIMemberType member) {
    printMemberParam(printer, member);
  });
  printer << ')';
}

// Takes a bare identifier or a quoted string. The printer adds quotes only where the name could
// not be read back as a keyword, as with a name containing a space.
FailureOr<StringAttr> V::DebugInfo::parseKeywordOrStringAttr(AsmParser &parser) {
  std::string name;
  if (parser.parseKeywordOrString(&name))
    return failure();
  return StringAttr::get(parser.getContext(), name);
}

void V::DebugInfo::printKeywordOrStringAttr(AsmPrinter &printer,
                                            StringAttr name) {
  // Reads the name's value directly, so the name must not be null.
  printer.printKeywordOrString(name.getValue());
}

//===----------------------------------------------------------------------===//
// Builders
//===----------------------------------------------------------------------===//

static DIBasicType getBasic(MLIRContext *context, StringRef name,
                            uint64_t sizeInBits, uint32_t alignInBits,
                            unsigned encoding) {
  return DIBasicType::get(context, StringAttr::get(context, name), sizeInBits,
                          alignInBits, encoding);
}

// The four builders differ only in the DWARF encoding they pass. Types are uniqued in the context,
// so equal arguments give the identical type, while a different name alone gives a distinct one.
DIBasicType DIBasicType::getBool(MLIRContext *context, StringRef name,
                                 uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_boolean);
}

DIBasicType DIBasicType::getUnsigned(MLIRContext *context, StringRef name,
                                     uint64_t sizeInBits,
                                     uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_unsigned);
}

DIBasicType DIBasicType::getSigned(MLIRContext *context, StringRef name,
                                   uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_signed);
}

DIBasicType DIBasicType::getFloat(MLIRContext *context, StringRef name,
                                  uint64_t sizeInBits, uint32_t alignInBits) {
  return getBasic(context, name, sizeInBits, alignInBits,
                  llvm::dwarf::DW_ATE_float);
}

// Applying this twice changes nothing. Only an existing wrapper is passed through; any other
// debug-info type would be wrapped, which is why parseDITypeParam tests for DIType first.
DIUnresolvedMLIRType V::DebugInfo::wrapInUnresolvedType(Type type) {
  if (auto unresolved = llvm::dyn_cast<DIUnresolvedMLIRType>(type))
    return unresolved;
  return DIUnresolvedMLIRType::get(type);
}

DIUnresolvedMLIRType
DIUnresolvedMLIRType::getChecked(function_ref<InFlightDiagnostic()> emitError,
                                 Type type) {
  // Has to precede the verifier, which would reject a wrapper. A nested request thus collapses to
  // the existing type instead of producing an error.
  if (auto unresolved = llvm::dyn_cast<DIUnresolvedMLIRType>(type))
    return unresolved;
  if (failed(verify(emitError, type)))
    return {};
  return get(type);
}

// Calls the verifier and then get, not getChecked, because getChecked would silently collapse a
// nested wrapper where text has to be rejected.
Type DIUnresolvedMLIRType::parse(AsmParser &parser) {
  // Taken before the `<`, so that the nesting error points at the start of the body and not past
  // its end.
  SMLoc loc = parser.getCurrentLocation();
  Type type;
  if (parser.parseLess())
    return {};
  if (parser.parseType(type)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse DebugInfo_DIUnresolvedMLIRType parameter "
                     "'type' which is to be a `Type`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  // Text must not nest wrappers; the verifier says so at the body.
  if (failed(verify([&] { return parser.emitError(loc); }, type)))
    return {};
  return get(type);
}

void DIUnresolvedMLIRType::print(AsmPrinter &printer) const {
  printer << '<' << getType() << '>';
}

// Keeps wrappers one level deep. printDITypeParam removes a single level and parsing restores a
// single level, so a nested wrapper would not survive a round trip.
LogicalResult
DIUnresolvedMLIRType::verify(function_ref<InFlightDiagnostic()> emitError,
                             Type type) {
  if (llvm::isa<DIUnresolvedMLIRType>(type))
    return emitError() << "should not wrap unresolved type in another: "
                       << type;
  return success();
}

//===----------------------------------------------------------------------===//
// vector
//===----------------------------------------------------------------------===//

Type DIVectorType::parse(AsmParser &parser) {
  // Reads forms such as `<4 x f32 {name = "v"}>`. The `x` must stand alone as a keyword: in `4
  // xf32` the token is `xf32` and parsing fails.
  MLIRContext *context = parser.getContext();
  if (parser.parseLess())
    return {};
  FailureOr<uint64_t> count = FieldParser<uint64_t>::parse(parser);
  if (failed(count)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse DebugInfo_DIVectorType parameter "
                     "'elementCount' which is to be a `uint64_t`");
    return {};
  }
  if (parser.parseKeyword("x"))
    return {};
  FailureOr<DIType> elementType = parseDITypeParam(parser);
  if (failed(elementType)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse DebugInfo_DIVectorType parameter "
                     "'elementType' which is to be a `DIType`");
    return {};
  }
  StringAttr name;
  // An empty `{}` skips the loop and leaves the name null, the same as no braces at all; the
  // printer then writes none.
  if (succeeded(parser.parseOptionalLBrace()) &&
      failed(parser.parseOptionalRBrace())) {
    do {
      StringRef key;
      if (parser.parseKeyword(&key)) {
        parser.emitError(parser.getCurrentLocation(),
                         "expected a parameter name in struct");
        return {};
      }
      if (parser.parseEqual())
        return {};
      // The name is null until its first successful parse, so a non-null value here means a
      // repeated key. In `{name = "a", name = "b"}` the second pass fails.
      if (key != "name" || name) {
        parser.emitError(parser.getCurrentLocation(),
                         "duplicate or unknown struct parameter name: ")
            << key;
        return {};
      }
      if (parser.parseAttribute(name)) {
        parser.emitError(parser.getCurrentLocation(),
                         "failed to parse DebugInfo_DIVectorType parameter "
                         "'name' which is to be a `StringAttr`");
        return {};
      }
    } while (succeeded(parser.parseOptionalComma()));
    if (parser.parseRBrace())
      return {};
  }
  if (parser.parseGreater())
    return {};
  // The element type comes before the count here, the reverse of the textual order.
  return DIVectorType::get(context, *elementType, *count, name);
}

void DIVectorType::print(AsmPrinter &printer) const {
  printer << '<' << getElementCount() << " x ";
  printDITypeParam(printer, getElementType());
  // The name is optional, and a null one must be left out because the parser expects a string
  // attribute after `name =`.
  if (getName()) {
    printer << " {name = ";
    printer.printAttribute(getName());
    printer << '}';
  }
  printer << '>';
}

Type DIUnresolvedMLIRType::replaceImmediateSubElements(
    ArrayRef<Attribute>, ArrayRef<Type> replTypes) const {
  // The replacement for the inner type may itself be a wrapper, so it goes through the collapsing
  // helper: replacing `i32` by `unresolved<f32>` gives `unresolved<f32>`, not a nested one. The
  // wrapped type is the only type parameter, hence front().
  return wrapInUnresolvedType(replTypes.front());
}
