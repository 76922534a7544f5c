//===- WarningPolicyTest.cpp - Warning switches and the error limit -------===//

#include "ZADO/support/diagnostics/WarningPolicy.h"

#include "mlir/IR/Location.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;

namespace {

/// Records what reaches the printer: "<severity>:<message>" plus "|note".
class PrinterStandIn {
public:
  // The lambda captures this, so the object has to stay at one address for as long as the handler
  // is registered.
  explicit PrinterStandIn(mlir::MLIRContext &context)
      : handler(&context, [this](mlir::Diagnostic &diagnostic) {
          std::string line;
          switch (diagnostic.getSeverity()) {
          case mlir::DiagnosticSeverity::Error:
            line = "error:";
            break;
          case mlir::DiagnosticSeverity::Warning:
            line = "warning:";
            break;
          case mlir::DiagnosticSeverity::Note:
            line = "note:";
            break;
          case mlir::DiagnosticSeverity::Remark:
            line = "remark:";
            break;
          }
          // str() gives the message text without its notes, so the loop below adds each one.
          line += diagnostic.str();
          for (mlir::Diagnostic &note : diagnostic.getNotes())
            line += "|" + note.str();
          printed.push_back(line);
          // Success marks the diagnostic as handled and ends the search, so it goes to no handler
          // registered earlier.
          return mlir::success();
        }) {}

  std::vector<std::string> printed;

private:
  // Declared after printed, so the list exists before the first diagnostic can arrive and outlives
  // the registration.
  mlir::ScopedDiagnosticHandler handler;
};

struct SwitchCase {
  bool suppressWarnings;
  bool warningsAsErrors;
  std::vector<std::string> printed;
  bool promoted;
};

class WarningPolicyTest : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(WarningPolicyTest, AppliesSwitchesToWarningsOnly) {
  SwitchCase c = GetParam();
  mlir::MLIRContext context;
  PrinterStandIn printer(context);
  mlir::Location loc = mlir::FileLineColLoc::get(&context, "a.zelk", 3, 4);
  {
    // MLIR asks the newest handler first. Installed after the printer, the policy sees each
    // diagnostic before it, and the scope removes the policy ahead of the last check.
    WarningPolicyHandler policy;
    installWarningPolicy(policy, &context, c.suppressWarnings,
                         c.warningsAsErrors);
    {
      // An in-flight diagnostic is reported when it is destroyed. The inner block ends here so
      // that the warning, with its note, goes out before the error and remark below.
      auto warning = mlir::emitWarning(loc) << "unused " << 42;
      warning.attachNote(loc) << "declared here";
    }
    mlir::emitError(loc) << "bad";
    mlir::emitRemark(loc) << "fyi";
    EXPECT_EQ(policy.promotedError, c.promoted);
  }
  EXPECT_EQ(printer.printed, c.printed);

  // Once the policy is gone, warnings print as they are.
  printer.printed.clear();
  mlir::emitWarning(loc) << "later";
  EXPECT_EQ(printer.printed, std::vector<std::string>{"warning:later"});
}

// A promoted warning is expected without its note: "unused 42" arrives as an error and "declared
// here" is gone. The plain error and remark come through under all four switch settings.
INSTANTIATE_TEST_SUITE_P(
    Switches, WarningPolicyTest,
    ::testing::Values(
        SwitchCase{false, false,
                   {"warning:unused 42|declared here", "error:bad",
                    "remark:fyi"},
                   false},
        SwitchCase{true, false, {"error:bad", "remark:fyi"}, false},
        SwitchCase{false, true, {"error:unused 42", "error:bad", "remark:fyi"},
                   true},
        // --Werror wins over --disable-warnings.
        SwitchCase{true, true, {"error:unused 42", "error:bad", "remark:fyi"},
                   true}));

struct LimitCase {
  // Zero and negative values mean no limit: with -1, all three errors are shown and none gets the
  // closing note.
  int32_t limit;
  int errors;
  int shown;
  int noteOn; // 1-based index of the shown error with the note; 0 for none
};

class ErrorLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ErrorLimitTest, ShowsAtMostTheLimit) {
  LimitCase c = GetParam();
  mlir::MLIRContext context;
  PrinterStandIn printer(context);
  mlir::Location loc = mlir::FileLineColLoc::get(&context, "a.zelk", 1, 1);
  // Shared by all calls of the loop, since the running count has to carry over from one error to
  // the next.
  ErrorLimit errorLimit{c.limit, 0};
  int built = 0;
  for (int i = 1; i <= c.errors; ++i)
    emitWithErrorLimit(
        [&]() -> mlir::InFlightDiagnostic {
          // Counts builder calls, to show that an error past the limit is not even constructed.
          ++built;
          auto error = mlir::emitError(loc) << "e" << i;
          error.attachNote(loc) << "own note";
          // Returning moves the still unreported error out, which leaves room for the limit note
          // to be attached after "own note".
          return error;
        },
        errorLimit);
  // The count goes on past the limit: limit 20 with 25 errors ends at 25, while 20 are built and
  // e20 carries the closing note.
  EXPECT_EQ(errorLimit.count, c.errors);
  EXPECT_EQ(built, c.shown);
  // Has to be an ASSERT: the loop below indexes printed up to c.shown.
  ASSERT_EQ(static_cast<int>(printer.printed.size()), c.shown);
  for (int i = 1; i <= c.shown; ++i) {
    std::string expected = "error:e" + std::to_string(i) + "|own note";
    // The note sits on the last error allowed, whether or not another follows: three errors under
    // a limit of 3 still put it on e3.
    if (i == c.noteOn)
      expected += "|too many errors emitted, stopping now";
    EXPECT_EQ(printer.printed[i - 1], expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Limits, ErrorLimitTest,
                         ::testing::Values(LimitCase{0, 5, 5, 0},
                                           LimitCase{-1, 3, 3, 0},
                                           LimitCase{1, 2, 1, 1},
                                           LimitCase{3, 3, 3, 3},
                                           LimitCase{20, 25, 20, 20}));

} // namespace
