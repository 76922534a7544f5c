//===- AttrHandleTable.h - Numbers that stand for attributes ----*- C++ -*-===//
//
// Compile-time memory holds no host pointers: where its bytes must refer to
// an attribute (a literal, a type value), they hold a handle this table hands
// out and reads back. A dialect keeps one table for its context, whose
// workers share it, so the table takes a lock.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_ATTRHANDLETABLE_H
#define ZADO_SUPPORT_IR_ATTRHANDLETABLE_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/DenseMap.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace V {

class AttrHandleTable {
public:
  /// The handle of \p value, from 1 on; a value keeps the handle it was
  /// first given.
  uint64_t getHandle(mlir::TypedAttr value) {
    std::lock_guard<std::mutex> lock(mutex);
    auto [entry, inserted] = handles.try_emplace(value, values.size() + 1);
    if (inserted)
      values.push_back(value);
    return entry->second;
  }

  /// The value of \p handle; null for 0 or a handle never handed out.
  mlir::TypedAttr lookup(uint64_t handle) const {
    std::lock_guard<std::mutex> lock(mutex);
    if (handle == 0 || handle > values.size())
      return {};
    return values[handle - 1];
  }

private:
  mutable std::mutex mutex;
  llvm::DenseMap<mlir::Attribute, uint64_t> handles;
  std::vector<mlir::TypedAttr> values;
};

} // namespace V

#endif // ZADO_SUPPORT_IR_ATTRHANDLETABLE_H
