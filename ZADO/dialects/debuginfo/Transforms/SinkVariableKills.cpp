//===- SinkVariableKills.cpp - Moving kills to scope exits ----------------===//
//
// A debuginfo.kill ends a variable's visibility where it stands; with full
// debug information it is moved forward to where the code leaves the source
// line and scope it was issued in, and dropped when the block gives the
// variable a new value before that point.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/Transforms/LLVMTranslation.h"

#include "llvm/ADT/DenseSet.h"

using namespace mlir;
using namespace V::DebugInfo;

namespace {
using ScopeKey = std::pair<Attribute, unsigned>;
using ScopeChain = SmallVector<ScopeKey, 3>;

struct KillGroup {
  ScopeKey key;
  SmallVector<KillOp, 6> kills;
};
} // namespace

/// The (scope, line) keys of a location, the caller's before the callee's.
static ScopeChain getKillScopeChain(Location loc) {
  ScopeChain chain;
  walkLocationTree(loc, LocationWalkOrder::CallerFirst, [&](Location l) {
    auto fused = llvm::dyn_cast<FusedLoc>(l);
    if (fused && llvm::isa_and_present<DIScopeAttr>(fused.getMetadata()) &&
        fused.getLocations().size() == 1)
      if (auto position =
              llvm::dyn_cast<FileLineColRange>(fused.getLocations().front()))
        chain.push_back({fused.getMetadata(), position.getStartLine()});
    return WalkResult::advance();
  });
  return chain;
}

/// Pops the groups that \p chain leaves (outermost first) and opens the ones
/// it enters.
static SmallVector<KillGroup> closeKillScopes(SmallVectorImpl<KillGroup> &stack,
                                              ArrayRef<ScopeKey> chain) {
  size_t common = 0;
  while (common < stack.size() && common < chain.size() &&
         stack[common].key == chain[common])
    ++common;
  SmallVector<KillGroup> closed(std::make_move_iterator(stack.begin() + common),
                                std::make_move_iterator(stack.end()));
  stack.truncate(common);
  for (const ScopeKey &key : chain.drop_front(common))
    stack.push_back({key, {}});
  return closed;
}

static void placeKills(ArrayRef<KillGroup> groups,
                       const llvm::DenseSet<Attribute> &live,
                       Operation *before) {
  for (const KillGroup &group : groups)
    for (KillOp kill : group.kills) {
      if (live.contains(kill.getValueInfo()))
        kill->erase();
      else if (kill.getOperation() != before)
        kill->moveBefore(before);
    }
}

static void sinkInBlock(Block &block) {
  llvm::DenseSet<Attribute> live;
  SmallVector<KillGroup> stack;
  for (Operation &op : llvm::make_early_inc_range(block)) {
    if (auto value = llvm::dyn_cast<ValueOp>(op))
      live.insert(value.getValueInfo());
    ScopeChain chain = getKillScopeChain(op.getLoc());
    if (!chain.empty())
      placeKills(closeKillScopes(stack, chain), live, &op);
    if (auto kill = llvm::dyn_cast<KillOp>(op)) {
      live.erase(kill.getValueInfo());
      if (!stack.empty())
        stack.back().kills.push_back(kill);
    }
    sinkVariableKills(&op);
  }
  if (!stack.empty() && !block.empty())
    placeKills(closeKillScopes(stack, {}), live, &block.back());
}

void V::DebugInfo::sinkVariableKills(Operation *op) {
  for (Region &region : op->getRegions())
    for (Block &block : region)
      sinkInBlock(block);
}
