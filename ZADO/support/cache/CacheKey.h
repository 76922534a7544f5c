//===- CacheKey.h - Keys of the compilation cache ---------------*- C++ -*-===//
//
// Every cache entry is addressed by 32 lower-case hexadecimal digits: the
// XXH3-128 digest of the key material that a compile step assembles from
// everything its result depends on. The compiler's version is not part of
// the key; it names the directory that holds the entries.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHEKEY_H
#define ZADO_SUPPORT_CACHEKEY_H

#include "ZADO/support/async/Buffer.h"
#include "ZADO/support/cache/CacheDigest.h"

#include "llvm/Support/LogicalResult.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <string>
#include "llvm/ADT/ArrayRef.h"

namespace mlir {
class Operation;
} // namespace mlir

namespace V {

/// The key of \p material.
std::string computeCacheKey(const RCRef<Buffer> &material);

/// Writes \p op as MLIR bytecode with the producer "MLIR23.0.0git".
llvm::LogicalResult writeModuleBytecode(mlir::Operation *op,
                                        llvm::raw_ostream &out);

/// Writes what a key needs of \p op: a digest of everything its bytecode
/// holds (operations, attributes, properties, types, locations, values and
/// their use-list orders), made in one walk without writing the bytecode,
/// so that two operations give the same bytes only when they are the same
/// IR. Writes the bytecode itself where the digest cannot stand for it (a
/// dialect resource, a recursive type); failure when that cannot be
/// written either.
llvm::LogicalResult writeModuleKey(mlir::Operation *op, llvm::raw_ostream &out);

} // namespace V

#endif // ZADO_SUPPORT_CACHEKEY_H
