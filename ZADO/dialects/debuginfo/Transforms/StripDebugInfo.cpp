//===- StripDebugInfo.cpp - The debuginfo-strip pass ----------------------===//
//
// Removes the program's own debug information: all of it, or everything that
// line tables do not need.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/ParallelWork.h"
#include "ZADO/dialects/debuginfo/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Operation.h"

#include "llvm/ADT/DenseMap.h"

#include <memory>

using namespace mlir;
using namespace V::DebugInfo;

namespace V::DebugInfo {
#define GEN_PASS_DEF_DEBUGINFOSTRIP
#include "ZADO/dialects/debuginfo/DebugInfoPasses.h.inc"
} // namespace V::DebugInfo

/// The replacements that strip debug information from attributes and
/// locations. A replacer remembers what it replaced, so each thread that
/// strips keeps its own.
static void addStripReplacements(AttrTypeReplacer &replacer,
                                 bool preserveLineTables) {
  if (preserveLineTables) {
    replacer.addReplacement(
        [](DISubroutineType type) -> std::optional<std::pair<Type, WalkResult>> {
          return std::make_pair(
              Type(DISubroutineType::get(type.getContext(),
                                         llvm::dwarf::DW_CC_normal, {}, {})),
              WalkResult::advance());
        });
    replacer.addReplacement(
        [](DICompileUnitAttr unit)
            -> std::optional<std::pair<Attribute, WalkResult>> {
          if (unit.getEmissionKind() != EmissionKind::Full)
            return std::nullopt;
          return std::make_pair(
              Attribute(DICompileUnitAttr::get(
                  unit.getSourceLanguage(), unit.getFile(),
                  unit.getProducer().getValue(), unit.getIsOptimized(),
                  EmissionKind::LineTablesOnly, unit.getNameTableKind())),
              WalkResult::advance());
        });
  } else {
    replacer.addReplacement(
        [](FusedLoc fused) -> std::optional<std::pair<Attribute, WalkResult>> {
          if (!isDebugInfoDialectAttr(fused.getMetadata()))
            return std::nullopt;
          Location plain =
              FusedLoc::get(fused.getContext(), fused.getLocations());
          return std::make_pair(Attribute(plain), WalkResult::advance());
        });
  }
}

/// Whether `attr` is of a kind that none of the replacements can match, nor
/// anything in it: a plain source position (V::isPlainSourcePosition: a
/// plain builtin element, or a call site or name built of such alone), or a
/// flat symbol reference, which holds only its name. Each replacement
/// matches a debuginfo element, which neither holds. Inlined code carries a
/// call site of its own at every operation, which the replacer's memo would
/// miss on and walk. Only a call site or a name is asked the longer
/// question: most attributes are neither.
static bool holdsNothingToStrip(Attribute attr) {
  return V::isPlainBuiltinElement(attr) || llvm::isa<FlatSymbolRefAttr>(attr) ||
         (llvm::isa<CallSiteLoc, NameLoc>(attr) &&
          V::isPlainSourcePosition(attr));
}

/// What stripping makes of `loc` when it is a position fused with a debuginfo
/// element alone, or null. Fusing that position with no metadata gives the
/// position itself, which holds nothing more to strip: the replacer's answer,
/// without the replacer's walk. Nearly every operation read from a package
/// has such a location.
static LocationAttr strippedFusedPosition(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  if (!fused || fused.getLocations().size() != 1 ||
      !isDebugInfoDialectAttr(fused.getMetadata()))
    return nullptr;
  LocationAttr position = fused.getLocations().front();
  if (llvm::isa<FusedLoc>(position) || !holdsNothingToStrip(position))
    return nullptr;
  return position;
}

namespace {
/// What one thread strips with: the replacer, for each kind of operation
/// with properties the last one stripped, and the reader of the inherent
/// attributes (stripping keeps nearly all of them).
struct Stripper {
  explicit Stripper(bool preserveLineTables)
      : stripsFusedPositions(!preserveLineTables) {
    addStripReplacements(replacer, preserveLineTables);
  }

  /// Strips the location of `op` and of its blocks' arguments where they are
  /// fused positions (strippedFusedPosition).
  void stripFusedPositions(Operation *op) {
    if (!stripsFusedPositions)
      return;
    if (LocationAttr position = strippedFusedPosition(op->getLoc()))
      op->setLoc(position);
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          if (LocationAttr position = strippedFusedPosition(arg.getLoc()))
            arg.setLoc(position);
  }

  /// Whether stripping keeps `attr` as it is: the replacer keeps it, or it
  /// holds nothing to strip. The attributes met lately that the replacer
  /// kept stand in a slot each, by their address: neighbouring operations
  /// repeat a few attributes, and a slot is cheaper to ask than the
  /// replacer's memo.
  bool keeps(Attribute attr) {
    const void *address = attr.getAsOpaquePointer();
    if (keptLately.contains(address) || holdsNothingToStrip(attr))
      return true;
    if (!holdsNoDebugInfo(attr) && replacer.replace(attr) != attr)
      return false;
    keptLately.note(address);
    return true;
  }

  /// Whether nothing in `element`, itself included, is an element of the
  /// debuginfo dialect. Every rule matches such an element alone (a
  /// location fused with debuginfo metadata holds that metadata), so the
  /// replacer keeps an element that holds none. Telling so walks what the
  /// element holds once per worker, as the replacer would, without its
  /// rules and rebuilding; the replacer decides every other element.
  template <typename AttrOrType>
  bool holdsNoDebugInfo(AttrOrType element) {
    const void *address = element.getAsOpaquePointer();
    // The elements found free lately stand in a slot each, cheaper to ask
    // than the table: a few types and names recur throughout.
    if (freeLately.contains(address) || holdsNothingBuiltin(element))
      return true;
    auto [entry, fresh] = debugInfoFree.try_emplace(address, Walking);
    if (!fresh) {
      if (entry->second != Free)
        return false;
      freeLately.note(address);
      return true;
    }
    bool free = !llvm::isa<DebugInfoDialect>(element.getDialect());
    if (free)
      element.walkImmediateSubElements(
          [&](Attribute sub) { free = free && holdsNoDebugInfo(sub); },
          [&](Type sub) { free = free && holdsNoDebugInfo(sub); });
    // The entry may have moved while the walk added others. An element met
    // again while it is walked (a recursive type) is not counted as free,
    // nor is anything around it.
    debugInfoFree[address] = free ? Free : Held;
    if (free)
      freeLately.note(address);
    return free;
  }

  /// Builtin kinds that hold no element of another dialect.
  static bool holdsNothingBuiltin(Attribute attr) {
    return V::isPlainBuiltinElement(attr);
  }
  static bool holdsNothingBuiltin(Type type) {
    return llvm::isa<IntegerType, IndexType, FloatType, NoneType>(type);
  }

  /// Whether the fused locations of debug information are stripped: not
  /// when line tables are kept.
  bool stripsFusedPositions;
  AttrTypeReplacer replacer;
  V::LastPropertiesOfKind lastWithProperties;
  V::InherentAttributeReader inherentReader;
  V::RecentElements keptLately;
  V::RecentElements freeLately;
  /// What holdsNoDebugInfo has told of the elements it met.
  enum DebugInfoState : uint8_t { Walking, Free, Held };
  llvm::DenseMap<const void *, DebugInfoState> debugInfoFree;
};
} // namespace

/// Whether `op`'s inherent attributes need no stripping: its properties
/// equal those of the last operation of its kind stripped. Stripping leaves
/// nothing a rule changes again (a plain fused location, a line-table unit,
/// a bare subroutine type), and the rules answer by the element alone, so
/// equal properties after stripping hold nothing left to strip. Properties
/// compare member by member, as CSE compares them.
static bool holdsStrippedProperties(Stripper &stripper, Operation *op) {
  if (op->getPropertiesStorageSize() == 0 || !op->getName().isRegistered())
    return false;
  return stripper.lastWithProperties.equalsLast(op);
}

/// Strips `root` and what it holds. With `isolated`, an operation below the
/// root that is isolated from above is not entered but added to it.
static void stripOperations(Operation *root, Stripper &stripper,
                            SmallVectorImpl<Operation *> *isolated) {
  AttrTypeReplacer &replacer = stripper.replacer;
  // Every operation is visited: in line, rather than through the walk's
  // callback. An operation erased here is skipped, as the walk allows.
  auto strip = [&](Operation *nested) {
    Dialect *dialect = nested->getName().getDialect();
    if (dialect && llvm::isa<DebugInfoDialect>(dialect)) {
      nested->erase();
      return WalkResult::skip();
    }
    if (isolated && nested != root &&
        nested->hasTrait<OpTrait::IsIsolatedFromAbove>()) {
      isolated->push_back(nested);
      return WalkResult::skip();
    }
    stripper.stripFusedPositions(nested);
    // Each rule's answer depends on the element alone: the attributes are
    // taken in the order the operation holds them.
    bool inherentStripped = holdsStrippedProperties(stripper, nested);
    // Its discardable attributes are stripped as the replacement of all
    // its attributes would: each set by its own name, none when one fails.
    auto keeps = [&](Attribute value) { return stripper.keeps(value); };
    if (inherentStripped)
      V::replaceDiscardableAttributes(nested, [&](Attribute value) {
        return keeps(value) ? value : replacer.replace(value);
      });
    V::replaceElementsIn(replacer, nested, /*replaceAttrs=*/!inherentStripped,
                         /*replaceLocs=*/true, /*replaceTypes=*/false, keeps,
                         /*anyAttributeOrder=*/true, /*kept=*/nullptr,
                         &stripper.inherentReader);
    return WalkResult::advance();
  };
  V::walkInLine<WalkOrder::PreOrder>(root, strip);
}

void V::DebugInfo::stripDebugInfo(Operation *op, bool preserveLineTables) {
  // What an operation becomes depends on that operation alone, and an
  // operation isolated from above shares no value with the rest: the
  // isolated operations are stripped on the context's threads. A replacer's
  // memo answers by the element alone, so each worker keeps one from one
  // operation to the next: the types and attributes that functions share are
  // walked once per worker, not once per function.
  Stripper stripper(preserveLineTables);
  SmallVector<Operation *> isolated;
  stripOperations(op, stripper, &isolated);
  V::forEachWithWorkerState<std::unique_ptr<Stripper>>(
      op->getContext(), isolated.size(),
      [&] { return std::make_unique<Stripper>(preserveLineTables); },
      [&](size_t index, std::unique_ptr<Stripper> &own) {
        stripOperations(isolated[index], *own, nullptr);
      },
      /*held=*/nullptr,
      [&](size_t workers) {
        return V::orderLargeOperationsFirst(workers, isolated);
      });
}

namespace {
struct DebugInfoStrip
    : public V::DebugInfo::impl::DebugInfoStripBase<DebugInfoStrip> {
  using DebugInfoStripBase::DebugInfoStripBase;
  void runOnOperation() override {
    stripDebugInfo(getOperation(), preserveLineTables);
  }
};
} // namespace

std::unique_ptr<Pass> V::DebugInfo::createDebugInfoStripPass() {
  return std::make_unique<DebugInfoStrip>();
}

std::unique_ptr<Pass>
V::DebugInfo::createDebugInfoStripPass(bool preserveLineTables) {
  DebugInfoStripOptions options;
  options.preserveLineTables = preserveLineTables;
  return std::make_unique<DebugInfoStrip>(options);
}
