//===- TypeInfo.h - Process-wide ids of type-erased types ----------------===//
//
// The compiler and the runtime libraries it loads exchange objects whose
// static type is lost (payloads of asynchronous values, objects kept by the
// process context). They agree on a 16-bit id per type name, handed out in
// order of first registration by one table per process, which also keeps the
// function that destroys an object of the type in place.
//
// Reading an entry takes no lock: entry arrays are never moved or freed, and
// a grown array is complete before the generation index names it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_TYPEINFO_H
#define ZADO_SUPPORT_TYPEINFO_H

#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringRef.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace V {

/// Runs a type's destructor on an object in place.
using TypeDestroyFn = void (*)(void *);

/// The id that call sites keep in their statics until they fetched the real
/// one; never handed out.
constexpr uint16_t UnfetchedTypeInfoId = 0xFFFF;

namespace Detail {

class TypeInfoTable {
public:
  struct Entry {
    /// Not copied: must outlive the process, as string literals do.
    size_t nameLength;
    const char *nameData;
    TypeDestroyFn destroy;

    llvm::StringRef getName() const { return {nameData, nameLength}; }
  };

  static constexpr unsigned NumGenerations = 32;
  static constexpr size_t InitialCapacity = 64;

  /// The factory handed to the process-wide accessor: an empty table whose
  /// first entry array holds 64 entries.
  static TypeInfoTable *create();
  /// Frees every entry array. The process's own table lives as long as the
  /// process, so only tables made apart from it (tests) are ever destroyed.
  ~TypeInfoTable();

  /// The id of \p name, registering it with \p destroy on first use. A name
  /// registered again keeps its first id and destroy function.
  uint16_t getOrRegister(llvm::StringRef name, TypeDestroyFn destroy);
  /// Appends an entry and returns its id (the previous count).
  uint16_t appendEntry(llvm::StringRef name, TypeDestroyFn destroy);

  /// The entry of \p id, read without a lock.
  const Entry &getEntry(uint16_t id) const;
  /// The index of the current entry array.
  uint32_t getGeneration() const {
    return static_cast<uint32_t>(generationAndCount.load() & 0xFFFFFFFFu);
  }
  /// The number of ids handed out.
  uint32_t getCount() const {
    return static_cast<uint32_t>(generationAndCount.load() >> 32);
  }
  /// The entry array of a generation and its capacity (for inspection).
  std::pair<const Entry *, size_t> getEntryArray(uint32_t generation) const {
    return {entryArrays[generation].entries, entryArrays[generation].capacity};
  }

private:
  TypeInfoTable() = default;

  struct EntryArray {
    Entry *entries = nullptr;
    size_t capacity = 0;
  };

  std::mutex nameMutex;
  llvm::StringMap<uint16_t> names;
  /// Low 32 bits: the current generation; high 32 bits: the count.
  std::atomic<uint64_t> generationAndCount{0};
  std::mutex entriesMutex;
  EntryArray entryArrays[NumGenerations];
};

} // namespace Detail

/// The process-wide id of \p name; registers \p destroy on first use.
uint16_t lookupTypeInfoId(llvm::StringRef name, TypeDestroyFn destroy);

/// The destroy function of T.
template <typename T> void destroyInPlace(void *object) {
  static_cast<T *>(object)->~T();
}

/// Replaces every occurrence of \p from in \p text by \p to, never searching
/// the inserted text again (type names turn "::" into "." with it). An empty
/// \p from changes nothing.
void replaceAll(std::string &text, llvm::StringRef from, llvm::StringRef to);

} // namespace V

#endif // ZADO_SUPPORT_TYPEINFO_H
