//===- TargetDescription.cpp - CPU target descriptions and feature strings ===//
//
// Clang knows which features a CPU implies on each target (and how features
// depend on one another); asking it keeps the compiler's defaults identical
// to what a C compiler would pick for the same -target and -mcpu.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/ir/TargetDescription.h"

#include "ZADO/support/config/CompilerIdentity.h"
#include "ZADO/support/config/Folders.h"
#include "ZADO/support/host/HostCPU.h"
#include "ZADO/support/ir/ClangTargetAccess.h"

#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Format.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/AArch64TargetParser.h"
#include "llvm/TargetParser/ARMTargetParser.h"
#include "llvm/TargetParser/Host.h"
#include "llvm/TargetParser/X86TargetParser.h"

#include <algorithm>
#include <mutex>
#include <optional>

#include <xxhash.h>

using namespace V;

namespace {

std::string signedName(bool enabled, llvm::StringRef name) {
  return (enabled ? "+" : "-") + name.str();
}

/// The features Clang enables for \p request, the CPU's AArch64 extensions
/// (when \p cpu names an AArch64 CPU) included.
ErrorOr<std::vector<std::string>> buildTargetFeatureList(ClangTargetRequest &request,
                                                         llvm::StringRef cpu) {
  std::string error;
  const ClangTargetAccess *clang = getClangTargetAccess(error);
  if (!clang)
    return ErrorOrSuccess("failed to create target info: " + error);
  request.extensionCPU = cpu.str();
  std::vector<std::string> names;
  if (!clang->getEnabledFeatures(request, names, error))
    return ErrorOrSuccess("failed to create target info: " + error);
  return names;
}

/// Cuts "name+mod+nomod" into the name and enters the modifiers as feature
/// settings, a later setting of one name winning.
llvm::StringRef applyFeatureModifiers(llvm::StringRef text,
                                      ClangTargetRequest &request) {
  auto [name, modifiers] = text.split('+');
  llvm::SmallVector<llvm::StringRef> pieces;
  if (name.size() != text.size())
    modifiers.split(pieces, '+');
  for (llvm::StringRef modifier : pieces) {
    bool enabled = !(modifier.size() > 1 && modifier.starts_with("no"));
    llvm::StringRef feature = enabled ? modifier : modifier.drop_front(2);
    request.featureSettings.emplace_back(feature.str(), enabled);
    // Clang applies the CPU's own defaults over the starting map; the written
    // features come last, so the modifier also goes there to take effect.
    request.featuresAsWritten.push_back(signedName(enabled, feature));
  }
  return name;
}

//===----------------------------------------------------------------------===//
// Clang's defaults for a CPU, kept
//===----------------------------------------------------------------------===//
//
// A CPU's default features depend only on the target, the CPU and the
// compiler (which ships the library over Clang), but loading Clang's library
// costs a small build about a tenth of its memory and much of its start.
// The answer is kept for the process and in a file of the compile cache's folder named
// by a digest of the three, which holds the target and the CPU on its first
// line and one feature name a line after it. A file that is not exactly that
// is asked of Clang again and replaced.

/// Bounds of a file of defaults: more than any target has.
constexpr uint64_t kMaxDefaultsFileSize = 64 * 1024;
constexpr size_t kMaxDefaultFeatures = 2048;

bool isFeatureName(llvm::StringRef name) {
  return !name.empty() && name.size() <= 128 &&
         llvm::all_of(name, [](char c) {
           return llvm::isAlnum(c) || c == '_' || c == '-' || c == '.';
         });
}

/// The first line of the defaults' file of \p triple and \p cpu.
std::string getDefaultsHeader(llvm::StringRef triple, llvm::StringRef cpu) {
  return (triple + "\t" + cpu).str();
}

/// The defaults' file of \p triple and \p cpu, or "" without a cache folder.
std::string getDefaultsFilePath(llvm::StringRef triple, llvm::StringRef cpu) {
  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return "";
  ErrorOr<std::filesystem::path> folder =
      getVantrelCacheFolderPath(*config, /*create=*/true);
  if (folder.isError())
    return "";
  std::string key = getCompilationCacheVersion() + '\0' +
                    getDefaultsHeader(triple, cpu);
  XXH128_hash_t hash = XXH3_128bits(key.data(), key.size());
  std::string name;
  llvm::raw_string_ostream os(name);
  os << llvm::format_hex_no_prefix(hash.high64, 16)
     << llvm::format_hex_no_prefix(hash.low64, 16);
  return (*folder / ".zelk_cache" / "target-defaults" / name).string();
}

std::optional<std::vector<std::string>>
readDefaultsFile(const std::string &path, llvm::StringRef header) {
  uint64_t size = 0;
  if (llvm::sys::fs::file_size(path, size) || size > kMaxDefaultsFileSize)
    return std::nullopt;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> buffer =
      llvm::MemoryBuffer::getFile(path, /*IsText=*/false,
                                  /*RequiresNullTerminator=*/false);
  if (!buffer || (*buffer)->getBufferSize() > kMaxDefaultsFileSize)
    return std::nullopt;
  llvm::StringRef text = (*buffer)->getBuffer();
  if (!text.consume_back("\n"))
    return std::nullopt;
  llvm::SmallVector<llvm::StringRef> lines;
  text.split(lines, '\n');
  if (lines.empty() || lines.front() != header ||
      lines.size() - 1 > kMaxDefaultFeatures)
    return std::nullopt;
  std::vector<std::string> features;
  for (llvm::StringRef line : llvm::drop_begin(lines)) {
    if (!isFeatureName(line))
      return std::nullopt;
    features.push_back(line.str());
  }
  return features;
}

/// Writes the defaults' file whole or not at all: a temporary file beside it
/// replaces it once complete. Failing to keep the answer costs nothing but
/// asking again.
void writeDefaultsFile(const std::string &path, llvm::StringRef header,
                       llvm::ArrayRef<std::string> features) {
  llvm::StringRef folder = llvm::sys::path::parent_path(path);
  if (llvm::sys::fs::create_directories(folder))
    return;
  llvm::SmallString<256> model(folder);
  llvm::sys::path::append(model, "tmp-%%%%%%%%");
  int fd = -1;
  llvm::SmallString<256> temporary;
  if (llvm::sys::fs::createUniqueFile(model, fd, temporary))
    return;
  bool written;
  {
    llvm::raw_fd_ostream os(fd, /*shouldClose=*/true);
    os << header << '\n';
    for (const std::string &feature : features)
      os << feature << '\n';
    os.close();
    written = !os.has_error();
    os.clear_error();
  }
  if (!written || llvm::sys::fs::rename(temporary, path))
    llvm::sys::fs::remove(temporary);
}

/// Sets a 32-bit Arm architecture as the triple's: "armv7", "armv7em", whose
/// version parts are the architecture's own.
void setARMArch(llvm::Triple &triple, llvm::ARM::ArchKind kind) {
  triple.setArchName(("arm" + llvm::ARM::getSubArch(kind)).str());
}

/// True for a triple's architecture component of a target other than 32-bit
/// Arm ("aarch64", "riscv64"), whose names go through Arm's own parser.
bool isTripleArch(llvm::StringRef name) {
  llvm::Triple parsed(name);
  return !name.contains('-') && parsed.getArch() != llvm::Triple::UnknownArch &&
         !parsed.isARM() && !parsed.isThumb();
}

bool isX86CPU(llvm::StringRef name) {
  return llvm::X86::parseArchX86(name, /*Only64Bit=*/true) != llvm::X86::CK_None ||
         llvm::X86::parseArchX86(name) != llvm::X86::CK_None;
}

} // namespace

ErrorOr<std::vector<std::string>> V::getCPUFeatureList(llvm::StringRef triple,
                                                       llvm::StringRef cpu) {
  static std::mutex mutex;
  static llvm::StringMap<std::vector<std::string>> known;
  std::string header = getDefaultsHeader(triple, cpu);
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(header);
    if (it != known.end())
      return it->second;
  }

  // A target or CPU name with a line break cannot be the file's first line.
  std::string path;
  if (!llvm::StringRef(header).contains('\n'))
    path = getDefaultsFilePath(triple, cpu);
  std::optional<std::vector<std::string>> features;
  if (!path.empty())
    features = readDefaultsFile(path, header);
  if (!features) {
    ClangTargetRequest request;
    request.triple = triple.str();
    request.cpu = cpu.str();
    ErrorOr<std::vector<std::string>> asked = buildTargetFeatureList(request, cpu);
    if (asked.isError())
      return asked;
    features = std::move(*asked);
    if (!path.empty() && llvm::all_of(*features, isFeatureName))
      writeDefaultsFile(path, header, *features);
  }
  std::lock_guard<std::mutex> lock(mutex);
  known[header] = *features;
  return std::move(*features);
}

ErrorOr<CPUTargetInfo> V::getHostTargetInfo() {
  CPUTargetInfo info;
  std::string triple = llvm::sys::getDefaultTargetTriple();
  info.triple = llvm::Triple(triple);
  info.cpu = V::getHostCPUName().str();
  auto features = getCPUFeatureList(triple, info.cpu);
  if (features.isError())
    return features.takeError();
  const llvm::StringMap<bool> &hostFeatures = V::getHostCPUFeatures();
  for (std::string &feature : *features) {
    auto it = hostFeatures.find(feature);
    if (!hostFeatures.empty() && it != hostFeatures.end() && !it->getValue())
      info.unsupportedFeatures.push_back(std::move(feature));
    else
      info.supportedFeatures.push_back(std::move(feature));
  }
  return info;
}

ErrorOr<CPUTargetInfo> V::resolveTargetInfo(llvm::StringRef tripleText,
                                            llvm::StringRef archText,
                                            llvm::StringRef cpuText,
                                            llvm::StringRef tuneCPU) {
  if (archText == "native")
    return getHostTargetInfo();
  llvm::Triple triple(tripleText);
  ClangTargetRequest request;
  llvm::StringRef arch = applyFeatureModifiers(archText, request);
  llvm::StringRef cpu = applyFeatureModifiers(cpuText, request);
  if (!tuneCPU.empty())
    request.tuneCPU = tuneCPU.str();

  std::string chosenCPU;
  if (isX86CPU(arch) || isX86CPU(cpu)) {
    triple.setArch(llvm::Triple::x86_64);
    chosenCPU = isX86CPU(arch) ? arch.str() : cpu.str();
    if (cpu == "generic")
      chosenCPU.clear();
  } else if (llvm::AArch64::parseCpu(cpu)) {
    triple.setArch(llvm::Triple::aarch64);
    chosenCPU = cpu.str();
  } else if (llvm::ARM::parseCPUArch(cpu) != llvm::ARM::ArchKind::INVALID) {
    setARMArch(triple, llvm::ARM::parseCPUArch(cpu));
    chosenCPU = cpu.str();
  } else if (const llvm::AArch64::ArchInfo *version =
                 llvm::AArch64::parseArch(arch)) {
    // An architecture version ("armv8.2-a") names a 64-bit Arm target; the
    // version itself is a feature of it, not a triple's architecture.
    triple.setArch(llvm::Triple::aarch64);
    chosenCPU = "generic";
    llvm::StringRef feature = version->getSubArch();
    request.featureSettings.emplace_back(feature.str(), true);
    request.featuresAsWritten.push_back(signedName(true, feature));
  } else if (arch.empty()) {
    // A CPU of no target above: the triple's own target is asked for it.
    chosenCPU = cpu.str();
  } else if (isTripleArch(arch)) {
    triple.setArchName(arch);
    chosenCPU = "generic";
  } else if (llvm::ARM::parseArch(arch) != llvm::ARM::ArchKind::INVALID) {
    setARMArch(triple, llvm::ARM::parseArch(arch));
    chosenCPU = cpu.empty() ? llvm::ARM::getDefaultCPU(arch).str() : cpu.str();
  } else {
    // Any other name is the triple's architecture as written: Clang's
    // target lookup decides whether it names a target.
    triple.setArchName(arch);
    chosenCPU = "generic";
  }
  if (triple.getVendor() == llvm::Triple::UnknownVendor)
    triple.setVendorName("unknown");

  request.triple = triple.str();
  request.cpu = chosenCPU;
  auto features = buildTargetFeatureList(request, cpu);
  if (features.isError())
    return features.takeError();
  CPUTargetInfo info;
  info.triple = triple;
  info.cpu = request.cpu;
  info.supportedFeatures = std::move(*features);
  return info;
}

std::string V::formatFeatureString(const CPUTargetInfo &info) {
  std::string result;
  auto append = [&](char sign, const std::string &name) {
    if (!result.empty())
      result += ',';
    result += sign;
    result += name;
  };
  for (const std::string &name : info.supportedFeatures)
    append('+', name);
  for (const std::string &name : info.unsupportedFeatures)
    append('-', name);
  return result;
}

std::string V::getHostCPUFeatureString() {
  auto info = getHostTargetInfo();
  if (info.isError())
    return "";
  return formatFeatureString(*info);
}

ErrorOr<FeatureSelection> V::parseFeatureString(llvm::StringRef features) {
  llvm::SmallVector<llvm::StringRef> pieces;
  features.split(pieces, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  llvm::SmallVector<std::pair<llvm::StringRef, bool>> order;
  llvm::StringMap<size_t> positions;
  for (llvm::StringRef piece : pieces) {
    bool enabled = true;
    if (piece.consume_front("+"))
      enabled = true;
    else if (piece.consume_front("-"))
      enabled = false;
    if (piece.empty())
      return ErrorOrSuccess("ill-formed features: '" + features + "'");
    auto [it, inserted] = positions.try_emplace(piece, order.size());
    if (inserted)
      order.push_back({piece, enabled});
    else
      order[it->getValue()].second = enabled;
  }
  FeatureSelection selection;
  for (auto &[name, enabled] : order)
    (enabled ? selection.enabled : selection.disabled).push_back(name.str());
  return selection;
}

bool V::hasEnabledFeature(llvm::StringRef features, llvm::StringRef name) {
  llvm::SmallVector<llvm::StringRef> pieces;
  features.split(pieces, ',');
  return llvm::any_of(pieces, [&](llvm::StringRef piece) {
    return piece.consume_front("+") && piece == name;
  });
}

int64_t V::getSIMDBitWidthFromFeatureString(llvm::StringRef features) {
  llvm::SmallVector<llvm::StringRef> pieces;
  features.split(pieces, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
  int64_t width = 128;
  for (llvm::StringRef piece : pieces) {
    if (piece.starts_with("-"))
      continue;
    piece = piece.ltrim('+');
    if (piece.contains("avx512"))
      width = std::max<int64_t>(width, 512);
    else if (piece.contains("avx2"))
      width = std::max<int64_t>(width, 256);
  }
  return width;
}

std::string V::formatDeviceRef(llvm::StringRef name, uint64_t index) {
  return (name + ":" + llvm::Twine(index)).str();
}
