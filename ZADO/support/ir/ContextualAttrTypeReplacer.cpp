//===- ContextualAttrTypeReplacer.cpp - Per-context replacement ----------===//

#include "ZADO/support/ir/ContextualAttrTypeReplacer.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Operation.h"

using namespace V;

// A small program's conversion replaces one to four thousand elements: the
// cache starts at that size rather than growing up to it, rehashing on the
// way, and is less crowded while it is filled.
ContextualAttrTypeReplacer::ContextualAttrTypeReplacer() {
  cache.reserve(2048);
}

// Rules are appended and later asked from the newest to the oldest, so a later rule takes
// precedence. Results already cached are not revisited, so the rules of a context have to be added
// before its first replacement.
void ContextualAttrTypeReplacer::addReplacement(AttrReplaceFn fn,
                                                uint64_t context) {
  attrReplacements[context].push_back(std::move(fn));
}

void ContextualAttrTypeReplacer::addReplacement(TypeReplaceFn fn,
                                                uint64_t context) {
  typeReplacements[context].push_back(std::move(fn));
}

void ContextualAttrTypeReplacer::addCycleBreaker(TypeCycleBreakerFn fn,
                                                 uint64_t context) {
  typeCycleBreakers[context].push_back(std::move(fn));
}

// Asks the breakers of the key's context, newest first. An empty answer means that none of them
// handled the element; lookupOrStart then starts a further, nested replacement of it.
std::optional<ContextualAttrTypeReplacer::Element>
ContextualAttrTypeReplacer::breakCycle(const Key &key) {
  auto [element, context] = key;
  if (auto type = llvm::dyn_cast<mlir::Type>(element)) {
    auto it = typeCycleBreakers.find(context);
    if (it == typeCycleBreakers.end())
      return std::nullopt;
    for (const TypeCycleBreakerFn &fn : llvm::reverse(it->second))
      if (std::optional<mlir::Type> placeholder = fn(type))
        return Element(*placeholder);
    return std::nullopt;
  }
  auto attr = llvm::cast<mlir::Attribute>(element);
  auto it = attrCycleBreakers.find(context);
  if (it == attrCycleBreakers.end())
    return std::nullopt;
  for (const AttrCycleBreakerFn &fn : llvm::reverse(it->second))
    if (std::optional<mlir::Attribute> placeholder = fn(attr))
      return Element(*placeholder);
  return std::nullopt;
}

std::optional<ContextualAttrTypeReplacer::Element>
ContextualAttrTypeReplacer::lookupOrStart(const Key &key) {
  assert(!breakingCycle && "a cycle breaker asked for a replacement");
  // The recent table is direct-mapped: an attribute at address 0x1230 in context 1 uses slot
  // (0x123 ^ 1) % 256 = 0x22. Keys that share a slot overwrite each other, so the stored key has
  // to be compared.
  RecentResult &recentSlot = recentSlotOf(key);
  if (recentSlot.key == key)
    return recentSlot.result;
  // Inserts an empty slot on a first meeting. The reference is used again after breakCycle, so a
  // breaker must not call replace: that could grow the cache and move the slot.
  CacheSlot &slot = cache[key];
  if (slot.kind == CacheSlot::Standalone) {
    recentSlot = {key, slot.result};
    return slot.result;
  }
  if (slot.kind == CacheSlot::Dependent) {
    // Whoever uses a dependent result depends on the same frame. There is a frame to record this
    // in, because a dependent result is forgotten when the frame it depends on ends.
    frames.back().dependencies.push_back(slot.dependentFrame);
    return slot.result;
  }
  if (slot.depth) {
    // The element is met again while it is being replaced: its cycle
    // breaker may give a placeholder, valid while that replacement lasts.
    breakingCycle = true;
    std::optional<Element> placeholder = breakCycle(key);
    breakingCycle = false;
    if (placeholder) {
      // Further meetings of the element now get this placeholder from the slot, without asking the
      // breaker again, until finishReplacement overwrites it with the real result.
      slot.kind = CacheSlot::Dependent;
      slot.result = *placeholder;
      slot.dependentFrame = slot.latestFrame;
      frames.back().dependencies.push_back(slot.latestFrame);
      return placeholder;
    }
  }
  // The old latestFrame is saved because the same element can be in progress more than once. If it
  // runs in frame 0 and no breaker answers when it is met again in frame 2, frame 3 starts with
  // previousFrame 0 and depth becomes 2; the end of frame 3 restores 0 and 1.
  frames.push_back(
      {key, slot.latestFrame, {}, {}, &slot, cache.getMemorySize()});
  slot.latestFrame = frames.size() - 1;
  ++slot.depth;
  return std::nullopt;
}

// Stores the result of the top frame and pops it. Frames end in the reverse order of their start,
// so the dependencies left after removing the frame's own index are all lower than it.
void ContextualAttrTypeReplacer::finishReplacement(const Key &key,
                                                   Element result) {
  uint32_t own = frames.size() - 1;
  Frame &frame = frames.back();
  // A dependency on itself is settled here: the placeholder stood for the result that is now
  // known.
  llvm::erase(frame.dependencies, own);
  CacheSlot &slot = frame.cacheSize == cache.getMemorySize()
                        ? *frame.slot
                        : cache.find(key)->second;
  slot.result = result;
  // The outermost replacement depends on nothing still in progress.
  if (frame.dependencies.empty() || own == 0) {
    slot.kind = CacheSlot::Standalone;
  } else {
    // The result lasts only until the innermost frame it depends on ends. If frame 3 depends on 0
    // and 1, its result is listed under frame 1 and forgotten when that ends, while frame 2, whose
    // result is built from it, inherits both dependencies.
    uint32_t highest = *llvm::max_element(frame.dependencies);
    slot.kind = CacheSlot::Dependent;
    slot.dependentFrame = highest;
    llvm::append_range(frames[own - 1].dependencies, frame.dependencies);
    frames[highest].dependents.push_back(key);
  }
  RecentResult &recentSlot = recentSlotOf(key);
  // A nested replacement of the same element may have left a standalone result in the recent slot.
  // When this one ends dependent, that entry has to go, or replace would go on answering with it.
  if (slot.kind == CacheSlot::Standalone)
    recentSlot = {key, result};
  else if (recentSlot.key == key)
    recentSlot = {};
  slot.latestFrame = frame.previousFrame;
  --slot.depth;
  // These results were built with this frame's placeholder, so they are computed anew when next
  // met. They are marked None rather than erased, because the slot pointers held by frames rely on
  // nothing leaving the cache.
  for (const Key &dependent : frame.dependents) {
    auto it = cache.find(dependent);
    if (it != cache.end() && it->second.kind == CacheSlot::Dependent)
      it->second.kind = CacheSlot::None;
  }
  frames.pop_back();
}

// Rebuilds the element from its replaced direct sub-elements, recursing through replace. Null
// sub-elements are collected too, since replaceImmediateSubElements matches by position: [A, null,
// B] with A replaced by C becomes [C, null, B]. An element without changes is returned as it is,
// with no new one built.
template <typename T>
T ContextualAttrTypeReplacer::replaceSubElements(T element, uint64_t context) {
  llvm::SmallVector<mlir::Attribute> attrs;
  llvm::SmallVector<mlir::Type> types;
  bool changed = false, failed = false;
  element.walkImmediateSubElements(
      [&](mlir::Attribute sub) {
        // These callbacks cannot stop the walk, so after a failure they skip the remaining
        // sub-elements.
        if (failed)
          return;
        if (!sub || (keptAttr && keptAttr(sub))) {
          attrs.push_back(sub);
          return;
        }
        mlir::Attribute replaced = replace(sub, context);
        if (!replaced) {
          failed = true;
          return;
        }
        changed |= replaced != sub;
        attrs.push_back(replaced);
      },
      [&](mlir::Type sub) {
        if (failed)
          return;
        if (!sub) {
          types.push_back(sub);
          return;
        }
        mlir::Type replaced = replace(sub, context);
        if (!replaced) {
          failed = true;
          return;
        }
        changed |= replaced != sub;
        types.push_back(replaced);
      });
  if (failed)
    return nullptr;
  if (!changed)
    return element;
  return element.replaceImmediateSubElements(attrs, types);
}

// The first rule that answers decides, and older ones are not asked. Its answer is not given to
// the rules again: if A becomes B, only the sub-elements of B are replaced further. Without an
// answer the element itself is kept and its sub-elements are replaced.
template <typename T, typename Fn>
ContextualAttrTypeReplacer::Element
ContextualAttrTypeReplacer::tryReplacements(T element,
                                            llvm::ArrayRef<Fn> functions,
                                            uint64_t context) {
  T result = element;
  mlir::WalkResult walk = mlir::WalkResult::advance();
  for (const Fn &fn : llvm::reverse(functions)) {
    if (auto answer = fn(element)) {
      std::tie(result, walk) = *answer;
      break;
    }
  }
  // A null element stands for failure. It is cached like other results, so a standalone failure is
  // returned again without rerunning the rules.
  if (walk.wasInterrupted() || !result)
    return Element();
  if (walk.wasSkipped())
    return Element(result);
  return Element(replaceSubElements(result, context));
}

// A lookupOrStart that finds nothing has pushed a frame, which finishReplacement must pop on
// failure as well; a return between the two would leave the element marked as in progress.
ContextualAttrTypeReplacer::Element
ContextualAttrTypeReplacer::replaceElement(Element element, uint64_t context) {
  Key key{element, context};
  if (std::optional<Element> known = lookupOrStart(key))
    return *known;

  Element result;
  if (auto type = llvm::dyn_cast<mlir::Type>(element)) {
    // The rules are passed as a view into this map, so a rule must not add others while it runs.
    auto it = typeReplacements.find(context);
    result = tryReplacements<mlir::Type, TypeReplaceFn>(
        type,
        it == typeReplacements.end() ? llvm::ArrayRef<TypeReplaceFn>()
                                     : llvm::ArrayRef<TypeReplaceFn>(it->second),
        context);
  } else {
    auto attr = llvm::cast<mlir::Attribute>(element);
    auto it = attrReplacements.find(context);
    result = tryReplacements<mlir::Attribute, AttrReplaceFn>(
        attr,
        it == attrReplacements.end() ? llvm::ArrayRef<AttrReplaceFn>()
                                     : llvm::ArrayRef<AttrReplaceFn>(it->second),
        context);
  }
  finishReplacement(key, result);
  return result;
}

mlir::Attribute ContextualAttrTypeReplacer::replace(mlir::Attribute attr,
                                                    uint64_t context) {
  // Null must not reach the recent table, whose unused slots hold a null key with context 0 and
  // would match it.
  if (!attr)
    return nullptr;
  // Most elements an operation holds were replaced lately: their slot
  // answers as lookupOrStart would first, without the calls to get there.
  // A kept attribute is never replaced, so never in a slot: the slot is
  // asked first.
  assert(!breakingCycle && "a cycle breaker asked for a replacement");
  Key key{Element(attr), context};
  if (const RecentResult &recentSlot = recentSlotOf(key); recentSlot.key == key)
    return llvm::dyn_cast_if_present<mlir::Attribute>(recentSlot.result);
  if (keptAttr && keptAttr(attr))
    return attr;
  return llvm::dyn_cast_if_present<mlir::Attribute>(
      replaceElement(key.first, context));
}

mlir::Type ContextualAttrTypeReplacer::replace(mlir::Type type,
                                               uint64_t context) {
  if (!type)
    return nullptr;
  assert(!breakingCycle && "a cycle breaker asked for a replacement");
  Key key{Element(type), context};
  if (const RecentResult &recentSlot = recentSlotOf(key); recentSlot.key == key)
    return llvm::dyn_cast_if_present<mlir::Type>(recentSlot.result);
  return llvm::dyn_cast_if_present<mlir::Type>(
      replaceElement(key.first, context));
}

llvm::LogicalResult ContextualAttrTypeReplacer::replaceElementsIn(
    mlir::Operation *op, uint64_t context, bool replaceAttrs, bool replaceLocs,
    bool replaceTypes, llvm::function_ref<bool(mlir::Attribute)> unchanged,
    bool anyAttributeOrder) {
  auto replaceAttr = [&](mlir::Attribute attr) {
    return unchanged && unchanged(attr) ? attr : replace(attr, context);
  };
  if (replaceAttrs &&
      llvm::failed(anyAttributeOrder
                       ? replaceAttributesInAnyOrder(op, replaceAttr)
                       : replaceAttributesOf(op, replaceAttr)))
    return llvm::failure();
  // Block arguments hold only locations and types, so the regions need no visit here.
  if (!replaceLocs && !replaceTypes)
    return llvm::success();

  auto replaceLoc = [&](mlir::Location loc) -> std::optional<mlir::Location> {
    if (unchanged && unchanged(loc))
      return loc;
    // A replacement that is not a location counts as a failure, since mlir::Location cannot hold
    // null or another kind of attribute.
    auto replaced = llvm::dyn_cast_if_present<mlir::LocationAttr>(
        replace(mlir::Attribute(mlir::LocationAttr(loc)), context));
    if (!replaced)
      return std::nullopt;
    return mlir::Location(replaced);
  };

  if (replaceLocs) {
    std::optional<mlir::Location> loc = replaceLoc(op->getLoc());
    if (!loc)
      return llvm::failure();
    if (*loc != op->getLoc())
      op->setLoc(*loc);
  }
  if (replaceTypes) {
    for (mlir::OpResult result : op->getResults()) {
      mlir::Type type = replace(result.getType(), context);
      if (!type)
        return llvm::failure();
      if (type != result.getType())
        result.setType(type);
    }
  }
  // Only the arguments of the operation's own blocks are handled; a caller that wants nested
  // operations converted has to visit them itself.
  for (mlir::Region &region : op->getRegions()) {
    for (mlir::Block &block : region) {
      for (mlir::BlockArgument arg : block.getArguments()) {
        if (replaceLocs) {
          std::optional<mlir::Location> loc = replaceLoc(arg.getLoc());
          if (!loc)
            return llvm::failure();
          if (*loc != arg.getLoc())
            arg.setLoc(*loc);
        }
        if (replaceTypes) {
          mlir::Type type = replace(arg.getType(), context);
          if (!type)
            return llvm::failure();
          if (type != arg.getType())
            arg.setType(type);
        }
      }
    }
  }
  return llvm::success();
}
