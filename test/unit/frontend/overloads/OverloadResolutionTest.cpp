// Ranking of the candidates of a call and the errors of calls that no
// candidate, or several equally, fit.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinAttributes.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

// Builds candidate entries by hand instead of binding real operands, so that ranking and reporting
// can be tested with chosen costs and failures. The two definitions give candidates the locations
// 1:1 and 2:1, and the call is at 3:1 with its argument at 3:3.
class OverloadResolutionTest : public ::testing::Test {
protected:
  OverloadResolutionTest()
      : fixture("def f(a): pass\ndef f(b): pass\nf(1)\n") {
    loadCompilerDialects(fixture.context);
  }

  /// A candidate declared at the \p n-th "def" of the source.
  CandidateEntry candidate(unsigned n, uint64_t conversionCost = 0,
                           uint8_t usesVariadic = 0,
                           uint64_t referenceCost = 0) {
    // With the default arguments the entry has no failure and zero costs, so it counts as a
    // candidate that fits perfectly. The declaration has no operation; the tests use its location
    // and its pointer identity.
    CandidateEntry entry;
    entry.decl = fixture.session->getDeclResolver().createResolvedDecl(
        nullptr, mlir::UnitAttr::get(&fixture.context), {},
        fixture.find("def", n), nullptr);
    entry.binding.conversionCost = conversionCost;
    entry.binding.usesVariadic = usesVariadic;
    entry.binding.referenceCost = referenceCost;
    return entry;
  }
  /// The candidate fails with \p reason, reported at \p at.
  void fail(CandidateEntry &entry, llvm::StringRef at,
            llvm::StringRef reason) {
    // The diagnostic is stored in the entry while still in flight, so it does not appear in
    // `fixture.diagnostics` until something reports it.
    entry.binding.failure.emplace(
        fixture.session->emitError(fixture.find(at), reason));
  }
  llvm::SMLoc callLoc() { return fixture.find("f(1)"); }
  LocRange callRange() { return {callLoc(), fixture.find("1)")}; }

  test::SourceFixture fixture;
};

TEST_F(OverloadResolutionTest, RankingKeys) {
  // Lower values win, and a later key counts only when all earlier ones tie. In the first row A
  // has fewer conversions, 0 against 2, and wins although its variadic use and reference cost are
  // both higher.
  struct Case {
    uint64_t conversionA, conversionB;
    uint8_t variadicA, variadicB;
    uint64_t referenceA, referenceB;
    bool aBetter, bBetter;
  } cases[] = {
      {0, 2, 1, 0, 5, 0, true, false}, // conversions decide first
      {2, 2, 0, 1, 5, 0, true, false}, // then variadic use
      {2, 2, 0, 0, 1, 3, true, false}, // then reference bindings
      {2, 2, 0, 0, 1, 1, false, false}, // equal keys: neither
  };
  for (const Case &c : cases) {
    CandidateEntry a = candidate(0, c.conversionA, c.variadicA, c.referenceA);
    CandidateEntry b = candidate(1, c.conversionB, c.variadicB, c.referenceB);
    // Each pair is compared in both directions, since a strict ordering must answer false both
    // ways for equal keys.
    EXPECT_EQ(isBetterCandidate(a.binding, b.binding), c.aBetter);
    EXPECT_EQ(isBetterCandidate(b.binding, a.binding), c.bBetter);
  }
}

TEST_F(OverloadResolutionTest, SelectionKeepsTheBestInEitherOrder) {
  for (bool cheapFirst : {true, false}) {
    llvm::SmallVector<CandidateEntry, 4> list;
    list.push_back(candidate(0, cheapFirst ? 0 : 2));
    list.push_back(candidate(1, cheapFirst ? 2 : 0));
    // The expected declaration is remembered before the selection, which shrinks the list and
    // makes its indices meaningless.
    DeclNode *cheap = list[cheapFirst ? 0 : 1].decl;
    EXPECT_FALSE(selectBestCandidates(list));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.front().decl, cheap);
  }
  // Candidates that do not fit are dropped with their reasons unreported.
  llvm::SmallVector<CandidateEntry, 4> list;
  // One failed entry is followed by two that tie at zero cost. Dropping the first and keeping both
  // others leaves two, which is what an ambiguous call looks like to the caller.
  list.push_back(candidate(0));
  fail(list.back(), "a)", "argument mismatch");
  list.push_back(candidate(1));
  list.push_back(candidate(1));
  EXPECT_EQ(getCandidateStatus(list[0].binding), CandidateStatus::NotViable);
  selectBestCandidates(list);
  EXPECT_EQ(list.size(), 2u);
  // Destroying the remaining entries before the check ensures that no pending reason is reported
  // on destruction either.
  list.clear();
  EXPECT_TRUE(fixture.diagnostics.empty());
}

// Unproven constraints alone make a candidate inconclusive. Once parameter values are present it
// becomes deferrable; an empty array is enough, because the presence of the attribute decides and
// not its length.
TEST_F(OverloadResolutionTest, StatusOfUnprovenConstraints) {
  CandidateEntry entry = candidate(0);
  entry.binding.unprovenConstraints.push_back(
      mlir::UnitAttr::get(&fixture.context));
  EXPECT_EQ(getCandidateStatus(entry.binding), CandidateStatus::Inconclusive);
  entry.binding.paramValues =
      ParameterExprArrayAttr::get(&fixture.context, {});
  EXPECT_EQ(getCandidateStatus(entry.binding), CandidateStatus::Deferrable);
  llvm::SmallVector<CandidateEntry, 4> list;
  list.push_back(std::move(entry));
  // The selection returns true when the surviving candidate is deferrable, in contrast to the
  // false it gives for candidates without unproven constraints.
  EXPECT_TRUE(selectBestCandidates(list));
}

TEST_F(OverloadResolutionTest, AmbiguityNamesTheConversions) {
  // Each implicit conversion adds 2 to the cost, so the message shows half of it: 2 reads as "1
  // implicit conversion" and 4 as "2 implicit conversions". At 0 the hint about a cast is left
  // out.
  struct Case {
    uint64_t cost;
    const char *text;
  } cases[] = {
      {0, "3:1: error: ambiguous call to 'f'"},
      {2, "3:1: error: ambiguous call to 'f', each candidate requires 1 "
          "implicit conversion, disambiguate with an explicit cast"},
      {4, "3:1: error: ambiguous call to 'f', each candidate requires 2 "
          "implicit conversions, disambiguate with an explicit cast"},
  };
  for (const Case &c : cases) {
    fixture.diagnostics.clear();
    llvm::SmallVector<CandidateEntry, 2> list;
    // Both entries get the same cost, as candidates reported as ambiguous have tied in the
    // ranking.
    list.push_back(candidate(0, c.cost));
    list.push_back(candidate(1, c.cost));
    reportAmbiguousCall(*fixture.session, callLoc(), callRange(), "f", list);
    EXPECT_EQ(fixture.diagnostics,
              (std::vector<std::string>{
                  c.text, "1:1: note: candidate declared here",
                  "2:1: note: candidate declared here"}));
  }
}

TEST_F(OverloadResolutionTest, NoMatchForms) {
  reportNoMatch(*fixture.session, callLoc(), callRange(), "f",
                CallKind::DirectCall, {});
  EXPECT_EQ(fixture.diagnostics,
            std::vector<std::string>{
                "3:1: error: invalid call to 'f': no candidates found"});

  // One candidate: its reason, placed where it failed.
  fixture.diagnostics.clear();
  {
    llvm::SmallVector<CandidateEntry, 1> list;
    list.push_back(candidate(0));
    // The failure is placed on the argument, so the error appears at 3:3 although the call
    // location passed in is 3:1. A type call also changes the wording to "invalid initialization"
    // and leaves out the callee name.
    fail(list.back(), "1)", "argument #0 cannot be converted");
    reportNoMatch(*fixture.session, callLoc(), callRange(), "f",
                  CallKind::TypeCall, list);
  }
  EXPECT_EQ(fixture.diagnostics,
            (std::vector<std::string>{
                "3:3: error: invalid initialization: argument #0 cannot be "
                "converted",
                "1:1: note: function declared here"}));

  // Several: one note per candidate with its reason, at the call when the
  // reasons point at different places.
  fixture.diagnostics.clear();
  {
    llvm::SmallVector<CandidateEntry, 2> list;
    list.push_back(candidate(0));
    // The two reasons point at 1:7 and 2:7. With no common place, the error falls back to the call
    // at 3:1, and the notes use the declarations' locations, not those of the reasons.
    fail(list.back(), "a)", "missing 'a'");
    list.push_back(candidate(1));
    fail(list.back(), "b)", "missing 'b'");
    reportNoMatch(*fixture.session, callLoc(), callRange(), "f",
                  CallKind::MethodCall, list);
  }
  EXPECT_EQ(fixture.diagnostics,
            (std::vector<std::string>{
                "3:1: error: no matching method in call to 'f'",
                "1:1: note: candidate not viable: missing 'a'",
                "2:1: note: candidate not viable: missing 'b'"}));
}

} // namespace
