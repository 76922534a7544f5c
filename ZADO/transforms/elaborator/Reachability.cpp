//===- Reachability.cpp - Code that must never be generated ---------------===//
//
// A `zado.codegen.reachable` whose condition elaborated to false marks code
// that may not reach code generation. After elaboration every function that
// the module's code reaches is checked; each false marker is reported
// through the chain of calls that instantiated its function, so that the
// user sees which parameter values led there.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADOSymbolQueries.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "llvm/ADT/SetVector.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// The functions reached from the exported functions and the roots, each
/// once, in the order they are reached.
static llvm::SetVector<FuncOp>
collectReachableFunctions(ModuleOp module, ArrayRef<Instance *> roots) {
  llvm::DenseMap<StringAttr, FuncOp> functions;
  for (auto func : module.getOps<FuncOp>())
    functions.try_emplace(func.getSymNameAttr(), func);
  llvm::SetVector<FuncOp> reached;
  for (auto func : module.getOps<FuncOp>())
    if (func.getExportKind() != ExportKind::not_exported)
      reached.insert(func);
  for (Instance *root : roots)
    if (auto func = dyn_cast_or_null<FuncOp>(root->task.function))
      if (func->getBlock())
        reached.insert(func);
  // The attributes one by one: the dictionary of an operation's properties
  // would be built and uniqued anew for every operation.
  SmallVector<NamedAttribute, 8> attrs;
  for (size_t i = 0; i < reached.size(); ++i)
    reached[i]->walk([&](Operation *op) {
      auto visit = [&](SymbolRefAttr symbol) {
        if (FuncOp callee = functions.lookup(symbol.getRootReference()))
          reached.insert(callee);
      };
      V::getOrderedAttributes(op, attrs);
      for (NamedAttribute attr : attrs)
        attr.getValue().walk(visit);
    });
  return reached;
}

void Elaborator::reportCallExpansionFailure(Instance *instance,
                                            ElaborationError error,
                                            llvm::DenseSet<Instance *> &visited) {
  CallerSites callers;
  if (instance)
    callers = instance->callers;
  if (callers.empty() || !visited.insert(instance).second) {
    emitError(std::move(error));
    return;
  }
  for (auto &[caller, locations] : callers) {
    std::string values = formatParameterValues(
        caller->getGenerator().getParamDecls(), caller->params.getValue(),
        unsigned(options.elaborationErrorVerbose));
    for (Location loc : locations) {
      ErrorOrSuccess message =
          values.empty()
              ? ErrorOrSuccess("call expansion failed")
              : ErrorOrSuccess(llvm::Twine("call expansion failed with "
                                           "parameter value(s): ") +
                               values);
      reportCallExpansionFailure(caller,
                                 ElaborationError(loc, std::move(message), error),
                                 visited);
    }
  }
}

/// Whether \p op marks code that may not be generated.
static bool isFalseMarker(CodeGenReachableOp op) {
  auto cond = dyn_cast<IntegerAttr>(op.getCond());
  return !cond || cond.getValue().isZero();
}

bool Elaborator::checkCodegenReachability(ArrayRef<Instance *> roots,
                                          std::optional<bool> anyFalseMarker) {
  // Every function reached is one of the module's, and only false markers
  // are reported: when no function holds one, the search for what the
  // module reaches, which walks every attribute of every operation, could
  // find nothing to report.
  if (!anyFalseMarker) {
    anyFalseMarker = false;
    for (FuncOp func : module.getOps<FuncOp>()) {
      anyFalseMarker = func->walk([](CodeGenReachableOp op) {
                             return isFalseMarker(op) ? WalkResult::interrupt()
                                                      : WalkResult::advance();
                           }).wasInterrupted();
      if (*anyFalseMarker)
        break;
    }
  }
  if (!*anyFalseMarker)
    return true;

  gatherCallers();
  llvm::DenseMap<Operation *, Instance *> instanceOf;
  for (auto &instance : instances)
    if (instance->task.function)
      instanceOf.try_emplace(instance->task.function, instance.get());
  bool reachable = true;
  for (FuncOp func : collectReachableFunctions(module, roots))
    func->walk<WalkOrder::PostOrder>([&](CodeGenReachableOp op) {
      if (!isFalseMarker(op))
        return;
      StringRef message;
      if (auto text = dyn_cast<StringAttr>(op.getMessage()))
        message = text.getValue();
      ElaborationError error(
          op.getLoc(), ErrorOrSuccess(llvm::Twine("codegen unreachable: ") + message));
      llvm::DenseSet<Instance *> visited;
      reportCallExpansionFailure(instanceOf.lookup(func), std::move(error), visited);
      reachable = false;
    });
  return reachable;
}

/// The module's top-level operations when the run-time code of each can be
/// finished on its own on the context's threads: there are enough of them
/// and threads to share them, and none is an interpreter question itself
/// (its answer would go into the module's body). Empty otherwise.
static SmallVector<Operation *> findSeparateTopLevelItems(ModuleOp module) {
  // Fewer items than this are walked one after the other faster than they
  // are handed to the workers: the few dozen to two hundred functions of a
  // small program and the library code it uses.
  constexpr size_t kMinItems = 256;
  SmallVector<Operation *> items;
  for (Operation &op : *module.getBody()) {
    if (isa<IsRunInComptimeInterpreterOp>(op))
      return {};
    items.push_back(&op);
  }
  if (items.size() < kMinItems ||
      V::getWorkerCount(module.getContext(), items.size()) <= 1)
    return {};
  return items;
}

std::optional<bool> Elaborator::finishRuntimeCode() {
  MLIRContext *context = getContext();
  auto answer = [context](IsRunInComptimeInterpreterOp query) {
    // Code that is still here runs at run time.
    OpBuilder builder(query);
    auto constant = ParamConstantOp::create(builder, query.getLoc(),
                                            SIMDAttr::getScalar(context, 0));
    query.getResult().replaceAllUsesWith(constant.getResult());
    query.erase();
  };
  SmallVector<Operation *> items = findSeparateTopLevelItems(module);
  if (items.empty()) {
    // The walk of the module, one top-level operation after the other,
    // looks for the false markers of functions too: the reachability check
    // then needs no walk of its own. An answer or an offload result makes
    // no marker, and one that goes with a replaced request was seen all the
    // same, which only lets the check look for nothing.
    bool anyFalseMarker = false;
    for (Operation &top : llvm::make_early_inc_range(*module.getBody())) {
      bool isFunction = isa<FuncOp>(top);
      auto finish = [&](Operation *op) {
        if (auto query = dyn_cast<IsRunInComptimeInterpreterOp>(op))
          return answer(query);
        if (auto request = dyn_cast<CompileOffloadOp>(op))
          return applyCompileOffloadResult(request);
        if (auto marker = dyn_cast<CodeGenReachableOp>(op))
          anyFalseMarker |= isFunction && isFalseMarker(marker);
      };
      V::walkInLine<mlir::WalkOrder::PostOrder>(&top, finish);
    }
    return anyFalseMarker;
  }
  // An answer changes nothing outside the operation that holds the
  // question, so each top-level operation is walked on its own, in the
  // order one walk of the module takes it; the same walk looks for the
  // false markers the reachability check asks about, which no answer
  // changes. Offload requests take results the whole bundle shares: they
  // are replaced afterwards, in the order one walk meets them.
  struct ItemFindings {
    SmallVector<CompileOffloadOp, 0> requests;
    bool falseMarker = false;
  };
  std::vector<ItemFindings> findings(items.size());
  V::forEachOperationLargeFirst(context, items, [&](size_t index) {
    ItemFindings &found = findings[index];
    bool isFunction = isa<FuncOp>(items[index]);
    auto finish = [&](Operation *op) {
      if (auto query = dyn_cast<IsRunInComptimeInterpreterOp>(op))
        return answer(query);
      if (auto request = dyn_cast<CompileOffloadOp>(op))
        return found.requests.push_back(request);
      if (auto marker = dyn_cast<CodeGenReachableOp>(op))
        found.falseMarker |= isFunction && isFalseMarker(marker);
    };
    V::walkInLine<mlir::WalkOrder::PostOrder>(items[index], finish);
  });
  bool anyFalseMarker = false;
  for (ItemFindings &found : findings) {
    for (CompileOffloadOp request : found.requests)
      applyCompileOffloadResult(request);
    anyFalseMarker |= found.falseMarker;
  }
  return anyFalseMarker;
}
