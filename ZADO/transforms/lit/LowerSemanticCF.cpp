//===- LowerSemanticCF.cpp - Lexical exits to structured control flow ----===//
//
// The front end writes `return`, `raise`, `break` and `continue` where the
// source wrote them, as ordinary operations that more code may follow. This
// pass turns them into real terminators, splits calls of raising functions
// into a test of the raised flag, labels loops and try statements, copies
// `finally` code onto every exit of its try, and removes the code control
// can no longer reach, warning about what the user wrote there. Everything
// later (the lifetime checker, the lit lowering) sees structured control
// flow only.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/OperationInsertion.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/Matchers.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERSEMANTICCF
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace LIT = V::ZADO::LIT;
namespace HLCF = V::HLCF;

namespace {

/// What control can do at the end of a lowered block.
struct BlockOutcome {
  /// Some path raises an error out of the block.
  bool raises = false;
  /// Some path leaves the current loop through a break.
  bool breaks = false;
  /// Control can reach the end of the block and go on after it.
  bool fallsThrough = false;
};

/// The walk state of one function body (a `lit.fn` or a closure's body).
struct SemanticCFState {
  /// The `lit.fn` or `lit.closure.init` whose body is lowered.
  Operation *function = nullptr;
  /// The function whose calls to itself are looked for, and its name; null
  /// when the self-recursion check does not apply.
  LIT::FnOp selfCallee;
  StringAttr selfName;
  /// The symbol that names `selfCallee` from the outermost symbol table,
  /// built when a call first ends in its name: building it walks the
  /// function's parents, and most functions call nothing of their name.
  SymbolRefAttr ownSymbol;
  /// The loop that `break` and `continue` refer to: an `hlcf.loop` made
  /// from a `lit.loop`, or a `zado.param.for`.
  Operation *currentLoop = nullptr;
  /// The `lit.loop` whose body is being lowered.
  LIT::LoopOp currentLITLoop;
  uint32_t loopCounter = 0;
  uint32_t tryCounter = 0;
  bool hasError = false;
  bool hasSelfCall = false;

  /// Whether `call` calls the function itself.
  bool callsItself(LIT::CallOp call) {
    if (!selfName)
      return false;
    SymbolRefAttr callee = call.getCalleeSymbol();
    if (!callee || callee.getLeafReference() != selfName)
      return false;
    if (!ownSymbol)
      ownSymbol = LIT::getQualifiedSymbolRef(selfCallee);
    return callee == ownSymbol;
  }
};

/// Whether a function type says it raises.
bool isRaising(FuncType type) { return type.hasFlag(FuncTypeFlags::Throws); }

/// The function type of a `lit.fn` or a closure.
FuncType getOwnFuncType(Operation *function) {
  if (auto fn = dyn_cast<LIT::FnOp>(function))
    return fn.getFuncTypeGenerator().getFuncType();
  if (auto closure = dyn_cast<LIT::ClosureInitOp>(function))
    return closure.getFuncTypeGenerator().getFuncType();
  return {};
}

bool isFunctionBoundary(Operation *op) {
  return isa<LIT::FnOp, LIT::ClosureInitOp>(op);
}

/// Where a raise at the end of `block` goes: the try whose body holds it and
/// whose handler can still run, else the enclosing function when it raises.
/// A closure is a function of its own: raises never leave through the
/// function around it.
Operation *getRaisingContext(Block *block) {
  for (Operation *parent = block->getParentOp(); parent;
       block = parent->getBlock(), parent = parent->getParentOp()) {
    if (auto tryOp = dyn_cast<LIT::TryOp>(parent)) {
      if (block != &tryOp.getTryRegion().front())
        continue;
      Block &handler = tryOp.getExceptRegion().front();
      if (handler.empty() || !isa<UnreachableOp>(handler.front()))
        return tryOp;
      continue;
    }
    if (isFunctionBoundary(parent)) {
      FuncType type = getOwnFuncType(parent);
      return type && isRaising(type) ? parent : nullptr;
    }
  }
  return nullptr;
}

/// A compile-time constant condition: true, false or unknown.
std::optional<bool> getConstantCondition(TypedAttr value) {
  if (!value)
    return std::nullopt;
  auto simd = dyn_cast<SIMDAttr>(stripSugarAttr(value, /*aliasesOnly=*/false));
  if (!simd)
    return std::nullopt;
  return simd.isOne();
}

std::optional<bool> getConstantCondition(Operation *op) {
  if (auto ifOp = dyn_cast<HLCF::IfOp>(op)) {
    Attribute value;
    if (!matchPattern(ifOp.getCondition(), m_Constant(&value)))
      return std::nullopt;
    return getConstantCondition(dyn_cast<TypedAttr>(value));
  }
  if (auto paramIf = dyn_cast<ParamIfOp>(op))
    return getConstantCondition(paramIf.getCondAttr());
  return std::nullopt;
}

class SemanticCFLowering {
public:
  /// Lowers the body of a `lit.fn` or a closure; false when it reported an
  /// error.
  bool lowerFunction(Operation *function);

private:
  BlockOutcome lowerBlock(SemanticCFState &state, Block &block);
  OpBuilder pruneAfter(Operation *op, StringRef kind);
  void lowerRaise(SemanticCFState &state, OpBuilder &builder, Location loc);
  bool lowerCall(SemanticCFState &state, Operation *call,
                 BlockOutcome &outcome);
  bool lowerRegionOp(SemanticCFState &state, Operation *op,
                     BlockOutcome &outcome);
  bool lowerElif(SemanticCFState &state, HLCF::ElifOp elif,
                 BlockOutcome &outcome);
  bool lowerLoop(SemanticCFState &state, LIT::LoopOp loop,
                 BlockOutcome &outcome);
  void lowerParamFor(SemanticCFState &state, ParamForOp loop,
                     BlockOutcome &outcome);
  bool lowerTry(SemanticCFState &state, LIT::TryOp tryOp,
                BlockOutcome &outcome);
  bool checkSelfRecursion(SemanticCFState &state, Block &block,
                          bool conditional);

  /// Appends the block's raises and breaks to the caller's.
  static void merge(BlockOutcome &into, const BlockOutcome &from) {
    into.raises |= from.raises;
    into.breaks |= from.breaks;
  }
};

//===----------------------------------------------------------------------===//
// Pruning and raising
//===----------------------------------------------------------------------===//

OpBuilder SemanticCFLowering::pruneAfter(Operation *op, StringRef kind) {
  Block *block = op->getBlock();
  if (Operation *next = op->getNextNode()) {
    Operation *enclosing = next->getParentOfType<LIT::FnOp>();
    bool synthesized = enclosing && enclosing->getLoc() == next->getLoc();
    if (!isa<ParamIfOp>(op) && !next->hasTrait<OpTrait::IsTerminator>() &&
        !synthesized)
      mlir::emitWarning(next->getLoc()) << "unreachable code after " << kind;
    while (&block->back() != op) {
      Operation *last = &block->back();
      last->dropAllUses();
      last->erase();
    }
  }
  OpBuilder builder(op->getContext());
  builder.setInsertionPointToEnd(block);
  return builder;
}

void SemanticCFLowering::lowerRaise(SemanticCFState &state, OpBuilder &builder,
                                    Location loc) {
  Block *block = builder.getInsertionBlock();
  Operation *context = getRaisingContext(block);
  if (!context) {
    // The front end accepts raises only where they have somewhere to go;
    // one without is a broken input, reported instead of lowered to nothing.
    mlir::emitError(loc) << "raise outside a raising function or 'try' body";
    state.hasError = true;
    UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
    return;
  }
  if (auto tryOp = dyn_cast<LIT::TryOp>(context)) {
    LIT::TryRaiseOp::create(builder, loc, tryOp.getLabelAttr(), ValueRange());
    return;
  }
  Block &entry = context->getRegion(0).front();
  ArrayRef<uint32_t> conventions = getOwnFuncType(context).getArgConventions();
  for (BlockArgument arg : entry.getArguments())
    if (arg.getArgNumber() < conventions.size() &&
        conventions[arg.getArgNumber()] == uint32_t(ArgConvention::deinit_mem))
      LIT::OwnershipMarkDestroyedOp::create(builder, loc, arg);
  Value raised = ParamConstantOp::create(
      builder, loc, SIMDAttr::getScalar(builder.getContext(), 1));
  LIT::ErrorReturnOp::create(builder, loc, raised);
}

//===----------------------------------------------------------------------===//
// The block walk
//===----------------------------------------------------------------------===//

/// Sets the flags a block's last operation leaves when the walk reached it.
static void setEndOutcome(Block &block, BlockOutcome &outcome) {
  if (block.empty()) {
    outcome.fallsThrough = true;
    return;
  }
  Operation &last = block.back();
  if (isa<HLCF::BreakOp, ParamForBreakOp>(last))
    outcome.breaks = true;
  else if (!isa<ReturnOp, HLCF::ContinueOp, ParamForContinueOp, UnreachableOp,
                LIT::ErrorReturnOp>(last))
    outcome.fallsThrough = true;
}

BlockOutcome SemanticCFLowering::lowerBlock(SemanticCFState &state,
                                            Block &block) {
  BlockOutcome outcome;
  for (Operation *op = block.empty() ? nullptr : &block.front(); op;) {
    Operation *next = op->getNextNode();
    Location loc = op->getLoc();
    if (!op->isRegistered()) {
      op = next;
      continue;
    }

    if (auto ret = dyn_cast<LIT::ReturnOp>(op)) {
      OpBuilder builder = pruneAfter(op, "return statement");
      V::createOperation<ReturnOp>(builder, loc, ret.getOperands());
      op->erase();
      return outcome;
    }
    if (isa<LIT::RaiseOp>(op)) {
      outcome.raises = true;
      OpBuilder builder = pruneAfter(op, "raise statement");
      lowerRaise(state, builder, loc);
      op->erase();
      return outcome;
    }
    if (isa<LIT::BreakOp, LIT::ContinueOp>(op)) {
      bool isBreak = isa<LIT::BreakOp>(op);
      if (!state.currentLoop) {
        mlir::emitError(loc) << (isBreak ? "'break'" : "'continue'")
                        << " is not inside a loop";
        state.hasError = true;
        op->erase();
        op = next;
        continue;
      }
      OpBuilder builder =
          pruneAfter(op, isBreak ? "break statement" : "continue statement");
      auto loop = dyn_cast<HLCF::LoopOp>(state.currentLoop);
      if (isBreak) {
        outcome.breaks = true;
        if (loop)
          HLCF::BreakOp::create(builder, loc, ValueRange(), loop.getLabelAttr());
        else
          ParamForBreakOp::create(builder, loc, ValueRange());
      } else if (loop) {
        HLCF::ContinueOp::create(builder, loc, ValueRange(),
                                 loop.getLabelAttr());
      } else {
        ParamForContinueOp::create(builder, loc, ValueRange());
      }
      op->erase();
      return outcome;
    }
    if (isa<LIT::LoopContinueOp>(op)) {
      OpBuilder builder(op);
      auto loop = dyn_cast_or_null<HLCF::LoopOp>(state.currentLoop);
      HLCF::ContinueOp::create(builder, loc, ValueRange(),
                               loop ? loop.getLabelAttr() : StringAttr());
      op->erase();
      return outcome;
    }
    if (isa<LIT::LoopBreakElseOp>(op)) {
      // The else part runs where the body ends normally: it was lowered
      // with the loop and moves here, the first time only.
      if (state.currentLITLoop) {
        Block &elseBlock = state.currentLITLoop.getElseRegion().front();
        block.getOperations().splice(op->getIterator(),
                                     elseBlock.getOperations());
      }
      op->erase();
      return outcome;
    }
    if (isa<ParamForGotoElseOp>(op)) {
      outcome.breaks = true;
      return outcome;
    }
    if (isa<LIT::CallOp, LIT::CallIndirectOp>(op)) {
      if (auto call = dyn_cast<LIT::CallOp>(op))
        if (state.callsItself(call))
          state.hasSelfCall = true;
      if (!lowerCall(state, op, outcome))
        return outcome;
      op = next;
      continue;
    }
    if (auto assertOp = dyn_cast<ParamAssertOp>(op)) {
      if (getConstantCondition(assertOp.getCondAttr()) == false) {
        OpBuilder builder = pruneAfter(op, "compile-time assertion failure");
        UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
        return outcome;
      }
      op = next;
      continue;
    }
    if (op->getNumRegions() == 0 || isa<LIT::FnOp>(op)) {
      op = next;
      continue;
    }
    if (isa<CO::SuspendOp>(op)) {
      if (!op->getRegion(0).empty())
        (void)lowerBlock(state, op->getRegion(0).front());
      op = next;
      continue;
    }
    if (isa<LIT::ClosureInitOp>(op)) {
      // A closure's body is a function of its own: its loops, raises and
      // missing return are its own, never the enclosing function's.
      if (!lowerFunction(op))
        state.hasError = true;
      op = next;
      continue;
    }
    bool fallsThrough = true;
    if (auto tryOp = dyn_cast<LIT::TryOp>(op))
      fallsThrough = lowerTry(state, tryOp, outcome);
    else if (auto loop = dyn_cast<LIT::LoopOp>(op))
      fallsThrough = lowerLoop(state, loop, outcome);
    else if (auto paramFor = dyn_cast<ParamForOp>(op))
      lowerParamFor(state, paramFor, outcome);
    else if (auto elif = dyn_cast<HLCF::ElifOp>(op))
      fallsThrough = lowerElif(state, elif, outcome);
    else
      fallsThrough = lowerRegionOp(state, op, outcome);
    if (!fallsThrough)
      return outcome;
    op = next;
  }
  setEndOutcome(block, outcome);
  return outcome;
}

/// Splits a call of a raising function into a test of its raised flag, and
/// ends the block after a call that never returns. False when the walk of
/// the block ends.
bool SemanticCFLowering::lowerCall(SemanticCFState &state, Operation *call,
                                   BlockOutcome &outcome) {
  // A direct call, the usual kind, is asked for its callee without the
  // search for the call interface.
  auto direct = dyn_cast<LIT::CallOp>(call);
  auto generator = dyn_cast_or_null<FuncTypeGeneratorType>(
      direct ? LIT::getCalleeType(direct) : LIT::getCalleeType(call));
  if (!generator)
    return true;
  FuncType type = generator.getFuncType();
  Location loc = call->getLoc();
  auto isNever = [](Type type) {
    return type && isa<NeverType>(
                       stripSugarFromParamType(type, /*aliasesOnly=*/false));
  };

  Operation *last = call;
  if (isRaising(type) && !isNever(LIT::getFnErrorType(type)) &&
      call->getNumResults() > 0) {
    OperandRange args = isa<LIT::CallIndirectOp>(call)
                            ? call->getOperands().drop_front()
                            : call->getOperands();
    OpBuilder builder(call->getContext());
    builder.setInsertionPointAfter(call);
    auto ifOp = HLCF::IfOp::create(builder, loc, call->getResult(0));
    OpBuilder thenBuilder = OpBuilder::atBlockEnd(
        &ifOp.getThenRegion().emplaceBlock());
    if (!args.empty())
      LIT::OwnershipMarkConsumedOp::create(thenBuilder, loc, args.back());
    lowerRaise(state, thenBuilder, loc);
    OpBuilder elseBuilder = OpBuilder::atBlockEnd(
        &ifOp.getElseRegion().emplaceBlock());
    if (args.size() >= 2)
      LIT::OwnershipMarkConsumedOp::create(elseBuilder, loc,
                                           args[args.size() - 2]);
    HLCF::YieldOp::create(elseBuilder, loc);
    outcome.raises = true;
    last = ifOp;
  }

  if (!isNever(LIT::getFnResultType(type)))
    return true;
  OpBuilder builder = pruneAfter(last, "function that never returns");
  UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/true);
  return false;
}

/// `hlcf.if`, `zado.param.if` and every other operation with regions. False
/// when no region falls through (the rest of the block is then removed).
bool SemanticCFLowering::lowerRegionOp(SemanticCFState &state, Operation *op,
                                       BlockOutcome &outcome) {
  if (std::optional<bool> condition = getConstantCondition(op)) {
    Region &dead = op->getRegion(*condition ? 1 : 0);
    if (!dead.empty()) {
      Block &deadBlock = dead.front();
      if (isa<HLCF::IfOp>(op) && !deadBlock.empty() &&
          !deadBlock.front().hasTrait<OpTrait::IsTerminator>())
        mlir::emitWarning(deadBlock.front().getLoc())
            << "unreachable code after 'if " << (*condition ? "True'" : "False'");
      while (!deadBlock.empty()) {
        deadBlock.back().dropAllUses();
        deadBlock.back().erase();
      }
      OpBuilder builder = OpBuilder::atBlockEnd(&deadBlock);
      UnreachableOp::create(builder, op->getLoc(),
                            /*isAfterUnreachableCall=*/false);
    }
  }

  bool anyBlock = false, anyFallsThrough = false;
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    anyBlock = true;
    BlockOutcome inner = lowerBlock(state, region.front());
    merge(outcome, inner);
    anyFallsThrough |= inner.fallsThrough;
  }
  if (!anyBlock || anyFallsThrough)
    return true;
  OpBuilder builder =
      pruneAfter(op, "if statement with then/else that do not fall through");
  UnreachableOp::create(builder, op->getLoc(), /*isAfterUnreachableCall=*/false);
  return false;
}

bool SemanticCFLowering::lowerElif(SemanticCFState &state, HLCF::ElifOp elif,
                                   BlockOutcome &outcome) {
  bool anyFallsThrough = false;
  for (auto [index, region] : llvm::enumerate(elif->getRegions())) {
    if (region.empty())
      continue;
    BlockOutcome inner = lowerBlock(state, region.front());
    merge(outcome, inner);
    // Odd regions compute conditions; only the bodies decide.
    if (index % 2 == 0)
      anyFallsThrough |= inner.fallsThrough;
  }
  if (anyFallsThrough)
    return true;
  OpBuilder builder =
      pruneAfter(elif, "if statement with then/else that do not fall through");
  UnreachableOp::create(builder, elif.getLoc(), /*isAfterUnreachableCall=*/false);
  return false;
}

//===----------------------------------------------------------------------===//
// Loops
//===----------------------------------------------------------------------===//

/// False when the loop can never be left (the rest of the block is then
/// removed).
bool SemanticCFLowering::lowerLoop(SemanticCFState &state, LIT::LoopOp loop,
                                   BlockOutcome &outcome) {
  Location loc = loop.getLoc();
  OpBuilder builder(loop.getContext());
  builder.setInsertionPointAfter(loop);
  auto label = builder.getStringAttr("_loop_" + Twine(state.loopCounter++));
  auto hlcfLoop = HLCF::LoopOp::create(builder, loc, TypeRange(), label);
  Block *body = &hlcfLoop.getBody().emplaceBlock();
  body->getOperations().splice(body->end(),
                               loop.getBodyRegion().front().getOperations());

  // The else part runs outside the loop: breaks there leave the loop around.
  Block &elseBlock = loop.getElseRegion().front();
  BlockOutcome elseOutcome = lowerBlock(state, elseBlock);
  merge(outcome, elseOutcome);
  bool elseFallsThrough = elseOutcome.fallsThrough;
  if (elseFallsThrough) {
    if (!elseBlock.empty())
      elseBlock.back().erase();
    OpBuilder elseBuilder = OpBuilder::atBlockEnd(&elseBlock);
    HLCF::BreakOp::create(elseBuilder, loc, ValueRange(), label);
  }

  Operation *savedLoop = state.currentLoop;
  LIT::LoopOp savedLITLoop = state.currentLITLoop;
  state.currentLoop = hlcfLoop;
  state.currentLITLoop = loop;
  BlockOutcome bodyOutcome = lowerBlock(state, *body);
  outcome.raises |= bodyOutcome.raises;
  state.currentLoop = savedLoop;
  state.currentLITLoop = savedLITLoop;

  bool endsNormally = elseFallsThrough && elseBlock.empty();
  if (!endsNormally && !bodyOutcome.breaks) {
    OpBuilder after = pruneAfter(hlcfLoop, "infinite loop");
    UnreachableOp::create(after, loc, /*isAfterUnreachableCall=*/false);
  }
  loop.erase();
  return endsNormally || bodyOutcome.breaks;
}

void SemanticCFLowering::lowerParamFor(SemanticCFState &state, ParamForOp loop,
                                       BlockOutcome &outcome) {
  Block &elseBlock = loop.getElseRegion().front();
  merge(outcome, lowerBlock(state, elseBlock));

  Operation *savedLoop = state.currentLoop;
  state.currentLoop = loop;
  outcome.raises |= lowerBlock(state, loop.getBody().front()).raises;

  SmallVector<ParamForGotoElseOp> gotos;
  for (Operation &op : loop.getBody().front())
    op.walk<WalkOrder::PreOrder>([&](Operation *nested) {
      if (isa<LIT::FnOp>(nested))
        return WalkResult::skip();
      if (auto gotoElse = dyn_cast<ParamForGotoElseOp>(nested))
        gotos.push_back(gotoElse);
      return WalkResult::advance();
    });
  for (ParamForGotoElseOp gotoElse : gotos) {
    if (!elseBlock.empty())
      if (auto yield = dyn_cast<ParamYieldOp>(elseBlock.back())) {
        OpBuilder builder(yield);
        ParamForBreakOp::create(builder, yield.getLoc(), ValueRange());
        yield.erase();
      }
    Block *target = gotoElse->getBlock();
    target->getOperations().splice(gotoElse->getIterator(),
                                   elseBlock.getOperations());
    OpBuilder builder = OpBuilder::atBlockEnd(&elseBlock);
    UnreachableOp::create(builder, gotoElse.getLoc(),
                          /*isAfterUnreachableCall=*/false);
    gotoElse.erase();
  }
  state.currentLoop = savedLoop;
}

//===----------------------------------------------------------------------===//
// Try statements
//===----------------------------------------------------------------------===//

/// Copies the finally code of one try onto the exits of the statement.
class FinallyCopier {
public:
  FinallyCopier(Block &finallyBlock) : finallyBlock(finallyBlock) {
    // Compile-time parameters declared in the finally code must be renamed
    // in every copy after the first so that each declaration stays unique.
    for (Operation &op : finallyBlock)
      op.walk<WalkOrder::PreOrder>([&](Operation *nested) {
        if (auto param = dyn_cast<ParamOpInterface>(nested))
          param.walkParamDecls(
              [&](ParamDeclAttr decl) { names.insert(decl.getName()); });
        return isa<DeclInterface>(nested) ? WalkResult::skip()
                                          : WalkResult::advance();
      });
  }

  /// Inserts a copy of the finally code before `exit`. When the finally
  /// code itself leaves the statement, its own exit replaces `exit`.
  void cloneBefore(Operation *exit) {
    OpBuilder builder(exit);
    IRMapping mapping;
    AttrTypeReplacer renamer;
    // The replacements run in the loop below, after the `if` that installs
    // them: what they use lives as long as the renamer.
    std::string suffix = copyNumber > 0 ? ("f" + Twine(copyNumber - 1)).str() : "";
    auto rename = [&](StringAttr name) {
      return StringAttr::get(name.getContext(), name.getValue() + suffix);
    };
    if (copyNumber > 0 && !names.empty()) {
      renamer.addReplacement([&](ParamDeclAttr decl) -> std::optional<Attribute> {
        if (!names.contains(decl.getName()))
          return std::nullopt;
        return ParamDeclAttr::get(decl.getContext(), rename(decl.getName()),
                                  decl.getType());
      });
      renamer.addReplacement(
          [&](ParamDeclRefAttr ref) -> std::optional<Attribute> {
            if (!names.contains(ref.getName()))
              return std::nullopt;
            return ParamDeclRefAttr::get(ref.getContext(),
                                         rename(ref.getName()), ref.getType());
          });
    }
    Operation *last = finallyBlock.empty() ? nullptr : &finallyBlock.back();
    bool leavesStatement = last && !isa<LIT::TryYieldOp>(last);
    for (Operation &op : finallyBlock) {
      if (&op == last && !leavesStatement &&
          op.hasTrait<OpTrait::IsTerminator>())
        break;
      Operation *clone = builder.clone(op, mapping);
      if (copyNumber > 0 && !names.empty())
        V::recursivelyReplaceElementsIn(renamer, clone, /*replaceAttrs=*/true,
                                             /*replaceLocs=*/true,
                                             /*replaceTypes=*/true);
    }
    if (leavesStatement)
      exit->erase();
    ++copyNumber;
  }

private:
  Block &finallyBlock;
  llvm::DenseSet<StringAttr> names;
  unsigned copyNumber = 0;
};

/// Copies the finally code onto every exit of `tryOp` and replaces it by a
/// try of its body, handler and else parts.
static LIT::TryOp rebuildTryWithoutFinally(LIT::TryOp tryOp) {
  if (!tryOp.getFinallyRegions().empty() &&
      !tryOp.getFinallyRegions().front().empty()) {
    Block &finallyBlock = tryOp.getFinallyRegions().front().front();
    bool onlyYield = finallyBlock.empty() || LIT::hasTrivialFinally(tryOp);
    if (!onlyYield) {
      FinallyCopier copier(finallyBlock);
      SmallVector<Operation *> exits;
      for (Region *region : {&tryOp.getTryRegion(), &tryOp.getExceptRegion(),
                             &tryOp.getElseRegion()})
        region->walk<WalkOrder::PreOrder>([&](Operation *op) {
          if (isFunctionBoundary(op))
            return WalkResult::skip();
          if (auto terminator = dyn_cast<HLCF::ControlFlowTerminator>(op)) {
            Operation *target = HLCF::findEnclosingOp(terminator);
            if (target && target->isProperAncestor(tryOp))
              exits.push_back(op);
          }
          return WalkResult::advance();
        });
      for (Operation *exit : exits)
        copier.cloneBefore(exit);
      // The body's normal end leads to the else part, which gets its copy.
      for (Region *region : {&tryOp.getExceptRegion(), &tryOp.getElseRegion()}) {
        Block &block = region->front();
        if (!block.empty() && isa<LIT::TryYieldOp>(block.back()))
          copier.cloneBefore(&block.back());
      }
    }
  }

  OpBuilder builder(tryOp);
  auto rebuilt = LIT::TryOp::create(builder, tryOp.getLoc(),
                                    tryOp->getResultTypes(),
                                    tryOp.getLabelAttr(), Value(),
                                    /*suppressWarnings=*/false,
                                    /*numFinallyRegions=*/0);
  rebuilt.getProperties().suppressWarnings = nullptr;
  for (unsigned i = 0; i < 3; ++i)
    rebuilt->getRegion(i).takeBody(tryOp->getRegion(i));
  tryOp->replaceAllUsesWith(rebuilt);
  tryOp.erase();
  return rebuilt;
}

/// Replaces a part of a try that can no longer run by `zado.unreachable`.
static void replaceByUnreachable(Block &block, Location fallback) {
  Location loc = block.empty() ? fallback : block.front().getLoc();
  while (!block.empty()) {
    block.back().dropAllUses();
    block.back().erase();
  }
  OpBuilder builder = OpBuilder::atBlockEnd(&block);
  UnreachableOp::create(builder, loc, /*isAfterUnreachableCall=*/false);
}

bool SemanticCFLowering::lowerTry(SemanticCFState &state, LIT::TryOp tryOp,
                                  BlockOutcome &outcome) {
  OpBuilder labels(tryOp.getContext());
  tryOp.setLabelAttr(labels.getStringAttr("try" + Twine(state.tryCounter++)));
  Block *finallyBlock = tryOp.getFinallyRegions().empty() ||
                                tryOp.getFinallyRegions().front().empty()
                            ? nullptr
                            : &tryOp.getFinallyRegions().front().front();

  // Raises in the body are caught here; breaks leave through the statement.
  BlockOutcome body = lowerBlock(state, tryOp.getTryRegion().front());
  outcome.breaks |= body.breaks;

  bool fallsThrough = false;
  Block &handler = tryOp.getExceptRegion().front();
  if (body.raises) {
    BlockOutcome inner = lowerBlock(state, handler);
    merge(outcome, inner);
    fallsThrough = inner.fallsThrough;
  } else {
    bool finallyIsEmpty = !finallyBlock ||
                          (finallyBlock->getOperations().size() == 1 &&
                           isa<LIT::TryYieldOp>(finallyBlock->front()));
    bool suppress = tryOp.getSuppressWarnings().value_or(false);
    if (!suppress && finallyIsEmpty) {
      if (handler.empty() || handler.front().hasTrait<OpTrait::IsTerminator>())
        mlir::emitWarning(tryOp.getLoc()) << "try body doesn't raise an exception";
      else
        mlir::emitWarning(handler.front().getLoc())
            << "'except' logic is unreachable, try doesn't raise an exception";
    }
    replaceByUnreachable(handler, tryOp.getLoc());
  }

  Block &elseBlock = tryOp.getElseRegion().front();
  if (body.fallsThrough) {
    BlockOutcome inner = lowerBlock(state, elseBlock);
    merge(outcome, inner);
    fallsThrough |= inner.fallsThrough;
  } else {
    if (!elseBlock.empty() && !isa<LIT::TryYieldOp>(elseBlock.front()))
      mlir::emitWarning(elseBlock.front().getLoc())
          << "'else' logic in 'try' is unreachable";
    replaceByUnreachable(elseBlock, tryOp.getLoc());
  }

  bool finallyFallsThrough = true;
  if (finallyBlock) {
    BlockOutcome inner = lowerBlock(state, *finallyBlock);
    merge(outcome, inner);
    finallyFallsThrough = inner.fallsThrough;
  }

  tryOp->setOperands({});
  LIT::TryOp rebuilt = rebuildTryWithoutFinally(tryOp);
  if (fallsThrough && finallyFallsThrough)
    return true;
  OpBuilder builder =
      pruneAfter(rebuilt, "try statement that doesn't fall through");
  UnreachableOp::create(builder, rebuilt.getLoc(),
                        /*isAfterUnreachableCall=*/false);
  return false;
}

//===----------------------------------------------------------------------===//
// Functions
//===----------------------------------------------------------------------===//

bool SemanticCFLowering::checkSelfRecursion(SemanticCFState &state,
                                            Block &block, bool conditional) {
  for (Operation &op : block) {
    if (auto call = dyn_cast<LIT::CallOp>(op)) {
      if (!conditional && state.callsItself(call))
        mlir::emitWarning(call.getLoc()) << "self recursive call will cause an infinite loop";
      continue;
    }
    if (isa<ReturnOp, LIT::ErrorReturnOp>(op))
      return true;
    if (op.getNumRegions() == 0 || isFunctionBoundary(&op))
      continue;
    bool nestedConditional =
        conditional || isa<HLCF::IfOp, ParamIfOp, HLCF::ElifOp>(op);
    for (Region &region : op.getRegions())
      if (!region.empty() &&
          checkSelfRecursion(state, region.front(), nestedConditional))
        return true;
  }
  return false;
}

bool SemanticCFLowering::lowerFunction(Operation *function) {
  SemanticCFState state;
  state.function = function;
  if (auto fn = dyn_cast<LIT::FnOp>(function)) {
    if (fn.getExternal())
      return true;
    // A function's qualified symbol ends in its name; without a name it
    // has none.
    if (!fn.getParamDeclAttr()) {
      state.selfCallee = fn;
      state.selfName = fn.getProperties().sym_name;
    }
  }
  Region &bodyRegion = function->getRegion(0);
  if (bodyRegion.empty())
    return true;
  Block &body = bodyRegion.front();
  (void)lowerBlock(state, body);

  if (!state.hasError && !body.empty())
    if (auto end = dyn_cast<LIT::EndFnOp>(body.back()))
      if (!end.getUnresolved()) {
        mlir::emitError(end.getLoc()) << "return expected at end of function with results";
        state.hasError = true;
      }
  if (!state.hasError && state.hasSelfCall)
    (void)checkSelfRecursion(state, body, /*conditional=*/false);
  return !state.hasError;
}

struct LowerSemanticCF
    : public V::ZADO::impl::LowerSemanticCFBase<LowerSemanticCF> {
  void runOnOperation() override {
    SemanticCFLowering lowering;
    bool failed = false;
    // Functions nest in bodies (closures), so every operation is visited:
    // in line, rather than through the walk's callback.
    auto visit = [&](Operation *op) {
      if (auto fn = dyn_cast<LIT::FnOp>(op))
        if (!lowering.lowerFunction(fn))
          failed = true;
    };
    V::walkInLine<WalkOrder::PostOrder>(getOperation(), visit);
    if (failed)
      signalPassFailure();
  }
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerSemanticCFPass() {
  return std::make_unique<LowerSemanticCF>();
}
