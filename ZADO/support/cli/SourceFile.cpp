//===- SourceFile.cpp - Opening the source file a command compiles --------===//

#include "ZADO/support/cli/SourceFile.h"

#include "ZADO/support/packages/PackageFiles.h"

#include "mlir/Support/FileUtilities.h"
#include "llvm/Support/FormatVariadic.h"

#include <system_error>

using namespace V;

namespace {
/// Files of this extension were once accepted; it is rejected with a reminder
/// of what replaced it.
constexpr llvm::StringLiteral retiredExtension = "\xF0\x9F\x94\xA5"; // U+1F525

constexpr const char *retiredExtensionMessage =
    "'{0}'. Extension no longer supported (`.\xF0\x9F\x94\xA5`).\n"
    "\n"
    "The little flame that once ended each name\n"
    "tripped every tool that met UTF-8's game;\n"
    "four bytes for a glyph were too many to tame,\n"
    "so we spelled it out plainly and put out the flame:\n"
    "just '.zelk' is all that you need, all the same.";

constexpr const char *notAZelkFile =
    "cannot open '{0}', since it does not appear to be a Zelk file (it does "
    "not end in '.zelk')";

/// The absolute form of \p name, relative to the current directory, without
/// removing dot segments.
ErrorOr<std::filesystem::path> makeAbsolute(llvm::StringRef name) {
  std::error_code error;
  std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::path(name.str()), error);
  if (error)
    return ErrorOrSuccess(
        llvm::formatv("failed to resolve the absolute path for '{0}': {1}",
                      name, error.message())
            .str());
  return absolute;
}
} // namespace

ErrorOr<std::unique_ptr<llvm::MemoryBuffer>>
V::openSourceFile(llvm::StringRef name) {
  if (name.size() < 4)
    return ErrorOrSuccess(llvm::formatv(notAZelkFile, name).str());
  if (name.ends_with(retiredExtension))
    return ErrorOrSuccess(llvm::formatv(retiredExtensionMessage, name).str());
  if (name.size() < 5 || !name.ends_with(".zelk"))
    return ErrorOrSuccess(llvm::formatv(notAZelkFile, name).str());

  auto absolute = makeAbsolute(name);
  if (absolute.isError())
    return absolute.takeError();
  std::string message;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      mlir::openInputFile(absolute->string(), &message);
  if (!buffer)
    return ErrorOrSuccess(message);
  return std::move(buffer);
}

ErrorOr<std::filesystem::path> V::resolveSourcePath(llvm::StringRef name) {
  auto absolute = makeAbsolute(name);
  if (absolute.isError())
    return absolute.takeError();
  std::filesystem::path extension = absolute->extension();
  if (extension == ".zelk" || extension == ".zelkc" ||
      extension == ".zelkpkg" || isPackageDirectory(absolute->string()))
    return std::move(*absolute);
  return ErrorOrSuccess(
      llvm::formatv("cannot open '{0}', since it does not appear to be a Zelk "
                    "file (it does not end in '.zelk', '.zelkc' or "
                    "'.zelkpkg') or a Zelk source package",
                    name)
          .str());
}
