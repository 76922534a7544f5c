//===- DataLayout.h - Parsed LLVM data-layout strings ----------*- C++ -*-===//
//
// A small parsed form of an LLVM data-layout string, so that sizes and
// alignments of types can be answered for a target without an LLVM target
// machine. The layout string alone decides identity: it is what LLVM receives.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_DATALAYOUT_H
#define ZADO_DIALECTS_TARGET_DATALAYOUT_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <string>

namespace V {

/// The ABI alignment, in bytes, of scalars or vectors of one bit width.
struct AlignmentEntry {
  int32_t bitWidth;
  uint32_t abiAlignment;
};

/// The size in bits and ABI alignment in bytes of pointers of one address space.
struct PointerSpec {
  uint32_t sizeInBits = 0;
  uint32_t abiAlignment = 0;
};

class DataLayout {
public:
  /// Address spaces index the pointer table directly, so a layout string may
  /// only name address spaces below this bound.
  static constexpr uint32_t kMaxAddressSpaces = 1u << 16;

  /// The starting values with an empty layout string (LLVM's default layout).
  DataLayout() : DataLayout(llvm::StringRef()) {}
  /// The starting values, holding \p layout as the layout string.
  explicit DataLayout(llvm::StringRef layout);

  /// Parses an LLVM data-layout string; the error is a static message.
  static ErrorOr<DataLayout> parse(llvm::StringRef layout);

  /// ABI alignment in bytes of an integer of \p bitWidth bits: the first entry
  /// at least that wide, else the widest entry.
  uint32_t getIntegerAlignment(uint32_t bitWidth) const;
  /// ABI alignment in bytes of a float of \p bitWidth bits: the exact entry,
  /// else the byte count rounded up to a power of two (0 for width 0).
  uint32_t getFloatAlignment(uint32_t bitWidth) const;

  llvm::StringRef getLayoutString() const { return layoutString; }

  bool operator==(const DataLayout &other) const {
    return layoutString == other.layoutString;
  }
  bool operator!=(const DataLayout &other) const { return !(*this == other); }

  llvm::SmallVector<AlignmentEntry, 6> integerAlignments;
  llvm::SmallVector<AlignmentEntry, 6> floatAlignments;
  llvm::SmallVector<AlignmentEntry, 6> vectorAlignments;
  int32_t allocaAddressSpace = 0;
  bool littleEndian = true;
  std::string layoutString;
  llvm::SmallVector<PointerSpec, 16> pointerSpecs;
};

} // namespace V

#endif // ZADO_DIALECTS_TARGET_DATALAYOUT_H
