//===- CrashTrace.cpp - Front-end entries of the crash stack trace --------===//

#include "ZADO/frontend/CrashTrace.h"

#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

void ParserCrashTraceEntry::print(llvm::raw_ostream &os) const {
  if (!loc.isValid())
    return;
  os << "Crash ";
  if (action)
    os << action;
  os << " at ";
  mlir::Attribute(translator.getLocation(loc)).print(os);
  os << "\n";
  // Id 0 means that no buffer holds the location, so there is no source line to show.
  unsigned id = translator.sourceMgr.FindBufferContainingLoc(loc);
  if (id == 0)
    return;
  printSourceLine(os, translator.sourceMgr.getMemoryBuffer(id)->getBuffer(),
                  loc.getPointer());
}

// Needs \p loc to point into \p buffer or at its end. For the buffer "ab\ncd" and a location at
// `d`, the offset is 4, the line runs from 3 to 5, and the caret goes under `d`.
void ParserCrashTraceEntry::printSourceLine(llvm::raw_ostream &os,
                                            llvm::StringRef buffer,
                                            const char *loc) {
  size_t offset = loc - buffer.data();
  size_t lineStart = offset;
  while (lineStart > 0 && buffer[lineStart - 1] != '\n' &&
         buffer[lineStart - 1] != '\r')
    --lineStart;
  size_t lineEnd = buffer.find_first_of("\n\r", offset);
  if (lineEnd == llvm::StringRef::npos)
    lineEnd = buffer.size();
  llvm::StringRef line = buffer.slice(lineStart, lineEnd);

  os << "    >> " << line << "\n";
  os << "       ";
  // Tabs are repeated so that the caret lines up with the text above. A location at the line's end
  // matches no character and gets the `<` instead.
  for (size_t i = 0; i < line.size(); ++i) {
    if (lineStart + i == offset)
      os << '^';
    else
      os << (line[i] == '\t' ? '\t' : ' ');
  }
  if (offset == lineEnd)
    os << '<';
  os << "\n";
}
