//===- LowerControlFlow.cpp - Structured control flow to LLVM branches ----===//
//
// Each outermost control-flow node of a function becomes blocks and
// branches: the node's block is split after it, its regions' blocks move in
// between, terminators become branches to region entries or to the block
// after the node, and the node's results become arguments of that block.
// Values whose types change are bridged with unrealized conversion casts,
// which reconcile-unrealized-casts removes afterwards.
//
// The terminators are lowered in the order in which the tree of the root
// lists them, so the tree (built before anything moves) tells each one its
// target node.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/transforms/CFGAnalysis.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/PassCopyState.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/ADT/DenseMap.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LOWERCONTROLFLOW
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;
using V::HLCF::ControlFlowNode;
using V::HLCF::ControlFlowSuccessor;
using V::HLCF::ControlFlowTerminator;
using V::HLCF::ControlFlowTree;

namespace V::HLCF {

/// The trees of the outermost nodes of one function, each built on first
/// request and kept while the analysis lives.
class ControlFlowTreeAnalysis {
public:
  explicit ControlFlowTreeAnalysis(Operation *) {}

  const ControlFlowTree &getTree(ControlFlowNode root) {
    auto [it, inserted] = trees.try_emplace(root.getOperation());
    if (inserted)
      it->second = buildControlFlowTree(root);
    return it->second;
  }

private:
  llvm::DenseMap<Operation *, ControlFlowTree> trees;
};

} // namespace V::HLCF

namespace {

/// The block that control continues in after each node, made before any
/// node is lowered (see splitAfterEach).
using Continuations = llvm::DenseMap<Operation *, Block *>;

/// Splits the block of each of \p nodes after it, from the last node to the
/// first, and records the block that follows each node. The nodes of each
/// block come in its order. Splitting a block at each node as it is lowered,
/// front to back, moved everything after the node every time: the number of
/// nodes times the length of the block. Here each operation moves once, and
/// the blocks come out in the order those splits gave them.
void splitAfterEach(ArrayRef<ControlFlowNode> nodes, RewriterBase &rewriter,
                    Continuations &continuations) {
  for (ControlFlowNode node : llvm::reverse(nodes))
    continuations[node.getOperation()] =
        rewriter.splitBlock(node->getBlock(), std::next(node->getIterator()));
}

/// The blocks of one node once it is split open: the entry block of each of
/// its regions and the block control continues in after it.
struct NodeBlocks {
  SmallVector<Block *, 2> regionEntries;
  Block *continuation = nullptr;
};

/// The lowering of one root node.
class ControlFlowLowering {
public:
  ControlFlowLowering(const ControlFlowTree &tree,
                      const ZADOToLLVMTypeConverter &converter,
                      Continuations &continuations, MLIRContext *context)
      : tree(tree), converter(converter), continuations(continuations),
        rewriter(context) {
    nodes.reserve(tree.nodes.size());
  }

  LogicalResult lowerNode(ControlFlowNode node);

private:
  LogicalResult lowerTerminator(Operation *terminator);
  LogicalResult branchIntoNode(ControlFlowNode node, Block *from,
                               const NodeBlocks &blocks);
  /// \p value as a value of its converted type, cast where the type changes;
  /// failure after \p message at \p loc when the type does not convert.
  FailureOr<Value> castToConverted(Value value, Location loc,
                                   StringRef message);
  FailureOr<SmallVector<Value>> castAllToConverted(ValueRange values,
                                                   StringRef message);
  Block *getDestination(unsigned node, std::optional<unsigned> region) const {
    const NodeBlocks &blocks = nodes[node];
    return region ? blocks.regionEntries[*region] : blocks.continuation;
  }

  const ControlFlowTree &tree;
  const ZADOToLLVMTypeConverter &converter;
  Continuations &continuations;
  IRRewriter rewriter;
  unsigned nextTerminator = 0;
  SmallVector<NodeBlocks> nodes;
};

} // namespace

FailureOr<Value> ControlFlowLowering::castToConverted(Value value, Location loc,
                                                      StringRef message) {
  Type converted = converter.convertType(value.getType());
  if (!converted) {
    emitError(loc, message);
    return failure();
  }
  if (converted == value.getType())
    return value;
  return UnrealizedConversionCastOp::create(rewriter, loc, converted, value)
      .getResult(0);
}

FailureOr<SmallVector<Value>>
ControlFlowLowering::castAllToConverted(ValueRange values, StringRef message) {
  SmallVector<Value> result;
  for (Value value : values) {
    FailureOr<Value> cast = castToConverted(value, value.getLoc(), message);
    if (failed(cast))
      return failure();
    result.push_back(*cast);
  }
  return result;
}

LogicalResult ControlFlowLowering::lowerTerminator(Operation *terminator) {
  if (isa<UnreachableOp>(terminator)) {
    ++nextTerminator;
    rewriter.setInsertionPoint(terminator);
    rewriter.replaceOpWithNewOp<LLVM::UnreachableOp>(terminator);
    return success();
  }
  rewriter.setInsertionPoint(terminator);
  if (isa<ReturnOp>(terminator)) {
    FailureOr<SmallVector<Value>> operands = castAllToConverted(
        terminator->getOperands(), "failed to convert operand type");
    if (failed(operands))
      return failure();
    Value returned;
    if (operands->size() == 1) {
      returned = operands->front();
    } else if (operands->size() > 1) {
      Type packed =
          converter.packFunctionResults(terminator->getOperandTypes());
      if (!packed)
        return emitError(terminator->getLoc(), "failed to convert return types");
      returned = LLVM::UndefOp::create(rewriter, terminator->getLoc(), packed);
      for (auto [index, operand] : llvm::enumerate(*operands))
        returned = LLVM::InsertValueOp::create(rewriter, terminator->getLoc(),
                                               returned, operand, index);
    }
    rewriter.replaceOpWithNewOp<LLVM::ReturnOp>(
        terminator, returned ? ValueRange(returned) : ValueRange());
    return success();
  }

  if (nextTerminator >= tree.terminators.size())
    return terminator->emitOpError("cannot lower terminator without 1 target");
  const ControlFlowTree::TerminatorEntry &entry =
      tree.terminators[nextTerminator++];
  if (!entry.target || entry.successors.size() != 1)
    return terminator->emitOpError("cannot lower terminator without 1 target");
  const ControlFlowSuccessor &successor = entry.successors.front();
  // The successor names the values the transfer passes; a terminator may
  // hold operands that it does not forward (the condition of an elif yield).
  FailureOr<SmallVector<Value>> operands =
      castAllToConverted(successor.values, "failed to convert operand type");
  if (failed(operands))
    return failure();
  rewriter.replaceOpWithNewOp<LLVM::BrOp>(
      terminator, *operands, getDestination(*entry.target, successor.region));
  return success();
}

LogicalResult ControlFlowLowering::branchIntoNode(ControlFlowNode node,
                                                  Block *from,
                                                  const NodeBlocks &blocks) {
  Location loc = node->getLoc();
  rewriter.setInsertionPointToEnd(from);
  if (auto ifOp = dyn_cast<HLCF::IfOp>(node.getOperation())) {
    FailureOr<Value> condition = castToConverted(
        ifOp->getOperand(0), loc, "failed to convert condition type");
    if (failed(condition))
      return failure();
    LLVM::CondBrOp::create(rewriter, loc, *condition,
                           blocks.regionEntries.front(), ValueRange(),
                           blocks.regionEntries.back(), ValueRange());
    return success();
  }
  if (auto switchOp = dyn_cast<HLCF::SwitchOp>(node.getOperation())) {
    Type indexType = converter.getIndexType();
    Value selector = switchOp->getOperand(0);
    if (selector.getType() != indexType)
      selector = UnrealizedConversionCastOp::create(rewriter, loc, indexType,
                                                    selector)
                     .getResult(0);
    // Case values are signed 32-bit numbers: they are sign-extended to the
    // selector's width, so that negative cases match negative selectors. A
    // case that does not fit a narrower selector can never match.
    unsigned width = converter.getIndexTypeBitwidth();
    SmallVector<APInt> values;
    SmallVector<Block *> destinations;
    for (auto [index, value] : llvm::enumerate(switchOp.getCaseValues())) {
      if (!llvm::isIntN(width, value))
        continue;
      values.push_back(APInt(width, static_cast<uint64_t>(int64_t(value)),
                             /*isSigned=*/true));
      destinations.push_back(blocks.regionEntries[index + 1]);
    }
    SmallVector<ValueRange> operands(values.size(), ValueRange());
    LLVM::SwitchOp::create(rewriter, loc, selector, blocks.regionEntries.front(),
                           ValueRange(), values, destinations, operands);
    return success();
  }
  SmallVector<ControlFlowSuccessor, 2> successors;
  SmallVector<Attribute> noConstants(node->getNumOperands());
  node.getEntrySuccessors(noConstants, successors);
  if (successors.size() != 1)
    return node->emitOpError("cannot lower node without 1 entry target");
  FailureOr<SmallVector<Value>> operands = castAllToConverted(
      successors.front().values, "failed to convert input type");
  if (failed(operands))
    return failure();
  std::optional<unsigned> region = successors.front().region;
  LLVM::BrOp::create(rewriter, loc, *operands,
                     region ? blocks.regionEntries[*region] : blocks.continuation);
  return success();
}

LogicalResult ControlFlowLowering::lowerNode(ControlFlowNode node) {
  Operation *op = node.getOperation();
  Block *from = op->getBlock();
  NodeBlocks blocks;
  // The node ends its block until it is erased; what is built at the end of
  // that block comes after it until then.
  blocks.continuation = continuations.lookup(op);
  assert(blocks.continuation && "node lowered without its continuation");
  continuations.erase(op);
  for (Region &region : op->getRegions())
    blocks.regionEntries.push_back(&region.front());
  nodes.push_back(blocks);

  SmallVector<ControlFlowNode> nested;
  for (Region &region : op->getRegions()) {
    for (Block &block : region) {
      rewriter.setInsertionPointToStart(&block);
      for (BlockArgument argument : block.getArguments()) {
        Type old = argument.getType();
        Type converted = converter.convertType(old);
        if (!converted)
          return emitError(argument.getLoc(), "failed to convert argument type");
        if (converted == old)
          continue;
        auto cast = UnrealizedConversionCastOp::create(
            rewriter, argument.getLoc(), old, argument);
        rewriter.replaceAllUsesExcept(argument, cast.getResult(0), cast);
        argument.setType(converted);
      }
      Operation *last = &block.back();
      for (Operation &inner : block.without_terminator())
        if (auto child = dyn_cast<ControlFlowNode>(&inner))
          nested.push_back(child);
      if (isa<ControlFlowTerminator>(last) && failed(lowerTerminator(last)))
        return failure();
    }
    rewriter.inlineRegionBefore(region, blocks.continuation);
  }

  rewriter.setInsertionPointToStart(blocks.continuation);
  for (OpResult result : op->getResults()) {
    Type converted = converter.convertType(result.getType());
    if (!converted)
      return emitError(op->getLoc(), "failed to convert result #")
             << result.getResultNumber() << " type: " << result.getType();
    BlockArgument argument = blocks.continuation->addArgument(converted, op->getLoc());
    Value replacement = argument;
    if (converted != result.getType())
      replacement = UnrealizedConversionCastOp::create(
                        rewriter, op->getLoc(), result.getType(), argument)
                        .getResult(0);
    rewriter.replaceAllUsesWith(result, replacement);
  }

  if (failed(branchIntoNode(node, from, blocks)))
    return failure();
  rewriter.eraseOp(op);

  splitAfterEach(nested, rewriter, continuations);
  for (ControlFlowNode child : nested)
    if (failed(lowerNode(child)))
      return failure();
  return success();
}

namespace {

struct LowerControlFlow
    : public V::ZADO::impl::LowerControlFlowBase<LowerControlFlow> {
  void runOnOperation() override {
    LLVM::LLVMFuncOp function = getOperation();
    TargetInfoAttr target = findLoweringTarget(function);
    if (!target)
      return signalPassFailure();

    // Whether an operation is a node depends on its kind alone, which is
    // asked once, instead of the interface lookup of every operation of
    // every function.
    auto isNode = [&](Operation *op) {
      return nodeKinds.get(op->getName(),
                           [&] { return isa<ControlFlowNode>(op); });
    };
    SmallVector<ControlFlowNode> roots;
    function.walk([&](Operation *op) {
      if (!isNode(op))
        return;
      Operation *parent = op->getParentOp();
      if (!parent || !isNode(parent))
        roots.push_back(cast<ControlFlowNode>(op));
    });
    // Most functions hold no structured control flow by now: the type
    // converter (a parse of the data layout) is made only for those that do,
    // once for each target by each copy of the pass, and the tree only for
    // them.
    if (!roots.empty()) {
      std::unique_ptr<ZADOToLLVMTypeConverter> &kept = *converterState;
      if (!kept || kept->getTargetInfo() != target)
        kept = std::make_unique<ZADOToLLVMTypeConverter>(target);
      const ZADOToLLVMTypeConverter &converter = *kept;
      auto &analysis = getAnalysis<V::HLCF::ControlFlowTreeAnalysis>();
      // A tree reads only the regions of its nodes, which splitting the
      // blocks that hold the roots leaves as they are. The walk meets the
      // roots of each block in its order.
      Continuations continuations;
      IRRewriter splitter(&getContext());
      splitAfterEach(roots, splitter, continuations);
      for (ControlFlowNode root : roots) {
        ControlFlowLowering lowering(analysis.getTree(root), converter,
                                     continuations, &getContext());
        if (failed(lowering.lowerNode(root)))
          return signalPassFailure();
      }
    }

    IRRewriter rewriter(&getContext());
    (void)eraseUnreachableBlocks(rewriter, function->getRegions());
  }

private:
  /// Whether operations of a kind are control-flow nodes.
  V::KindSlots<bool> nodeKinds;
  /// The converter of the last target this copy lowered for; it keeps what
  /// it converted, which threads must not share.
  PassCopyState<std::unique_ptr<ZADOToLLVMTypeConverter>> converterState;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLowerControlFlowPass() {
  return std::make_unique<LowerControlFlow>();
}
