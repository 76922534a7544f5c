//===- ZADOSIMDLiterals.cpp - Literals of SIMD elements and sugar kinds ---===//
//
// Integers are read at the width the literal needs and must survive the trip
// to the DType's width and back; floats are quoted decimal text converted to
// the DType's format; index lanes are signed 64-bit numbers and the other
// 64-bit kinds unsigned ones.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSIMDLiterals.h"

#include "llvm/ADT/SmallString.h"

using namespace mlir;
using namespace V::ZADO;

namespace {
// Parses and prints single SIMD elements as text, and parses the sugar kind keyword. The DType is
// first sorted into one of five literal classes, and parser and printer both switch on that class,
// so a change to the text form of a class has to be made on both sides. The optional parser
// separates a missing literal from an invalid one; the required parser builds on it, reports the
// missing case and appends the element on success.
enum class LiteralClass { Integer, Float, Bool, Index, Unsigned64 };
} // namespace

// Sorts by code range, and the order of the tests matters: the high bit marks integers, then 64 to
// 127 are floats, and Bool and Index are picked out of what is left. Code 0x81 is an Integer and
// 70 a Float. Any other low code is treated as an unsigned 64-bit number.
static LiteralClass classify(DType dtype) {
  if (dtype.code & 0x80)
    return LiteralClass::Integer;
  if (dtype.code > 63)
    return LiteralClass::Float;
  if (dtype.code == DTypeCodes::Bool)
    return LiteralClass::Bool;
  if (dtype.code == DTypeCodes::Index)
    return LiteralClass::Index;
  return LiteralClass::Unsigned64;
}

/// The literal's value at the DType's width, when it fits there.
static ParseResult fitInteger(AsmParser &parser, SMLoc loc, DType dtype,
                              const llvm::APInt &value,
                              SIMDElementValue &result) {
  unsigned width = unsigned(getDTypeBitWidth(dtype));
  bool isSigned = isSignedIntegerDType(dtype);
  // The literal is brought to the DType's width and back, and a difference shows that bits were
  // lost. 200 for a signed 8-bit DType becomes 0xC8, which widens back to -56 and is rejected; for
  // an unsigned 8-bit DType it comes back as 200 and is kept.
  llvm::APInt converted =
      isSigned ? value.sextOrTrunc(width) : value.zextOrTrunc(width);
  llvm::APInt back = isSigned ? converted.sextOrTrunc(value.getBitWidth())
                              : converted.zextOrTrunc(value.getBitWidth());
  // A negative literal has no unsigned value, although its bits may survive
  // the trip (-1 read as two bits would become 3).
  if (back != value || (!isSigned && value.isNegative())) {
    SmallString<32> text;
    // A negative literal is printed with its sign even for an unsigned DType, so the message shows
    // the number the user wrote.
    value.toString(text, 10, /*Signed=*/isSigned || value.isNegative());
    return parser.emitError(loc, "integer value doesn't fit into ")
           << width << " bits: " << text;
  }
  result = SIMDElementValue(converted, dtype.code);
  return success();
}

static ParseResult convertFloat(AsmParser &parser, SMLoc loc, DType dtype,
                                StringRef text, SIMDElementValue &result) {
  const llvm::fltSemantics *semantics = dtypes::getDTypeFloatSemantics(dtype);
  if (!semantics)
    return parser.emitError(loc, "unknown float semantics for type");
  llvm::APFloat value(*semantics);
  auto status = value.convertFromString(text, llvm::APFloat::rmNearestTiesToEven);
  if (!status) {
    // An llvm::Error must be consumed before it is dropped. Its text is replaced by the parser's
    // own diagnostic, which carries the source location.
    llvm::consumeError(status.takeError());
    return parser.emitError(loc, "failed to parse floating point value");
  }
  // Rounding is accepted, so "0.1" takes the nearest representable value. Other status flags, such
  // as overflow or underflow, are errors: "1e400" does not fit a 64-bit double and is refused with
  // the value it turned into.
  if (*status & ~llvm::APFloat::opInexact) {
    SmallString<32> rendered;
    value.toString(rendered);
    return parser.emitError(loc, "cannot convert ")
           << text << " to " << stringifyDTypeKeyword(dtype) << ": got "
           << rendered;
  }
  result = SIMDElementValue(value.bitcastToAPInt(), dtype.code);
  return success();
}

OptionalParseResult V::ZADO::parseOptionalSIMDElement(AsmParser &parser,
                                                      DType dtype,
                                                      SIMDElementValue &result) {
  // Taken before anything is consumed, so that later diagnostics point at the start of the
  // literal.
  SMLoc loc = parser.getCurrentLocation();
  switch (classify(dtype)) {
  case LiteralClass::Integer: {
    llvm::APInt value;
    OptionalParseResult parsed = parser.parseOptionalInteger(value);
    // Absence and failure are both passed on unchanged; in the failure case the parser has already
    // reported the error.
    if (!parsed.has_value() || failed(*parsed))
      return parsed;
    return fitInteger(parser, loc, dtype, value, result);
  }
  case LiteralClass::Float: {
    std::string text;
    // A float must be a quoted string. A bare number such as 1.5 counts as absent and is left
    // unconsumed for the caller.
    if (failed(parser.parseOptionalString(&text)))
      return std::nullopt;
    return convertFloat(parser, loc, dtype, text, result);
  }
  case LiteralClass::Bool:
    for (bool value : {true, false})
      if (succeeded(parser.parseOptionalKeyword(value ? "true" : "false"))) {
        result = SIMDElementValue(llvm::APInt(1, value), dtype.code);
        return success();
      }
    return std::nullopt;
  case LiteralClass::Index: {
    int64_t value;
    OptionalParseResult parsed = parser.parseOptionalInteger(value);
    // `result` is written after a successful parse, so on absence or failure it keeps its earlier
    // value.
    if (parsed.has_value() && succeeded(*parsed))
      result = SIMDElementValue(llvm::APInt(64, value, /*isSigned=*/true),
                                dtype.code);
    return parsed;
  }
  case LiteralClass::Unsigned64: {
    uint64_t value;
    OptionalParseResult parsed = parser.parseOptionalInteger(value);
    if (parsed.has_value() && succeeded(*parsed))
      result = SIMDElementValue(llvm::APInt(64, value), dtype.code);
    return parsed;
  }
  }
  return std::nullopt;
}

ParseResult
V::ZADO::parseSIMDElement(AsmParser &parser, DType dtype,
                          SmallVectorImpl<SIMDElementValue> &elements) {
  SIMDElementValue element;
  OptionalParseResult parsed = parseOptionalSIMDElement(parser, dtype, element);
  // Absence is an error here because the element is required, and the message names the literal
  // form the DType expects.
  if (!parsed.has_value()) {
    switch (classify(dtype)) {
    case LiteralClass::Float:
      return parser.emitError(parser.getCurrentLocation(), "expected string");
    case LiteralClass::Bool:
      return parser.emitError(parser.getCurrentLocation(),
                              "expected 'true' or 'false' for bool literal");
    default:
      return parser.emitError(parser.getCurrentLocation(),
                              "expected integer value");
    }
  }
  // The diagnostic was already emitted when the literal was read, so none is added. `elements` is
  // left unchanged on failure.
  if (failed(*parsed))
    return failure();
  elements.push_back(element);
  return success();
}

void V::ZADO::printSIMDElement(llvm::raw_ostream &os,
                               const SIMDElementValue &element, DType dtype) {
  const llvm::APInt &payload = element.payload;
  switch (classify(dtype)) {
  case LiteralClass::Integer:
    payload.print(os, isSignedIntegerDType(dtype));
    return;
  case LiteralClass::Float:
    // Only a payload of exactly the format's width can be handed to APFloat. Otherwise control
    // leaves the switch and the bits are printed as a plain unsigned number.
    if (const llvm::fltSemantics *semantics =
            dtypes::getDTypeFloatSemantics(dtype);
        semantics &&
        payload.getBitWidth() == llvm::APFloat::getSizeInBits(*semantics)) {
      SmallString<32> text;
      llvm::APFloat(*semantics, payload).toString(text);
      os << '"' << text << '"';
      return;
    }
    break;
  case LiteralClass::Bool:
    os << (payload.getZExtValue() == 1 ? "true" : "false");
    return;
  case LiteralClass::Index:
    // Index prints signed and the remaining 64-bit kinds print unsigned, matching how each is
    // parsed: 64 set bits give -1 here and 18446744073709551615 below.
    os << payload.sextOrTrunc(64).getSExtValue();
    return;
  case LiteralClass::Unsigned64:
    break;
  }
  os << payload.zextOrTrunc(64).getZExtValue();
}

FailureOr<SugarKind> V::ZADO::parseSugarKind(AsmParser &parser) {
  // Saved before parsing, because an unknown word is consumed before it is reported.
  SMLoc loc = parser.getCurrentLocation();
  std::string text;
  if (failed(parser.parseOptionalKeywordOrString(&text)))
    return parser.emitError(
        loc, "expected keyword for What kind of sugar a SugarAttr was formed "
             "from");
  // The text is looked up the same way whether it came as a bare keyword or a quoted string.
  if (std::optional<SugarKind> kind = symbolizeSugarKind(text))
    return *kind;
  return parser.emitError(loc, "expected one of [aibuiltin, preserved, "
                               "member_alias, alias] for What kind of sugar a "
                               "SugarAttr was formed from, got: ")
         << text;
}
