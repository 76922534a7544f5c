//===- LegalSymbolNamesTest.cpp - Linkage names usable as symbols ---------===//

#include "ZADO/support/ir/LegalSymbolNames.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <xxhash.h>

using namespace V;

namespace {

// Checks how names become text usable as symbols, in a plain and an escaped form. The plain form
// turns a run of disallowed bytes into one underscore and drops it at the end, so different names
// can meet in one result. The escaped form adds two letters for each replaced byte, which keeps
// them apart. Names over the limit are cut and end in a hash of the original bytes.
struct TextCase {
  const char *text;
  const char *plain;
  const char *escaped;
};

TEST(LegalSymbolNamesTest, LegalizesText) {
  TextCase cases[] = {
      {"a-b", "a_b", "a_btA"},   {"-x", "_x", "_xtA"},
      {"x-", "x", "xtA"},        {"a--b", "a_b", "a_btAtA"},
      {"a.b", "a_b", "a_buA"},   {"", "", ""},
      {"ok_1", "ok_1", "ok_1"},  {"\xC3\xA9t\xC3\xA9", "_t", "_tGDrCGDrC"},
  };
  for (const TextCase &c : cases) {
    EXPECT_EQ(legalizeSymbolText(c.text, false), c.plain) << c.text;
    EXPECT_EQ(legalizeSymbolText(c.text, true), c.escaped) << c.text;
  }
  // Byte 0 and byte 255 at the ends of the code table.
  EXPECT_EQ(legalizeSymbolText(llvm::StringRef("\0x\xFF", 3), true), "_xAADE");
}

TEST(LegalSymbolNamesTest, LegalizesNamesWithLimit) {
  mlir::MLIRContext context;
  auto name = [&](llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  };
  EXPECT_EQ(legalizeSymbolNamePlain(name("1abc"), std::nullopt).getValue(),
            "_1abc");
  EXPECT_EQ(legalizeSymbolNamePlain(name(""), 32).getValue(), "");

  std::string exact(32, 'a');
  EXPECT_EQ(legalizeSymbolNamePlain(name(exact), 32).getValue(), exact);

  std::string longer = "f[1,2]" + std::string(27, 'b'); // 33 bytes
  uint64_t hash = XXH3_64bits(longer.data(), longer.size());
  std::string expected;
  llvm::raw_string_ostream(expected)
      << "f_1_2_" << std::string(26, 'b') << "_"
      << llvm::format_hex_no_prefix(hash, 16);
  // The legalized text is cut at 32 characters, which leaves 26 of the 27 b's; an underscore and
  // 16 hex digits make 49.
  EXPECT_EQ(legalizeSymbolNamePlain(name(longer), 32).getValue(), expected);
  // The two brackets and the comma are replaced, two letters each, added beyond the limit: 49 + 6
  // = 55.
  EXPECT_EQ(legalizeSymbolNameEscaped(name(longer), 32).getValue().size(),
            expected.size() + 2 * 3);

  // Names differing only in punctuation: same plain, different escaped.
  EXPECT_EQ(legalizeSymbolNamePlain(name("a.b"), 32),
            legalizeSymbolNamePlain(name("a-b"), 32));
  EXPECT_NE(legalizeSymbolNameEscaped(name("a.b"), 32),
            legalizeSymbolNameEscaped(name("a-b"), 32));
}

TEST(LegalSymbolNamesTest, AppendsHashOfBothTexts) {
  mlir::MLIRContext context;
  auto base = mlir::StringAttr::get(&context, "f.x");
  uint64_t hash = XXH3_64bits("abcdef", 6);
  std::string expected;
  llvm::raw_string_ostream(expected)
      << "f.x_" << llvm::format_hex_no_prefix(hash & 0xffffffff, 8);
  EXPECT_EQ(appendHashSuffix(base, "abc", "def").getValue(), expected);
  // The two texts are hashed as one run of bytes, so where they are split makes no difference.
  EXPECT_EQ(appendHashSuffix(base, "ab", "cdef"), appendHashSuffix(base, "abc", "def"));
  EXPECT_EQ(appendHashSuffix(base, "", "").getValue().size(), 3u + 1 + 8);
}

} // namespace
