//===- CommandLineTest.cpp - Option tables, reporters and JSON records ----===//

#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"

#include "llvm/Option/Arg.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <vector>

using namespace V;

// Follows a command line from argument strings to printed diagnostics: parsing against a test
// option table, storing the diagnostic options in a CommandInvocation, and reporting as text or
// JSON. parse() yields the argument list, captureOutput() runs a call and hands back both streams,
// and the tests compare status, fields and exact bytes. The invocation is what links the steps,
// since its format, program path and warning flags decide whether, where and in which form a
// message appears. The last test takes another path and sends source diagnostics through a
// SourceMgr handler.
#define ZELK_OPTIONS_INC "TestOptions.inc"
// Both macros have to be defined before OptTable.inc is included below, because that file reads
// them while it is being expanded.
#define ZELK_OPT_TABLE_CLASS TestOptTable
#include "ZADO/support/cli/OptTable.inc"

namespace {

// The member order matters, as parse() fills this by aggregate initialization. A missingCount of 0
// means that no option lacked its value, and missingIndex is then of no interest.
struct Parsed {
  llvm::opt::InputArgList args;
  unsigned missingIndex = 0, missingCount = 0;
};

Parsed parse(const std::vector<const char *> &arguments) {
  // Parsed arguments refer back to the options of their table, so the table must outlive each
  // returned Parsed. Being static also means it is built once.
  static TestOptTable table;
  CommandInvocation invocation;
  invocation.programPath = "zelk";
  // The vector is only borrowed, so it has to stay alive while the arguments are parsed.
  invocation.args = arguments.data();
  invocation.argCount = arguments.size();
  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);
  // InputArgList can be moved but not copied, hence the std::move into the result.
  return {std::move(args), missingIndex, missingCount};
}

std::vector<std::string> inputs(const llvm::opt::ArgList &args) {
  return args.getAllArgValues(OPT_INPUT);
}

/// Runs \p body and returns what it wrote to standard output and error.
template <typename Body>
std::pair<std::string, std::string> captureOutput(Body body) {
  // GoogleTest allows one active capture per stream, so captureOutput() calls must not be nested.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  body();
  // llvm::outs() keeps its own buffer. Without this flush its text could arrive after the capture
  // ended and be missing from the result.
  llvm::outs().flush();
  llvm::errs().flush();
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  return {out, err};
}
} // namespace

//===----------------------------------------------------------------------===//
// Parsing
//===----------------------------------------------------------------------===//

TEST(OptionTable, ValuesJoinedOrSeparate) {
  // Both spellings must give the same value, and the separate form must consume "asm" so that
  // x.zelk stays the only input.
  for (auto arguments : {std::vector<const char *>{"--emit=asm", "x.zelk"},
                         std::vector<const char *>{"--emit", "asm", "x.zelk"}}) {
    Parsed parsed = parse(arguments);
    EXPECT_EQ(parsed.args.getLastArgValue(OPT_emit), "asm");
    EXPECT_EQ(inputs(parsed.args), std::vector<std::string>{"x.zelk"});
    EXPECT_FALSE(parsed.args.hasArg(OPT_UNKNOWN));
  }
  // --emit accepts only "--": "-emit" is unknown and its value an input.
  Parsed single = parse({"-emit", "asm"});
  EXPECT_FALSE(single.args.hasArg(OPT_emit));
  ASSERT_TRUE(single.args.hasArg(OPT_UNKNOWN));
  EXPECT_EQ(single.args.getLastArg(OPT_UNKNOWN)->getSpelling(), "-emit");
  EXPECT_EQ(inputs(single.args), std::vector<std::string>{"asm"});
  // Long options accept "-" where the table says so; short ones join.
  Parsed both = parse({"-diagnostic-format=json", "-DX=1", "-D", "Y"});
  EXPECT_EQ(both.args.getLastArgValue(OPT_diagnostic_format), "json");
  // Repeated -D options pile up in command-line order, whereas getLastArgValue() above would give
  // only the final one.
  EXPECT_EQ(both.args.getAllArgValues(OPT_D),
            (std::vector<std::string>{"X=1", "Y"}));
}

TEST(OptionTable, EmptyArgumentsAndMissingValues) {
  // Empty arguments are dropped and become neither inputs nor unknown options that would upset a
  // later step.
  Parsed withEmpty = parse({"", "x.zelk", ""});
  EXPECT_EQ(inputs(withEmpty.args), std::vector<std::string>{"x.zelk"});

  // A lone dash counts as an input, not as an option with an empty name.
  Parsed dash = parse({"-"});
  EXPECT_EQ(inputs(dash.args), std::vector<std::string>{"-"});

  // "--emit" stands at index 1 and lacks one value. The failure shows only in the two counters: no
  // OPT_emit argument is created, so a caller that ignores them would take the option as never
  // given.
  Parsed missing = parse({"x.zelk", "--emit"});
  EXPECT_EQ(missing.missingIndex, 1u);
  EXPECT_EQ(missing.missingCount, 1u);
  EXPECT_FALSE(missing.args.hasArg(OPT_emit));
}

TEST(OptionTable, UnrecognizedArgumentsReportedOnePerLine) {
  Parsed parsed = parse({"--foo", "--bar", "x.zelk"});
  CommandInvocation invocation;
  invocation.programPath = "zelk";
  int status = 0;
  auto [out, err] = captureOutput([&] {
    // Reporting returns 1 as soon as there is an unknown argument, after listing all of them in
    // order. The input x.zelk is not part of the report.
    status = reportUnrecognizedArguments(invocation, parsed.args, OPT_UNKNOWN);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "zelk: error: unrecognized argument '--foo'\n"
                 "zelk: error: unrecognized argument '--bar'\n");

  // Only the format changes for the same arguments. The errors move from standard error to
  // standard output, and the program path is no longer printed.
  invocation.diagnosticFormat = DiagnosticFormatJSON;
  auto [jsonOut, jsonErr] = captureOutput([&] {
    status = reportUnrecognizedArguments(invocation, parsed.args, OPT_UNKNOWN);
  });
  EXPECT_EQ(jsonOut,
            "{\"kind\":\"error\",\"message\":\"unrecognized argument '--foo'\"}\n"
            "{\"kind\":\"error\",\"message\":\"unrecognized argument '--bar'\"}\n");
  EXPECT_EQ(jsonErr, "");

  Parsed clean = parse({"x.zelk"});
  auto [cleanOut, cleanErr] = captureOutput([&] {
    // status still holds 1 from the call before, so the 0 checked below can only come from this
    // call.
    status = reportUnrecognizedArguments(invocation, clean.args, OPT_UNKNOWN);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(cleanOut + cleanErr, "");
}

TEST(OptionTable, PrintManualWritesExactlyTheLength) {
  CommandInvocation invocation;
  // Starts at 1 so that the expected 0 must be written by the call.
  int status = 1;
  auto [out, err] =
      captureOutput([&] { status = printManual(invocation, 5, "NAME\nrest"); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "NAME\n");
}

//===----------------------------------------------------------------------===//
// Diagnostic options and reporters
//===----------------------------------------------------------------------===//

namespace {
struct DiagnosticOptionsCase {
  std::vector<const char *> arguments;
  // These say whether the option's id is passed to the parser or 0 in its place. The test table
  // knows the options either way, so the arguments still parse.
  bool hasDisableWarnings, hasWnoError;
  int status;
  int32_t format;
  bool suppress, werror;
  const char *error; // standard error
};
} // namespace

TEST(DiagnosticOptions, ParseDiagnosticOptions) {
  // Where an option is repeated, or --Werror meets --Wno-error, the last one wins. A bad format
  // stops the parsing with status 1 before --disable-warnings is applied, which leaves suppress
  // false and the format at text.
  const DiagnosticOptionsCase cases[] = {
      {{}, true, true, 0, DiagnosticFormatText, false, false, ""},
      {{"--diagnostic-format", "json"}, true, true, 0, DiagnosticFormatJSON,
       false, false, ""},
      {{"--diagnostic-format=json", "--diagnostic-format", "text"}, true, true,
       0, DiagnosticFormatText, false, false, ""},
      {{"--diagnostic-format=JSON", "--disable-warnings"}, true, true, 1,
       DiagnosticFormatText, false, false,
       "zelk: error: invalid diagnostic format 'JSON', expected one of: "
       "`text` (the default), or `json`\n"},
      {{"--disable-warnings"}, true, true, 0, DiagnosticFormatText, true, false,
       ""},
      // Without the option in the table, nothing is read.
      {{"--disable-warnings"}, false, true, 0, DiagnosticFormatText, false,
       false, ""},
      {{"--Werror", "--Wno-error"}, true, true, 0, DiagnosticFormatText, false,
       false, ""},
      {{"--Wno-error", "--Werror"}, true, true, 0, DiagnosticFormatText, false,
       true, ""},
      // Without --Wno-error in the table, --Werror anywhere promotes.
      {{"--Werror", "--Wno-error"}, true, false, 0, DiagnosticFormatText,
       false, true, ""},
  };
  for (const DiagnosticOptionsCase &c : cases) {
    Parsed parsed = parse(c.arguments);
    CommandInvocation invocation;
    invocation.programPath = "zelk";
    // -1 is neither of the expected results, so a status that was never set would show up as a
    // failure.
    int status = -1;
    auto [out, err] = captureOutput([&] {
      // An id of 0 stands for an option that the command does not have. The parser then skips it,
      // even if the argument list contains it.
      status = parseDiagnosticOptions(
          invocation, parsed.args, OPT_diagnostic_format,
          c.hasDisableWarnings ? OPT_disable_warnings : 0, OPT_Werror,
          c.hasWnoError ? OPT_Wno_error : 0);
    });
    std::string trace;
    for (const char *argument : c.arguments)
      trace += std::string(argument) + " ";
    // The trace is set after the capture has ended and covers the checks below, naming the
    // arguments of a failing row.
    SCOPED_TRACE(trace);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(invocation.diagnosticFormat, c.format);
    EXPECT_EQ(invocation.suppressWarnings, c.suppress);
    EXPECT_EQ(invocation.warningsAsErrors, c.werror);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, c.error);
  }
}

TEST(DiagnosticOptions, ReportersByFormat) {
  CommandInvocation invocation;
  invocation.programPath = "/bin/zelk";
  // In text form quotes and newlines pass through unchanged, so one message may span several
  // lines. reportCommandError() also returns 1, which a command can use as its exit status.
  auto [textOut, textErr] = captureOutput([&] {
    EXPECT_EQ(reportCommandError(invocation, "bad \"x\"\nnext"), 1);
    reportCommandWarning(invocation, "careful");
  });
  EXPECT_EQ(textOut, "");
  EXPECT_EQ(textErr, "/bin/zelk: error: bad \"x\"\nnext\n"
                     "/bin/zelk: warning: careful\n");

  invocation.diagnosticFormat = DiagnosticFormatJSON;
  auto [jsonOut, jsonErr] = captureOutput([&] {
    reportCommandError(invocation, "bad \"x\"\nnext");
    reportCommandWarning(invocation, "careful");
  });
  // As JSON the error goes to standard output and the warning to standard error. The escaped
  // newline keeps each record on one line, so a reader can split the stream at line ends.
  EXPECT_EQ(jsonOut, "{\"kind\":\"error\",\"message\":\"bad \\\"x\\\"\\nnext\"}\n");
  EXPECT_EQ(jsonErr, "{\"kind\":\"warning\",\"message\":\"careful\"}\n");

  // Suppression drops warnings but not errors. A null program path is printed as nothing, which
  // leaves the message starting with its colon.
  invocation.suppressWarnings = true;
  invocation.programPath = nullptr;
  invocation.diagnosticFormat = DiagnosticFormatText;
  auto [quietOut, quietErr] = captureOutput([&] {
    reportCommandWarning(invocation, "dropped");
    reportCommandError(invocation, "kept");
  });
  EXPECT_EQ(quietErr, ": error: kept\n");
}

//===----------------------------------------------------------------------===//
// JSON records of source diagnostics
//===----------------------------------------------------------------------===//

TEST(JSONDiagnostics, RecordsThroughTheSourceManager) {
  llvm::SourceMgr sourceMgr;
  // getMemBuffer() refers to this text without copying it, so pointers into the literal are also
  // valid locations for the source manager. With a copied buffer the locations below would belong
  // to no buffer.
  const char *text = "fn main():\n    let x = 1\n    pass\nreturn\n";
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBuffer(text, "a.zelk"),
                               llvm::SMLoc());
  // For the text format there is no handler, and a SourceMgr without one prints messages itself.
  EXPECT_EQ(getJSONDiagnosticHandler(DiagnosticFormatText), nullptr);
  sourceMgr.setDiagHandler(getJSONDiagnosticHandler(DiagnosticFormatJSON));
  const char *line2 = text + 11, *line4 = text + 34;
  auto loc = [](const char *p) { return llvm::SMLoc::getFromPointer(p); };

  auto [out, err] = captureOutput([&] {
    // A range over "x" and "1", and a removal of "let ".
    sourceMgr.PrintMessage(
        loc(line2 + 8), llvm::SourceMgr::DK_Error, "bad \"x\"",
        {llvm::SMRange(loc(line2 + 8), loc(line2 + 9)),
         llvm::SMRange(loc(line2 + 12), loc(line2 + 13))},
        {llvm::SMFixIt(llvm::SMRange(loc(line2 + 4), loc(line2 + 8)), "")});
    // A caret at the start of line 4 with an insertion there.
    sourceMgr.PrintMessage(loc(line4), llvm::SourceMgr::DK_Warning, "w", {},
                           {llvm::SMFixIt(loc(line4), "    ")});
    // JSON output has no kind of its own for a remark: the record expected below calls it a
    // "note".
    sourceMgr.PrintMessage(loc(line4), llvm::SourceMgr::DK_Remark, "r");
    // No location: only the kind and the message.
    sourceMgr.PrintMessage(llvm::SMLoc(), llvm::SourceMgr::DK_Note, "n\nm");
  });
  EXPECT_EQ(out, "");
  // Columns have two bases. The location and the ranges count from 0, so "x" is at 8 with range 8
  // to 9, while fix-its count from 1, so the removal at offsets 4 to 8 reads 5 to 9. An insertion
  // has equal start and end. Keys are in alphabetical order, which lets whole records be compared
  // as text.
  EXPECT_EQ(err,
            "{\"diagnostic\":{\"file\":\"a.zelk\",\"fixIts\":[{\"end\":{"
            "\"column\":9,\"line\":2},\"start\":{\"column\":5,\"line\":2},"
            "\"text\":\"\"}],\"location\":{\"column\":8,\"line\":2},"
            "\"ranges\":[{\"end\":9,\"start\":8},{\"end\":13,\"start\":12}],"
            "\"text\":\"    let x = 1\"},\"kind\":\"error\",\"message\":"
            "\"bad \\\"x\\\"\"}\n"
            "{\"diagnostic\":{\"file\":\"a.zelk\",\"fixIts\":[{\"end\":{"
            "\"column\":1,\"line\":4},\"start\":{\"column\":1,\"line\":4},"
            "\"text\":\"    \"}],\"location\":{\"column\":0,\"line\":4},"
            "\"ranges\":[],\"text\":\"return\"},\"kind\":\"warning\","
            "\"message\":\"w\"}\n"
            "{\"diagnostic\":{\"file\":\"a.zelk\",\"fixIts\":[],\"location\":{"
            "\"column\":0,\"line\":4},\"ranges\":[],\"text\":\"return\"},"
            "\"kind\":\"note\",\"message\":\"r\"}\n"
            "{\"kind\":\"note\",\"message\":\"n\\nm\"}\n");
}
