//===- LITFuncOps.cpp - Functions and aliases -----------------------------===//
//
// lit.fn with its builders, checks, textual form and interface answers, the
// end of a function body, and lit.alias.decl.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpSyntax.h"
#include "ZADO/dialects/lit/LITOps.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITFuncOps.cpp.inc"

// The template argument list is the generated op list pasted in by the include, so an operation
// added to this family's definitions is registered without an edit here.
// LITDialect::registerOperations calls this once for the family.
void V::ZADO::LIT::registerFuncOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITFuncOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// lit.fn
//===----------------------------------------------------------------------===//

void FnOp::build(OpBuilder &builder, OperationState &state, StringAttr symName,
                 ParamDeclAttr paramDecl, Type funcTypeGenerator,
                 FunctionType functionType, ParamDeclArrayAttr params,
                 DecoratorsAttr decorators, bool isStatic, bool synthetic,
                 ImplicitConversionKindAttr implicitConversion, bool external,
                 bool defaultedTraitFn, ExportKind exportKind,
                 InlineLevel inlineLevel, IntegerAttr specialFnKind,
                 LinkageNameAttr linkageName, StringAttr sourceName,
                 SymbolRefAttr inheritedFrom, StringAttr namedResult,
                 DocStringAttr docString, DeprecationInfoAttr deprecationInfo,
                 UnavailableInfoAttr unavailableInfo, bool hasStableDecorator,
                 StringAttr stableSinceVersion, ArrayAttr LLVMMetadataArray,
                 ArrayAttr LLVMArgMetadataArray, Attribute thunkKey,
                 bool noDocRequired) {
  MLIRContext *context = builder.getContext();
  // The values go straight into the operation's properties instead of its attribute dictionary.
  // Each one is stored as given, with no consistency check here; verify() later compares params,
  // labels and metadata with the types.
  Properties &props = state.getOrAddProperties<Properties>();
  UnitAttr unit = builder.getUnitAttr();
  props.sym_name = symName;
  props.paramDecl = paramDecl;
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.functionType = TypeAttr::get(functionType);
  props.params = params;
  props.decorators = decorators;
  // Flags are unit attributes: presence means true and a null attribute means false. The other
  // bool arguments below follow the same scheme.
  props.isStatic = isStatic ? unit : UnitAttr();
  props.synthetic = synthetic ? unit : UnitAttr();
  props.implicitConversion = implicitConversion;
  props.external = external ? unit : UnitAttr();
  props.defaultedTraitFn = defaultedTraitFn ? unit : UnitAttr();
  props.exportKind = ExportKindAttr::get(context, exportKind);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  props.specialFnKind = specialFnKind;
  props.linkageName = linkageName;
  props.sourceName = sourceName;
  props.inheritedFrom = inheritedFrom;
  props.namedResult = namedResult;
  props.docString = docString;
  props.deprecationInfo = deprecationInfo;
  props.unavailableInfo = unavailableInfo;
  props.hasStableDecorator = hasStableDecorator ? unit : UnitAttr();
  props.stableSinceVersion = stableSinceVersion;
  props.LLVMMetadataArray = LLVMMetadataArray;
  props.LLVMArgMetadataArray = LLVMArgMetadataArray;
  props.thunkKey = thunkKey;
  props.noDocRequired = noDocRequired ? unit : UnitAttr();
  // The body region is added without a block. Whoever uses this builder has to add the entry
  // block, because verifyBody() takes the region's front block without testing for one.
  state.addRegion();
}

// Fills in a plain function: not exported, not static, not synthetic, no decorators, no
// documentation. The value signature comes from the generator, but params stays an empty list.
// verify() therefore accepts the result only if the generator has no input parameters and no
// implicit origins; for a generator with one parameter the caller must first set params, or the
// check sees 0 where 1 is expected.
void FnOp::buildFromGenerator(OpBuilder &builder, OperationState &state,
                              StringAttr symName, StringAttr sourceName,
                              Type funcTypeGenerator) {
  MLIRContext *context = builder.getContext();
  // The argument is typed as a plain Type, yet it must be a FuncTypeGeneratorType: cast asserts on
  // anything else, null included.
  auto generator = cast<FuncTypeGeneratorType>(funcTypeGenerator);
  build(builder, state, symName, {}, generator,
        generator.getFuncType().getFunctionType(),
        ParamDeclArrayAttr::get(context, {}), DecoratorsAttr::get(context, {}),
        false, false,
        ImplicitConversionKindAttr::get(context, ImplicitConversionKind::none),
        false, false, ExportKind::not_exported, InlineLevel(0),
        builder.getI8IntegerAttr(0), {}, sourceName, {}, {}, {}, {}, {}, false,
        {}, builder.getArrayAttr({}), builder.getArrayAttr({}), {}, false);
  // The entry block starts without arguments. For a signature with two inputs the caller still has
  // to add two block arguments of the same types, in order, before verifyBody() can succeed.
  state.regions.front()->emplaceBlock();
}

FnOp FnOp::createFromGenerator(OpBuilder &builder, Location loc,
                               StringAttr symName, StringAttr sourceName,
                               Type funcTypeGenerator) {
  // Runs buildFromGenerator() on a fresh state and inserts the function at the builder's current
  // insertion point, so that point must be set beforehand. The preconditions on the generator are
  // the same.
  OperationState state(loc, getOperationName());
  buildFromGenerator(builder, state, symName, sourceName, funcTypeGenerator);
  return cast<FnOp>(builder.create(state));
}

// Gives the type the function yields to its caller. With a by-reference result, the last input is
// the reference the result is written through, so inputs (A, ref to B) answer B. The input count
// is tested first because back() needs a non-empty list. Otherwise the first declared result is
// used, and a function with no results answers a null Type, which callers must expect.
Type FnOp::getResultType() {
  FunctionType functionType = getFunctionType();
  if (getFuncTypeGenerator().getFuncType().hasByRefResult() &&
      functionType.getNumInputs())
    if (auto ref = dyn_cast<RefType>(functionType.getInputs().back()))
      return ref.getElementType();
  return functionType.getNumResults() ? functionType.getResult(0) : Type();
}

// A missing attribute reads as kind 0, the value buildFromGenerator() stores explicitly. The bits
// are zero-extended, so a stored i8 with all bits set reads as 255, not -1.
uint8_t FnOp::getSpecialFnKindValue() {
  IntegerAttr kind = getSpecialFnKindAttr();
  return kind ? uint8_t(kind.getValue().getZExtValue()) : 0;
}

const SpecialFnInfo &FnOp::getSpecialFnInfo() {
  return getSpecialFnInfoForKind(getSpecialFnKindValue());
}

// Passing std::nullopt removes the attribute, after which getSpecialFnKindValue() reports 0.
// Passing 0 gives the same reading but keeps the attribute on the operation.
void FnOp::setSpecialFnKindValue(std::optional<uint8_t> kind) {
  if (kind)
    setSpecialFnKindAttr(Builder(getContext()).getI8IntegerAttr(*kind));
  else
    removeSpecialFnKindAttr();
}

LogicalResult FnOp::verifyBody() {
  // Needs at least one block in the body, since front() is not valid on an empty region.
  Block &entry = getBodyRegion().front();
  ArrayRef<Type> inputs = getFunctionType().getInputs();
  // The counts are compared first, which keeps getArgument(i) in range in the loop below.
  if (entry.getNumArguments() != inputs.size())
    return emitOpError("entry block must have ")
           << inputs.size() << " arguments to match function signature";
  // Types are uniqued, so this comparison is exact identity: an argument has to carry the very
  // type written in functionType, at the same position.
  for (auto [i, input] : llvm::enumerate(inputs)) {
    Type argType = entry.getArgument(i).getType();
    if (argType != input)
      return emitOpError("type of entry block argument #")
             << i << '(' << argType
             << ") must match the type of the corresponding argument in "
             << "function signature(" << input << ')';
  }
  return success();
}

// A function's debug scope is its own subprogram, so this and getSubprogram() give the same
// answer.
V::DebugInfo::DIScopeAttr FnOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

V::DebugInfo::DISubprogramAttr FnOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

LogicalResult FnOp::verify() {
  FunctionType functionType = getFunctionType();
  // An empty list passes, as zero is even.
  if (getLLVMMetadataArray().size() % 2)
    return emitOpError("expected an even number elements in LLVMMetadataArray");
  // Argument metadata is all or nothing: a function with three inputs may have an empty list or
  // exactly three entries, one for each input.
  ArrayAttr argMetadata = getLLVMArgMetadataArray();
  if (!argMetadata.empty() && argMetadata.size() != functionType.getNumInputs())
    return emitOpError(
               "LLVMArgMetadataArray size does not equal number of arguments, "
               "got ")
           << argMetadata.size();
  FuncTypeGeneratorType generator = getFuncTypeGenerator();
  FuncType funcType = generator.getFuncType();
  // A null label list counts as zero labels, so it is accepted only for a function without inputs.
  // With inputs, each needs its label, even if the label is an empty name.
  PogListAttr labels = funcType.getPogList();
  size_t numLabels = labels ? labels.getPogs().size() : 0;
  if (numLabels != functionType.getNumInputs())
    return emitOpError("incorrect number of value parameter labels");
  // params holds the compile-time parameters followed by the implicit origins, in one list. Two
  // input parameters and one implicit origin therefore need three entries. printFnSignature() and
  // collectVisibleParamDecls() split the list by these same counts, so a mismatch would shift
  // declarations from one group to the other.
  size_t numParams = generator.getInputParams().size();
  uint64_t numOrigins = getFuncTypeNumImplicitOriginDecls(funcType);
  size_t have = getParams().getValue().size();
  if (have != numParams + numOrigins)
    return emitOpError("incorrect number of input params: have ")
           << have << ", but expected " << numOrigins
           << " implicit origins and " << numParams << " input params";
  return success();
}

/// The names the custom form carries in its own tokens, or implies; an
/// explicit attribute dictionary may not name them.
static constexpr StringLiteral kInferredFnAttrNames[] = {
    "sym_name",  "exportKind", "constraints", "implements",
    "funcTypeGenerator", "functionType", "sym_name", "argNames",
    "paramNames", "evaluator", "defaultImpl", "inlineLevel",
    "paramDecl", "params", "decorators", "argPassingKinds"};

ParseResult FnOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  Properties &props = result.getOrAddProperties<Properties>();
  bool exported = succeeded(parser.parseOptionalKeyword("export"));
  props.exportKind = ExportKindAttr::get(
      context, exported ? ExportKind::exported : ExportKind::not_exported);
  // A function that is a parameter value prints its name as parameter
  // names print: bare, or quoted when it is no identifier.
  StringAttr symName, paramName;
  // A symbol name is tried first and a parameter name second, so exactly one of symName and
  // paramName is set on success. The unset one leaves its property null, which is how print()
  // later tells the two forms apart.
  if (failed(parser.parseOptionalSymbolName(symName)) &&
      parseParamName(parser, paramName))
    return failure();
  FnOpSignature signature;
  InlineLevelAttr inlineLevel;
  DecoratorsAttr decorators;
  // The order of these pieces is part of the textual form and must match print(): signature,
  // inline level, decorators, then the attribute dictionary.
  if (parseFnSignature(parser, signature) ||
      parseInlineLevel(parser, inlineLevel) ||
      parseDecorators(parser, decorators))
    return failure();
  props.sym_name = symName;
  props.inlineLevel = inlineLevel;
  props.decorators = decorators;
  props.params = signature.params;
  props.functionType = TypeAttr::get(signature.functionType);
  props.funcTypeGenerator = TypeAttr::get(signature.generator);
  // The declaration's type is the function's generator, so it can be built only after the
  // signature has been read.
  if (paramName)
    props.paramDecl = ParamDeclAttr::get(context, paramName, signature.generator);

  SMLoc loc = parser.getCurrentLocation();
  NamedAttrList explicitAttrs;
  if (parser.parseOptionalAttrDictWithKeyword(explicitAttrs))
    return failure();
  // Without this check an entry here could contradict what the tokens already set, for example a
  // second functionType beside the one built from the signature.
  for (StringRef name : kInferredFnAttrNames)
    if (explicitAttrs.get(name))
      return parser.emitError(loc, "'")
             << name
             << "' is an inferred attribute and should not be specified in "
                "the explicit attribute dictionary";
  result.attributes.append(explicitAttrs);
  if (verifyParsedInherentAttrs<FnOp>(parser, loc, result))
    return failure();
  Region *body = result.addRegion();
  // The arguments named in the signature become the entry block's arguments, which is why the
  // region's text does not list them again. With shadowing off, reusing an SSA name already
  // visible outside the function is a parse error.
  return parser.parseRegion(*body, signature.arguments,
                            /*enableNameShadowing=*/false);
}

// Writes what parse() reads, piece by piece; a change to one needs the matching change in the
// other.
void FnOp::print(OpAsmPrinter &printer) {
  if (getExportKind() == ExportKind::exported)
    printer << " export";
  printer << ' ';
  if (ParamDeclAttr decl = getParamDeclAttr())
    printParamName(printer, decl.getName().getValue());
  else if (StringAttr name = getSymNameAttr())
    printer.printSymbolName(name.getValue());
  Region &body = getBodyRegion();
  // An empty body has no entry block to take names from, so null is passed and the inputs print
  // without SSA names.
  printFnSignature(printer, body.empty() ? nullptr : &body.front(),
                   getParams().getValue(), getFunctionType(),
                   getFuncTypeGenerator());
  printInlineLevel(printer, getInlineLevelAttr());
  printDecorators(printer, getDecoratorsAttr());
  SmallVector<StringRef, 24> elided(std::begin(kInferredFnAttrNames),
                                    std::end(kInferredFnAttrNames));
  // Empty metadata lists and the conversion kind none are left out of the dictionary.
  // buildFromGenerator() sets just these values, so none of the three shows up for a function it
  // made.
  if (getLLVMMetadataArray().empty())
    elided.push_back("LLVMMetadataArray");
  if (getLLVMArgMetadataArray().empty())
    elided.push_back("LLVMArgMetadataArray");
  if (getImplicitConversion() == ImplicitConversionKind::none)
    elided.push_back("implicitConversion");
  printer.printOptionalAttrDictWithKeyword((*this)->getAttrs(), elided);
  printer << ' ';
  // The entry block's arguments were already printed with the signature; printing them here too
  // would produce text parse() does not expect.
  printer.printRegion(body, /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
}

// Suggests each argument's label as its SSA name, which lets printFnSignature() omit the separate
// "[label]". If the printer must rename label x to %x_0 to keep names unique, the two differ and
// the argument is written as %x_0[x], so the label survives a round trip.
void FnOp::getAsmBlockArgumentNames(Region &region,
                                    OpAsmSetValueNameFn setNameFn) {
  if (region.empty())
    return;
  PogListAttr labels = getFuncTypeGenerator().getFuncType().getPogList();
  for (BlockArgument argument : region.front().getArguments())
    setNameFn(argument, labels ? labels.getNameAt(argument.getArgNumber())
                                     .getValue()
                               : StringRef());
}

StringRef FnOp::getDefaultDialect() { return ""; }

// Reports only the declaration of the function itself as a parameter value. A function named by a
// symbol reports nothing, and the entries of params are not passed to the callback.
void FnOp::walkParamDecls(function_ref<void(ParamDeclAttr)> callback) {
  if (ParamDeclAttr decl = getParamDeclAttr())
    callback(decl);
}

void FnOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  ParamDeclAttr decl = getParamDeclAttr();
  if (!decl)
    return;
  // The ArrayRef below refers to this local variable, so the definition is valid only while the
  // callback runs and must be copied if kept.
  Region *body = &getBodyRegion();
  callback(decl, ParamDefinition{{}, ArrayRef(body)});
}

// Replaces an existing declaration with the first one given and ignores the rest. A function named
// by a symbol is left alone, so this cannot turn it into a parameter value.
void FnOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  if (getParamDeclAttr() && !decls.empty())
    setParamDeclAttr(decls.front());
}

// This is the source name, not sym_name or the name in paramDecl, and it is null when no source
// name was set.
StringAttr FnOp::getDeclName() { return getSourceNameAttr(); }
bool FnOp::isSynthetic() { return getSynthetic(); }

FuncTypeGeneratorType FnOp::getFullFuncTypeGenerator() {
  // The walk starts at the parent because the function's own generator is passed in separately.
  return buildFullFuncTypeGenerator((*this)->getParentOp(),
                                    getFuncTypeGenerator());
}

SmallVector<ParamDeclAttr> FnOp::collectVisibleParamDecls(
    bool includeImplicitOrigins) {
  // Enclosing declarations contribute first and the function's own parameters come last. Enclosing
  // operations that do not implement DeclInterface are skipped.
  SmallVector<ParamDeclAttr> decls;
  for (auto [decl, pogList] :
       collectEnclosingDeclParamLists((*this)->getParentOp()))
    if (auto declInterface = dyn_cast<DeclInterface>(decl))
      llvm::append_range(decls, declInterface.getParamDecls());
  ArrayRef<ParamDeclAttr> own = getParams().getValue();
  // The implicit origins sit at the tail of params, so dropping that many entries leaves the
  // compile-time parameters: three entries with one origin give the first two. The count is capped
  // at the list's size because drop_back asserts beyond it, which matters for a function that has
  // not passed verify().
  if (!includeImplicitOrigins)
    own = own.drop_back(std::min<size_t>(
        own.size(), getFuncTypeNumImplicitOriginDecls(
                        getFuncTypeGenerator().getFuncType())));
  llvm::append_range(decls, own);
  return decls;
}

//===----------------------------------------------------------------------===//
// lit.end_fn
//===----------------------------------------------------------------------===//

LogicalResult EndFnOp::verify() {
  // Any enclosing level counts, not just the direct parent, so the operation may sit inside nested
  // control flow as long as some ancestor is a function.
  for (Operation *op = (*this)->getParentOp(); op; op = op->getParentOp())
    if (isa<FunctionLike>(op))
      return success();
  return emitOpError("expected to be nested inside a function");
}

//===----------------------------------------------------------------------===//
// lit.alias.decl
//===----------------------------------------------------------------------===//

StringAttr AliasDeclOp::getNameAttr() {
  // The name is derived from paramDecl on every call, so replacing the declaration through
  // setParamDecls() also changes the name reported here and by getDeclName().
  return StringAttr::get(
      getContext(), getDisplayName(getParamDecl().getName().getValue(),
                                   /*lastComponent=*/false));
}
StringAttr AliasDeclOp::getDeclName() { return getNameAttr(); }

void AliasDeclOp::walkParamDecls(function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void AliasDeclOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  TypedAttr value = getValueAttr();
  // An alias without a value still reaches the callback, with an empty definition. As the ArrayRef
  // refers to the local value, the definition must not outlive the call.
  callback(getParamDecl(),
           ParamDefinition{value ? ArrayRef(value) : ArrayRef<TypedAttr>(), {}});
}

void AliasDeclOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  // An empty list changes nothing, and entries after the first are ignored. The value is not
  // touched, so a declaration of another type makes verify() fail until the value is replaced too.
  if (!decls.empty())
    setParamDeclAttr(decls.front());
}

LogicalResult AliasDeclOp::verify() {
  TypedAttr value = getValueAttr();
  Type declared = getParamDecl().getType();
  // The value is optional, but one that is present must have exactly the declared type; no
  // conversion is considered.
  if (value && value.getType() != declared)
    return emitOpError("declares a parameter with type ")
           << declared << " but parameter expression has type "
           << value.getType();
  return success();
}

ParseResult AliasDeclOp::parse(OpAsmParser &parser, OperationState &result) {
  Properties &props = result.getOrAddProperties<Properties>();
  ParamDeclAttr decl;
  // The declaration has to come first because its type guides the parsing of the value after the
  // equals sign.
  if (parseParamDecl(parser, decl))
    return failure();
  props.paramDecl = decl;
  // Without an equals sign the value property stays null and the alias is only declared.
  if (succeeded(parser.parseOptionalEqual())) {
    TypedAttr value;
    if (parser.parseLess() || parseParamExpr(parser, value, decl.getType()) ||
        parser.parseGreater())
      return failure();
    props.value = value;
  }
  return parseAttrDictWithInherentAttrs<AliasDeclOp>(parser, result);
}

void AliasDeclOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParamDecl(printer, getParamDecl());
  if (TypedAttr value = getValueAttr()) {
    printer << " = <";
    printParamExpr(printer, value);
    printer << '>';
  }
  // Both names are elided because the tokens above already carry them; any remaining attributes go
  // to the dictionary that parse() reads last.
  printer.printOptionalAttrDict((*this)->getAttrs(), {"paramDecl", "value"});
}
