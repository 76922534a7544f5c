//===- ElementMemo.cpp - Ids of element memos -----------------------------===//
//
// The ids live in one place, so that no two memos of the process share one
// whichever library holds them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/ElementMemo.h"

#include <atomic>

uint64_t V::takeElementMemoId() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}
