//===- KindSlots.h - Answers kept by kind of operation --------*- C++ -*-===//
//
// Many walks ask of each operation something that depends on its kind alone
// (an interface, a dialect, a case of a classification), and asking means a
// search of the kind's interfaces or a chain of tests. A body holds a few
// kinds over and over: the answers for the kinds met lately stand in a slot
// each, chosen by the address of the kind's name, which is cheaper to ask
// than a map and needs no hashing.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_KINDSLOTS_H
#define ZADO_SUPPORT_IR_KINDSLOTS_H

#include "mlir/IR/OperationSupport.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace V {

/// The answer of type \p ValueT for each of the kinds met lately, among
/// \p SlotCount slots. Only for answers that depend on the kind alone.
template <typename ValueT, size_t SlotCount = 32> class KindSlots {
public:
  /// The answer for \p name: the one in its slot, or else \p compute(),
  /// which then takes the slot.
  template <typename ComputeFn>
  const ValueT &get(mlir::OperationName name, ComputeFn compute) {
    const void *key = name.getAsOpaquePointer();
    Slot &slot = slots[(reinterpret_cast<uintptr_t>(key) >> 4) % SlotCount];
    if (slot.name != key) {
      slot.name = key;
      slot.value = compute();
    }
    return slot.value;
  }

private:
  struct Slot {
    const void *name = nullptr;
    ValueT value{};
  };
  std::array<Slot, SlotCount> slots{};
};

} // namespace V

#endif // ZADO_SUPPORT_IR_KINDSLOTS_H
