//===- ZADOParamScope.cpp - Parameter scopes: walker and verifier ---------===//
//
// The walker memoises what it learns of elements that reference nothing, so
// the attributes and types that many operations and instances share are
// looked at once per thread. The verifier collects a region's declarations
// before it checks any use, so an operation may use a parameter declared
// further down; nested scopes get child verifiers, which see the enclosing
// declarations through one shared table rather than copies of them, and
// whose records end up, flattened, in the verified scope's `children`.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"

#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/IRMapping.h"
#include "llvm/ADT/SCCIterator.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/ADT/ScopedHashTable.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// ParamScopeWalker
//===----------------------------------------------------------------------===//

ParamScopeWalker::~ParamScopeWalker() = default;

/// The attributes of `op` visited in the dictionary's order.
template <typename AttrFn>
static void visitSorted(Operation *op, AttrFn visitAttr) {
  llvm::SmallVector<NamedAttribute, 8> attrs;
  V::getOrderedAttributes(op, attrs);
  for (NamedAttribute attr : attrs)
    visitAttr(attr.getValue());
}

/// What the default use walk visits, with the attributes given one by one
/// (in the dictionary's order) instead of as the dictionary, which an
/// operation with properties would make afresh for each walk: the
/// dictionary itself names no parameter, and the walker sees the same
/// attributes in the same order. Most operations hold only attributes the
/// walker already knows to reference nothing, or a few new ones besides:
/// they are asked as the operation holds them, and gathered and sorted only
/// where the order of the new ones could change what the walk finds.
template <typename AttrFn, typename TypeFn>
static void walkUsesOfPlainOp(Operation *op, ParamScopeWalker &walker,
                              bool &contextual, const uint64_t &reach,
                              AttrFn visitAttr,
                              TypeFn visitType) {
  for (Type type : op->getResultTypes())
    visitType(type);
  for (Region &region : op->getRegions()) {
    if (region.empty())
      continue;
    for (BlockArgument arg : region.front().getArguments())
      visitType(arg.getType());
  }
  if (V::hasUnnamedProperties(op))
    return visitSorted(op, visitAttr);
  // The elements neither remembered nor plain builtin ones (whose visit adds
  // nothing, see visitScopedAttr). The marks of the remembered ones go to
  // `contextual` as the sorted walk would hand them over.
  llvm::SmallVector<Attribute, 4> others;
  (void)V::forEachAttributeValueInAnyOrder(op, [&](Attribute attr) {
    if (!walker.takeRemembered(attr, contextual) &&
        !V::isPlainBuiltinElement(attr))
      others.push_back(attr);
    return true;
  });
  if (others.empty())
    return;
  // With no reach open, the sorted walk takes each remembered or plain
  // element as the scan did: only the order of the others could matter.
  // With one of them, which appears once, the walk's answer is this one's
  // visit, unless that visit opens a reach: the elements the walk takes
  // after it may then close it, so they are taken again in the walk's order.
  if (reach != 0 || others.size() > 1)
    return visitSorted(op, visitAttr);
  visitAttr(others.front());
  if (reach == 0)
    return;
  llvm::SmallVector<NamedAttribute, 8> attrs;
  V::getOrderedAttributes(op, attrs);
  auto after = llvm::find_if(attrs, [&](NamedAttribute attr) {
    return attr.getValue() == others.front();
  });
  for (NamedAttribute attr : llvm::make_range(std::next(after), attrs.end()))
    visitAttr(attr.getValue());
}

/// A cache hit hands the remembered state to the caller.
static bool takeCached(const ParamScopeWalkCache &cache, const void *key,
                       bool &contextual, uint64_t &reach) {
  auto it = cache.find(key);
  if (it == cache.end())
    return false;
  contextual |= it->second.contextual;
  reach = std::max(reach, it->second.reach);
  return true;
}

void ParamScopeWalker::visitScopedAttr(Attribute attr, Refs &refs,
                                       bool &contextual, uint64_t &reach,
                                       Closures *closures) {
  // A remembered element references nothing and reaches out of no scope.
  // While nothing visited before it reaches out either, whether it opens a
  // scope of its own changes nothing, and the question of its interfaces is
  // skipped (most elements an operation holds are remembered).
  if (reach == 0 &&
      takeCached(*cache, attr.getAsOpaquePointer(), contextual, reach))
    return;
  // A plain builtin element (a name, an integer, a position) references
  // nothing, opens no scope, carries no mark and calls no hook: its visit
  // would only remember it, and most of the new elements an operation
  // brings are such.
  if (V::isPlainBuiltinElement(attr))
    return;
  auto scope = dyn_cast<ParameterScopeAttrInterface>(attr);
  if (!scope)
    return visitAttr(attr, refs, contextual, reach, closures);
  scopes.push_back(scope.getScopeParamTypes());
  visitAttr(attr, refs, contextual, reach, closures);
  scopes.pop_back();
  if (reach > 0)
    --reach;
}

void ParamScopeWalker::visitScopedType(Type type, Refs &refs, bool &contextual,
                                       uint64_t &reach, Closures *closures) {
  if (reach == 0 &&
      takeCached(*cache, type.getAsOpaquePointer(), contextual, reach))
    return;
  auto scope = dyn_cast<ParameterScopeTypeInterface>(type);
  if (!scope)
    return visitType(type, refs, contextual, reach, closures);
  scopes.push_back(scope.getScopeParamTypes());
  visitType(type, refs, contextual, reach, closures);
  scopes.pop_back();
  if (reach > 0)
    --reach;
}

void ParamScopeWalker::visitSubElements(Attribute attr, Refs &refs,
                                        bool &contextual, uint64_t &reach,
                                        Closures *closures) {
  attr.walkImmediateSubElements(
      [&](Attribute sub) { visitScopedAttr(sub, refs, contextual, reach, closures); },
      [&](Type sub) { visitScopedType(sub, refs, contextual, reach, closures); });
}

void ParamScopeWalker::visitSubElements(Type type, Refs &refs, bool &contextual,
                                        uint64_t &reach, Closures *closures) {
  type.walkImmediateSubElements(
      [&](Attribute sub) { visitScopedAttr(sub, refs, contextual, reach, closures); },
      [&](Type sub) { visitScopedType(sub, refs, contextual, reach, closures); });
}

void ParamScopeWalker::finishElement(const void *key, size_t refsBefore,
                                     size_t closuresBefore, Refs &refs,
                                     Closures *closures, bool localContextual,
                                     uint64_t localReach, bool &contextual,
                                     uint64_t &reach) {
  bool closed = refs.size() == refsBefore && localReach == 0 &&
                (!closures || closures->size() == closuresBefore);
  // The contextual mark of an element that references something belongs to
  // the reference, not to the element: it goes neither up nor into the cache.
  if (closed) {
    (*cache)[key] = {localContextual, 0};
    contextual |= localContextual;
  }
  reach = std::max(reach, localReach);
}

void ParamScopeWalker::visitAttr(Attribute attr, Refs &refs, bool &contextual,
                                 uint64_t &reach, Closures *closures) {
  if (takeCached(*cache, attr.getAsOpaquePointer(), contextual, reach))
    return;
  if (auto sugar = dyn_cast<SugarAttr>(attr))
    return visitScopedAttr(sugar.getExpanded(), refs, contextual, reach, closures);
  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    visitScopedType(ref.getType(), refs, contextual, reach, closures);
    refs.push_back(ref);
    return;
  }
  if (auto closure = dyn_cast<ClosureAttr>(attr)) {
    if (closures)
      closures->push_back(closure);
    return;
  }
  if (auto ref = dyn_cast<ParamIndexRefAttr>(attr)) {
    visitScopedType(ref.getType(), refs, contextual, reach, closures);
    reach = std::max<uint64_t>(reach, ref.getDepth() + 1);
    onIndexRef([&](function_ref<InFlightDiagnostic()> emitError) {
      return checkIndexRef(ref, emitError);
    });
    return;
  }

  if (auto declRef = dyn_cast<DeclRefAttrInterface>(attr))
    onDeclRefAttr(declRef);
  size_t refsBefore = refs.size();
  size_t closuresBefore = closures ? closures->size() : 0;
  bool localContextual = false;
  uint64_t localReach = 0;
  visitSubElements(attr, refs, localContextual, localReach, closures);
  if (isa<ContextuallyEvaluatedAttrInterface>(attr))
    localContextual = true;
  finishElement(attr.getAsOpaquePointer(), refsBefore, closuresBefore, refs,
                closures, localContextual, localReach, contextual, reach);
}

void ParamScopeWalker::visitType(Type type, Refs &refs, bool &contextual,
                                 uint64_t &reach, Closures *closures) {
  if (takeCached(*cache, type.getAsOpaquePointer(), contextual, reach))
    return;
  bool localContextual = false;
  if (auto structType = dyn_cast<StructTypeInterface>(type)) {
    onStructType(structType);
    localContextual = true;
  }
  size_t refsBefore = refs.size();
  size_t closuresBefore = closures ? closures->size() : 0;
  uint64_t localReach = 0;
  visitSubElements(type, refs, localContextual, localReach, closures);
  finishElement(type.getAsOpaquePointer(), refsBefore, closuresBefore, refs,
                closures, localContextual, localReach, contextual, reach);
}

LogicalResult
ParamScopeWalker::checkIndexRef(ParamIndexRefAttr ref,
                                function_ref<InFlightDiagnostic()> emitError) {
  uint64_t numScopes = scopes.size();
  uint64_t depth = ref.getDepth();
  uint64_t index = ref.getIndex();
  if (numScopes == 0)
    return emitError() << "index reference has no contextual signature";
  if (depth >= numScopes)
    return emitError() << "index reference depth " << depth
                       << " exceeds depth of contextual signatures: " << numScopes;
  ArrayRef<Type> signature = scopes[numScopes - 1 - depth];
  if (index >= signature.size())
    return emitError() << "index reference " << index
                       << " is out of bounds: referenced signature has "
                       << static_cast<uint64_t>(signature.size())
                       << " input parameters";
  // The signature's types are written relative to their own scope; seen from
  // the reference they lie `depth` scopes further out.
  Type paramType = ParamDepthShifter(depth).shiftType(signature[index], 0);
  if (isa<TypeValueType>(paramType))
    return success();
  if (!isSameTypeIgnoringSugar(paramType, ref.getType()))
    return emitError() << "type of index reference " << ref
                       << " does not match parameter type " << paramType;
  return success();
}

namespace {
/// The walker of the verifier: its hooks do nothing.
class CollectingWalker : public ParamScopeWalker {
public:
  using ParamScopeWalker::ParamScopeWalker;
};
} // namespace

//===----------------------------------------------------------------------===//
// ParamScopeVerifier: collection
//===----------------------------------------------------------------------===//

/// The declarations the scope being verified sees: a scope lays its own
/// over those of the scopes around it while its nested scopes are verified,
/// so that a lookup costs the same at any depth of nesting.
struct ParamScopeVerifier::VisibleDecls
    : llvm::ScopedHashTable<StringAttr, const ParamDeclEntry *> {};

ParamScopeVerifier::~ParamScopeVerifier() = default;

const ParamScopeVerifier::ParamDeclEntry *
ParamScopeVerifier::lookupDecl(StringAttr name) const {
  for (const ParamScopeVerifier *scope = this; scope; scope = scope->parent) {
    auto it = scope->decls.find(name);
    if (it != scope->decls.end())
      return &it->second;
  }
  return nullptr;
}

LogicalResult ParamScopeVerifier::addDeclaration(ParamDeclAttr decl,
                                                 Operation *op,
                                                 Region *declRegion) {
  auto [it, inserted] = decls.try_emplace(decl.getName());
  const ParamDeclEntry *previous = &it->second;
  if (inserted)
    previous = visible ? visible->lookup(decl.getName()) : nullptr;
  // One operation declares the same parameters for each of its regions.
  if (!previous || !previous->region ||
      (previous->region != declRegion && previous->op == op)) {
    it->second = {decl.getType(), op, declRegion};
    return success();
  }
  InFlightDiagnostic diag = op->emitError()
                            << "redeclaration of parameter " << decl.getName();
  diag.attachNote(previous->op->getLoc()) << "previous declaration here";
  if (inserted)
    decls.erase(it);
  return diag;
}

ParamScopeVerifier::ParamDefEntry *
ParamScopeVerifier::addDefinition(ParamDeclAttr decl, Operation *op) {
  ParamDefEntry &entry = defs[decl.getName()];
  if (!entry.op) {
    defOrder.push_back(decl.getName());
    entry.op = op;
    return &entry;
  }
  InFlightDiagnostic diag = op->emitError()
                            << "redefinition of parameter " << decl.getName();
  diag.attachNote(entry.op->getLoc()) << "see previous definition here";
  return nullptr;
}

namespace {
/// Gives the interface of an operation as its name provides it (the
/// lookup itself is kept from users of the interface).
template <typename InterfaceT> struct InterfaceOfName : InterfaceT {
  static const typename InterfaceT::Concept *lookup(Operation *op) {
    return InterfaceT::getInterfaceFor(op);
  }
};
} // namespace

ParamScopeOpKinds::Kind ParamScopeOpKinds::of(Operation *op) {
  return recent.get(op->getName(), [&] {
    auto [it, inserted] = kinds.try_emplace(op->getName());
    if (inserted)
      it->second = {InterfaceOfName<DeclInterface>::lookup(op),
                    InterfaceOfName<ParamOpInterface>::lookup(op),
                    InterfaceOfName<GeneratorUserOpInterface>::lookup(op) !=
                        nullptr};
    return it->second;
  });
}

WalkResult
ParamScopeVerifier::visitOp(Operation *op, ParamScopeWalker &walker,
                            SmallVectorImpl<PendingDefinition> &pending,
                            OpKinds &kinds) {
  Operation *owner = region->getParentOp();
  bool isOwner = op == owner;
  bool ownDecls = false;
  WalkResult result = WalkResult::advance();

  const OpKinds::Kind kind = kinds.of(op);
  DeclInterface declOp =
      kind.decl ? DeclInterface(op, kind.decl) : DeclInterface(nullptr);
  if (declOp && isOwner) {
    ArrayRef<ParamDeclAttr> params = declOp.getParamDecls();
    for (ParamDeclAttr decl : params) {
      ownDecls = true;
      if (failed(addDeclaration(decl, op, region)))
        return WalkResult::interrupt();
    }
    for (auto [position, decl] : llvm::enumerate(params)) {
      ParamDefEntry *entry = addDefinition(decl, op);
      if (!entry)
        return WalkResult::interrupt();
      entry->position = position;
    }
  } else if (declOp) {
    for (Region &nested : op->getRegions())
      nestedRegions.push_back(&nested);
    result = WalkResult::skip();
  }

  ParamOpInterface paramOp = kind.param ? ParamOpInterface(op, kind.param)
                                        : ParamOpInterface(nullptr);
  bool generatorUser = kind.generatorUser;
  if (paramOp && !isOwner) {
    bool declFailed = false;
    paramOp.walkParamDecls([&](ParamDeclAttr decl) {
      ownDecls = true;
      declFailed |= failed(addDeclaration(decl, op, region));
    });
    bool defFailed = false;
    if (!declFailed) {
      int64_t position = 0;
      paramOp.walkParamDefinitions(
          [&](ParamDeclAttr decl, const ParamDefinition &definition) {
            ParamDefEntry *entry = addDefinition(decl, op);
            if (!entry) {
              defFailed = true;
              return;
            }
            ownDecls = true;
            entry->position = position++;
            for (TypedAttr expr : definition.exprs) {
              bool contextual = false;
              uint64_t reach = 0;
              walker.visitScopedAttr(expr, entry->refs, contextual, reach,
                                     nullptr);
            }
            if (!definition.regions.empty())
              pending.push_back({decl, SmallVector<Region *, 2>(
                                           definition.regions.begin(),
                                           definition.regions.end())});
          });
    }
    if (declFailed || defFailed)
      return WalkResult::interrupt();
  }

  SmallVector<ParamDeclRefAttr, 6> refs;
  SmallVector<ClosureAttr, 2> opClosures;
  bool contextual = false;
  uint64_t reach = 0;
  auto visitAttr = [&](Attribute attr) {
    walker.visitScopedAttr(attr, refs, contextual, reach, &opClosures);
    return WalkResult::advance();
  };
  auto visitType = [&](Type type) {
    walker.visitScopedType(type, refs, contextual, reach, &opClosures);
    return WalkResult::advance();
  };
  if (paramOp) {
    if (isOwner)
      (void)paramOp.walkRootParamUses(visitAttr, visitType);
    else
      (void)paramOp.walkParamUses(visitAttr, visitType);
  } else if (!declOp || isOwner) {
    walkUsesOfPlainOp(op, walker, contextual, reach, visitAttr, visitType);
  }

  if (contextual || !refs.empty()) {
    if (!ownDecls)
      paramDependentOps.push_back(op);
    uses[op] = std::move(refs);
  } else if (!ownDecls &&
             ((paramOp && paramOp.referencesSymbols()) || generatorUser ||
              isa<DeferredOp, CodeGenReachableOp>(op))) {
    paramDependentOps.push_back(op);
  }
  closures.insert(opClosures.begin(), opClosures.end());
  return result;
}

//===----------------------------------------------------------------------===//
// ParamScopeVerifier: checks
//===----------------------------------------------------------------------===//

LogicalResult ParamScopeVerifier::checkUses(bool emitErrors) {
  for (auto &[op, refs] : uses) {
    for (ParamDeclRefAttr ref : refs) {
      auto own = decls.find(ref.getName());
      const ParamDeclEntry *found =
          own != decls.end() ? &own->second
          : visible          ? visible->lookup(ref.getName())
                             : nullptr;
      if (!found) {
        if (emitErrors)
          return op->emitOpError()
                 << "invalid use of parameter with no declaration "
                 << ref.getName();
        externalRefs.insert(ref);
        continue;
      }
      const ParamDeclEntry &entry = *found;
      if (emitErrors && !isSameTypeIgnoringSugar(entry.type, ref.getType())) {
        InFlightDiagnostic diag = op->emitOpError()
                                  << "reference to parameter " << ref.getName()
                                  << " with incorrect type " << ref.getType();
        diag.attachNote(entry.op->getLoc())
            << "parameter defined with type " << entry.type;
        return diag;
      }
      if (own == decls.end())
        externalRefs.insert(ref);
    }
  }
  return success();
}

LogicalResult ParamScopeVerifier::checkDefinitions() {
  for (auto &[name, entry] : decls) {
    if (!defs.count(name))
      return entry.op->emitError()
             << "parameter " << name << " has no definition";
  }
  return success();
}

LogicalResult ParamScopeVerifier::verifyNestedScopes(bool emitErrors,
                                                     ParamScopeWalkCache &cache,
                                                     OpKinds &kinds) {
  for (Region *nested : nestedRegions) {
    auto child = std::make_unique<ParamScopeVerifier>(*nested);
    child->parent = this;
    if (failed(child->verifyScope(emitErrors, cache, kinds, *visible)))
      return failure();
    if (child->externalRefs.empty()) {
      Operation *owner = nested->getParentOp();
      if (auto declOp = dyn_cast<DeclInterface>(owner))
        (void)declOp.setRegionIsolated(nested->getRegionNumber());
    }
    for (ParamDeclRefAttr ref : child->externalRefs)
      if (!decls.count(ref.getName()))
        externalRefs.insert(ref);
    closures.insert(child->closures.begin(), child->closures.end());
    children[nested] = std::move(child);
  }
  return success();
}

LogicalResult ParamScopeVerifier::verifyRegion(bool emitErrors,
                                               ParamScopeWalkCache &cache) {
  OpKinds kinds;
  return verifyRegion(emitErrors, cache, kinds);
}

LogicalResult ParamScopeVerifier::verifyRegion(bool emitErrors,
                                               ParamScopeWalkCache &cache,
                                               OpKinds &kinds) {
  VisibleDecls table;
  LogicalResult result = verifyScope(emitErrors, cache, kinds, table);
  // After a failure too: what the nested scopes verified before it is
  // summarised all the same.
  flattenChildren();
  return result;
}

void ParamScopeVerifier::flattenChildren() {
  SmallVector<ParamScopeVerifier *> pending;
  for (auto &entry : children)
    pending.push_back(entry.second.get());
  while (!pending.empty()) {
    ParamScopeVerifier *scope = pending.pop_back_val();
    for (auto &entry : scope->children) {
      pending.push_back(entry.second.get());
      children.insert(std::move(entry));
    }
    scope->children.clear();
  }
}

LogicalResult ParamScopeVerifier::verifyScope(bool emitErrors,
                                              ParamScopeWalkCache &cache,
                                              OpKinds &kinds,
                                              VisibleDecls &table) {
  visible = &table;
  auto done = llvm::make_scope_exit([&] { visible = nullptr; });
  CollectingWalker walker(cache);
  SmallVector<PendingDefinition> pending;
  if (visitOp(region->getParentOp(), walker, pending, kinds).wasInterrupted())
    return failure();
  ops.clear();
  // Every operation of the scope is visited: in line, rather than through
  // the walk's callback.
  auto visit = [&](Operation *op) {
    ops.push_back(op);
    return visitOp(op, walker, pending, kinds);
  };
  for (Block &block : *region) {
    for (Operation &top : block) {
      WalkResult walked = V::walkInLine<WalkOrder::PreOrder>(&top, visit);
      if (walked.wasInterrupted())
        return failure();
    }
  }
  if (failed(checkUses(emitErrors)) || failed(checkDefinitions()))
    return failure();
  if (!nestedRegions.empty()) {
    LogicalResult nested = success();
    {
      VisibleDecls::ScopeTy layer(table);
      for (const auto &[name, entry] : decls)
        table.insert(name, &entry);
      nested = verifyNestedScopes(emitErrors, cache, kinds);
    }
    if (failed(nested))
      return failure();
  }
  // A parameter computed by a region depends on every outside parameter the
  // region uses.
  for (PendingDefinition &definition : pending) {
    ParamDefEntry &entry = defs[definition.decl.getName()];
    for (Region *defining : definition.regions) {
      auto it = children.find(defining);
      if (it != children.end())
        entry.refs.append(it->second->externalRefs.begin(),
                          it->second->externalRefs.end());
    }
  }
  return orderDefinitions();
}

LogicalResult ParamScopeVerifier::verify(ParamScopeWalkCache &cache) {
  return verifyRegion(/*emitErrors=*/false, cache);
}

//===----------------------------------------------------------------------===//
// Dependency order
//===----------------------------------------------------------------------===//

namespace {
/// The definitions of a scope as a graph for LLVM's SCC walk: the root's
/// children are the parameters in order of definition, a parameter's
/// children the parameters its definition references. Parameters declared
/// outside the scope are leaves.
struct ParamDefNode {
  StringAttr name;
  ::llvm::SmallVector<ParamDefNode *, 6> children;
};

struct ParamDefGraph {
  ParamDefNode root;
  ::llvm::DenseMap<StringAttr, std::unique_ptr<ParamDefNode>> nodes;

  ParamDefNode *getNode(StringAttr name) {
    std::unique_ptr<ParamDefNode> &node = nodes[name];
    if (!node) {
      node = std::make_unique<ParamDefNode>();
      node->name = name;
    }
    return node.get();
  }

  explicit ParamDefGraph(const ParamScopeVerifier &verifier) {
    for (StringAttr name : verifier.defOrder)
      root.children.push_back(getNode(name));
    for (StringAttr name : verifier.defOrder) {
      auto def = verifier.defs.find(name);
      if (!verifier.decls.count(name) || def == verifier.defs.end())
        continue;
      ParamDefNode *node = getNode(name);
      for (ParamDeclRefAttr ref : def->second.refs)
        node->children.push_back(getNode(ref.getName()));
    }
  }
};
} // namespace

template <>
struct llvm::GraphTraits<ParamDefGraph *> {
  using NodeRef = ParamDefNode *;
  using ChildIteratorType = SmallVectorImpl<ParamDefNode *>::iterator;
  static NodeRef getEntryNode(ParamDefGraph *graph) { return &graph->root; }
  static ChildIteratorType child_begin(NodeRef node) {
    return node->children.begin();
  }
  static ChildIteratorType child_end(NodeRef node) {
    return node->children.end();
  }
};

/// Reports one cycle of a strongly connected component, in reference order,
/// with a note at each definition on it.
static LogicalResult reportParamCycle(const ParamScopeVerifier &verifier,
                                      ArrayRef<ParamDefNode *> component) {
  SmallPtrSet<ParamDefNode *, 8> members(component.begin(), component.end());
  InFlightDiagnostic diag =
      emitError(verifier.region->getParentOp()->getLoc())
      << "cyclic reference between expressions defining and using parameters";

  SmallPtrSet<ParamDefNode *, 8> visited;
  SmallVector<ParamDefNode *, 8> path;
  ParamDefNode *current = component.front();
  while (visited.insert(current).second) {
    path.push_back(current);
    ParamDefNode *next = nullptr;
    for (ParamDefNode *child : current->children) {
      if (members.contains(child)) {
        next = child;
        break;
      }
    }
    if (!next)
      break;
    current = next;
  }
  // The walk ends where it meets its own trail: the cycle starts there.
  ArrayRef<ParamDefNode *> cycle(path);
  while (!cycle.empty() && cycle.front() != current)
    cycle = cycle.drop_front();

  for (auto [position, node] : llvm::enumerate(cycle)) {
    auto def = verifier.defs.find(node->name);
    Location loc = def != verifier.defs.end() && def->second.op
                       ? def->second.op->getLoc()
                       : verifier.region->getParentOp()->getLoc();
    Diagnostic &note = diag.attachNote(loc);
    note << "parameter " << node->name << " is defined here";
    if (cycle.size() == 1)
      note << ", which references itself";
    else if (position + 1 == cycle.size())
      note << ", which references the first expression";
    else
      note << ", which references the expression:";
  }
  return diag;
}

LogicalResult ParamScopeVerifier::orderDefinitions() {
  // Without a definition that references a parameter, each parameter is a
  // component of its own, met in the order of definition, and none is on a
  // cycle: the order stays as it is, less what the scope does not declare.
  // Most scopes define nothing, and most definitions are plain values.
  bool referencing = llvm::any_of(defOrder, [&](StringAttr name) {
    auto def = defs.find(name);
    return def != defs.end() && !def->second.refs.empty() && decls.count(name);
  });
  if (!referencing) {
    llvm::erase_if(defOrder, [&](StringAttr name) { return !decls.count(name); });
    return success();
  }
  ParamDefGraph graph(*this);
  SmallVector<StringAttr, 6> order;
  for (auto it = llvm::scc_begin(&graph); !it.isAtEnd(); ++it) {
    const std::vector<ParamDefNode *> &component = *it;
    if (it.hasCycle())
      return reportParamCycle(*this, component);
    ParamDefNode *node = component.front();
    if (node->name && decls.count(node->name))
      order.push_back(node->name);
  }
  defOrder = std::move(order);
  return success();
}

//===----------------------------------------------------------------------===//
// Cloning and summaries
//===----------------------------------------------------------------------===//

static Operation *mapOp(const IRMapping &mapping, Operation *op) {
  return op ? mapping.lookupOrDefault(op) : op;
}

static Region *mapRegion(const IRMapping &mapping, Region *region) {
  if (!region || region->empty())
    return region;
  Block *entry = mapping.lookupOrNull(&region->front());
  return entry ? entry->getParent() : region;
}

ParamScopeVerifier::ParamScopeVerifier(const ParamScopeVerifier &source,
                                       const IRMapping &mapping)
    : region(mapRegion(mapping, source.region)), defOrder(source.defOrder),
      externalRefs(source.externalRefs), closures(source.closures) {
  for (const auto &[name, entry] : source.decls)
    decls[name] = {entry.type, mapOp(mapping, entry.op),
                   mapRegion(mapping, entry.region)};
  for (const auto &[name, entry] : source.defs)
    defs[name] = {entry.position, mapOp(mapping, entry.op), entry.refs};
  for (Operation *op : source.ops)
    ops.push_back(mapOp(mapping, op));
  for (Operation *op : source.paramDependentOps)
    paramDependentOps.push_back(mapOp(mapping, op));
  for (const auto &[op, refs] : source.uses)
    uses[mapOp(mapping, op)] = refs;
  for (Region *nested : source.nestedRegions)
    nestedRegions.push_back(mapRegion(mapping, nested));
  DenseMap<const ParamScopeVerifier *, ParamScopeVerifier *> copies;
  copies[&source] = this;
  for (const auto &[nested, child] : source.children) {
    auto copy = std::make_unique<ParamScopeVerifier>(*child, mapping);
    copies[child.get()] = copy.get();
    children[mapRegion(mapping, nested)] = std::move(copy);
  }
  // A nested scope sees the copy of the scope around it; the source's own
  // enclosing scope, if it has one, is not copied.
  parent = source.parent;
  for (const auto &[nested, child] : source.children)
    copies[child.get()]->parent = copies.lookup(child->parent);
}

LogicalResult ParamScopeSummary::verify(ParamScopeWalkCache &cache) {
  ParamScopeOpKinds kinds;
  return verify(cache, kinds);
}

LogicalResult ParamScopeSummary::verify(ParamScopeWalkCache &cache,
                                        ParamScopeOpKinds &kinds) {
  (void)verifyRegion(/*emitErrors=*/false, cache, kinds);
  summarise();
  return success();
}

void ParamScopeSummary::summarise() {
  definesParams = false;
  auto add = [&](const ParamScopeVerifier &verifier) {
    paramDependentOpSet.insert(verifier.paramDependentOps.begin(),
                               verifier.paramDependentOps.end());
    definesParams |= !verifier.defOrder.empty();
  };
  add(*this);
  // Children are flattened into this verifier, so one level covers them all.
  for (auto &[nested, child] : children)
    add(*child);
}

//===----------------------------------------------------------------------===//
// The first positional reference to a scope
//===----------------------------------------------------------------------===//

namespace {
template <typename ElementT>
std::optional<int64_t> findScopeParamIndexImpl(ScopeParamIndexCache &cache,
                                               ElementT element, uint64_t depth);

/// The search inside `element`, whose own scope is already counted in
/// `innerDepth`.
template <typename ElementT>
int64_t searchSubElements(ScopeParamIndexCache &cache, ElementT element,
                          uint64_t innerDepth) {
  if constexpr (std::is_same_v<ElementT, Attribute>) {
    if (auto ref = dyn_cast<ParamIndexRefAttr>(element))
      if (ref.getDepth() == innerDepth)
        return static_cast<int64_t>(ref.getIndex());
  }
  std::optional<int64_t> found;
  element.walkImmediateSubElements(
      [&](Attribute sub) {
        if (!found)
          found = findScopeParamIndexImpl(cache, sub, innerDepth);
      },
      [&](Type sub) {
        if (!found)
          found = findScopeParamIndexImpl(cache, sub, innerDepth);
      });
  return found.value_or(-1);
}

template <typename ElementT>
std::optional<int64_t> findScopeParamIndexImpl(ScopeParamIndexCache &cache,
                                               ElementT element, uint64_t depth) {
  if (!element)
    return std::nullopt;
  std::pair<uint64_t, const void *> key(depth, element.getAsOpaquePointer());
  auto cached = cache.find(key);
  int64_t index;
  if (cached != cache.end()) {
    index = cached->second;
  } else {
    bool opensScope;
    if constexpr (std::is_same_v<ElementT, Attribute>)
      opensScope = isa<ParameterScopeAttrInterface>(element);
    else
      opensScope = isa<ParameterScopeTypeInterface>(element);
    index = searchSubElements(cache, element, opensScope ? depth + 1 : depth);
    cache[key] = index;
  }
  if (index < 0)
    return std::nullopt;
  return index;
}
} // namespace

std::optional<int64_t> V::ZADO::findScopeParamIndexAt(ScopeParamIndexCache &cache,
                                                      Attribute attr,
                                                      uint64_t depth) {
  return findScopeParamIndexImpl(cache, attr, depth);
}

std::optional<int64_t>
V::ZADO::findScopeParamIndexInTypeAt(ScopeParamIndexCache &cache, Type type,
                                     uint64_t depth) {
  return findScopeParamIndexImpl(cache, type, depth);
}
