//===- LinkStep.cpp - Linking the emitted archive into the output ---------===//

#include "LinkStep.h"

#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/config/InstallConfig.h"
#include "ZADO/support/host/OutputFiles.h"
#include "ZADO/support/host/Process.h"
#include "ZADO/support/host/TempFiles.h"
#include "ZADO/support/profiling/Profiler.h"

#include "llvm/Config/llvm-config.h"
#include "llvm/Option/ArgList.h"
#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/Program.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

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

std::string V::getLinkOutputPath(EmitKind kind, const llvm::opt::ArgList &args,
                                const LinkOptionIds &ids) {
  std::string output = args.getLastArgValue(ids.output).str();
  if (output.empty())
    output = getDefaultOutputPath(kind, args.getLastArgValue(ids.input));
  return output;
}

/// The output path of the command; an error is reported (status 1) when
/// the folder it names does not exist or is no folder.
static std::optional<int> getOutputPath(EmitKind kind,
                                        const CommandInvocation &invocation,
                                        const llvm::opt::ArgList &args,
                                        const LinkOptionIds &ids,
                                        std::string &output) {
  output = getLinkOutputPath(kind, args, ids);
  llvm::SmallString<256> absolute(output);
  if (output != "-") {
    llvm::sys::fs::make_absolute(absolute);
    llvm::StringRef parent = llvm::sys::path::parent_path(absolute);
    llvm::sys::fs::file_status status;
    if (llvm::sys::fs::status(parent, status) ||
        !llvm::sys::fs::exists(status))
      return reportCommandError(invocation, "unable to write file. The path '" +
                                                parent + "' does not exist.");
    if (!llvm::sys::fs::is_directory(status))
      return reportCommandError(invocation, "unable to write file. The path '" +
                                                parent +
                                                "' is not a directory.");
  }
  return std::nullopt;
}

/// Reports a failure to make the linked output \p output.
static int reportLinkedOutputError(const CommandInvocation &invocation,
                                   llvm::StringRef output,
                                   const OutputError &error) {
  if (error.kind == OutputError::Open)
    return reportCommandError(invocation, "cannot open output file '" + output +
                                              "': " + error.message);
  return reportCommandError(invocation, error.message);
}

/// Writes \p bytes as the object file \p output; 0, or 1 after a reported
/// error.
static int writeObjectOutput(const CommandInvocation &invocation,
                             llvm::StringRef output, llvm::StringRef bytes,
                             llvm::ArrayRef<std::string> inputs) {
  std::optional<OutputError> error = writeOutputFile(output, bytes, inputs);
  if (!error)
    return 0;
  return reportCommandError(invocation,
                            "unable to write object file: " + error->message);
}

/// What a link read and looked for, from what the linker wrote to standard
/// output with --verbose and --trace: its banner and script, then a line
/// "<linker>: mode <emulation>" that names the program itself, then the
/// files it read (one path a line, an archive member as "(archive)member")
/// among its search: "attempt to open <path> failed" for a path where no
/// library was (a library that appears there later would be taken first),
/// "... succeeded", "opened script file <path>", "<name> needed by <path>"
/// and "found <name> at <path>". False when a line is none of these (a
/// linker that reports otherwise: what it looked for is unknown).
static bool readLinkReport(llvm::StringRef report, llvm::StringRef archivePath,
                           LinkRecord &record) {
  llvm::SmallVector<llvm::StringRef> lines;
  report.split(lines, '\n', -1, /*KeepEmpty=*/false);
  auto addFile = [&](llvm::StringRef path) {
    if (!llvm::sys::fs::is_regular_file(path))
      return false;
    if (path != archivePath && !llvm::is_contained(record.filesRead, path))
      record.filesRead.push_back(path.str());
    return true;
  };
  // Everything before the line that names the linker is its banner and
  // script.
  auto mode = llvm::find_if(lines, [](llvm::StringRef line) {
    auto [program, rest] = line.split(": mode ");
    return !rest.empty() && !program.empty() && !program.contains(' ') &&
           !rest.contains(' ');
  });
  if (mode == lines.end())
    return false;
  // The linker the C driver found: upgraded or replaced alone, it makes
  // another output.
  llvm::StringRef linker = mode->split(": mode ").first;
  if (!llvm::sys::path::is_absolute(linker) || !addFile(linker))
    return false;
  for (llvm::StringRef line : llvm::make_range(std::next(mode), lines.end())) {
    line = line.trim();
    llvm::StringRef path = line;
    if (path.consume_front("attempt to open ")) {
      if (path.consume_back(" failed")) {
        if (!llvm::is_contained(record.pathsProbed, path))
          record.pathsProbed.push_back(path.str());
        continue;
      }
      if (path.consume_back(" succeeded"))
        continue;
      return false;
    }
    if (line.starts_with("opened script file ") || line.contains(" needed by "))
      continue;
    if (path.consume_front("found ")) {
      path = path.split(" at ").second;
      if (path.empty() || !addFile(path))
        return false;
      continue;
    }
    if (path.consume_front("("))
      path = path.split(')').first;
    if (!addFile(path))
      return false;
  }
  return true;
}

/// Runs \p program as llvm::sys::ExecuteAndWait does (its status, -1 when
/// it could not be started) and, once it has started, \p whileRunning
/// before waiting for it: the compiler would otherwise sit idle for the
/// whole link.
static int runAndWait(llvm::StringRef program,
                      llvm::ArrayRef<llvm::StringRef> arguments,
                      llvm::ArrayRef<std::optional<llvm::StringRef>> redirects,
                      const std::function<void()> &whileRunning,
                      std::string &runnerError) {
  bool failed = false;
  llvm::sys::ProcessInfo process =
      llvm::sys::ExecuteNoWait(program, arguments, std::nullopt, redirects,
                               /*MemoryLimit=*/0, &runnerError, &failed);
  if (failed)
    return -1;
  if (whileRunning)
    whileRunning();
  releaseLibraryReadOnlyPages();
  return llvm::sys::Wait(process, std::nullopt, &runnerError).ReturnCode;
}

/// Runs the C driver's \p command; with \p record, asks the linker for
/// the files it reads and the paths it looks for them at. The linker's messages reach standard error.
static int runLinker(llvm::StringRef driver,
                     llvm::SmallVectorImpl<llvm::StringRef> &command,
                     llvm::StringRef archivePath, LinkRecord *record,
                     std::string &runnerError) {
  if (record && !record->incomplete) {
    ErrorOrValue<TempFile> trace = createTempFile("zelk_link_trace-%%%%%%%.txt");
    ErrorOrValue<TempFile> messages =
        createTempFile("zelk_link_messages-%%%%%%%.txt");
    if (!trace.isError() && !messages.isError()) {
      trace->close();
      messages->close();
      llvm::SmallVector<llvm::StringRef> traced(command.begin(), command.end());
      traced.append({"-Wl,--verbose", "-Wl,--trace"});
      std::optional<llvm::StringRef> redirects[] = {
          std::nullopt, llvm::StringRef(trace->path),
          llvm::StringRef(messages->path)};
      int status = runAndWait(
          driver, traced, redirects,
          [record] {
            if (record->whileLinking)
              record->whileLinking();
            if (record->beforeLinkerMessages)
              record->beforeLinkerMessages();
          },
          runnerError);
      // A linker that refuses the trace links again as it always does.
      if (status == 0) {
        auto traceText = llvm::MemoryBuffer::getFile(trace->path);
        auto messageText = llvm::MemoryBuffer::getFile(messages->path);
        if (messageText && !(*messageText)->getBuffer().empty()) {
          llvm::errs() << (*messageText)->getBuffer();
          record->incomplete = true;
        }
        if (!traceText || !messageText ||
            !readLinkReport((*traceText)->getBuffer(), archivePath, *record))
          record->incomplete = true;
        return status;
      }
      runnerError.clear();
    }
    record->incomplete = true;
  }
  if (record && record->beforeLinkerMessages)
    record->beforeLinkerMessages();
  return runAndWait(driver, command, {},
                    record ? record->whileLinking : std::function<void()>(),
                    runnerError);
}

/// The places the search of PATH for \p name looked at before \p driver,
/// the one it found: a C driver that appears in one of them is taken
/// instead.
static void addDriverSearchProbes(llvm::StringRef name, llvm::StringRef driver,
                                  std::vector<std::string> &probes) {
  const char *path = std::getenv("PATH");
  if (!path)
    return;
  llvm::SmallVector<llvm::StringRef> folders;
  llvm::StringRef(path).split(folders, ':', -1, /*KeepEmpty=*/false);
  for (llvm::StringRef folder : folders) {
    llvm::SmallString<256> candidate(folder);
    llvm::sys::path::append(candidate, name);
    llvm::SmallString<256> absolute(candidate);
    (void)llvm::sys::fs::make_absolute(absolute);
    if (absolute == driver)
      return;
    if (!llvm::is_contained(probes, candidate.str()))
      probes.push_back(std::string(candidate));
  }
}

/// Whether the C driver \p driver says it is GCC, which knows no
/// -shared-libasan: its AddressSanitizer runtime is the shared one unless
/// asked otherwise. A driver that says nothing clear is taken for clang.
static bool isGCCDriver(llvm::StringRef driver) {
  ErrorOrValue<TempFile> version =
      createTempFile("zelk_driver_version-%%%%%%%.txt");
  if (version.isError())
    return false;
  version->close();
  std::optional<llvm::StringRef> redirects[] = {
      llvm::StringRef(""), llvm::StringRef(version->path), llvm::StringRef("")};
  if (llvm::sys::ExecuteAndWait(driver, {driver, "--version"}, std::nullopt,
                                redirects) != 0)
    return false;
  llvm::ErrorOr<std::unique_ptr<llvm::MemoryBuffer>> text =
      llvm::MemoryBuffer::getFile(version->path);
  if (!text)
    return false;
  llvm::StringRef said = (*text)->getBuffer();
  return said.contains("Free Software Foundation") && !said.contains("clang");
}

int V::linkOutput(EmitKind kind, const CommandInvocation &invocation,
                  const llvm::opt::ArgList &args, const LinkOptionIds &ids,
                  const CompilationOptions &options, llvm::StringRef archive,
                  llvm::ArrayRef<std::string> inputs, LinkRecord *record) {
  ProfileRegion region("Link");
  ErrorOr<InstallConfig> config = InstallConfig::load();
  if (config.isError())
    return reportCommandError(invocation, "failed to parse 'vantrel.cfg': " +
                                              config.getMessage());

  std::string output;
  if (std::optional<int> status =
          getOutputPath(kind, invocation, args, ids, output))
    return *status;
  std::vector<std::string> linkerArgs = args.getAllArgValues(ids.xlinker);

  // A configured driver named without a folder (`clang`) is a command to
  // look up on PATH as a shell would, not a file of the working directory.
  std::string driver = config->getLinkerDriver();
  std::string driverName;
  if (driver.empty())
    driverName = "cc";
  else if (!llvm::StringRef(driver).contains('/'))
    driverName = driver;
  if (!driverName.empty()) {
    llvm::ErrorOr<std::string> found = llvm::sys::findProgramByName(driverName);
    if (!found)
      return reportCommandError(invocation,
                                "unable to find suitable c compiler for linking");
    driver = *found;
  }
  bool driverSearched = !driverName.empty();

  if (kind == EmitKind::Object) {
    int status = writeObjectOutput(invocation, output, archive, inputs);
    if (status == 0 && record)
      record->output = archive.str();
    return status;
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
  bool gccDriver = (options.sanitizers & SanitizeAddress) &&
                   options.sharedLibasan &&
                   options.externalLibasanPath.empty() && isGCCDriver(driver);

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
            if (options.sharedLibasan && !gccDriver)
              command.push_back("-shared-libasan");
          }
        }
        if (options.sanitizers & SanitizeThread)
          command.push_back("-fsanitize=thread");
        command.push_back("-Wl,--gc-sections");
        command.append(systemLibs.begin(), systemLibs.end());
        for (const std::string &arg : linkerArgs)
          command.append({"-Xlinker", arg});

        // What the user hands the linker may make it print or read what
        // no trace shows.
        if (record) {
          record->incomplete |= !linkerArgs.empty();
          record->filesRead.push_back(driver);
          if (driverSearched)
            addDriverSearchProbes(driverName, driver, record->pathsProbed);
        }
        std::string runnerError;
        int status =
            runLinker(driver, command, temporary->path, record, runnerError);
        if (status == 0) {
          if (record) {
            auto linked = llvm::MemoryBuffer::getFile(
                linkerOutput, /*IsText=*/false, /*RequiresNullTerminator=*/false);
            if (linked)
              record->output = (*linked)->getBuffer().str();
            else
              record->incomplete = true;
          }
          return ErrorOrSuccess::success();
        }
        std::string message = kind == EmitKind::SharedLib
                                  ? "failed to produce dynamic library"
                                  : "failed to link executable";
        if (!runnerError.empty())
          message += ": " + runnerError;
        return ErrorOrSuccess(message);
      });
  if (!linked)
    return 0;
  reportLinkedOutputError(invocation, output, *linked);
  // The C driver links its own sanitizer runtime, which may be older than
  // what this compiler's instrumentation calls (GCC 12's and clang 14's
  // thread sanitizer have no __tsan_memcpy, for one).
  if (linked->kind == OutputError::Produce && options.sanitizers)
    reportCommandNote(
        invocation, "the sanitizer runtime of the C compiler '" + driver +
                        "' may be older than this compiler's instrumented "
                        "code needs; a clang of LLVM " +
                        llvm::Twine(LLVM_VERSION_MAJOR) +
                        " links it (set `zelk-qeb.linker_driver` to clang-" +
                        llvm::Twine(LLVM_VERSION_MAJOR) + ")");
  return 1;
}

int V::writeLinkedOutput(EmitKind kind, const CommandInvocation &invocation,
                         const llvm::opt::ArgList &args,
                         const LinkOptionIds &ids, llvm::StringRef bytes,
                         llvm::ArrayRef<std::string> inputs) {
  ProfileRegion region("Write stored output");
  std::string output;
  if (std::optional<int> status =
          getOutputPath(kind, invocation, args, ids, output))
    return *status;
  if (kind == EmitKind::Object)
    return writeObjectOutput(invocation, output, bytes, inputs);
  std::optional<OutputError> written =
      writeExecutableOutputFile(output, bytes, inputs);
  if (!written)
    return 0;
  return reportLinkedOutputError(invocation, output, *written);
}
