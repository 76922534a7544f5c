//===- LITFnOpSyntax.cpp - The signature of function operations -----------===//
//
// `lit.fn` and `lit.closure.init` write their signature after their names:
// ":" capture origins ":", "no_nested_origin_exclusivity", the compile-time
// parameters, "[" implicit origins "]", and the arguments, each with its SSA
// name, an optional "[" label "]", its type, location, convention, passing
// marks and default. The generator is built from what was read; named
// references to the parameters and implicit origins become positional.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpSyntax.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

static constexpr StringLiteral kNoNestedExclusivity =
    "no_nested_origin_exclusivity";

/// "[" {"mut"|"imm" name} "]": implicit origins as declarations of origin
/// type with that mutability.
static ParseResult
parseImplicitOrigins(OpAsmParser &parser,
                     SmallVectorImpl<ParamDeclAttr> &origins) {
  MLIRContext *context = parser.getContext();
  if (failed(parser.parseOptionalLSquare()))
    return success();
  if (succeeded(parser.parseOptionalRSquare()))
    return success();
  if (parser.parseCommaSeparatedList([&]() -> ParseResult {
        SMLoc loc = parser.getCurrentLocation();
        StringRef keyword;
        if (parser.parseKeyword(&keyword))
          return failure();
        if (keyword != "mut" && keyword != "imm")
          return parser.emitError(
              loc, "expected 'mut' or 'imm' to indicate mutability");
        StringAttr name;
        if (parseParamName(parser, name))
          return failure();
        origins.push_back(ParamDeclAttr::get(
            context, name, OriginType::get(context, keyword == "mut")));
        return success();
      }))
    return failure();
  return parser.parseRSquare();
}

ParseResult V::ZADO::LIT::parseFnSignature(OpAsmParser &parser,
                                           FnOpSignature &result) {
  MLIRContext *context = parser.getContext();
  SMLoc loc = parser.getCurrentLocation();
  TypedAttr captures;
  if (succeeded(parser.parseOptionalColon()) &&
      (parseParamExpr(parser, captures, OriginSetType::get(context)) ||
       parser.parseColon()))
    return failure();
  bool noNestedExclusivity =
      succeeded(parser.parseOptionalKeyword(kNoNestedExclusivity));

  SmallVector<ParamDeclAttr> decls, implicitOrigins;
  PogListAttr generatorPogList;
  if (parseParamDeclSignature(parser, decls, generatorPogList) ||
      parseImplicitOrigins(parser, implicitOrigins))
    return failure();

  SignatureMarkers markers(parser);
  SmallVector<Type> inputs, results;
  SmallVector<uint32_t> conventions;
  SmallVector<StringAttr> labels;
  SmallVector<VariadicKind> variadics;
  SmallVector<TypedAttr> defaults;
  SmallVector<OpAsmParser::Argument> named;
  std::optional<uint32_t> packConvention;
  FuncTypeFlags flags = FuncTypeFlags::None;
  bool anyUnnamed = false;
  auto parseInput = [&]() -> ParseResult {
    if (OptionalParseResult marker = markers.parseOptionalMarker();
        marker.has_value())
      return *marker;
    // An argument of a body, or its type alone when there is no body to
    // name it in.
    OpAsmParser::Argument argument;
    OptionalParseResult hasName = parser.parseOptionalArgument(
        argument, /*allowType=*/false, /*allowAttrs=*/false);
    if (hasName.has_value() && failed(*hasName))
      return failure();
    StringAttr label;
    if (succeeded(parser.parseOptionalLSquare())) {
      if (parseParamName(parser, label) || parser.parseRSquare())
        return failure();
    } else {
      StringRef ssaName = hasName.has_value() ? argument.ssaName.name : "";
      label = StringAttr::get(context, ssaName.drop_front(ssaName.empty() ? 0 : 1));
    }
    uint32_t convention;
    VariadicKind variadic = VariadicKind::not_vararg;
    uint32_t elementConvention = uint32_t(ArgConvention::read);
    TypedAttr defaultValue;
    if (parser.parseColonType(argument.type) ||
        parser.parseOptionalLocationSpecifier(argument.sourceLoc) ||
        parseConventionAndVariadic(parser, convention, variadic,
                                   elementConvention) ||
        parseOptionalDefaultValue(
            parser, defaultValue,
            getValueTypeForConvention(argument.type, convention)))
      return failure();
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg)
      packConvention = elementConvention;
    if (hasName.has_value())
      named.push_back(argument);
    else
      anyUnnamed = true;
    inputs.push_back(argument.type);
    conventions.push_back(convention);
    labels.push_back(label);
    variadics.push_back(variadic);
    defaults.push_back(defaultValue);
    return success();
  };
  if (parseRequiredFunctionSignature(parser, parseInput, results, flags,
                                     /*resultsOptional=*/true))
    return failure();
  if (anyUnnamed && !named.empty())
    return parser.emitError(loc, "expected every argument to be named, or none");

  SmallVector<uint32_t> passingKinds;
  markers.getPassingKinds(passingKinds);
  PogListAttr funcPogList = PogListAttr::getFromSignature(
      context, labels, passingKinds, packConvention, variadics, defaults, {},
      {});
  auto metadata = FnMetadataAttr::get(context, implicitOrigins.size(),
                                      captures, noNestedExclusivity);
  result.functionType = FunctionType::get(context, inputs, results);
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      decls, result.functionType, conventions, flags, metadata,
      generatorPogList, [&] { return parser.emitError(loc); }, funcPogList);
  if (!generator)
    return failure();
  result.generator = dyn_cast_or_null<FuncTypeGeneratorType>(
      abstractImplicitOriginDecls(generator, implicitOrigins));
  if (!result.generator)
    return parser.emitError(loc, "invalid function signature");
  llvm::append_range(decls, implicitOrigins);
  result.params = ParamDeclArrayAttr::get(context, decls);
  result.arguments = std::move(named);
  return success();
}

void V::ZADO::LIT::printFnSignature(OpAsmPrinter &printer, Block *entry,
                                    ArrayRef<ParamDeclAttr> params,
                                    FunctionType functionType,
                                    FuncTypeGeneratorType generator) {
  FuncType funcType = generator.getFuncType();
  FnMetadataAttr metadata = getFnMetadata(funcType);
  if (metadata && !isEmptyOriginSet(metadata.getCaptureOrigins())) {
    printer << ':';
    printParamExpr(printer, metadata.getCaptureOrigins());
    printer << ':';
  }
  if (metadata && metadata.getIsNestedOriginExclusivityCheckingDisabled())
    printer << ' ' << kNoNestedExclusivity;

  size_t numParams =
      std::min(params.size(), generator.getInputParams().size());
  printParamDeclSignature(printer, params.take_front(numParams),
                          generator.getPogList());
  ArrayRef<ParamDeclAttr> implicitOrigins = params.drop_front(numParams);
  if (!implicitOrigins.empty()) {
    printer << '[';
    llvm::interleaveComma(implicitOrigins, printer, [&](ParamDeclAttr decl) {
      auto origin = dyn_cast<OriginType>(decl.getType());
      printer << (origin && origin.hasMutability(true) ? "mut " : "imm ");
      printParamName(printer, decl.getName().getValue());
    });
    printer << ']';
  }

  printFnSignatureInputs(
      printer, funcType, functionType,
      [&](unsigned index, Type input, PogMetadataAttr pog) {
        StringRef label = pog ? pog.getName().getValue() : StringRef();
        BlockArgument argument = entry && index < entry->getNumArguments()
                                     ? entry->getArgument(index)
                                     : BlockArgument();
        std::string ssaName;
        if (argument) {
          llvm::raw_string_ostream os(ssaName);
          printer.printOperand(argument, os);
          printer << ssaName;
        }
        if (label != StringRef(ssaName).drop_front(ssaName.empty() ? 0 : 1)) {
          printer << '[';
          printParamName(printer, label);
          printer << ']';
        }
        printer << ": ";
        printer.printType(input);
        // The location is written only when the printer writes debug
        // information, and then inline, as MLIR writes the locations of
        // region arguments. MLIR's alias pass takes any location it is shown
        // for an alias to define, even when debug information is off (the
        // module then opened with an unused '#loc' naming the input file),
        // so it is not shown one. That pass names no values: it writes a
        // bare "%" for every SSA name, which no real name is.
        bool aliasPass = ssaName == "%";
        if (argument && !aliasPass)
          printer.printOptionalLocationSpecifier(argument.getLoc());
      },
      /*resultsOnlyWhenPresent=*/true);
}
