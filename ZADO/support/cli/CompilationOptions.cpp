//===- CompilationOptions.cpp - The settings of one compilation ----------===//

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/host/HostCPU.h"

#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/ARMTargetParser.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/Triple.h"

using namespace V;

CompilationOptions::CompilationOptions(
    int32_t optimizationLevel, DebugLevel debugLevel,
    std::optional<DebugAtLevel> debugAtLevel, uint32_t sanitizers,
    std::string triple, std::string cpu, std::string features,
    std::string accelerator, int32_t elaborationErrorLimit,
    bool elaborationErrorIncludePrelude, int32_t elaborationErrorVerbose,
    uint32_t elaborationRazDepth, int32_t debugInfoLang,
    llvm::StringRef searchPaths, llvm::ArrayRef<std::string> extraSearchPaths)
    : optimizationLevel(optimizationLevel), debugLevel(debugLevel),
      debugAtLevel(debugAtLevel), sanitizers(sanitizers),
      targetTriple(std::move(triple)), targetCPU(std::move(cpu)),
      targetFeatures(std::move(features)),
      targetAccelerator(std::move(accelerator)), debugInfoLang(debugInfoLang),
      searchPaths(searchPaths.str()),
      extraSearchPaths(extraSearchPaths.begin(), extraSearchPaths.end()),
      elaborationErrorLimit(elaborationErrorLimit),
      elaborationErrorIncludePrelude(elaborationErrorIncludePrelude),
      elaborationErrorVerbose(elaborationErrorVerbose),
      elaborationRazDepth(elaborationRazDepth) {
  if (targetCPU.empty())
    setDefaultCPU();
}

CompilationOptions CompilationOptions::getHostDefaults(std::string hostFeatures) {
  return CompilationOptions(
      3, DebugLevel::None, std::nullopt, 0,
      llvm::Triple::normalize(llvm::sys::getDefaultTargetTriple()),
      V::getHostCPUName().str(), std::move(hostFeatures), "", 20,
      false, 1, 4294967295u, kDebugInfoLangZelk, "");
}

void CompilationOptions::setDefaultCPU() {
  llvm::Triple triple(targetTriple);
  switch (triple.getArch()) {
  case llvm::Triple::hexagon:
    targetCPU = "hexagonv68";
    return;
  case llvm::Triple::arm:
  case llvm::Triple::armeb:
  case llvm::Triple::thumb:
  case llvm::Triple::thumbeb:
    targetCPU = llvm::ARM::getDefaultCPU(
                    llvm::StringRef(targetTriple).split('-').first)
                    .str();
    return;
  default:
    break;
  }
  llvm::Triple host(llvm::sys::getDefaultTargetTriple());
  targetCPU = triple.getArch() == host.getArch()
                  ? V::getHostCPUName().str()
                  : std::string();
}

unsigned CompilationOptions::getOptimizationLevel() const {
  unsigned level = static_cast<unsigned>(optimizationLevel);
  return level <= 2 ? level : 3;
}

DebugEmissionKind CompilationOptions::getDebugEmissionKind() const {
  switch (debugLevel) {
  case DebugLevel::None:
    return DebugEmissionKind::NoDebug;
  case DebugLevel::Synthetic:
  case DebugLevel::LineTables:
    return DebugEmissionKind::LineTablesOnly;
  case DebugLevel::Full:
    return DebugEmissionKind::FullDebug;
  }
  return DebugEmissionKind::NoDebug;
}

llvm::StringRef CompilationOptions::getDebugLevelName() const {
  switch (debugLevel) {
  case DebugLevel::Full:
    return "full";
  case DebugLevel::LineTables:
    return "line-tables";
  default:
    return "";
  }
}

static llvm::StringRef getRelocModelName(int32_t model) {
  switch (model) {
  case 0:
    return "static";
  case 1:
    return "pic";
  case 2:
    return "dynamic-no-pic";
  case 3:
    return "ropi";
  case 4:
    return "rwpi";
  case 5:
    return "ropi-rwpi";
  default:
    return "";
  }
}

void CompilationOptions::print(llvm::raw_ostream &os) const {
  os << "CompilationOptions { optimizationLevel: " << optimizationLevel;
  if (debugLevel != DebugLevel::None) {
    os << ", debugLevel: ";
    if (debugLevel == DebugLevel::LineTables)
      os << "line-tables";
    else if (debugLevel == DebugLevel::Synthetic)
      os << "synthetic";
    else
      os << "full";
  }
  if (debugAtLevel) {
    os << ", debugAtLevel: ";
    if (*debugAtLevel == DebugAtLevel::LLVM)
      os << "llvm";
  }
  if (sanitizers) {
    os << ", sanitizers:";
    if (sanitizers & SanitizeAddress)
      os << " address";
    if (sanitizers & SanitizeThread)
      os << " thread";
  }
  os << ", relocModel: " << getRelocModelName(relocModel);
  if (!targetAccelerator.empty())
    os << ", targetAccelerator: " << targetAccelerator;
  os << ", debugInfoLang: " << debugInfoLang;
  if (numThreads)
    os << ", numThreads: " << numThreads;
  os << " }";
}

/// The architecture \p triple names. The same triple is asked about again
/// and again (for each function or argument a pass lowers), and parsing it
/// costs far more than comparing its text, so each thread keeps the last
/// one it parsed.
static llvm::Triple::ArchType getTripleArch(llvm::StringRef triple) {
  thread_local bool parsed = false;
  thread_local std::string lastTriple;
  thread_local llvm::Triple::ArchType lastArch = llvm::Triple::UnknownArch;
  if (!parsed || triple != lastTriple) {
    lastArch = llvm::Triple(triple).getArch();
    lastTriple = triple.str();
    parsed = true;
  }
  return lastArch;
}

static bool isNVPTXArch(llvm::Triple::ArchType arch) {
  return arch == llvm::Triple::nvptx || arch == llvm::Triple::nvptx64;
}

bool V::isGPUTriple(llvm::StringRef triple) {
  llvm::Triple::ArchType arch = getTripleArch(triple);
  return arch == llvm::Triple::amdgcn || isNVPTXArch(arch) ||
         triple.starts_with("air64-");
}

bool V::isGPUTriple(const llvm::Triple &triple) {
  return triple.isAMDGCN() || triple.isNVPTX() || isAppleGPUTriple(triple.str());
}

bool V::isAppleGPUTriple(llvm::StringRef triple) {
  return triple.size() >= 6 && triple.starts_with("air64-");
}

bool V::isAMDGPUTriple(llvm::StringRef triple) {
  return getTripleArch(triple) == llvm::Triple::amdgcn;
}

bool V::isHexagonTriple(llvm::StringRef triple) {
  return getTripleArch(triple) == llvm::Triple::hexagon;
}

bool CompilationOptions::isGPU() const { return isGPUTriple(targetTriple); }
bool CompilationOptions::isNVPTX() const {
  return isNVPTXArch(getTripleArch(targetTriple));
}
bool CompilationOptions::isHexagon() const {
  return isHexagonTriple(targetTriple);
}
bool CompilationOptions::isAppleGPU() const {
  return targetAccelerator == "metal" ||
         llvm::StringRef(targetTriple).starts_with("air64-");
}

llvm::SmallVector<std::string>
V::getSourceDefineTexts(const CompilationOptions &options,
                        llvm::ArrayRef<std::string> userDefines) {
  llvm::SmallVector<std::string> texts;
  if (options.debugLevel == DebugLevel::LineTables)
    texts.push_back("__DEBUG_LEVEL=line-tables");
  else if (options.debugLevel == DebugLevel::Full)
    texts.push_back("__DEBUG_LEVEL=full");
  texts.push_back("__OPTIMIZATION_LEVEL=" +
                  std::to_string(options.optimizationLevel));
  texts.push_back(std::string("__SANITIZE_ADDRESS=") +
                  ((options.sanitizers & SanitizeAddress) ? "1" : "0"));
  texts.append(userDefines.begin(), userDefines.end());
  return texts;
}
