//===- ParserSession.cpp - The state of one front-end run -----------------===//

#include "ZADO/frontend/session/ParserSession.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/statements/ExpressionLowering.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/CompilerLibraries.h"
#include "ZADO/support/config/InstallConfig.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/VirtualFileSystem.h"
#include "llvm/Support/Path.h"

using namespace V;
using namespace V::ZADO;

/// The root directory as displayed names strip it: without dot segments,
/// absolute, ending in a separator; empty stays empty.
static std::string normalizeRootDirectory(llvm::StringRef directory) {
  if (directory.empty())
    return {};
  llvm::SmallString<256> path(directory);
  llvm::sys::path::remove_dots(path, /*remove_dot_dot=*/true);
  llvm::sys::fs::make_absolute(path);
  if (!llvm::sys::path::is_separator(path.back()))
    path += llvm::sys::path::get_separator();
  return std::string(path);
}

/// The import directories: the options' search-path text, or else the
/// installation's `zelk-qeb.import_path`; then the options' import
/// directories.
static void collectImportPaths(const CompilationOptions &options,
                               llvm::SmallVectorImpl<std::string> &paths) {
  auto appendSplit = [&](llvm::StringRef text) {
    llvm::SmallVector<llvm::StringRef> pieces;
    text.split(pieces, ',', /*MaxSplit=*/-1, /*KeepEmpty=*/false);
    for (llvm::StringRef piece : pieces)
      paths.push_back(piece.str());
  };
  if (!options.searchPaths.empty()) {
    appendSplit(options.searchPaths);
  } else {
    // An installation whose configuration cannot be read adds no paths.
    ErrorOr<InstallConfig> config = InstallConfig::load();
    if (!config.isError())
      for (std::string &path : config->getImportPaths())
        paths.push_back(std::move(path));
  }
  paths.append(options.extraSearchPaths.begin(),
               options.extraSearchPaths.end());
}

static const CompilationOptions &defaultCompilationOptions() {
  static const CompilationOptions options(
      3, DebugLevel::None, std::nullopt, 0, "", "", "", "", 20, false, 1,
      4294967295u, kDebugInfoLangZelk, "");
  return options;
}

ParserSession::ParserSession(llvm::SourceMgr &sourceMgr,
                             const ParserSessionOptions &options)
    : SourceLocTranslator(
          sourceMgr, options.mlirContext, options.routeToMLIR,
          options.razNotesPerDiagnostic,
          (options.compilationOptions ? *options.compilationOptions
                                      : defaultCompilationOptions())
              .suppressWarnings,
          normalizeRootDirectory(options.rootDirectory),
          (options.compilationOptions ? *options.compilationOptions
                                      : defaultCompilationOptions())
              .warningsAsErrors,
          this, options.fixItCollector),
      compilationOptions(options.compilationOptions
                             ? options.compilationOptions
                             : &defaultCompilationOptions()),
      declResolver(std::make_unique<DeclResolver>(*this)),
      listener(options.listener), packageFilesRead(options.packageFilesRead),
      ignorePrecompiledModules(options.ignorePrecompiledModules),
      verifyPrecompiledFiles(options.verifyPrecompiledFiles),
      preludeEnabled(options.preludeEnabled),
      strictDocStrings(options.strictDocStrings),
      optionText(options.optionText),
      shared(std::make_unique<SharedParseState>(*this)) {
  collectImportPaths(*compilationOptions, shared->importPaths);
  shared->strictDocStrings = strictDocStrings;
  // The prelude imports the standard library first: its file is read and
  // decompressed on a thread of its own while the dialects load and the
  // source parses, and then the library's sources, which the locations of
  // its declarations name and which are opened to place them. A build of
  // one job leaves it to the import.
  if (preludeEnabled && !ignorePrecompiledModules &&
      compilationOptions->numThreads != 1) {
    // Only files the source manager itself would open are read ahead.
    bool readSources = !this->sourceMgr.getVirtualFileSystem();
    shared->stdPrefetch = std::make_unique<PackagePrefetch>(
        getInstalledStdPackagePath(),
        readSources ? getCompilerLibraryPath("zelk/std") : std::string());
    if (readSources)
      files->setReadAhead([prefetch = shared->stdPrefetch.get()](
                              llvm::StringRef path) {
        return prefetch->takeSource(path);
      });
  }
  loadCompilerDialects(*context);
  if (compilationOptions->isGPU() ||
      !compilationOptions->targetAccelerator.empty())
    loadAcceleratorDialects(*context);
  shared->typeCheckErrorType = LIT::TypeCheckErrorType::get(context);
  // Signatures without a result return None, also in a session whose root
  // scope was never set up.
  shared->noneType = NoneType::get(context);
  shared->noneAttr = NoneAttr::get(context);
  expressionLowering = &getEmitterExpressionLowering();
  closureBuilder = std::make_unique<ClosureBuilder>(*this);

  for (unsigned i = 0, e = this->sourceMgr.getNumBuffers(); i < e; ++i)
    shared->openedSources.try_emplace(
        this->sourceMgr.getMemoryBuffer(i + 1)->getBufferIdentifier(), i + 1);

  // Ranges and fix-its name tokens by their start; the session's lexer
  // finds where such a token ends.
  tokenEnd = [this](const char *&pointer) {
    unsigned id =
        this->sourceMgr.FindBufferContainingLoc(llvm::SMLoc::getFromPointer(
            pointer));
    if (id == 0)
      return;
    const llvm::MemoryBuffer *buffer = this->sourceMgr.getMemoryBuffer(id);
    if (pointer >= buffer->getBufferEnd())
      return;
    Lexer lexer =
        Lexer::makeSilent(*this, buffer->getBufferStart(),
                          buffer->getBufferSize(), pointer);
    if (lexer.curToken.is(Token::eof))
      return;
    pointer = std::min(lexer.getCurPtr(), buffer->getBufferEnd());
  };

  if (!compilationOptions->debugAtLevel &&
      compilationOptions->debugLevel >= DebugLevel::LineTables) {
    debugInfo = std::make_unique<DebugInfo::DebugInfoBuilder>(context);
    DebugInfo::DIFileAttr file =
        debugInfo->getFile(getMainFileName().getValue(), "");
    debugInfo->createCompileUnit(
        compilationOptions->debugInfoLang, file, "Zelk",
        compilationOptions->optimizationLevel != 0,
        compilationOptions->debugLevel == DebugLevel::Full
            ? DebugInfo::EmissionKind::Full
            : DebugInfo::EmissionKind::LineTablesOnly,
        DebugInfo::NameTableKind::None);
  }
}

ParserSession::~ParserSession() {
  // Declarations first: the shared state owns the module entries they
  // point to.
  closureBuilder.reset();
  declResolver.reset();
  // The read-ahead of sources ends with the shared state.
  files->setReadAhead(nullptr);
  shared.reset();
}

ParserDiagnostic ParserSession::emitError(llvm::SMLoc loc,
                                          const llvm::Twine &message) {
  return ParserDiagnostic(SourceLocTranslator::emitError(loc, message), this);
}

ParserDiagnostic ParserSession::emitError(mlir::Location loc,
                                          const llvm::Twine &message) {
  return ParserDiagnostic(SourceLocTranslator::emitError(loc, message), this);
}

ParserDiagnostic ParserSession::emitWarning(llvm::SMLoc loc,
                                            const llvm::Twine &message) {
  return ParserDiagnostic(SourceLocTranslator::emitWarning(loc, message), this);
}

ParserDiagnostic ParserSession::emitWarning(mlir::Location loc,
                                            const llvm::Twine &message) {
  return ParserDiagnostic(SourceLocTranslator::emitWarning(loc, message), this);
}

mlir::Location ParserSession::getLoc(llvm::SMLoc loc) {
  mlir::Location location = getLocation(loc);
  if (debugInfo)
    return debugInfo->getScopedLoc(location);
  return location;
}

mlir::Location ParserSession::getFileLoc(llvm::StringRef path, unsigned line,
                                         unsigned column) {
  return mlir::FileLineColLoc::get(
      mlir::StringAttr::get(context, stripPrefix(path)), line, column);
}
