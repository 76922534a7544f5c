//===- AttributeVisits.h - An operation's attributes, unsorted --*- C++ -*-===//
//
// Most walks over an operation's attributes take them sorted by name, as the
// attribute dictionary lists them (getOrderedAttributes), because what they
// report or build follows that order. A walk whose answer is the same in any
// order can take them as the operation holds them, without gathering and
// sorting them first.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_ATTRIBUTEVISITS_H
#define ZADO_SUPPORT_IR_ATTRIBUTEVISITS_H

#include "ZADO/support/ir/KindSlots.h"

#include "mlir/IR/Operation.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallVector.h"

#include <array>
#include <cstdint>

namespace V {

/// Whether \p op keeps attributes that no name of its own lists: the
/// properties of an unregistered operation, which forEachAttributeInAnyOrder
/// does not see.
inline bool hasUnnamedProperties(mlir::Operation *op) {
  return op->getPropertiesStorageSize() != 0 && !op->getName().isRegistered();
}

/// Gives \p visit each attribute \p op carries under a name, with the name:
/// its discardable ones, then its inherent ones in the order the operation
/// lists them. Stops as soon as \p visit returns false, and returns false
/// then. The properties of an unregistered operation are not among them
/// (hasUnnamedProperties).
template <typename VisitFn>
bool forEachAttributeInAnyOrder(mlir::Operation *op, VisitFn visit) {
  for (mlir::NamedAttribute attr : op->getRawDictionaryAttrs().getValue())
    if (!visit(attr.getName(), attr.getValue()))
      return false;
  if (op->getPropertiesStorageSize() == 0)
    return true;
  mlir::OperationName opName = op->getName();
  if (!opName.isRegistered())
    return true;
  for (mlir::StringAttr name : opName.getAttributeNames()) {
    std::optional<mlir::Attribute> value =
        opName.getInherentAttr(op, name.getValue());
    if (value && *value && !visit(name, *value))
      return false;
  }
  return true;
}

/// \p op's inherent attributes, null ones among them, into \p values, in
/// no promised order and without their names: read as the bytecode writer
/// of its properties meets them, with no lookup by name (which compares the
/// name with each of the operation's attribute names in turn). False when
/// that writer did not write exactly one attribute for each of the
/// operation's attribute names, or asked for a dialect's version, or the
/// operation has no such writer, or so few names that asking for each is
/// cheaper: the caller then asks for them by name.
bool readInherentAttributes(mlir::Operation *op,
                            llvm::SmallVectorImpl<mlir::Attribute> &values);

/// readInherentAttributes for a walk over many operations: it keeps the
/// bytecode interface's model of the kinds met lately (32 slots, by the
/// operation name's address) instead of looking the interface up in the
/// kind's list for every operation, and so reads through the writer
/// however few names the operation has.
class InherentAttributeReader {
public:
  bool read(mlir::Operation *op,
            llvm::SmallVectorImpl<mlir::Attribute> &values);

private:
  KindSlots<const void *> bytecodeModels;
};

/// Gives \p visit the value of each inherent attribute \p op holds (a
/// registered operation), in no promised order, and stops as soon as
/// \p visit returns false, returning false then. The values are read as
/// readInherentAttributes (or \p reader, for a walk over many operations)
/// reads them where it can; else, and for an operation without properties,
/// whose inherent attributes stand in its dictionary, each is asked for by
/// name.
template <typename VisitFn>
bool forEachInherentAttributeValue(mlir::Operation *op, VisitFn visit,
                                   InherentAttributeReader *reader = nullptr) {
  llvm::SmallVector<mlir::Attribute, 32> inherent;
  if (op->getPropertiesStorageSize() != 0 &&
      (reader ? reader->read(op, inherent)
              : readInherentAttributes(op, inherent))) {
    for (mlir::Attribute value : inherent)
      if (value && !visit(value))
        return false;
    return true;
  }
  mlir::OperationName opName = op->getName();
  for (mlir::StringAttr name : opName.getAttributeNames()) {
    std::optional<mlir::Attribute> value =
        opName.getInherentAttr(op, name.getValue());
    if (value && *value && !visit(*value))
      return false;
  }
  return true;
}

/// forEachAttributeInAnyOrder for a \p visit that needs no names: the
/// inherent attributes are read without lookups by name where
/// readInherentAttributes (or \p reader) can.
template <typename VisitFn>
bool forEachAttributeValueInAnyOrder(mlir::Operation *op, VisitFn visit,
                                     InherentAttributeReader *reader = nullptr) {
  for (mlir::NamedAttribute attr : op->getRawDictionaryAttrs().getValue())
    if (!visit(attr.getValue()))
      return false;
  // An operation without properties, or an unregistered one (whose
  // properties no name lists), has only its discardable attributes to give.
  return op->getPropertiesStorageSize() == 0 ||
         !op->getName().isRegistered() ||
         forEachInherentAttributeValue(op, visit, reader);
}

/// Whether \p holds is true of every attribute \p op carries, asked in any
/// order and stopping at the first for which it is not. False for an
/// operation whose attributes cannot all be seen unsorted
/// (hasUnnamedProperties): the caller then takes them sorted. A walk over
/// many operations passes its \p reader.
template <typename HoldsFn>
bool everyAttributeInAnyOrder(mlir::Operation *op, HoldsFn holds,
                              InherentAttributeReader *reader = nullptr) {
  return !hasUnnamedProperties(op) &&
         forEachAttributeValueInAnyOrder(
             op, [&](mlir::Attribute value) { return holds(value); }, reader);
}

/// The attributes and types a walk met lately, a slot for each by its
/// address among \p NumSlots: the operations of a body mostly repeat the
/// elements of those before them, and a slot is cheaper to ask than a walk's
/// set of the elements it met.
template <size_t NumSlots> class RecentElementSlots {
public:
  /// Whether \p element is in its slot; it is from now.
  bool metLately(const void *element) {
    if (contains(element))
      return true;
    note(element);
    return false;
  }
  /// Whether \p element is in its slot, leaving the slot as it is.
  bool contains(const void *element) const {
    return element && slotOf(element) == element;
  }
  /// Puts \p element in its slot.
  void note(const void *element) { slotOf(element) = element; }

private:
  const void *&slotOf(const void *element) {
    return slots[(reinterpret_cast<uintptr_t>(element) >> 4) % NumSlots];
  }
  const void *slotOf(const void *element) const {
    return slots[(reinterpret_cast<uintptr_t>(element) >> 4) % NumSlots];
  }

  std::array<const void *, NumSlots> slots{};
};

/// The slots of most walks: a body's operations hold more distinct elements
/// between two uses of one than 64 slots keep apart.
using RecentElements = RecentElementSlots<256>;

/// Operations of one kind with equal properties hold the same inherent
/// attributes: a walk that looks into them may pass over an operation whose
/// properties equal those of the last one of its kind it looked into.
/// Properties compare by value, member by member, as CSE compares them;
/// hashing them costs more than looking into them. Only for registered
/// operations with properties.
class LastPropertiesOfKind {
public:
  /// Whether \p op's properties equal those of the last operation of its
  /// kind asked about that did not; if not, \p op becomes that operation.
  bool equalsLast(mlir::Operation *op) {
    mlir::OperationName name = op->getName();
    mlir::Operation *&last = lastOfKind[name.getAsOpaquePointer()];
    if (last && name.compareOpProperties(op->getPropertiesStorage(),
                                         last->getPropertiesStorage()))
      return true;
    last = op;
    return false;
  }

  /// For a walk that chooses which operations count: whether \p op's
  /// properties equal those of the last operation of its kind recorded,
  /// and recording \p op as that operation, which is forgotten before it
  /// is erased.
  bool matchesRecorded(mlir::Operation *op) const {
    mlir::OperationName name = op->getName();
    mlir::Operation *last = lastOfKind.lookup(name.getAsOpaquePointer());
    return last && name.compareOpProperties(op->getPropertiesStorage(),
                                            last->getPropertiesStorage());
  }
  void record(mlir::Operation *op) {
    lastOfKind[op->getName().getAsOpaquePointer()] = op;
  }
  void forget(mlir::Operation *op) {
    auto it = lastOfKind.find(op->getName().getAsOpaquePointer());
    if (it != lastOfKind.end() && it->second == op)
      lastOfKind.erase(it);
  }

private:
  llvm::DenseMap<const void *, mlir::Operation *> lastOfKind;
};

} // namespace V

#endif // ZADO_SUPPORT_IR_ATTRIBUTEVISITS_H
