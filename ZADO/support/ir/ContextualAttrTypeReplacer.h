//===- ContextualAttrTypeReplacer.h - Per-context attr/type replacement -===//
//
// Rewrites attributes and types recursively, bottom-up, with cached results,
// for passes that convert one family of types into another. Unlike MLIR's
// cyclic replacer, every replacement function, cycle breaker and cached
// result belongs to a context value chosen by the user, so the same element
// can have different replacements in different contexts.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CONTEXTUALATTRTYPEREPLACER_H
#define ZADO_SUPPORT_CONTEXTUALATTRTYPEREPLACER_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Types.h"
#include "mlir/IR/Visitors.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/PointerUnion.h"
#include "llvm/ADT/SmallVector.h"

#include <array>
#include <functional>
#include <optional>
#include <utility>

namespace mlir {
class Operation;
} // namespace mlir

namespace V {

class ContextualAttrTypeReplacer {
public:
  using AttrReplaceFn = std::function<
      std::optional<std::pair<mlir::Attribute, mlir::WalkResult>>(
          mlir::Attribute)>;
  using TypeReplaceFn = std::function<
      std::optional<std::pair<mlir::Type, mlir::WalkResult>>(mlir::Type)>;
  using AttrCycleBreakerFn =
      std::function<std::optional<mlir::Attribute>(mlir::Attribute)>;
  using TypeCycleBreakerFn =
      std::function<std::optional<mlir::Type>(mlir::Type)>;

  ContextualAttrTypeReplacer();

  void addReplacement(AttrReplaceFn fn, uint64_t context);
  void addReplacement(TypeReplaceFn fn, uint64_t context);
  void addCycleBreaker(TypeCycleBreakerFn fn, uint64_t context);

  /// Declares that every attribute for which \p kept holds stays as it is in
  /// every context, a sub-element's included: such an attribute is neither
  /// given to the rules nor cached. For kinds no rule matches and that hold
  /// nothing a rule matches, which would otherwise each cost a cache entry
  /// and a pass through the rules (a function's names and integers are
  /// mostly its own).
  void setKeptAttributes(bool (*kept)(mlir::Attribute)) { keptAttr = kept; }

  /// The replacement of \p attr in \p context; null on failure.
  mlir::Attribute replace(mlir::Attribute attr, uint64_t context);
  mlir::Type replace(mlir::Type type, uint64_t context);

  /// Replaces the attributes, location and result and block-argument types
  /// of \p op (not of nested operations). Replacements made before a failure
  /// stay in place. An attribute or location for which \p unchanged holds is
  /// kept without asking the replacer (for elements the caller knows no rule
  /// can change nor fail on). With \p anyAttributeOrder the attributes are
  /// taken in the order the operation holds them rather than sorted by name
  /// (replaceAttributesInAnyOrder): for rules whose answers and reports do
  /// not depend on which attribute of an operation is met first.
  llvm::LogicalResult
  replaceElementsIn(mlir::Operation *op, uint64_t context, bool replaceAttrs,
                    bool replaceLocs, bool replaceTypes,
                    llvm::function_ref<bool(mlir::Attribute)> unchanged = {},
                    bool anyAttributeOrder = false);

private:
  /// An attribute or a type; the type form carries the tag bit.
  using Element = llvm::PointerUnion<mlir::Attribute, mlir::Type>;
  using Key = std::pair<Element, uint64_t>;

  std::optional<Element> breakCycle(const Key &key);
  /// The known replacement of `key`; else `key` is pushed as being replaced
  /// and finishReplacement must follow with its result.
  std::optional<Element> lookupOrStart(const Key &key);
  void finishReplacement(const Key &key, Element result);
  Element replaceElement(Element element, uint64_t context);
  template <typename T, typename Fn>
  Element tryReplacements(T element, llvm::ArrayRef<Fn> functions,
                          uint64_t context);
  template <typename T> T replaceSubElements(T element, uint64_t context);

  llvm::DenseMap<uint64_t, llvm::SmallVector<AttrReplaceFn, 1>> attrReplacements;
  llvm::DenseMap<uint64_t, llvm::SmallVector<TypeReplaceFn, 1>> typeReplacements;
  llvm::DenseMap<uint64_t, llvm::SmallVector<AttrCycleBreakerFn, 1>>
      attrCycleBreakers;
  llvm::DenseMap<uint64_t, llvm::SmallVector<TypeCycleBreakerFn, 1>>
      typeCycleBreakers;

  // The cache keeps the rules of MLIR's CyclicReplacerCache: a result that
  // depends on a placeholder a cycle breaker gave is cached only while the
  // replacement it depends on is in progress; every other result stays. It
  // keeps, for each element, its result and whether it is being replaced in
  // one table, so that an element met for the first time costs two lookups.
  struct CacheSlot {
    enum Kind : uint8_t { None, Standalone, Dependent };
    Element result;
    /// The frame the latest replacement of the element in progress has.
    uint32_t latestFrame = 0;
    /// For a dependent result, the highest frame it depends on.
    uint32_t dependentFrame = 0;
    Kind kind = None;
    /// How many replacements of the element are in progress.
    uint8_t depth = 0;
  };
  /// A replacement in progress.
  struct Frame {
    Key key;
    /// The element's latestFrame before this replacement started.
    uint32_t previousFrame;
    /// The frames whose replacements this one's result depends on.
    llvm::SmallVector<uint32_t, 0> dependencies;
    /// The dependent results to forget when this replacement ends.
    llvm::SmallVector<Key, 0> dependents;
    /// The element's slot, and the cache's size in memory when it was
    /// taken: nothing is erased from the cache, so the slot stays where it
    /// is until the cache grows.
    CacheSlot *slot;
    size_t cacheSize;
  };
  llvm::DenseMap<Key, CacheSlot> cache;
  llvm::SmallVector<Frame> frames;
  bool breakingCycle = false;
  bool (*keptAttr)(mlir::Attribute) = nullptr;

  /// Standalone results met lately, a slot for each key by its address:
  /// most elements an operation holds were replaced before, and a slot is
  /// cheaper to ask than the cache. A slot holds a key only while the
  /// cache's result for it is standalone, and the same result; a standalone
  /// result changes only when a replacement of its element that was in
  /// progress ends (finishReplacement), which updates the slot.
  struct RecentResult {
    Key key;
    Element result;
  };
  std::array<RecentResult, 256> recent{};
  RecentResult &recentSlotOf(const Key &key) {
    uintptr_t address = reinterpret_cast<uintptr_t>(key.first.getOpaqueValue());
    return recent[((address >> 4) ^ key.second) % recent.size()];
  }
};

} // namespace V

#endif // ZADO_SUPPORT_CONTEXTUALATTRTYPEREPLACER_H
