//===- LinkStep.cpp - Linking the emitted archive into the output ---------===//

#include "LinkStep.h"

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/InstallConfig.h"
#include "ZADO/support/host/OutputFiles.h"
#include "ZADO/support/host/TempFiles.h"
#include "ZADO/support/profiling/Profiler.h"

#include "llvm/Option/ArgList.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;

llvm::SmallVector<llvm::StringRef>
V::buildLinkerBaseArguments(EmitKind kind, llvm::StringRef driver,
                            llvm::StringRef archivePath,
                            llvm::StringRef compilerRTPath) {
  if (kind == EmitKind::SharedLib)
    return {driver,      "-shared", "-Wl,--whole-archive", archivePath,
            "-Wl,--no-whole-archive", compilerRTPath};
  return {driver, archivePath, compilerRTPath};
}

/// The default output: the input's file name without its extension, as an
/// executable, "lib<name>.so" or "<name>.o", in the current directory.
static std::string getDefaultOutputPath(EmitKind kind, llvm::StringRef input) {
  llvm::StringRef stem = input.rsplit('.').first;
  if (!input.contains('.'))
    stem = input;
  std::string name;
  if (kind == EmitKind::SharedLib)
    name = ("lib" + llvm::sys::path::filename(stem) + ".so").str();
  else if (kind == EmitKind::Object)
    name = (stem + ".o").str();
  else
    name = stem.str();
  llvm::SmallString<256> path;
  if (llvm::sys::fs::current_path(path))
    return llvm::sys::path::filename(name).str();
  llvm::sys::path::append(path, llvm::sys::path::filename(name));
  return std::string(path);
}

int V::linkOutput(EmitKind kind, const CommandInvocation &invocation,
                  const llvm::opt::ArgList &args, const LinkOptionIds &ids,
                  const CompilationOptions &options, llvm::StringRef archive,
                  llvm::ArrayRef<std::string> inputs) {
  ProfileRegion region("Link");
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return reportCommandError(invocation, "failed to parse 'vantrel.cfg': " +
                                              config.getMessage());

  std::string input = args.getLastArgValue(ids.input).str();
  std::string output = args.getLastArgValue(ids.output).str();
  if (output.empty())
    output = getDefaultOutputPath(kind, input);
  std::vector<std::string> linkerArgs = args.getAllArgValues(ids.xlinker);

  llvm::SmallString<256> absolute(output);
  if (output != "-") {
    llvm::sys::fs::make_absolute(absolute);
    llvm::StringRef parent = llvm::sys::path::parent_path(absolute);
    if (!llvm::sys::fs::is_directory(parent))
      return reportCommandError(invocation, "unable to write file. The path '" +
                                                parent + "' does not exist.");
  }

  std::string driver = config->getLinkerDriver();
  if (driver.empty()) {
    llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName("cc");
    if (!found)
      return reportCommandError(invocation,
                                "unable to find suitable c compiler for linking");
    driver = *found;
  }

  if (kind == EmitKind::Object) {
    std::optional<OutputError> error = writeOutputFile(output, archive, inputs);
    if (!error)
      return 0;
    return reportCommandError(invocation,
                              "unable to write object file: " + error->message);
  }

  ErrorOrValue<TempFile> temporary =
      writeTempFileBytes("zelk_archive-%%%%%%%.a", archive);
  if (temporary.isError())
    return reportCommandError(invocation,
                              "unable to write temporary files for linking: " +
                                  temporary.getMessage());

  std::string compilerRT = config->getCompilerRTPath();
  if (!llvm::sys::fs::exists(compilerRT))
    return reportCommandError(invocation,
                              "unable to locate Zelk CompilerRT library");

  std::vector<std::string> sharedLibs, systemLibs;
  config->getSharedLibs(sharedLibs);
  config->getSystemLibs(systemLibs);

  // The linker writes a file of its own beside the output, which replaces
  // the output once it is complete (OutputFiles.h).
  std::optional<OutputError> linked = produceOutputFile(
      output, inputs, [&](llvm::StringRef linkerOutput) -> ErrorOrSuccess {
        llvm::SmallVector<llvm::StringRef> command = buildLinkerBaseArguments(
            kind, driver, temporary->path, compilerRT);
        command.append(sharedLibs.begin(), sharedLibs.end());
        command.append({"-o", linkerOutput});
        if (options.sanitizers & SanitizeAddress) {
          if (!options.externalLibasanPath.empty()) {
            command.push_back(options.externalLibasanPath);
          } else {
            command.push_back("-fsanitize=address");
            if (options.sharedLibasan)
              command.push_back("-shared-libasan");
          }
        }
        if (options.sanitizers & SanitizeThread)
          command.push_back("-fsanitize=thread");
        command.push_back("-Wl,--gc-sections");
        command.append(systemLibs.begin(), systemLibs.end());
        for (const std::string &arg : linkerArgs)
          command.append({"-Xlinker", arg});

        std::string runnerError;
        int status = llvm::sys::ExecuteAndWait(driver, command, std::nullopt,
                                               {}, 0, 0, &runnerError);
        if (status == 0)
          return ErrorOrSuccess::success();
        std::string message = kind == EmitKind::SharedLib
                                  ? "failed to produce dynamic library"
                                  : "failed to link executable";
        if (!runnerError.empty())
          message += ": " + runnerError;
        return ErrorOrSuccess(message);
      });
  if (!linked)
    return 0;
  if (linked->kind == OutputError::Open)
    return reportCommandError(invocation, "cannot open output file '" + output +
                                              "': " + linked->message);
  return reportCommandError(invocation, linked->message);
}
