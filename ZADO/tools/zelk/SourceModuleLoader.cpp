//===- SourceModuleLoader.cpp - Loading the source module -----------------===//

#include "SourceModuleLoader.h"
#include "CPUDeviceSettings.h"
#include "SourceDefines.h"

#include "ZADO/dialects/target/RuntimeContext.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/docgen/DocStringChecks.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/BuryPointer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>

using namespace V;

/// The notes limit: a decimal number that fits in 32 bits, else 10.
static int32_t readNotesLimit(const llvm::opt::ArgList &args, unsigned id) {
  int32_t limit = 10;
  if (!id || !args.hasArg(id))
    return limit;
  int32_t value;
  // getAsInteger returns true on failure, so limit changes only on success: 25 gives 25, while
  // 0x20, 25a and 4294967296 all leave 10.
  if (!args.getLastArgValue(id).getAsInteger(10, value))
    limit = value;
  return limit;
}

/// One library per element of the `dependencies` of every package in the
/// module, in post-order.
static void collectPackageBitcodeLibs(mlir::ModuleOp module,
                                      llvm::SmallVectorImpl<mlir::Attribute> &out) {
  mlir::MLIRContext *context = module.getContext();
  auto unused = mlir::BoolAttr::get(context, false);
  module.walk([&](mlir::Operation *op) {
    // Matched by name, so this code needs no C++ class for the operation.
    if (op->getName().getStringRef() != "lit.package")
      return;
    auto properties =
        llvm::dyn_cast_or_null<mlir::DictionaryAttr>(
            op->getPropertiesAsAttribute());
    // Where the operation has properties, only they are consulted; the plain attribute is the
    // fallback for one without. A missing entry, or one that is not an array, ends in null and
    // skips the package.
    auto dependencies = llvm::dyn_cast_or_null<mlir::ArrayAttr>(
        properties ? properties.get("dependencies")
                   : op->getAttr("dependencies"));
    if (!dependencies)
      return;
    for (mlir::Attribute dependency : dependencies)
      out.push_back(ZADO::LLVMBitcodeLibAttr::get(context, unused, dependency));
  });
}

ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>>
V::loadSourceModule(const llvm::opt::ArgList &args, CompilationOptions &options,
                    mlir::MLIRContext &context,
                    const SourceLoaderOptionIds &ids,
                    const ParseSourceCallback &parse,
                    std::vector<std::string> *filesRead) {
  bool applyFixIts = ids.experimentalFixit && args.hasArg(ids.experimentalFixit);
  bool exportFixIts = ids.experimentalExportFixit &&
                      args.hasArg(ids.experimentalExportFixit);
  // Checked before parsing, so a conflicting request changes no file.
  if (applyFixIts && exportFixIts)
    return ErrorOrSuccess("cannot use both --experimental-fixit and "
                          "--experimental-export-fixit simultaneously");

  mlir::DefaultTimingManager timingManager;
  mlir::TimingScope rootScope = timingManager.getRootScope();

  mlir::DialectRegistry registry;
  registerCompilerDialects(registry);
  context.appendDialectRegistry(registry);

  // Overwrites what options held; when the command has the option but the user did not give it,
  // the search path becomes empty.
  if (ids.searchPaths)
    options.searchPaths = args.getLastArgValue(ids.searchPaths).str();

  // Gives the request and the fix-it export a list to use when the caller wants none.
  std::vector<std::string> ownFilesRead;
  if (!filesRead)
    filesRead = &ownFilesRead;
  // The request stores pointers to the context, the options, the file list and the collector, so
  // all of them must stay in place until parse returns.
  ZADO::ParseRequest request;
  request.context = &context;
  request.options = &options;
  request.filesRead = filesRead;
  if (ids.stripFilePrefix)
    request.stripFilePrefix = args.getLastArgValue(ids.stripFilePrefix).str();
  request.diagnoseMissingDocStrings =
      ids.diagnoseMissingDocStrings &&
      args.hasArg(ids.diagnoseMissingDocStrings);
  request.docStringChecker = &ZADO::docgen::checkDocString;
  request.useBuiltins = !(ids.disableBuiltins && args.hasArg(ids.disableBuiltins));
  request.razNotesPerDiagnostic =
      readNotesLimit(args, ids.razNotesPerDiagnostic);
  std::optional<FixItCollector> collector;
  if (applyFixIts)
    collector.emplace();
  else if (exportFixIts)
    collector.emplace(args.getLastArgValue(ids.experimentalExportFixit));
  if (collector)
    request.fixItCollector = &*collector;

  mlir::OwningOpRef<mlir::ModuleOp> module;
  {
    mlir::TimingScope importScope = rootScope.nest("Import Zelk");
    ProfileRegion region("Front end");
    // The front end works on this thread alone, before the compilation
    // hands any work to the context's threads: without the context's
    // multithreading its types and attributes are uniqued without locks and
    // per-thread caches. A parallel loop it meets runs on this thread.
    bool threaded = context.isMultithreadingEnabled();
    // The earlier state is remembered so that a context that was already single-threaded is not
    // switched to threads afterwards.
    if (threaded)
      context.disableMultithreading();
    module = parse(request, importScope);
    if (threaded)
      context.enableMultithreading();
  }

  if (applyFixIts) {
    if (collector->buffers.empty()) {
      llvm::outs() << "No fixits to apply.\n";
      // Nothing was changed, so nothing is left to rerun: a source that
      // does not compile (an error without a fix, or no 'std' to compile
      // against) fails the command as it would without the option.
      if (!module)
        return ErrorOrSuccess("failed to parse the provided Zelk source module");
    } else {
      // A failed parse is not reported once fixes were applied, since the sources have just
      // changed.
      collector->applyToFiles();
      llvm::outs() << "Fixits applied.\n";
    }
    // Success with a null module: callers must test the module, and not only the error, before
    // using it.
    return mlir::OwningOpRef<mlir::ModuleOp>();
  }
  if (exportFixIts) {
    // Written before the module check, so fixes collected from a source that failed to parse are
    // still exported. Unlike applying, exporting then goes on with the compilation.
    ErrorOrSuccess written = collector->writeYAML(*filesRead);
    if (written.isError())
      return written;
    // The suggested tool takes a directory, so the hint shows the parent: out/fixes.yaml gives
    // out.
    llvm::StringRef path = collector->exportPath;
    llvm::outs() << "Fix-its exported to: " << path << "\n"
                 << "Apply with: 'clang-apply-replacements "
                 << llvm::sys::path::parent_path(path) << "'\n";
  }

  if (!module)
    return ErrorOrSuccess("failed to parse the provided Zelk source module");

  // The attributes below are zado's; a front end may have left it unloaded.
  context.getOrLoadDialect<ZADO::ZADODialect>();
  // Command-line libraries come first, then those of the packages; nothing here removes
  // duplicates.
  llvm::SmallVector<mlir::Attribute> libraries;
  auto unused = mlir::BoolAttr::get(&context, false);
  for (const std::string &path : options.bitcodeLibs)
    libraries.push_back(ZADO::LLVMBitcodeLibAttr::get(
        &context, unused, mlir::StringAttr::get(&context, path)));
  collectPackageBitcodeLibs(*module, libraries);
  // Without libraries the attribute is left off the module instead of being set to an empty list.
  if (!libraries.empty()) {
    llvm::SmallVector<ZADO::LLVMBitcodeLibAttr> entries;
    for (mlir::Attribute library : libraries)
      entries.push_back(llvm::cast<ZADO::LLVMBitcodeLibAttr>(library));
    (*module)->setAttr("zado.llvm.bitcode.libs",
                       ZADO::LLVMBitcodeLibArrayAttr::get(&context, entries));
  }

  // Runs even if the user gave no define, since the options contribute defines of their own.
  if (ids.define) {
    ErrorOr<ZADO::EnvAttr> env =
        getSourceDefines(options, &context, args.getAllArgValues(ids.define));
    if (env.isError())
      return ErrorOrSuccess("an internal error occurred when initializing "
                            "the Zelk MLIR module: " +
                            env.getMessage().str());
    (*module)->setAttr("zado.env", *env);
  }
  return std::move(module);
}

OpenedSourceModule V::openSourceModule(const CommandInvocation &command,
                                       const llvm::opt::ArgList &args,
                                       CompilationOptions &options,
                                       mlir::MLIRContext &context,
                                       const SourceLoaderOptionIds &ids,
                                       const ParseSourceCallback &parse) {
  // Reports a load error at once and keeps only its exit status. After a fix-it run that applied
  // changes there is neither a module nor an error, so callers must handle a null module
  // separately. The loader writes straight into opened.filesRead, which can therefore be filled
  // even when loading fails.
  OpenedSourceModule opened;
  ErrorOr<mlir::OwningOpRef<mlir::ModuleOp>> module =
      loadSourceModule(args, options, context, ids, parse, &opened.filesRead);
  if (module.isError())
    opened.exitStatus = reportCommandError(command, module.getMessage());
  else
    opened.module = std::move(*module);
  return opened;
}

ErrorOr<ContextRef> V::createCompileContext(llvm::StringRef commandName,
                                            const CompilationOptions &options,
                                            mlir::MLIRContext &mlirContext) {
  VLRT::CPUDeviceOptions deviceOptions = getDefaultCPUDeviceOptions();
  // Has to precede the assignment to initOptions, so that the runtime is created with the thread
  // count from options.
  updateRuntimeThreadCount(deviceOptions, options);
  Init::Options initOptions;
  initOptions.suppressCrashReporting = false;
  initOptions.runtimeOptions = deviceOptions;
  ErrorOr<ContextRef> context =
      Init::createContext("zelk", initOptions, commandName);
  // Attached only on success; on failure mlirContext is left alone and the caller gets the error.
  if (!context.isError())
    attachRuntimeContext(&mlirContext, context->get(), /*installPool=*/true);
  return context;
}

void V::retireCompileContext(std::unique_ptr<mlir::MLIRContext> mlirContext) {
  // Detached first, while the context is still at hand. BuryPointer then gives up ownership
  // without running the destructor, so the memory stays allocated until the process ends and
  // nothing may rely on cleanup in that destructor.
  detachRuntimeContext(mlirContext.get());
  llvm::BuryPointer(std::move(mlirContext));
}

ParseSourceCallback V::makeParseSourceCallback(ContextRef context,
                                               llvm::SourceMgr &sourceMgr) {
  // The callback keeps its own ContextRef but only a reference to sourceMgr, which must therefore
  // outlive it. The timing scope is not used.
  return [context, &sourceMgr](const ZADO::ParseRequest &request,
                               mlir::TimingScope &) {
    // Captures are const inside this lambda; the copy gives a handle that is not.
    ContextRef reference = context;
    return ZADO::parseSourceModule(*reference, sourceMgr, request);
  };
}
