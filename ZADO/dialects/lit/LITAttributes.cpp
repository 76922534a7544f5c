//===- LITAttributes.cpp - Text forms of the lit attributes ---------------===//
//
// The generated attribute classes, their registration in table order, and the
// hand-written bodies of the attribute syntax: what follows each mnemonic.
// Readers of normalising classes build through the normalising builders, so
// text reads back in the canonical form the compiler builds.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/support/ir/TrailingType.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/TypeSwitch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#include "ZADO/dialects/lit/LITEnums.cpp.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/lit/LITAttributes.cpp.inc"

// The included list expands to the class names as template arguments. MLIR refuses to build an
// attribute whose class is not registered, so this has to run before any lit attribute is created.
// It belongs in this file because registration needs the complete storage classes, which the
// include above defines.
void LITDialect::registerAttributes() {
  addAttributes<
#define GET_ATTRDEF_LIST
#include "ZADO/dialects/lit/LITAttributes.cpp.inc"
      >();
}

// The generated parser reads the mnemonic and hands over to the parse method of the matching
// class, together with the type that the context supplies. That type may be null, and each class
// decides whether it is required, optional or ignored.
Attribute LITDialect::parseAttribute(DialectAsmParser &parser,
                                     Type type) const {
  StringRef mnemonic;
  Attribute result;
  OptionalParseResult parsed =
      generatedAttributeParser(parser, &mnemonic, type, result);
  // A value is present whenever the mnemonic was known, even if the body then failed to parse. In
  // that case result is null and the error has been reported, so returning here avoids a second,
  // misleading "unknown attribute" message.
  if (parsed.has_value())
    return result;
  parser.emitError(parser.getCurrentLocation(), "unknown attribute `")
      << mnemonic << "` in dialect `" << getNamespace() << "`";
  return {};
}

// The generated printer writes the mnemonic and then calls print of the class. An empty print body
// below therefore means that the mnemonic stands alone, and the matching parse must not expect a
// body either.
void LITDialect::printAttribute(Attribute attr,
                                DialectAsmPrinter &printer) const {
  (void)generatedAttributePrinter(attr, printer);
}

//===----------------------------------------------------------------------===//
// Shared reading steps
//===----------------------------------------------------------------------===//

/// The given type of a class that requires one, checked before any of the
/// body is read; null after a report.
template <typename T>
static T checkGivenType(AsmParser &parser, Type given) {
  // Callers must test the result before they build, and stop without a message of their own on
  // null. The report points at the position just after the mnemonic, since the given type comes
  // without a location.
  return V::checkTrailingType<T>(parser, parser.getCurrentLocation(), given);
}

/// After the reader of a parameter failed with its own message: the
/// "failed to parse" message of that parameter.
static void reportParameter(AsmParser &parser, StringRef attrName,
                            StringRef param, StringRef cppType) {
  // This adds a second error after the reader's own one. It is placed where the reader stopped,
  // which need not be where the parameter began.
  parser.emitError(parser.getCurrentLocation(), "failed to parse ")
      << attrName << " parameter '" << param << "' which is to be a `"
      << cppType << "`";
}

/// An attribute of class `T`, written in the generic syntax.
template <typename T>
static ParseResult parseAttrOf(AsmParser &parser, T &result,
                               StringRef attrName, StringRef param,
                               StringRef cppType) {
  // The typed overload of parseAttribute also fails, with its own message, when the attribute read
  // is not a T. Syntax errors and wrong kinds thus both reach the report below.
  if (succeeded(parser.parseAttribute(result)))
    return success();
  reportParameter(parser, attrName, param, cppType);
  return failure();
}

static ParseResult parseCount(AsmParser &parser, uint64_t &result,
                              StringRef attrName, StringRef param) {
  if (succeeded(parser.parseInteger(result)))
    return success();
  reportParameter(parser, attrName, param, "size_t");
  return failure();
}

// The type used by the classes that may be written without one. MLIR leaves a trailing none type
// out when it prints a typed attribute, so reading a missing type as none restores the same
// attribute.
static Type getNoneType(MLIRContext *context) {
  return mlir::NoneType::get(context);
}

//===----------------------------------------------------------------------===//
// Notes and plain values
//===----------------------------------------------------------------------===//

Attribute DenseResourceElementsArrayAttr::parse(AsmParser &parser, Type) {
  SmallVector<DenseResourceElementsAttr> values;
  // Tells a bad element from a bad bracket or comma. Only a failed element adds the parameter
  // message; for the list punctuation the list parser's own error is enough.
  bool elementFailed = false;
  if (parser.parseCommaSeparatedList(
          AsmParser::Delimiter::Square, [&]() -> ParseResult {
            DenseResourceElementsAttr value;
            if (parser.parseAttribute(value)) {
              elementFailed = true;
              return failure();
            }
            values.push_back(value);
            return success();
          })) {
    if (elementFailed)
      reportParameter(parser, "LIT_DenseResourceElementsArrayAttr", "value",
                      "::llvm::ArrayRef<DenseResourceElementsAttr>");
    return {};
  }
  // Empty square brackets are accepted and give an empty array.
  return get(parser.getContext(), values);
}

void DenseResourceElementsArrayAttr::print(AsmPrinter &printer) const {
  printer << '[';
  llvm::interleaveComma(getValue(), printer, [&](DenseResourceElementsAttr v) {
    printer.printAttribute(v);
  });
  printer << ']';
}

Type UnboundMLIROperationAttr::getType() const {
  return getNoneType(getContext());
}

Attribute UnpackedAttr::parse(AsmParser &parser, Type type) {
  TypedAttr value;
  if (parser.parseLess() || parseParamExprWithOptionalType(parser, value) ||
      parser.parseComma())
    return {};
  // Exactly one of the two words must follow. The optional test consumes nothing and reports
  // nothing when it fails, so pos can still be read next, and any other word is reported as an
  // error there.
  bool isKeyword = succeeded(parser.parseOptionalKeyword("kw"));
  if (!isKeyword && parser.parseKeyword("pos"))
    return {};
  if (parser.parseGreater())
    return {};
  return get(parser.getContext(), value, isKeyword,
             type ? type : getNoneType(parser.getContext()));
}

// The kind is written for positional values too, because the parser has no default for it.
void UnpackedAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprWithOptionalType(printer, getValue());
  printer << ", " << (getIsKeyword() ? "kw" : "pos") << '>';
}

// There is no body, and a given type is ignored, since getType derives the type from the context
// alone.
Attribute EllipsisAttr::parse(AsmParser &parser, Type) {
  return get(parser.getContext());
}

void EllipsisAttr::print(AsmPrinter &) const {}

Type EllipsisAttr::getType() const { return EllipsisType::get(getContext()); }

Attribute ModuleAttr::parse(AsmParser &parser, Type type) {
  // The module type is the whole content of the attribute, so without it there is nothing to build
  // and null is returned after the report.
  if (auto module = checkGivenType<ModuleType>(parser, type))
    return get(module);
  return {};
}

void ModuleAttr::print(AsmPrinter &) const {}

// Unlike ModuleAttr, this accepts a missing type, which becomes none, and any other type is taken
// as given without a check of its kind.
Attribute UnresolvedAliasValueAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(),
             type ? type : getNoneType(parser.getContext()));
}

void UnresolvedAliasValueAttr::print(AsmPrinter &) const {}

//===----------------------------------------------------------------------===//
// Function metadata
//===----------------------------------------------------------------------===//

FnMetadataAttr FnMetadataAttr::get(MLIRContext *context,
                                   uint64_t numImplicitOriginDecls,
                                   TypedAttr captureOrigins,
                                   bool isNestedOriginExclusivityCheckingDisabled) {
  // Callers may pass null for "no captures". Replacing it here gives both spellings the same
  // uniqued attribute and lets print hand the captures to isEmptyOriginSet without a null test.
  if (!captureOrigins)
    captureOrigins = getEmptyOriginSet(context);
  // The call is qualified with Base because this function hides the inherited get and has the same
  // parameters; an unqualified call would recurse without end.
  return Base::get(context, numImplicitOriginDecls, captureOrigins,
                   isNestedOriginExclusivityCheckingDisabled);
}

/// A flag as the integer reader reads one bit: true, false, 1 or 0.
static ParseResult parseFlag(AsmParser &parser, bool &result) {
  // The keywords are tried first because an optional keyword that does not match leaves the input
  // untouched for the integer reader.
  if (succeeded(parser.parseOptionalKeyword("true"))) {
    result = true;
    return success();
  }
  if (succeeded(parser.parseOptionalKeyword("false"))) {
    result = false;
    return success();
  }
  // The location is kept before the number is consumed, so that the range error points at the
  // number and not at the token after it.
  SMLoc loc = parser.getCurrentLocation();
  uint64_t value;
  if (parser.parseInteger(value))
    return failure();
  // Only 0 and 1 fit a flag: 2 is rejected here instead of being turned into true by the
  // assignment below.
  if (value > 1)
    return parser.emitError(loc, "integer value too large");
  result = value;
  return success();
}

// Three forms are read: the count alone, the count with the captures, and the count with captures
// and flag. The flag is found by position, so it can only follow written captures.
Attribute FnMetadataAttr::parse(AsmParser &parser, Type) {
  MLIRContext *context = parser.getContext();
  uint64_t count;
  TypedAttr captures;
  bool flag = false;
  if (parser.parseLess() ||
      parseCount(parser, count, "LIT_FnMetadataAttr", "numImplicitOriginDecls"))
    return {};
  if (succeeded(parser.parseOptionalComma())) {
    if (parseParamExpr(parser, captures, OriginSetType::get(context)))
      return {};
    // Without a second comma parseFlag is not called, and flag keeps its initial false. With a
    // comma, a flag has to follow.
    if (succeeded(parser.parseOptionalComma()) && parseFlag(parser, flag)) {
      reportParameter(parser, "LIT_FnMetadataAttr",
                      "isNestedOriginExclusivityCheckingDisabled", "bool");
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  // If only the count was written, captures is still null here, and get puts in the empty origin
  // set.
  return get(context, count, captures, flag);
}

void FnMetadataAttr::print(AsmPrinter &printer) const {
  printer << '<' << getNumImplicitOriginDecls();
  bool flag = getIsNestedOriginExclusivityCheckingDisabled();
  // Defaults are left out. With a count of 2, no captures and a false flag, only the 2 is printed.
  // If the flag is set, the empty capture set is written as well, because the parser would
  // otherwise read true in the place of the captures.
  if (flag || !isEmptyOriginSet(getCaptureOrigins())) {
    printer << ", ";
    printParamExpr(printer, getCaptureOrigins());
  }
  // A false flag is never written; the parser starts from false, so leaving it out reads back the
  // same.
  if (flag)
    printer << ", true";
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Origins
//===----------------------------------------------------------------------===//

AnyOriginAttr AnyOriginAttr::getWithMutability(MLIRContext *context,
                                               bool isMutable) {
  // Mutability is not stored in the attribute itself but belongs to its OriginType, so choosing it
  // means choosing the type.
  return get(OriginType::get(context, isMutable));
}

ComptimeOriginAttr ComptimeOriginAttr::getWithMutability(MLIRContext *context,
                                                         bool isMutable) {
  return get(OriginType::get(context, isMutable));
}

// Nothing follows the mnemonic: mutability arrives with the given type, which is why a missing or
// different type is an error and has no default.
Attribute AnyOriginAttr::parse(AsmParser &parser, Type type) {
  if (auto origin = checkGivenType<OriginType>(parser, type))
    return get(origin);
  return {};
}
void AnyOriginAttr::print(AsmPrinter &) const {}

Attribute ComptimeOriginAttr::parse(AsmParser &parser, Type type) {
  if (auto origin = checkGivenType<OriginType>(parser, type))
    return get(origin);
  return {};
}
void ComptimeOriginAttr::print(AsmPrinter &) const {}

Attribute StaticOriginAttr::parse(AsmParser &parser, Type type) {
  if (auto origin = checkGivenType<OriginType>(parser, type))
    return get(parser.getContext(), origin);
  return {};
}
void StaticOriginAttr::print(AsmPrinter &) const {}

// The operands are read without angle brackets around them. The type test stands first in the
// condition below, so a bad type stops the reader before it touches the list and leaves a single
// report.
Attribute OriginUnionAttr::parse(AsmParser &parser, Type type) {
  auto origin = checkGivenType<OriginType>(parser, type);
  SmallVector<TypedAttr> operands;
  if (!origin || parseParamValueList(parser, operands))
    return {};
  // The text may name a union that is not in normal form, so the attribute returned need not be an
  // OriginUnionAttr.
  return getNormalized(operands, origin);
}

void OriginUnionAttr::print(AsmPrinter &printer) const {
  // No bracket opens this body, so the space is what separates the operand list from the mnemonic.
  printer << ' ';
  printParamValueList(printer, getOperands());
}

/// "<" and a typed attribute, reported as parameter `param` of `attrName`.
static ParseResult parseTypedOperand(AsmParser &parser, TypedAttr &result,
                                     StringRef attrName, StringRef param) {
  // Only the attribute is read here. The opening bracket or the comma before it has already been
  // consumed by the caller.
  return parseAttrOf(parser, result, attrName, param, "TypedAttr");
}

// A given type is ignored, because an equality has the type i1 whatever it compares.
Attribute OriginEqAttr::parse(AsmParser &parser, Type) {
  TypedAttr lhs, rhs;
  if (parser.parseLess() ||
      parseTypedOperand(parser, lhs, "OriginEqAttr", "lhs") ||
      parser.parseComma() ||
      parseTypedOperand(parser, rhs, "OriginEqAttr", "rhs") ||
      parser.parseGreater())
    return {};
  return get(lhs, rhs);
}

// Both sides are printed as full attributes that carry their own types, since the i1 result type
// says nothing about the type of the operands.
void OriginEqAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getLhs());
  printer << ", ";
  printer.printAttribute(getRhs());
  printer << '>';
}

Type OriginEqAttr::getType() const {
  return IntegerType::get(getContext(), 1);
}

Attribute OriginMutCastAttr::parse(AsmParser &parser, Type type) {
  auto origin = checkGivenType<OriginType>(parser, type);
  TypedAttr operand;
  if (!origin || parser.parseLess() ||
      parseTypedOperand(parser, operand, "OriginMutCastAttr", "operand") ||
      parser.parseGreater())
    return {};
  // The given type is the target of the cast; the operand brings its own type in its text.
  return castOriginTo(operand, origin);
}

void OriginMutCastAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getOperand());
  printer << '>';
}

// The given type is checked but not passed on: getNormalized derives the result type from the
// base. The order of base, comma and field must match print.
Attribute OriginFieldAttr::parse(AsmParser &parser, Type type) {
  TypedAttr base;
  StringAttr field;
  if (!checkGivenType<OriginType>(parser, type) || parser.parseLess() ||
      parseTypedOperand(parser, base, "OriginFieldAttr", "base") ||
      parser.parseComma() ||
      parseAttrOf(parser, field, "OriginFieldAttr", "field", "StringAttr") ||
      parser.parseGreater())
    return {};
  return getNormalized(base, field);
}

void OriginFieldAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getBase());
  printer << ", ";
  printer.printAttribute(getField());
  printer << '>';
}

Attribute IndirectOriginAttr::parse(AsmParser &parser, Type type) {
  TypedAttr base;
  if (!checkGivenType<OriginType>(parser, type) || parser.parseLess() ||
      parseTypedOperand(parser, base, "IndirectOriginAttr", "base") ||
      parser.parseGreater())
    return {};
  // As with a field, the result type comes from the base, and the given type only has to be an
  // OriginType.
  return getNormalized(base);
}

void IndirectOriginAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getBase());
  printer << '>';
}

Attribute ImplicitOriginRefAttr::parse(AsmParser &parser, Type type) {
  auto origin = checkGivenType<OriginType>(parser, type);
  // Both numbers stay uninitialised until parseCount succeeds. The chained condition returns on
  // the first failure, so get is reached only after both have been read.
  uint64_t depth, index;
  if (!origin || parser.parseLess() ||
      parseCount(parser, depth, "ImplicitOriginRefAttr", "depth") ||
      parser.parseComma() ||
      parseCount(parser, index, "ImplicitOriginRefAttr", "index") ||
      parser.parseGreater())
    return {};
  return get(parser.getContext(), depth, index, origin);
}

void ImplicitOriginRefAttr::print(AsmPrinter &printer) const {
  printer << '<' << getDepth() << ", " << getIndex() << '>';
}

Attribute OriginSetAttr::parse(AsmParser &parser, Type type) {
  auto setType = checkGivenType<OriginSetType>(parser, type);
  SmallVector<TypedAttr> origins;
  // The brackets are read here and written in print, while the body helpers handle only what lies
  // between them. An origin set thus needs both pairs to stay in step.
  if (!setType || parser.parseLess() || parseOriginSetBody(parser, origins) ||
      parser.parseGreater())
    return {};
  return getNormalized(origins, setType);
}

void OriginSetAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printOriginSetBody(printer, getOperands());
  printer << '>';
}

// Two types are involved: the given one is the origin type of the result, while the operand is
// read against the origin set type. Because the parser supplies that type itself, print does not
// have to write it.
Attribute OriginSetUnionAttr::parse(AsmParser &parser, Type type) {
  auto origin = checkGivenType<OriginType>(parser, type);
  TypedAttr set;
  if (!origin || parser.parseLess() ||
      parseParamExpr(parser, set, OriginSetType::get(parser.getContext())) ||
      parser.parseGreater())
    return {};
  return getNormalized(set, origin);
}

void OriginSetUnionAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExpr(printer, getValue());
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Struct values and packs
//===----------------------------------------------------------------------===//

Attribute LITStructAttr::parse(AsmParser &parser, Type type) {
  // The struct type is required and is checked before the opening bracket. It is handed to
  // getFolded with the entries, and is not worked out from the fields.
  auto structType = checkGivenType<LIT::StructType>(parser, type);
  if (!structType || parser.parseLess())
    return {};
  SmallVector<StructFieldEntry> entries;
  if (parser.parseCommaSeparatedList(
          AsmParser::Delimiter::Braces, [&]() -> ParseResult {
            std::string name;
            Type fieldType;
            TypedAttr value;
            // The field type has to be read before the value, because parseParamExpr takes it as
            // the expected type. A name may be quoted, so fields whose names are not plain
            // identifiers can be written too.
            if (parser.parseKeywordOrString(&name) ||
                parseOptionalColonIndexType(parser, fieldType) ||
                parser.parseEqual() ||
                parseParamExpr(parser, value, fieldType))
              return failure();
            // The value goes first in the entry although the name is read first.
            entries.push_back(
                {value, StringAttr::get(parser.getContext(), name)});
            return success();
          }) ||
      parser.parseGreater())
    return {};
  // The entries are handed over in the order written, and the result is whatever getFolded makes
  // of them, so callers should not assume a LITStructAttr.
  return getFolded(parser.getContext(), entries, structType);
}

// Mirrors the reader: name, optional type, equals sign and value, inside braces within angle
// brackets. The type is written by printOptionalColonType and must stay in step with
// parseOptionalColonIndexType, which decides what a missing type means.
void LITStructAttr::print(AsmPrinter &printer) const {
  printer << "<{";
  llvm::interleaveComma(getFields(), printer, [&](const StructFieldEntry &e) {
    printer.printKeywordOrString(e.name.getValue());
    printOptionalColonType(printer, e.value.getType());
    printer << " = ";
    printParamExpr(printer, e.value);
  });
  printer << "}>";
}

Attribute LIT::StructExtractAttr::parse(AsmParser &parser, Type type) {
  TypedAttr value;
  StringAttr field;
  if (parser.parseLess() || parseParamExprWithOptionalType(parser, value) ||
      parser.parseComma() ||
      parseAttrOf(parser, field, "LIT_StructExtractAttr", "field",
                  "StringAttr") ||
      parser.parseGreater())
    return {};
  // The type of the extracted field is optional and falls back to none. If the struct value
  // written in the text is already known, folding can return the field's value, so text with an
  // extraction may read back as another kind of attribute.
  return getFolded(parser.getContext(), value, field,
                   type ? type : getNoneType(parser.getContext()));
}

void LIT::StructExtractAttr::print(AsmPrinter &printer) const {
  printer << '<';
  // The struct value is printed with its own optional type, since the trailing type of the
  // attribute describes the extraction and not the struct.
  printParamExprWithOptionalType(printer, getStructValue());
  printer << ", ";
  printer.printAttribute(getField());
  printer << '>';
}

Attribute RefPackAttr::parse(AsmParser &parser, Type type) {
  auto packType = checkGivenType<RefPackType>(parser, type);
  if (!packType)
    return {};
  // Kept from before the opening bracket, so that a complaint from verify points at the start of
  // the body and not behind its end.
  SMLoc bodyLoc = parser.getCurrentLocation();
  SmallVector<TypedAttr> values;
  if (parser.parseLess())
    return {};
  // A closing bracket straight after the opening one ends an empty pack. Otherwise parseValues
  // reads the values against the pack type, and the closing bracket is then required.
  if (failed(parser.parseOptionalGreater()) &&
      (parseValues(parser, values, packType) || parser.parseGreater()))
    return {};
  // Values and pack type can each be well formed and still not fit together. Checking them here
  // turns such text into an ordinary parse error; plain get treats invalid parameters as a
  // programming error and asserts on them in builds with assertions.
  if (failed(verify([&] { return parser.emitError(bodyLoc); }, values,
                    packType)))
    return {};
  return get(parser.getContext(), values, packType);
}

void RefPackAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printParamExprs(printer, getValues());
  printer << '>';
}
