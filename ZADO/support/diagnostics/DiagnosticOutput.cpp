//===- DiagnosticOutput.cpp - Driver reporters and JSON records -----------===//

#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "ZADO/support/diagnostics/TerminalText.h"

#include "llvm/Option/ArgList.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

// Reads a command's diagnostic options into its invocation, then prints driver messages and source
// diagnostics as text or JSON. Options must be parsed first, since the reporters take the format
// and the warning suppression from the invocation. For JSON, small builders nest: positions and
// column ranges go into fix-its and a detail object, the detail into a record, and the record is
// written as one line. JSON errors and notes from the driver go to standard output; JSON warnings
// and source diagnostics go to standard error.
int V::parseDiagnosticOptions(CommandInvocation &invocation,
                              const llvm::opt::ArgList &args,
                              unsigned diagnosticFormatId,
                              unsigned disableWarningsId, unsigned werrorId,
                              unsigned wnoErrorId) {
  if (diagnosticFormatId) {
    // The last occurrence wins, and a command that has the option but was not given it is set to
    // text.
    llvm::StringRef format =
        args.getLastArgValue(diagnosticFormatId, "text");
    if (format == "text") {
      invocation.diagnosticFormat = DiagnosticFormatText;
    } else if (format == "json") {
      invocation.diagnosticFormat = DiagnosticFormatJSON;
    } else {
      // The format field is not assigned on this path, so the error is printed in the format the
      // invocation already held.
      reportCommandError(invocation,
                         "invalid diagnostic format '" + format +
                             "', expected one of: `text` (the default), or "
                             "`json`");
      return 1;
    }
  }
  if (disableWarningsId)
    invocation.suppressWarnings = args.hasArg(disableWarningsId);
  if (!werrorId)
    return 0;
  // The later of the two options wins: --Werror then --Wno-error gives false, the reverse order
  // gives true, and neither gives false.
  if (wnoErrorId)
    invocation.warningsAsErrors = args.hasFlag(werrorId, wnoErrorId, false);
  else
    invocation.warningsAsErrors = args.hasArg(werrorId);
  return 0;
}

int V::reportCommandError(const CommandInvocation &invocation,
                          const llvm::Twine &message) {
  if (invocation.diagnosticFormat == DiagnosticFormatJSON) {
    writeJSONRecord(llvm::outs(), diagnosticRecordToJSON("error", message.str()));
    // Standard output is buffered while standard error is not; without the flush, later text on
    // standard error could appear before this record.
    llvm::outs().flush();
    return 1;
  }
  llvm::raw_ostream &os = llvm::errs();
  if (invocation.programPath)
    os << invocation.programPath;
  os << ": error: " << message << '\n';
  return 1;
}

void V::reportCommandWarning(const CommandInvocation &invocation,
                             const llvm::Twine &message) {
  if (invocation.suppressWarnings)
    return;
  llvm::raw_ostream &os = llvm::errs();
  if (invocation.diagnosticFormat == DiagnosticFormatJSON) {
    writeJSONRecord(os, diagnosticRecordToJSON("warning", message.str()));
    return;
  }
  if (invocation.programPath)
    os << invocation.programPath;
  os << ": warning: " << message << '\n';
}

// Does not look at suppressWarnings, so the explanation of an error is printed even when warnings
// are off.
void V::reportCommandNote(const CommandInvocation &invocation,
                          const llvm::Twine &message) {
  // Notes go where the error before them went.
  if (invocation.diagnosticFormat == DiagnosticFormatJSON) {
    writeJSONRecord(llvm::outs(), diagnosticRecordToJSON("note", message.str()));
    llvm::outs().flush();
    return;
  }
  llvm::raw_ostream &os = llvm::errs();
  if (invocation.programPath)
    os << invocation.programPath;
  os << ": note: " << message << '\n';
}

// The text handler receives the source manager's address as its context, so the manager must stay
// in place while the handler is installed. The JSON handler ignores its context.
void V::installDiagnosticHandler(llvm::SourceMgr &sourceMgr, int32_t format) {
  if (format == DiagnosticFormatJSON)
    sourceMgr.setDiagHandler(printJSONDiagnostic, nullptr);
  else
    sourceMgr.setDiagHandler(printTerminalDiagnostic, &sourceMgr);
}

llvm::SourceMgr::DiagHandlerTy V::getJSONDiagnosticHandler(int32_t format) {
  if (format == DiagnosticFormatText)
    return nullptr;
  return printJSONDiagnostic;
}

llvm::json::Object V::lineColumnToJSON(int64_t line, int64_t column) {
  return llvm::json::Object{{"line", line}, {"column", column}};
}

llvm::json::Object V::columnRangeToJSON(int64_t start, int64_t end) {
  return llvm::json::Object{{"start", start}, {"end", end}};
}

llvm::json::Object V::fixItToJSON(llvm::StringRef text, int64_t startLine,
                                  int64_t startColumn, int64_t endLine,
                                  int64_t endColumn) {
  // JSON strings must be valid UTF-8, but source text may hold any bytes; fixUTF8 replaces the
  // invalid sequences.
  return llvm::json::Object{{"text", llvm::json::fixUTF8(text)},
                            {"start", lineColumnToJSON(startLine, startColumn)},
                            {"end", lineColumnToJSON(endLine, endColumn)}};
}

llvm::json::Object V::diagnosticDetailToJSON(
    llvm::StringRef file, llvm::StringRef text, int64_t line, int64_t column,
    llvm::ArrayRef<std::pair<unsigned, unsigned>> ranges,
    llvm::json::Array fixIts) {
  llvm::json::Array rangeArray;
  for (auto [start, end] : ranges)
    rangeArray.push_back(columnRangeToJSON(start, end));
  return llvm::json::Object{{"file", llvm::json::fixUTF8(file)},
                            {"text", llvm::json::fixUTF8(text)},
                            {"location", lineColumnToJSON(line, column)},
                            {"ranges", std::move(rangeArray)},
                            {"fixIts", std::move(fixIts)}};
}

llvm::json::Object
V::diagnosticRecordToJSON(llvm::StringRef kind, llvm::StringRef message,
                          std::optional<llvm::json::Object> detail) {
  // The "diagnostic" key exists only when a detail is passed, so driver messages carry just "kind"
  // and "message".
  llvm::json::Object record{{"kind", kind},
                            {"message", llvm::json::fixUTF8(message)}};
  if (detail)
    record["diagnostic"] = std::move(*detail);
  return record;
}

// Newlines inside strings are escaped by the JSON writer, so a record never spans lines and a
// reader can split the stream at newlines.
void V::writeJSONRecord(llvm::raw_ostream &os, llvm::json::Object record) {
  // llvm::json::Value prints object keys in sorted order without whitespace.
  os << llvm::json::Value(std::move(record)) << '\n';
}

void V::printJSONDiagnostic(const llvm::SMDiagnostic &diagnostic, void *) {
  llvm::StringRef kind;
  switch (diagnostic.getKind()) {
  case llvm::SourceMgr::DK_Error:
    kind = "error";
    break;
  case llvm::SourceMgr::DK_Warning:
    kind = "warning";
    break;
  case llvm::SourceMgr::DK_Note:
  // Remarks are folded into notes, which keeps "kind" to three values.
  case llvm::SourceMgr::DK_Remark:
    kind = "note";
    break;
  }

  std::optional<llvm::json::Object> detail;
  if (diagnostic.getLineNo() != -1 && diagnostic.getColumnNo() != -1) {
    llvm::json::Array fixIts;
    const llvm::SourceMgr *sourceMgr = diagnostic.getSourceMgr();
    for (const llvm::SMFixIt &fixIt : diagnostic.getFixIts()) {
      llvm::SMRange range = fixIt.getRange();
      // Real positions count from 1, so 0 and 0 mark a fix-it whose place could not be resolved.
      std::pair<unsigned, unsigned> start{0, 0}, end{0, 0};
      if (sourceMgr && range.Start.isValid()) {
        start = sourceMgr->getLineAndColumn(range.Start);
        end = sourceMgr->getLineAndColumn(range.End);
      }
      fixIts.push_back(fixItToJSON(fixIt.getText(), start.first, start.second,
                                   end.first, end.second));
    }
    detail = diagnosticDetailToJSON(
        diagnostic.getFilename(), diagnostic.getLineContents(),
        diagnostic.getLineNo(), diagnostic.getColumnNo(),
        diagnostic.getRanges(), std::move(fixIts));
  }
  writeJSONRecord(llvm::errs(), diagnosticRecordToJSON(
                                    kind, diagnostic.getMessage(),
                                    std::move(detail)));
}
