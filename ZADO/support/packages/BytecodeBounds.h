//===- BytecodeBounds.h - Counts in MLIR bytecode checked against its size ===//
//
// MLIR's bytecode reader sizes vectors and creates regions, blocks, results,
// operands and successors from the counts a file claims, before it reads the
// elements they count: a crafted count of a few bytes makes it allocate
// gigabytes. Every such element takes at least one byte of the file, so a
// count larger than what is left of its section cannot be true. This walks
// the structure of the bytecode, element by element, before MLIR sees it,
// and refuses any count the bytes cannot hold, in the builtin dialect's own
// attribute and type entries too, whose reader sizes lists the same way.
// What it does not walk is what another dialect encodes inside one
// attribute, type or property: their readers check their own counts.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BYTECODEBOUNDS_H
#define ZADO_SUPPORT_BYTECODEBOUNDS_H

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace V {

/// A count the walk read: where its varint starts (from the start of the
/// bytecode), how many bytes it takes, what it counts ("regions", "blocks",
/// ...), whether the varint's low bit is a flag rather than part of the
/// count, and how many bytes its elements have to themselves.
struct BytecodeCount {
  size_t offset;
  unsigned width;
  llvm::StringRef counts;
  bool flagged;
  size_t left;
};

/// Walks the MLIR bytecode \p bytecode (the same bytes, at the same address,
/// as MLIR's reader will get: padding for alignment depends on it) and
/// checks each count against the bytes left for its elements. The reason
/// the bytes are refused, or nothing when every count holds. \p onCount, if
/// given, sees each count the walk read.
std::optional<std::string>
verifyBytecodeBounds(llvm::ArrayRef<uint8_t> bytecode,
                     llvm::function_ref<void(const BytecodeCount &)> onCount =
                         nullptr);

} // namespace V

#endif // ZADO_SUPPORT_BYTECODEBOUNDS_H
