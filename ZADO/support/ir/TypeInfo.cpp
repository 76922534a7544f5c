//===- TypeInfo.cpp - Process-wide ids of type-erased types --------------===//

#include "ZADO/support/ir/TypeInfo.h"

#include "ZADO/support/globals/Globals.h"

#include "llvm/Support/ErrorHandling.h"

#include <cstdlib>
#include <cstring>

using namespace V;
using namespace V::Detail;

// Hands out consecutive 16-bit ids for type names and keeps a destroy function beside each.
// getOrRegister looks a name up and calls appendEntry for a new one, taking nameMutex before
// entriesMutex. appendEntry publishes the count and the generation in one atomic word, which
// getEntry loads to choose the array it indexes. replaceAll is a separate string helper.
TypeInfoTable *TypeInfoTable::create() {
  auto *table = new TypeInfoTable();
  auto *first =
      static_cast<Entry *>(std::malloc(InitialCapacity * sizeof(Entry)));
  if (!first)
    llvm::report_bad_alloc_error("type-info table");
  table->entryArrays[0] = {first, InitialCapacity};
  return table;
}

TypeInfoTable::~TypeInfoTable() {
  for (EntryArray &array : entryArrays)
    std::free(array.entries);
}

uint16_t TypeInfoTable::getOrRegister(llvm::StringRef name,
                                      TypeDestroyFn destroy) {
  // Held across the lookup and the append, so two threads bringing the same new name cannot each
  // give it an id.
  std::lock_guard<std::mutex> lock(nameMutex);
  auto it = names.find(name);
  if (it != names.end())
    return it->second;
  uint16_t id = appendEntry(name, destroy);
  names.try_emplace(name, id);
  return id;
}

uint16_t TypeInfoTable::appendEntry(llvm::StringRef name,
                                    TypeDestroyFn destroy) {
  std::lock_guard<std::mutex> lock(entriesMutex);
  uint64_t word = generationAndCount.load(std::memory_order_relaxed);
  uint32_t generation = static_cast<uint32_t>(word & 0xFFFFFFFFu);
  uint32_t count = static_cast<uint32_t>(word >> 32);
  // The count becomes the new id, so the last one handed out is 0xFFFE.
  if (count >= UnfetchedTypeInfoId)
    llvm::report_fatal_error("type-info table: too many type ids");

  EntryArray &current = entryArrays[generation];
  Entry entry{name.size(), name.data(), destroy};
  if (count < current.capacity) {
    current.entries[count] = entry;
  } else {
    if (generation + 1 >= NumGenerations)
      llvm::report_fatal_error("type-info table: too many generations");
    size_t capacity = current.capacity * 2;
    auto *grown = static_cast<Entry *>(std::malloc(capacity * sizeof(Entry)));
    if (!grown)
      llvm::report_bad_alloc_error("type-info table");
    // With 64 entries the copy fills slots 0 to 63 of a 128-slot array and the new entry takes
    // slot 64, so an id keeps its index across generations.
    std::memcpy(grown, current.entries, count * sizeof(Entry));
    grown[count] = entry;
    // The old array stays: lock-free readers may still be using it.
    entryArrays[generation + 1] = {grown, capacity};
    ++generation;
  }
  // Pairs with the acquire load in getEntry: a reader that sees the new generation also sees its
  // array filled.
  generationAndCount.store((uint64_t(count + 1) << 32) | generation,
                           std::memory_order_release);
  return static_cast<uint16_t>(count);
}

const TypeInfoTable::Entry &TypeInfoTable::getEntry(uint16_t id) const {
  uint64_t word = generationAndCount.load(std::memory_order_acquire);
  const EntryArray &array = entryArrays[word & 0xFFFFFFFFu];
  return array.entries[id];
}

uint16_t V::lookupTypeInfoId(llvm::StringRef name, TypeDestroyFn destroy) {
  TypeInfoTable *table =
      Globals::getTypeInfoTableSingleton(&TypeInfoTable::create);
  return table->getOrRegister(name, destroy);
}

void V::replaceAll(std::string &text, llvm::StringRef from,
                   llvm::StringRef to) {
  if (from.empty())
    return;
  size_t position = 0;
  while (position < text.size()) {
    position = text.find(from.data(), position, from.size());
    if (position == std::string::npos)
      return;
    text.replace(position, from.size(), to.data(), to.size());
    // Stepping over the inserted text lets replacing "a" by "aa" end.
    position += to.size();
  }
}
