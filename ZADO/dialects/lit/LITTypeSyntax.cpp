//===- LITTypeSyntax.cpp - The written forms of lit types -----------------===//
//
// The bodies of the lit types that are not plain parameter lists, the lit
// function signature that `!lit.fn` and `!lit.generator` read, the value
// forms of struct constants and stored references, and the keywords and the
// struct hook through which zado's expression syntax names lit types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interpreter/InterpDialect.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

/// Runs `parse` and, when it fails, adds the message of a parameter whose
/// reader failed, at the place the parameter began.
static ParseResult parseParameter(AsmParser &parser, StringRef param,
                                  function_ref<ParseResult()> parse) {
  // The position is taken before `parse` consumes anything, so the added message points at the
  // start of the parameter and not at the token where the inner reader gave up.
  SMLoc loc = parser.getCurrentLocation();
  if (succeeded(parse()))
    return success();
  return parser.emitError(loc, "custom parser failed to parse parameter '")
         << param << "'";
}

//===----------------------------------------------------------------------===//
// Signatures, structs and traits
//===----------------------------------------------------------------------===//

Type TypeSignatureType::parse(AsmParser &parser) {
  // Kept for `getChecked` below: a mismatch that the verifier finds is reported where the type's
  // body begins, since by then the parser has moved past it.
  SMLoc loc = parser.getCurrentLocation();
  SmallVector<Type> types;
  PogListAttr pogList;
  // Types and their descriptions are read in one pass into two lists. The verifier insists that
  // both have the same length, so neither may be changed alone between here and `getChecked`.
  if (parseParameter(parser, "paramTypes", [&] {
        return parseFuncSignature(parser, types, pogList);
      }))
    return {};
  return getChecked([&] { return parser.emitError(loc); }, parser.getContext(),
                    ArrayRef<Type>(types), pogList);
}

// `parse` reads the signature unconditionally, so the printer is told not to leave out an empty
// one.
void TypeSignatureType::print(AsmPrinter &printer) const {
  printFuncSignature(printer, getParamTypes(), getParamListAttrs(),
                     /*omitEmpty=*/false);
}

// Reads "<", the symbol with its parameter values, an optional ", signature", and ">". The
// canonical form has no text: `get` works it out from the values, so a type read back carries the
// same one as a type built in memory.
Type LIT::StructType::parse(AsmParser &parser) {
  SymbolAttr symbol;
  SmallVector<TypedAttr> values;
  // Symbol and values count as one parameter named "value" for diagnostics, so a failure in either
  // of them is reported under that name.
  if (parser.parseLess() || parseParameter(parser, "value", [&]() -> ParseResult {
        if (parser.parseCustomAttributeWithFallback(symbol))
          return failure();
        return parseParamValueList(parser, values);
      }))
    return {};
  // A type written without a signature gets the empty one. `print` leaves out exactly the
  // signatures for which `isEmpty` holds, and the two choices have to stay paired for the text to
  // read back as the same type.
  TypeSignatureType signature = TypeSignatureType::getEmpty(parser.getContext());
  // The comma commits the reader: once it is consumed, a signature has to follow, and anything
  // else is an error and not the end of the type.
  if (succeeded(parser.parseOptionalComma()) &&
      parser.parseCustomTypeWithFallback(signature)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse LIT_StructType parameter 'signature' "
                     "which is to be a `TypeSignatureType`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  return get(symbol.getValue(), values, signature);
}

void LIT::StructType::print(AsmPrinter &printer) const {
  printer << '<';
  // The space keeps the alias apart from the "<" of the values.
  if (!getParams().empty() && succeeded(printer.printAlias(getSymbolAttr())))
    printer << ' ';
  else
    printer.printAttribute(getSymbol());
  printParamValueList(printer, getParams());
  // Tests the same condition that `parse` assumes when no comma follows the values. Only the body
  // of the signature is written, because the reader already knows which type comes here.
  if (!getSignature().isEmpty()) {
    printer << ", ";
    printer.printStrippedAttrOrType(getSignature());
  }
  printer << '>';
}

/// An attribute of class `T` read in the generic syntax.
template <typename T>
static ParseResult parseAttributeOf(AsmParser &parser, T &result) {
  // Taken before the attribute is read, so that an attribute of the wrong class is reported at its
  // beginning.
  SMLoc loc = parser.getCurrentLocation();
  Attribute attr;
  if (parser.parseAttribute(attr))
    return failure();
  // On a class mismatch `result` is left null, so a caller may use it only after success.
  result = dyn_cast<T>(attr);
  if (!result)
    return parser.emitError(loc, "invalid kind of attribute specified");
  return success();
}

// Accepts "<>" or a comma-separated list of symbols, each with an optional "where" and a
// constraint. `getWithConstraints` then settles constant constraints, so the resulting type may
// hold fewer traits than were written.
Type TraitType::parse(AsmParser &parser) {
  MLIRContext *context = parser.getContext();
  SmallVector<SymbolRefAttr> traits;
  SmallVector<ConstraintAttr> constraints;
  bool anyWhere = false;
  if (parser.parseLess())
    return {};
  if (failed(parser.parseOptionalGreater())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          SymbolRefAttr trait;
          // A trait without "where" still contributes a constraint, which keeps both lists aligned
          // by index. For "<@A, @B where c>" the lists become [@A, @B] and [true, c]; without the
          // filler, c would be attached to @A.
          ConstraintAttr constraint = getTrueConstraint(context);
          if (parseAttributeOf(parser, trait))
            return failure();
          if (succeeded(parser.parseOptionalKeyword("where"))) {
            anyWhere = true;
            if (parseAttributeOf(parser, constraint))
              return failure();
          }
          traits.push_back(trait);
          constraints.push_back(constraint);
          return success();
        }) ||
        parser.parseGreater())
      return {};
  }
  // If no trait had a "where", the fillers are dropped again, since an unconstrained composition
  // is stored with an empty constraint list. Keeping them would only make the builder remove them
  // one at a time.
  if (!anyWhere)
    constraints.clear();
  return getWithConstraints(context, traits, constraints);
}

void TraitType::print(AsmPrinter &printer) const {
  ArrayRef<ConstraintAttr> constraints = getConstraints();
  printer << '<';
  for (auto [index, trait] : llvm::enumerate(getTraits())) {
    if (index)
      printer << ", ";
    printer.printAttribute(trait);
    // The constraint list is either empty or runs parallel to the traits, so a trait past its end
    // is unconstrained and is written bare.
    if (index >= constraints.size())
      continue;
    // Sugar is stripped first so that a true constraint is recognized even behind an alias. It is
    // then left out, because `parse` fills in the true constraint for a missing "where".
    auto constant = dyn_cast<SIMDAttr>(
        stripSugarAttr(constraints[index].getProposition()));
    if (constant && constant.isOne())
      continue;
    printer << " where ";
    printer.printAttribute(constraints[index]);
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Origins and references
//===----------------------------------------------------------------------===//

Type OriginType::parse(AsmParser &parser) {
  TypedAttr isMutable;
  if (parser.parseLess() || parseParameter(parser, "isMutable", [&] {
        return parseBoolParamExpr(parser, isMutable);
      }) ||
      parser.parseGreater())
    return {};
  return get(isMutable);
}

void OriginType::print(AsmPrinter &printer) const {
  printer << '<';
  printBoolParamExpr(printer, getIsMutable());
  printer << '>';
}

/// The origin in its prefixed form and an optional address space, then ">".
static ParseResult parseOriginAndAddressSpace(AsmParser &parser,
                                              TypedAttr &origin,
                                              TypedAttr &addressSpace) {
  // Shared tail of `RefType` and `RefPackType`. The caller has consumed "<" and the first
  // parameter; this reads the comma, the origin, an optional address space and the closing ">", so
  // callers must not look for ">" themselves.
  if (parser.parseComma() || parseParameter(parser, "origin", [&] {
        return parseOriginWithMutability(parser, origin);
      }))
    return failure();
  // Without a second comma `addressSpace` stays null, and the `get` builders of both reference
  // types turn null into the index constant 0.
  if (succeeded(parser.parseOptionalComma()) &&
      parseIndexExpr(parser, addressSpace))
    return failure();
  return parser.parseGreater();
}

static void printOriginAndAddressSpace(AsmPrinter &printer, TypedAttr origin,
                                       TypedAttr addressSpace) {
  printer << ", ";
  printOriginWithMutability(printer, origin);
  // Only a zero of index type is left out, as that is exactly the value the builders supply for a
  // missing address space. A symbolic value, a nonzero constant or a zero of another type is
  // written.
  auto constant = dyn_cast<IntegerAttr>(addressSpace);
  if (!constant || !constant.getType().isIndex() || constant.getInt() != 0) {
    printer << ", ";
    printIndexExpr(printer, addressSpace);
  }
  printer << '>';
}

// The first parameter may be a type or a parameter expression standing for one. The rest of the
// body, closing bracket included, is left to `parseOriginAndAddressSpace`.
Type RefType::parse(AsmParser &parser) {
  Type elementType;
  TypedAttr origin, addressSpace;
  if (parser.parseLess() || parseParameter(parser, "elementType", [&] {
        return parseTypeOrTypeParam(parser, elementType);
      }) ||
      parseOriginAndAddressSpace(parser, origin, addressSpace))
    return {};
  return get(elementType, origin, addressSpace);
}

void RefType::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeOrTypeParam(printer, getElementType());
  printOriginAndAddressSpace(printer, getOrigin(), getAddressSpace());
}

// Differs from `RefType` only in the first parameter: a pack is described by one value that lists
// its element types, so a value expression is read here and not a type.
Type RefPackType::parse(AsmParser &parser) {
  TypedAttr variadic, origin, addressSpace;
  if (parser.parseLess() || parseParameter(parser, "variadic", [&] {
        return parseTypeValueExpr(parser, variadic);
      }) ||
      parseOriginAndAddressSpace(parser, origin, addressSpace))
    return {};
  return get(variadic, origin, addressSpace);
}

void RefPackType::print(AsmPrinter &printer) const {
  printer << '<';
  printTypeValueExpr(printer, getVariadic());
  printOriginAndAddressSpace(printer, getOrigin(), getAddressSpace());
}

//===----------------------------------------------------------------------===//
// Function signatures
//===----------------------------------------------------------------------===//

/// Whether the arguments as the signature writes them (names, markers,
/// variadic kinds, defaults, the pack's convention) read back as the
/// argument descriptions of `type`. They cannot hold constraints or a list
/// that describes other than one entry per argument.
static bool isPogListWrittenInline(FuncType type) {
  // `printFnSignature` uses the answer to decide whether the "args" list must follow. A wrong
  // "yes" would lose information in the text, while a wrong "no" would only make it longer.
  PogListAttr list = type.getPogList();
  unsigned numInputs = type.getFunctionType().getNumInputs();
  // A missing list loses nothing only when there are no arguments to describe. With arguments
  // present, the reader would build descriptions that the type does not have.
  if (!list)
    return numInputs == 0;
  ArrayRef<PogMetadataAttr> pogs = list.getPogs();
  // Three inputs with two descriptions fail here, as does any constraint on the list as a whole,
  // because the inline form has no place for either.
  if (pogs.size() != numInputs || !list.getBodyConstraints().empty())
    return false;
  bool anyPack = false;
  for (PogMetadataAttr pog : pogs) {
    if (!pog.getConstraints().empty())
      return false;
    anyPack |= pog.getVariadic() == VariadicKind::pos_vararg ||
               pog.getVariadic() == VariadicKind::pack_vararg;
  }
  // Without a pack the list's convention is not written.
  return anyPack ||
         list.getConvention() == uint32_t(ArgConvention::byref_error);
}

// Writes the optional parts in the order in which `parseFnSignature` looks for them: "[count]",
// ":captures:", the exclusivity keyword, the inputs with flags and results, then "args". The
// reader tries each part once and in this order, so both functions must be changed together.
void V::ZADO::LIT::printFnSignature(AsmPrinter &printer, FuncType type) {
  FnMetadataAttr metadata = getFnMetadata(type);
  // A zero count is not written; the reader starts from zero when it finds no bracket.
  if (uint64_t count = metadata.getNumImplicitOriginDecls())
    printer << '[' << count << ']';
  // The second colon tells the reader where the capture expression ends and the rest of the
  // signature begins. An empty set is left out together with both colons.
  if (!isEmptyOriginSet(metadata.getCaptureOrigins())) {
    printer << ':';
    printParamExpr(printer, metadata.getCaptureOrigins());
    printer << ':';
  }
  if (metadata.getIsNestedOriginExclusivityCheckingDisabled())
    printer << "no_nested_origin_exclusivity ";
  printFnSignatureInputs(
      printer, type, type.getFunctionType(),
      [&](unsigned, Type input, PogMetadataAttr pog) {
        // An unnamed argument is written as its type alone. Names are quoted, so a name that is
        // not a plain identifier, or that looks like a marker, still reads back as a name.
        if (pog && !pog.getName().getValue().empty()) {
          printer.printString(pog.getName().getValue());
          printer << ": ";
        }
        printer.printType(input);
      },
      /*resultsOnlyWhenPresent=*/false);
  // What the arguments cannot show follows as the whole list.
  if (!isPogListWrittenInline(type)) {
    // When this list is present the reader takes it whole and ignores the names, variadic kinds
    // and defaults it gathered from the arguments.
    PogListAttr list = type.getPogList();
    printer << " args ";
    printer.printStrippedAttrOrType(list ? list
                                         : PogListAttr::getEmpty(type.getContext()));
  }
}

void V::ZADO::LIT::printFnSignatureInputs(
    AsmPrinter &printer, FuncType type, FunctionType functionType,
    function_ref<void(unsigned, Type, PogMetadataAttr)> printNameAndType,
    bool resultsOnlyWhenPresent) {
  // Conventions and descriptions are looked up by argument index, and either list may be shorter
  // than the inputs. A missing convention counts as 0; a missing description means no markers, no
  // variadic kind and no default.
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  PogListAttr pogList = type.getPogList();
  ArrayRef<PogMetadataAttr> pogs =
      pogList ? pogList.getPogs() : ArrayRef<PogMetadataAttr>();
  // The marker printer carries state from one argument to the next, so `beforeElement` and
  // `afterElement` have to bracket each described argument with its own index.
  SignatureMarkerPrinter markers =
      SignatureMarkerPrinter::initForPogList(printer.getStream(), pogList);
  auto printInput = [&](unsigned index) {
    Type input = functionType.getInput(index);
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    PogMetadataAttr pog = index < pogs.size() ? pogs[index] : PogMetadataAttr();
    if (pog)
      markers.beforeElement(index);
    printNameAndType(index, input, pog);
    VariadicKind variadic = pog ? pog.getVariadic() : VariadicKind::not_vararg;
    // A pack shows the convention its elements are passed with.
    bool isPack = variadic == VariadicKind::pos_vararg ||
                  variadic == VariadicKind::pack_vararg;
    // `pogList` can be used without a check here: `isPack` is true only if a description was
    // found, and descriptions come from that list.
    printConventionAndVariadic(
        printer, isPack ? pogList.getConvention() : convention, variadic);
    if (pog) {
      // The default is written against the type of the value and not of the reference to it. An
      // argument of type `!lit.ref<T, ...>` under a by-reference convention has its default
      // printed as a T, which is the type `parseFnSignature` reads it with.
      printDefaultValue(printer, pog.getDefaultValue(),
                        getValueTypeForConvention(input, convention));
      markers.afterElement(index);
    }
  };
  printFunctionSignature(printer, printInput, functionType, type.getFlags(),
                         resultsOnlyWhenPresent);
}

// The dialect prefix is spelled out, so this text can stand wherever a full type is expected; what
// follows the keyword is what `parseLitFnType` reads.
void V::ZADO::LIT::printLitFnType(AsmPrinter &printer, FuncType type) {
  printer << "!lit.fn<";
  printFnSignature(printer, type);
  printer << '>';
}

// Has three outcomes: a value of success with `result` set, a value of failure with an error
// reported, or no value when the text holds no function signature. `parseLitGeneratorType` relies
// on the last one to try a plain zado type instead.
OptionalParseResult V::ZADO::LIT::parseFnSignature(AsmParser &parser,
                                                   Type &result) {
  MLIRContext *context = parser.getContext();
  SMLoc loc = parser.getCurrentLocation();
  uint64_t numImplicitOrigins = 0;
  if (succeeded(parser.parseOptionalLSquare()) &&
      (parser.parseInteger(numImplicitOrigins) || parser.parseRSquare()))
    return failure();
  // Stays null when no capture set is written, and goes to the metadata builder in that form.
  TypedAttr captures;
  if (succeeded(parser.parseOptionalColon()) &&
      (parseParamExpr(parser, captures, OriginSetType::get(context)) ||
       parser.parseColon()))
    return failure();
  bool noNestedExclusivity =
      succeeded(parser.parseOptionalKeyword("no_nested_origin_exclusivity"));

  SignatureMarkers markers(parser);
  SmallVector<Type> inputs, results;
  SmallVector<uint32_t> conventions;
  SmallVector<StringAttr> names;
  SmallVector<VariadicKind> variadics;
  SmallVector<TypedAttr> defaults;
  // Set only when a pack argument is met, so the list builder can tell "no pack" from a pack
  // passed by any particular convention. A later pack argument overwrites the value of an earlier
  // one.
  std::optional<uint32_t> packConvention;
  FuncTypeFlags flags = FuncTypeFlags::None;
  auto parseInput = [&]() -> ParseResult {
    // A marker takes a place in the written list but is not an argument. Returning before the
    // pushes keeps one entry per real argument: two arguments with a marker between them give
    // three calls and two entries.
    if (OptionalParseResult marker = markers.parseOptionalMarker();
        marker.has_value())
      return *marker;
    StringAttr name;
    Type type;
    uint32_t convention;
    VariadicKind variadic = VariadicKind::not_vararg;
    uint32_t elementConvention = uint32_t(ArgConvention::read);
    TypedAttr defaultValue;
    // The order of these steps matters. The expected type of the default depends on both the
    // argument type and its convention, and `||` evaluates left to right, so that type is computed
    // only after both have been read.
    if (parseOptionalArgName(parser, name) || parser.parseType(type) ||
        parseConventionAndVariadic(parser, convention, variadic,
                                   elementConvention) ||
        parseOptionalDefaultValue(parser, defaultValue,
                                  getValueTypeForConvention(type, convention)))
      return failure();
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg)
      packConvention = elementConvention;
    // These five lists run in parallel and are joined by index later, so each argument must add to
    // all of them, even if only a null name or a null default.
    inputs.push_back(type);
    conventions.push_back(convention);
    names.push_back(name);
    variadics.push_back(variadic);
    defaults.push_back(defaultValue);
    return success();
  };
  OptionalParseResult parsed = parseFunctionSignature(
      parser, parseInput, results, flags, /*resultsOptional=*/false);
  // The missing value is passed on as it is, since turning it into a failure would take the
  // fallback away from the generator reader.
  if (!parsed.has_value() || failed(*parsed))
    return parsed;

  PogListAttr pogList;
  if (parseOptionalArgDescriptions(parser, pogList))
    return failure();
  // The descriptions are assembled from the inline pieces only when no explicit list was given.
  // The passing kinds can be asked for only now, after the whole argument list has gone through
  // `markers`.
  if (!pogList) {
    SmallVector<uint32_t> passingKinds;
    markers.getPassingKinds(passingKinds);
    pogList = PogListAttr::getFromSignature(context, names, passingKinds,
                                            packConvention, variadics,
                                            defaults, {}, {});
  }
  FnMetadataAttr metadata = FnMetadataAttr::get(
      context, numImplicitOrigins, captures, noNestedExclusivity);
  // The checked builder returns a null type after reporting at `loc`, and the return below turns
  // that null into a failure.
  result = FuncType::getChecked([&] { return parser.emitError(loc); },
                                FunctionType::get(context, inputs, results),
                                conventions, flags, metadata, pogList);
  return success(bool(result));
}

/// The body of `!lit.fn`: "<" signature ">".
static Type parseLitFnType(AsmParser &parser) {
  Type result;
  if (parser.parseLess())
    return {};
  OptionalParseResult parsed = parseFnSignature(parser, result);
  // No value means that nothing has been reported yet, so the error is raised here. A failed value
  // has already produced its own message and must not get a second one.
  if (!parsed.has_value()) {
    parser.emitError(parser.getCurrentLocation(), "expected LIT signature");
    return {};
  }
  if (failed(*parsed) || parser.parseGreater())
    return {};
  return result;
}

/// The body of `!lit.generator`: "<", the parameters with their metadata,
/// the generated type (a lit signature or a zado type), ">".
static Type parseLitGeneratorType(AsmParser &parser) {
  SmallVector<Type> params;
  PogListAttr pogList;
  Type resultType;
  if (parser.parseLess() || parseFuncSignature(parser, params, pogList))
    return {};
  // The lit signature is tried first, and a zado type is read only if that attempt found no
  // signature. A signature that started but was malformed is a failure and does not fall through
  // to the second reader.
  OptionalParseResult parsed = parseFnSignature(parser, resultType);
  if (!parsed.has_value())
    parsed = parseRequiredZADOType(parser, resultType);
  if (failed(*parsed) || parser.parseGreater())
    return {};
  return GeneratorType::get(parser.getContext(), params, resultType, pogList);
}

//===----------------------------------------------------------------------===//
// Struct values and stored references
//===----------------------------------------------------------------------===//

static constexpr StringLiteral kSingleValueField = "_mlir_value";

/// Values that must show the field name: written bare, their text could not
/// be told from a field list.
static bool needsFieldName(TypedAttr value) {
  return isa<ParamOperatorAttr, SugarAttr, CastFromBuiltinAttr,
             CastToBuiltinAttr>(value);
}

// Returns false with nothing written for values other than struct constants, which leaves the
// caller free to print them another way.
bool V::ZADO::LIT::printStructValue(AsmPrinter &printer, TypedAttr value) {
  auto constant = dyn_cast<LITStructAttr>(value);
  if (!constant)
    return false;
  ArrayRef<StructFieldEntry> fields = constant.getFields();
  printer << '{';
  // A lone `_mlir_value` field is written without its name: an index 5 becomes "{5}", and a value
  // of another type is preceded by ":", its type and a space. Other shapes use "name: type =
  // value" entries separated by commas.
  if (fields.size() == 1 && fields[0].name.getValue() == kSingleValueField &&
      !needsFieldName(fields[0].value)) {
    TypedAttr field = fields[0].value;
    // The type is left out for index alone. That is why `parseStructValue` may take a lone word in
    // braces to be a parameter of index type.
    if (!field.getType().isIndex()) {
      printer << ':';
      printZADOType(printer, field.getType());
      printer << ' ';
    }
    printParamExpr(printer, field);
  } else {
    llvm::interleaveComma(fields, printer, [&](const StructFieldEntry &entry) {
      printer.printKeywordOrString(entry.name.getValue());
      printOptionalColonType(printer, entry.value.getType());
      printer << " = ";
      printParamExpr(printer, entry.value);
    });
  }
  printer << '}';
  return true;
}

/// "=" and the value of a field whose name and optional type were read.
static ParseResult parseFieldValue(AsmParser &parser, StringRef name,
                                   SmallVectorImpl<StructFieldEntry> &fields) {
  Type type;
  TypedAttr value;
  if (parseOptionalColonIndexType(parser, type) || parser.parseEqual() ||
      parseParamExpr(parser, value, type))
    return failure();
  // The value comes before the name in a `StructFieldEntry`.
  fields.push_back({value, StringAttr::get(parser.getContext(), name)});
  return success();
}

OptionalParseResult V::ZADO::LIT::parseStructValue(AsmParser &parser,
                                                   TypedAttr &result,
                                                   LIT::StructType type) {
  MLIRContext *context = parser.getContext();
  // Without an opening brace nothing has been consumed, so the caller can go on to try another
  // form.
  if (failed(parser.parseOptionalLBrace()))
    return std::nullopt;
  SmallVector<StructFieldEntry> fields;
  StringAttr single = StringAttr::get(context, kSingleValueField);
  std::string name;
  if (succeeded(parser.parseOptionalRBrace())) {
    // No fields.
  } else if (failed(parser.parseOptionalKeywordOrString(&name))) {
    // The text starts with neither a word nor a string, as in "{5}" or "{:type value}", so it can
    // only be the short form, and the value is stored under the implied field name.
    TypedAttr value;
    if (parseParamExprWithOptionalType(parser, value) || parser.parseRBrace())
      return failure();
    fields.push_back({value, single});
  } else if (succeeded(parser.parseOptionalRBrace())) {
    // A word directly followed by "}" is a value and not a field name: "{N}" refers to the
    // parameter N of index type. Only after the word has been read can the two cases be told
    // apart.
    fields.push_back({ParamDeclRefAttr::getFromString(
                          name, IndexType::get(context)),
                      single});
  } else {
    // The first name was already consumed while telling the forms apart, so the first field goes
    // straight to its value; the loop reads a name before each later one. In "{a = 1, b = 2}" this
    // handles "a" and the loop handles "b".
    if (parseFieldValue(parser, name, fields))
      return failure();
    while (succeeded(parser.parseOptionalComma()))
      if (parser.parseKeywordOrString(&name) ||
          parseFieldValue(parser, name, fields))
        return failure();
    if (parser.parseRBrace())
      return failure();
  }
  result = LITStructAttr::getFolded(context, fields, type);
  return success();
}

bool V::ZADO::LIT::printStoreToMemValue(AsmPrinter &printer, TypedAttr value) {
  auto store = dyn_cast<V::StoreToMemAttr>(value);
  if (!store)
    return false;
  printer << "store_to_mem(";
  printParamExpr(printer, store.getValue());
  printer << ')';
  return true;
}

OptionalParseResult V::ZADO::LIT::parseStoreToMemValue(AsmParser &parser,
                                                       TypedAttr &result,
                                                       RefType type) {
  if (failed(parser.parseOptionalKeyword("store_to_mem")))
    return std::nullopt;
  TypedAttr value;
  // The stored value is read against the element type, because the result itself has the reference
  // type: for a reference to T the parentheses hold a T.
  if (parser.parseLParen() ||
      parseParamExpr(parser, value, type.getElementType()) ||
      parser.parseRParen())
    return failure();
  result = V::StoreToMemAttr::get(value, type);
  return success();
}

//===----------------------------------------------------------------------===//
// The dialect's type syntax
//===----------------------------------------------------------------------===//

Type V::ZADO::LIT::parseLitOnlyType(AsmParser &parser, StringRef mnemonic) {
  // Covers the two keywords that `LITDialect::parseType` hands over after the generated parser did
  // not recognize them. Any other keyword gives a null type without a message, so the caller has
  // to check the keyword first.
  if (mnemonic == "fn")
    return parseLitFnType(parser);
  if (mnemonic == "generator")
    return parseLitGeneratorType(parser);
  return {};
}

// Joins the parts without the "@" signs of the usual symbol syntax: `@A::@B` is written as "A::B".
void V::ZADO::LIT::printQualifiedSymbolName(raw_ostream &os,
                                            SymbolRefAttr symbol) {
  os << symbol.getRootReference().getValue();
  for (FlatSymbolRefAttr nested : symbol.getNestedReferences())
    os << "::" << nested.getValue();
}

void V::ZADO::LIT::registerLITTypesWithZADO(MLIRContext *context) {
  auto *zado = context->getOrLoadDialect<ZADODialect>();
  // Builds one printer per keyword. The inner lambda keeps only a reference to the characters,
  // which is enough because string literals are passed in. A type that matches none of the
  // branches is written as its keyword alone.
  auto keywordAndBody = [](StringRef keyword) {
    return [keyword](AsmPrinter &printer, Type type) {
      printer << keyword;
      if (auto meta = dyn_cast<MetaType>(type))
        meta.print(printer);
      else if (auto trait = dyn_cast<TraitType>(type))
        trait.print(printer);
      else if (auto origin = dyn_cast<OriginType>(type))
        origin.print(printer);
    };
  };
  zado->registerPrettyType("meta", MetaType::parse, TypeID::get<MetaType>(),
                           keywordAndBody("meta"));
  zado->registerPrettyType("trait", TraitType::parse, TypeID::get<TraitType>(),
                           keywordAndBody("trait"));
  zado->registerPrettyType("origin", OriginType::parse,
                           TypeID::get<OriginType>(), keywordAndBody("origin"));
  // This type has no body: its reader consumes nothing after the keyword, and the shared printer
  // has no branch for it, so both sides agree on the bare "origin.set".
  zado->registerPrettyType(
      "origin.set",
      [](AsmParser &parser) -> Type {
        return OriginSetType::get(parser.getContext());
      },
      TypeID::get<OriginSetType>(), keywordAndBody("origin.set"));
  // A symbol where a type is expected names a struct, with its values.
  zado->setTypeFromAttrHook(
      [](AsmParser &parser, Attribute attr) -> FailureOr<Type> {
        // The null test comes first, so no values are consumed after an attribute that is not a
        // symbol. The struct always gets the empty signature, as this short syntax has no place
        // for one.
        auto symbol = dyn_cast<SymbolRefAttr>(attr);
        SmallVector<TypedAttr> values;
        if (!symbol || parseParamValueList(parser, values))
          return failure();
        return Type(LIT::StructType::get(
            symbol, values, TypeSignatureType::getEmpty(parser.getContext())));
      });
}
