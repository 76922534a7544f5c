//===- ResolveCompilerPromises.cpp - Captured values as arguments ---------===//
//
// Outlined closures read captured values from named compiler globals that
// their callers store. Callees first, each function's loads are matched with
// the stores before them; a function's unmatched loads become arguments, and
// each of its calls gets loads of the same globals in front, which the
// caller matches in turn or passes further up as its own arguments. Besides
// capturing functions, that is the instance of a generic function that was
// given a capturing function as a compile-time parameter and calls it: the
// captured values reach it from its caller like any argument. Once a
// component is settled its stores go.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/FunctionGraph.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/MapVector.h"

namespace V::ZADO {
#define GEN_PASS_DEF_RESOLVECOMPILERPROMISES
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
using POP::CompilerGlobalLoadOp;
using POP::CompilerGlobalStoreOp;

namespace {
struct Promise {
  StringAttr name;
  Type type;
};

struct PromiseNode : FunctionNode {
  SmallVector<Promise> promises;
  DenseMap<StringAttr, unsigned> promiseIndex;
  /// Whether a walk of the body met a store; resolving never adds one, so
  /// a function without any needs no walk to erase them.
  bool hasStores = false;
};

PromiseNode &asNode(FunctionNode *node) {
  return *static_cast<PromiseNode *>(node);
}

using PendingLoads = llvm::MapVector<StringAttr, SmallVector<Operation *, 6>>;

FuncType getFuncType(FuncOp func) {
  return func.getFuncTypeGenerator().getFuncType();
}

bool isCapturing(FuncType type) {
  return type.hasFlag(FuncTypeFlags::Capturing);
}

/// The number of trailing by-reference result and error arguments.
unsigned countTrailingByRef(FuncType type) {
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  unsigned count = 0;
  while (count < conventions.size()) {
    uint32_t convention = conventions[conventions.size() - 1 - count];
    if (convention != uint32_t(ArgConvention::byref_result) &&
        convention != uint32_t(ArgConvention::byref_error))
      break;
    ++count;
  }
  return count;
}

class PromiseResolver {
public:
  PromiseResolver(FunctionGraph &graph, PromiseNode &node)
      : graph(graph), node(node) {}

  /// Resolves what the function can and turns the rest into arguments of a
  /// capturing function; true when the function gained promises.
  bool run();

private:
  /// Visits the operations nested in `op` from the last to the first, each
  /// after what it holds, then `op`. In regions of several blocks only calls
  /// are handled: their operands must follow their callee's signature, while
  /// matching loads with stores there would ignore which block runs first.
  void visitNested(Operation *op, bool callsOnly);
  void visit(Operation *op, bool callsOnly);
  void visitStore(CompilerGlobalStoreOp store);
  void visitCall(Operation *call);

  FunctionGraph &graph;
  PromiseNode &node;
  PendingLoads pending;
};

void PromiseResolver::visitNested(Operation *op, bool callsOnly) {
  for (Region &region : llvm::reverse(op->getRegions())) {
    if (region.empty())
      continue;
    bool nestedCallsOnly = callsOnly || !region.hasOneBlock();
    for (Block &block : llvm::reverse(region)) {
      for (Operation *current = block.empty() ? nullptr : &block.back();
           current;) {
        Operation *previous = current->getPrevNode();
        visitNested(current, nestedCallsOnly);
        visit(current, nestedCallsOnly);
        current = previous;
      }
    }
  }
}

void PromiseResolver::visit(Operation *op, bool callsOnly) {
  if (isa<ZADOCallOpInterface>(op))
    return visitCall(op);
  if (isa<CompilerGlobalStoreOp>(op))
    node.hasStores = true;
  if (callsOnly)
    return;
  if (auto load = dyn_cast<CompilerGlobalLoadOp>(op))
    pending[load.getNameAttr()].push_back(load);
  else if (auto store = dyn_cast<CompilerGlobalStoreOp>(op))
    visitStore(store);
}

void PromiseResolver::visitStore(CompilerGlobalStoreOp store) {
  auto entry = pending.find(store.getNameAttr());
  if (entry == pending.end())
    return;
  Region *storeRegion = store->getParentRegion();
  SmallVector<Operation *, 6> remaining;
  for (Operation *load : entry->second) {
    if (!storeRegion->isAncestor(load->getParentRegion())) {
      remaining.push_back(load);
      continue;
    }
    load->getResult(0).replaceAllUsesWith(store.getOperand());
    load->erase();
  }
  if (remaining.empty())
    pending.erase(entry);
  else
    entry->second = std::move(remaining);
}

void PromiseResolver::visitCall(Operation *call) {
  auto interface = cast<ZADOCallOpInterface>(call);
  auto callee = dyn_cast_or_null<SymbolConstantAttr>(interface.getCallee());
  if (!callee)
    return;
  FuncType calledType = callee.getType().getFuncType();
  FunctionNode *target = graph.lookupCallee(call, /*flatOnly=*/false);
  if (!target || asNode(target).promises.empty())
    return;
  PromiseNode &calleeNode = asNode(target);
  auto calleeFunc = cast<FuncOp>(calleeNode.function);
  size_t promiseCount = calleeNode.promises.size();
  size_t calledInputs = calledType.getInputs().size();
  size_t currentInputs = getFuncType(calleeFunc).getInputs().size();
  size_t firstMissing = promiseCount + calledInputs - currentInputs;
  OpBuilder builder(call);
  SmallVector<Value> loads;
  for (size_t k = firstMissing; k < promiseCount; ++k) {
    const Promise &promise = calleeNode.promises[k];
    auto load = CompilerGlobalLoadOp::create(builder, call->getLoc(),
                                             promise.type, promise.name);
    pending[promise.name].push_back(load);
    loads.push_back(load);
  }
  if (!loads.empty()) {
    // The argument operands are the call's trailing operands.
    OperandRange arguments = interface.getArgOperands();
    unsigned firstArgument = arguments.empty()
                                 ? call->getNumOperands()
                                 : arguments.getBeginOperandIndex();
    unsigned position =
        firstArgument + calledInputs - countTrailingByRef(calledType);
    call->insertOperands(position, loads);
  }
  interface.setCallee(SymbolConstantAttr::get(call->getContext(),
                                              callee.getSymbol(), {},
                                              calleeFunc.getFuncTypeGenerator()));
}

bool PromiseResolver::run() {
  auto func = cast<FuncOp>(node.function);
  visitNested(func, /*callsOnly=*/false);
  FuncType type = getFuncType(func);
  if (pending.empty() || func.getBodyRegion().empty())
    return false;
  // An exported function that captures nothing keeps its signature; what it
  // cannot find stays unresolved and is reported when it is lowered.
  if (!isCapturing(type) && func.getExportKind() == ExportKind::exported)
    return false;
  Block &entry = func.getBodyRegion().front();
  unsigned trailing = countTrailingByRef(type);
  unsigned firstPromiseArg =
      entry.getNumArguments() - trailing - node.promises.size();
  SmallVector<std::pair<Type, SmallVector<Operation *, 6>>> newArguments;
  for (auto &[name, loads] : pending) {
    auto known = node.promiseIndex.find(name);
    if (known != node.promiseIndex.end()) {
      Value argument = entry.getArgument(firstPromiseArg + known->second);
      for (Operation *load : loads) {
        load->getResult(0).replaceAllUsesWith(argument);
        load->erase();
      }
      continue;
    }
    Type valueType = loads.front()->getResult(0).getType();
    node.promiseIndex[name] = node.promises.size();
    node.promises.push_back({name, valueType});
    newArguments.push_back({valueType, std::move(loads)});
  }
  if (newArguments.empty())
    return false;

  unsigned insertAt = entry.getNumArguments() - trailing;
  for (auto &[valueType, loads] : newArguments) {
    BlockArgument argument = entry.insertArgument(
        entry.getNumArguments() - trailing, valueType, func.getLoc());
    for (Operation *load : loads) {
      load->getResult(0).replaceAllUsesWith(argument);
      load->erase();
    }
  }

  SmallVector<uint32_t> conventions(type.getArgConventions());
  conventions.resize(type.getInputs().size(), 0);
  conventions.insert(conventions.end() - trailing, newArguments.size(), 0);
  auto functionType = FunctionType::get(func.getContext(), entry.getArgumentTypes(),
                                        type.getResults());
  auto generator = GeneratorType::getForFuncType(
      {}, functionType, conventions, type.getFlags(), {}, {}, {});
  func.setFuncTypeGenerator(cast<FuncTypeGeneratorType>(generator));

  // Argument metadata stays one entry per argument: the new ones take
  // empty dictionaries at their own positions.
  ArrayAttr argMetadata = func.getLLVMArgMetadataAttr();
  if (argMetadata && !argMetadata.empty()) {
    SmallVector<Attribute> entries(argMetadata.begin(), argMetadata.end());
    unsigned position = std::min<unsigned>(insertAt, entries.size());
    entries.insert(entries.begin() + position, newArguments.size(),
                   DictionaryAttr::get(func.getContext()));
    func.setLLVMArgMetadataAttr(ArrayAttr::get(func.getContext(), entries));
  }
  if (func.getExportKind() == ExportKind::exported) {
    SmallVector<StringRef> names;
    for (const Promise &promise : node.promises)
      names.push_back(promise.name.getValue());
    func.setCrossDeviceCaptures(names);
  }
  return true;
}

struct ResolveCompilerPromises
    : V::ZADO::impl::ResolveCompilerPromisesBase<ResolveCompilerPromises> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    // Promises come from loads of compiler globals and go with their stores:
    // where no function holds either, no function gains an argument, no call
    // changes and nothing is erased.
    bool holdsGlobals = anyFunctionHolds<FuncOp>(module, [](Operation *op) {
      return isa<CompilerGlobalLoadOp, CompilerGlobalStoreOp>(op);
    });
    if (!holdsGlobals)
      return markAllAnalysesPreserved();
    SymbolTable &symbols = getAnalysis<SymbolTable>();
    FunctionGraph graph(module, symbols, [](Operation *op) {
      return isa<FuncOp>(op) ? std::make_unique<PromiseNode>() : nullptr;
    });
    // Any function may gain arguments, so every call orders its callee
    // first.
    graph.collectEdges([&](Operation *op, FunctionNode &) -> FunctionNode * {
      return graph.lookupCallee(op, /*flatOnly=*/false);
    });
    TaskGroup group(getPassCPUDevice(&getContext()));
    scheduleComponentsBottomUp(graph, group, [&](CallGraphSCC &component) {
      auto resolve = [&](FunctionNode *node) {
        return PromiseResolver(graph, asNode(node)).run();
      };
      if (component.nodes.size() == 1) {
        if (resolve(component.nodes.front()) && component.recursive)
          resolve(component.nodes.front());
      } else {
        SmallVector<FunctionNode *> worklist(component.nodes.begin(),
                                             component.nodes.end());
        while (!worklist.empty()) {
          FunctionNode *node = worklist.pop_back_val();
          if (!resolve(node))
            continue;
          for (FunctionNode *caller : node->callers)
            if (caller->scc == &component)
              worklist.push_back(caller);
        }
      }
      for (FunctionNode *node : component.nodes)
        if (asNode(node).hasStores)
          group.enqueue([function = node->function] {
            function->walk(
                [](CompilerGlobalStoreOp store) { store->erase(); });
          });
    });
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createResolveCompilerPromisesPass() {
  return std::make_unique<ResolveCompilerPromises>();
}
