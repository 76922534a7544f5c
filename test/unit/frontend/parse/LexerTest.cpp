//===- LexerTest.cpp - Tokens, indentation and lexical errors -------------===//

#include "FrontendTestSupport.h"

#include "ZADO/frontend/parse/Lexer.h"

#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

/// One token as "kind 'text' indentation".
std::string describe(const Token &token) {
  // A token that is not the first on its line carries -1, so "x = 1" gives "identifier 'x' 0" and
  // then "equal '=' -1". The concatenation builds Twines that refer to temporaries such as the
  // std::to_string result, so .str() has to end the same expression.
  return (Token::getKindName(token.kind) + " '" + token.spelling + "' " +
          std::to_string(token.indentation))
      .str();
}

// Holds copies as plain strings, so a result stays usable after the fixture and lexer that
// produced it are gone.
struct Lexed {
  std::vector<std::string> tokens;
  // Each entry has the form "line:column: error: message", with lines and columns counted from 1,
  // in the order of reporting.
  std::vector<std::string> diagnostics;
};

/// Every token up to and excluding the end of input.
Lexed lexAll(llvm::StringRef text) {
  // Declared before the lexer, which works on the fixture's session and buffer, so that it is
  // destroyed after it.
  SourceFixture fixture(text);
  // Construction already lexes the first token, which is why the loop reads curToken before its
  // first call to lexToken().
  Lexer lexer(*fixture.session, fixture.buffer());
  Lexed result;
  // The guard ends the test if the lexer never reaches the end of input. It also cuts off longer
  // inputs: at most 1000 tokens are collected.
  for (unsigned guard = 0; !lexer.curToken.is(Token::eof) && guard < 1000;
       ++guard) {
    result.tokens.push_back(describe(lexer.curToken));
    lexer.lexToken();
  }
  // Taken after the loop because lexing each token can add diagnostics; an earlier copy would miss
  // those of later tokens.
  result.diagnostics = fixture.diagnostics;
  return result;
}

/// Only the kinds and texts, for the cases where indentation does not matter.
std::vector<std::string> kindsAndTexts(llvm::StringRef text) {
  // Runs the same loop as lexAll but drops the diagnostics too, so a test that uses this helper
  // does not notice whether an error was reported.
  SourceFixture fixture(text);
  Lexer lexer(*fixture.session, fixture.buffer());
  std::vector<std::string> result;
  for (unsigned guard = 0; !lexer.curToken.is(Token::eof) && guard < 1000;
       ++guard) {
    result.push_back((Token::getKindName(lexer.curToken.kind) + " " +
                      lexer.curToken.spelling)
                         .str());
    lexer.lexToken();
  }
  return result;
}

using Strings = std::vector<std::string>;

TEST(LexerTest, EmptyBufferIsEndOfInputAtIndentationZero) {
  SourceFixture fixture("");
  Lexer lexer(*fixture.session, fixture.buffer());
  // No lexToken() call comes first: for an empty buffer the constructor itself must arrive at the
  // end of input.
  EXPECT_TRUE(lexer.curToken.is(Token::eof));
  EXPECT_EQ(lexer.curToken.indentation, 0);
  // Further calls stay at the end without moving.
  const char *position = lexer.getCurPtr();
  lexer.lexToken();
  EXPECT_TRUE(lexer.curToken.is(Token::eof));
  EXPECT_EQ(lexer.getCurPtr(), position);
}

TEST(LexerTest, IndentationOfFirstTokensOfLines) {
  // Leading blanks are counted for the first token of a line only: the four spaces before y give
  // 4, while "=" and "1" get -1.
  EXPECT_EQ(lexAll("x = 1\n    y\n").tokens,
            (Strings{"identifier 'x' 0", "equal '=' -1", "integer '1' -1",
                     "identifier 'y' 4"}));
  // A tab counts as one column and is not expanded to a tab stop.
  EXPECT_EQ(lexAll("x\n\ty").tokens,
            (Strings{"identifier 'x' 0", "identifier 'y' 1"}));
  // Blank lines and comment lines make nothing and change nothing.
  EXPECT_EQ(lexAll("  a\n\n  # note\n  b").tokens,
            (Strings{"identifier 'a' 2", "identifier 'b' 2"}));
  // A line continuation joins the next line to this one.
  EXPECT_EQ(lexAll("a \\  \n   b").tokens,
            (Strings{"identifier 'a' 0", "identifier 'b' -1"}));
}

TEST(LexerTest, MixedTabsAndSpacesAreReportedAndLexed) {
  Lexed lexed = lexAll("    a\n    b\n\tc\n        d\n\te\n");
  EXPECT_EQ(lexed.tokens.size(), 5u);
  EXPECT_EQ(lexed.tokens[2], "identifier 'c' 1");
  EXPECT_EQ(lexed.diagnostics,
            (Strings{"3:2: error: indentation must not mix tabs and spaces; "
                     "select one style",
                     "4:9: error: indentation must not mix tabs and spaces; "
                     "select one style",
                     "5:2: error: indentation must not mix tabs and spaces; "
                     "select one style"}));
  // A prefix that extends or begins the remembered one is accepted.
  EXPECT_TRUE(lexAll("        a\n    b\n        c\n").diagnostics.empty());
}

TEST(LexerTest, Punctuation) {
  // The longest operator wins, so "**=" is not split into "**" and "=". Two dots form no operator
  // of their own and come out as two periods.
  EXPECT_EQ(kindsAndTexts("**= //= <<= >>= ... -> <> := .. !="),
            (Strings{"starstarequal **=", "slashslashequal //=",
                     "lesslessequal <<=", "greatergreaterequal >>=",
                     "ellipsis ...", "arrow ->", "lessgreater <>",
                     "colonequal :=", "period .", "period .",
                     "exclaimequal !="}));
  EXPECT_EQ(kindsAndTexts("%= &= += @= ^= |= *= -= == <= >= ** // << >>"),
            (Strings{"percentequal %=", "ampequal &=", "plusequal +=",
                     "atequal @=", "caretequal ^=", "pipeequal |=",
                     "starequal *=", "minusequal -=", "equalequal ==",
                     "lessequal <=", "greaterequal >=", "starstar **",
                     "slashslash //", "lessless <<",
                     "greatergreater >>"}));
}

TEST(LexerTest, IdentifiersAndKeywords) {
  // Keywords match as whole words and by case, so "True_" and "true" remain identifiers. Backticks
  // turn a keyword into a name, and the spelling leaves the backticks out.
  EXPECT_EQ(kindsAndTexts("_ _x x$y True_ true True def `def` __mlir_region"),
            (Strings{"kw_underscore _", "identifier _x", "identifier x$y",
                     "identifier True_", "identifier true", "kw_True True",
                     "kw_def def", "backtick_identifier def",
                     "kw___mlir_region __mlir_region"}));
  // "#" inside a string or a backtick name is no comment.
  EXPECT_EQ(kindsAndTexts("`a # b` '# c'"),
            (Strings{"backtick_identifier a # b", "string '# c'"}));
}

TEST(LexerTest, UnexpectedCharacters) {
  Lexed lexed = lexAll("a ! b\n$x\na \\ b");
  EXPECT_EQ(lexed.tokens,
            (Strings{"identifier 'a' 0", "error '!' -1", "identifier 'b' -1",
                     "error '$' -1", "identifier 'x' -1", "identifier 'a' 0",
                     "error '\\ ' -1", "identifier 'b' -1"}));
  EXPECT_EQ(lexed.diagnostics,
            (Strings{"1:3: error: unexpected character",
                     "2:1: error: unexpected character",
                     "3:3: error: encountered unexpected '\\'; use line "
                     "continuation at the end of lines"}));
}

TEST(LexerTest, BacktickIdentifiers) {
  // An empty name is reported but still yields a backtick_identifier, not an error token, and it
  // keeps its indentation of 0.
  Lexed empty = lexAll("``");
  EXPECT_EQ(empty.tokens, (Strings{"backtick_identifier '' 0"}));
  EXPECT_EQ(empty.diagnostics,
            (Strings{"1:1: error: backtick identifier must not be empty; add "
                     "content between the backticks"}));
  // An unterminated name swallows its line break: the next line continues.
  Lexed open = lexAll("`abc\nd");
  EXPECT_EQ(open.tokens, (Strings{"error '`abc\n' -1", "identifier 'd' -1"}));
  EXPECT_EQ(open.diagnostics,
            (Strings{"1:1: error: unterminated backtick identifier"}));
}

TEST(LexerTest, Numbers) {
  // Several zeros in a row are accepted as long as no other digit follows. Underscores may come
  // straight after a base prefix or at the end, and they stay in the spelling.
  EXPECT_EQ(kindsAndTexts("0 00 0_0 0x_1F 0b1010 0o17 1_000 1__"),
            (Strings{"integer 0", "integer 00", "integer 0_0",
                     "integer 0x_1F", "integer 0b1010", "integer 0o17",
                     "integer 1_000", "integer 1__"}));
  // A number ends at the first character that cannot continue it: "1..2" becomes "1." and ".2",
  // and "0b102" becomes "0b10" and "2". In "2j" the j is a separate identifier, while the 2 counts
  // as a floatliteral.
  EXPECT_EQ(kindsAndTexts("1. .5 1e5 1E+5 1.5e-3_0 1..2 0b102 2j"),
            (Strings{"floatliteral 1.", "floatliteral .5", "floatliteral 1e5",
                     "floatliteral 1E+5", "floatliteral 1.5e-3_0",
                     "floatliteral 1.", "floatliteral .2", "integer 0b10",
                     "integer 2", "floatliteral 2", "identifier j"}));
}

// One input and the only diagnostic it may cause. Both pointers refer to string literals, which
// live for the whole run.
struct ErrorCase {
  const char *source;
  const char *diagnostic;
};

// Carries no state of its own; it exists so that the number and string cases below share one test
// body.
class LexicalErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(LexicalErrorTest, ReportsOnceAtItsPosition) {
  Lexed lexed = lexAll(GetParam().source);
  // ASSERT leaves the test here on a mismatch, since reading diagnostics[0] below needs an entry.
  // The input is printed to tell which case failed.
  ASSERT_EQ(lexed.diagnostics.size(), 1u) << GetParam().source;
  EXPECT_EQ(lexed.diagnostics[0], GetParam().diagnostic);
}

// The column marks where the number goes wrong, not where it starts: the first nonzero digit in
// "007" and "0_7", or the place just past the text where a digit is missing in "0b" and "1e+". An
// exponent may contain underscores but not begin with one, and 10001 is the first exponent above
// the limit.
INSTANTIATE_TEST_SUITE_P(
    Numbers, LexicalErrorTest,
    ::testing::Values(
        ErrorCase{"007", "1:3: error: decimal integer literals must not use "
                         "leading zeros; add '0o' for octal literals"},
        ErrorCase{"0_7", "1:3: error: decimal integer literals must not use "
                         "leading zeros; add '0o' for octal literals"},
        ErrorCase{"07", "1:2: error: decimal integer literals must not use "
                        "leading zeros; add '0o' for octal literals"},
        ErrorCase{"0b", "1:3: error: no digits specified for binary literal"},
        ErrorCase{"0x_", "1:4: error: no digits specified for hex literal"},
        ErrorCase{"0o8", "1:3: error: no digits specified for octal literal"},
        ErrorCase{"1e", "1:3: error: expected a digit after the exponent"},
        ErrorCase{"1e+", "1:4: error: expected a digit after the exponent"},
        ErrorCase{"1e_5", "1:3: error: expected a digit after the exponent"},
        ErrorCase{"1e10001", "1:3: error: floating-point literal exponent "
                             "must not exceed 10000"}));

// Unterminated literals are reported at their start, prefix included, and unknown escapes at the
// backslash. The malformed hex escape in 'ab\x4' is reported at column 2, the first character
// after the quote, although its backslash is in column 4. The values 00110000 and D800 are the
// first ones beyond the Unicode range and inside the surrogate range.
INSTANTIATE_TEST_SUITE_P(
    Strings, LexicalErrorTest,
    ::testing::Values(
        ErrorCase{"'ab\nc", "1:1: error: unterminated string"},
        ErrorCase{"x = '''ab\n", "1:5: error: unterminated string"},
        ErrorCase{"'a\\qb'", "1:3: error: invalid escape sequence"},
        ErrorCase{"'ab\\x4'", "1:2: error: invalid hex escape sequence: "
                              "exactly two hex digits needed"},
        ErrorCase{"'\\u12'", "1:2: error: invalid unicode escape sequence: "
                             "\\u requires exactly four hex digits"},
        ErrorCase{"'\\U0011'", "1:2: error: invalid unicode escape sequence: "
                               "\\U requires exactly eight hex digits"},
        ErrorCase{"'\\U00110000'", "1:2: error: unicode escape sequence out "
                                   "of range: value must not exceed "
                                   "U+10FFFF"},
        ErrorCase{"'\\uD800'",
                  "1:2: error: unicode escape sequences do not support "
                  "surrogate code points (U+D800 to U+DFFF); use '\\U' with "
                  "the full code point (not a UTF-16 surrogate pair)"},
        // Only the last of several bad escapes is reported.
        ErrorCase{"'\\q \\w'", "1:5: error: invalid escape sequence"},
        ErrorCase{"'\\", "1:1: error: unterminated string"},
        ErrorCase{"t'a\nb", "1:1: error: t-string cannot contain unescaped "
                             "newline (use triple quotes or escape as \\n)"},
        ErrorCase{"t'{a\n", "1:1: error: unterminated t-string (missing "
                            "closing quote)"}));

TEST(LexerTest, StringTokens) {
  // Spellings keep the quotes, the prefix and the escapes as written. Since b is no string prefix,
  // b'x' splits into an identifier and a string.
  EXPECT_EQ(kindsAndTexts("'' \"\"\"\"\"\" r'\\d' 'a\\'b' '\\777' b'x'"),
            (Strings{"string ''", "string \"\"\"\"\"\"", "string r'\\d'",
                     "string 'a\\'b'", "string '\\777'", "identifier b",
                     "string 'x'"}));
  // After an unterminated single-quoted literal the next line lexes anew.
  Lexed lexed = lexAll("'ab\nc");
  // The error token stops before the line break, so c counts as the first token of its line and
  // gets 0, unlike the name after an unterminated backtick identifier.
  EXPECT_EQ(lexed.tokens, (Strings{"error ''ab' -1", "identifier 'c' 0"}));
  // An unclosed triple-quoted literal runs to the end of the buffer.
  EXPECT_EQ(lexAll("'''ab\nc").tokens, (Strings{"error ''''ab\nc' -1"}));
  // A raw literal is not checked for escapes; a backslash keeps a quote in.
  EXPECT_EQ(kindsAndTexts("r'\\q\\'' R\"a\\\nb\""),
            (Strings{"string r'\\q\\''", "string R\"a\\\nb\""}));
}

TEST(LexerTest, TStringTokens) {
  // The t and r prefixes combine in either order and either case. With tx the word is no prefix,
  // so an identifier and an ordinary string result.
  EXPECT_EQ(kindsAndTexts("t'a' T\"b\" rt'c' tR'd' Rt'e' tx'f'"),
            (Strings{"tstring t'a'", "tstring T\"b\"", "tstring rt'c'",
                     "tstring tR'd'", "tstring Rt'e'", "identifier tx",
                     "string 'f'"}));
  // Substitutions skip nested strings, braces and t-strings whole, and may
  // span lines.
  EXPECT_EQ(kindsAndTexts("t'{x[\"}\"]}' t'{{}}' t'{f(t\"{y}\")}' t'{a\n}'"),
            (Strings{"tstring t'{x[\"}\"]}'", "tstring t'{{}}'",
                     "tstring t'{f(t\"{y}\")}'", "tstring t'{a\n}'"}));
}

TEST(LexerTest, DeeplyNestedTStringIsOneToken) {
  // Builds 100000 t-strings, each inside the substitution of the one before. A scanner that used a
  // stack frame per level could exhaust the stack here.
  std::string text;
  for (int i = 0; i < 100000; ++i)
    text += "t'{";
  text += "x";
  for (int i = 0; i < 100000; ++i)
    text += "}'";
  Lexed lexed = lexAll(text);
  ASSERT_EQ(lexed.tokens.size(), 1u);
  // Only the beginning is compared, since the token spans the whole text of 500001 characters.
  EXPECT_EQ(lexed.tokens[0].substr(0, 10), "tstring 't");
  EXPECT_TRUE(lexed.diagnostics.empty());
}

TEST(LexerTest, ErrorIsReportedOncePerPosition) {
  SourceFixture fixture("x = 'a\\q'\n");
  LexerState start;
  {
    Lexer lexer(*fixture.session, fixture.buffer());
    // Saved before anything beyond the first token is lexed, so the second lexer passes over the
    // bad escape again.
    start = lexer.getState();
    while (!lexer.curToken.is(Token::eof))
      lexer.lexToken();
  }
  // A declaration's text is lexed again when it is resolved.
  Lexer again(*fixture.session, start);
  while (!again.curToken.is(Token::eof))
    again.lexToken();
  // Both passes meet the escape, yet one entry is expected. The second lexer is a separate object
  // started from a state older than the error, so the record of reported positions must outlive a
  // single lexer.
  EXPECT_EQ(fixture.diagnostics,
            (Strings{"1:7: error: invalid escape sequence"}));
}

TEST(LexerTest, ResumingAStateGivesTheSameTokens) {
  SourceFixture fixture("a = [1,\n  2]\nb");
  Lexer lexer(*fixture.session, fixture.buffer());
  lexer.lexToken();
  // The current token is "=" at this point. The resumed lexer must present "=" again as its first
  // token, otherwise the second list would be one entry short.
  LexerState saved = lexer.getState();
  Strings first, second;
  for (; !lexer.curToken.is(Token::eof); lexer.lexToken())
    first.push_back(describe(lexer.curToken));
  Lexer resumed(*fixture.session, saved);
  for (; !resumed.curToken.is(Token::eof); resumed.lexToken())
    second.push_back(describe(resumed.curToken));
  EXPECT_EQ(first, second);
  // Shows that the loop got through to the last line; two equal but truncated lists would pass the
  // comparison above.
  EXPECT_EQ(first.back(), "identifier 'b' 0");
}

TEST(LexerTest, PrevTokenEnd) {
  SourceFixture fixture("first\nalpha   # comment\n\n  beta gamma");
  Lexer lexer(*fixture.session, fixture.buffer());
  llvm::SMLoc beta = fixture.find("beta");
  llvm::SMLoc alphaEnd = fixture.find("   # comment");
  // The search goes back over the indentation, the blank line and the comment, and stops right
  // behind "alpha".
  EXPECT_EQ(lexer.getPrevTokenEnd(beta).getPointer(), alphaEnd.getPointer());
  llvm::SMLoc gamma = fixture.find("gamma");
  EXPECT_EQ(lexer.getPrevTokenEnd(gamma).getPointer(),
            fixture.find(" gamma").getPointer());
  llvm::SMLoc first = fixture.find("first");
  // With no token before it, the given location itself is returned.
  EXPECT_EQ(lexer.getPrevTokenEnd(first).getPointer(), first.getPointer());
}

TEST(LexerTest, TokenCategories) {
  // Each token becomes four flags: keyword, statement keyword, declaration keyword, identifier. A
  // name in backticks counts as an identifier just like a plain one, and the number has no flag
  // set.
  SourceFixture fixture("await while class var def x `y` 1");
  Lexer lexer(*fixture.session, fixture.buffer());
  Strings categories;
  for (; !lexer.curToken.is(Token::eof); lexer.lexToken()) {
    const Token &token = lexer.curToken;
    categories.push_back(std::string(token.isKeyword() ? "k" : "-") +
                         (token.isStatementKeyword() ? "s" : "-") +
                         (token.isDeclarationKeyword() ? "d" : "-") +
                         (token.isIdentifier() ? "i" : "-"));
  }
  EXPECT_EQ(categories, (Strings{"ks--", "ks--", "k-d-", "k-d-", "k-d-",
                                 "---i", "---i", "----"}));
}

TEST(LexerTest, UnterminatedBufferIsNeverReadPastItsEnd) {
  // A buffer without a terminating NUL: the lexer stops at its size.
  SourceFixture fixture("");
  // Has to remain an array: sizeof(text) then gives the 4 characters, whereas for a pointer it
  // would give the pointer's size.
  const char text[] = {'a', ' ', '\'', 'b'};
  Lexer lexer(*fixture.session, text, sizeof(text), text);
  EXPECT_EQ(describe(lexer.curToken), "identifier 'a' 0");
  // The open quote and b are the last characters, so the scan for a closing quote must end at the
  // given size and produce an error token. The call after it then finds the end of input.
  lexer.lexToken();
  EXPECT_TRUE(lexer.curToken.is(Token::error));
  lexer.lexToken();
  EXPECT_TRUE(lexer.curToken.is(Token::eof));
}

} // namespace
