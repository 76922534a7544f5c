//===- TerminalText.cpp - Text from source files, safe for a terminal -----===//

#include "ZADO/support/diagnostics/TerminalText.h"

#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/WithColor.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

// Turns control characters in diagnostics and streamed text into visible escapes before they reach
// an output stream. One per-byte test decides what must change, and both the scan and the string
// escaper are built on it. Diagnostics with nothing to escape print as they are. Otherwise a
// rebuilt copy is printed, whose caret, ranges and fix-its are shifted to match the longer source
// line. The byte is compared unsigned, so UTF-8 bytes from 128 up pass through even where char is
// signed.
bool V::isTerminalControlCharacter(char c, bool keepLineBreaks) {
  auto byte = static_cast<unsigned char>(c);
  if (byte == '\t' || (keepLineBreaks && byte == '\n'))
    return false;
  return byte < 32 || byte == 127;
}

bool V::hasTerminalControlCharacters(llvm::StringRef text,
                                     bool keepLineBreaks) {
  return llvm::any_of(text, [&](char c) {
    return isTerminalControlCharacter(c, keepLineBreaks);
  });
}

std::string V::escapeTerminalControlCharacters(llvm::StringRef text,
                                               bool keepLineBreaks) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    if (!isTerminalControlCharacter(c, keepLineBreaks)) {
      escaped += c;
      continue;
    }
    escaped += '\\';
    // High half first, then low: an escape byte, 27, gives 1 and 11 and is written as \1B.
    escaped += llvm::hexdigit(static_cast<unsigned char>(c) >> 4);
    escaped += llvm::hexdigit(static_cast<unsigned char>(c) & 15);
  }
  return escaped;
}

// Builds a new diagnostic and leaves the given one unchanged. Without a source manager only the
// file name, kind and message are kept, and the caller's line is not written.
llvm::SMDiagnostic
V::escapeTerminalControlCharacters(const llvm::SMDiagnostic &diagnostic,
                                   std::string &line) {
  std::string message = escapeTerminalControlCharacters(
      diagnostic.getMessage(), /*keepLineBreaks=*/true);
  const llvm::SourceMgr *sourceMgr = diagnostic.getSourceMgr();
  if (!sourceMgr)
    return llvm::SMDiagnostic(diagnostic.getFilename(), diagnostic.getKind(),
                              message);

  // Offsets into the line, before and after escaping: each escaped
  // character takes two more columns.
  llvm::StringRef original = diagnostic.getLineContents();
  line = escapeTerminalControlCharacters(original, /*keepLineBreaks=*/false);
  // One entry more than the line has characters, so a position just past the end can be mapped
  // too. For the three characters a, escape, b the table is 0, 1, 4, 5.
  llvm::SmallVector<unsigned> shifted(original.size() + 1);
  for (unsigned i = 0, extra = 0; i <= original.size(); ++i) {
    // Stored before extra grows, so a control character maps to its own backslash and only later
    // characters move.
    shifted[i] = i + extra;
    if (i < original.size() &&
        isTerminalControlCharacter(original[i], /*keepLineBreaks=*/false))
      extra += 2;
  }
  auto shift = [&](unsigned column) {
    // A column past the end of the line is clamped to the end of the escaped line.
    return shifted[std::min<size_t>(column, original.size())];
  };

  int column = diagnostic.getColumnNo();
  llvm::SMLoc loc;
  // A negative column means there is none: the location stays invalid and the column is passed on
  // as it is. The pointers made from here on refer to the storage of line, which must not change
  // any more.
  if (column >= 0)
    loc = llvm::SMLoc::getFromPointer(line.data() + shift(column));
  llvm::SmallVector<std::pair<unsigned, unsigned>> ranges;
  for (auto [begin, end] : diagnostic.getRanges())
    ranges.push_back({shift(begin), shift(end)});

  // Fix-its point into the buffer; the printer places them by their offset
  // from the start of the line, which the location and the column give.
  llvm::SmallVector<llvm::SMFixIt> fixIts;
  const char *lineStart = diagnostic.getLoc().isValid() && column >= 0
                              ? diagnostic.getLoc().getPointer() - column
                              : nullptr;
  // Gives the escaped offset of a pointer into the original line, or nothing when it lies outside.
  // The end of the line itself counts as inside, so an insertion there is kept.
  auto inLine = [&](llvm::SMLoc at) -> std::optional<unsigned> {
    if (!lineStart || at.getPointer() < lineStart ||
        at.getPointer() > lineStart + original.size())
      return std::nullopt;
    return shift(static_cast<unsigned>(at.getPointer() - lineStart));
  };
  for (const llvm::SMFixIt &fixIt : diagnostic.getFixIts()) {
    std::optional<unsigned> begin = inLine(fixIt.getRange().Start);
    std::optional<unsigned> end = inLine(fixIt.getRange().End);
    // A fix-it that starts or ends on another line is left out of the printed copy, since only
    // this line's text was rebuilt.
    if (!begin || !end)
      continue;
    fixIts.emplace_back(
        llvm::SMRange(llvm::SMLoc::getFromPointer(line.data() + *begin),
                      llvm::SMLoc::getFromPointer(line.data() + *end)),
        escapeTerminalControlCharacters(fixIt.getText(),
                                        /*keepLineBreaks=*/false));
  }
  return llvm::SMDiagnostic(
      *sourceMgr, loc, diagnostic.getFilename(), diagnostic.getLineNo(),
      column >= 0 ? static_cast<int>(shift(column)) : column,
      diagnostic.getKind(), message, line, ranges, fixIts);
}

void V::printEscapedDiagnostic(const llvm::SMDiagnostic &diagnostic,
                               llvm::raw_ostream &os) {
  // These checks use the same line-break settings as the escaping function; if they differed, a
  // character could be missed here and printed raw.
  auto hasControl = [](const llvm::SMDiagnostic &d) {
    return hasTerminalControlCharacters(d.getMessage(),
                                        /*keepLineBreaks=*/true) ||
           hasTerminalControlCharacters(d.getLineContents(),
                                        /*keepLineBreaks=*/false) ||
           llvm::any_of(d.getFixIts(), [](const llvm::SMFixIt &fixIt) {
             return hasTerminalControlCharacters(fixIt.getText(),
                                                 /*keepLineBreaks=*/false);
           });
  };
  if (!hasControl(diagnostic)) {
    diagnostic.print(nullptr, os, /*ShowColors=*/true);
    return;
  }
  // The location keeps the column of the source; only the lines below it
  // are shifted.
  if (!diagnostic.getFilename().empty()) {
    // The braces' end destroys this object and resets the colour before the rest is printed.
    llvm::WithColor location(os, llvm::raw_ostream::SAVEDCOLOR, /*Bold=*/true);
    location << (diagnostic.getFilename() == "-" ? llvm::StringRef("<stdin>")
                                                 : diagnostic.getFilename());
    if (diagnostic.getLineNo() != -1) {
      location << ':' << diagnostic.getLineNo();
      // The stored column counts from 0 and the printed one from 1, with -1 for none. With one
      // escaped character before it, column 2 prints as 3 here while the caret stands at 4.
      if (diagnostic.getColumnNo() != -1)
        location << ':' << (diagnostic.getColumnNo() + 1);
    }
    location << ": ";
  }
  std::string line;
  escapeTerminalControlCharacters(diagnostic, line)
      .print(nullptr, os, /*ShowColors=*/true, /*ShowKindLabel=*/true,
             /*ShowLocation=*/false);
}

void V::printTerminalDiagnostic(const llvm::SMDiagnostic &diagnostic,
                                void *context) {
  llvm::raw_ostream &os = llvm::errs();
  auto *sourceMgr = static_cast<const llvm::SourceMgr *>(context);
  if (sourceMgr && diagnostic.getLoc().isValid())
    if (unsigned id = sourceMgr->FindBufferContainingLoc(diagnostic.getLoc()))
      sourceMgr->PrintIncludeStack(sourceMgr->getBufferInfo(id).IncludeLoc,
                                   os);
  printEscapedDiagnostic(diagnostic, os);
}

void TerminalSafeStream::write_impl(const char *data, size_t size) {
  llvm::StringRef text(data, size);
  // Line breaks are escaped as well, so a newline written to this stream comes out as \0A and the
  // text stays on one line.
  if (hasTerminalControlCharacters(text, /*keepLineBreaks=*/false))
    out << escapeTerminalControlCharacters(text, /*keepLineBreaks=*/false);
  else
    out << text;
}
