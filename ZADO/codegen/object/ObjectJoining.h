//===- ObjectJoining.h - Joining relocatable ELF objects --------*- C++ -*-===//

#ifndef ZADO_CODEGEN_OBJECT_OBJECTJOINING_H
#define ZADO_CODEGEN_OBJECT_OBJECTJOINING_H

#include "ZADO/support/async/Buffer.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringMap.h"

#include <optional>

namespace V::ZADO {

/// One relocatable object made of the relocatable ELF \p objects (pieces of
/// one module, generated for one target), in-process: their sections joined
/// by name and kind in order, one definition of each global symbol, and the
/// symbols named in \p localNames (all defined) made local. Nothing when the
/// objects hold what this join does not handle; `lld -r` joins those.
std::optional<RCRef<Buffer>>
joinRelocatableObjects(llvm::ArrayRef<RCRef<Buffer>> objects,
                       const llvm::StringMap<uint64_t> &localNames);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_OBJECT_OBJECTJOINING_H
