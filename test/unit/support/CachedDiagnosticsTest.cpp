//===- CachedDiagnosticsTest.cpp - Diagnostics stored with cache entries --===//

#include "ZADO/support/diagnostics/CachedDiagnostics.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include "llvm/Support/Endian.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Checks the byte format of stored diagnostic lists from both sides. Lists built in memory go
// through the writer and back through the reader, while damaged or very deep input is assembled by
// hand from the integer and string helpers. A list is a count followed by its records; a record is
// a severity byte, the location as text, the message, and then its notes as another list. The
// hand-built bytes therefore have to follow any change to the format.
class CachedDiagnosticsTest : public ::testing::Test {
protected:
  mlir::Location fileLoc(unsigned line, unsigned column) {
    return mlir::FileLineColLoc::get(&context, "a.zelk", line, column);
  }
  std::string serialise(const CachedDiagnosticList &list) {
    std::string bytes;
    llvm::raw_string_ostream out(bytes);
    writeCachedDiagnostics(out, list);
    return bytes;
  }
  // The cursor is local and dropped afterwards, so success here says that a list was decoded, not
  // how many of the bytes it took.
  ErrorOrSuccess parse(llvm::StringRef bytes, CachedDiagnosticList &out) {
    const char *cursor = bytes.data();
    return readCachedDiagnostics(cursor, bytes.end(), &context, out);
  }
  // Eight bytes, low byte first on every host: integer(2) is 02 followed by seven zero bytes.
  static std::string integer(uint64_t value) {
    std::string bytes(8, '\0');
    llvm::support::endian::write64le(bytes.data(), value);
    return bytes;
  }
  // The length leaves out the closing zero byte, so string("msg") takes 8 + 3 + 1 = 12 bytes.
  static std::string string(llvm::StringRef text) {
    return integer(text.size()) + text.str() + '\0';
  }

  // Locations are uniqued per context, so the equality checks hold only because parsed and
  // expected locations come from this same one.
  mlir::MLIRContext context;
};

TEST_F(CachedDiagnosticsTest, RoundTripKeepsTreeSeveritiesLocationsAndBytes) {
  using S = mlir::DiagnosticSeverity;
  CachedDiagnosticList list;
  CachedDiagnostic inner{fileLoc(5, 6), S::Note, "inner note", {}};
  CachedDiagnostic note1{fileLoc(3, 4), S::Note, "first note", {inner}};
  CachedDiagnostic note2{mlir::UnknownLoc::get(&context), S::Note, "second", {}};
  // The explicit length of 14 keeps the text past the embedded zero; without it the string would
  // end after "lines", at 9 characters.
  list.push_back({fileLoc(1, 2), S::Error, std::string("two\nlines\0zero", 14),
                  {note1, note2}});
  list.push_back({mlir::NameLoc::get(mlir::StringAttr::get(&context, "x")), S::Remark,
                  "a remark", {}});
  list.push_back({fileLoc(9, 9), S::Note, "top-level note", {}});

  std::string bytes = serialise(list);
  CachedDiagnosticList back;
  ASSERT_TRUE(parse(bytes, back).isSuccess());
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].message, std::string("two\nlines\0zero", 14));
  EXPECT_EQ(back[0].severity, S::Error);
  EXPECT_EQ(back[0].location, fileLoc(1, 2));
  ASSERT_EQ(back[0].notes.size(), 2u);
  EXPECT_EQ(back[0].notes[0].message, "first note");
  ASSERT_EQ(back[0].notes[0].notes.size(), 1u);
  EXPECT_EQ(back[0].notes[0].notes[0].location, fileLoc(5, 6));
  EXPECT_EQ(back[0].notes[1].location, mlir::Location(mlir::UnknownLoc::get(&context)));
  EXPECT_EQ(back[1].severity, S::Remark);
  EXPECT_EQ(back[2].severity, S::Note);
  // An empty list is just its zero count, which is also how a record without notes ends.
  EXPECT_EQ(serialise({}), integer(0));
}

TEST_F(CachedDiagnosticsTest, DamagedListsGiveTheReaderMessages) {
  // The record takes 1 + 21 + 12 + 8 = 42 bytes. Cutting it at 5 stops inside the location's
  // length, and cutting it at 15 leaves 6 of the location's 12 characters, hence the two different
  // messages.
  std::string record = std::string(1, '\2') + string("loc(unknown)") + string("msg") +
                       integer(0);
  struct Case {
    std::string bytes;
    const char *message;
  } cases[] = {
      {"", "failed to read int from cache buffer"},
      {integer(1), "failed to read diagnostic from cache buffer"},
      {integer(2) + record, "failed to read diagnostic from cache buffer"},
      {integer(1) + record.substr(0, 5), "failed to read int from cache buffer"},
      {integer(1) + record.substr(0, 15), "failed to read string from cache buffer"},
      {integer(1) + std::string(1, '\2') + string("\"not a location\"") +
           string("m") + integer(0),
       "failed to parse location in cached diagnostic"},
      {integer(1) + std::string(1, '\7') + string("loc(unknown)") + string("m") +
           integer(0),
       "failed to read diagnostic from cache buffer"},
      {integer(~0ull) + record, "failed to read diagnostic from cache buffer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.message);
    CachedDiagnosticList out;
    ErrorOrSuccess result = parse(c.bytes, out);
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.getMessage(), c.message);
  }
  // The undamaged record parses, so the failures above come from the damage and not from the
  // record itself.
  CachedDiagnosticList out;
  EXPECT_TRUE(parse(integer(1) + record, out).isSuccess());
}

// A damaged entry can nest notes without end; the reader refuses a depth no
// writer makes instead of recursing until the stack runs out.
TEST_F(CachedDiagnosticsTest, NotesNestedPastTheBoundAreRefused) {
  // Each round opens a list of one whose record lacks its notes, which the next round supplies.
  // The final zero count closes the innermost record, and with it all the outer ones.
  auto nested = [](unsigned depth) {
    std::string head = std::string(1, '\2') + string("loc(unknown)") + string("m");
    std::string bytes;
    for (unsigned i = 0; i < depth; ++i)
      bytes += integer(1) + head;
    return bytes + integer(0);
  };
  CachedDiagnosticList shallow;
  ASSERT_TRUE(parse(nested(3), shallow).isSuccess());
  ASSERT_EQ(shallow.size(), 1u);
  ASSERT_EQ(shallow[0].notes.size(), 1u);
  EXPECT_EQ(shallow[0].notes[0].notes.size(), 1u);

  CachedDiagnosticList deep;
  // At 40 bytes a level this is about 8 MB of otherwise well-formed input, so only the depth can
  // cause the error.
  ErrorOrSuccess result = parse(nested(200000), deep);
  ASSERT_TRUE(result.isError());
  EXPECT_EQ(result.getMessage(), "failed to read diagnostic from cache buffer");
}

} // namespace
