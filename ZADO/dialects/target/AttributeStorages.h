//===- AttributeStorages.h - Hand-written storage of V attributes -*- C++ -*-===//
//
// The target description compares triples by their normalized text and data
// layouts by their layout string only, and aligned bytes live at their own
// alignment; neither fits the generated storage, so both are written here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_ATTRIBUTESTORAGES_H
#define ZADO_DIALECTS_TARGET_ATTRIBUTESTORAGES_H

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/AttributeSupport.h"
#include "llvm/ADT/Hashing.h"

#include <tuple>

namespace V::detail {

// Uniqued storage for a target description. MLIR looks a key up through hashKey and operator==,
// and calls construct when no equal storage exists, so a new field has to be added to the key, the
// comparison, the hash and the construction together.
struct TargetInfoAttrStorage : public mlir::AttributeStorage {
  using KeyTy = std::tuple<llvm::Triple, llvm::StringRef, llvm::StringRef,
                           DataLayout, llvm::Reloc::Model, int64_t,
                           std::optional<int64_t>, llvm::StringRef, llvm::StringRef>;

  TargetInfoAttrStorage(llvm::Triple triple, llvm::StringRef arch,
                        llvm::StringRef features, DataLayout data_layout,
                        llvm::Reloc::Model relocation_model, int64_t simd_bit_width,
                        std::optional<int64_t> index_bit_width,
                        llvm::StringRef tune_cpu, llvm::StringRef accelerator_arch)
      : triple(std::move(triple)), arch(arch), features(features),
        data_layout(std::move(data_layout)), relocation_model(relocation_model),
        simd_bit_width(simd_bit_width), index_bit_width(index_bit_width),
        tune_cpu(tune_cpu), accelerator_arch(accelerator_arch) {}

  // Equal normalized text is not enough. "x86_64-linux-gnu" normalizes to
  // "x86_64-unknown-linux-gnu", but built without normalization its parsed OS is unknown rather
  // than Linux, so the two stay distinct.
  static bool triplesEqual(const llvm::Triple &lhs, const llvm::Triple &rhs) {
    return llvm::Triple::normalize(lhs.str()) == llvm::Triple::normalize(rhs.str()) &&
           lhs.getArch() == rhs.getArch() && lhs.getSubArch() == rhs.getSubArch() &&
           lhs.getVendor() == rhs.getVendor() && lhs.getOS() == rhs.getOS() &&
           lhs.getEnvironment() == rhs.getEnvironment() &&
           lhs.getObjectFormat() == rhs.getObjectFormat();
  }

  bool operator==(const KeyTy &key) const {
    return triplesEqual(triple, std::get<0>(key)) && arch == std::get<1>(key) &&
           features == std::get<2>(key) && data_layout == std::get<3>(key) &&
           relocation_model == std::get<4>(key) &&
           simd_bit_width == std::get<5>(key) &&
           index_bit_width == std::get<6>(key) && tune_cpu == std::get<7>(key) &&
           accelerator_arch == std::get<8>(key);
  }

  // Keys that compare equal must hash alike. Hashing the normalized triple text satisfies this
  // because triplesEqual requires that text to match; the extra component checks merely separate
  // keys that share a hash.
  static llvm::hash_code hashKey(const KeyTy &key) {
    const std::optional<int64_t> &index = std::get<6>(key);
    return llvm::hash_combine(
        llvm::Triple::normalize(std::get<0>(key).str()), std::get<1>(key),
        std::get<2>(key), std::get<3>(key).getLayoutString(),
        static_cast<int>(std::get<4>(key)), std::get<5>(key), index.has_value(),
        index.value_or(0), std::get<7>(key), std::get<8>(key));
  }

  static TargetInfoAttrStorage *
  construct(mlir::AttributeStorageAllocator &allocator, KeyTy &&key) {
    // The strings in the key refer to the caller's memory, so they are copied into the allocator,
    // which lives as long as the uniqued attribute. The triple and data layout are moved out of
    // the key, which must not be read for them afterwards.
    return new (allocator.allocate<TargetInfoAttrStorage>()) TargetInfoAttrStorage(
        std::move(std::get<0>(key)), allocator.copyInto(std::get<1>(key)),
        allocator.copyInto(std::get<2>(key)), std::move(std::get<3>(key)),
        std::get<4>(key), std::get<5>(key), std::get<6>(key),
        allocator.copyInto(std::get<7>(key)), allocator.copyInto(std::get<8>(key)));
  }

  llvm::Triple triple;
  // This and the other StringRef members point into allocator memory once built by construct; the
  // storage does not own them itself.
  llvm::StringRef arch;
  llvm::StringRef features;
  DataLayout data_layout;
  llvm::Reloc::Model relocation_model;
  int64_t simd_bit_width;
  // Absence is a distinct state and not a synonym for zero.
  std::optional<int64_t> index_bit_width;
  llvm::StringRef tune_cpu;
  llvm::StringRef accelerator_arch;
};

// Uniques a byte buffer together with its alignment, so equal bytes with different alignments are
// separate attributes.
struct AlignedBytesAttrStorage : public mlir::AttributeStorage {
  using KeyTy = std::tuple<llvm::ArrayRef<char>, uint64_t>;

  AlignedBytesAttrStorage(llvm::ArrayRef<char> data, uint64_t align)
      : data(data), align(align) {}

  bool operator==(const KeyTy &key) const {
    // Compares the contents of the buffers and not their addresses, which lets a key over
    // temporary memory find existing storage.
    return data == std::get<0>(key) && align == std::get<1>(key);
  }
  static llvm::hash_code hashKey(const KeyTy &key) {
    return llvm::hash_combine(llvm::hash_combine_range(std::get<0>(key)),
                              std::get<1>(key));
  }
  static AlignedBytesAttrStorage *
  construct(mlir::AttributeStorageAllocator &allocator, KeyTy &&key) {
    // The allocator's plain copyInto would align the bytes for char alone, so the requested
    // alignment is passed to the copy as well as kept in the storage.
    return new (allocator.allocate<AlignedBytesAttrStorage>()) AlignedBytesAttrStorage(
        copyBytesAligned(allocator, std::get<0>(key), std::get<1>(key)),
        std::get<1>(key));
  }

  llvm::ArrayRef<char> data;
  uint64_t align;
};

} // namespace V::detail

#endif // ZADO_DIALECTS_TARGET_ATTRIBUTESTORAGES_H
