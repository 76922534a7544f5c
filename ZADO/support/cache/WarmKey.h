//===- WarmKey.h - The key of a stored build --------------------*- C++ -*-===//
//
// A stored build (WarmManifest.h) is found under a key made from everything
// its result depends on that is known before the front end runs: the
// command and its arguments as given, the current folder, the settings, the
// environment that chooses tools, folders and checks, the host (which the
// default target is made for) and the main input's bytes. The compiler's
// identity names the cache's version folder, not the key.
//
// The `zelk` executable takes a stored build itself, without loading the
// compiler, when everything about it holds: it makes the same key with this
// code. It cannot parse the arguments, so a second entry, under the key made
// without the main input, says what the compiler made of them: the main
// input, the output and its kind.
//
// Launch entry payload: the magic "ZELKWRL1", the output kind byte (0 an
// executable, 1 a shared library, 2 an object), then the main input and the
// output, each a 64-bit little-endian length and its bytes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_CACHE_WARMKEY_H
#define ZADO_SUPPORT_CACHE_WARMKEY_H

#include "ZADO/support/async/ErrorOr.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/StringRef.h"

#include <cstdint>
#include <optional>
#include <string>

namespace V {

/// The folder under the transform cache's base that the compiler's stored
/// builds and compiled entries live in.
inline constexpr llvm::StringLiteral kZelkCacheComponent = "zelk";

/// What a build's key is made of besides its main input, for \p commandName
/// with \p arguments (those after the command's name); nothing when the
/// settings cannot be read or the current folder is unknown, or when an
/// argument names a response file, whose content no key sees.
std::optional<std::string>
makeWarmKeyMaterial(llvm::StringRef commandName,
                    llvm::ArrayRef<const char *> arguments);

/// The key of the stored build of \p material with the main input \p mainInput.
std::string getWarmBuildKey(llvm::StringRef material, llvm::StringRef mainInput);
/// The key of the launch entry of \p material.
std::string getWarmLaunchKey(llvm::StringRef material);

/// What the compiler made of a command line whose build it stored.
struct WarmLaunch {
  enum Kind : uint8_t { Executable = 0, SharedLibrary = 1, Object = 2 };
  Kind kind = Executable;
  /// The main input, as the command line names it.
  std::string mainInput;
  /// The output, as the link step names it in its messages.
  std::string output;
};

std::string writeWarmLaunch(const WarmLaunch &launch);
/// Reads a payload written by writeWarmLaunch; lengths and the kind are
/// checked against the bytes.
ErrorOr<WarmLaunch> readWarmLaunch(llvm::StringRef payload);

} // namespace V

#endif // ZADO_SUPPORT_CACHE_WARMKEY_H
