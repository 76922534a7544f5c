//===- CrashTrace.cpp - Front-end entries of the crash stack trace --------===//

#include "ZADO/frontend/session/CrashTrace.h"

#include "ZADO/support/diagnostics/SourceDiagnostic.h"
#include "ZADO/support/diagnostics/TerminalText.h"

#include "llvm/ADT/StringExtras.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Prints a crash entry as a headline with the action and location, followed by the source line and
// a marker under the position. The entry prints nothing for an invalid position, and only the
// headline when no buffer of the source manager holds it.
void ParserCrashTraceEntry::print(llvm::raw_ostream &os) const {
  if (!loc.isValid())
    return;
  os << "Crash ";
  if (action)
    os << action;
  os << " at ";
  mlir::Attribute(translator.getLocation(loc)).print(os);
  os << "\n";
  unsigned id = translator.sourceMgr.FindBufferContainingLoc(loc);
  if (id == 0)
    return;
  printSourceLine(os, translator.sourceMgr.getMemoryBuffer(id)->getBuffer(),
                  loc.getPointer());
}

void ParserCrashTraceEntry::printSourceLine(llvm::raw_ostream &os,
                                            llvm::StringRef buffer,
                                            const char *loc) {
  // The pointer must lie in the buffer or at its end. In "ab\ncd" with loc at 'd', offset is 4,
  // lineStart 3 and lineEnd 5.
  size_t offset = loc - buffer.data();
  size_t lineStart = offset;
  while (lineStart > 0 && buffer[lineStart - 1] != '\n' &&
         buffer[lineStart - 1] != '\r')
    --lineStart;
  size_t lineEnd = buffer.find_first_of("\n\r", offset);
  if (lineEnd == llvm::StringRef::npos)
    lineEnd = buffer.size();
  llvm::StringRef line = buffer.slice(lineStart, lineEnd);

  // Control characters are written as escapes, character by character:
  // the crash path allocates nothing.
  os << "    >> ";
  for (char c : line) {
    if (isTerminalControlCharacter(c, /*keepLineBreaks=*/false))
      os << '\\' << llvm::hexdigit(static_cast<unsigned char>(c) >> 4)
         << llvm::hexdigit(static_cast<unsigned char>(c) & 15);
    else
      os << c;
  }
  os << "\n";
  os << "       ";
  for (size_t i = 0; i < line.size(); ++i) {
    if (lineStart + i == offset)
      os << '^';
    else
      os << (line[i] == '\t' ? '\t' : ' ');
    // An escape such as \1B fills three columns, so two more spaces keep the marker aligned.
    if (isTerminalControlCharacter(line[i], /*keepLineBreaks=*/false))
      os << "  ";
  }
  // A position on the line break or at the buffer's end has no character to mark.
  if (offset == lineEnd)
    os << '<';
  os << "\n";
}
