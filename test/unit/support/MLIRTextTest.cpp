//===- MLIRTextTest.cpp - MLIR text refused before MLIR's parser ----------===//

#include "ZADO/support/ir/MLIRText.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

// Checks the scan that refuses MLIR text before the parser sees it, for two reasons: brackets
// nested deeper than 256 levels, and an `array<` whose element type is `index`. The refusal
// message is compared, and nullopt stands for text let through. Nested inputs come from a helper
// that repeats an opening and a closing piece.
std::string nest(const char *open, const char *close, unsigned depth) {
  std::string text;
  for (unsigned i = 0; i < depth; ++i)
    text += open;
  for (unsigned i = 0; i < depth; ++i)
    text += close;
  return text;
}

TEST(MLIRTextTest, RefusesWhatTheParserCannotSurvive) {
  const std::string tooDeep = "nesting exceeds the limit of 256 levels";
  const std::string indexArray = "expected integer or float type, got: 'index'";
  // One depth counts all bracket kinds and its peak decides: 200 closed parentheses, then 57
  // angles, peak at 200, while 100 open braces and 157 open angles reach 257. Whole words are
  // matched, so `indexed` and `my_array` pass.
  struct Case {
    std::string text;
    std::optional<std::string> refused;
  } cases[] = {
      {nest("[", "]", 256), std::nullopt},
      {nest("[", "]", 257), tooDeep},
      {nest("(", ")", 200) + nest("<", ">", 57), std::nullopt},
      {nest("{", "", 100) + nest("<", "", 157), tooDeep},
      // An arrow or a comparison closes nothing; brackets in strings count
      // for nothing.
      {nest("tuple<() -> (), ", ">", 257), tooDeep},
      {"affine_set<(d0) : (d0 >= 0, " + nest("(", ")", 250) + ")>",
       std::nullopt},
      {"\"" + nest("[", "", 1000) + "\\\"\"", std::nullopt},
      {"array<index: 1>", indexArray},
      {"array <\tindex>", indexArray},
      {"{a = array<i64: 1>, b = array<index>}", indexArray},
      {"array<i64: 1, 2>", std::nullopt},
      {"array<indexed: 1>", std::nullopt},
      {"!dialect.array<index>", std::nullopt},
      {"#my_array<index>", std::nullopt},
      {"\"array<index: 1>\"", std::nullopt},
  };
  for (const Case &each : cases)
    EXPECT_EQ(checkMLIRTextForParser(each.text), each.refused)
        << each.text.substr(0, 80);
}

} // namespace
