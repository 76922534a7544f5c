//===- CompilationOptions.h - The settings of one compilation ------------===//
//
// One record carries a compilation's settings from the command line to the
// front end, the pass pipeline and the object compiler. The commands
// construct it with the host's defaults and the shared option reader
// overwrites fields from the command's options; the record checks nothing.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_COMPILATIONOPTIONS_H
#define ZADO_SUPPORT_COMPILATIONOPTIONS_H

#include "ZADO/support/cache/WarmKey.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace llvm {
class raw_ostream;
class Triple;
} // namespace llvm

namespace V {

enum class DebugLevel : int32_t { None = 0, Synthetic = 1, LineTables = 2, Full = 3 };
enum class DebugAtLevel : int32_t { LLVM = 1 };
enum SanitizerBits : uint32_t { SanitizeAddress = 1, SanitizeThread = 2 };
/// LLVM's debug-info emission kinds (the values of
/// llvm::DICompileUnit::DebugEmissionKind).
enum class DebugEmissionKind : unsigned { NoDebug = 0, FullDebug = 1, LineTablesOnly = 2 };
enum class ElaborationErrorVerbosity : int32_t {
  NoParams = 0,
  SimpleParams = 1,
  AllParams = 2
};

/// DWARF source-language codes of the emitted debug info.
constexpr int32_t kDebugInfoLangZelk = 0x33;
constexpr int32_t kDebugInfoLangC = 2;

struct CompilationOptions {
  int32_t optimizationLevel = 3;
  DebugLevel debugLevel = DebugLevel::None;
  std::optional<DebugAtLevel> debugAtLevel;
  uint32_t sanitizers = 0;
  bool sharedLibasan = false;
  std::string externalLibasanPath;
  std::string targetTriple;
  std::string targetCPU;
  std::string targetFeatures;
  std::string dataLayout;
  /// LLVM code model: 1 small, 3 medium, 4 large.
  std::optional<int32_t> codeModel;
  std::optional<uint64_t> largeDataThreshold;
  int64_t loopUnrollingWarnThreshold = 65536;
  std::string targetAccelerator;
  bool targetAcceleratorExplicit = false;
  /// LLVM relocation model: 0 static, 1 pic, 2 dynamic-no-pic, 3 ropi,
  /// 4 rwpi, 5 ropi-rwpi.
  int32_t relocModel = 1;
  int32_t debugInfoLang = kDebugInfoLangZelk;
  std::string intermediateOutputPrefix;
  std::string sidecarStem;
  int32_t sidecarIsLLVM = 0;
  std::string searchPaths;
  llvm::SmallVector<std::string, 1> extraSearchPaths;
  llvm::SmallVector<std::string, 1> bitcodeLibs;
  bool verboseOutput = false;
  int32_t elaborationErrorLimit = 20;
  bool elaborationErrorIncludePrelude = false;
  int32_t elaborationErrorVerbose = 1;
  uint32_t elaborationRazDepth = 4294967295u;
  /// Elaborate with the interpreter of parametric functions.
  bool useParametricInterpret = false;
  bool enableLLVMPerFunctionSplitting = false;
  /// Splits a large module's machine code generation once more, function
  /// by function, over the CPU device's workers.
  bool enableLLCSplit = true;
  bool parallelCodegen = true;
  uint64_t numThreads = 0;
  bool suppressWarnings = false;
  bool warningsAsErrors = false;
  bool warnOnUnstableApis = false;
  bool ignoreIncompatiblePrecompiledFileErrors = false;
  std::string cacheBaseExtra = kZelkCacheComponent.str();
  /// LLVM options ("option=value", separated by ",") of an offload request.
  std::string emissionOptions;
  /// Handed to the linker of a kernel's shared object as one argument.
  std::string emissionLinkOptions;
  /// The emission kind (an EmitAs value) whose artefacts become offload
  /// debug files.
  uint32_t offloadDebugEmitAs = 0;

  CompilationOptions(int32_t optimizationLevel, DebugLevel debugLevel,
                     std::optional<DebugAtLevel> debugAtLevel,
                     uint32_t sanitizers, std::string triple, std::string cpu,
                     std::string features, std::string accelerator,
                     int32_t elaborationErrorLimit,
                     bool elaborationErrorIncludePrelude,
                     int32_t elaborationErrorVerbose,
                     uint32_t elaborationRazDepth, int32_t debugInfoLang,
                     llvm::StringRef searchPaths,
                     llvm::ArrayRef<std::string> extraSearchPaths = {});

  /// The options every compiling command starts from: level 3, no debug
  /// info, the build's default triple, the host CPU and \p hostFeatures.
  static CompilationOptions getHostDefaults(std::string hostFeatures);

  /// Sets targetCPU from targetTriple: "hexagonv68" on Hexagon, LLVM's
  /// default ARM CPU on 32-bit ARM, the host CPU on the host's architecture,
  /// empty otherwise.
  void setDefaultCPU();
  /// optimizationLevel when it is 0, 1 or 2, otherwise 3.
  unsigned getOptimizationLevel() const;
  DebugEmissionKind getDebugEmissionKind() const;
  /// "full", "line-tables" or "".
  llvm::StringRef getDebugLevelName() const;
  /// The fixed text form used in logs and cache keys.
  void print(llvm::raw_ostream &os) const;

  bool isGPU() const;
  bool isNVPTX() const;
  bool isHexagon() const;
  bool isAppleGPU() const;
};

bool isGPUTriple(llvm::StringRef triple);
/// isGPUTriple of a triple already parsed, as a target keeps it.
bool isGPUTriple(const llvm::Triple &triple);
bool isAppleGPUTriple(llvm::StringRef triple);
bool isAMDGPUTriple(llvm::StringRef triple);
bool isHexagonTriple(llvm::StringRef triple);

/// The "KEY=VALUE" texts of the source-level defines that the options imply
/// (__DEBUG_LEVEL, __OPTIMIZATION_LEVEL, __SANITIZE_ADDRESS) followed by the
/// user's -D texts; the compile-time environment is built from them.
llvm::SmallVector<std::string>
getSourceDefineTexts(const CompilationOptions &options,
                     llvm::ArrayRef<std::string> userDefines);

} // namespace V

#endif // ZADO_SUPPORT_COMPILATIONOPTIONS_H
