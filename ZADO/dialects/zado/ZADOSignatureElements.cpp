//===- ZADOSignatureElements.cpp - Elements of signatures with pog lists --===//
//
// Markers, per-parameter metadata and body constraints inside signature
// lists, and the generator form that carries them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSignatureElements.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;

// Reads and prints signature lists in which parameters are mixed with the markers '+ | * ?' and
// may end in a brace group of body constraints. On the way in, SignatureElements gathers parallel
// arrays with one entry per parameter while SignatureMarkers notes how many parameters preceded a
// marker; build() then turns those counts into passing kinds and a single PogListAttr. On the way
// out, SignatureMarkerPrinter recovers the markers from the points where the passing kind changes,
// so its two hooks must be called in index order. The position of a marker in this array is the
// index used by seen, position and hasSeen.
static constexpr char kMarkers[4] = {'+', '|', '*', '?'};

//===----------------------------------------------------------------------===//
// Markers
//===----------------------------------------------------------------------===//

OptionalParseResult SignatureMarkers::parseOptionalMarker() {
  SMLoc loc = parser.getCurrentLocation();
  // `*"name"` is a quoted parameter name, not the keyword-only marker.
  const char *text = loc.getPointer();
  // Looks at the raw source text because a star that has been consumed as a token cannot be handed
  // back to the parser.
  if (text && text[0] == '*' && text[1] == '"') {
    // The parameter is counted before it has been read, so a later marker sees it in its position.
    // A caller that then finds something other than a parameter must call uncount().
    ++count;
    return std::nullopt;
  }
  int marker = -1;
  if (succeeded(parser.parseOptionalPlus()))
    marker = 0;
  else if (succeeded(parser.parseOptionalVerticalBar()))
    marker = 1;
  else if (succeeded(parser.parseOptionalStar()))
    marker = 2;
  else if (succeeded(parser.parseOptionalQuestion()))
    marker = 3;
  if (marker < 0) {
    ++count;
    return std::nullopt;
  }
  // A marker may stand once per signature: a second one would overwrite the recorded position and
  // shift the boundaries of the groups.
  if (seen[marker]) {
    parser.emitError(loc, "only one '") << kMarkers[marker]
                                        << "' allowed in signature";
    return failure();
  }
  // Markers must come in the order of kMarkers, so finding one with a higher index already seen is
  // an error. Reading '|' (1) after '*' (2) reports that '*' cannot precede '|'. This order keeps
  // the recorded positions from decreasing, which the unsigned subtractions in getPassingKinds
  // depend on.
  for (int later = marker + 1; later < 4; ++later) {
    if (!seen[later])
      continue;
    parser.emitError(loc, "'") << kMarkers[later] << "' cannot precede '"
                               << kMarkers[marker] << "' in signature";
    return failure();
  }
  seen[marker] = true;
  // Stores the number of parameters read so far, not the element index. In "a, +, b, |, c, *, d"
  // the positions become 1 for '+', 2 for '|' and 3 for '*', and count ends at 4.
  position[marker] = count;
  return success();
}

// Splits the counted parameters into five consecutive groups and appends one kind for each member.
// For "a, +, b, |, c, *, d" the counts are inferred 1, positional 2 - 1 = 1, keyword 4 - 3 = 1,
// implicit 0 and either 4 - 3 = 1, giving inferred, pos, pos_or_kw, kw. The appends must keep this
// order, since the result is matched to the parameters by index.
void SignatureMarkers::getPassingKinds(SmallVectorImpl<uint32_t> &kinds) const {
  unsigned inferred = seen[0] ? position[0] : 0;
  unsigned positional = seen[1] ? position[1] - inferred : 0;
  // Keyword-only parameters run up to '?' when it was seen, and otherwise to the end of the list.
  unsigned keywordEnd = seen[3] ? position[3] : count;
  unsigned keyword = seen[2] ? keywordEnd - position[2] : 0;
  unsigned implicit = seen[3] ? count - position[3] : 0;
  // Whatever no marker claims may be passed either way, so a list without markers is entirely
  // pos_or_kw.
  unsigned either = count - inferred - positional - keyword - implicit;
  kinds.append(inferred, uint32_t(PassingKind::inferred));
  kinds.append(positional, uint32_t(PassingKind::pos));
  kinds.append(either, uint32_t(PassingKind::pos_or_kw));
  kinds.append(keyword, uint32_t(PassingKind::kw));
  kinds.append(implicit, uint32_t(PassingKind::implicit));
}

// The marker texts are copied into the printer's own strings, so the references passed in need not
// outlive this call. The stream is held by reference and must stay alive as long as the printer.
SignatureMarkerPrinter SignatureMarkerPrinter::init(
    raw_ostream &os, unsigned numElements,
    std::function<PassingKind(unsigned)> kindOf, bool omitLonePositional,
    StringRef positionalMarker, StringRef inferredMarker) {
  SignatureMarkerPrinter printer(os);
  printer.numElements = numElements;
  printer.kindOf = std::move(kindOf);
  printer.omitLonePositional = omitLonePositional;
  printer.positionalMarker = positionalMarker.str();
  printer.inferredMarker = inferredMarker.str();
  return printer;
}

// A null list gives a count of 0. Then beforeElement returns before it calls kindOf, so the lambda
// never queries the null list.
SignatureMarkerPrinter SignatureMarkerPrinter::initForPogList(raw_ostream &os,
                                                              PogListAttr list) {
  unsigned count = list ? list.getPogs().size() : 0;
  return init(
      os, count, [list](unsigned index) { return list.getPassingKindAt(index); },
      /*omitLonePositional=*/false, "|", "+");
}

// Compares the kind of this element with that of the one before and writes the markers that
// separate them. The kinds inferred, pos, pos_or_kw, kw produce nothing, "+, ", "|, " and "*, " in
// turn. The cases fall through because one step can cross several boundaries: from inferred
// straight to kw both '+' and '*' are written.
void SignatureMarkerPrinter::beforeElement(unsigned index) {
  if (numElements == 0)
    return;
  PassingKind kind = kindOf(index);
  if (kind == state)
    return;
  switch (state) {
  case PassingKind::inferred:
    // At index 0 the inferred state is only the initial value and no inferred parameter has been
    // printed, so there is no group for the marker to close.
    if (index > 0)
      os << inferredMarker << ", ";
    [[fallthrough]];
  case PassingKind::pos:
    // The state test separates a real positional group from control falling through out of the
    // inferred case. With omitLonePositional, a positional group made of the first element alone
    // goes without its marker.
    if (state == PassingKind::pos && !(index == 1 && omitLonePositional))
      os << positionalMarker << ", ";
    [[fallthrough]];
  case PassingKind::pos_or_kw:
    if (kind == PassingKind::implicit)
      os << "?, ";
    else if (kind == PassingKind::kw)
      os << "*, ";
    break;
  // In the order that getPassingKinds produces, only implicit parameters can follow keyword-only
  // ones, so the marker here is fixed.
  case PassingKind::kw:
    os << "?, ";
    break;
  case PassingKind::implicit:
    break;
  }
  state = kind;
}

// '+' and '|' stand after the group they describe, so a list that ends inside such a group needs a
// closing marker. A single pos element prints as "a, |", which parses back with position 1 and one
// positional parameter. '*' and '?' stand before their groups and have already been written. With
// omitLonePositional a one-element list stays bare.
void SignatureMarkerPrinter::afterElement(unsigned index) {
  if (index + 1 != numElements || (index == 0 && omitLonePositional))
    return;
  if (state == PassingKind::inferred)
    os << ", " << inferredMarker;
  else if (state == PassingKind::pos)
    os << ", " << positionalMarker;
}

//===----------------------------------------------------------------------===//
// Per-parameter pieces
//===----------------------------------------------------------------------===//

ParseResult V::ZADO::parseVariadicKind(AsmParser &parser,
                                       VariadicKind &variadic) {
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  // Without a keyword the caller's value is left as it was, so it has to be initialized before the
  // call.
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  std::optional<VariadicKind> kind = symbolizeVariadicKind(keyword);
  // The keyword is already consumed here, so an unknown one must be an error and cannot be left
  // for the next parser.
  if (!kind)
    return parser.emitError(loc, "expected variadic kind, got: ") << keyword;
  variadic = *kind;
  return success();
}

void V::ZADO::printVariadicKind(AsmPrinter &printer, VariadicKind variadic,
                                char separator) {
  if (variadic == VariadicKind::not_vararg)
    return;
  printer << separator << stringifyVariadicKind(variadic);
}

// For these two kinds the written convention is recorded apart, as the pack convention, while the
// argument itself is given an in-memory one.
static bool isPackVariadic(VariadicKind variadic) {
  return variadic == VariadicKind::pos_vararg ||
         variadic == VariadicKind::pack_vararg;
}

// Accepts nothing, a convention, a convention and a variadic kind joined by '|', or a variadic
// kind alone. The convention defaults to read; variadic and packConvention are written only when
// the text calls for it, so the caller supplies their starting values.
ParseResult V::ZADO::parseConventionAndVariadic(AsmParser &parser,
                                                uint32_t &convention,
                                                VariadicKind &variadic,
                                                uint32_t &packConvention) {
  convention = uint32_t(ArgConvention::read);
  SMLoc loc = parser.getCurrentLocation();
  StringRef keyword;
  if (failed(parser.parseOptionalKeyword(&keyword)))
    return success();
  constexpr uint32_t readMem = uint32_t(ArgConvention::read_mem);
  constexpr uint32_t ownedInMem = uint32_t(ArgConvention::owned_in_mem);
  if (std::optional<ArgConvention> parsed = symbolizeArgConvention(keyword)) {
    convention = uint32_t(*parsed);
    if (succeeded(parser.parseOptionalVerticalBar())) {
      if (parseVariadicKind(parser, variadic))
        return failure();
      // The convention as written moves to packConvention, and the argument's own becomes read_mem
      // unless it is owned_in_mem. For example, a written read with pack_vararg yields
      // packConvention read and convention read_mem, while owned_in_mem sets both to owned_in_mem.
      if (isPackVariadic(variadic)) {
        packConvention = convention;
        if (convention != ownedInMem)
          convention = readMem;
      }
    }
    return success();
  }
  // A variadic kind alone is treated as if read had been written before it, which gives a pack the
  // same pair of read and read_mem.
  if (std::optional<VariadicKind> kind = symbolizeVariadicKind(keyword)) {
    variadic = *kind;
    if (isPackVariadic(variadic)) {
      packConvention = uint32_t(ArgConvention::read);
      convention = readMem;
    }
    return success();
  }
  return parser.emitError(loc, "expected convention|variadicness, got: ")
         << keyword;
}

void V::ZADO::printConventionAndVariadic(AsmPrinter &printer,
                                         uint32_t convention,
                                         VariadicKind variadic) {
  if (convention == 0 && variadic == VariadicKind::not_vararg)
    return;
  // The read convention is what the parser assumes when none is written, so it is left out and the
  // variadic kind then follows a space and not a '|'.
  if (convention != uint32_t(ArgConvention::read)) {
    printer << ' ';
    if (std::optional<ArgConvention> known = symbolizeArgConvention(convention))
      printer << stringifyArgConvention(*known);
    printVariadicKind(printer, variadic, '|');
    return;
  }
  printVariadicKind(printer, variadic, ' ');
}

ParseResult V::ZADO::parseOptionalArgName(AsmParser &parser, StringAttr &name) {
  std::string text;
  // An absent name becomes an empty StringAttr and not a null one, so on success name can be used
  // without a null test. Once a string has been read, the colon is mandatory.
  if (failed(parser.parseOptionalString(&text))) {
    name = StringAttr::get(parser.getContext(), "");
    return success();
  }
  if (parser.parseColon())
    return failure();
  name = StringAttr::get(parser.getContext(), text);
  return success();
}

ParseResult
V::ZADO::parseOptionalConstraintList(AsmParser &parser,
                                     SmallVectorImpl<ConstraintAttr> &list) {
  if (failed(parser.parseOptionalLBrace()))
    return success();
  // The list form used here reads at least one element, so empty braces are not accepted; printers
  // leave the braces out when there are no constraints.
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        ConstraintAttr constraint;
        if (parser.parseCustomAttributeWithFallback(constraint))
          return failure();
        list.push_back(constraint);
        return success();
      }))
    return failure();
  return parser.parseRBrace();
}

void V::ZADO::printConstraintList(
    AsmPrinter &printer, ArrayRef<ConstraintAttr> constraints,
    function_ref<Attribute(Attribute)> substitute) {
  llvm::interleave(
      constraints, printer,
      [&](ConstraintAttr constraint) {
        Attribute shown = constraint;
        // A substitution that yields null keeps the constraint as it stands, so no entry
        // disappears from the list.
        if (substitute)
          if (Attribute rewritten = substitute(constraint))
            shown = rewritten;
        // Stripped only through the concrete class: a plain `Attribute`
        // would print with its dialect prefix.
        if (auto typed = dyn_cast<ConstraintAttr>(shown))
          printer.printStrippedAttrOrType(typed);
        else
          printer.printAttribute(shown);
      },
      ", ");
}

ParseResult V::ZADO::parseOptionalDefaultValue(AsmParser &parser,
                                               TypedAttr &value,
                                               Type expectedType) {
  // Without '=' the value is left untouched, and a null value is how the absence of a default is
  // represented.
  if (failed(parser.parseOptionalEqual()))
    return success();
  Type type;
  // The type has to be settled before the expression, because parseParamExpr reads the expression
  // against it.
  if (parseOptionalColonTypeOr(parser, type, expectedType))
    return failure();
  return parseParamExpr(parser, value, type);
}

void V::ZADO::printDefaultValue(AsmPrinter &printer, TypedAttr value,
                                Type declaredType) {
  if (!value)
    return;
  printer << " = ";
  // The type is written only when it differs from the declared one, which the reader passes along
  // as the expected type.
  if (value.getType() != declaredType) {
    printer << ':';
    printZADOType(printer, value.getType());
    printer << ' ';
  }
  printParamExpr(printer, value);
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

PogListAttr PogListAttr::getFromSignature(
    MLIRContext *context, ArrayRef<StringAttr> names,
    ArrayRef<uint32_t> passingKinds, std::optional<uint32_t> packConvention,
    ArrayRef<VariadicKind> variadicKinds, ArrayRef<TypedAttr> defaults,
    ArrayRef<SmallVector<ConstraintAttr>> constraints,
    ArrayRef<ConstraintAttr> bodyConstraints) {
  SmallVector<PogMetadataAttr> pogs;
  // The names decide how many pogs there are, and the other arrays may be shorter. With three
  // names and one passing kind, the last two become pos_or_kw; missing entries elsewhere mean
  // not_vararg, no default value and no constraints.
  for (auto [index, name] : llvm::enumerate(names)) {
    ArrayRef<ConstraintAttr> own;
    if (index < constraints.size())
      own = constraints[index];
    pogs.push_back(PogMetadataAttr::get(
        context, name,
        index < passingKinds.size() ? PassingKind(passingKinds[index])
                                    : PassingKind::pos_or_kw,
        index < variadicKinds.size() ? variadicKinds[index]
                                     : VariadicKind::not_vararg,
        index < defaults.size() ? defaults[index] : TypedAttr(), own));
  }
  // byref_error fills the field when there is no pack convention, the same initial value that
  // SignatureElements uses.
  return PogListAttr::get(
      context, pogs, bodyConstraints,
      packConvention.value_or(uint32_t(ArgConvention::byref_error)));
}

namespace {
/// What one list of signature elements collects while it is read.
struct SignatureElements {
  explicit SignatureElements(AsmParser &parser) : markers(parser) {}

  SignatureMarkers markers;
  // This array and the three after it grow together in readMetadata, so one index names the same
  // parameter in all four.
  SmallVector<StringAttr> names;
  SmallVector<VariadicKind> variadics;
  SmallVector<TypedAttr> defaults;
  SmallVector<SmallVector<ConstraintAttr>> constraints;
  SmallVector<ConstraintAttr> bodyConstraints;
  // Set as soon as the opening brace of the group is read; from then on a further element is an
  // error.
  bool bodyDone = false;
  uint32_t packConvention = uint32_t(ArgConvention::byref_error);

  /// The element's shared beginning: rejects elements after the body
  /// constraints, reads a marker or the body-constraint group. True when the
  /// element was one of those (or failed, in `failed`).
  bool readNonParameter(AsmParser &parser, bool &failed) {
    failed = false;
    // Tested before the marker is read, so that a marker after the body constraints is rejected
    // just like a parameter.
    if (bodyDone) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected '>' after body constraints");
      failed = true;
      return true;
    }
    if (OptionalParseResult marker = markers.parseOptionalMarker();
        marker.has_value()) {
      // The qualified name is needed because the parameter of this method hides the function
      // mlir::failed.
      failed = ::mlir::failed(*marker);
      return true;
    }
    if (succeeded(parser.parseOptionalLBrace())) {
      // parseOptionalMarker counted the brace group as a parameter. For "a, {c}" the count goes
      // from 2 back to 1; without this the passing kinds would outnumber the names.
      markers.uncount();
      bodyDone = true;
      failed = parser.parseCommaSeparatedList([&]() -> ParseResult {
                 ConstraintAttr constraint;
                 if (parser.parseCustomAttributeWithFallback(constraint))
                   return ::mlir::failure();
                 bodyConstraints.push_back(constraint);
                 return ::mlir::success();
               }) ||
               parser.parseRBrace();
      return true;
    }
    return false;
  }

  /// The metadata after a parameter's declaration or type.
  ParseResult readMetadata(AsmParser &parser, Type type, StringAttr name,
                           uint32_t packOnVariadic) {
    // The order is fixed: variadic kind, default value, then constraints, which is also the order
    // the printers write. Nothing is appended until the three have parsed, so a failure cannot
    // leave the arrays with different lengths.
    VariadicKind variadic = VariadicKind::not_vararg;
    TypedAttr defaultValue;
    SmallVector<ConstraintAttr> own;
    if (parseVariadicKind(parser, variadic) ||
        parseOptionalDefaultValue(parser, defaultValue, type) ||
        parseOptionalConstraintList(parser, own))
      return ::mlir::failure();
    // The caller decides what a pack records: read for parameter declarations and read_mem for
    // function argument types. If several packs occur, the value is simply set again.
    if (isPackVariadic(variadic))
      packConvention = packOnVariadic;
    names.push_back(name);
    variadics.push_back(variadic);
    defaults.push_back(defaultValue);
    constraints.push_back(std::move(own));
    return ::mlir::success();
  }

  PogListAttr build(MLIRContext *context) const {
    SmallVector<uint32_t> kinds;
    markers.getPassingKinds(kinds);
    return PogListAttr::getFromSignature(context, names, kinds, packConvention,
                                         variadics, defaults, constraints,
                                         bodyConstraints);
  }
};
} // namespace

/// The name up to its first backquote: the name a pog takes by default.
static StringRef getPlainName(StringRef name) {
  return name.take_until([](char c) { return c == '`'; });
}

ParseResult
V::ZADO::parseParamDeclSignature(AsmParser &parser,
                                 SmallVectorImpl<ParamDeclAttr> &decls,
                                 PogListAttr &pogList) {
  MLIRContext *context = parser.getContext();
  SignatureElements elements(parser);
  ParamDeclArrayAttr inputs;
  auto parseElement = [&](AsmParser &, ParamDeclAttr &decl) -> ParseResult {
    // A null declaration together with success tells parseParamDecls that this element was a
    // marker or the constraint group, and nothing is appended for it.
    decl = {};
    bool failed;
    if (elements.readNonParameter(parser, failed))
      return ::mlir::failure(failed);
    std::string written;
    bool bracketed = succeeded(parser.parseOptionalLSquare());
    if (bracketed && (parser.parseString(&written) || parser.parseRSquare()))
      return ::mlir::failure();
    if (parseParamDecl(parser, decl))
      return ::mlir::failure();
    // The pog's name comes from one of three places: the bracketed string if written, the empty
    // name once '?' (index 3) has been seen, or else the declared name up to its first backquote.
    StringRef pogName =
        bracketed ? StringRef(written)
        : elements.markers.hasSeen(3) ? StringRef()
                                      : getPlainName(decl.getName().getValue());
    return elements.readMetadata(parser, decl.getType(),
                                 StringAttr::get(context, pogName),
                                 uint32_t(ArgConvention::read));
  };
  // The enclosing list as the generator declaration syntax has it; results
  // are read as plain declarations, so that markers and constraint groups
  // there cannot change the parameters' metadata.
  if (succeeded(parser.parseOptionalLess()) &&
      failed(parser.parseOptionalGreater())) {
    if (parseParamDeclList(parser, inputs, parseElement))
      return failure();
    if (succeeded(parser.parseOptionalArrow())) {
      ParamDeclArrayAttr results;
      if (parseParamDeclList(parser, results))
        return failure();
      // An arrow with an empty result list is accepted, but real result parameters have no place
      // in this form.
      if (!results.getValue().empty())
        return parser.emitError(parser.getCurrentLocation(),
                                "expected no result parameters");
    }
    if (parser.parseGreater())
      return failure();
    llvm::append_range(decls, inputs.getValue());
  }
  // Built outside the branch, so that a missing or empty list still gives the caller a pog list,
  // one without pogs.
  pogList = elements.build(context);
  return success();
}

void V::ZADO::printParamDeclSignature(AsmPrinter &printer,
                                      ArrayRef<ParamDeclAttr> decls,
                                      PogListAttr pogList) {
  ArrayRef<ConstraintAttr> body =
      pogList ? pogList.getBodyConstraints() : ArrayRef<ConstraintAttr>();
  // Defaults and constraints refer to the generator's parameters by
  // position; they print with the declarations' names.
  SmallVector<TypedAttr> names;
  for (ParamDeclAttr decl : decls)
    names.push_back(ParamDeclRefAttr::get(decl.getContext(), decl.getName(),
                                          decl.getType()));
  ParamBinder binder = ParamBinder::initPositional(names);
  auto substitute = [&](Attribute attr) { return binder.substituteAttr(attr, 0); };
  // Without declarations, the body constraints need angle brackets of their own, and with neither
  // nothing is written. The reader accepts both as an empty parameter list.
  if (decls.empty()) {
    if (!body.empty()) {
      printer << "<{";
      printConstraintList(printer, body, substitute);
      printer << "}>";
    }
    return;
  }
  ArrayRef<PogMetadataAttr> pogs =
      pogList ? pogList.getPogs() : ArrayRef<PogMetadataAttr>();
  SignatureMarkerPrinter markers =
      SignatureMarkerPrinter::initForPogList(printer.getStream(), pogList);
  printer << '<';
  for (auto [index, decl] : llvm::enumerate(decls)) {
    if (index)
      printer << ", ";
    PogMetadataAttr pog = index < pogs.size() ? pogs[index] : PogMetadataAttr();
    // Must follow the comma, since beforeElement ends its own output with a comma and a space:
    // after "a, " it adds "+, " and then the declaration follows.
    if (pog)
      markers.beforeElement(index);
    // The bracketed name is written only when the reader could not derive it from the declaration.
    // Implicit parameters are skipped because the reader gives them the empty name after '?'.
    if (pog && pog.getPassingKind() != PassingKind::implicit &&
        pog.getName().getValue() != getPlainName(decl.getName().getValue())) {
      printer << '[';
      printer.printString(pog.getName().getValue());
      printer << ']';
    }
    printParamDecl(printer, decl);
    if (pog) {
      printVariadicKind(printer, pog.getVariadic(), ' ');
      if (TypedAttr value = pog.getDefaultValue()) {
        // If the substitution gives null or an attribute without a type, the original value is
        // printed.
        auto named = dyn_cast_or_null<TypedAttr>(substitute(value));
        printDefaultValue(printer, named ? named : value, decl.getType());
      }
      if (!pog.getConstraints().empty()) {
        printer << " {";
        printConstraintList(printer, pog.getConstraints(), substitute);
        printer << '}';
      }
      markers.afterElement(index);
    }
  }
  if (!body.empty()) {
    printer << ", {";
    printConstraintList(printer, body, substitute);
    printer << '}';
  }
  printer << '>';
}

ParseResult V::ZADO::parseFuncSignature(AsmParser &parser,
                                        SmallVectorImpl<Type> &types,
                                        PogListAttr &pogList,
                                        function_ref<ParseResult()> parseExtra) {
  MLIRContext *context = parser.getContext();
  SignatureElements elements(parser);
  auto parseElement = [&](AsmParser &, Type &type) -> ParseResult {
    type = {};
    bool failed;
    if (elements.readNonParameter(parser, failed))
      return ::mlir::failure(failed);
    StringAttr name;
    if (parseOptionalArgName(parser, name) ||
        parseRequiredZADOType(parser, type))
      return ::mlir::failure();
    return elements.readMetadata(parser, type, name,
                                 uint32_t(ArgConvention::read_mem));
  };
  SmallVector<Type> parsed;
  // The list parser also stores the null types that stand for markers, so it fills a temporary
  // list first.
  if (parseZADOTypeList(parser, parsed, parseElement))
    return failure();
  // Markers and the constraint group leave no type behind.
  for (Type type : parsed)
    if (type)
      types.push_back(type);
  pogList = elements.build(context);
  // Runs after types and pogList have been filled, so a callback that captures them sees the
  // finished signature.
  if (parseExtra && parseExtra())
    return failure();
  return success();
}

void V::ZADO::printFuncSignature(AsmPrinter &printer, ArrayRef<Type> types,
                                 PogListAttr pogList, bool omitEmpty) {
  ArrayRef<ConstraintAttr> body =
      pogList ? pogList.getBodyConstraints() : ArrayRef<ConstraintAttr>();
  if (types.empty()) {
    if (!body.empty()) {
      printer << "<{";
      printConstraintList(printer, body);
      printer << "}>";
    } else if (!omitEmpty) {
      // An empty list is spelled out unless the caller asks for it to be dropped;
      // parseZADOTypeList reads both spellings as no types.
      printer << "<>";
    }
    return;
  }
  ArrayRef<PogMetadataAttr> pogs =
      pogList ? pogList.getPogs() : ArrayRef<PogMetadataAttr>();
  SignatureMarkerPrinter markers =
      SignatureMarkerPrinter::initForPogList(printer.getStream(), pogList);
  printer << '<';
  for (auto [index, type] : llvm::enumerate(types)) {
    if (index)
      printer << ", ";
    PogMetadataAttr pog = index < pogs.size() ? pogs[index] : PogMetadataAttr();
    if (pog)
      markers.beforeElement(index);
    // An unnamed argument prints its type alone, and parseOptionalArgName turns that back into the
    // empty name.
    if (pog && !pog.getName().getValue().empty()) {
      printer.printString(pog.getName().getValue());
      printer << ": ";
    }
    printZADOType(printer, type);
    if (pog) {
      printVariadicKind(printer, pog.getVariadic(), ' ');
      printDefaultValue(printer, pog.getDefaultValue(), type);
      if (!pog.getConstraints().empty()) {
        printer << " {";
        printConstraintList(printer, pog.getConstraints());
        printer << '}';
      }
      // Called before the body constraints are written, so that a closing '+' or '|' stays next to
      // the parameters it describes.
      markers.afterElement(index);
    }
  }
  if (!body.empty()) {
    printer << ", {";
    printConstraintList(printer, body);
    printer << '}';
  }
  printer << '>';
}

void V::ZADO::printLitGeneratorType(AsmPrinter &printer, PogListAttr pogList,
                                    GeneratorType generator) {
  // A generated function type with front-end metadata is written by that
  // metadata, and an empty parameter list then writes nothing.
  auto funcType = dyn_cast<FuncType>(generator.getResultType());
  FnMetadataAttrInterface metadata =
      funcType ? funcType.getMetadata() : FnMetadataAttrInterface();
  printer << "!lit.generator<";
  printFuncSignature(printer, generator.getInputParams(), pogList,
                     /*omitEmpty=*/bool(metadata));
  if (metadata)
    metadata.printSignature(printer, funcType);
  else
    printZADOType(printer, generator.getResultType());
  printer << '>';
}
