//===- SourceDiagnosticTest.cpp - Building and printing source diagnostics ===//

#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <cctype>

using namespace V;

namespace {

constexpr llvm::StringLiteral mainSource = "def main():\n"
                                           "    let x = foo(1)\n"
                                           "    return x\n";

/// A stand-in for the front end's lexer: identifiers and numbers are one
/// token, every other character is a token of its own.
void fakeTokenEnd(const char *&pointer) {
  // The terminating zero of a buffer is not a token, so a pointer at the end of the text stays
  // where it is.
  if (*pointer == '\0')
    return;
  // The cast keeps isalnum defined for characters with a negative char value.
  if (!std::isalnum(static_cast<unsigned char>(*pointer)) && *pointer != '_') {
    ++pointer;
    return;
  }
  // Moves to one past the token, so "foo" at column 13 gives column 16. A pointer in the middle of
  // a word finds the same end; the start is never looked for.
  while (std::isalnum(static_cast<unsigned char>(*pointer)) || *pointer == '_')
    ++pointer;
}

// Each test gets a new context and source manager with the main text loaded as buffer 1. Tests
// load further buffers if they need them, build a translator with the switches under test, and let
// diagnostics go out of scope to report them.
class SourceDiagnosticTest : public ::testing::Test {
protected:
  // Must run before any other load, because at() takes buffer 1 as the main text unless told
  // otherwise.
  void SetUp() override { load("/src/main.zelk", mainSource); }

  // Returns the source manager's buffer number, counted from 1. The text is copied and ends in a
  // zero byte, so callers may pass temporaries, and fakeTokenEnd has something to stop at. A valid
  // includedFrom records the place that includes this buffer, which the include chain is printed
  // from.
  unsigned load(llvm::StringRef name, llvm::StringRef text,
                llvm::SMLoc includedFrom = llvm::SMLoc()) {
    return sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(text, name), includedFrom);
  }
  // Line and column count from 1. A position the buffer does not have gives an invalid location,
  // which the file table test relies on when it asks past the ends of lines.
  llvm::SMLoc at(unsigned line, unsigned column, unsigned buffer = 1) {
    return sourceMgr.FindLocForLineAndColumn(buffer, line, column);
  }
  // Replaces the current translator, so a reference from an earlier call is dead after the next
  // one, and diagnostics of the earlier translator must be gone by then. The defaults print up to
  // ten notes, keep warnings as warnings and print through the source manager rather than the MLIR
  // engine.
  SourceLocTranslator &translator(int32_t razNotes = 10,
                                  bool suppressWarnings = false,
                                  llvm::StringRef stripPrefix = "",
                                  bool warningsAsErrors = false,
                                  FixItCollector *collector = nullptr,
                                  bool routeToMLIR = false) {
    session = std::make_unique<SourceLocTranslator>(
        sourceMgr, &context, routeToMLIR, razNotes, suppressWarnings,
        stripPrefix, warningsAsErrors, /*owner=*/nullptr, collector);
    // Without this callback the end of a token range would stay at the start of its last token;
    // FixItMakers clears it to check just that.
    session->tokenEnd = fakeTokenEnd;
    return *session;
  }
  /// Runs \p body and returns what it printed on standard error.
  template <typename Fn> std::string stderrOf(Fn body) {
    ::testing::internal::CaptureStderr();
    // Diagnostics print when they are destroyed, so the body has to end their lifetime itself. One
    // declared outside the body would print after the capture has ended and be missing from the
    // result.
    body();
    return ::testing::internal::GetCapturedStderr();
  }

  // Members are destroyed in reverse order: the translator goes first, while the source manager
  // and the context it was given still exist.
  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<SourceLocTranslator> session;
};

// Checks that text and ranges streamed after attachNote go to the note, not to the error above it.
TEST_F(SourceDiagnosticTest, PrintsExcerptsRangesAndNotes) {
  SourceLocTranslator &t = translator();
  std::string out = stderrOf([&] {
    SourceDiagnostic diag = t.emitError(at(2, 13), "unknown name ");
    diag.appendQuotedName(mlir::StringAttr::get(&context, "foo"));
    // A token range that names the same token as begin and end covers that whole token: columns 13
    // up to 16, printed as "^~~".
    diag << LocRange(at(2, 13), at(2, 13));
    diag.attachNote(at(1, 5)) << "in function " << 'm' << 0ul;
    // A character range is taken as it is, with its end excluded: columns 5 up to 7 mark two
    // characters of "main", printed as "^~".
    diag << LocRange::makeCharRange(at(1, 5), at(1, 7));
  });
  EXPECT_EQ(out, "/src/main.zelk:2:13: error: unknown name 'foo'\n"
                 "    let x = foo(1)\n"
                 "            ^~~\n"
                 "/src/main.zelk:1:5: note: in function m0\n"
                 "def main():\n"
                 "    ^~\n");
  // The flags are read after stderrOf, when the diagnostic has been reported.
  EXPECT_TRUE(t.hadError);
  EXPECT_TRUE(t.hadDiagnostic);
}

TEST_F(SourceDiagnosticTest, TokenRangesExtendUnlessRoutedToMLIR) {
  SourceLocTranslator &t = translator();
  {
    SourceDiagnostic diag = t.emitError(at(2, 5), "");
    // The last token of the first range is "=" at column 11, a single character, so the range ends
    // at column 12. The character range beside it keeps its end at column 8.
    diag << LocRange(at(2, 5), at(2, 11)) // "let x =": ends after '='
         << LocRange::makeCharRange(at(2, 5), at(2, 8));
    ASSERT_EQ(diag.getParts()[0].ranges.size(), 2u);
    EXPECT_EQ(diag.getParts()[0].ranges[0].End.getPointer(),
              at(2, 12).getPointer());
    EXPECT_EQ(diag.getParts()[0].ranges[1].End.getPointer(),
              at(2, 8).getPointer());
    diag = SourceDiagnostic(diag.getLocation(), nullptr,
                            llvm::SourceMgr::DK_Error); // discard unreported
  }
  // The block above has ended the first diagnostic before this call destroys the translator it
  // came from.
  SourceLocTranslator &routed =
      translator(10, false, "", false, nullptr, /*routeToMLIR=*/true);
  SourceDiagnostic diag(routed.getLocation(at(2, 13)), &routed,
                        llvm::SourceMgr::DK_Error);
  // The same kind of range that grew to column 16 when printed directly keeps its end at column 13
  // here, the start of the last token.
  diag << LocRange(at(2, 13), at(2, 13));
  EXPECT_EQ(diag.getParts()[0].ranges[0].End.getPointer(),
            at(2, 13).getPointer());
  diag = SourceDiagnostic(diag.getLocation(), nullptr,
                          llvm::SourceMgr::DK_Error);
}

TEST_F(SourceDiagnosticTest, FixItMakers) {
  SourceLocTranslator &t = translator();
  // An insertion after a token is an empty character range at the token's end: "foo" starts at
  // column 13, so both begin and end are column 16.
  FixIt post = FixIt::createPostTokenInsertion(at(2, 13), "_bar", t);
  EXPECT_TRUE(post.range.isCharRange);
  EXPECT_EQ(post.range.begin.getPointer(), at(2, 16).getPointer());
  EXPECT_EQ(post.range.end.getPointer(), at(2, 16).getPointer());

  // With no way to find the token's end, the insertion point falls back to the location passed in.
  t.tokenEnd = nullptr;
  FixIt unmoved = FixIt::createPostTokenInsertion(at(2, 13), "_bar", t);
  EXPECT_EQ(unmoved.range.begin.getPointer(), at(2, 13).getPointer());

  // A substitution is given only the token's start, so its range stays a token range and the end
  // is worked out later. An insertion, as the last check shows, is a character range and replaces
  // nothing.
  FixIt substitution = FixIt::createTokenSubstitution(at(2, 13), "baz");
  EXPECT_FALSE(substitution.range.isCharRange);
  EXPECT_EQ(substitution.text, "baz");
  EXPECT_TRUE(FixIt::createTokenRemoval(at(2, 13)).text.empty());
  EXPECT_TRUE(FixIt::createRemoval(LocRange(at(2, 5), at(2, 9))).text.empty());
  EXPECT_TRUE(FixIt::createTextInsertion(at(1, 1), "x").range.isCharRange);
}

TEST_F(SourceDiagnosticTest, PrintsFixItsUnderTheLine) {
  SourceLocTranslator &t = translator();
  std::string out = stderrOf([&] {
    // The diagnostic is a temporary that reports at the end of this statement. No range is
    // streamed into it, so the "~~" in the output comes from the token the fix-it replaces, and
    // the new text is printed from that token's first column.
    t.emitError(at(2, 13), "unknown name")
        .addFixIt(FixIt::createTokenSubstitution(at(2, 13), "bar"));
  });
  EXPECT_EQ(out, "/src/main.zelk:2:13: error: unknown name\n"
                 "    let x = foo(1)\n"
                 "            ^~~\n"
                 "            bar\n");
}

// One row of the note limit table: the limit and the number of notes attached go in, the number of
// notes printed and the ending of the last printed message come out.
struct NotesLimitCase {
  int32_t razNotes;
  unsigned notes;
  unsigned printedNotes;
  const char *omission; // on the last printed part
};

class NotesLimitTest : public SourceDiagnosticTest,
                       public ::testing::WithParamInterface<NotesLimitCase> {};

TEST_P(NotesLimitTest, LimitsNotesAndCountsTheRest) {
  NotesLimitCase c = GetParam();
  SourceLocTranslator &t = translator(c.razNotes);
  std::string out = stderrOf([&] {
    SourceDiagnostic diag = t.emitError(at(1, 1), "primary");
    for (unsigned i = 1; i <= c.notes; ++i)
      diag.attachNote(at(3, 5)) << "note " << static_cast<unsigned long>(i);
  });
  llvm::SmallVector<llvm::StringRef> lines;
  llvm::StringRef(out).split(lines, '\n', -1, /*KeepEmpty=*/false);
  llvm::SmallVector<llvm::StringRef> headers;
  // Source lines and caret lines do not begin with the file name, so what remains is one header
  // per printed part.
  for (llvm::StringRef line : lines)
    if (line.starts_with("/src/main.zelk:"))
      headers.push_back(line);
  // The extra one is the error itself, which is printed even when no note is.
  ASSERT_EQ(headers.size(), c.printedNotes + 1) << out;
  EXPECT_TRUE(headers.back().ends_with(c.omission)) << headers.back().str();
  if (llvm::StringRef(c.omission).empty())
    EXPECT_FALSE(llvm::StringRef(out).contains("omitted")) << out;
}

// With a limit of 10 and 13 notes, ten are printed and the tenth carries the count of the other 3.
// At exactly 10 nothing is omitted. With a limit of 0 the count moves to the error, since no note
// is printed to hold it, and a negative limit acts like 0.
INSTANTIATE_TEST_SUITE_P(
    Limits, NotesLimitTest,
    ::testing::Values(NotesLimitCase{10, 13, 10, "note 10 (3 more notes omitted.)"},
                      NotesLimitCase{10, 10, 10, "note 10"},
                      NotesLimitCase{2, 3, 2, "note 2 (1 more notes omitted.)"},
                      NotesLimitCase{0, 2, 0, "primary (2 more notes omitted.)"},
                      NotesLimitCase{-4, 1, 0, "primary (1 more notes omitted.)"},
                      NotesLimitCase{0, 0, 0, "primary"}));

// The two switches are the input; the other fields are the severity word that should be printed
// and the flags the translator should hold afterwards.
struct PolicyCase {
  bool suppressWarnings;
  bool warningsAsErrors;
  const char *printedKind; // empty: nothing printed
  bool hadDiagnostic;
  bool hadError;
};

class WarningSwitchTest : public SourceDiagnosticTest,
                          public ::testing::WithParamInterface<PolicyCase> {};

// The warning is a temporary inside the lambda, so it has been reported or dropped by the time the
// flags are compared.
TEST_P(WarningSwitchTest, AppliesWarningSwitches) {
  PolicyCase c = GetParam();
  SourceLocTranslator &t =
      translator(10, c.suppressWarnings, "", c.warningsAsErrors);
  std::string out =
      stderrOf([&] { t.emitWarning(at(3, 5), "unused value"); });
  if (llvm::StringRef(c.printedKind).empty())
    EXPECT_EQ(out, "");
  else
    EXPECT_TRUE(llvm::StringRef(out).starts_with(
        std::string("/src/main.zelk:3:5: ") + c.printedKind + ": unused value"))
        << out;
  EXPECT_EQ(t.hadDiagnostic, c.hadDiagnostic);
  EXPECT_EQ(t.hadError, c.hadError);
}

// Turning warnings into errors wins over suppressing them: with both switches on, the warning is
// printed as an error and sets both flags. Suppression alone leaves both flags false, as if
// nothing had been emitted.
INSTANTIATE_TEST_SUITE_P(
    Switches, WarningSwitchTest,
    ::testing::Values(PolicyCase{false, false, "warning", true, false},
                      PolicyCase{true, false, "", false, false},
                      PolicyCase{false, true, "error", true, true},
                      PolicyCase{true, true, "error", true, true}));

// Three diagnostic objects end up as one report. Neither a moved-from diagnostic nor one merged
// into another may print when it is destroyed.
TEST_F(SourceDiagnosticTest, MovedAndMergedDiagnosticsReportOnce) {
  SourceLocTranslator &t = translator();
  std::string out = stderrOf([&] {
    SourceDiagnostic outer = t.emitError(at(2, 9), "outer");
    {
      SourceDiagnostic inner = t.emitError(at(2, 13), " and inner");
      inner.appendSnippet("");
      inner.attachNote(at(3, 5)) << "inner note";
      // Joins the inner message to the outer one and keeps the outer position, so the caret is at
      // column 9 and not 13. The inner note comes along as a part of its own.
      outer.append(std::move(inner));
    }
    // From here the report belongs to the new object, which prints at the end of the lambda.
    SourceDiagnostic moved(std::move(outer));
    // Streaming after append goes to the last part, the merged note.
    moved << " continued";
  });
  EXPECT_EQ(out, "/src/main.zelk:2:9: error: outer and inner\n"
                 "    let x = foo(1)\n"
                 "        ^\n"
                 "/src/main.zelk:3:5: note: inner note continued\n"
                 "    return x\n"
                 "    ^\n");
}

TEST_F(SourceDiagnosticTest, PrintsLocationsWithoutExcerpts) {
  SourceLocTranslator &t = translator();
  mlir::Location unknown = mlir::UnknownLoc::get(&context);
  mlir::Location notLoaded =
      mlir::FileLineColLoc::get(&context, "/nowhere/lib.zelk", 7, 3);
  mlir::Location onLine3 = mlir::FileLineColLoc::get(&context, "/src/main.zelk", 3, 0);
  std::string out = stderrOf([&] {
    SourceDiagnostic diag(t.getLocation(llvm::SMLoc()), &t,
                          llvm::SourceMgr::DK_Error);
    diag << "outside";
    diag.attachNote(unknown) << "no location";
    diag.attachNote(notLoaded) << "not loaded";
    diag.attachNote(onLine3) << "generated";
    diag.appendSnippet("def helper() -> None    # note - generated function");
    diag.attachNote(unknown) << "snippet only";
    // This note has no file position, and the expected output shows that its snippet is then not
    // printed at all.
    diag.appendSnippet("fn()");
  });
  EXPECT_EQ(out, "<unknown>:0: error: outside\n"
                 "<unknown>: note: no location\n"
                 "/nowhere/lib.zelk:7: note: not loaded\n"
                 "/src/main.zelk:3:1: note: generated\n"
                 "def helper() -> None    # note - generated function\n"
                 "^\n"
                 "<unknown>: note: snippet only\n");
}

TEST_F(SourceDiagnosticTest, SnippetReplacesLoadedLine) {
  SourceLocTranslator &t = translator();
  std::string out = stderrOf([&] {
    // Column 13 is a place in the loaded line, not in the snippet, so the header gives column 1
    // and the caret stands at the snippet's start. The line number is kept.
    t.emitError(at(2, 13), "bad call").appendSnippet("foo(x: Int)");
  });
  EXPECT_EQ(out, "/src/main.zelk:2:1: error: bad call\n"
                 "foo(x: Int)\n"
                 "^\n");
}

// A location's position is that of the first file location in a pre-order
// walk of it, however it is nested.
TEST_F(SourceDiagnosticTest, PositionOfNestedLocations) {
  SourceLocTranslator &t = translator();
  auto file = [&](unsigned line, unsigned column) -> mlir::Location {
    return mlir::FileLineColLoc::get(&context, "/src/main.zelk", line, column);
  };
  // FusedLoc::get may simplify what it is given, for example returning a lone part that has no
  // metadata. Metadata on an inner location keeps it as a nested one, so the walk really has to
  // descend.
  auto fused = [&](llvm::ArrayRef<mlir::Location> parts,
                   mlir::Attribute metadata = {}) -> mlir::Location {
    return mlir::FusedLoc::get(&context, parts, metadata);
  };
  auto named = [&](mlir::Location child) -> mlir::Location {
    return mlir::NameLoc::get(mlir::StringAttr::get(&context, "n"), child);
  };
  mlir::Location unknown = mlir::UnknownLoc::get(&context);
  mlir::Attribute metadata = mlir::StringAttr::get(&context, "m");
  struct Case {
    mlir::Location location;
    llvm::SMLoc expected;
  };
  // The first location visited wins, not the earliest in the file: in the third case 3:2 is chosen
  // although 1:1 and 2:5 come before it in the text. Unknown parts are passed over, and a location
  // with no file position at all gives an invalid pointer.
  Case cases[] = {
      {file(2, 5), at(2, 5)},
      {fused({file(2, 5), file(3, 1)}, metadata), at(2, 5)},
      {fused({fused({file(3, 2), file(1, 1)}, metadata), file(2, 5)}), at(3, 2)},
      {fused({named(file(3, 1)), file(2, 5)}), at(3, 1)},
      {fused({unknown, file(2, 5)}), at(2, 5)},
      {named(fused({file(1, 3)})), at(1, 3)},
      {unknown, llvm::SMLoc()},
  };
  for (const Case &c : cases)
    EXPECT_EQ(t.getSMLoc(c.location).getPointer(), c.expected.getPointer());
}

TEST_F(SourceDiagnosticTest, FileTableStripsAndLoads) {
  SourceLocTranslator &t = translator(10, false, "/src/");
  SourceFileTable &files = *t.files;
  EXPECT_EQ(files.stripPrefix("/src/main.zelk"), "main.zelk");
  EXPECT_EQ(files.stripPrefix("/src/"), "");
  // The prefix has to match in full and at the start, so a shorter path and one with "/src/"
  // further in come back unchanged.
  EXPECT_EQ(files.stripPrefix("/src"), "/src");
  EXPECT_EQ(files.stripPrefix("/other/src/a.zelk"), "/other/src/a.zelk");
  EXPECT_EQ(t.getMainFileName().getValue(), "main.zelk");

  // "<unknown>" names the main buffer.
  auto onLine3 = mlir::FileLineColLoc::get(&context, "<unknown>", 3, 1);
  EXPECT_EQ(files.getSMLoc(onLine3).getPointer(), at(3, 1).getPointer());
  EXPECT_FALSE(files.getSMLoc(mlir::FileLineColLoc::get(&context, "<unknown>", 0, 1))
                   .isValid());

  // A file loaded on demand through the include lookup, once.
  llvm::SmallString<64> path;
  ASSERT_FALSE(llvm::sys::fs::createTemporaryFile("zelk-lib", "zelk", path));
  {
    // The stream closes at the end of this block, which puts the text on disk before the table
    // reads the file.
    std::error_code error;
    llvm::raw_fd_ostream os(path, error);
    os << "line one\nline two\n";
  }
  auto libName = mlir::StringAttr::get(&context, path);
  unsigned id = files.getBufferId(libName);
  // The main text is buffer 1, so the first file loaded on demand is 2. The repeated request gives
  // the same number, and the buffer count shows that no second copy was added.
  EXPECT_EQ(id, 2u);
  EXPECT_EQ(files.getBufferId(libName), 2u);
  EXPECT_EQ(sourceMgr.getNumBuffers(), 2u);
  llvm::sys::fs::remove(path);
  auto missing = mlir::StringAttr::get(&context, "/no/such/file.zelk");
  // Buffer numbers start at 1, which leaves 0 to mean that the file could not be loaded.
  EXPECT_EQ(files.getBufferId(missing), 0u);

  // Pointers outside every buffer become <unknown>:0:0.
  auto outside = llvm::cast<mlir::FileLineColLoc>(t.getLocation(llvm::SMLoc()));
  EXPECT_EQ(outside.getFilename().getValue(), "<unknown>");
  EXPECT_EQ(outside.getLine(), 0u);
  auto inMain = llvm::cast<mlir::FileLineColLoc>(t.getLocation(at(2, 9)));
  // Locations made from pointers carry the stripped name, not the path the buffer was loaded
  // under.
  EXPECT_EQ(inMain.getFilename().getValue(), "main.zelk");
  EXPECT_EQ(inMain.getLine(), 2u);
  EXPECT_EQ(inMain.getColumn(), 9u);
}

// The file table finds a line and column itself; every position of every
// kind of buffer (empty, no final newline, blank and CRLF lines) and every
// position past a line's or the buffer's end give what the source manager
// gives.
TEST_F(SourceDiagnosticTest, FileTablePositionsMatchTheSourceManager) {
  const llvm::StringRef texts[] = {
      "", "x", "\n", "ab\n\ncd", "a\r\nbc\r\n\r\n", "one\ntwo\n",
      "\n\nlast line without newline"};
  llvm::SmallVector<unsigned> ids;
  // Every text gets its own name, because the table finds a buffer by the file name in the
  // location.
  for (auto [index, text] : llvm::enumerate(texts))
    ids.push_back(load(("/src/f" + llvm::Twine(index) + ".zelk").str(), text));
  SourceLocTranslator &t = translator();
  for (auto [index, text] : llvm::enumerate(texts)) {
    auto name = mlir::StringAttr::get(
        &context, "/src/f" + llvm::Twine(index) + ".zelk");
    unsigned lines = text.count('\n') + 3;
    for (unsigned line = 1; line <= lines; ++line)
      for (unsigned column = 1; column <= text.size() + 3; ++column)
        EXPECT_EQ(t.files->getSMLoc(mlir::FileLineColLoc::get(name, line,
                                                              column))
                      .getPointer(),
                  at(line, column, ids[index]).getPointer())
            << "buffer " << index << ", " << line << ":" << column;
  }
}

TEST_F(SourceDiagnosticTest, StripPrefixHandlerPrintsIncludeChain) {
  unsigned lib = load("/src/lib/util.zelk", "def util():\n    pass\n", at(1, 1));
  ASSERT_EQ(lib, 2u);
  SourceLocTranslator &t = translator(10, false, "/src/");
  std::string out = stderrOf([&] {
    t.emitError(at(2, 5, lib), "in util");
  });
  EXPECT_EQ(out, "Included from \"main.zelk\":1:\n"
                 "lib/util.zelk:2:5: error: in util\n"
                 "    pass\n"
                 "    ^\n");
  // The translator puts the earlier handler back.
  session.reset();
  // The fixture sets no handler of its own, so the earlier one is null.
  EXPECT_EQ(sourceMgr.getDiagHandler(), nullptr);
}

TEST_F(SourceDiagnosticTest, JSONRecordsCarryStrippedNamesAndFixIts) {
  // Set before the translator is built, so that the translator finds this handler in place and
  // passes it diagnostics with stripped names.
  sourceMgr.setDiagHandler(getJSONDiagnosticHandler(DiagnosticFormatJSON),
                           nullptr);
  SourceLocTranslator &t = translator(10, false, "/src/");
  std::string out = stderrOf([&] {
    SourceDiagnostic diag = t.emitWarning(at(2, 13), "say \"foo\"\nagain");
    diag << LocRange(at(2, 13), at(2, 13));
    // Added before the note is attached; afterwards it would belong to the note and move to the
    // second record.
    diag.addFixIt(FixIt::createTextInsertion(at(3, 1), "# "));
    diag.attachNote(mlir::UnknownLoc::get(&context)) << "no place";
  });
  // Columns are not counted alike in the record: location and ranges count from 0, so column 13 is
  // 12 and "foo" is 12 to 15, while fix-it positions count from 1. The note has no place and
  // therefore no "diagnostic" object.
  EXPECT_EQ(out,
            "{\"diagnostic\":{\"file\":\"main.zelk\",\"fixIts\":[{\"end\":{"
            "\"column\":1,\"line\":3},\"start\":{\"column\":1,\"line\":3},"
            "\"text\":\"# \"}],\"location\":{\"column\":12,\"line\":2},"
            "\"ranges\":[{\"end\":15,\"start\":12}],\"text\":\"    let x = "
            "foo(1)\"},\"kind\":\"warning\",\"message\":\"say "
            "\\\"foo\\\"\\nagain\"}\n"
            "{\"kind\":\"note\",\"message\":\"no place\"}\n");
}

// Four fix-its are given, three of them in the main buffer. One of those repeats an earlier one,
// which leaves two there and one in the library, grouped by buffer in the order the buffers were
// first met.
TEST_F(SourceDiagnosticTest, CollectsFixItsWithoutDuplicates) {
  unsigned lib = load("/src/lib.zelk", "abc\n");
  FixItCollector collector;
  SourceLocTranslator &t = translator(10, false, "", false, &collector);
  std::string out = stderrOf([&] {
    // After attachNote the chain continues on the note, so the insertion into the library belongs
    // to the note. Fix-its of notes are collected like those of the error.
    t.emitError(at(2, 13), "a")
        .addFixIt(FixIt::createTokenSubstitution(at(2, 13), "bar"))
        .attachNote(at(1, 1, lib))
        .addFixIt(FixIt::createTextInsertion(at(1, 1, lib), "x"));
    t.emitError(at(2, 13), "b")
        .addFixIt(FixIt::createTokenSubstitution(at(2, 13), "bar"))
        .addFixIt(FixIt::createTokenSubstitution(at(3, 5), "bar"));
  });
  // Collecting fix-its does not stop the diagnostics from being printed.
  EXPECT_FALSE(out.empty());
  ASSERT_EQ(collector.buffers.size(), 2u);
  EXPECT_EQ(collector.buffers[0].buffer, sourceMgr.getMemoryBuffer(1));
  ASSERT_EQ(collector.buffers[0].fixIts.size(), 2u);
  // The collected range is already extended to the token's end, column 16, so whoever applies it
  // needs no lexer.
  EXPECT_EQ(collector.buffers[0].fixIts[0].getRange().End.getPointer(),
            at(2, 16).getPointer());
  EXPECT_EQ(collector.buffers[0].fixIts[1].getRange().Start.getPointer(),
            at(3, 5).getPointer());
  EXPECT_EQ(collector.buffers[1].buffer, sourceMgr.getMemoryBuffer(lib));
  EXPECT_EQ(collector.buffers[1].fixIts.size(), 1u);
}

// The limit of 0 notes does not apply on this path: both notes reach the engine.
TEST_F(SourceDiagnosticTest, RoutesThroughMLIREngine) {
  SourceLocTranslator &t =
      translator(0, false, "", /*warningsAsErrors=*/true, nullptr, true);
  std::vector<std::string> seen;
  // Joins each diagnostic and its notes into one string so that their order can be compared.
  // Returning success marks the diagnostic as handled, so no other handler sees it.
  mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
    std::string text = std::to_string(static_cast<int>(d.getSeverity())) +
                       ":" + d.str();
    for (mlir::Diagnostic &note : d.getNotes())
      text += "|" + note.str();
    seen.push_back(text);
    return mlir::success();
  });
  {
    // The block ends the diagnostic, which hands it to the engine before the results are checked.
    SourceDiagnostic diag = t.emitWarning(at(2, 13), "promoted");
    diag.appendSnippet("snip");
    diag.attachNote(at(1, 1)) << "n1";
    diag.attachNote(at(1, 1)) << "n2";
    diag.appendSnippet("s2");
  }
  ASSERT_EQ(seen.size(), 1u);
  // A snippet becomes a note right after the part it belongs to: "snip" follows the message and
  // "s2" follows the second note. The severity is already that of an error.
  EXPECT_EQ(seen[0], std::to_string(static_cast<int>(
                         mlir::DiagnosticSeverity::Error)) +
                         ":promoted|snip|n1|n2|s2");
  EXPECT_TRUE(t.hadError);
}

} // namespace

// Locations of every character of buffers with line feeds, carriage
// returns before them and lone ones, at the start, inside and at the end:
// the lines and columns the source manager gives, found without scanning
// the line (diagnostics from a pointer make theirs only when reported),
// whether the characters are asked about forward, backward or alternately
// from both ends (the line found last is tried first).
TEST_F(SourceDiagnosticTest, LocationsOfEveryCharacter) {
  // All the buffers share one name, so a right answer has to come from the pointer and not from
  // the file name.
  std::vector<unsigned> ids;
  for (llvm::StringRef text :
       {llvm::StringRef("a\nbc\n\ndef"), llvm::StringRef("\nx\r\ny\r\n\r\nz"),
        llvm::StringRef("p\rq\r\nr\rs"), llvm::StringRef(""),
        llvm::StringRef("\n\n\nab\n\n\ncd\n")})
    ids.push_back(load("/src/lines.zelk", text));
  SourceLocTranslator &t = translator();
  for (unsigned id : ids) {
    llvm::StringRef text = sourceMgr.getMemoryBuffer(id)->getBuffer();
    size_t size = text.size();
    for (int order = 0; order < 3; ++order)
      for (size_t step = 0; step <= size; ++step) {
        // The third order alternates between the ends. For a text of 9 characters it asks about 0,
        // 9, 1, 8, 2, 7, 3, 6, 4, 5, which visits each offset once while jumping between distant
        // lines.
        size_t offset = order == 0   ? step
                        : order == 1 ? size - step
                        : step % 2   ? size - step / 2
                                     : step / 2;
        llvm::SMLoc pointer = llvm::SMLoc::getFromPointer(text.data() + offset);
        EXPECT_EQ(t.getLineAndColumn(pointer, id),
                  sourceMgr.getLineAndColumn(pointer, id))
            << "buffer " << id << ", order " << order << ", offset " << offset;
        auto location =
            llvm::cast<mlir::FileLineColLoc>(t.getLocation(pointer));
        EXPECT_EQ(location.getLine(),
                  sourceMgr.getLineAndColumn(pointer, id).first);
      }
  }
  std::string out = stderrOf([&] {
    // The first position is the "c" of "bc". The note's line ends in a carriage return and a line
    // feed, and its excerpt is printed without either.
    t.emitError(at(2, 2, ids[0]), "from a pointer").attachNote(at(3, 1, ids[1]))
        << "note from a pointer";
  });
  EXPECT_EQ(out, "/src/lines.zelk:2:2: error: from a pointer\n"
                 "bc\n"
                 " ^\n"
                 "/src/lines.zelk:3:1: note: note from a pointer\n"
                 "y\n"
                 "^\n");
}

// Each pointer keeps the location it was first given: asked again, in any
// order and interleaved with the neighbouring characters and the same
// offsets of another file, it gives the file, line and column the source
// manager gives; a pointer into no buffer is always the unknown location.
TEST_F(SourceDiagnosticTest, RepeatedLocationsOfPointers) {
  unsigned first = load("/src/one.zelk", "ab\ncd\n");
  unsigned second = load("/src/two.zelk", "ab\ncd\n");
  SourceLocTranslator &t = translator();
  std::string outside = "ab\ncd\n";
  // MLIR keeps one instance of equal locations per context, so comparing with this one compares
  // file, line and column together.
  auto expected = [&](llvm::SMLoc pointer, unsigned id) {
    auto [line, column] = sourceMgr.getLineAndColumn(pointer, id);
    return mlir::Location(mlir::FileLineColLoc::get(
        mlir::StringAttr::get(&context,
                              sourceMgr.getMemoryBuffer(id)->getBufferIdentifier()),
        line, column));
  };
  for (int round = 0; round < 3; ++round)
    for (size_t step = 0; step <= 6; ++step) {
      // The second round runs backward over the offsets the first one asked about; the third runs
      // forward again.
      size_t offset = round == 1 ? 6 - step : step;
      for (unsigned id : {first, second}) {
        llvm::SMLoc pointer = llvm::SMLoc::getFromPointer(
            sourceMgr.getMemoryBuffer(id)->getBufferStart() + offset);
        EXPECT_EQ(t.getLocation(pointer), expected(pointer, id))
            << "round " << round << ", buffer " << id << ", offset " << offset;
      }
      // Points into a string with the same text that was never given to the source manager, so
      // matching characters alone must not produce a file position.
      auto unknown = llvm::cast<mlir::FileLineColLoc>(t.getLocation(
          llvm::SMLoc::getFromPointer(outside.data() + offset)));
      EXPECT_EQ(unknown.getLine(), 0u);
      EXPECT_EQ(unknown.getFilename().getValue(), "<unknown>");
    }
}
