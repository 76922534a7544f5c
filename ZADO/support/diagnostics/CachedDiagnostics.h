//===- CachedDiagnostics.h - Diagnostics stored with cache entries -*- C++ -*-===//
//
// A cached compile step must report on a hit the same diagnostics as the run
// that filled the cache. The step records what its pipeline emits, stores the
// list next to its result and emits it again when the entry is found.
//
// Serialised form (integers 64-bit little-endian): a list is a count and that
// many records; a record is the severity byte, the location printed as an
// attribute, the message, then its notes as a nested list; a string is its
// length, its bytes and one terminating zero byte not counted in the length.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHEDDIAGNOSTICS_H
#define ZADO_SUPPORT_CACHEDDIAGNOSTICS_H

#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/ErrorOr.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Location.h"

#include <string>
#include <vector>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V {

/// A diagnostic reduced to what a cache entry keeps.
struct CachedDiagnostic {
  mlir::Location location;
  mlir::DiagnosticSeverity severity;
  std::string message;
  std::vector<CachedDiagnostic> notes;
};
using CachedDiagnosticList = std::vector<CachedDiagnostic>;

template <> struct AsyncPayloadName<CachedDiagnosticList> {
  static constexpr const char *name = "std::vector<mlir::Diagnostic>";
};

/// Records a copy of \p diagnostic (with its notes) and leaves it unhandled,
/// so that the handlers registered before still show it.
llvm::LogicalResult captureDiagnostic(CachedDiagnosticList &list,
                                      mlir::Diagnostic &diagnostic);

void writeCachedDiagnostics(llvm::raw_ostream &out, const CachedDiagnosticList &list);

/// Reads one list from [cursor, end), advancing the cursor; locations are
/// parsed in \p context. On error nothing read should be used.
ErrorOrSuccess readCachedDiagnostics(const char *&cursor, const char *end,
                                     mlir::MLIRContext *context,
                                     CachedDiagnosticList &out);

/// Emits \p diagnostic through the context's engine as if produced now. MLIR
/// notes cannot carry notes, so nested notes follow their parent in order.
void emitCachedDiagnostic(mlir::MLIRContext *context,
                          const CachedDiagnostic &diagnostic);

} // namespace V

#endif // ZADO_SUPPORT_CACHEDDIAGNOSTICS_H
