//===- SharedOptions.h - The options shared by the compiling commands -----===//
//
// build, run, debug and precompile share one set of diagnostic, compilation,
// experimental, target and linker options. Each command declares them in its
// own table (SharedCompileOptions.td) and hands their identifiers to one
// reader, which fills the compilation options.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TOOLS_ZELK_SHAREDOPTIONS_H
#define ZADO_TOOLS_ZELK_SHAREDOPTIONS_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/cli/CommandRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/async/ErrorOr.h"

#include "llvm/Option/ArgList.h"
#include "llvm/Option/OptTable.h"

#include <optional>

namespace llvm {
class SourceMgr;
} // namespace llvm

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V {

/// The command's identifiers of the shared options, in a fixed slot order;
/// 0 means the command has no such option and the step that reads it is
/// skipped.
struct SharedOptionIds {
  unsigned help = 0, helpHidden = 0;
  unsigned diagnosticFormat = 0, disableWarnings = 0, werror = 0, wnoError = 0;
  unsigned ignoreIncompatiblePrecompiledFileErrors = 0, unknown = 0, input = 0;
  unsigned include = 0, optimizationLevel = 0, debugLevel = 0, sanitize = 0,
           sharedLibasan = 0, externalLibasan = 0, bitcodeLibs = 0,
           debugInfoLanguage = 0, numThreads = 0, searchPaths = 0,
           loopUnrollingWarnThreshold = 0, elaborationErrorLimit = 0,
           elaborationErrorIncludePrelude = 0, elaborationErrorVerbose = 0,
           elaborationRazDepth = 0;
  unsigned targetTriple = 0, targetCPU = 0, targetFeatures = 0, march = 0,
           mcpu = 0, mtune = 0, targetAccelerator = 0, mcmodel = 0,
           largeDataThreshold = 0, relocationModel = 0;
  unsigned diagnoseMissingDocStrings = 0, razNotesPerDiagnostic = 0,
           define = 0, stripFilePrefix = 0, disableBuiltins = 0,
           experimentalFixit = 0, experimentalExportFixit = 0;
  unsigned warnOnUnstableApis = 0;
};

/// Fills a SharedOptionIds from the OPT_ enumerators of a table generated
/// from SharedCompileOptions.td (expand where they are in scope).
#define ZELK_SHARED_OPTION_IDS                                                 \
  [] {                                                                         \
    ::V::SharedOptionIds ids;                                                  \
    ids.help = OPT_help;                                                       \
    ids.helpHidden = OPT_help_hidden;                                          \
    ids.diagnosticFormat = OPT_diagnostic_format;                              \
    ids.disableWarnings = OPT_disable_warnings;                                \
    ids.werror = OPT_Werror;                                                   \
    ids.wnoError = OPT_Wno_error;                                              \
    ids.ignoreIncompatiblePrecompiledFileErrors =                              \
        OPT_ignore_incompatible_precompiled_file_errors;                       \
    ids.unknown = OPT_UNKNOWN;                                                 \
    ids.input = OPT_INPUT;                                                     \
    ids.include = OPT_I;                                                       \
    ids.optimizationLevel = OPT_optimization_level;                            \
    ids.debugLevel = OPT_debug_level;                                          \
    ids.sanitize = OPT_sanitize;                                               \
    ids.sharedLibasan = OPT_shared_libasan;                                    \
    ids.externalLibasan = OPT_external_libasan;                                \
    ids.bitcodeLibs = OPT_bitcode_libs;                                        \
    ids.debugInfoLanguage = OPT_debug_info_language;                           \
    ids.numThreads = OPT_num_threads;                                          \
    ids.searchPaths = OPT_zelk_search_paths;                                   \
    ids.loopUnrollingWarnThreshold = OPT_loop_unrolling_warn_threshold;        \
    ids.elaborationErrorLimit = OPT_elaboration_error_limit;                   \
    ids.elaborationErrorIncludePrelude = OPT_elaboration_error_include_prelude; \
    ids.elaborationErrorVerbose = OPT_elaboration_error_verbose;               \
    ids.elaborationRazDepth = OPT_elaboration_raz_depth;                       \
    ids.targetTriple = OPT_target_triple;                                      \
    ids.targetCPU = OPT_target_cpu;                                            \
    ids.targetFeatures = OPT_target_features;                                  \
    ids.march = OPT_march;                                                     \
    ids.mcpu = OPT_mcpu;                                                       \
    ids.mtune = OPT_mtune;                                                     \
    ids.targetAccelerator = OPT_target_accelerator;                            \
    ids.mcmodel = OPT_mcmodel;                                                 \
    ids.largeDataThreshold = OPT_large_data_threshold;                         \
    ids.relocationModel = OPT_relocation_model;                                \
    ids.diagnoseMissingDocStrings = OPT_diagnose_missing_doc_strings;          \
    ids.razNotesPerDiagnostic = OPT_raz_notes_per_diagnostic;                  \
    ids.define = OPT_D;                                                        \
    ids.stripFilePrefix = OPT_strip_file_prefix;                               \
    ids.disableBuiltins = OPT_disable_builtins;                                \
    ids.experimentalFixit = OPT_experimental_fixit;                            \
    ids.experimentalExportFixit = OPT_experimental_export_fixit;               \
    ids.warnOnUnstableApis = OPT_warn_on_unstable_apis;                        \
    return ids;                                                                \
  }()

struct SharedReadMode {
  /// False: only the arguments up to the first input are parsed; the rest
  /// belong to the program (`run`).
  bool parseAllArguments = true;
  /// Exactly one input file must be present.
  bool inputRequired = true;
};

struct ParsedCompileArgs {
  /// Set when the reader already reported what was wrong; the command
  /// returns it unchanged.
  std::optional<int32_t> earlyExitStatus;
  llvm::opt::InputArgList args;
  CompilationOptions options;
  TargetInfoAttr targetInfo;

  ParsedCompileArgs();
};

/// Parses the command line, applies the diagnostic options, opens the input
/// into \p sourceMgr and fills the compilation options.
ErrorOr<ParsedCompileArgs>
readSharedCompileOptions(CommandInvocation &invocation,
                         llvm::SourceMgr &sourceMgr, mlir::MLIRContext &context,
                         const llvm::opt::OptTable &table,
                         const SharedOptionIds &ids, SharedReadMode mode);

/// The compilation half of the reader (slots 10-24 and 7 of \p ids).
ErrorOrSuccess readCompileOptions(const CommandInvocation &invocation,
                                  const llvm::opt::ArgList &args,
                                  CompilationOptions &options,
                                  llvm::SourceMgr &sourceMgr,
                                  mlir::MLIRContext &context,
                                  const SharedOptionIds &ids);

/// Reads an integer whose radix comes from its prefix ("0x"/"0X", "0b"/"0B",
/// "0o", a "0" followed by a digit, else decimal); the whole text must be
/// consumed and the value must fit in T.
template <typename T> bool parseRadixInteger(llvm::StringRef text, T &value) {
  return !text.empty() && !text.getAsInteger(0, value);
}

/// The option occurs at least twice, counting its aliases.
bool hasMultipleArgs(const llvm::opt::ArgList &args, unsigned id);

} // namespace V

#endif // ZADO_TOOLS_ZELK_SHAREDOPTIONS_H
