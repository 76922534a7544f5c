//===- TerminalText.h - Text from source files, safe for a terminal -------===//
//
// Names written in backticks may hold any character, and diagnostics quote
// them and echo the source line they stand on. A control character among
// them would reach the user's terminal as an escape sequence, so text shown
// there writes each one as a backslash and two upper-case hexadecimal
// digits, as quoted strings of the IR do.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_DIAGNOSTICS_TERMINALTEXT_H
#define ZADO_SUPPORT_DIAGNOSTICS_TERMINALTEXT_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <string>

namespace V {

/// Whether \p c must be escaped: below 32 or DEL. A tab stays (the caret
/// line expands it), and so does a line break when \p keepLineBreaks.
bool isTerminalControlCharacter(char c, bool keepLineBreaks);

/// Whether \p text holds a character that must be escaped.
bool hasTerminalControlCharacters(llvm::StringRef text, bool keepLineBreaks);

/// \p text with each character that must be escaped written as a
/// backslash and two upper-case hexadecimal digits.
std::string escapeTerminalControlCharacters(llvm::StringRef text,
                                            bool keepLineBreaks);

/// \p diagnostic with its message and its source line escaped. The caret,
/// the ranges and the fix-its move with the text of the line; \p line
/// receives the escaped line, into which the result's location points, and
/// must outlive the result.
llvm::SMDiagnostic
escapeTerminalControlCharacters(const llvm::SMDiagnostic &diagnostic,
                                std::string &line);

/// A stream that writes through to another with control characters
/// escaped: printed types and values go through it, so a name that holds
/// one shows the same escapes wherever the text goes.
class TerminalSafeStream : public llvm::raw_ostream {
public:
  explicit TerminalSafeStream(llvm::raw_ostream &out)
      : llvm::raw_ostream(/*unbuffered=*/true), out(out) {}

private:
  void write_impl(const char *data, size_t size) override;
  uint64_t current_pos() const override { return out.tell(); }

  llvm::raw_ostream &out;
};

/// A source manager's handler that prints \p diagnostic, its include stack
/// first, as the source manager would, with its control characters
/// escaped; \p context is the source manager.
void printTerminalDiagnostic(const llvm::SMDiagnostic &diagnostic,
                             void *context);

/// Prints \p diagnostic on \p os with its control characters escaped.
void printEscapedDiagnostic(const llvm::SMDiagnostic &diagnostic,
                            llvm::raw_ostream &os);

} // namespace V

#endif // ZADO_SUPPORT_DIAGNOSTICS_TERMINALTEXT_H
