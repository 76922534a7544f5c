//===- RemoveUnusedParams.cpp - Generators without unused inputs ----------===//
//
// A generator called within the module that never uses some of its runtime
// arguments or compile-time parameters gets a copy without them, named
// after it with "_REMOVED_ARG"; its calls go to the copy with the matching
// operands and parameter values dropped, so elaboration instantiates fewer
// variants and passes less. The original stays for whatever else may name
// it; dead-symbol elimination removes it otherwise. Callees are handled
// before their callers, so a copy is made from a body whose calls already
// point to the callees' copies; cycles are broken at one generator, whose
// copy's calls are handed on to the callees still to come.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/transforms/CFGAnalysis.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/SetVector.h"

namespace V::ZADO {
#define GEN_PASS_DEF_REMOVEUNUSEDPARAMS
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

constexpr StringLiteral kCopySuffix = "_REMOVED_ARG";

struct CallerInfo {
  /// Distinct calling generators, in first-seen order.
  llvm::SetVector<Operation *> callers;
  /// Calls from other generators not yet redirected.
  SmallVector<Operation *, 6> callSites;
};

StringAttr calleeName(CallOp call) {
  return call.getCalleeAttr().getSymbol().getRootReference();
}

struct RemoveUnusedParams
    : V::ZADO::impl::RemoveUnusedParamsBase<RemoveUnusedParams> {
  RemoveUnusedParams() = default;
  /// A clone starts without run state.
  RemoveUnusedParams(const RemoveUnusedParams &other)
      : RemoveUnusedParamsBase(other) {}

  void runOnOperation() override;

private:
  void collectCalls(GeneratorOp generator, size_t index);
  /// Decides what `generator` can lose and rewrites it when it is called;
  /// false when the copy cannot be formed.
  bool handle(GeneratorOp generator, bool viaCycle);
  void examine(GeneratorOp generator);
  void markUsedParams(GeneratorOp generator);
  GeneratorOp rewrite(GeneratorOp generator, CallerInfo &info);
  void updateCopyDebugInfo(GeneratorOp generator, GeneratorOp copy);
  void rewriteCallToClone(CallOp call, GeneratorOp copy, FlatSymbolRefAttr ref);
  CallerInfo &callerInfo(Operation *generator) {
    auto &slot = callerInfos[generator];
    if (!slot)
      slot = std::make_unique<CallerInfo>();
    return *slot;
  }
  GeneratorOp lookupGenerator(CallOp call) {
    auto generator =
        dyn_cast_or_null<GeneratorOp>(symbols->lookup(calleeName(call)));
    return generator && !generator.getExternal() ? generator : GeneratorOp();
  }

  // Run state.
  SymbolTable *symbols = nullptr;
  std::unique_ptr<SymbolTableCollection> symbolTables;
  std::unique_ptr<ParamEvalContext> evaluator;
  DebugInfo::DIUnspecifiedType optimizedOut;
  SmallVector<GeneratorOp> generators;
  llvm::BitVector active;
  /// The generators whose callees have all been handled.
  llvm::BitVector calleesHandled;
  /// The generators a look for the next ready one goes over.
  llvm::BitVector candidates;
  DenseMap<Operation *, SmallVector<Operation *, 4>> calleesOf;
  DenseMap<Operation *, int64_t> pendingCallees;
  DenseMap<Operation *, std::unique_ptr<CallerInfo>> callerInfos;
  DenseSet<Operation *> recursive;
  SmallVector<std::pair<Operation *, size_t>, 3> ready;
  DenseMap<Operation *, size_t> indexOf;

  // The generator being examined.
  bool isRecursive = false;
  llvm::BitVector removableArgs, removableParams;
  DenseSet<StringAttr> candidateParams;
  SmallVector<Type> keptArgTypes;
  SmallVector<uint32_t> keptConventions;
  SmallVector<ParamDeclAttr> keptParams;
};

//===----------------------------------------------------------------------===//
// Calls
//===----------------------------------------------------------------------===//

void RemoveUnusedParams::collectCalls(GeneratorOp generator, size_t index) {
  Operation *self = generator.getOperation();
  llvm::SetVector<Operation *> callees;
  pendingCallees[self] = 0;
  generator->getRegion(0).walk([&](CallOp call) {
    GeneratorOp callee = lookupGenerator(call);
    if (!callee)
      return;
    if (callees.insert(callee))
      ++pendingCallees[self];
    if (callee == generator) {
      recursive.insert(self);
      return;
    }
    CallerInfo &info = callerInfo(callee);
    info.callers.insert(self);
    info.callSites.push_back(call);
  });
  indexOf[self] = index;
  if (callees.empty())
    ready.push_back({self, index});
  calleesOf[self].assign(callees.begin(), callees.end());
}

//===----------------------------------------------------------------------===//
// What a generator does not use
//===----------------------------------------------------------------------===//

void RemoveUnusedParams::examine(GeneratorOp generator) {
  isRecursive = recursive.contains(generator);
  candidateParams.clear();
  keptArgTypes.clear();
  keptConventions.clear();
  keptParams.clear();
  ArrayRef<uint32_t> conventions =
      generator.getFuncTypeGenerator().getFuncType().getArgConventions();
  unsigned numInputs = generator.getFunctionType().getNumInputs();
  removableArgs.clear();
  removableArgs.resize(numInputs, true);

  Region &body = generator->getRegion(0);
  StringAttr name = generator.getSymNameAttr();
  if (!body.empty()) {
    Block &entry = body.front();
    for (BlockArgument arg : entry.getArguments()) {
      unsigned index = arg.getArgNumber();
      if (index >= numInputs)
        break;
      // An argument only handed on to the same position of self-calls
      // carries nothing.
      if (isRecursive && llvm::all_of(arg.getUses(), [&](OpOperand &use) {
            auto call = dyn_cast<CallOp>(use.getOwner());
            return call && calleeName(call) == name &&
                   use.getOperandNumber() == index;
          }))
        continue;
      SmallVector<DebugInfo::ValueOp> debugValues;
      bool used = false;
      for (Operation *user : arg.getUsers()) {
        if (auto value = dyn_cast<DebugInfo::ValueOp>(user)) {
          debugValues.push_back(value);
          continue;
        }
        used = true;
        break;
      }
      if (used) {
        removableArgs.reset(index);
        keptArgTypes.push_back(arg.getType());
        keptConventions.push_back(index < conventions.size() ? conventions[index]
                                                             : 0);
        continue;
      }
      if (debugValues.empty())
        continue;
      // The variable's value is gone from here on.
      OpBuilder builder = OpBuilder::atBlockBegin(&entry);
      DebugInfo::KillOp::create(builder, debugValues.front().getLoc(),
                                debugValues.front().getValueInfo());
      llvm::SetVector<Operation *> erased(debugValues.begin(), debugValues.end());
      for (Operation *value : erased)
        value->erase();
    }
  }

  ArrayRef<ParamDeclAttr> params = generator.getInputParams().getValue();
  for (ParamDeclAttr param : params)
    candidateParams.insert(param.getName());
  removableParams.clear();
  removableParams.resize(params.size(), true);
  markUsedParams(generator);
  for (auto [index, param] : llvm::enumerate(params))
    if (!candidateParams.contains(param.getName())) {
      removableParams.reset(index);
      keptParams.push_back(param);
    }
}

void RemoveUnusedParams::markUsedParams(GeneratorOp generator) {
  auto noteAttr = [&](Attribute attr) {
    if (attr)
      attr.walk([&](ParamDeclRefAttr ref) { candidateParams.erase(ref.getName()); });
  };
  auto noteType = [&](Type type) {
    type.walk([&](ParamDeclRefAttr ref) { candidateParams.erase(ref.getName()); });
  };
  StringAttr name = generator.getSymNameAttr();
  ArrayRef<ParamDeclAttr> params = generator.getInputParams().getValue();

  SmallVector<NamedAttribute, 8> attrs;
  auto visit = [&](Operation *op) -> WalkResult {
    if (candidateParams.empty())
      return WalkResult::interrupt();
    if (auto call = dyn_cast<CallOp>(op);
        call && isRecursive && calleeName(call) == name) {
      // A parameter handed on to its own position is no use of it.
      ArrayRef<TypedAttr> values = call.getCalleeAttr().getParamValues();
      for (size_t i = 0, e = std::min(values.size(), params.size()); i < e; ++i) {
        auto ref = dyn_cast<ParamDeclRefAttr>(values[i]);
        if (ref && ref.getName() == params[i].getName() &&
            ref.getType() == params[i].getType())
          continue;
        noteAttr(values[i]);
      }
      return WalkResult::advance();
    }
    if (op == generator.getOperation()) {
      noteAttr(generator.getLLVMMetadataArrayAttr());
      noteAttr(generator.getLinkageNameAttr());
      noteAttr(generator.getDecoratorsAttr());
      for (NamedAttribute attr : op->getDiscardableAttrs())
        noteAttr(attr.getValue());
      Region &body = op->getRegion(0);
      if (!body.empty())
        for (BlockArgument arg : body.front().getArguments())
          if (arg.getArgNumber() >= removableArgs.size() ||
              !removableArgs.test(arg.getArgNumber()))
            noteType(arg.getType());
      return WalkResult::advance();
    }
    V::getOrderedAttributes(op, attrs);
    for (NamedAttribute attr : attrs)
      noteAttr(attr.getValue());
    for (Type type : op->getOperandTypes())
      noteType(type);
    for (Type type : op->getResultTypes())
      noteType(type);
    for (Region &region : op->getRegions())
      if (!region.empty())
        for (BlockArgument arg : region.front().getArguments())
          noteType(arg.getType());
    return WalkResult::advance();
  };
  if (generator->getRegion(0).walk(visit).wasInterrupted())
    return;
  (void)visit(generator);
}

//===----------------------------------------------------------------------===//
// The copy
//===----------------------------------------------------------------------===//

GeneratorOp RemoveUnusedParams::rewrite(GeneratorOp generator, CallerInfo &info) {
  MLIRContext *context = &getContext();
  IRMapping mapping;
  auto copy = cast<GeneratorOp>(generator->clone(mapping));
  Region &body = copy->getRegion(0);
  if (isRecursive && !body.empty())
    for (BlockArgument arg : body.front().getArguments())
      if (arg.getArgNumber() < removableArgs.size() &&
          removableArgs.test(arg.getArgNumber()))
        arg.dropAllUses();

  auto fail = [&] {
    copy->emitError("Failed to erase unused arguments");
    copy->erase();
    return GeneratorOp();
  };
  auto function = cast<FunctionOpInterface>(copy.getOperation());
  if (!function.getTypeWithoutArgs(removableArgs) ||
      failed(function.eraseArguments(removableArgs)))
    return fail();

  FuncTypeGeneratorType oldGenerator = generator.getFuncTypeGenerator();
  FuncType oldType = oldGenerator.getFuncType();
  auto functionType = FunctionType::get(context, keptArgTypes,
                                        generator.getFunctionType().getResults());
  // The function type names its arguments: the removed ones lose their
  // names with them.
  PogListAttr argNames = oldType.getPogList();
  if (argNames && !argNames.getPogs().empty()) {
    SmallVector<PogMetadataAttr> keptNames;
    for (auto [index, name] : llvm::enumerate(argNames.getPogs()))
      if (index >= removableArgs.size() || !removableArgs.test(index))
        keptNames.push_back(name);
    argNames = PogListAttr::get(context, keptNames,
                                argNames.getBodyConstraints(),
                                argNames.getConvention());
  }
  GeneratorType newGenerator = GeneratorType::getFuncGeneratorFromDecls(
      keptParams, functionType, keptConventions, oldType.getFlags(),
      oldType.getMetadata(), oldGenerator.getPogListAttr(),
      [&] { return copy->emitError(); }, argNames);
  // The function parts come from a verified generator, so this cannot
  // fail; if it did, there is no signature to give the copy.
  if (!newGenerator) {
    copy->erase();
    return GeneratorOp();
  }
  copy.setFuncTypeGeneratorAttr(TypeAttr::get(newGenerator));
  copy.setFunctionTypeAttr(TypeAttr::get(functionType));
  copy.setInputParams(keptParams);
  copy.setExportKindAttr(ExportKindAttr::get(context, ExportKind::not_exported));
  copy.removeLinkageNameAttr();

  copy.setSymName((generator.getSymName() + kCopySuffix).str());
  symbols->insert(copy);

  ArrayAttr argMetadata = copy.getLLVMArgMetadataArrayAttr();
  if (argMetadata && !argMetadata.empty()) {
    SmallVector<Attribute> kept;
    for (auto [index, entry] : llvm::enumerate(argMetadata))
      if (index >= removableArgs.size() || !removableArgs.test(index))
        kept.push_back(entry);
    copy.setLLVMArgMetadataArrayAttr(ArrayAttr::get(context, kept));
  }

  updateCopyDebugInfo(generator, copy);

  auto ref = FlatSymbolRefAttr::get(copy.getSymNameAttr());
  for (Operation *call : info.callSites)
    rewriteCallToClone(cast<CallOp>(call), copy, ref);
  info.callSites.clear();
  if (isRecursive) {
    SmallVector<CallOp> selfCalls;
    copy->walk([&](CallOp call) {
      if (calleeName(call) == generator.getSymNameAttr())
        selfCalls.push_back(call);
    });
    for (CallOp call : selfCalls)
      rewriteCallToClone(call, copy, ref);
  }
  return copy;
}

void RemoveUnusedParams::rewriteCallToClone(CallOp call, GeneratorOp copy,
                                            FlatSymbolRefAttr ref) {
  SmallVector<TypedAttr> values;
  for (auto [index, value] :
       llvm::enumerate(call.getCalleeAttr().getParamValues()))
    if (index >= removableParams.size() || !removableParams.test(index))
      values.push_back(value);
  SmallVector<Value> operands;
  for (OpOperand &operand : call->getOpOperands())
    if (operand.getOperandNumber() >= removableArgs.size() ||
        !removableArgs.test(operand.getOperandNumber()))
      operands.push_back(operand.get());

  GeneratorType boundType = copy.getFuncTypeGenerator().bindParams(
      values, evaluator.get(), [] { return InFlightDiagnostic(); });
  auto bound = dyn_cast_or_null<FuncTypeGeneratorType>(boundType);
  FuncType funcType = bound ? bound.getFuncType() : FuncType();
  // Binding the values the call already bound cannot fail for a call that
  // verified; should it, the call keeps the original generator.
  if (!funcType || funcType.getResults().size() != call->getNumResults())
    return;
  // As calls are written, the callee's type lists the generator's
  // parameters beside the function type with the values bound.
  FuncTypeGeneratorType generatorType = copy.getFuncTypeGenerator();
  auto calleeType = cast<FuncTypeGeneratorType>(
      GeneratorType::get(&getContext(), generatorType.getInputParams(), funcType,
                         generatorType.getPogList()));
  auto callee = SymbolConstantAttr::get(&getContext(), ref, values, calleeType);
  OpBuilder builder(call);
  auto newCall = CallOp::create(builder, call.getLoc(), funcType.getResults(),
                                callee, TailKind::none, operands);
  call->replaceAllUsesWith(newCall->getResults());
  call->erase();
}

void RemoveUnusedParams::updateCopyDebugInfo(GeneratorOp generator,
                                             GeneratorOp copy) {
  if (!DebugInfo::isFusedLocWithSubprogram(generator.getLoc()))
    return;
  DebugInfo::DISubprogramAttr subprogram =
      DebugInfo::getFunctionSubprogram(generator);
  if (!subprogram)
    return;
  if (DebugInfo::DICompileUnitAttr unit = subprogram.getCompileUnit())
    if (unit.getEmissionKind() == DebugInfo::EmissionKind::LineTablesOnly)
      return;

  // Removed parameters have no value left to describe.
  ParamBinder binder;
  for (auto [index, param] : llvm::enumerate(generator.getInputParams().getValue()))
    if (removableParams.test(index))
      binder.bindName(param.getName(), UninitMemAttr::get(param.getType()));

  DebugInfo::DISubroutineType oldType = subprogram.getType();
  SmallVector<DebugInfo::DIType> arguments(oldType.getArgumentTypes());
  for (auto [index, argument] : llvm::enumerate(arguments))
    if (index < removableArgs.size() && removableArgs.test(index))
      argument = optimizedOut;
  auto rebuilt = DebugInfo::DISubroutineType::get(
      &getContext(), oldType.getCallingConvention(), arguments,
      oldType.getResultTypes());
  Type newType = binder.substituteType(rebuilt, 0);
  if (!newType || newType == oldType)
    return;

  auto newSubprogram = DebugInfo::DISubprogramAttr::get(
      &getContext(), subprogram.getCompileUnit(), subprogram.getScope(),
      subprogram.getSourceName(), copy.getSymNameAttr(), subprogram.getFile(),
      subprogram.getLine(), subprogram.getScopeLine(),
      subprogram.getSubprogramFlags(), cast<DebugInfo::DISubroutineType>(newType));
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](DebugInfo::DISubroutineType type) -> std::optional<Type> {
        Type substituted = binder.substituteType(type, 0);
        return substituted ? std::optional<Type>(substituted) : std::nullopt;
      });
  replacer.addReplacement(
      [&](DebugInfo::DISubprogramAttr attr)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        if (attr != subprogram)
          return std::nullopt;
        return std::make_pair(Attribute(newSubprogram), WalkResult::skip());
      });
  // The rules match debug-info kinds: plain builtin elements (most
  // operations' own positions) stay as they are.
  copy->walk([&](Operation *op) {
    bool debugOp = isa_and_nonnull<DebugInfo::DebugInfoDialect>(op->getDialect());
    V::replaceElementsIn(replacer, op, /*replaceAttrs=*/debugOp,
                         /*replaceLocs=*/true, /*replaceTypes=*/false,
                         V::isPlainBuiltinElement);
  });
}

//===----------------------------------------------------------------------===//
// Run
//===----------------------------------------------------------------------===//

bool RemoveUnusedParams::handle(GeneratorOp generator, bool viaCycle) {
  Operation *self = generator.getOperation();
  examine(generator);
  CallerInfo &info = callerInfo(self);
  GeneratorOp copy;
  if (!info.callSites.empty() && (removableArgs.any() || removableParams.any())) {
    copy = rewrite(generator, info);
    if (!copy)
      return false;
  }
  active.reset(indexOf[self]);
  if (viaCycle && copy)
    copy->walk([&](CallOp call) {
      GeneratorOp callee = lookupGenerator(call);
      if (!callee || callee == copy)
        return;
      auto found = callerInfos.find(callee);
      if (found != callerInfos.end() && !found->second->callSites.empty())
        found->second->callSites.push_back(call);
    });
  for (Operation *caller : info.callers) {
    auto [it, inserted] = pendingCallees.try_emplace(caller, 0);
    --it->second;
    auto index = indexOf.find(caller);
    if (index != indexOf.end())
      calleesHandled[index->second] = it->second == 0;
  }
  info.callSites.clear();
  return true;
}

void RemoveUnusedParams::runOnOperation() {
  ModuleOp module = getOperation();
  symbols = &getAnalysis<SymbolTable>();
  symbolTables = std::make_unique<SymbolTableCollection>();
  evaluator = std::make_unique<ParamEvalContext>(module, symbolTables.get());
  optimizedOut = DebugInfo::DIUnspecifiedType::get(&getContext(), "optimized out");
  generators.assign(module.getOps<GeneratorOp>().begin(),
                    module.getOps<GeneratorOp>().end());
  active.clear();
  active.resize(generators.size(), true);
  calleesOf.clear();
  pendingCallees.clear();
  callerInfos.clear();
  recursive.clear();
  ready.clear();
  indexOf.clear();

  for (auto [index, generator] : llvm::enumerate(generators))
    collectCalls(generator, index);
  calleesHandled.clear();
  calleesHandled.resize(generators.size());
  for (auto [index, generator] : llvm::enumerate(generators))
    calleesHandled[index] = pendingCallees.lookup(generator) == 0;

  auto failRun = [&] {
    evaluator.reset();
    signalPassFailure();
  };
  bool lookedAtAll = false;
  while (active.any()) {
    if (!ready.empty()) {
      auto [op, index] = ready.pop_back_val();
      if (active.test(index) && !handle(cast<GeneratorOp>(op), false))
        return failRun();
      continue;
    }
    // The first look goes over every generator left. It drops those that
    // nothing calls, and the others keep callers until they are handled:
    // after it, only one whose callees have all been handled can be ready.
    // (Looking at every generator each time made a chain of calls cost its
    // square.)
    candidates = active;
    if (lookedAtAll)
      candidates &= calleesHandled;
    lookedAtAll = true;
    bool pushed = false;
    for (int index = candidates.find_first(); index >= 0;
         index = candidates.find_next(index)) {
      Operation *op = generators[index];
      auto found = callerInfos.find(op);
      if (found == callerInfos.end() || found->second->callSites.empty()) {
        active.reset(index);
        continue;
      }
      if (pendingCallees.lookup(op) == 0) {
        ready.push_back({op, size_t(index)});
        pushed = true;
      }
    }
    if (pushed || !active.any())
      continue;

    // Every generator left waits on another: follow calls from the first
    // one until a generator calls back into the chain.
    Operation *start = generators[active.find_first()];
    DenseSet<Operation *> visited;
    SmallVector<Operation *> stack{start};
    Operation *chosen = nullptr;
    while (!stack.empty() && !chosen) {
      Operation *current = stack.pop_back_val();
      if (!active.test(indexOf[current]))
        continue;
      visited.insert(current);
      for (Operation *callee : calleesOf[current]) {
        if (!active.test(indexOf[callee]))
          continue;
        if (visited.contains(callee)) {
          chosen = current;
          break;
        }
        stack.push_back(callee);
      }
    }
    // Cannot happen while every waiting generator has a waiting callee;
    // never loop forever if it does.
    if (!chosen)
      chosen = start;
    if (!handle(cast<GeneratorOp>(chosen), true))
      return failRun();
  }
  evaluator.reset();
  markAnalysesPreserved<HLCF::CFGAnalysis>();
}

} // namespace

std::unique_ptr<Pass> V::ZADO::createRemoveUnusedParamsPass() {
  return std::make_unique<RemoveUnusedParams>();
}
