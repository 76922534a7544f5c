//===- ZADOClosureOps.cpp - Closures and function values ------------------===//
//
// zado.closure.init, zado.stage_closure, zado.create_closure and
// zado.create_reg_stub: builders, custom forms, checks, the result type a
// closure of bound arguments has, and the argument mapping a register stub
// bridges.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Syntax directives
//===----------------------------------------------------------------------===//

/// The function type a generator type generates; null for any other type.
static FuncType getGeneratedFuncType(Type type) {
  auto generator = dyn_cast_or_null<GeneratorType>(type);
  return generator ? dyn_cast_or_null<FuncType>(generator.getGeneratedType())
                   : FuncType();
}

/// Nothing of its own: the bound arguments take the types of the callee's
/// leading inputs.
static ParseResult
parseBoundArguments(OpAsmParser &parser,
                    ArrayRef<OpAsmParser::UnresolvedOperand> operands,
                    SmallVectorImpl<Type> &types, TypedAttr callee) {
  // The signature comes from the callee attribute, which must therefore have been parsed before
  // the types of the bound operands are asked for.
  FuncType funcType = getGeneratedFuncType(callee.getType());
  if (!funcType)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected type of callee to be "
                            "FuncTypeGeneratorType");
  ArrayRef<Type> inputs = funcType.getInputs();
  // Must come before take_front below, which asserts when asked for more inputs than exist.
  // Binding no operand is allowed and adds no types.
  if (inputs.size() < operands.size())
    return parser.emitError(parser.getCurrentLocation(), "provided ")
           << operands.size() << " operands but callee only has "
           << inputs.size() << " to bind";
  // Binding goes from the left. For a callee with inputs (A, B, C) and two operands the types are
  // A and B, and C remains an argument of the closure.
  llvm::append_range(types, inputs.take_front(operands.size()));
  return success();
}

// Silent, to match parseBoundArguments, which consumes no text; the callee already determines the
// types.
static void printBoundArguments(OpAsmPrinter &, Operation *, OperandRange,
                                TypeRange, TypedAttr) {}

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOClosureOps.cpp.inc"

void V::ZADO::registerClosureOps(ZADODialect *dialect) {
  // The include expands to the list of op classes used as template arguments.
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOClosureOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// zado.closure.init
//===----------------------------------------------------------------------===//

void ClosureInitOp::build(OpBuilder &builder, OperationState &state,
                          Type resultType, Type funcTypeGenerator,
                          Type functionType, ArrayAttr moveOrCopyCaptureSymbols,
                          ValueRange captures,
                          ArrayRef<ParamDeclAttr> inputParams,
                          InlineLevel inlineLevel, ArrayAttr captureTypes,
                          ArrayAttr captureNames, TypedAttr typeValue,
                          Attribute nestedFnScope, ArrayAttr llvmMetadataArray,
                          ArrayAttr llvmArgMetadataArray,
                          ParamDeclArrayAttr hoistedCaptures,
                          LinkageNameAttr linkageName) {
  MLIRContext *context = builder.getContext();
  state.addOperands(captures);
  Properties &props = state.getOrAddProperties<Properties>();
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.functionType = TypeAttr::get(functionType);
  // Stored as given. It needs one entry for each capture, in the same order, which verify checks
  // by size and by kind of entry.
  props.moveOrCopyCaptureSymbols = moveOrCopyCaptureSymbols;
  props.inputParams = ParamDeclArrayAttr::get(context, inputParams);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  // Stands in for the array arguments that may be null, so that their sizes can be read without a
  // null test. Leaving out both captureTypes and captureNames therefore passes verify, while
  // giving a non-empty list for just one of them does not.
  ArrayAttr empty = builder.getArrayAttr({});
  props.captureTypes = captureTypes ? captureTypes : empty;
  props.captureNames = captureNames ? captureNames : empty;
  // Unlike the arrays, this property and nestedFnScope, hoistedCaptures and linkageName are stored
  // unchanged and may stay null.
  props.typeValue = typeValue;
  props.nestedFnScope = nestedFnScope;
  props.LLVMMetadataArray = llvmMetadataArray ? llvmMetadataArray : empty;
  props.LLVMArgMetadataArray =
      llvmArgMetadataArray ? llvmArgMetadataArray : empty;
  props.hoistedCaptures = hoistedCaptures;
  props.linkageName = linkageName;
  // The region is created without blocks; whoever builds the op has to fill in the body.
  state.addRegion();
  state.addTypes(resultType);
}

V::DebugInfo::DIScopeAttr ClosureInitOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

// Reads the scope stored on the op itself. A scope that is absent or is some other kind of
// attribute gives null.
V::DebugInfo::DISubprogramAttr ClosureInitOp::getSubprogram() {
  return dyn_cast_or_null<V::DebugInfo::DISubprogramAttr>(getNestedFnScopeAttr());
}

LogicalResult ClosureInitOp::verify() {
  ArrayAttr symbols = getMoveOrCopyCaptureSymbols();
  // Captures and symbols are paired by position. The printer zips the two lists, which stops at
  // the shorter one, so unequal lengths would lose entries in the text.
  if (getCaptures().size() != symbols.size())
    return emitOpError("expected symbols to match number of capture types");
  // A unit attribute marks a capture written without a symbol list, and a triple holds the symbols
  // of one written with brackets.
  for (Attribute entry : symbols)
    if (!isa<MemSymbolTripleAttr, UnitAttr>(entry))
      return emitOpError("expected symbol constant attribute or unit attribute");
  // These two lists are compared with each other and not with the captures, so both may be empty
  // on a closure that does capture values.
  if (getCaptureNames().size() != getCaptureTypes().size())
    return emitOpError("number of capture names doesn't match number of "
                       "capture types, names: ")
           << getCaptureNames() << ", types: " << getCaptureTypes();
  Type resultType = getResult().getType();
  // The result has two legal shapes. Behind a pointer, the closure's flags must be anything but 2;
  // held directly, they must be exactly 2. A pointer to a closure with flags 2 is thus rejected,
  // and so is a bare closure with other flags.
  if (auto pointer = dyn_cast<PointerType>(resultType)) {
    auto closure = dyn_cast<ClosureType>(pointer.getElementType());
    if (!closure)
      return emitOpError("expected closure type");
    if (closure.getFlags() == 2)
      return emitOpError(
          "expected escaping/nonescaping closure type if type is a pointer");
    return success();
  }
  auto closure = dyn_cast<ClosureType>(resultType);
  if (!closure)
    return emitOpError("expected closure type");
  // Only a trivial closure is passed by value.
  if (closure.getFlags() != 2)
    return emitOpError(
        "expected register passable closure type if type is not a pointer");
  return success();
}

// The captures come first in the text but their types come after the body. Names and symbol lists
// are therefore collected first, and operands and symbol triples are made once the types are
// known.
ParseResult ClosureInitOp::parse(OpAsmParser &parser, OperationState &result) {
  MLIRContext *context = parser.getContext();
  SMLoc capturesLoc = parser.getCurrentLocation();
  SmallVector<OpAsmParser::UnresolvedOperand> captures;
  SmallVector<std::optional<MemSymbolList>> symbolLists;
  if (parser.parseLParen())
    return failure();
  // Success here means the list was `()` and the closing parenthesis is already consumed, so the
  // list parser must not run.
  if (failed(parser.parseOptionalRParen())) {
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          if (parser.parseOperand(captures.emplace_back()))
            return failure();
          // Grows in step with captures, one slot per operand. The slot stays empty without
          // brackets and holds a list with them, so `%x` and `%x[...]` remain distinct until the
          // entries are built.
          std::optional<MemSymbolList> &list = symbolLists.emplace_back();
          if (failed(parser.parseOptionalLSquare()))
            return success();
          list.emplace();
          return failure(parseMemSymbolList(parser, *list) ||
                         parser.parseRSquare());
        }) ||
        parser.parseRParen())
      return failure();
  }
  ParamDeclArrayAttr inputParams;
  TypeAttr functionType, funcTypeGenerator;
  InlineLevelAttr inlineLevel;
  // The region belongs to the operation state; body is just a pointer to it for the signature
  // parser to fill.
  Region *body = result.addRegion();
  if (parseSignatureAndBody(parser, inputParams, functionType,
                            funcTypeGenerator, inlineLevel, *body))
    return failure();
  SmallVector<Type> captureTypes;
  if (parser.parseColon() || parser.parseLParen())
    return failure();
  // As with the captures, `()` is consumed by the optional parse, and the type list is read when
  // that parse fails.
  if (failed(parser.parseOptionalRParen()) &&
      (parser.parseTypeList(captureTypes) || parser.parseRParen()))
    return failure();
  // Must hold before the loop below, because zip stops at the shorter list and would skip the
  // extra captures without an error.
  if (captureTypes.size() != captures.size())
    return parser.emitError(parser.getCurrentLocation(),
                            "expected symbols to match number of capture types");
  SmallVector<Attribute> entries;
  SMLoc typesEnd = parser.getCurrentLocation();
  for (auto [list, type] : llvm::zip(symbolLists, captureTypes)) {
    // No brackets were written for this capture. The unit entry keeps the positions aligned with
    // the captures.
    if (!list) {
      entries.push_back(UnitAttr::get(context));
      continue;
    }
    // The triple depends on the capture's type, which is why it could not be made while the
    // symbols were read. The callback lets the helper report errors at the end of the type list,
    // and a null triple ends the parse.
    MemSymbolTripleAttr triple = buildMemSymbolTriple(
        context, *list, type, [&] { return parser.emitError(typesEnd); });
    if (!triple)
      return failure();
    entries.push_back(triple);
  }
  Type resultType;
  Attribute nestedFnScope;
  // The result type is required. A further comma promises a debug scope, so an attribute must
  // follow it.
  if (parser.parseComma() || parser.parseType(resultType))
    return failure();
  if (succeeded(parser.parseOptionalComma()) &&
      parser.parseAttribute(nestedFnScope))
    return failure();
  // Fills in the properties that have their own syntax. Others, such as captureNames or typeValue,
  // can be given just in the attribute dictionary that follows.
  Properties &props = result.getOrAddProperties<Properties>();
  props.funcTypeGenerator = funcTypeGenerator;
  props.functionType = functionType;
  props.moveOrCopyCaptureSymbols = ArrayAttr::get(context, entries);
  props.inputParams = inputParams;
  props.inlineLevel = inlineLevel;
  props.nestedFnScope = nestedFnScope;
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<ClosureInitOp>(parser, attrLoc, result))
    return failure();
  result.addTypes(resultType);
  // The captures get their types last. The location from the very start of the op is used so that
  // errors point at the capture list.
  return parser.resolveOperands(captures, captureTypes, capturesLoc,
                                result.operands);
}

void ClosureInitOp::print(OpAsmPrinter &printer) {
  printer << '(';
  llvm::interleaveComma(
      llvm::zip(getCaptures(), getMoveOrCopyCaptureSymbols()), printer,
      [&](auto pair) {
        auto [capture, entry] = pair;
        printer << capture;
        auto triple = dyn_cast<MemSymbolTripleAttr>(entry);
        // A unit entry prints the bare operand, which parse reads back as a capture without
        // symbols and turns into a unit entry again.
        if (!triple)
          return;
        printer << '[';
        printMemSymbolList(printer, triple.getFirst(), triple.getSecond(),
                           triple.getThird());
        // Has to stand inside the brackets: parse expects `]` right after parseMemSymbolList
        // returns, so that function is the one to read this word.
        if (triple.getFlag())
          printer << " move";
        printer << ']';
      });
  printer << ") ";
  printSignatureAndBody(printer, *this, getInputParamsAttr(), getFunctionType(),
                        getFuncTypeGenerator(), getInlineLevelAttr(),
                        getBodyRegion());
  // The types follow the body, where parse looks for them before it builds the symbol triples.
  printer << " : (" << getCaptures().getTypes() << "), "
          << getResult().getType();
  // Without a scope the comma is left out too, since parse takes a second comma as the start of
  // one.
  if (Attribute scope = getNestedFnScopeAttr())
    printer << ", " << scope;
  // The first list names what the custom form has already written; repeating those entries in the
  // dictionary would state them twice.
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      getElidedNames(*this,
                     {"funcTypeGenerator", "functionType",
                      "moveOrCopyCaptureSymbols", "inputParams", "inlineLevel",
                      "nestedFnScope"},
                     {"captureTypes", "captureNames", "LLVMMetadataArray",
                      "LLVMArgMetadataArray"}));
}

//===----------------------------------------------------------------------===//
// zado.stage_closure
//===----------------------------------------------------------------------===//

void StageClosureOp::build(OpBuilder &, OperationState &state,
                           Type resultType) {
  // The region starts without blocks. CreateClosureOp::createInlinedScope uses such an op as the
  // home for an inlined callee body.
  state.addRegion();
  state.addTypes(resultType);
}

// These are the results of the function the closure stands for, not the type of the op's own
// single result. A closure of type (A) -> B gives B here, while the op's result is the generator
// type. A type without a function signature gives an empty list.
ArrayRef<Type> StageClosureOp::getResultTypes() {
  FuncType funcType = getGeneratedFuncType(getResult().getType());
  return funcType ? funcType.getResults() : ArrayRef<Type>();
}

V::DebugInfo::DIScopeAttr StageClosureOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

V::DebugInfo::DISubprogramAttr StageClosureOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

ParseResult StageClosureOp::parse(OpAsmParser &parser,
                                  OperationState &result) {
  SmallVector<OpAsmParser::Argument> arguments;
  ParamDeclArrayAttr inputDecls, resultDecls;
  FunctionType functionType;
  GeneratorType generator;
  // The signature yields the block arguments for the body as well as the generator type that
  // becomes the op's result type, so no type is written after the body.
  if (parser.parseEqual() ||
      parseGeneratorOpSignature(parser, inputDecls, resultDecls, arguments,
                                functionType, generator))
    return failure();
  SMLoc afterSignature = parser.getCurrentLocation();
  Region *body = result.addRegion();
  if (parser.parseRegion(*body, arguments))
    return failure();
  // The signature syntax is shared and accepts parameter declarations, so they are ruled out here.
  // The check runs after the body is read but reports at the saved position behind the signature.
  if (!inputDecls.getValue().empty() || !resultDecls.getValue().empty())
    return parser.emitError(afterSignature,
                            "staged closures cannot have parameters");
  if (parser.parseOptionalAttrDict(result.attributes))
    return failure();
  result.addTypes(generator);
  return success();
}

void StageClosureOp::print(OpAsmPrinter &printer) {
  printer << " = ";
  auto generator = cast<GeneratorType>(getResult().getType());
  // An empty parameter list is passed because parse rejects a staged closure that declares
  // parameters.
  printGeneratorOpSignature(printer, *this,
                            ParamDeclArrayAttr::get(getContext(), {}),
                            generator);
  printer << ' ';
  // The entry block's arguments are already named in the signature, and parse hands them to the
  // region from there. The terminators are printed because parse does not add any.
  printer.printRegion(getBodyRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer.printOptionalAttrDict((*this)->getAttrs());
}

//===----------------------------------------------------------------------===//
// zado.create_closure
//===----------------------------------------------------------------------===//

/// The function value of `callee` with `numBound` leading arguments bound:
/// the remaining arguments, marked capturing when any is bound.
static FailureOr<Type> inferClosureType(TypedAttr callee, unsigned numBound,
                                        std::optional<Location> loc) {
  // Failure is returned with or without a location; the location decides just whether a message is
  // emitted, so type inference can be tried silently.
  if (!callee) {
    if (loc)
      mlir::emitError(*loc, "'create_closure' expected TypedAttr 'callee'");
    return failure();
  }
  auto generator = dyn_cast<FuncTypeGeneratorType>(callee.getType());
  if (!generator) {
    if (loc)
      mlir::emitError(*loc, "'create_closure' attribute 'callee' must have "
                            "FuncTypeGeneratorType");
    return failure();
  }
  FuncType funcType = generator.getFuncType();
  ArrayRef<Type> inputs = funcType.getInputs();
  // Guards the drop_front calls below, which assert when more inputs are dropped than exist.
  if (inputs.size() < numBound) {
    if (loc)
      mlir::emitError(*loc) << "provided " << numBound
                            << " operands but callee only has "
                            << inputs.size() << " to bind";
    return failure();
  }
  MLIRContext *context = callee.getContext();
  FuncTypeFlags flags = funcType.getFlags();
  // The flag is added and never removed, so a callee that is already capturing stays so even when
  // nothing is bound.
  if (numBound)
    flags |= FuncTypeFlags::Capturing;
  PogListAttr pogList = funcType.getPogList();
  // The list loses as many leading entries as the inputs do, so that it stays aligned with them. A
  // null or empty list is left alone. A non-empty one needs at least numBound entries, as this
  // drop is not clamped.
  if (pogList && !pogList.getPogs().empty())
    pogList = PogListAttr::get(context, pogList.getPogs().drop_front(numBound),
                               pogList.getBodyConstraints(),
                               pogList.getConvention());
  // Binding two operands of (A, B, C) -> D gives (C) -> D. The argument conventions may be fewer
  // than the inputs, so their drop is limited to what is there: with two bound and one convention
  // listed, none remain.
  FuncType bound = FuncType::get(
      FunctionType::get(context, inputs.drop_front(numBound),
                        funcType.getResults()),
      funcType.getArgConventions().drop_front(
          std::min<size_t>(numBound, funcType.getArgConventions().size())),
      flags, funcType.getMetadata(), pogList);
  // Binding affects value arguments alone, so the generator's input parameters and its own list
  // are carried over unchanged.
  return Type(GeneratorType::get(context, generator.getInputParams(), bound,
                                 generator.getPogList()));
}

LogicalResult CreateClosureOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferredReturnTypes) {
  // Just the number of operands matters for the result type. Whether their types fit the callee's
  // inputs is left to verify.
  FailureOr<Type> type = inferClosureType(
      adaptor.getCalleeAttr(), adaptor.getOperands().size(), location);
  if (failed(type))
    return failure();
  inferredReturnTypes.push_back(*type);
  return success();
}

LogicalResult CreateClosureOp::verify() {
  FuncType callee = getGeneratedFuncType(getCalleeAttr().getType());
  FuncType result = getGeneratedFuncType(getResult().getType());
  ArrayRef<Type> calleeInputs = callee.getInputs();
  ArrayRef<Type> resultInputs = result.getInputs();
  size_t numBound = getOperands().size();
  // Has to come first, because the subtraction below is unsigned: one input minus two operands
  // would wrap around to a huge count.
  if (numBound >= 1 && numBound > calleeInputs.size())
    return emitOpError("provided ")
           << numBound << " operands but callee only has "
           << calleeInputs.size() << " to bind";
  // A callee with three inputs and two bound operands must leave a closure with exactly one
  // argument.
  if (resultInputs.size() != calleeInputs.size() - numBound)
    return emitOpError("result signature has ")
           << resultInputs.size() << " arguments but expected "
           << calleeInputs.size() - numBound;
  // The count check above keeps i within the callee's inputs. Types must be identical, without
  // conversion.
  for (auto [i, operand] : llvm::enumerate(getOperands()))
    if (operand.getType() != calleeInputs[i])
      return emitOpError("operand #")
             << i << " has type " << operand.getType()
             << " but callee argument type expected " << calleeInputs[i];
  // Closure arguments start after the bound ones. With two operands bound, closure argument 0 is
  // compared with callee input 2.
  for (auto [i, input] : llvm::enumerate(resultInputs))
    if (input != calleeInputs[numBound + i])
      return emitOpError("result signature argument #")
             << i << " type is " << input << " but expected to be "
             << calleeInputs[numBound + i];
  // This works in one direction: a closure that binds values must be capturing, but one that binds
  // nothing may be capturing too, as it is when its callee already was.
  if (numBound >= 1 && !result.hasFlag(FuncTypeFlags::Capturing))
    return emitOpError("has captures, so result signature must be 'capturing'");
  return success();
}

/// The closure is staged: the callee body goes into a staged closure of the
/// closure's type, whose returns stay as they are.
InlinedScope CreateClosureOp::createInlinedScope(RewriterBase &rewriter) {
  // Giving the stage the same type as this op's result lets it stand where the closure value was
  // used. CallOp instead asks for a loop scope, since it runs the body in place.
  auto stage = StageClosureOp::create(rewriter, getLoc(), getResult().getType());
  return {stage, [](Operation *) {}};
}

Operation *CreateClosureOp::replaceGenerator(RewriterBase &rewriter,
                                             TypedAttr generator) {
  // The result type is not inferred again, so the new callee must have a signature that still fits
  // the bound operands and the existing type, as verify demands.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}

//===----------------------------------------------------------------------===//
// zado.create_reg_stub
//===----------------------------------------------------------------------===//

/// The signature of the callee (C) and of the stub (S), and whether S has a
/// `byref_result` argument that C lacks, through which C's result is written.
namespace {
struct StubSignatures {
  FuncType callee;
  FuncType stub;
  bool addsResultSlot = false;
};
} // namespace

static StubSignatures getStubSignatures(CreateRegStubOp op) {
  StubSignatures signatures;
  signatures.callee = getGeneratedFuncType(op.getCalleeAttr().getType());
  signatures.stub = getGeneratedFuncType(op.getResult().getType());
  // When both signatures have a by-reference result, the slot is an ordinary argument passed
  // straight through and no extra one is counted.
  signatures.addsResultSlot =
      signatures.stub.hasByRefResult() && !signatures.callee.hasByRefResult();
  return signatures;
}

// The index counts the stub's arguments. For a callee (A, B) -> R and a stub with the result slot
// third, 0 and 1 give A and B, and 2 gives R. Positions are not shifted around the slot, so the
// inputs line up when the slot comes after them.
Type CreateRegStubOp::getCalleeArgumentType(unsigned index) {
  StubSignatures signatures = getStubSignatures(*this);
  ArrayRef<uint32_t> conventions = signatures.stub.getArgConventions();
  if (signatures.addsResultSlot && index < conventions.size() &&
      conventions[index] == uint32_t(ArgConvention::byref_result) &&
      !signatures.callee.getResults().empty())
    return signatures.callee.getResults().front();
  ArrayRef<Type> inputs = signatures.callee.getInputs();
  // A position with no counterpart in the callee gives a null type instead of reading past the
  // inputs.
  return index < inputs.size() ? inputs[index] : Type();
}

Type CreateRegStubOp::getStubArgumentType(unsigned index) {
  StubSignatures signatures = getStubSignatures(*this);
  // The index must lie within the stub's inputs; verify, which loops over exactly those, meets
  // this.
  Type type = signatures.stub.getInputs()[index];
  // Identical types need no bridging, so they are returned before any convention is looked up.
  if (type == getCalleeArgumentType(index))
    return type;
  // Needs a convention entry for this argument. For `read` and `owned` the declared type is kept
  // as it is, and the unwrapping below applies to the other conventions.
  uint32_t convention = signatures.stub.getArgConventions()[index];
  if (convention == uint32_t(ArgConvention::read) ||
      convention == uint32_t(ArgConvention::owned))
    return type;
  // A single element held in memory-only struct stands for the element.
  auto pointer = dyn_cast<PointerType>(type);
  auto wrapper = pointer ? dyn_cast<StructType>(pointer.getElementType())
                         : StructType();
  // Unwrapping needs a pointer to a memory-only struct with exactly one element. A pointer to such
  // a struct around i32 then counts as a pointer to i32, which verify accepts for a callee input
  // i32. Larger or register structs keep their type.
  if (!wrapper || wrapper.getNumElements() != 1 || !wrapper.isMemoryOnly())
    return type;
  // The new pointer has default attributes instead of those of the original. That suits verify,
  // whose pointer case compares just the element type.
  return PointerType::get(wrapper.getElementTypes()->front(),
                          /*addressSpace=*/0, /*nonNull=*/false);
}

LogicalResult CreateRegStubOp::verify() {
  StubSignatures signatures = getStubSignatures(*this);
  FuncType callee = signatures.callee, stub = signatures.stub;
  // One throwing side is enough to reject the stub, so the mapping below need not account for
  // errors.
  if (callee.hasFlag(FuncTypeFlags::Throws) ||
      stub.hasFlag(FuncTypeFlags::Throws))
    return emitOpError("throwing function not supported");
  // The stub may return nothing but `none` values; a real result of the callee travels through the
  // `byref_result` slot.
  for (Type result : stub.getResults())
    if (!isa<NoneType>(result))
      return emitOpError("result signature with output types not supported");
  // The slot receives the callee's result, so there must be one.
  if (signatures.addsResultSlot && callee.getResults().empty())
    return emitOpError("result signature has a 'byref_result' argument but "
                       "the callee has no result to write through it");
  // A callee with two inputs and a direct result, bridged by a stub that adds the slot, needs a
  // stub with three arguments. Without an added slot the counts must be equal.
  size_t expected =
      callee.getInputs().size() + (signatures.addsResultSlot ? 1 : 0);
  if (stub.getInputs().size() != expected)
    return emitOpError("result signature has ")
           << stub.getInputs().size()
           << " arguments, but the expected count is " << expected;
  for (unsigned i = 0, e = stub.getInputs().size(); i != e; ++i) {
    // Both lookups use the stub's position, so the slot is compared with the callee's first result
    // and other arguments with the callee's inputs.
    Type stubType = getStubArgumentType(i);
    Type calleeType = getCalleeArgumentType(i);
    if (stubType == calleeType)
      continue;
    // The stub may take a pointer where the callee takes the value itself. One level is allowed:
    // pointer to i32 fits i32, but a pointer to a pointer to i32 does not.
    auto pointer = dyn_cast<PointerType>(stubType);
    if (pointer && pointer.getElementType() == calleeType)
      continue;
    return emitOpError("result signature argument #")
           << i << " type is " << stubType
           << " but callee signature argument is " << calleeType;
  }
  return success();
}

Operation *CreateRegStubOp::replaceGenerator(RewriterBase &rewriter,
                                             TypedAttr generator) {
  // The stub's own type stays fixed, so the new callee has to satisfy the same argument mapping
  // that verify checks.
  rewriter.modifyOpInPlace(*this, [&] { setCalleeAttr(generator); });
  return *this;
}
