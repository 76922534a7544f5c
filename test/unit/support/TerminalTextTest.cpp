//===- TerminalTextTest.cpp - Text from source files, safe for a terminal -===//
//
// Control characters in messages, source lines, fix-its and printed text
// are written as escapes; the caret, the ranges and the fix-its stay under
// the characters they mark.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/diagnostics/TerminalText.h"

#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace V;

namespace {

TEST(TerminalTextTest, ControlCharactersAreEscaped) {
  struct Case {
    const char *text;
    bool keepLineBreaks;
    const char *escaped;
  };
  const Case cases[] = {
      {"plain", false, "plain"},
      {"a\x1b[31mred", false, "a\\1B[31mred"},
      {"\x07\x08\r\x7f", false, "\\07\\08\\0D\\7F"},
      {"tab\tstays", false, "tab\tstays"},
      {"line\nbreak", false, "line\\0Abreak"},
      {"line\nbreak", true, "line\nbreak"},
      {"\xc3\xa9 and \\", false, "\xc3\xa9 and \\"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(escapeTerminalControlCharacters(c.text, c.keepLineBreaks),
              c.escaped)
        << c.text;
    EXPECT_EQ(hasTerminalControlCharacters(c.text, c.keepLineBreaks),
              llvm::StringRef(c.text) != c.escaped)
        << c.text;
  }
  EXPECT_EQ(escapeTerminalControlCharacters(llvm::StringRef("a\0b", 3), false),
            "a\\00b");
}

TEST(TerminalTextTest, APrintedDiagnosticKeepsItsMarksUnderTheirText) {
  llvm::SourceMgr sourceMgr;
  llvm::StringRef text = "x = `\x1b` + yy\n";
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBuffer(text, "f.zelk"), llvm::SMLoc());
  const char *start = sourceMgr.getMemoryBuffer(1)->getBufferStart();
  llvm::SMLoc yy = llvm::SMLoc::getFromPointer(start + 10);
  llvm::SMRange name(llvm::SMLoc::getFromPointer(start + 4),
                     llvm::SMLoc::getFromPointer(start + 7));
  llvm::SMFixIt fixIt(llvm::SMRange(yy, llvm::SMLoc::getFromPointer(start + 12)),
                      "zz\x07");
  llvm::SMDiagnostic diagnostic = sourceMgr.GetMessage(
      yy, llvm::SourceMgr::DK_Error, "unknown '\x1b' near 'yy'", {name},
      {fixIt});

  std::string printed;
  llvm::raw_string_ostream os(printed);
  printEscapedDiagnostic(diagnostic, os);
  // The location keeps the source's column; the line, its ranges, the
  // caret and the fix-it are shifted by the two columns the escape adds.
  EXPECT_EQ(printed, "f.zelk:1:11: error: unknown '\\1B' near 'yy'\n"
                     "x = `\\1B` + yy\n"
                     "    ~~~~~   ^~\n"
                     "            zz\\07\n");

  // Without control characters the diagnostic prints as it is.
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBuffer("x = yy\n", "g.zelk"), llvm::SMLoc());
  const char *other = sourceMgr.getMemoryBuffer(2)->getBufferStart();
  std::string plain;
  llvm::raw_string_ostream plainOS(plain);
  printEscapedDiagnostic(
      sourceMgr.GetMessage(llvm::SMLoc::getFromPointer(other + 4),
                           llvm::SourceMgr::DK_Error, "unknown 'yy'"),
      plainOS);
  EXPECT_EQ(plain, "g.zelk:1:5: error: unknown 'yy'\n"
                   "x = yy\n"
                   "    ^\n");
}

TEST(TerminalTextTest, TheSafeStreamEscapesWhatPassesThrough) {
  std::string text;
  llvm::raw_string_ostream out(text);
  {
    TerminalSafeStream safe(out);
    safe << "S" << '\x1b' << "[2J" << 42;
  }
  EXPECT_EQ(text, "S\\1B[2J42");
}

} // namespace
