//===- ZADOParamRegionOps.cpp - Parameter operations with regions ---------===//
//
// zado.param.declare.region, zado.param.if, zado.param.for and the
// terminators of their regions: builders, custom forms, checks, the
// structured control flow they describe, their answers in the parameter
// domain, and the folding of a compile-time branch whose condition is known.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamRegionOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;
using V::HLCF::ControlFlowSuccessor;

#define GET_OP_CLASSES
#include "ZADO/dialects/zado/ZADOParamRegionOps.cpp.inc"

// Implements the operations that hold compile-time function declarations, branches and loops, and
// describes their control flow as successor lists. Regions are addressed by index: in a branch 0
// is the then side and 1 the else side, in a loop 0 is the body and 1 the else part, and the
// builders, isolation setters and terminators must agree on that order. The parse and print
// methods mirror each other, so a change to one needs the same change in the other.
// ParamIfOp::canonicalize removes a branch without effect or, once the condition is a constant,
// hoists the live side and closes the dead one with an unreachable terminator.
void V::ZADO::registerParamRegionOps(ZADODialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/zado/ZADOParamRegionOps.cpp.inc"
      >();
}

/// The entry-block arguments of a region, none when it has no block.
static ValueRange getEntryArguments(Region &region) {
  // Calling front() on a region without blocks is invalid, and the builders below add their
  // regions empty, so a freshly built operation can reach this point.
  if (region.empty())
    return {};
  return region.front().getArguments();
}

//===----------------------------------------------------------------------===//
// zado.param.declare.region
//===----------------------------------------------------------------------===//

void ParamDeclareRegionOp::build(OpBuilder &builder, OperationState &state,
                                 ParamDeclAttr paramDecl, StringRef sourceName,
                                 Type funcTypeGenerator, Type functionType,
                                 ArrayRef<ParamDeclAttr> inputParams,
                                 InlineLevel inlineLevel,
                                 LinkageNameAttr linkageName,
                                 ArrayAttr llvmMetadataArray,
                                 ArrayAttr llvmArgMetadataArray,
                                 bool isolated) {
  // The body region is added without a block, so the caller has to fill it. The generator type and
  // the function type are stored as given, with neither derived from the other, so the caller must
  // pass a consistent pair.
  MLIRContext *context = builder.getContext();
  Properties &props = state.getOrAddProperties<Properties>();
  props.paramDecl = paramDecl;
  props.sourceName = builder.getStringAttr(sourceName);
  props.funcTypeGenerator = TypeAttr::get(funcTypeGenerator);
  props.functionType = TypeAttr::get(functionType);
  props.inputParams = ParamDeclArrayAttr::get(context, inputParams);
  props.inlineLevel = InlineLevelAttr::get(context, inlineLevel);
  props.linkageName = linkageName;
  props.LLVMMetadataArray = llvmMetadataArray;
  props.LLVMArgMetadataArray = llvmArgMetadataArray;
  // A unit attribute speaks by its presence, so false leaves the property unset instead of storing
  // a value.
  if (isolated)
    props.isolated = builder.getUnitAttr();
  state.addRegion();
}

void ParamDeclareRegionOp::setInputParams(ArrayRef<ParamDeclAttr> decls) {
  setInputParamsAttr(ParamDeclArrayAttr::get(getContext(), decls));
}

// The index is ignored because the operation has a single region, hence a single isolation flag.
UnitAttr ParamDeclareRegionOp::setRegionIsolated(unsigned) {
  UnitAttr unit = UnitAttr::get(getContext());
  setIsolatedAttr(unit);
  return unit;
}

// Makes the same lookup as getSubprogram and returns the result under the broader scope type.
V::DebugInfo::DIScopeAttr ParamDeclareRegionOp::getDebugScope() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

V::DebugInfo::DISubprogramAttr ParamDeclareRegionOp::getSubprogram() {
  return V::DebugInfo::getFunctionSubprogram(*this);
}

// Argument metadata is either absent or complete. With three inputs, an array of zero or three
// entries passes, while one of two entries is an error.
LogicalResult ParamDeclareRegionOp::verify() {
  ArrayAttr metadata = getLLVMArgMetadataArray();
  size_t numInputs = getFunctionType().getNumInputs();
  if (!metadata.empty() && metadata.size() != numInputs)
    return emitOpError("LLVMArgMetadataArray size does not equal number of "
                       "arguments, got ")
           << metadata.size();
  return success();
}

// Reports just the declared function. The input parameters are not passed to the callback, since
// they are not declarations of the enclosing scope.
void ParamDeclareRegionOp::walkParamDecls(
    function_ref<void(ParamDeclAttr)> callback) {
  callback(getParamDecl());
}

void ParamDeclareRegionOp::walkParamDefinitions(
    function_ref<void(ParamDeclAttr, const ParamDefinition &)> callback) {
  // The ArrayRef below points at this local variable, so the callback may use the region list
  // during the call but must not keep it. The definition carries the body region and an empty
  // first member.
  Region *body = &getBodyRegion();
  callback(getParamDecl(), ParamDefinition{{}, ArrayRef<Region *>(body)});
}

// One declaration is held here, so the list must not be empty and entries after the first are
// ignored. The source name is left alone, so it survives a rename.
void ParamDeclareRegionOp::setParamDecls(ArrayRef<ParamDeclAttr> decls) {
  setParamDeclAttr(decls.front());
}

/// The body is a scope of its own: nothing of it is a use in the enclosing
/// scope.
WalkResult ParamDeclareRegionOp::walkParamUses(ParamAttrUseFn, ParamTypeUseFn) {
  return WalkResult::advance();
}

ParseResult ParamDeclareRegionOp::parse(OpAsmParser &parser,
                                        OperationState &result) {
  MLIRContext *context = parser.getContext();
  StringAttr name, sourceName;
  if (parseParamName(parser, name))
    return failure();
  // The source name defaults to the parameter name and is overwritten when brackets follow.
  // `f1[f]` gives the name f1 and the source name f; plain `f` gives f for both.
  sourceName = name;
  if (succeeded(parser.parseOptionalLSquare()) &&
      (parseParamName(parser, sourceName) || parser.parseRSquare()))
    return failure();
  ParamDeclArrayAttr inputParams;
  TypeAttr functionType, funcTypeGenerator;
  InlineLevelAttr inlineLevel;
  Region *body = result.addRegion();
  if (parser.parseEqual() ||
      parseSignatureAndBody(parser, inputParams, functionType,
                            funcTypeGenerator, inlineLevel, *body))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  // The declaration's type is not written in the text. It is taken from the generator type, so
  // this has to come after the signature has been parsed.
  props.paramDecl =
      ParamDeclAttr::get(context, name, funcTypeGenerator.getValue());
  props.sourceName = sourceName;
  props.inputParams = inputParams;
  props.functionType = functionType;
  props.funcTypeGenerator = funcTypeGenerator;
  props.inlineLevel = inlineLevel;
  // Taken before the dictionary is read, so that a complaint about an attribute can point to where
  // the dictionary starts.
  SMLoc attrLoc = parser.getCurrentLocation();
  return failure(
      parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<ParamDeclareRegionOp>(parser, attrLoc, result));
}

void ParamDeclareRegionOp::print(OpAsmPrinter &printer) {
  StringRef name = getParamDecl().getName().getValue();
  printer << ' ';
  printParamName(printer, name);
  // The brackets appear just when the two names differ, which matches the default that parse
  // applies.
  if (getSourceName() != name) {
    printer << '[';
    printParamName(printer, getSourceName());
    printer << ']';
  }
  printer << " = ";
  printSignatureAndBody(printer, *this, getInputParamsAttr(), getFunctionType(),
                        getFuncTypeGenerator(), getInlineLevelAttr(),
                        getBodyRegion());
  printer.printOptionalAttrDict(
      (*this)->getAttrs(),
      getElidedNames(*this,
                     {"paramDecl", "sourceName", "inputParams", "functionType",
                      "funcTypeGenerator", "inlineLevel"},
                     {"LLVMMetadataArray", "LLVMArgMetadataArray"}));
}

//===----------------------------------------------------------------------===//
// zado.param.yield and the loop terminators
//===----------------------------------------------------------------------===//

bool ParamYieldOp::isTarget(Operation *op) {
  // A yield may end either side of a branch as well as a region of a loop, while the three
  // terminators below belong to loops alone.
  return isa<ParamIfOp, ParamForOp>(op);
}

// The operands leave with the exit edge and become the results of the enclosing operation, so in a
// loop a yield ends the loop instead of starting another round.
void ParamYieldOp::getSuccessors(ArrayRef<Attribute>,
                                 SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toExit(getOperands()));
}

bool ParamForBreakOp::isTarget(Operation *op) { return isa<ParamForOp>(op); }
bool ParamForContinueOp::isTarget(Operation *op) { return isa<ParamForOp>(op); }
bool ParamForGotoElseOp::isTarget(Operation *op) { return isa<ParamForOp>(op); }

// Leaves the loop directly with its operands as the results, without passing through the else
// region.
void ParamForBreakOp::getSuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toExit(getOperands()));
}

// Goes back to region 0, the body, with its operands as the values for the body's entry arguments
// in the next round.
void ParamForContinueOp::getSuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0, getOperands()));
}

// Goes to region 1, the else region. No operands are forwarded on this edge.
void ParamForGotoElseOp::getSuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(1));
}

//===----------------------------------------------------------------------===//
// zado.param.if
//===----------------------------------------------------------------------===//

void ParamIfOp::build(OpBuilder &builder, OperationState &state,
                      TypeRange resultTypes, TypedAttr cond, bool thenIsolated,
                      bool elseIsolated) {
  Properties &props = state.getOrAddProperties<Properties>();
  props.cond = cond;
  if (thenIsolated)
    props.thenIsolated = builder.getUnitAttr();
  if (elseIsolated)
    props.elseIsolated = builder.getUnitAttr();
  // The first region added is the then side and the second the else side. Both start without a
  // block, and canonicalize takes the front block of each, so the caller must fill them first.
  state.addRegion();
  state.addRegion();
  state.addTypes(resultTypes);
}

// Index 0 marks the then region; any other index marks the else region, so the caller has to pass
// a valid one.
UnitAttr ParamIfOp::setRegionIsolated(unsigned index) {
  UnitAttr unit = UnitAttr::get(getContext());
  if (index == 0)
    setThenIsolatedAttr(unit);
  else
    setElseIsolatedAttr(unit);
  return unit;
}

// Both sides are listed even when the condition is already known. Choosing between them is left to
// canonicalize. No operands are passed on entry.
void ParamIfOp::getEntrySuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0));
  successors.push_back(ControlFlowSuccessor::toRegion(1));
}

// No region index stands for the exit of the operation, where the incoming values are its results.
// Otherwise they are the entry arguments of the given region.
ValueRange ParamIfOp::getSuccessorInputs(std::optional<unsigned> region) {
  if (!region)
    return getResults();
  return getEntryArguments((*this)->getRegion(*region));
}

bool ParamIfOp::referencesSymbols() { return true; }

// Calls neither callback and lets the walk continue, so no parameter use is reported from here.
WalkResult ParamIfOp::walkRootParamUses(ParamAttrUseFn, ParamTypeUseFn) {
  return WalkResult::advance();
}

/// Whether `op` is the named structured-control-flow terminator.
static bool isHLCFTerminator(Operation *op, StringRef name) {
  // Compares by name instead of by class, which also works when the dialect is not loaded. A null
  // operation gives false, so the result of getNextNode can be passed directly.
  return op && op->getName().getStringRef() == name;
}

/// Erases the operations of `block` from `begin` on, the last first, so that
/// every use goes before its definition.
static void eraseFrom(PatternRewriter &rewriter, Block &block,
                      Block::iterator begin) {
  while (begin != block.end()) {
    Operation *last = &block.back();
    // Compared before the erase, because erasing that operation invalidates `begin`, after which
    // the loop condition could no longer be evaluated. An empty range never enters the loop.
    bool done = last == &*begin;
    rewriter.eraseOp(last);
    if (done)
      break;
  }
}

// Tries the branches without effect first, as these need no known condition. After that a constant
// condition is required. Checks that report failure come before the first change to the IR, since
// a pattern must not fail after modifying it.
LogicalResult ParamIfOp::canonicalize(ParamIfOp op, PatternRewriter &rewriter) {
  Block &thenBlock = op.getThenRegion().front();
  Block &elseBlock = op.getElseRegion().front();
  // Branches that do nothing: the operation goes, whatever its condition.
  if (op.getNumResults() == 0 && llvm::hasSingleElement(thenBlock) &&
      llvm::hasSingleElement(elseBlock)) {
    Operation *thenEnd = &thenBlock.front();
    Operation *elseEnd = &elseBlock.front();
    // Each side holds a single operation and the branch has no results, so two yields mean that
    // nothing happens on either path.
    if (isa<ParamYieldOp>(thenEnd) && isa<ParamYieldOp>(elseEnd)) {
      rewriter.eraseOp(op);
      return success();
    }
    auto isPlainExit = [](Operation *end) {
      return end->getNumOperands() == 0 &&
             (isa<ParamYieldOp>(end) || isHLCFTerminator(end, "hlcf.break"));
    };
    // When each side is a bare yield or a bare hlcf.break and an hlcf.break follows, both paths
    // end in a break. For example, `if c { break } else { yield }` followed by `break` breaks
    // either way, so the branch can go.
    Operation *next = op->getNextNode();
    if (isPlainExit(thenEnd) && isPlainExit(elseEnd) &&
        isHLCFTerminator(next, "hlcf.break")) {
      rewriter.eraseOp(op);
      return success();
    }
  }

  // Sugar is stripped beyond mere aliases, so a constant written through sugar is recognised too.
  // A condition that still depends on a parameter fails the cast and the branch stays.
  auto cond = dyn_cast_or_null<SIMDAttr>(
      stripSugarAttr(op.getCond(), /*aliasesOnly=*/false));
  if (!cond)
    return rewriter.notifyMatchFailure(op, "condition is not a constant");
  bool taken = isTrueCondition(cond);
  Block &live = taken ? thenBlock : elseBlock;
  Block &dead = taken ? elseBlock : thenBlock;
  // A dead side that starts with UnreachableOp is the mark left by the last step of this method.
  // Without this stop, a branch that cannot be folded further would be rewritten again and again.
  if (!dead.empty() && isa<UnreachableOp>(dead.front()))
    return rewriter.notifyMatchFailure(op, "dead block already purged");

  // Hoist the taken branch up to its terminator or to the first operation
  // that declares parameters, which must stay in its scope.
  // The block's last operation is its terminator even when that terminator
  // belongs to a dialect that is not loaded.
  while (&live.front() != &live.back() &&
         !live.front().hasTrait<OpTrait::IsTerminator>()) {
    Operation &first = live.front();
    if (auto paramOp = dyn_cast<ParamOpInterface>(&first)) {
      bool declares = false;
      // Finding one declaration is enough. The loop then stops, so this operation and those after
      // it stay in the branch in their original order.
      paramOp.walkParamDecls([&](ParamDeclAttr) { declares = true; });
      if (declares)
        break;
    }
    // Moving the front operation to just before the branch, one at a time, keeps their order: a,
    // b, yield becomes a, b, then the branch with the yield alone.
    rewriter.moveOpBefore(&first, op);
  }

  Operation *first = &live.front();
  // Everything before the yield has been hoisted, so its operands are now defined ahead of the
  // branch and can replace the results directly.
  if (auto yield = dyn_cast<ParamYieldOp>(first)) {
    rewriter.replaceOp(op, yield.getOperands());
    return success();
  }
  if (isa<UnreachableOp>(first) || isHLCFTerminator(first, "hlcf.break") ||
      isHLCFTerminator(first, "hlcf.continue")) {
    // The branch leaves the enclosing construct: so does the code here.
    Block *block = op->getBlock();
    // What follows the branch can no longer run. It goes first because it may use the branch's
    // results, and because the block's old terminator must make way for the hoisted one.
    eraseFrom(rewriter, *block, std::next(Block::iterator(op)));
    // The terminator must be moved out before the branch is erased, or it would be destroyed with
    // its region. Afterwards it is the last operation of the block.
    rewriter.moveOpBefore(first, op);
    rewriter.eraseOp(op);
    return success();
  }
  // Reached when the live side still starts with a declaring operation or with some other
  // terminator. The branch itself stays, and just the dead side is emptied.
  eraseFrom(rewriter, dead, dead.begin());
  rewriter.setInsertionPointToEnd(&dead);
  // Gives the emptied block a terminator and serves as the mark that the check for a purged dead
  // block looks for on the next run.
  UnreachableOp::create(rewriter, op.getLoc(), /*isAfterUnreachableCall=*/false);
  return success();
}

//===----------------------------------------------------------------------===//
// zado.param.for
//===----------------------------------------------------------------------===//

void ParamForOp::build(OpBuilder &builder, OperationState &state,
                       TypeRange resultTypes, TypedAttr initial,
                       TypedAttr hasNext, TypedAttr getNextIter,
                       ParamDeclAttr paramDecl, ValueRange inits,
                       bool bodyIsolated, bool elseIsolated) {
  state.addOperands(inits);
  Properties &props = state.getOrAddProperties<Properties>();
  props.initial = initial;
  props.hasNext = hasNext;
  props.getNextIter = getNextIter;
  props.paramDecl = paramDecl;
  if (bodyIsolated)
    props.bodyIsolated = builder.getUnitAttr();
  if (elseIsolated)
    props.elseIsolated = builder.getUnitAttr();
  // The body comes first and the else region second, matching the indices used by the loop
  // terminators. Both are added without a block.
  state.addRegion();
  state.addRegion();
  state.addTypes(resultTypes);
}

// Index 0 marks the body; any other index marks the else region.
UnitAttr ParamForOp::setRegionIsolated(unsigned index) {
  UnitAttr unit = UnitAttr::get(getContext());
  if (index == 0)
    setBodyIsolatedAttr(unit);
  else
    setElseIsolatedAttr(unit);
  return unit;
}

LogicalResult ParamForOp::verify() {
  // The count is checked first because enumerating two ranges together needs equal lengths. Two
  // inits with one result is reported here, before types are compared.
  if (getInits().size() != getNumResults())
    return emitOpError("has ")
           << getInits().size() << " operands but " << getNumResults()
           << " results; it should be the same";
  for (auto [i, init, result] : llvm::enumerate(getInits(), getResults()))
    if (init.getType() != result.getType())
      return emitOpError("operand #")
             << i << " has type " << init.getType()
             << " but corresponding result has type " << result.getType();
  return success();
}

// Entry leads to the body alone, with the inits as the first round's arguments. The else region is
// entered through ParamForGotoElseOp.
void ParamForOp::getEntrySuccessors(
    ArrayRef<Attribute>, SmallVectorImpl<ControlFlowSuccessor> &successors) {
  successors.push_back(ControlFlowSuccessor::toRegion(0, getInits()));
}

// As for a branch, no index means the exit and yields the results; index 0 or 1 gives the entry
// arguments of that region.
ValueRange ParamForOp::getSuccessorInputs(std::optional<unsigned> region) {
  if (!region)
    return getResults();
  return getEntryArguments((*this)->getRegion(*region));
}

bool ParamForOp::referencesSymbols() { return true; }

WalkResult ParamForOp::walkRootParamUses(ParamAttrUseFn, ParamTypeUseFn) {
  return WalkResult::advance();
}

/// A keyword, then a value written with its type unless that is `index`.
static ParseResult parseKeywordValue(OpAsmParser &parser, StringRef keyword,
                                     TypedAttr &value) {
  return failure(parser.parseKeyword(keyword) ||
                 parseParamExprWithOptionalType(parser, value));
}

ParseResult ParamForOp::parse(OpAsmParser &parser, OperationState &result) {
  ParamDeclAttr paramDecl;
  TypedAttr initial, hasNext, getNextIter;
  if (parseParamDecl(parser, paramDecl) ||
      parseKeywordValue(parser, "in", initial) ||
      parseKeywordValue(parser, "has_next", hasNext) ||
      parseKeywordValue(parser, "get_next_iter", getNextIter))
    return failure();
  SmallVector<OpAsmParser::Argument> bodyArgs;
  SmallVector<OpAsmParser::UnresolvedOperand> inits;
  // The parentheses are optional, and an empty pair is accepted as a loop without carried values.
  if (succeeded(parser.parseOptionalLParen()) &&
      failed(parser.parseOptionalRParen())) {
    // An entry such as `%a = %x : index` adds to both lists, which keeps them the same length. The
    // one written type serves the body argument and the init operand alike.
    if (parser.parseCommaSeparatedList([&]() -> ParseResult {
          OpAsmParser::Argument &arg = bodyArgs.emplace_back();
          return failure(parser.parseArgument(arg) || parser.parseEqual() ||
                         parser.parseOperand(inits.emplace_back()) ||
                         parser.parseColon() || parser.parseType(arg.type));
        }) ||
        parser.parseRParen())
      return failure();
  }
  SmallVector<Type> resultTypes;
  if (succeeded(parser.parseOptionalArrow())) {
    // One result may be written without parentheses, as in `-> index`; several need them, and `->
    // ()` gives none.
    if (succeeded(parser.parseOptionalLParen())) {
      if (failed(parser.parseOptionalRParen()) &&
          (parser.parseTypeList(resultTypes) || parser.parseRParen()))
        return failure();
    } else if (parser.parseType(resultTypes.emplace_back())) {
      return failure();
    }
  }
  Region *body = result.addRegion();
  Region *elseRegion = result.addRegion();
  SmallVector<OpAsmParser::Argument> elseArgs;
  // The body takes its arguments from the header entries, while the else region has its own
  // optional list with types.
  if (parser.parseRegion(*body, bodyArgs) || parser.parseKeyword("else") ||
      parser.parseArgumentList(elseArgs, OpAsmParser::Delimiter::OptionalParen,
                               /*allowType=*/true) ||
      parser.parseRegion(*elseRegion, elseArgs))
    return failure();
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<ParamForOp>(parser, attrLoc, result))
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  props.paramDecl = paramDecl;
  props.initial = initial;
  props.hasNext = hasNext;
  props.getNextIter = getNextIter;
  result.addTypes(resultTypes);
  // Operands were read as names and are resolved here against the types of their body arguments,
  // in written order.
  for (auto [init, arg] : llvm::zip(inits, bodyArgs))
    if (parser.resolveOperand(init, arg.type, result.operands))
      return failure();
  return success();
}

void ParamForOp::print(OpAsmPrinter &printer) {
  printer << ' ';
  printParamDecl(printer, getParamDecl());
  printer << " in ";
  printParamExprWithOptionalType(printer, getInitial());
  printer.printNewline();
  printer << " has_next ";
  printParamExprWithOptionalType(printer, getHasNext());
  printer.printNewline();
  printer << " get_next_iter ";
  printParamExprWithOptionalType(printer, getGetNextIter());
  printer << ' ';
  // A loop with results but no inits still prints the empty pair, which parse accepts.
  if (!getInits().empty() || getNumResults() != 0) {
    printer << " (";
    // The body may have no block yet, in which case the argument list is empty and the bounds
    // check below leaves the name out instead of reading past the end.
    ValueRange args = getEntryArguments(getBody());
    llvm::interleaveComma(llvm::enumerate(getInits()), printer, [&](auto entry) {
      auto [i, init] = entry;
      if (i < args.size())
        printer << args[i];
      printer << " = " << init << " : " << init.getType();
    });
    printer << ')';
  }
  if (getNumResults() != 0)
    printResultTypes(printer, SmallVector<Type>(getResultTypes()));
  printer << ' ';
  // Entry arguments are suppressed because the header already names them; printing them again
  // would not match what parse reads.
  printer.printRegion(getBody(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  printer << " else ";
  ValueRange elseArgs = getEntryArguments(getElseRegion());
  if (!elseArgs.empty()) {
    printer << '(';
    llvm::interleaveComma(elseArgs, printer, [&](Value arg) {
      printer.printRegionArgument(cast<BlockArgument>(arg));
    });
    printer << ") ";
  }
  printer.printRegion(getElseRegion(), /*printEntryBlockArgs=*/false,
                      /*printBlockTerminators=*/true);
  // The four elided properties are already part of the custom form, so the dictionary holds what
  // remains, such as the isolation flags.
  printer.printOptionalAttrDict(
      (*this)->getAttrs(), {"paramDecl", "initial", "hasNext", "getNextIter"});
}
