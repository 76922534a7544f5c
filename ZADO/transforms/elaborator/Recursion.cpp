//===- Recursion.cpp - Cycles of instances waiting on each other ----------===//
//
// Recursion makes instances wait on each other, and such a cycle never
// resolves by itself. When all work has drained while a root is unfinished,
// the driver looks for cycles among the unfinished instances: a cycle that
// passes through a compile-time evaluation is an error (the function needs
// its own instantiation to be instantiated), a cycle of ordinary calls is
// run-time recursion, whose instances then complete together as a group.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SetVector.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// The waits of an unfinished instance, in order: its deferred calls to
/// unfinished callees, then its compile-time wait.
struct Wait {
  Location loc;
  Instance *target;
  bool compileTime;
};

SmallVector<Wait> getWaits(Instance &instance) {
  SmallVector<Wait> waits;
  if (instance.isClosed())
    return waits;
  ElaborationTask &task = instance.task;
  for (auto [loc, callee] : task.deferred)
    if (!callee->isClosed())
      waits.push_back({loc, callee, false});
  if (task.awaited && task.awaitedAt)
    waits.push_back({*task.awaitedAt, task.awaited, true});
  return waits;
}

/// The strongly connected components of the wait graph reachable from
/// \p roots, callees before callers (Tarjan's algorithm with explicit
/// stacks, so long call chains need no deep recursion).
SmallVector<SmallVector<Instance *>> findComponents(ArrayRef<Instance *> roots) {
  struct Visit {
    Instance *instance;
    SmallVector<Wait> waits;
    unsigned next = 0;
  };
  llvm::DenseMap<Instance *, unsigned> number, low;
  llvm::SetVector<Instance *> stack;
  SmallVector<SmallVector<Instance *>> components;
  unsigned counter = 0;
  for (Instance *root : roots) {
    if (number.count(root))
      continue;
    SmallVector<Visit> path;
    auto enter = [&](Instance *instance) {
      number[instance] = low[instance] = counter++;
      stack.insert(instance);
      path.push_back({instance, getWaits(*instance)});
    };
    enter(root);
    while (!path.empty()) {
      Visit &visit = path.back();
      if (visit.next < visit.waits.size()) {
        Instance *target = visit.waits[visit.next++].target;
        if (!number.count(target))
          enter(target);
        else if (stack.contains(target))
          low[visit.instance] = std::min(low[visit.instance], number[target]);
        continue;
      }
      Instance *instance = visit.instance;
      path.pop_back();
      if (!path.empty())
        low[path.back().instance] =
            std::min(low[path.back().instance], low[instance]);
      if (low[instance] != number[instance])
        continue;
      SmallVector<Instance *> component;
      Instance *member;
      do {
        member = stack.pop_back_val();
        component.push_back(member);
      } while (member != instance);
      components.push_back(std::move(component));
    }
  }
  return components;
}
} // namespace

bool Elaborator::resolveInstantiationCycles(ArrayRef<Instance *> roots) {
  bool changed = false;
  for (SmallVector<Instance *> &component : findComponents(roots)) {
    llvm::SmallPtrSet<Instance *, 8> members(component.begin(), component.end());
    auto inComponent = [&](const Wait &wait) {
      return members.contains(wait.target);
    };
    // A component of one instance is a cycle only when it waits on itself.
    if (component.size() == 1 &&
        llvm::none_of(getWaits(*component.front()), [&](const Wait &wait) {
          return wait.target == component.front();
        }))
      continue;

    // A compile-time wait inside the cycle cannot be satisfied: report it at
    // the first such instance that is not failed already.
    Instance *anchor = nullptr;
    for (Instance *member : llvm::reverse(component)) {
      SmallVector<Wait> waits = getWaits(*member);
      if (!waits.empty() && waits.back().compileTime && inComponent(waits.back()) &&
          !member->task.hasFailed()) {
        anchor = member;
        break;
      }
    }
    if (anchor) {
      Location anchorLoc = *anchor->task.awaitedAt;
      ElaborationError error(anchorLoc, "function instantiation in parameter "
                                        "domain that recursively requires itself");
      // Walk the cycle back to the anchor, each step along the first wait
      // that stays in the component.
      SmallVector<std::pair<Location, Instance *>> path;
      llvm::DenseSet<Instance *> visited;
      Instance *current = anchor;
      Wait step = getWaits(*anchor).back();
      while (visited.insert(current).second) {
        current = step.target;
        SmallVector<Wait> waits = getWaits(*current);
        const Wait *next = llvm::find_if(waits, inComponent);
        path.push_back({next->loc, current});
        step = *next;
      }
      for (auto [loc, instance] : path) {
        StringRef text = path.size() == 1 ? "function recursively calls itself "
                                            "in the parameter domain"
                         : instance == anchor
                             ? "back to parameter domain function call here"
                             : "recursively instantiated through here";
        error.notes.push_back(ElaborationError(loc, text));
      }
      ElaborationTask &task = anchor->task;
      task.reportError(std::move(error));
      task.frames.clear();
      task.awaited = nullptr;
      task.walkFinished.store(true);
      completeTask(task);
      return true;
    }

    // Run-time recursion: calls into the group stop counting as waits, and
    // the group completes once every member's other waits are done.
    auto group = std::make_shared<RecursionGroup>();
    group->members.assign(component.begin(), component.end());
    group->remaining.store(int64_t(component.size()));
    for (Instance *member : component) {
      ElaborationTask &task = member->task;
      SmallVector<std::pair<Location, Instance *>> kept;
      int64_t moved = 0;
      for (auto &entry : task.deferred) {
        if (members.contains(entry.second) && !entry.second->isClosed()) {
          task.groupDeferred.push_back(entry);
          ++moved;
        } else {
          kept.push_back(entry);
        }
      }
      task.deferred = std::move(kept);
      task.group = group;
      // One reference more for the release posted below.
      task.pending.fetch_add(1 - moved);
    }
    for (Instance *member : component)
      postWork([this, member] { releasePending(member->task); });
    changed = true;
  }
  return changed;
}
