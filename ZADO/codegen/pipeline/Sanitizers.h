//===- Sanitizers.h - Sanitizer runtimes of programs run in process -------===//
//
// Sanitized code calls into its runtime from its first instruction, and a
// sanitizer runtime works only when it was loaded as the process started: it
// cannot be added to a running compiler. `zelk run` therefore checks for the
// runtime in its own process before it compiles a sanitized program for the
// JIT, and refuses with a message instead of failing at link or run time.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_SANITIZERS_H
#define ZADO_CODEGEN_PIPELINE_SANITIZERS_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <cstdint>

namespace V::ZADO {

/// Success when every sanitizer in \p sanitizers (address, thread) has its
/// runtime in this process, otherwise an error that says what to do instead.
ErrorOrSuccess checkSanitizerRuntimeInProcess(uint32_t sanitizers);

/// The same check over \p isDefined, which says whether the process defines
/// a symbol.
ErrorOrSuccess
checkSanitizerRuntimeInProcess(uint32_t sanitizers,
                               llvm::function_ref<bool(llvm::StringRef)> isDefined);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_SANITIZERS_H
