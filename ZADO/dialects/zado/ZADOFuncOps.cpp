//===- ZADOFuncOps.cpp - Generators and functions -------------------------===//
//
// zado.generator, zado.func and zado.extern.generator: builders, textual
// forms, body checks and the answers they give through the zado and MLIR
// function interfaces.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"

using namespace mlir;
using namespace V::ZADO;

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOFuncOps.cpp.inc"

void V::ZADO::registerFuncOps(ZADODialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOFuncOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// Shared pieces
//===----------------------------------------------------------------------===//

/// The function interface's body check, which an external function and a
/// function without a body skip.
static LogicalResult verifyFunctionBody(Operation *op, bool external,
                                        ArrayRef<Type> inputs) {
  Region &body = op->getRegion(0);
  if (external || body.empty())
    return success();
  Block &entry = body.front();
  if (entry.getNumArguments() != inputs.size())
    return op->emitOpError("entry block must have ")
           << inputs.size() << " arguments to match function signature";
  for (auto [i, input] : llvm::enumerate(inputs)) {
    Type argType = entry.getArgument(i).getType();
    if (argType != input)
      return op->emitOpError("type of entry block argument #")
             << i << '(' << argType
             << ") must match the type of the corresponding argument in "
             << "function signature(" << input << ')';
  }
  return success();
}

/// The argument metadata holds one entry per input, or none.
static LogicalResult verifyArgMetadataSize(Operation *op, ArrayAttr metadata,
                                           size_t numInputs) {
  if (metadata && !metadata.empty() && metadata.size() != numInputs)
    return op->emitOpError(
               "LLVMArgMetadataArray size does not equal number of arguments, "
               "got ")
           << metadata.size();
  return success();
}

/// The symbol, the generator signature of a generator operation and its
/// refusal of result parameters. The arguments receive the body's entry
/// block arguments.
static ParseResult
parseGeneratorHeader(OpAsmParser &parser, OperationState &result,
                     SmallVectorImpl<OpAsmParser::Argument> &arguments,
                     ExportKindAttr &exportKind, StringAttr &name,
                     ParamDeclArrayAttr &decls, FunctionType &functionType,
                     GeneratorType &generator) {
  ParamDeclArrayAttr resultDecls;
  if (parseExportKind(parser, exportKind) ||
      parser.parseSymbolName(name) ||
      parseGeneratorOpSignature(parser, decls, resultDecls, arguments,
                                functionType, generator))
    return failure();
  if (!resultDecls.getValue().empty())
    return parser.emitError(parser.getCurrentLocation(),
                            "invalid result parameters");
  return success();
}

V::DebugInfo::DIScopeAttr GeneratorOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}
V::DebugInfo::DISubprogramAttr GeneratorOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}
V::DebugInfo::DIScopeAttr FuncOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}
V::DebugInfo::DISubprogramAttr FuncOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

//===----------------------------------------------------------------------===//
// zado.generator
//===----------------------------------------------------------------------===//

void GeneratorOp::build(OpBuilder &builder, OperationState &state,
                        StringRef symName, StringAttr sourceName,
                        Type funcTypeGenerator, Type functionType,
                        ArrayRef<ParamDeclAttr> inputParams,
                        ArrayRef<TypedAttr> decorators, InlineLevel inlineLevel,
                        ExportKind exportKind, bool external,
                        TypedAttr inlinedForm, LinkageNameAttr linkageName,
                        ArrayAttr llvmMetadataArray,
                        ArrayAttr llvmArgMetadataArray,
                        PogListAttr sourceParamList) {
  MLIRContext *context = builder.getContext();
  build(builder, state, builder.getStringAttr(symName), sourceName,
        TypeAttr::get(funcTypeGenerator), TypeAttr::get(functionType),
        ParamDeclArrayAttr::get(context, inputParams),
        DecoratorsAttr::get(context, decorators),
        InlineLevelAttr::get(context, inlineLevel),
        ExportKindAttr::get(context, exportKind),
        external ? builder.getUnitAttr() : UnitAttr(), inlinedForm,
        linkageName, llvmMetadataArray, llvmArgMetadataArray,
        sourceParamList);
}

void GeneratorOp::build(OpBuilder &builder, OperationState &state,
                        StringAttr symName, StringAttr sourceName,
                        TypeAttr funcTypeGenerator, TypeAttr functionType,
                        ParamDeclArrayAttr inputParams,
                        DecoratorsAttr decorators, InlineLevelAttr inlineLevel,
                        ExportKindAttr exportKind, UnitAttr external,
                        TypedAttr inlinedForm, LinkageNameAttr linkageName,
                        ArrayAttr llvmMetadataArray,
                        ArrayAttr llvmArgMetadataArray,
                        PogListAttr sourceParamList) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = symName;
  props.sourceName = sourceName;
  props.funcTypeGenerator = funcTypeGenerator;
  props.functionType = functionType;
  props.inputParams = inputParams;
  props.decorators = decorators;
  props.inlineLevel = inlineLevel;
  props.exportKind = exportKind;
  props.external = external;
  props.inlinedForm = inlinedForm;
  props.linkageName = linkageName;
  props.LLVMMetadataArray =
      llvmMetadataArray ? llvmMetadataArray : builder.getArrayAttr({});
  props.LLVMArgMetadataArray =
      llvmArgMetadataArray ? llvmArgMetadataArray : builder.getArrayAttr({});
  props.sourceParamList = sourceParamList;
  state.addRegion();
}

void GeneratorOp::build(OpBuilder &builder, OperationState &state,
                        StringAttr symName, GeneratorType funcTypeGenerator) {
  auto funcType = cast<FuncType>(funcTypeGenerator.getGeneratedType());
  build(builder, state, symName.getValue(), builder.getStringAttr(""),
        funcTypeGenerator, funcType.getFunctionType(), {}, {},
        InlineLevel::none, ExportKind::not_exported, /*external=*/false,
        TypedAttr(), LinkageNameAttr(), ArrayAttr(), ArrayAttr(),
        PogListAttr());
}

void GeneratorOp::build(OpBuilder &builder, OperationState &state,
                        StringAttr symName, StringAttr sourceName,
                        GeneratorType funcTypeGenerator,
                        FunctionType functionType,
                        ArrayRef<ParamDeclAttr> inputParams,
                        InlineLevel inlineLevel, TypedAttr inlinedForm,
                        LinkageNameAttr linkageName,
                        ArrayAttr llvmMetadataArray,
                        ArrayAttr llvmArgMetadataArray) {
  build(builder, state, symName.getValue(), sourceName, funcTypeGenerator,
        functionType, inputParams, {}, inlineLevel, ExportKind::not_exported,
        /*external=*/false, inlinedForm, linkageName, llvmMetadataArray,
        llvmArgMetadataArray, PogListAttr());
}

void GeneratorOp::setInputParams(ArrayRef<ParamDeclAttr> decls) {
  setInputParamsAttr(ParamDeclArrayAttr::get(getContext(), decls));
}

LogicalResult GeneratorOp::verifyBody() {
  return verifyFunctionBody(*this, getExternal(), getFunctionType().getInputs());
}

LogicalResult GeneratorOp::verify() {
  return verifyArgMetadataSize(*this, getLLVMArgMetadataArray(),
                               getFunctionType().getNumInputs());
}

/// What a generator and a function op end with after their signatures: the
/// inline level, the decorators, the attributes and the body; then the
/// properties the two share.
template <typename OpT>
static ParseResult
parseFunctionOpEnd(OpAsmParser &parser, OperationState &result,
                   ArrayRef<OpAsmParser::Argument> arguments,
                   ExportKindAttr exportKind, StringAttr name,
                   GeneratorType generator) {
  InlineLevelAttr inlineLevel;
  DecoratorsAttr decorators;
  if (parseInlineLevel(parser, inlineLevel) ||
      parseDecorators(parser, decorators))
    return failure();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes))
    return failure();
  Region *body = result.addRegion();
  if (parser.parseRegion(*body, arguments, /*enableNameShadowing=*/true))
    return failure();
  auto &props = result.getOrAddProperties<typename OpT::Properties>();
  props.exportKind = exportKind;
  props.sym_name = name;
  props.funcTypeGenerator = TypeAttr::get(generator);
  props.inlineLevel = inlineLevel;
  props.decorators = decorators;
  return success();
}

ParseResult GeneratorOp::parse(OpAsmParser &parser, OperationState &result) {
  SmallVector<OpAsmParser::Argument> arguments;
  ExportKindAttr exportKind;
  StringAttr name;
  ParamDeclArrayAttr decls;
  FunctionType functionType;
  GeneratorType generator;
  if (parseGeneratorHeader(parser, result, arguments, exportKind, name, decls,
                           functionType, generator) ||
      parseFunctionOpEnd<GeneratorOp>(parser, result, arguments, exportKind,
                                      name, generator))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.functionType = TypeAttr::get(functionType);
  props.inputParams = decls;
  return success();
}

void GeneratorOp::print(OpAsmPrinter &printer) {
  printExportKind(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());
  printGeneratorOpSignature(printer, *this, getInputParamsAttr(),
                            getFuncTypeGenerator(), getFunctionType());
  printInlineLevel(printer, getInlineLevelAttr());
  printDecorators(printer, getDecoratorsAttr());
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrs(),
      getElidedNames(*this,
                     {"exportKind", "sym_name", "funcTypeGenerator",
                      "functionType", "inputParams", "inlineLevel",
                      "decorators"},
                     {"LLVMMetadataArray", "LLVMArgMetadataArray"}));
  printer << ' ';
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

//===----------------------------------------------------------------------===//
// zado.func
//===----------------------------------------------------------------------===//

void FuncOp::build(OpBuilder &builder, OperationState &state, StringRef symName,
                   Type funcTypeGenerator, ArrayRef<TypedAttr> decorators,
                   InlineLevel inlineLevel, ExportKind exportKind,
                   bool external, bool convergent, DictionaryAttr llvmMetadata,
                   ArrayAttr llvmArgMetadata,
                   ArrayRef<StringRef> crossDeviceCaptures,
                   TypeAttr coroutineType, LinkageNameAttr linkageName) {
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.sym_name = builder.getStringAttr(symName);
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.decorators = DecoratorsAttr::get(context, decorators);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  props.exportKind = ExportKindAttr::get(context, exportKind);
  if (external)
    props.external = builder.getUnitAttr();
  if (convergent)
    props.convergent = builder.getUnitAttr();
  props.LLVMMetadata = llvmMetadata ? llvmMetadata : builder.getDictionaryAttr({});
  props.LLVMArgMetadata = llvmArgMetadata ? llvmArgMetadata
                                          : builder.getArrayAttr({});
  SmallVector<StringAttr> captures;
  for (StringRef name : crossDeviceCaptures)
    captures.push_back(builder.getStringAttr(name));
  props.crossDeviceCaptures = ::V::StringArrayAttr::get(context, captures);
  props.coroutineType = coroutineType;
  props.linkageName = linkageName;
  state.addRegion();
}

void FuncOp::build(OpBuilder &builder, OperationState &state,
                   StringAttr symName, FuncType funcType,
                   InlineLevel inlineLevel, ExportKind exportKind,
                   bool external, bool convergent, LinkageNameAttr linkageName,
                   ArrayRef<TypedAttr> decorators, DictionaryAttr llvmMetadata,
                   ArrayAttr llvmArgMetadata) {
  auto generator = GeneratorType::get(builder.getContext(), {}, funcType,
                                      PogListAttr());
  build(builder, state, symName.getValue(), generator, decorators, inlineLevel,
        exportKind, external, convergent, llvmMetadata, llvmArgMetadata, {},
        TypeAttr(), linkageName);
}

FunctionType FuncOp::getFunctionType() {
  return getFuncTypeGenerator().getFuncType().getFunctionType();
}

void FuncOp::setCrossDeviceCaptures(ArrayRef<StringRef> names) {
  SmallVector<StringAttr> captures;
  for (StringRef name : names)
    captures.push_back(StringAttr::get(getContext(), name));
  setCrossDeviceCapturesAttr(::V::StringArrayAttr::get(getContext(), captures));
}

LogicalResult FuncOp::verifyBody() {
  return verifyFunctionBody(*this, getExternal(), getFunctionType().getInputs());
}

LogicalResult FuncOp::verify() {
  Region &body = getBodyRegion();
  if (body.empty())
    return success();
  // An external function with a body skips the interface's body check, so
  // its arguments are compared here.
  ArrayRef<Type> inputs = getFunctionType().getInputs();
  Block &entry = body.front();
  if (inputs.size() != entry.getNumArguments())
    return emitError("'zado.func' op function type expected ")
           << inputs.size() << " arguments but region has "
           << entry.getNumArguments();
  for (auto [i, input] : llvm::enumerate(inputs)) {
    BlockArgument arg = entry.getArgument(i);
    if (arg.getType() != input)
      return mlir::emitError(arg.getLoc(), "'zado.func' op argument #")
             << i << " type is " << arg.getType()
             << " but function type expected " << input;
  }
  return verifyArgMetadataSize(*this, getLLVMArgMetadata(), inputs.size());
}

ParseResult FuncOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  ExportKindAttr exportKind;
  StringAttr name;
  if (parseExportKind(parser, exportKind) || parser.parseSymbolName(name))
    return failure();
  SMLoc signatureLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::Argument> arguments;
  SmallVector<uint32_t> conventions;
  SmallVector<Type> inputs, results;
  FuncTypeFlags flags = FuncTypeFlags::None;
  auto parseArgument = [&]() -> ParseResult {
    return parseFuncArgument(parser, arguments, conventions, inputs);
  };
  PogListAttr argDescriptions;
  if (parseRequiredFunctionSignature(parser, parseArgument, results, flags,
                                     /*resultsOptional=*/true) ||
      parseOptionalArgDescriptions(parser, argDescriptions))
    return failure();
  // Arguments are all named (a function with a body) or none is (one
  // without, whose region stays empty).
  bool unnamed = !arguments.empty() && arguments.front().ssaName.name.empty();
  if (llvm::any_of(arguments, [&](const OpAsmParser::Argument &argument) {
        return argument.ssaName.name.empty() != unnamed;
      }))
    return parser.emitError(signatureLoc,
                            "expected every argument named or none");
  if (unnamed)
    arguments.clear();
  FunctionType functionType = FunctionType::get(context, inputs, results);
  GeneratorType generator = GeneratorType::getFuncGeneratorFromDecls(
      {}, functionType, conventions, flags, {}, {},
      [&] { return parser.emitError(signatureLoc); }, argDescriptions);
  if (!generator)
    return failure();
  return parseFunctionOpEnd<FuncOp>(parser, result, arguments, exportKind, name,
                                    generator);
}

void FuncOp::print(OpAsmPrinter &printer) {
  printExportKind(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());
  FuncType funcType = getFuncTypeGenerator().getFuncType();
  Region &body = getBodyRegion();
  printFunctionSignature(
      printer,
      [&](unsigned index) {
        bool named = !body.empty() && index < body.getNumArguments();
        printFuncArgument(printer, named ? &body.front() : nullptr, funcType,
                          index);
      },
      funcType.getFunctionType(), funcType.getFlags(),
      /*resultsOnlyWhenPresent=*/true);
  printOptionalArgDescriptions(printer, funcType.getPogList());
  printInlineLevel(printer, getInlineLevelAttr());
  printDecorators(printer, getDecoratorsAttr());
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrs(),
      getElidedNames(*this,
                     {"exportKind", "sym_name", "funcTypeGenerator",
                      "inlineLevel", "decorators"},
                     {"LLVMMetadata", "LLVMArgMetadata",
                      "crossDeviceCaptures"}));
  printer << ' ';
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

//===----------------------------------------------------------------------===//
// zado.extern.generator
//===----------------------------------------------------------------------===//

ParseResult ExternGeneratorOp::parse(OpAsmParser &parser,
                                     OperationState &result) {
  SmallVector<OpAsmParser::Argument> arguments;
  ExportKindAttr exportKind;
  StringAttr name;
  ParamDeclArrayAttr decls;
  FunctionType functionType;
  GeneratorType generator;
  if (parseGeneratorHeader(parser, result, arguments, exportKind, name, decls,
                           functionType, generator))
    return failure();
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDictWithKeyword(result.attributes) ||
      verifyParsedInherentAttrs<ExternGeneratorOp>(parser, attrLoc, result))
    return failure();
  // "{}" may write the empty body explicitly.
  Region *body = result.addRegion();
  OptionalParseResult parsedBody = parser.parseOptionalRegion(*body);
  if (parsedBody.has_value() && failed(*parsedBody))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.exportKind = exportKind;
  props.sym_name = name;
  props.funcTypeGenerator = TypeAttr::get(generator);
  props.functionType = TypeAttr::get(functionType);
  props.inputParams = decls;
  return success();
}

void ExternGeneratorOp::print(OpAsmPrinter &printer) {
  printExportKind(printer, getExportKindAttr());
  printer << ' ';
  printer.printSymbolName(getSymName());
  printGeneratorOpSignature(printer, *this, getInputParamsAttr(),
                            getFuncTypeGenerator(), getFunctionType());
  printer.printOptionalAttrDictWithKeyword(
      (*this)->getAttrs(), {"exportKind", "sym_name", "funcTypeGenerator",
                            "functionType", "inputParams"});
  if (getBody().empty())
    return;
  printer << ' ';
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/true,
                      /*printBlockTerminators=*/true);
}
