//===- IRUtils.h - IR utilities for symbols, names, walks and checks ------===//
//
// Small MLIR-level helpers that the front end, the passes, the driver and the
// diagnostics share: symbol references as text, free symbol names, C
// identifier checks, a walk with separate callbacks for operations, regions
// and blocks, operand type checks and byte blobs as resource attributes.
// Call-site locations and the frame callbacks that report along them live in
// CallSiteFrames.h.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IRUTILS_H
#define ZADO_SUPPORT_IRUTILS_H

#include "ZADO/support/ir/AttributeVisits.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/Visitors.h"
#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <functional>
#include <string>

namespace mlir {
class AttrTypeReplacer;
class Attribute;
class Block;
class MLIRContext;
class Operation;
class Region;
class SymbolRefAttr;
class SymbolTable;
class Type;
class TypeRange;
} // namespace mlir

namespace V {

/// "root" or "root::nested1::nested2".
std::string stringifySymbolRef(mlir::SymbolRefAttr ref);

/// \p base when \p table has no such symbol; otherwise the first free
/// base_N, trying the caller's counter and incrementing it on every try.
std::string uniqueSymbolName(llvm::StringRef base, mlir::SymbolTable &table,
                             unsigned &counter);

bool isValidCIdentifier(llvm::StringRef text);

/// A walk with one optional callback each for operations, regions and
/// blocks. A callback may erase the element it is given; skip leaves out the
/// element's children only.
struct IRWalker {
  std::function<mlir::WalkResult(mlir::Operation *)> onOperation;
  std::function<mlir::WalkResult(mlir::Region *)> onRegion;
  std::function<mlir::WalkResult(mlir::Block *)> onBlock;

  mlir::WalkResult walk(mlir::Region &region) const;
  mlir::WalkResult walk(mlir::Block &block) const;
  mlir::WalkResult walk(mlir::Operation *op) const;
};

/// The attributes of \p op, inherent and discardable, in the order of its
/// attribute dictionary (by name). For an operation with properties,
/// `getAttrDictionary` builds and uniques a new dictionary on every call;
/// walks that only look at the attributes take them from here.
void getOrderedAttributes(mlir::Operation *op,
                          llvm::SmallVectorImpl<mlir::NamedAttribute> &out);

/// Sets each attribute of \p op to what \p replace makes of it, touching only
/// those that change; when \p replace fails (null) for any of them, nothing
/// is changed. The same end as replacing the attribute dictionary, without
/// making it.
mlir::LogicalResult
replaceAttributesOf(mlir::Operation *op,
                    llvm::function_ref<mlir::Attribute(mlir::Attribute)> replace);

/// replaceAttributesOf for a \p replace whose answer depends on the
/// attribute alone: it reports nothing and keeps no record of what it met in
/// which order. The attributes are then taken as \p op holds them, neither
/// gathered nor sorted by name first; the end is the same, since each
/// attribute is set by its own name, and a failure for any of them still
/// changes none.
mlir::LogicalResult replaceAttributesInAnyOrder(
    mlir::Operation *op,
    llvm::function_ref<mlir::Attribute(mlir::Attribute)> replace);

/// replaceAttributesInAnyOrder for a \p replace that moreover keeps nearly
/// every attribute as it is, in a walk over many operations: the inherent
/// attributes are read through \p reader, without a lookup by name for
/// each, and only an operation where one of them changes is asked for them
/// by name, to set them. Each attribute is still given to \p replace once.
mlir::LogicalResult replaceAttributesInAnyOrder(
    mlir::Operation *op,
    llvm::function_ref<mlir::Attribute(mlir::Attribute)> replace,
    InherentAttributeReader &reader);

/// For each kind of registered operation with properties, the last one
/// whose inherent attributes a replacement of elements kept as they were.
/// Operations of one kind with equal properties hold the same inherent
/// attributes (properties compare member by member, as CSE compares them),
/// so a replacer whose rules answer by the element alone keeps those of a
/// later one with equal properties too, without being asked: the loads,
/// stores and stack allocations of a function are mostly alike, and reading
/// each inherent attribute by its name costs more than comparing them. An
/// operation it keeps is forgotten before it is erased. It also holds the
/// last operation position that the replacement kept.
class KeptPropertiesMemo {
public:
  bool matchesKept(mlir::Operation *op) const {
    return kept.matchesRecorded(op);
  }
  void keep(mlir::Operation *op) { kept.record(op); }
  void forget(mlir::Operation *op) { kept.forget(op); }

  /// Uniqued in the context, it outlives the operations that held it.
  mlir::Attribute lastKeptLoc;

private:
  LastPropertiesOfKind kept;
};

/// Replaces the discardable attributes of \p op alone, with what \p replace
/// makes of each: all of them, or none when it fails for one.
void replaceDiscardableAttributes(
    mlir::Operation *op,
    llvm::function_ref<mlir::Attribute(mlir::Attribute)> replace);

/// `AttrTypeReplacer::replaceElementsIn` and its recursive form, with the
/// attributes replaced one by one (replaceAttributesOf). An attribute or
/// location for which `unchanged` holds is kept without asking the replacer
/// (for elements the caller knows no replacement can match). With
/// `anyAttributeOrder`, for a replacer whose rules are functions of the
/// element alone, the attributes are replaced by replaceAttributesInAnyOrder,
/// and an operation whose properties match \p kept keeps its inherent
/// attributes (the recursive form keeps a memo for its walk). A \p reader,
/// for a replacer that keeps nearly everything, reads the inherent
/// attributes of an operation that \p kept does not hold. A type for which
/// \p unchangedType holds is kept without asking the replacer.
void replaceElementsIn(
    mlir::AttrTypeReplacer &replacer, mlir::Operation *op, bool replaceAttrs,
    bool replaceLocs, bool replaceTypes,
    llvm::function_ref<bool(mlir::Attribute)> unchanged = {},
    bool anyAttributeOrder = false, KeptPropertiesMemo *kept = nullptr,
    InherentAttributeReader *reader = nullptr,
    llvm::function_ref<bool(mlir::Type)> unchangedType = {});
void recursivelyReplaceElementsIn(
    mlir::AttrTypeReplacer &replacer, mlir::Operation *op, bool replaceAttrs,
    bool replaceLocs, bool replaceTypes,
    llvm::function_ref<bool(mlir::Attribute)> unchanged = {},
    bool anyAttributeOrder = false);

/// The part of replaceElementsIn after the operation's own attributes and
/// location: the types of \p op's results, then for each argument of each
/// block of its regions its location and its type, in that order, each
/// replaced by what \p replaceLoc (a Location to an Attribute) or
/// \p replaceType gives, and kept where that is null. Inline, for walks
/// that ask it of every operation.
template <typename ReplaceLocFn, typename ReplaceTypeFn>
void replaceValueElementsIn(mlir::Operation *op, bool replaceLocs,
                            bool replaceTypes, ReplaceLocFn replaceLoc,
                            ReplaceTypeFn replaceType) {
  if (replaceTypes)
    for (mlir::OpResult result : op->getResults())
      if (mlir::Type type = replaceType(result.getType()))
        result.setType(type);
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument &arg : block.getArguments()) {
        if (replaceLocs)
          if (mlir::Attribute loc = replaceLoc(arg.getLoc()))
            arg.setLoc(llvm::cast<mlir::LocationAttr>(loc));
        if (replaceTypes)
          if (mlir::Type type = replaceType(arg.getType()))
            arg.setType(type);
      }
}

/// Whether \p attr is of a kind that holds nothing but builtin scalars and a
/// string of no type: a source position, an integer, a float, a unit, a
/// plain string. A replacer whose rules match only other kinds (and no
/// attribute or type in general) keeps such an element as it is: the
/// `unchanged` of replaceElementsIn for it. They are most of what an
/// operation carries, and all but the strings are unique to it, so the
/// replacer's memo would miss on each and walk it for nothing.
bool isPlainBuiltinElement(mlir::Attribute attr);

/// Whether \p attr is a plain builtin element, or a call site or named
/// position built of such alone: as little as a plain element, it holds no
/// attribute or type of a dialect's own. An inlined operation's position is
/// a call site of two file positions, unique to the operation.
bool isPlainSourcePosition(mlir::Attribute attr);

/// Whether the location \p loc is built only of file positions, call sites
/// and names over strings of no type, ending in file positions or an unknown
/// location: nothing in it can hold a type or a dialect's attribute, so a
/// replacement of types or parameters gives it back unchanged. Stricter
/// than isPlainSourcePosition: a file position counts only when its file
/// name has no type either.
bool isTypeFreeLocation(mlir::Attribute loc);

/// Erases \p op, whose results have no uses left, with everything nested in
/// it, innermost operations first. Destroying a block drops the references
/// of every operation nested in it, at any depth, before it destroys the
/// first of them, and each nested block does that again for its own part:
/// a plain erase of a nest N regions deep costs N^2. Here each operation's
/// references are dropped once and each block is empty when destroyed.
void eraseInnermostFirst(mlir::Operation *op);

/// Checks the operands of \p op against \p expected, emitting an operation
/// error at the first mismatch of count or type.
mlir::LogicalResult verifyOperandTypes(mlir::Operation *op,
                                       mlir::TypeRange expected);

/// A dense resource elements attribute (tensor<N x ui8>) holding a copy of
/// \p bytes under \p blobName (made unique by the builtin dialect).
mlir::Attribute createBytesResourceAttr(mlir::MLIRContext *context,
                                        const void *bytes, size_t length,
                                        llvm::StringRef blobName);

} // namespace V

#endif // ZADO_SUPPORT_IRUTILS_H
