//===- ZADOParamScope.h - Parameter scopes: walker and verifier -*- C++ -*-===//
//
// A region of zado code is a scope of compile-time parameters: its owner and
// the parameter operations inside it declare parameters, define them by
// expressions or regions, and use them by name in attributes and types. The
// walker collects what an attribute or type refers to; the verifier checks a
// scope (every use declared with its type, every declaration defined, no
// parameter defined twice or in a cycle), orders its parameters for
// evaluation, and records the references that leave it, so that nested
// scopes using nothing from outside can be marked isolated.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMSCOPE_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMSCOPE_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/support/ir/KindSlots.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

#include <memory>

namespace mlir {
class IRMapping;
class Region;
class Operation;
} // namespace mlir

namespace V::ZADO {

class DeclRefAttrInterface;
class StructTypeInterface;

/// What a finished visit learnt of an element that references nothing:
/// whether it needs contextual evaluation. Shared by the walks of one thread.
struct ParamScopeWalkCacheEntry {
  bool contextual = false;
  uint64_t reach = 0;
};
using ParamScopeWalkCache =
    ::llvm::DenseMap<const void *, ParamScopeWalkCacheEntry>;

/// Visits attributes and types, collecting named parameter references and
/// closures, whether contextual evaluation is needed, and how many scope
/// levels the positional references inside reach out of the element.
class ParamScopeWalker {
public:
  explicit ParamScopeWalker(ParamScopeWalkCache &cache) : cache(&cache) {}
  virtual ~ParamScopeWalker();

  using Refs = ::llvm::SmallVectorImpl<ParamDeclRefAttr>;
  using Closures = ::llvm::SmallVectorImpl<ClosureAttr>;

  /// Entry points: open the element's own parameter scope, if it has one.
  void visitScopedAttr(::mlir::Attribute attr, Refs &refs, bool &contextual,
                       uint64_t &reach, Closures *closures);
  void visitScopedType(::mlir::Type type, Refs &refs, bool &contextual,
                       uint64_t &reach, Closures *closures);
  /// Visits of elements whose own scope, if any, is already open.
  void visitAttr(::mlir::Attribute attr, Refs &refs, bool &contextual,
                 uint64_t &reach, Closures *closures);
  void visitType(::mlir::Type type, Refs &refs, bool &contextual,
                 uint64_t &reach, Closures *closures);

  /// Whether \p attr is remembered as referencing nothing and reaching out
  /// of no scope; if so, its contextual mark goes to the caller as a visit
  /// would hand it over. Such an element adds no reference or closure, so
  /// elements that all are remembered give the same answer in any order.
  bool takeRemembered(::mlir::Attribute attr, bool &contextual) const {
    auto it = cache->find(attr.getAsOpaquePointer());
    if (it == cache->end() || it->second.reach != 0)
      return false;
    contextual |= it->second.contextual;
    return true;
  }

  /// Checks a positional reference against the open scopes; errors go to the
  /// diagnostic `emitError` opens.
  ::llvm::LogicalResult
  checkIndexRef(ParamIndexRefAttr ref,
                ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError);

protected:
  using IndexRefCheck = ::llvm::function_ref<::llvm::LogicalResult(
      ::llvm::function_ref<::mlir::InFlightDiagnostic()>)>;
  virtual void onDeclRefAttr(DeclRefAttrInterface) {}
  virtual void onStructType(StructTypeInterface) {}
  virtual void onIndexRef(IndexRefCheck) {}

private:
  /// Walks the immediate sub-elements into the caller's lists and the given
  /// local state.
  void visitSubElements(::mlir::Attribute attr, Refs &refs, bool &contextual,
                        uint64_t &reach, Closures *closures);
  void visitSubElements(::mlir::Type type, Refs &refs, bool &contextual,
                        uint64_t &reach, Closures *closures);
  /// Adds a closed element to the cache and hands its state to the caller.
  void finishElement(const void *key, size_t refsBefore, size_t closuresBefore,
                     Refs &refs, Closures *closures, bool localContextual,
                     uint64_t localReach, bool &contextual, uint64_t &reach);

  ParamScopeWalkCache *cache;
  ::llvm::SmallVector<::llvm::ArrayRef<::mlir::Type>, 3> scopes;
};

/// The interfaces the verifier asks every operation for, by operation name.
/// An interface comes from the operation's name (its registered interfaces,
/// else its dialect's), which the dialects loaded before a pass runs settle
/// for the whole run: one lookup per kind of operation answers for every
/// operation of that kind. A table is filled by one thread at a time; a pass
/// keeps one per worker for as long as it runs.
struct ParamScopeOpKinds {
  struct Kind {
    const DeclInterface::Concept *decl = nullptr;
    const ParamOpInterface::Concept *param = nullptr;
    bool generatorUser = false;
  };
  Kind of(::mlir::Operation *op);

private:
  /// The kinds met lately stand in a slot each, in front of the table of
  /// all kinds: a body holds a few kinds over and over.
  ::V::KindSlots<Kind, 64> recent;
  ::llvm::DenseMap<::mlir::OperationName, Kind> kinds;
};

/// The parameter scope of one region: its declarations, definitions, uses,
/// nested scopes, and its parameters in evaluation order once verified.
class ParamScopeVerifier {
public:
  struct ParamDeclEntry {
    ::mlir::Type type;
    ::mlir::Operation *op = nullptr;
    ::mlir::Region *region = nullptr;
  };
  struct ParamDefEntry {
    int64_t position = -1;
    ::mlir::Operation *op = nullptr;
    ::llvm::SmallVector<ParamDeclRefAttr, 6> refs;
  };

  explicit ParamScopeVerifier(::mlir::Region &region) : region(&region) {}
  /// A copy of `source` for a clone of its region made through `mapping`.
  ParamScopeVerifier(const ParamScopeVerifier &source,
                     const ::mlir::IRMapping &mapping);
  /// The verifiers of nested scopes point at the one of the scope around
  /// them, which therefore stays where it is.
  ParamScopeVerifier(ParamScopeVerifier &&) = delete;
  virtual ~ParamScopeVerifier();

  /// Runs the whole verification; `emitErrors` reports uses of undeclared
  /// parameters and mistyped uses instead of letting them travel outward.
  ::llvm::LogicalResult verifyRegion(bool emitErrors, ParamScopeWalkCache &cache);
  /// The same, asking `kinds` about each kind of operation: a worker that
  /// verifies many scopes keeps one table for all of them.
  ::llvm::LogicalResult verifyRegion(bool emitErrors, ParamScopeWalkCache &cache,
                                     ParamScopeOpKinds &kinds);
  /// The verification without use errors.
  virtual ::llvm::LogicalResult verify(ParamScopeWalkCache &cache);

  ::llvm::LogicalResult addDeclaration(ParamDeclAttr decl, ::mlir::Operation *op,
                                       ::mlir::Region *declRegion);
  ParamDefEntry *addDefinition(ParamDeclAttr decl, ::mlir::Operation *op);

  ::mlir::Region *getRegion() const { return region; }
  /// The declaration of `name` that this scope sees: its own, else the one
  /// the nearest enclosing scope sees; null if there is none.
  const ParamDeclEntry *lookupDecl(StringAttr name) const;
  /// The verifier of the enclosing scope, for a nested one.
  const ParamScopeVerifier *getParent() const { return parent; }

  /// The declarations made in this scope (by its owner and by its parameter
  /// operations), not those it sees from enclosing scopes: a scope of a
  /// deep nest would hold a copy of every level above it.
  ::llvm::DenseMap<StringAttr, ParamDeclEntry> decls;
  ::llvm::DenseMap<StringAttr, ParamDefEntry> defs;
  ::mlir::Region *region;
  /// The operations of the scope in body order, with those of nested
  /// regions that are no scopes of their own (not the owner).
  ::std::vector<::mlir::Operation *> ops;
  ::std::vector<::mlir::Operation *> paramDependentOps;
  ::llvm::SmallVector<StringAttr, 6> defOrder;
  ::llvm::SetVector<ParamDeclRefAttr> externalRefs;
  ::llvm::SetVector<ClosureAttr> closures;
  ::llvm::MapVector<::mlir::Operation *,
                    ::llvm::SmallVector<ParamDeclRefAttr, 6>>
      uses;
  ::llvm::SmallVector<::mlir::Region *, 6> nestedRegions;
  /// One verifier per nested scope at any depth, held by the verifier of
  /// the region that was verified (the nested verifiers hold none).
  ::llvm::DenseMap<::mlir::Region *, std::unique_ptr<ParamScopeVerifier>>
      children;

private:
  struct VisibleDecls;
  struct PendingDefinition {
    ParamDeclAttr decl;
    ::llvm::SmallVector<::mlir::Region *, 2> regions;
  };
  using OpKinds = ParamScopeOpKinds;
  ::mlir::WalkResult visitOp(::mlir::Operation *op, ParamScopeWalker &walker,
                             ::llvm::SmallVectorImpl<PendingDefinition> &pending,
                             OpKinds &kinds);
  /// The verification of this scope and, below it, of its nested scopes,
  /// each of which is left in the `children` of the scope around it.
  ::llvm::LogicalResult verifyScope(bool emitErrors, ParamScopeWalkCache &cache,
                                    OpKinds &kinds, VisibleDecls &visible);
  /// Moves the verifiers of nested scopes at every depth into `children`.
  void flattenChildren();
  ::llvm::LogicalResult checkUses(bool emitErrors);
  ::llvm::LogicalResult checkDefinitions();
  ::llvm::LogicalResult verifyNestedScopes(bool emitErrors,
                                           ParamScopeWalkCache &cache,
                                           OpKinds &kinds);

  const ParamScopeVerifier *parent = nullptr;
  /// While this scope is verified: what it sees of the enclosing scopes.
  VisibleDecls *visible = nullptr;
  /// Orders the parameters so each follows those its definition uses, and
  /// reports a cycle between definitions.
  ::llvm::LogicalResult orderDefinitions();
};

/// The verifier the elaborator keeps per generator: it never reports use
/// errors and summarises, over all nested scopes, which operations depend on
/// parameters and whether any parameter is defined.
class ParamScopeSummary : public ParamScopeVerifier {
public:
  using ParamScopeVerifier::ParamScopeVerifier;

  ::llvm::LogicalResult verify(ParamScopeWalkCache &cache) override;
  /// The same, asking `kinds` about each kind of operation: a worker that
  /// summarises many generators keeps one table for all of them.
  ::llvm::LogicalResult verify(ParamScopeWalkCache &cache,
                               ParamScopeOpKinds &kinds);
  /// The summary of a scope verified already (verifyRegion), with or without
  /// use errors: of a verification that succeeded, both leave the same.
  void summarise();

  ::llvm::DenseSet<::mlir::Operation *> paramDependentOpSet;
  bool definesParams = true;
};

/// The index of the first positional reference, in sub-element order, to
/// the scope `depth` levels out of an element (-1: none), memoised per
/// (depth, element) for one inference.
using ScopeParamIndexCache =
    ::llvm::DenseMap<std::pair<uint64_t, const void *>, int64_t>;
std::optional<int64_t> findScopeParamIndexAt(ScopeParamIndexCache &cache,
                                             ::mlir::Attribute attr,
                                             uint64_t depth);
std::optional<int64_t> findScopeParamIndexInTypeAt(ScopeParamIndexCache &cache,
                                                   ::mlir::Type type,
                                                   uint64_t depth);
/// Which parameter of the innermost scope an element depends on first.
inline std::optional<int64_t>
findScopeParamIndex(ScopeParamIndexCache &cache, ::mlir::Attribute attr) {
  return findScopeParamIndexAt(cache, attr, 0);
}
inline std::optional<int64_t>
findScopeParamIndexInType(ScopeParamIndexCache &cache, ::mlir::Type type) {
  return findScopeParamIndexInTypeAt(cache, type, 0);
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMSCOPE_H
