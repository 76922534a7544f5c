//===- WarmKey.cpp - The key of a stored build ----------------------------===//

#include "ZADO/support/cache/WarmKey.h"

#include "ZADO/support/cache/CacheDigest.h"
#include "ZADO/support/cache/PayloadCodec.h"
#include "ZADO/support/config/Config.h"
#include "ZADO/support/host/HostCPU.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/raw_ostream.h"
#include "llvm/TargetParser/Host.h"

// Turns a command line and its surroundings into cache keys, and packs the launch entry stored
// under one of them. The material is a run of length-prefixed fields, made once and then hashed
// twice: with the main input's bytes for the build key, and with a fixed suffix for the launch
// key. Equal surroundings must give byte-equal material, so lists whose order carries no meaning
// are sorted first.
extern char **environ;

using namespace V;

static constexpr llvm::StringLiteral kLaunchMagic = "ZELKWRL1";

/// Environment variables that choose tools, libraries, settings or checks
/// (ZELK_NO_VALIDATE_ZELKPKG lets a build take a package that would be
/// refused; LD_LIBRARY_PATH can give the compiler another libLLVM or
/// libMLIR than its build-ID stands for). Those of the cache log and of
/// profiling change no output.
static bool isKeyEnvironment(llvm::StringRef entry) {
  llvm::StringRef name = entry.split('=').first;
  // Tested before the prefixes below, since both names start with VANTREL_ and would otherwise
  // count.
  if (name == "VANTREL_ENABLE_CACHE_LOGGING" || name == "VANTREL_PROFILE_FILENAME")
    return false;
  return name.starts_with("VANTREL_") || name.starts_with("ZELK_") ||
         name == "PATH" || name == "LIBRARY_PATH" || name == "COMPILER_PATH" ||
         name == "GCC_EXEC_PREFIX" || name == "LD_LIBRARY_PATH";
}

std::optional<std::string>
V::makeWarmKeyMaterial(llvm::StringRef commandName,
                       llvm::ArrayRef<const char *> arguments) {
  for (llvm::StringRef argument : arguments)
    if (argument.starts_with("@"))
      return std::nullopt;
  ErrorOr<Config> config = loadConfig();
  if (config.isError())
    return std::nullopt;
  llvm::SmallString<256> directory;
  if (llvm::sys::fs::current_path(directory))
    return std::nullopt;

  std::string material;
  llvm::raw_string_ostream os(material);
  // The length keeps neighbouring texts apart: "ab", "c" gives 2:ab1:c, while "a", "bc" gives
  // 1:a2:bc.
  auto field = [&](llvm::StringRef text) { os << text.size() << ':' << text; };
  // Leads the material, so changing this text changes both keys and entries stored under the old
  // ones are no longer found.
  field("zelk warm build 2");
  field(commandName);
  field(directory);
  field("arguments");
  for (llvm::StringRef argument : arguments)
    field(argument);

  llvm::SmallVector<std::string> settings;
  for (const auto &entry : *config)
    settings.push_back((entry.getKey() + "=" + entry.getValue()).str());
  // A StringMap iterates in hash order, which must not reach the key.
  llvm::sort(settings);
  field("settings");
  for (const std::string &setting : settings)
    field(setting);

  // These are views into the process environment, which must not be modified until the fields are
  // written.
  llvm::SmallVector<llvm::StringRef> environment;
  for (char **entry = environ; entry && *entry; ++entry)
    if (isKeyEnvironment(*entry))
      environment.push_back(*entry);
  llvm::sort(environment);
  field("environment");
  for (llvm::StringRef entry : environment)
    field(entry);

  // The default target is the host's: its CPU and the features it has, with
  // the target options of the command line (above), make the target.
  field("host");
  field(llvm::sys::getDefaultTargetTriple());
  field(V::getHostCPUName());
  const llvm::StringMap<bool> &features = V::getHostCPUFeatures();
  llvm::SmallVector<std::string> featureList;
  // Disabled features are recorded too, as in "+avx2" and "-avx512f".
  for (const auto &feature : features)
    featureList.push_back((llvm::Twine(feature.getValue() ? '+' : '-') +
                           feature.getKey())
                              .str());
  llvm::sort(featureList);
  for (const std::string &feature : featureList)
    field(feature);
  return material;
}

std::string V::getWarmBuildKey(llvm::StringRef material,
                               llvm::StringRef mainInput) {
  std::string text = material.str();
  // The stream appends after the copied material; an input "abc" adds input:3:abc.
  llvm::raw_string_ostream os(text);
  os << "input:" << mainInput.size() << ':' << mainInput;
  return computeCacheKey(text);
}

std::string V::getWarmLaunchKey(llvm::StringRef material) {
  return computeCacheKey((material + "launch").str());
}

std::string V::writeWarmLaunch(const WarmLaunch &launch) {
  std::string out(kLaunchMagic);
  out += char(launch.kind);
  for (const std::string *text : {&launch.mainInput, &launch.output})
    writePayloadBytes(out, *text);
  return out;
}

ErrorOr<WarmLaunch> V::readWarmLaunch(llvm::StringRef payload) {
  auto damaged = [] { return ErrorOrSuccess::staticError("damaged launch entry"); };
  // Dropping the magic leaves the kind byte in front, and the empty test must precede reading it.
  // The unsigned cast makes a byte 0xFF compare as 255, so it is refused like 3.
  if (!payload.consume_front(kLaunchMagic) || payload.empty() ||
      uint8_t(payload.front()) > WarmLaunch::Object)
    return damaged();
  WarmLaunch launch;
  launch.kind = WarmLaunch::Kind(payload.front());
  PayloadReader reader{payload.drop_front()};
  // Same order as in writeWarmLaunch. With two empty texts the payload is 8 + 1 + 8 + 8 = 25
  // bytes, the shortest accepted.
  for (std::string *text : {&launch.mainInput, &launch.output})
    if (!reader.readBytes(*text))
      return damaged();
  // Bytes left over after the output mean damage as well.
  if (!reader.rest.empty())
    return damaged();
  return launch;
}
