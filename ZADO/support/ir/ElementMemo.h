//===- ElementMemo.h - Context-lifetime facts about uniqued elements -*- C++ -*-===//
//
// What a dialect learns of an attribute or a type that depends on the
// element alone (what desugaring makes of it, whether substitution can
// change it) is kept for the life of the context, keyed by the element's
// opaque pointer. Every worker of a parallel pass asks for it many times per
// operation, so the table is split into shards, each behind a reader-writer
// lock: lookups, nearly all of what happens once the table is warm, share
// their shard, and threads asking for different elements rarely meet on
// one lock at all. In front of the shards each thread keeps the answers it
// read last in a small table of its own, so that the elements one worker
// meets again and again cost it no lock: an answer never changes once
// remembered, and every memo is told apart there by an id no other memo of
// the process gets, so an entry can only be read for the memo it came from.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_ELEMENTMEMO_H
#define ZADO_SUPPORT_IR_ELEMENTMEMO_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/DenseMap.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>

namespace V {

/// A new id for an element memo, never given before in this process.
uint64_t takeElementMemoId();

template <typename ValueT> class ElementMemo {
public:
  ElementMemo() : id(takeElementMemoId()) {}
  ElementMemo(const ElementMemo &) = delete;
  ElementMemo &operator=(const ElementMemo &) = delete;

  std::optional<ValueT> lookup(const void *element) const {
    RecentEntry &recent = recentTable()[recentIndex(element)];
    if (recent.owner == id && recent.element == element)
      return recent.value;
    ValueT value;
    {
      const Shard &shard = shardOf(element);
      std::shared_lock<std::shared_mutex> lock(shard.mutex);
      auto it = shard.map.find(element);
      if (it == shard.map.end())
        return std::nullopt;
      value = it->second;
    }
    recent = {id, element, value};
    return value;
  }

  /// Keeps each result unless the element already has one: the first answer
  /// stands, as it would for any later caller.
  void remember(llvm::ArrayRef<std::pair<const void *, ValueT>> results) {
    for (const auto &[element, value] : results) {
      Shard &shard = shardOf(element);
      std::unique_lock<std::shared_mutex> lock(shard.mutex);
      shard.map.try_emplace(element, value);
    }
  }

private:
  /// An answer this thread read, for the memo of id `owner` (0: none).
  struct RecentEntry {
    uint64_t owner;
    const void *element;
    ValueT value;
  };
  static constexpr size_t kRecentEntries = 1024;
  static std::array<RecentEntry, kRecentEntries> &recentTable() {
    static thread_local std::array<RecentEntry, kRecentEntries> table{};
    return table;
  }
  static size_t recentIndex(const void *element) {
    auto bits = reinterpret_cast<uintptr_t>(element);
    return (bits >> 4 ^ bits >> 14) % kRecentEntries;
  }

  static constexpr size_t kShards = 32;
  struct alignas(64) Shard {
    mutable std::shared_mutex mutex;
    llvm::DenseMap<const void *, ValueT> map;
  };

  static size_t shardIndex(const void *element) {
    // Storage is allocated at least 8-aligned; the bits above spread the
    // elements of one allocation burst over the shards.
    auto bits = reinterpret_cast<uintptr_t>(element);
    return (bits >> 4 ^ bits >> 10) % kShards;
  }
  Shard &shardOf(const void *element) { return shards[shardIndex(element)]; }
  const Shard &shardOf(const void *element) const {
    return shards[shardIndex(element)];
  }

  const uint64_t id;
  std::array<Shard, kShards> shards;
};

} // namespace V

#endif // ZADO_SUPPORT_IR_ELEMENTMEMO_H
