//===- SharedOptions.cpp - The options shared by the compiling commands ---===//

#include "SharedOptions.h"

#include "TargetOptions.h"

#include "ZADO/codegen/object/ObjectCompiler.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CommandOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/cli/SourceFile.h"
#include "ZADO/support/ir/TargetDescription.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Option/Arg.h"
#include "llvm/Support/SourceMgr.h"

using namespace V;

// Turns a command's arguments into compilation options, a target description and an opened source
// buffer. The shared reader parses the arguments, settles the diagnostic options, rejects unknown
// arguments, opens the input, then runs the compile half and the target half in that order,
// because the compile half prepares the MLIR context. Options start from host defaults, and an
// option slot of 0 skips its step. Problems come back either as an error to report or as an exit
// status for something already reported, so callers check both.
ParsedCompileArgs::ParsedCompileArgs()
    : options(CompilationOptions::getHostDefaults(getHostCPUFeatureString())) {}

bool V::hasMultipleArgs(const llvm::opt::ArgList &args, unsigned id) {
  unsigned count = 0;
  for (const llvm::opt::Arg *arg : args.filtered(id)) {
    (void)arg;
    if (++count == 2)
      return true;
  }
  return false;
}

namespace {
/// Reads one option of the compile half; every step is skipped when the
/// command has no such option.
class CompileOptionReader {
public:
  CompileOptionReader(const llvm::opt::ArgList &args) : args(args) {}

  // The last occurrence wins. The default covers only an absent option; one given with an empty
  // value yields an empty string.
  std::string last(unsigned id, llvm::StringRef defaultValue = "") const {
    return args.getLastArgValue(id, defaultValue).str();
  }
  // Tests the id first, because 0 stands for an option the command lacks and must not be looked
  // up.
  bool twice(unsigned id) const { return id && hasMultipleArgs(args, id); }

private:
  // Held by reference, so a reader must not outlive the argument list it was built on.
  const llvm::opt::ArgList &args;
};
} // namespace

/// The sanitizer and how its runtime is linked.
static ErrorOrSuccess readSanitizerOptions(const CompileOptionReader &read,
                                           const llvm::opt::ArgList &args,
                                           const SharedOptionIds &ids,
                                           CompilationOptions &options) {
  if (unsigned id = ids.sanitize) {
    std::string value = read.last(id);
    // Any repetition is refused, even of the same sanitizer, so at most one bit is added here.
    if (read.twice(id))
      return "too many specified sanitizers, expected exactly one";
    if (value == "address")
      options.sanitizers |= SanitizeAddress;
    else if (value == "thread")
      options.sanitizers |= SanitizeThread;
    else if (!value.empty())
      return "invalid sanitizer '" + value +
             "', expected one of: `address` or `thread`";
  }

  // Has to follow the block above, which sets the address bit tested here; --sanitize=thread with
  // --shared-libasan is therefore an error.
  if (ids.sharedLibasan && args.hasArg(ids.sharedLibasan)) {
    if (!(options.sanitizers & SanitizeAddress))
      return "cannot enable --shared-libasan without enabling "
             "--sanitize=address";
    options.sharedLibasan = true;
  }

  if (unsigned id = ids.externalLibasan) {
    if (read.twice(id))
      return "too many external libasan paths, expected exactly one";
    std::string value = read.last(id);
    if (!value.empty()) {
      if (options.sharedLibasan)
        return "--external-libasan cannot be used with --shared-libasan";
      if (!(options.sanitizers & SanitizeAddress))
        return "cannot use --external-libasan without enabling "
               "--sanitize=address";
      options.externalLibasanPath = value;
    }
  }
  return ErrorOrSuccess::success();
}

/// Libraries, search paths, debug information, optimisation and threads.
static ErrorOrSuccess readCodeGenOptions(const CompileOptionReader &read,
                                         const llvm::opt::ArgList &args,
                                         const SharedOptionIds &ids,
                                         CompilationOptions &options) {
  if (unsigned id = ids.bitcodeLibs) {
    std::vector<std::string> libs = args.getAllArgValues(id);
    // Replaces the list instead of adding to it, so without the option it ends up empty.
    options.bitcodeLibs.assign(libs.begin(), libs.end());
  }

  if (unsigned id = ids.searchPaths)
    options.searchPaths = read.last(id);

  if (unsigned id = ids.debugInfoLanguage) {
    if (read.twice(id))
      return "too many specified debug info languages, expected exactly one";
    std::string value = read.last(id);
    // Zelk and an absent or empty value are accepted but leave the language already in options.
    if (value == "C")
      options.debugInfoLang = kDebugInfoLangC;
    else if (value != "Zelk" && !value.empty())
      return "invalid debug info language '" + value +
             "', expected one of: `C` or `Zelk`";
  }

  if (unsigned id = ids.optimizationLevel) {
    std::string value = read.last(id, "3");
    // The length test comes first so that an empty value is never indexed. The text 2 is stored as
    // the number 2, while 10 fails on its length and 4 on its range.
    if (value.size() != 1 || value[0] < '0' || value[0] > '3')
      return "invalid optimization level '" + value +
             "', expected number from 0-3 inclusive";
    options.optimizationLevel = value[0] - '0';
  }

  if (unsigned id = ids.debugLevel) {
    // Repeats are not refused here or for the optimization level: the last one wins. An explicitly
    // empty value matches no name and is an error.
    std::string value = read.last(id, "none");
    if (value == "none")
      options.debugLevel = DebugLevel::None;
    else if (value == "line-tables")
      options.debugLevel = DebugLevel::LineTables;
    else if (value == "full")
      options.debugLevel = DebugLevel::Full;
    else
      return "invalid debug level '" + value +
             "', expected one of: `none` (the default value), `line-tables`, "
             "or `full`";
  }

  if (unsigned id = ids.numThreads) {
    if (read.twice(id))
      return "Number of threads can only be specified once";
    std::string value = read.last(id);
    // Without a value the number already in options stays. The prefix selects the radix, so 8, 0x8
    // and 0b1000 all give 8; a trailing character or a value too large for the field is an error.
    if (!value.empty() && !parseRadixInteger(value, options.numThreads))
      return "Invalid number of threads: " + value;
  }

  if (unsigned id = ids.loopUnrollingWarnThreshold) {
    if (read.twice(id))
      return "too many specified loop unroll factor threshold, expected "
             "exactly one";
    std::string value = read.last(id);
    if (!value.empty() &&
        !parseRadixInteger(value, options.loopUnrollingWarnThreshold))
      return "invalid loop-unrolling-warn-threshold'" + value +
             "', expected an integer number";
  }
  return ErrorOrSuccess::success();
}

/// How elaboration errors are reported and how deep elaboration goes.
static ErrorOrSuccess readElaborationOptions(const CompileOptionReader &read,
                                             const llvm::opt::ArgList &args,
                                             const SharedOptionIds &ids,
                                             CompilationOptions &options) {
  if (unsigned id = ids.elaborationErrorLimit) {
    if (read.twice(id))
      return "too many specified elaboration-error-limit, expected exactly one";
    std::string value = read.last(id);
    if (!value.empty() &&
        !parseRadixInteger(value, options.elaborationErrorLimit))
      return "invalid elaboration-error-limit'" + value +
             "', expected an integer number";
  }

  if (unsigned id = ids.elaborationErrorIncludePrelude) {
    if (read.twice(id))
      return "too many specified elaboration-error-include-prelude , expected "
             "exactly one";
    // Presence alone decides, and absence writes false over the earlier setting.
    options.elaborationErrorIncludePrelude = args.hasArg(id);
  }

  if (unsigned id = ids.elaborationErrorVerbose) {
    if (read.twice(id))
      return "too many specified elaboration-error-verbose, expected exactly "
             "one";
    std::string value = read.last(id, "simple-params");
    // The names map to the levels 0, 1 and 2; an absent option reads as simple-params and so
    // stores 1, whatever options held before.
    if (value == "no-params")
      options.elaborationErrorVerbose = 0;
    else if (value == "simple-params")
      options.elaborationErrorVerbose = 1;
    else if (value == "all-params")
      options.elaborationErrorVerbose = 2;
    else
      return "invalid elaboration-error-verbose '" + value +
             "', expected one of: `simple-params` (the default value), "
             "`no-params`, or `all-params`";
  }

  if (unsigned id = ids.elaborationRazDepth) {
    if (read.twice(id))
      return "too many specified elaboration-raz-depth, expected exactly one";
    std::string value = read.last(id);
    if (!value.empty() &&
        !parseRadixInteger(value, options.elaborationRazDepth))
      return "invalid elaboration-raz-depth'" + value +
             "', expected an unsigned number";
  }
  return ErrorOrSuccess::success();
}

/// Loads the compiler's dialects and the LLVM-IR translations into the
/// context the front end parses into, with the target dialect loaded for the
/// target description, and keeps operations out of its diagnostics.
static void prepareCompilerContext(mlir::MLIRContext &context) {
  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  ZADO::registerLLVMIRTranslations(registry);
  context.appendDialectRegistry(registry);
  // Appending the registry only makes dialects available for loading on demand, so this one is
  // loaded explicitly before the target description is built in the context.
  context.getOrLoadDialect<VDialect>();
  // A user reads our message at the source location; the operation it was
  // emitted on, printed whole, is the compiler's business.
  context.printOpOnDiagnostic(false);
}

ErrorOrSuccess V::readCompileOptions(const CommandInvocation &invocation,
                                     const llvm::opt::ArgList &args,
                                     CompilationOptions &options,
                                     llvm::SourceMgr &sourceMgr,
                                     mlir::MLIRContext &context,
                                     const SharedOptionIds &ids) {
  CompileOptionReader read(args);
  // Runs the groups in order and stops at the first error, leaving the options of earlier groups
  // already written. A new group must have the same signature to join the list.
  for (auto readGroup :
       {readSanitizerOptions, readCodeGenOptions, readElaborationOptions}) {
    ErrorOrSuccess group = readGroup(read, args, ids, options);
    if (group.isError())
      return group;
  }

  if (ids.ignoreIncompatiblePrecompiledFileErrors)
    options.ignoreIncompatiblePrecompiledFileErrors =
        args.hasArg(ids.ignoreIncompatiblePrecompiledFileErrors);
  // These come from the invocation and not from args, so the diagnostic options must have been
  // applied to the invocation before this call.
  options.suppressWarnings = invocation.suppressWarnings;
  options.warningsAsErrors = invocation.warningsAsErrors;

  if (ids.include)
    sourceMgr.setIncludeDirs(args.getAllArgValues(ids.include));

  prepareCompilerContext(context);
  return ErrorOrSuccess::success();
}

// Ends in one of three ways: an error the caller has to report, a result whose earlyExitStatus is
// set because the message is already out, or a filled result. In the second case args and
// targetInfo are not filled in, so the status has to be checked first.
ErrorOr<ParsedCompileArgs> V::readSharedCompileOptions(
    CommandInvocation &invocation, llvm::SourceMgr &sourceMgr,
    mlir::MLIRContext &context, const llvm::opt::OptTable &table,
    const SharedOptionIds &ids, SharedReadMode mode) {
  ParsedCompileArgs result;
  unsigned missingIndex = 0, missingCount = 0;
  llvm::opt::InputArgList args =
      parseCommandArguments(table, invocation, missingIndex, missingCount);

  if (!mode.parseAllArguments) {
    // Only the arguments up to the source file are the compiler's; the rest
    // are the program's.
    const llvm::opt::Arg *input = nullptr;
    // Takes the first input, as later ones may be the program's own arguments. An input at index 2
    // gives argCount 3, so the second parse sees indexes 0 to 2.
    for (const llvm::opt::Arg *arg : args.filtered(ids.input)) {
      input = arg;
      break;
    }
    if (!input)
      return ErrorOrSuccess("no input file provided");
    // A copy is shortened so that the caller's invocation keeps its full argument count.
    CommandInvocation head = invocation;
    head.argCount = input->getIndex() + 1;
    // Parsing again also overwrites the missing-value results, so a value option left open among
    // the program's arguments is not held against the compiler. That is why missingCount is tested
    // only after this block.
    args = parseCommandArguments(table, head, missingIndex, missingCount);
  }
  // A value option at the very end without its value is an error, not a
  // silently dropped option.
  if (missingCount)
    return ErrorOrSuccess(getMissingValueMessage(args, missingIndex));

  // Comes before unknown arguments are reported and the input is opened, because later steps read
  // the diagnostic format and the warning settings from the invocation.
  if (int status = parseDiagnosticOptions(
          invocation, args, ids.diagnosticFormat, ids.disableWarnings,
          ids.werror, ids.wnoError)) {
    result.earlyExitStatus = status;
    return result;
  }
  if (ids.unknown &&
      reportUnrecognizedArguments(invocation, args, ids.unknown)) {
    result.earlyExitStatus = 1;
    return result;
  }

  std::vector<std::string> inputs = args.getAllArgValues(ids.input);
  if (inputs.empty() && mode.inputRequired)
    return ErrorOrSuccess("no input file provided");
  if (mode.inputRequired && inputs.size() > 1)
    return ErrorOrSuccess("too many input files, cannot process both '" +
                          inputs[0] + "' and '" + inputs[1] + "'");
  // When the input is optional, an empty list leaves sourceMgr without a buffer and a longer one
  // opens only its last entry.
  if (!inputs.empty()) {
    ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
        openSourceFile(inputs.back());
    if (buffer.isError())
      return buffer.takeError();
    installDiagnosticHandler(sourceMgr, invocation.diagnosticFormat);
    // Ownership of the buffer passes to sourceMgr; the empty location marks it as not included
    // from another buffer.
    sourceMgr.AddNewSourceBuffer(std::move(*buffer), llvm::SMLoc());
  }

  ErrorOrSuccess compile = readCompileOptions(invocation, args, result.options,
                                              sourceMgr, context, ids);
  if (compile.isError())
    return compile;

  // Must follow readCompileOptions, which loads the dialect of the target description into
  // context.
  ErrorOrSuccess target = readTargetOptions(args,
                                            result.options, context, ids,
                                            result.targetInfo);
  if (target.isError())
    return target;

  if (ids.warnOnUnstableApis)
    result.options.warnOnUnstableApis = args.hasArg(ids.warnOnUnstableApis);
  result.args = std::move(args);
  return result;
}
