//===- DiagnosticOutput.h - Driver reporters and JSON diagnostic records --===//
//
// Every command prints its own errors and warnings, and diagnostics about the
// user's source, either as text or as one-line JSON records, chosen per
// command with --diagnostic-format.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DIAGNOSTICOUTPUT_H
#define ZADO_SUPPORT_DIAGNOSTICOUTPUT_H

#include "ZADO/support/cli/CommandRegistry.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/SourceMgr.h"

namespace llvm::opt {
class ArgList;
} // namespace llvm::opt

namespace V {

enum DiagnosticFormat : int32_t { DiagnosticFormatText = 0, DiagnosticFormatJSON = 1 };

/// Reads --diagnostic-format, --disable-warnings and --Werror/--Wno-error
/// (an id of 0: the command has no such option) into \p invocation.
/// Returns 0 to continue, 1 when the command must stop.
int parseDiagnosticOptions(CommandInvocation &invocation,
                           const llvm::opt::ArgList &args,
                           unsigned diagnosticFormatId,
                           unsigned disableWarningsId, unsigned werrorId,
                           unsigned wnoErrorId);

/// Prints a driver error in the invocation's format; always returns 1.
int reportCommandError(const CommandInvocation &invocation,
                       const llvm::Twine &message);
/// Prints a driver warning unless warnings are suppressed.
void reportCommandWarning(const CommandInvocation &invocation,
                          const llvm::Twine &message);
/// Prints a note that explains the error reported just before it.
void reportCommandNote(const CommandInvocation &invocation,
                       const llvm::Twine &message);

/// Makes \p sourceMgr print its diagnostics in \p format: as JSON records,
/// or as text whose control characters are escaped.
void installDiagnosticHandler(llvm::SourceMgr &sourceMgr, int32_t format);
/// The source-manager handler for \p format: printJSONDiagnostic for JSON,
/// none for text.
llvm::SourceMgr::DiagHandlerTy getJSONDiagnosticHandler(int32_t format);
void printJSONDiagnostic(const llvm::SMDiagnostic &diagnostic, void *context);

llvm::json::Object lineColumnToJSON(int64_t line, int64_t column);
llvm::json::Object columnRangeToJSON(int64_t start, int64_t end);
llvm::json::Object fixItToJSON(llvm::StringRef text, int64_t startLine,
                               int64_t startColumn, int64_t endLine,
                               int64_t endColumn);
llvm::json::Object
diagnosticDetailToJSON(llvm::StringRef file, llvm::StringRef text, int64_t line,
                       int64_t column,
                       llvm::ArrayRef<std::pair<unsigned, unsigned>> ranges,
                       llvm::json::Array fixIts);
llvm::json::Object
diagnosticRecordToJSON(llvm::StringRef kind, llvm::StringRef message,
                       std::optional<llvm::json::Object> detail = std::nullopt);

/// Writes \p record compactly (sorted keys, no spaces) and a newline.
void writeJSONRecord(llvm::raw_ostream &os, llvm::json::Object record);

} // namespace V

#endif // ZADO_SUPPORT_DIAGNOSTICOUTPUT_H
