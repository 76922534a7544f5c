//===- ElaborationErrorTest.cpp - Folding and printing elaboration errors -===//

#include "ZADO/support/diagnostics/CallSiteFrames.h"
#include "ZADO/support/diagnostics/ElaborationError.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

class ElaborationErrorTest : public ::testing::Test {
protected:
  /// A location per letter: file "f.zelk", line = letter's position.
  mlir::Location at(char letter, llvm::StringRef file = "f.zelk") {
    return mlir::FileLineColLoc::get(&context, file, letter - 'A' + 1, 1);
  }
  /// R with the chain of single notes given by \p letters; each letter's
  /// message is the letter itself (owned text for odd positions).
  ElaborationError chain(llvm::StringRef letters) {
    std::optional<ElaborationError> tail;
    for (size_t i = letters.size(); i-- > 0;) {
      ErrorOrSuccess message =
          i % 2 ? ErrorOrSuccess(llvm::Twine(letters[i]))
                : ErrorOrSuccess::staticError(staticLetter(letters[i]));
      if (tail) {
        ElaborationError next(at(letters[i]), std::move(message),
                              std::move(*tail));
        tail.emplace(std::move(next));
      } else
        tail.emplace(at(letters[i]), std::move(message));
    }
    return ElaborationError(at('R'), ErrorOrSuccess::staticError("R"),
                            std::move(*tail));
  }
  static const char *staticLetter(char letter) {
    static const char *letters[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    return letters[letter - 'A'];
  }
  /// The tree as "message(line)[notes...]".
  static std::string render(const ElaborationError &error) {
    std::string text = error.getMessageText().str();
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(error.location))
      text += "@" + std::to_string(fileLoc.getLine());
    if (!error.notes.empty()) {
      text += "[";
      for (size_t i = 0; i < error.notes.size(); ++i)
        text += (i ? "," : "") + render(error.notes[i]);
      text += "]";
    }
    return text;
  }
  static std::string locText(mlir::Location location) {
    if (auto fileLoc = llvm::dyn_cast<mlir::FileLineColLoc>(location))
      return (fileLoc.getFilename().getValue() + ":" +
              llvm::Twine(fileLoc.getLine()))
          .str();
    if (auto callSite = llvm::dyn_cast<mlir::CallSiteLoc>(location))
      return "cs(" + locText(callSite.getCallee()) + " <- " +
             locText(callSite.getCaller()) + ")";
    if (llvm::isa<mlir::UnknownLoc>(location))
      return "?";
    return "other";
  }
  /// Builds and reports the error, returning its lines.
  std::vector<std::string> emit(ElaborationError &error, bool includePrelude,
                                std::optional<uint64_t> metadata = {}) {
    std::vector<std::string> lines;
    mlir::ScopedDiagnosticHandler handler(&context, [&](mlir::Diagnostic &d) {
      lines.push_back("error " + locText(d.getLocation()) + " " + d.str());
      for (mlir::Diagnostic &note : d.getNotes())
        lines.push_back("note " + locText(note.getLocation()) + " " +
                        note.str());
      if (!d.getMetadata().empty())
        lines.push_back("metadata " +
                        std::to_string(d.getMetadata()[0].getAsUnsigned()));
      return mlir::success();
    });
    emitElaborationError(
        error, [](mlir::Location l) { return mlir::emitError(l); },
        "call expansion failed", includePrelude, metadata)
        .report();
    return lines;
  }

  mlir::MLIRContext context;
};

struct FoldCase {
  const char *chain;
  const char *folded;
};

class FoldTest : public ElaborationErrorTest,
                 public ::testing::WithParamInterface<FoldCase> {};

TEST_P(FoldTest, FoldsRepeatedRuns) {
  ElaborationError root = chain(GetParam().chain);
  foldRecursiveErrors(root);
  EXPECT_EQ(render(root), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, FoldTest,
    ::testing::Values(
        FoldCase{"ABABABC", "R@18[error recurses 3 times:@1[A@1[B@2]],"
                            "remaining errors after:@1[C@3]]"},
        FoldCase{"ABABAC", "R@18[error recurses 2 times:@1[A@1[B@2]],"
                           "remaining errors after:@1[A@1[C@3]]]"},
        FoldCase{"AAAC", "R@18[error recurses 3 times:@1[A@1],"
                         "remaining errors after:@1[C@3]]"},
        FoldCase{"ABAB", "R@18[A@1[B@2[A@1[B@2]]]]"},
        FoldCase{"ABCD", "R@18[A@1[B@2[C@3[D@4]]]]"},
        // The run is found again below "remaining errors after:".
        FoldCase{"CAACAAD", "R@18[C@3[error recurses 2 times:@1[A@1],"
                            "remaining errors after:@1[C@3[error recurses 2 "
                            "times:@1[A@1],remaining errors after:@1[D@4]]]]]"}));

TEST_F(ElaborationErrorTest, SameMessageElsewhereIsNoRepetition) {
  ElaborationError root(at('R'), ErrorOrSuccess::staticError("R"),
                        ElaborationError(at('A'), ErrorOrSuccess("same"),
                                         ElaborationError(at('B'), ErrorOrSuccess("same"),
                                                          ElaborationError(at('C'), ErrorOrSuccess("x")))));
  foldRecursiveErrors(root);
  EXPECT_EQ(render(root), "R@18[same@1[same@2[x@3]]]");
}

TEST_F(ElaborationErrorTest, FoldKeepsSiblingNotes) {
  ElaborationError root = chain("AAAC");
  root.notes.push_back(ElaborationError(at('D'), ErrorOrSuccess("D")));
  ElaborationError copy = root; // deep copy, owned texts duplicated
  foldRecursiveErrors(root);
  EXPECT_EQ(render(root), "R@18[error recurses 3 times:@1[A@1],"
                          "remaining errors after:@1[C@3],D@4]");
  EXPECT_EQ(render(copy), "R@18[A@1[A@1[A@1[C@3]]],D@4]");
}

TEST_F(ElaborationErrorTest, ExpandsCallSitesOutermostFirst) {
  mlir::Location e = at('E'), x = at('X' - 16), y = at('Y' - 16);
  mlir::Location node = mlir::CallSiteLoc::get(mlir::CallSiteLoc::get(e, y), x);
  ElaborationError error(mlir::NameLoc::get(mlir::StringAttr::get(&context, "f"), node),
                         ErrorOrSuccess("bad value"));
  error.notes.push_back(ElaborationError(mlir::CallSiteLoc::get(at('C'), at('D')),
                                         ErrorOrSuccess("inner")));
  std::vector<std::string> lines = emit(error, false, 7);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "error f.zelk:8 call expansion failed",
                       "note f.zelk:9 call expansion failed",
                       "note other bad value",
                       "note f.zelk:4 call expansion failed",
                       "note cs(f.zelk:3 <- f.zelk:4) inner",
                       "metadata 7"}));
}

TEST_F(ElaborationErrorTest, LeavesOutPreludeFramesUnlessAsked) {
  // User code at A calls into the prelude, which fails.
  mlir::Location prelude = at('P', "/lib/zelk/_startup.zelk");
  auto build = [&] {
    return ElaborationError(mlir::CallSiteLoc::get(prelude, at('A')),
                            ErrorOrSuccess("boom"));
  };
  ElaborationError without = build();
  EXPECT_EQ(emit(without, false),
            std::vector<std::string>{"error f.zelk:1 call expansion failed"});
  ElaborationError with = build();
  EXPECT_EQ(emit(with, true),
            (std::vector<std::string>{
                "error f.zelk:1 call expansion failed",
                "note cs(/lib/zelk/_startup.zelk:16 <- f.zelk:1) boom"}));
  EXPECT_TRUE(isPreludeLocation(prelude));
  EXPECT_FALSE(isPreludeLocation(at('A')));
}

TEST_F(ElaborationErrorTest, AllPreludeGivesLocationlessError) {
  ElaborationError error(at('P', "_startup.zelk"), ErrorOrSuccess("hidden"));
  EXPECT_EQ(emit(error, false, 3),
            std::vector<std::string>{
                "error ? error happened but nothing is emitted with the "
                "diagnostics, please use -elaboration-error-include-prelude "
                "to include prelude errors"});
}

TEST_F(ElaborationErrorTest, FindsCallSitesThroughNamesAndFusion) {
  mlir::Location site = mlir::CallSiteLoc::get(at('A'), at('B'));
  mlir::Location fused = mlir::FusedLoc::get(&context, {at('C'), site});
  auto [found, ok] = findCallSiteLoc(
      mlir::NameLoc::get(mlir::StringAttr::get(&context, "n"), fused));
  EXPECT_TRUE(ok);
  EXPECT_EQ(found, site);
  EXPECT_FALSE(findCallSiteLoc(at('C')).second);
}

} // namespace
