//===- DocStringsTest.cpp - Parsing and sections of doc strings -----------===//
//
// The summary and body lines of a doc string, the description text joined
// from body lines (hidden lines of zelk fences), and the readers of entry,
// text and block sections.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocStrings.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"

#include "gtest/gtest.h"

#include <cstdint>

using namespace V::ZADO::docgen;

namespace {

class DocStringsTest : public ::testing::Test {
protected:
  ParsedDocString parse(llvm::StringRef text) {
    return parseDocText(text, mlir::UnknownLoc::get(&context));
  }
  static std::string body(const ParsedDocString &parsed) {
    return llvm::join(parsed.bodyLines, "|");
  }
  mlir::MLIRContext context;
};

TEST_F(DocStringsTest, SummaryBodyAndIndentation) {
  struct Case {
    const char *text;
    const char *summary;
    const char *body;
    uint64_t indent;
  } cases[] = {
      {"", "", "", UINT64_MAX},
      {" \n\n", "", "", UINT64_MAX},
      // A later line of blanks is no empty line: it sets the indentation.
      {"\n  \n\n", "", "", 2},
      // The first line keeps its trailing blanks.
      {"  Summary.  ", "Summary.  ", "", UINT64_MAX},
      {"Adds two values.\n\n    Args:\n        x: The first value.\n    ",
       "Adds two values.", "Args:|    x: The first value.", 4},
      {"\nFirst\nsecond.\n\nBody.", "First second.", "Body.", 0},
      {"One\n  two.\n\n  Body.", "One two.", "Body.", 2},
      // A line with more blanks than the common indentation is not empty.
      {"S.\n\n    a\n      \n    b", "S.", "a|  |b", 4},
      // Carriage returns go from both ends of every later line, from the
      // end of the first.
      {"S.\r\n\r\n\r    Body.\r\n", "S.", "Body.", 4},
      // Empty lines between summary and body go; inside the body they stay.
      {"S.\n\n\n\n  a\n\n  b\n", "S.", "a||b", 2},
  };
  for (const Case &c : cases) {
    ParsedDocString parsed = parse(c.text);
    EXPECT_EQ(parsed.summary, c.summary) << c.text;
    EXPECT_EQ(body(parsed), c.body) << c.text;
    EXPECT_EQ(parsed.indent, c.indent) << c.text;
  }
}

TEST_F(DocStringsTest, JoinedDescriptionHidesSetupLinesOfZelkFences) {
  struct Case {
    std::vector<llvm::StringRef> lines;
    const char *text;
  } cases[] = {
      {{"```zelk", "%setup", "x = 1", "```"}, "```zelk\nx = 1\n```"},
      {{"```python", "%setup", "```"}, "```python\n%setup\n```"},
      {{"```", "%setup", "```"}, "```\n%setup\n```"},
      // A hidden last line leaves the line feed of the line before it.
      {{"```zelk", "x", "%end"}, "```zelk\nx\n"},
      // A closing marker at another margin does not close the fence.
      {{"  ```zelk", "```", "%hidden", "  ```", "%shown"},
       "  ```zelk\n```\n  ```\n%shown"},
      {{"a", "", "b"}, "a\n\nb"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(joinDocLines(c.lines), c.text) << c.text;
}

TEST_F(DocStringsTest, EntrySections) {
  std::vector<llvm::StringRef> lines = {
      "Args:",       "    x: The first.", "    y:",     "        More",
      "          deeper.  ", "    z",        "",          "After."};
  size_t index = 0;
  llvm::SmallVector<DocEntry, 4> entries = readSectionEntries(lines, index);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].name, "x");
  EXPECT_EQ(entries[0].text, "The first.");
  // Deeper lines keep what is beyond the entry's own indentation.
  EXPECT_EQ(entries[1].text, "\n    More\n      deeper.");
  EXPECT_EQ(entries[2].name, "z");
  EXPECT_EQ(entries[2].text, "");
  // Left on the empty line that ended the section.
  EXPECT_EQ(index, 6u);

  // With no empty line, a following header is one more entry.
  std::vector<llvm::StringRef> run = {"Args:", "    x: X.", "Returns:",
                                      "    The value."};
  index = 0;
  entries = readSectionEntries(run, index);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].name, "Returns");
  EXPECT_EQ(entries[1].text, "\n    The value.");
  EXPECT_EQ(index, 4u);
}

TEST_F(DocStringsTest, TextSections) {
  struct Case {
    std::vector<llvm::StringRef> lines;
    const char *text;
    size_t last;
  } cases[] = {
      {{"Returns:", "    The sum", "    of both.", "", "Then."},
       "The sum\nof both.\n", 3},
      {{"Returns:"}, "", 0},
      {{"Returns:", "", "  "}, "", 2},
      // A first line at the header's indentation leaves the section empty
      // and is the caller's to read.
      {{"Returns:", "", "Next."}, "", 1},
  };
  for (const Case &c : cases) {
    size_t index = 0;
    EXPECT_EQ(collectSectionBody(c.lines, index), c.text) << c.text;
    EXPECT_EQ(index, c.last) << c.text;
  }
}

TEST_F(DocStringsTest, BlockSectionsStayInTheDescription) {
  struct Case {
    std::vector<llvm::StringRef> lines;
    const char *description;
    size_t last;
  } cases[] = {
      // The body moves left to the tag's column; deeper lines keep their
      // extra indentation, and a line less indented than the body ends it.
      {{"Note:", "", "        Deep.", "          Deeper.", "    Out."},
       "Note:||Deep.|  Deeper.", 3},
      // The tag is compared without its indentation removed.
      {{"    Note:", "        Body."}, "    Note:", 0},
      {{"Note:"}, "Note:", 0},
      {{"Note:", "Plain."}, "Note:", 0},
      {{"Other:", "    Kept apart."}, "Other:", 0},
      {{"No colon", "x"}, "No colon", 0},
  };
  for (const Case &c : cases) {
    llvm::SmallVector<std::string, 1> description;
    size_t index = 0;
    collectDescriptionLine(description, c.lines, index);
    EXPECT_EQ(llvm::join(description, "|"), c.description)
        << c.description;
    EXPECT_EQ(index, c.last) << c.description;
  }
}

} // namespace
