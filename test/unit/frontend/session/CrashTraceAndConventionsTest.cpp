//===- CrashTraceAndConventionsTest.cpp - Crash entries, conventions ------===//

#include "FrontendTestSupport.h"

#include "ZADO/frontend/overloads/ArgConventions.h"
#include "ZADO/frontend/session/CrashTrace.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

// Returns what the entry prints without a crash: the entry is built on the stack and its `print`
// is called directly. `action` may be null, and an invalid `loc` gives an empty string.
std::string printEntry(SourceFixture &fixture, llvm::SMLoc loc,
                       const char *action) {
  std::string text;
  llvm::raw_string_ostream os(text);
  ParserCrashTraceEntry entry(loc, action, *fixture.session);
  entry.print(os);
  return text;
}

TEST(CrashTraceTest, NamesTheActionAndMarksTheLine) {
  SourceFixture fixture("def f():\n\tx = 1\n  y");
  // A tab counts as one column, so `x` sits at 2:2. The marker line repeats the tab to keep the
  // caret under `x` at any tab width, then pads to the line's length: ` = 1` gives four spaces.
  EXPECT_EQ(printEntry(fixture, fixture.find("x"), "parsing statement"),
            "Crash parsing statement at loc(\"test.zelk\":2:2)\n"
            "    >> \tx = 1\n"
            "       \t^    \n");
  // First column, no action.
  EXPECT_EQ(printEntry(fixture, fixture.find("def"), nullptr),
            "Crash  at loc(\"test.zelk\":1:1)\n"
            "    >> def f():\n"
            "       ^       \n");
  // The end of the last line, which has no line break.
  llvm::SMLoc end = llvm::SMLoc::getFromPointer(
      fixture.buffer().getBufferEnd());
  // The end lies one past `y`, at column 4 of a line of three characters, and is marked with `<`
  // instead of `^`.
  EXPECT_EQ(printEntry(fixture, end, "x"),
            "Crash x at loc(\"test.zelk\":3:4)\n"
            "    >>   y\n"
            "          <\n");
  EXPECT_EQ(printEntry(fixture, llvm::SMLoc(), "x"), "");
}

TEST(ArgConventionsTest, Compatibility) {
  // Unscoped, so the values convert to `uint32_t`. The order carries the numbers, from `Read` = 0
  // to `ByRefError` = 9; the 42 in the last row matches none of them and still counts as
  // compatible.
  enum { Read, ReadMem, Owned, OwnedInMem, DeinitMem, Mut, Ref, MutRef,
         ByRefResult, ByRefError };
  struct Case {
    // The relation is not symmetric: an expected `Mut` accepts `Read`, but an expected `Read` does
    // not accept `Mut`.
    uint32_t expected, actual;
    bool compatible;
  } cases[] = {
      {Read, ReadMem, true},          {ReadMem, Read, true},
      {Read, Owned, false},           {Read, Mut, false},
      {Mut, Read, true},              {Mut, Mut, true},
      {Mut, Ref, false},              {Mut, Owned, false},
      {DeinitMem, OwnedInMem, true},  {OwnedInMem, DeinitMem, true},
      {DeinitMem, DeinitMem, true},   {Owned, Mut, true},
      {Owned, OwnedInMem, true},      {ByRefResult, ByRefError, true},
      {ByRefError, ReadMem, true},    {ByRefError, Owned, false},
      {42, Owned, true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isArgConventionCompatible(c.expected, c.actual), c.compatible)
        << c.expected << " " << c.actual;
}

// Through a conversion thunk, an owned value in memory is also lent to a
// function that takes it 'mut'; nothing else is added.
TEST(ArgConventionsTest, Adaptation) {
  // Must give the shared names the same numbers as the enum in the test above, up to `MutRef` = 7.
  enum { Read, ReadMem, Owned, OwnedInMem, DeinitMem, Mut, Ref, MutRef };
  struct Case {
    uint32_t expected, actual;
    bool adaptable;
  } cases[] = {
      {OwnedInMem, Mut, true},   {DeinitMem, Mut, true},
      {OwnedInMem, Read, true},  {Owned, Mut, true},
      {OwnedInMem, Ref, false},  {OwnedInMem, MutRef, false},
      {Read, Mut, false},        {ReadMem, Mut, false},
      {Mut, OwnedInMem, false},  {Ref, Mut, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(isArgConventionAdaptable(c.expected, c.actual), c.adaptable)
        << c.expected << " " << c.actual;
}

} // namespace
