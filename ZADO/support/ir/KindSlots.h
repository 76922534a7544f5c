//===- KindSlots.h - Answers kept by kind of operation --------*- C++ -*-===//
//
// Many walks ask of each operation something that depends on its kind alone
// (an interface, a dialect, a case of a classification), and asking means a
// search of the kind's interfaces or a chain of tests. A body holds a few
// kinds over and over: the answers for the kinds met lately stand in a slot
// each, chosen by the address of the kind's name, which is cheaper to ask
// than a map and needs no hashing. The same holds of uniqued types and
// attributes, which neighbouring operations repeat: AddressSlots keeps
// answers by any address that stays that of one thing.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_KINDSLOTS_H
#define ZADO_SUPPORT_IR_KINDSLOTS_H

#include "mlir/IR/OperationSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace V {

/// The answer of type \p ValueT for each of the addresses met lately, among
/// \p SlotCount slots. Only for answers that depend on what is at the
/// address alone, for as long as the slots live.
template <typename ValueT, size_t SlotCount> class AddressSlots {
public:
  /// The answer for \p key: the one in its slot, or else \p compute(),
  /// which then takes the slot (a slot is taken only once its answer is
  /// known, so \p compute may ask for others).
  template <typename ComputeFn>
  const ValueT &get(const void *key, ComputeFn compute) {
    Slot &slot = slots[(reinterpret_cast<uintptr_t>(key) >> 4) % SlotCount];
    if (slot.key != key) {
      ValueT value = compute();
      slot.key = key;
      slot.value = std::move(value);
    }
    return slot.value;
  }

private:
  struct Slot {
    const void *key = nullptr;
    ValueT value{};
  };
  std::array<Slot, SlotCount> slots{};
};

/// The answer of type \p ValueT for each of the kinds met lately, among
/// \p SlotCount slots. Only for answers that depend on the kind alone.
template <typename ValueT, size_t SlotCount = 32> class KindSlots {
public:
  /// The answer for \p name: the one in its slot, or else \p compute(),
  /// which then takes the slot.
  template <typename ComputeFn>
  const ValueT &get(mlir::OperationName name, ComputeFn compute) {
    return slots.get(name.getAsOpaquePointer(), compute);
  }

private:
  AddressSlots<ValueT, SlotCount> slots;
};

} // namespace V

#endif // ZADO_SUPPORT_IR_KINDSLOTS_H
