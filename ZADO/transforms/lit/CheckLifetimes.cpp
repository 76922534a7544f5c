//===- CheckLifetimes.cpp - Ownership rules of lit functions ---------------===//
//
// Every function body is checked on its own: its owned values are tracked
// as ranges of bits, a forward walk reports uses of values that may not be
// initialised, a backward walk finds where values die, and variables that
// nothing looks at are reported and removed. Functions are checked in
// parallel when the context allows it; a function and the functions nested
// in it share SSA values and are always checked by one task.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/lit/LifetimeWalks.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/Threading.h"
#include "llvm/ADT/MapVector.h"

#include <algorithm>
#include <atomic>
#include <cassert>

namespace V::ZADO {
#define GEN_PASS_DEF_CHECKLIFETIMES
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;
namespace ZADO = V::ZADO;

namespace {

constexpr uint8_t kDestructorKind = 5;
constexpr uint8_t kCopyInitKind = 3;

bool isImplicitlyDeletableConformance(Operation *op) {
  auto name = op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
  return name && name.getValue().ends_with("::ImplicitlyDeletable");
}

/// Whether `op` is checked, with what it holds, in the task of its outermost
/// function: a closure or a function with a body.
bool isCheckedFunction(Operation *op) {
  if (auto fn = dyn_cast<FnOp>(op))
    return !fn.getExternal();
  return isa<LIT::ClosureInitOp>(op);
}

/// Fills the declaration index, the struct declarations in walk order and
/// the functions to check, each outermost function with the functions
/// nested in it (nested ones first), as a walk of the module after what each
/// operation holds would. Each outermost function is walked on its own:
/// everything in it has it as its outermost function, and its walk counts
/// its operations, the size by which its group is ordered for the workers.
class LifetimeRootCollector {
public:
  LifetimeRootCollector(
      DeclarationIndex &index, SmallVectorImpl<StructDeclOp> &structs,
      llvm::MapVector<Operation *, SmallVector<Operation *, 1>> &work)
      : index(index), structs(structs), work(work) {}

  /// Collects from `root`; gives the number of operations each outermost
  /// function holds, in the order of `work`.
  SmallVector<size_t> collect(Operation *root) {
    SmallVector<size_t> sizes;
    walk(root, sizes);
    // Each outermost function is added to `work` in its own walk, which
    // meets at least the function itself.
    assert(work.size() == sizes.size() && "one group per function");
    // The index is asked for copy initializers alone (to elide copies),
    // and a function's reference ends in its name: a function no copy
    // initializer shares its name with cannot stand under a reference one
    // is looked up by. Only the others are indexed, in walk order so that
    // the last of a reference stays; building a reference walks the
    // function's parents.
    for (FnOp fn : indexable)
      if (copyInitNames.contains(fn.getProperties().sym_name))
        index.functions[getQualifiedSymbolRef(fn)] = fn;
    return sizes;
  }

private:
  void walk(Operation *op, SmallVectorImpl<size_t> &sizes) {
    if (isCheckedFunction(op)) {
      size_t size = 0;
      auto visit = [&](Operation *nested) {
        ++size;
        take(nested, op);
      };
      V::walkInLine<WalkOrder::PostOrder>(op, visit);
      // The function itself is not among what it holds.
      sizes.push_back(size - 1);
      return;
    }
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (Operation &nested : block)
          walk(&nested, sizes);
    // No function or closure: those are taken above.
    take(op, nullptr);
  }

  /// Adds `op` to the index or to the work of `outermost`, the outermost
  /// function around it.
  void take(Operation *op, Operation *outermost) {
    if (auto fn = dyn_cast<FnOp>(op)) {
      if (!fn.getParamDeclAttr()) {
        indexable.push_back(fn);
        // A function without a name has no reference to be looked up by.
        if (fn.getSpecialFnKindValue() == kCopyInitKind)
          if (StringAttr name = fn.getProperties().sym_name)
            copyInitNames.insert(name);
      }
      if (fn.getExternal())
        return;
      if (fn.getSpecialFnKindValue() == kDestructorKind)
        if (auto trait = dyn_cast_or_null<TraitDeclOp>(fn->getParentOp()))
          if (trait.getSymName() == "ImplicitlyDeletable")
            index.deletableDestructor = fn;
    } else if (auto decl = dyn_cast<StructDeclOp>(op)) {
      Operation *deletable = nullptr;
      if (!decl.getFields().empty())
        for (Operation &member : decl.getFields().front())
          if (member.getName().getStringRef() == "zado.conformance" &&
              isImplicitlyDeletableConformance(&member)) {
            deletable = &member;
            break;
          }
      index.structs[getQualifiedSymbolRef(decl)] = {decl, deletable};
      structs.push_back(decl);
      return;
    } else if (auto trait = dyn_cast<TraitDeclOp>(op)) {
      index.traits[getQualifiedSymbolRef(trait)] = trait;
      return;
    } else if (!isa<LIT::ClosureInitOp>(op)) {
      return;
    }
    work[outermost].push_back(op);
  }

  DeclarationIndex &index;
  SmallVectorImpl<StructDeclOp> &structs;
  llvm::MapVector<Operation *, SmallVector<Operation *, 1>> &work;
  /// The functions the index may hold, in walk order, and the names of the
  /// copy initializers among them.
  SmallVector<FnOp> indexable;
  llvm::DenseSet<StringAttr> copyInitNames;
};

//===----------------------------------------------------------------------===//
// Structs that hold themselves
//===----------------------------------------------------------------------===//

/// Finds the structs that hold themselves by value: directly, through other
/// structs, or through the arguments of a generic struct (`S` holding a
/// `Box[S]` whose field is its `T`). Such a struct has no finite layout,
/// and tracking its bits would never end. A pointer breaks the chain; the
/// parameters of a struct type are not held. An instance nested deeper than
/// any program needs counts as holding itself: `S[T]` holding an `S[S[T]]`
/// grows without end.
class FiniteLayoutCheck {
public:
  explicit FiniteLayoutCheck(DeclLookupContext &decls) : decls(decls) {}

  /// Reports `decl` when it holds itself; false then.
  bool check(StructDeclOp decl) {
    if (decl.getFields().empty())
      return true;
    root = getQualifiedSymbolRef(decl);
    for (auto field : decl.getFields().front().getOps<StructFieldOp>())
      if (!visitType(field.getType())) {
        if (rootInCycle)
          mlir::emitError(decl.getLoc())
              << "struct has recursive reference to itself";
        bool reported = rootInCycle;
        rootInCycle = false;
        return !reported;
      }
    return true;
  }

private:
  static constexpr unsigned kMaxNesting = 512;

  bool visitType(Type type) {
    type = stripSugarFromParamType(type, /*aliasesOnly=*/false);
    if (auto structType = dyn_cast<LIT::StructType>(type))
      return visitStruct(structType);
    if (isa<PointerType>(type))
      return true;
    return visitSubElements(type);
  }
  bool visitAttr(Attribute attr) {
    if (auto typeAttr = dyn_cast<TypeAttr>(attr))
      return visitType(typeAttr.getValue());
    return visitSubElements(attr);
  }
  template <typename T>
  bool visitSubElements(T element) {
    bool holds = true;
    element.walkImmediateSubElements(
        [&](Attribute attr) { holds = holds && visitAttr(attr); },
        [&](Type type) { holds = holds && visitType(type); });
    return holds;
  }
  /// False when `type` holds itself or one of the structs it is held in.
  bool visitStruct(LIT::StructType type) {
    if (finite.contains(type))
      return true;
    if (llvm::is_contained(active, type) || active.size() >= kMaxNesting) {
      auto isRoot = [&](Type held) {
        return cast<LIT::StructType>(held).getSymbol() == root;
      };
      rootInCycle = isRoot(type) || llvm::any_of(active, isRoot);
      return false;
    }
    active.push_back(type);
    bool holds = true;
    for (auto &[field, fieldType] : decls.getFields(type))
      if (!(holds = visitType(fieldType)))
        break;
    active.pop_back();
    if (holds)
      finite.insert(type);
    return holds;
  }

  DeclLookupContext &decls;
  Attribute root;
  /// The struct types whose fields are being visited, outermost first.
  SmallVector<Type> active;
  llvm::DenseSet<Type> finite;
  bool rootInCycle = false;
};

namespace DI = V::DebugInfo;

/// The subprogram of `function` when its compile unit asks for full debug
/// information.
DI::DISubprogramAttr getFullSubprogram(Operation *function) {
  auto scoped = dyn_cast<DI::SubprogramScoped>(function);
  DI::DISubprogramAttr subprogram =
      scoped ? scoped.getSubprogram() : DI::DISubprogramAttr();
  DI::DICompileUnitAttr unit =
      subprogram ? subprogram.getCompileUnit() : DI::DICompileUnitAttr();
  if (!unit || unit.getEmissionKind() != DI::EmissionKind::Full)
    return {};
  return subprogram;
}

FileLineColLoc findFileLine(Location loc) {
  FileLineColLoc found;
  loc->walk([&](Location nested) {
    if (auto fileLine = dyn_cast<FileLineColLoc>(nested)) {
      found = fileLine;
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return found;
}

/// The innermost debug scope a location carries.
DI::DILocalScopeAttr findDebugScope(Location loc) {
  DI::DILocalScopeAttr scope;
  loc->walk([&](Location nested) {
    if (auto fused = dyn_cast<FusedLoc>(nested))
      if (auto local =
              dyn_cast_or_null<DI::DILocalScopeAttr>(fused.getMetadata()))
        scope = local;
    return WalkResult::advance();
  });
  return scope;
}

DI::DILocalVariableAttr makeVariable(DI::DILocalScopeAttr scope,
                                     DI::DISubprogramAttr subprogram,
                                     StringRef name, unsigned line,
                                     unsigned arg, Type type, unsigned flags) {
  return DI::DILocalVariableAttr::get(
      scope, name, subprogram.getFile(), line, arg, 0,
      DI::wrapInUnresolvedType(type), static_cast<DI::DIFlags>(flags));
}

/// The debug variable of a variable declaration, when it gets one.
Attribute makeDeclVariable(LifetimeState &state, Value value) {
  auto subprogram = dyn_cast_or_null<DI::DISubprogramAttr>(state.subprogram);
  auto decl = value.getDefiningOp<VarDeclOp>();
  if (!subprogram || !decl || decl.getKind() == VarDeclKind::synth)
    return {};
  FileLineColLoc fileLine = findFileLine(decl.getLoc());
  DI::DILocalScopeAttr scope = findDebugScope(decl.getLoc());
  if (!fileLine || !scope)
    return {};
  Type type = cast<RefType>(decl.getType()).getElementType();
  if (decl.getKind() == VarDeclKind::ref)
    if (auto inner = dyn_cast<RefType>(type))
      type = inner.getElementType();
  return makeVariable(scope, subprogram, decl.getName(), fileLine.getLine(), 0,
                      type, 1);
}

/// Warns about variables nothing looked at and removes the declarations
/// whose only users are lifetime bookkeeping.
void removeUnusedVariables(LifetimeState &state) {
  for (TrackedValue &entry : state.values) {
    auto decl = entry.value ? entry.value.getDefiningOp<VarDeclOp>()
                            : VarDeclOp();
    if (!decl)
      continue;
    VarDeclKind kind = decl.getKind();
    StringRef name = decl.getName();
    if (!entry.used && kind != VarDeclKind::synth && kind != VarDeclKind::arg &&
        kind != VarDeclKind::initoutarg && !name.starts_with("_"))
      mlir::emitWarning(decl.getLoc())
          << (kind == VarDeclKind::ref ? "ref '" : "variable '") << name
          << "' was never used, remove it?";
    bool removable = llvm::all_of(decl->getUsers(), [](Operation *user) {
      return isa<VarLifetimeStartOp, VarLifetimeEndOp, RebindOp, RefImmutOp>(
                 user) &&
             user->use_empty();
    });
    if (!removable)
      continue;
    while (!decl->use_empty())
      decl->getUses().begin()->getOwner()->erase();
    entry.value = {};
    decl.erase();
  }
}

struct CheckLifetimes
    : public V::ZADO::impl::CheckLifetimesBase<CheckLifetimes> {
  using CheckLifetimesBase::CheckLifetimesBase;

  void runOnOperation() override;
  /// Checks one function; errors set `failed`.
  void checkFunctionLifetimes(DeclLookupContext &decls, Operation *function,
                              std::atomic<bool> &failed);
};

} // namespace

void CheckLifetimes::checkFunctionLifetimes(DeclLookupContext &decls,
                                            Operation *function,
                                            std::atomic<bool> &failed) {
  Region &bodyRegion = function->getRegion(0);
  if (bodyRegion.empty() || bodyRegion.front().empty())
    return;
  Block &body = bodyRegion.front();
  Operation &first = body.front();
  if (isa<UnreachableOp>(first))
    return;
  if (auto end = dyn_cast<EndFnOp>(first); end && end.getUnresolved())
    return;

  LifetimeState state(decls, function, extendTrivialDebugLifetimes);
  DI::DISubprogramAttr subprogram = getFullSubprogram(function);
  state.subprogram = subprogram;
  state.trackValue(Value(), ValueDescription{});
  auto track = [&](Operation *op) {
    if (op == function)
      return WalkResult::advance();
    if (isa<FnOp, LIT::ClosureInitOp>(op))
      return WalkResult::skip();
    if (op->getNumResults() == 1) {
      ValueDescription info = describeValue(op->getResult(0));
      if (info.name)
        state.trackValue(op->getResult(0), info,
                         makeDeclVariable(state, op->getResult(0)));
    }
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments()) {
          ValueDescription info = describeValue(arg);
          if (info.name)
            state.trackValue(arg, info);
        }
    return WalkResult::advance();
  };
  V::walkInLine<WalkOrder::PreOrder>(function, track);
  auto funcType = dyn_cast_or_null<FuncType>(getFunctionTypeOf(function));
  PogListAttr pogs = funcType ? funcType.getPogList() : PogListAttr();
  OpBuilder entry = OpBuilder::atBlockBegin(&body);
  // Argument variables are scoped by the function's subprogram; a closure's
  // own location is in the function it is created in.
  Location argumentLoc = function->getLoc();
  if (subprogram)
    if (FileLineColLoc position = findFileLine(argumentLoc))
      argumentLoc = FusedLoc::get(function->getContext(), {position},
                                  subprogram);
  for (BlockArgument arg : body.getArguments()) {
    unsigned i = arg.getArgNumber();
    Attribute variable;
    // Only a debug variable needs the argument's line: without full debug
    // information its location is not looked into.
    FileLineColLoc fileLine;
    if (subprogram && pogs && i < pogs.getPogs().size() &&
        !pogs.getPogs()[i].getName().getValue().empty() &&
        (fileLine = findFileLine(arg.getLoc()))) {
      ArrayRef<uint32_t> conventions = funcType.getArgConventions();
      uint32_t convention = i < conventions.size() ? conventions[i] : 0;
      bool slot = convention == uint32_t(ArgConvention::byref_result) ||
                  convention == uint32_t(ArgConvention::byref_error);
      Type type = getValueTypeForConvention(arg.getType(), convention);
      auto local = makeVariable(subprogram, subprogram,
                                pogs.getPogs()[i].getName().getValue(),
                                fileLine.getLine(), i + 1, type,
                                slot ? 64 : 1);
      DI::DIExprAttr expr = DI::DIIRValueExprAttr::get(arg.getType());
      if (isa<RefType>(arg.getType()))
        expr = DI::DIDerefExprAttr::get(expr, type);
      DI::ValueOp::create(entry, argumentLoc, arg, local, expr);
      variable = local;
    }
    ValueDescription info = describeValue(arg);
    if (info.name)
      state.trackValue(arg, info, variable);
  }

  BitVector initial(state.getNumBits());
  for (const TrackedValue &entry : state.values) {
    if (!entry.startsUninitialized)
      initial.set(entry.firstBit, entry.endBit);
    else if (entry.isInitializerSelf)
      initial.set(entry.endBit - 1);
  }
  runInitializationWalk(state, body, std::move(initial));
  runLivenessWalk(state, body, collectFunctionFacts(function));
  removeUnusedVariables(state);

  if (llvm::any_of(state.values,
                   [](const TrackedValue &entry) { return entry.diagnosed; }))
    failed = true;
  decls.destroyTemporaryCounter = 0;
}

void CheckLifetimes::runOnOperation() {
  DeclarationIndex index;
  SmallVector<StructDeclOp> structs;
  llvm::MapVector<Operation *, SmallVector<Operation *, 1>> work;
  // The size of each group.
  SmallVector<size_t> sizes =
      LifetimeRootCollector(index, structs, work).collect(getOperation());
  std::atomic<bool> failed{false};

  SmallVector<SmallVector<Operation *, 1>> groups;
  for (auto &[outermost, functions] : work)
    groups.push_back(std::move(functions));
  auto checkGroup = [&](DeclLookupContext &decls, ArrayRef<Operation *> group) {
    for (Operation *function : group)
      checkFunctionLifetimes(decls, function, failed);
  };

  MLIRContext *context = &getContext();
  size_t numGroups = groups.size();
  unsigned concurrency = context->isMultithreadingEnabled()
                             ? context->getThreadPool().getMaxConcurrency()
                             : 1;
  DeclLookupContext first(index);
  FiniteLayoutCheck layouts(first);
  bool finiteLayouts = true;
  for (StructDeclOp decl : structs)
    finiteLayouts &= layouts.check(decl);
  if (!finiteLayouts)
    return signalPassFailure();
  if (numGroups < 2 || concurrency == 1) {
    for (ArrayRef<Operation *> group : groups)
      checkGroup(first, group);
  } else {
    // Every worker owns its memo tables; diagnostics come out in the order
    // of the functions whatever the thread that made them.
    unsigned numWorkers = std::min<size_t>(concurrency, numGroups);
    SmallVector<DeclLookupContext, 0> contexts(numWorkers, first);
    // The large groups start first (a program's main, last in the module):
    // a group's check reads no other group's functions, and the order IDs
    // keep the diagnostics in group order. A group is sized by its
    // outermost function, which holds the others.
    SmallVector<size_t> order = V::orderLargeItemsFirst(
        numWorkers, numGroups, [&](size_t item, size_t limit) {
          return std::min(sizes[item], limit);
        });
    ParallelDiagnosticHandler handler(context);
    // The pass's thread is worker 0 and takes the first group (the largest).
    V::takeSlots(context, numGroups, numWorkers,
                 [&](size_t worker, size_t slot) {
                   size_t item = order.empty() ? slot : order[slot];
                   handler.setOrderIDForThread(item);
                   checkGroup(contexts[worker], groups[item]);
                   handler.eraseOrderIDForThread();
                   return true;
                 });
  }
  if (failed)
    signalPassFailure();
}

std::unique_ptr<Pass>
V::ZADO::createCheckLifetimesPass(bool extendTrivialDebugLifetimes) {
  CheckLifetimesOptions options;
  options.extendTrivialDebugLifetimes = extendTrivialDebugLifetimes;
  return std::make_unique<CheckLifetimes>(options);
}
