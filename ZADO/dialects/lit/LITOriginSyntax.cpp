//===- LITOriginSyntax.cpp - The written forms of origins -----------------===//
//
// Origins have a compact form inside parameter expressions ("{a, b}",
// "*[0,1]", "a->f[]", "(mutcast imm a)", "|set|"), a form preceded by their
// mutability where reference types name them, and the braced member list of
// origin sets. Everything the compact form cannot show is left to the general
// expression syntax, which hands origin values back here through the origin
// type's value hook.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOSyntax.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

//===----------------------------------------------------------------------===//
// Value form
//===----------------------------------------------------------------------===//

/// Whether `origin` has a value form of its own, so that a field or
/// indirection of it can be written after it.
static bool hasValueForm(TypedAttr origin) {
  // A field or indirection prints after its base, so a chain has a value form when its innermost
  // base has one: a->f[] is decided by a.
  if (auto field = dyn_cast<OriginFieldAttr>(origin))
    return hasValueForm(field.getBase());
  if (auto indirect = dyn_cast<IndirectOriginAttr>(origin))
    return hasValueForm(indirect.getBase());
  // Any other kind, such as a positional parameter reference or an any-origin, makes
  // printOriginValue return false and goes to the general syntax.
  return isa<ParamDeclRefAttr, OriginSetUnionAttr, ImplicitOriginRefAttr,
             OriginUnionAttr, OriginMutCastAttr>(origin);
}

// Returns false before anything is written, so the caller can still choose another syntax for the
// same origin. The recursive calls below ignore the result because this one check already covers
// the whole chain of bases.
bool V::ZADO::LIT::printOriginValue(AsmPrinter &printer, TypedAttr origin) {
  if (!hasValueForm(origin))
    return false;
  raw_ostream &os = printer.getStream();
  if (auto ref = dyn_cast<ParamDeclRefAttr>(origin)) {
    printIdentifierOrString(printer, ref.getName());
  } else if (auto setUnion = dyn_cast<OriginSetUnionAttr>(origin)) {
    os << '|';
    // The value between the bars is an origin set, not an origin; parseOriginValue reads it back
    // with the origin set type as the expected type.
    printParamExpr(printer, setUnion.getValue());
    os << '|';
  } else if (auto ref = dyn_cast<ImplicitOriginRefAttr>(origin)) {
    // Depth 0 and index 1 give "*[0,1]". The square brackets matter, because parentheses after the
    // star read back as a positional parameter reference.
    os << "*[" << ref.getDepth() << ',' << ref.getIndex() << ']';
  } else if (auto unionAttr = dyn_cast<OriginUnionAttr>(origin)) {
    os << '{';
    // A union without operands prints as "{}", which parseUnionMembers accepts.
    llvm::interleave(
        unionAttr.getOperands(), os,
        [&](TypedAttr operand) { printParamExpr(printer, operand); }, ", ");
    os << '}';
  } else if (auto cast = dyn_cast<OriginMutCastAttr>(origin)) {
    os << "(mutcast ";
    // The operand carries its own mutability prefix because it differs from that of the cast. The
    // target is not written; the parser takes it from the type expected at that place.
    printOriginWithMutability(printer, cast.getOperand());
    os << ')';
  } else if (auto field = dyn_cast<OriginFieldAttr>(origin)) {
    printOriginValue(printer, field.getBase());
    os << "->";
    printIdentifierOrString(printer, field.getField());
  } else {
    // The checks above leave IndirectOriginAttr as the one kind still possible here. The call must
    // be qualified, since the variable named cast from the earlier condition is still in scope in
    // this branch.
    printOriginValue(printer, llvm::cast<IndirectOriginAttr>(origin).getBase());
    os << "[]";
  }
  return true;
}

/// Two integers separated by ",", then the closing token `close`.
static ParseResult parseDepthAndIndex(AsmParser &parser, uint64_t &depth,
                                      uint64_t &index,
                                      ParseResult (AsmParser::*close)()) {
  // The closing token is a member function pointer, so "(0,1)" and "[0,1]" share this code while
  // each still insists on its own bracket.
  if (parser.parseInteger(depth) || parser.parseComma() ||
      parser.parseInteger(index))
    return failure();
  return (parser.*close)();
}

/// The forms that start with "*": a reference by quoted name, by position,
/// an implicit origin reference, or the unknown origin.
static ParseResult parseStarredOrigin(AsmParser &parser, TypedAttr &result,
                                      OriginType expected) {
  MLIRContext *context = parser.getContext();
  // Taken after the star, which the caller has already consumed, so the error at the end points at
  // the token that fits none of the forms.
  SMLoc loc = parser.getCurrentLocation();
  std::string name;
  if (succeeded(parser.parseOptionalString(&name))) {
    result = ParamDeclRefAttr::getFromString(name, expected);
    return success();
  }
  uint64_t depth, index;
  if (succeeded(parser.parseOptionalLParen())) {
    if (parseDepthAndIndex(parser, depth, index, &AsmParser::parseRParen))
      return failure();
    // Parentheses select a parameter by position: "*(0,1)" is depth 0, index 1. None of the
    // starred forms writes its type, so each takes the expected one.
    result = ParamIndexRefAttr::get(context, depth, index, expected);
    return success();
  }
  if (succeeded(parser.parseOptionalLSquare())) {
    if (parseDepthAndIndex(parser, depth, index, &AsmParser::parseRSquare))
      return failure();
    result = ImplicitOriginRefAttr::get(context, depth, index, expected);
    return success();
  }
  // The general printer writes an unknown value as "*?"; it must read back.
  if (succeeded(parser.parseOptionalQuestion())) {
    result = UnknownAttr::get(context, expected);
    return success();
  }
  return parser.emitError(loc, "unknown origin value");
}

/// The members of a union after its "{": "}" at once, or origins separated
/// by "," and a "}".
static ParseResult parseUnionMembers(AsmParser &parser,
                                     SmallVectorImpl<TypedAttr> &members,
                                     OriginType expected) {
  // Tested before the loop because the loop demands a member first. For the same reason a trailing
  // comma, as in "{a,}", is an error.
  if (succeeded(parser.parseOptionalRBrace()))
    return success();
  do {
    TypedAttr member;
    // Each member is read with the type of the whole union, so a member of another mutability has
    // to be written as a cast.
    if (parseParamExpr(parser, member, expected))
      return failure();
    members.push_back(member);
  } while (succeeded(parser.parseOptionalComma()));
  if (succeeded(parser.parseOptionalRBrace()))
    return success();
  return parser.emitError(parser.getCurrentLocation(),
                          "expected '}' in origin union");
}

// Every path returns success or failure, never an empty optional, so a caller gets no chance to
// try another syntax after this. The result is assigned on success alone.
OptionalParseResult V::ZADO::LIT::parseOriginValue(AsmParser &parser,
                                                   TypedAttr &result,
                                                   OriginType expected) {
  MLIRContext *context = parser.getContext();
  if (succeeded(parser.parseOptionalVerticalBar())) {
    TypedAttr set;
    if (parseParamExpr(parser, set, OriginSetType::get(context)) ||
        parser.parseVerticalBar())
      return failure();
    // A constant set does not stay a set union here: normalising turns it into the union of the
    // set's members, cast to the expected type.
    result = OriginSetUnionAttr::getNormalized(set, expected);
    return success();
  }
  TypedAttr value;
  if (succeeded(parser.parseOptionalStar())) {
    if (parseStarredOrigin(parser, value, expected))
      return failure();
  } else if (succeeded(parser.parseOptionalLBrace())) {
    SmallVector<TypedAttr> members;
    if (parseUnionMembers(parser, members, expected))
      return failure();
    // Normalising may return something other than a union: "{a, a}" loses its duplicate and reads
    // as plain a.
    value = OriginUnionAttr::getNormalized(members, expected);
  } else if (succeeded(parser.parseOptionalLParen())) {
    TypedAttr operand;
    if (parser.parseKeyword("mutcast") ||
        parseOriginWithMutability(parser, operand) || parser.parseRParen())
      return failure();
    // The expected type is the target of the cast. If the operand already has that type no cast is
    // built, so "(mutcast imm a)" where an immutable origin is expected gives a.
    value = castOriginTo(operand, expected);
  } else if (parseParamExpr(parser, value, expected, /*skipTypeHook=*/true)) {
    return failure();
  }
  // Fields and indirections of the value read so far.
  while (value) {
    // Each round wraps the value once, from left to right: "a->f[]" first becomes the field f of
    // a, then the indirection of that field. The projections are normalised, so a suffix on a
    // union or cast moves inside it.
    if (succeeded(parser.parseOptionalArrow())) {
      StringAttr field;
      if (parseStringOrKeywordAttr(parser, field))
        return failure();
      value = getFieldOrigin(value, field);
    } else if (succeeded(parser.parseOptionalLSquare())) {
      // The brackets must be empty; an indirection takes no index.
      if (parser.parseRSquare())
        return failure();
      value = getIndirectOrigin(value);
    } else {
      break;
    }
  }
  result = value;
  return success();
}

//===----------------------------------------------------------------------===//
// Prefixed form
//===----------------------------------------------------------------------===//

void V::ZADO::LIT::printOriginWithMutability(AsmPrinter &printer,
                                             TypedAttr origin) {
  // The common cast from mutable to immutable has a short form: "muttoimm a" instead of "imm
  // (mutcast mut a)". It is used just when both mutabilities are known constants; a cast from or
  // to a parametric mutability takes the general path below.
  if (auto cast = dyn_cast<OriginMutCastAttr>(origin)) {
    OriginType operandType = getDesugaredOriginType(cast.getOperand().getType());
    if (cast.getType().hasMutability(false) && operandType &&
        operandType.hasMutability(true)) {
      printer << "muttoimm ";
      printParamExpr(printer, cast.getOperand());
      return;
    }
  }
  OriginType type = getDesugaredOriginType(origin.getType());
  if (!type) {
    // Not an origin at all: the form without a prefix, a full attribute.
    printer.printAttribute(origin);
    return;
  }
  if (std::optional<bool> isMutable =
          getConstantMutability(type.getIsMutable())) {
    // The prefix fixes the type with which the parser reads the value after it, so it has to come
    // first.
    printer << (*isMutable ? "mut " : "imm ");
  } else {
    // A mutability that is not a constant is written out as an expression, as in "mut=m, a"; the
    // comma marks where that expression ends and the origin begins.
    printer << "mut=";
    printBoolParamExpr(printer, type.getIsMutable());
    printer << ", ";
  }
  printParamExpr(printer, origin);
}

ParseResult V::ZADO::LIT::parseOriginWithMutability(AsmParser &parser,
                                                    TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  OriginType expected;
  // The prefixes "imm", "mut" and "mut=" just choose the expected type and share the final parse,
  // while "muttoimm" and the form without a prefix return on their own.
  if (succeeded(parser.parseOptionalKeyword("imm"))) {
    expected = OriginType::get(context, false);
  } else if (succeeded(parser.parseOptionalKeyword("mut"))) {
    // "mut" starts two forms, so the equals sign must be looked for before the origin itself is
    // read.
    if (succeeded(parser.parseOptionalEqual())) {
      TypedAttr isMutable;
      if (parseBoolParamExpr(parser, isMutable) || parser.parseComma())
        return failure();
      expected = OriginType::get(isMutable);
    } else {
      expected = OriginType::get(context, true);
    }
  } else if (succeeded(parser.parseOptionalKeyword("muttoimm"))) {
    TypedAttr operand;
    // The operand is read as mutable because the keyword states its mutability before the cast.
    // The cast is then normalised, so for a union it ends up on each operand.
    if (parseParamExpr(parser, operand, OriginType::get(context, true)))
      return failure();
    result = castOriginToMutability(operand, false);
    return success();
  } else {
    // Without a keyword this is the counterpart of the printer's fallback: a full attribute that
    // brings its own type. An attribute without a type is rejected at its first token.
    SMLoc loc = parser.getCurrentLocation();
    Attribute attr;
    if (parser.parseAttribute(attr))
      return failure();
    result = dyn_cast<TypedAttr>(attr);
    if (!result)
      return parser.emitError(loc, "invalid kind of attribute specified");
    return success();
  }
  return parseParamExpr(parser, result, expected);
}

//===----------------------------------------------------------------------===//
// Origin sets
//===----------------------------------------------------------------------===//

static void printOriginSetElement(AsmPrinter &printer, TypedAttr origin) {
  OriginType type = getDesugaredOriginType(origin.getType());
  // Members of a set carry their mutability one by one, since a set type has none. A parametric
  // one is written in parentheses, "(m) a", unlike the "mut=m, a" of the prefixed form, so no
  // comma of the prefix appears between members.
  std::optional<bool> isMutable =
      type ? getConstantMutability(type.getIsMutable()) : std::nullopt;
  if (isMutable) {
    printer << (*isMutable ? "mut" : "imm");
  } else {
    printer << '(';
    if (type)
      printBoolParamExpr(printer, type.getIsMutable());
    printer << ')';
  }
  printer << ' ';
  printParamExpr(printer, origin);
}

static ParseResult parseOriginSetElement(AsmParser &parser,
                                         TypedAttr &result) {
  MLIRContext *context = parser.getContext();
  OriginType type;
  if (succeeded(parser.parseOptionalKeyword("mut"))) {
    type = OriginType::get(context, true);
  } else if (succeeded(parser.parseOptionalKeyword("imm"))) {
    type = OriginType::get(context, false);
  } else {
    TypedAttr isMutable;
    if (parser.parseLParen() || parseBoolParamExpr(parser, isMutable) ||
        parser.parseRParen())
      return failure();
    // The mutability in parentheses becomes part of the type with which the member is read, just
    // as the two keywords do.
    type = OriginType::get(isMutable);
  }
  return parseParamExpr(parser, result, type);
}

void V::ZADO::LIT::printOriginSetBody(AsmPrinter &printer,
                                      ArrayRef<TypedAttr> origins) {
  printer << '{';
  llvm::interleave(
      origins, printer.getStream(),
      [&](TypedAttr origin) { printOriginSetElement(printer, origin); }, ", ");
  printer << '}';
}

/// The members after the "{".
static ParseResult parseOriginSetMembers(AsmParser &parser,
                                         SmallVectorImpl<TypedAttr> &origins) {
  // The list parser below needs at least one element, so "{}" has to be caught first.
  if (succeeded(parser.parseOptionalRBrace()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        TypedAttr origin;
        if (parseOriginSetElement(parser, origin))
          return failure();
        // Members are collected as written, neither sorted nor deduplicated; that is left to the
        // builder of the set. After a failure the vector may hold the members read before the
        // error.
        origins.push_back(origin);
        return success();
      }))
    return failure();
  return parser.parseRBrace();
}

OptionalParseResult
V::ZADO::LIT::parseOptionalOriginSetBody(AsmParser &parser,
                                         SmallVectorImpl<TypedAttr> &origins) {
  // An empty optional means that nothing was consumed and the caller may try another syntax. Once
  // the brace is read, an error is a real failure.
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  return parseOriginSetMembers(parser, origins);
}

ParseResult
V::ZADO::LIT::parseOriginSetBody(AsmParser &parser,
                                 SmallVectorImpl<TypedAttr> &origins) {
  if (failed(parser.parseOptionalLBrace()))
    return parser.emitError(parser.getCurrentLocation(), "expected a '{'");
  return parseOriginSetMembers(parser, origins);
}

// A null attribute counts as empty. The value is not desugared, and a set expression that is not a
// constant set gives false, even if it might later turn out empty.
bool V::ZADO::LIT::isEmptyOriginSet(Attribute value) {
  if (!value)
    return true;
  auto set = dyn_cast<OriginSetAttr>(value);
  return set && set.getOperands().empty();
}
