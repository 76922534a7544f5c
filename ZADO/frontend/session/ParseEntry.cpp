//===- ParseEntry.cpp - The front end's door ------------------------------===//
//
// Parsing is lazy: the entry creates the module of the main file with its
// text recorded, and the declaration resolver parses bodies when it
// resolves declarations; resolving the whole tree forces all of them. A
// parse with any error returns no module, never a partial one. Each parse is
// timed on the telemetry histogram "zelk.parser.compile.time".
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParseEntry.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/modules/ModuleCleanup.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Context.h"
#include "ZADO/support/packages/PackageFiles.h"
#include "ZADO/support/telemetry/TelemetryContext.h"
#include "ZADO/support/telemetry/TelemetrySDK.h"

#include "llvm/Support/SourceMgr.h"

#include <chrono>
#include <filesystem>

using namespace V;
using namespace V::ZADO;

namespace {
/// Records the time of one parse, in whole milliseconds, when it ends.
class ParseTimer {
public:
  // Two entry points, one for a source file and one for a package directory, turn a request into
  // session options, open a ParserSession and hand a callback to parseAndResolve. The callback
  // creates the root declaration and the top module; parseAndResolve then resolves that module,
  // drops unused precompiled code and, if there were no errors, cleans up the result. A file debug
  // scope pushed in the callback stays open through all of this, and the caller pops it. After
  // either parse, failed or not, the names of the source manager's buffers are appended to the
  // request's list.
  ParseTimer(Context &context, llvm::StringRef filename)
      : filename(filename.str()), start(std::chrono::system_clock::now()) {
    Telemetry::TelemetryContext *telemetry =
        Telemetry::lookupTelemetryContext(context);
    if (!telemetry)
      return;
    // Levels other than 2 go through the no-op meter, so the recording code needs no level check
    // of its own.
    const std::shared_ptr<Telemetry::Meter> &meter =
        telemetry->getLevel() == 2 ? telemetry->getMeter()
                                   : telemetry->getNoopMeter();
    if (meter)
      histogram =
          meter->createUInt64Histogram("zelk.parser.compile.time", "", "ms");
  }
  ~ParseTimer() {
    if (!histogram)
      return;
    auto elapsed = std::chrono::system_clock::now() - start;
    // The division drops the fraction: 1,999,999 ns is recorded as 1 ms.
    uint64_t milliseconds = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() /
        1000000);
    Telemetry::AttributeMap attributes;
    attributes["filename"] = llvm::StringRef(filename);
    histogram->record(milliseconds, attributes);
  }

private:
  // An owned copy, because the destructor reads it when the parse is over.
  std::string filename;
  std::chrono::system_clock::time_point start;
  // Stays null without a telemetry context or meter, and the destructor then records nothing.
  std::unique_ptr<Telemetry::Histogram<uint64_t>> histogram;
};

using ParseCallback = llvm::function_ref<DeclNode *(mlir::ModuleOp)>;

/// The state of the position where lexing a whole buffer ends.
LexerState endOfBuffer(const llvm::MemoryBuffer &buffer, LexerState state) {
  // One past the byte at getBufferEnd(): for a 10-byte buffer, curPtr is the start plus 11.
  state.curPtr = buffer.getBufferEnd() + 1;
  return state;
}
} // namespace

// Returns the top declaration with the module that owns its operation, or two nulls on failure.
// Callers test the module before they touch the declaration.
static std::pair<DeclNode *, mlir::OwningOpRef<mlir::ModuleOp>>
parseAndResolve(Context &context, llvm::StringRef input,
                ParserSession &session, ParseCallback parse) {
  auto loc = llvm::cast<mlir::FileLineColLoc>(session.getFileLoc(input, 1, 1));
  // Declared before the module, so it is destroyed after it: the time covers resolution, cleanup
  // and the destruction of a module whose parse failed.
  ParseTimer timer(context, loc.getFilename().getValue());
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  DeclNode *top = parse(*module);
  if (top)
    session.getDeclResolver().resolveModule(top, /*dropUnresolved=*/true,
                                            *module);
  // Precompiled code nothing used goes, also before a failed parse drops
  // the module.
  bool dropped = session.dropUnusedPrecompiledCode();
  // Errors are checked only here because resolution and the dropping of precompiled code can still
  // report some after parse has returned a declaration.
  if (!top || !dropped || session.hadErrors())
    return {nullptr, nullptr};
  cleanupModule(top->getOp(), *module, /*closureTraits=*/true);
  normalizeUseLists(*module);
  return {top, std::move(module)};
}

/// The module name of a buffer: the stem of its identifier, "<input>" when
/// that is empty.
static std::string getModuleName(llvm::StringRef identifier) {
  // "dir/foo.ext" gives "foo", and "a/b.c.d" gives "b.c". A path ending in a slash has an empty
  // stem and gives "<input>".
  std::string stem = std::filesystem::path(identifier.str()).stem().string();
  return stem.empty() ? "<input>" : stem;
}

static mlir::OwningOpRef<mlir::ModuleOp>
parseSourceFile(Context &context, llvm::SourceMgr &sourceMgr,
                const ParserSessionOptions &options,
                void (*docStringChecker)(DeclNode &)) {
  ParserSession session(sourceMgr, options);
  // Must be set before parseAndResolve, which is where declarations get resolved.
  session.getSharedState().docStringChecker = docStringChecker;
  if (sourceMgr.getNumBuffers() == 0)
    return nullptr;
  // SourceMgr numbers its buffers from 1, so this is the main file; the check above makes sure it
  // exists.
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  llvm::StringRef identifier = buffer.getBufferIdentifier();
  DebugInfo::DebugInfoBuilder *debugInfo = nullptr;
  auto [top, module] = parseAndResolve(
      context, identifier, session, [&](mlir::ModuleOp module) {
        Lexer lexer(session, buffer);
        // The root's body is recorded as a pair of lexer states, from the first token to the end
        // of the buffer.
        DeclNode *root = session.getDeclResolver().createDecl(
            module, lexer.curToken.getLoc(), {}, nullptr, -1,
            lexer.getState(), endOfBuffer(buffer, lexer.getState()));
        session.initRootModule(root);
        // Assigned to the outer variable so that the scope outlives this callback and is still
        // open while parseAndResolve resolves the bodies.
        if ((debugInfo = session.getDebugInfo()))
          debugInfo->pushScope(debugInfo->getFile(
              session.stripPrefix(identifier), ""));
        return session.createModuleForBuffer(getModuleName(identifier), 1);
      });
  // Depends on the push alone, not on the result, so a failed parse also leaves the scope stack
  // balanced.
  if (debugInfo)
    debugInfo->popScope();
  // A structured binding is not moved implicitly on return, and OwningOpRef cannot be copied.
  return std::move(module);
}

static std::pair<mlir::OwningOpRef<mlir::ModuleOp>, mlir::Operation *>
parsePackageDirectory(Context &context, llvm::StringRef path,
                      llvm::StringRef name, llvm::SourceMgr &sourceMgr,
                      const ParserSessionOptions &options,
                      void (*docStringChecker)(DeclNode &)) {
  if (!isPackageDirectory(path)) {
    // No session exists yet, so the error goes straight to the source manager, without a position.
    sourceMgr.PrintMessage(llvm::SMLoc(), llvm::SourceMgr::DK_Error,
                           "provided path '" + path +
                               "' does not correspond to a package",
                           {}, {}, /*ShowColors=*/true);
    return {nullptr, nullptr};
  }
  ParserSession session(sourceMgr, options);
  session.getSharedState().docStringChecker = docStringChecker;
  DebugInfo::DebugInfoBuilder *debugInfo = nullptr;
  auto [top, module] =
      parseAndResolve(context, path, session, [&](mlir::ModuleOp module) {
        // The package's body is the directory: no source position.
        DeclNode *root = session.getDeclResolver().createDecl(
            module, llvm::SMLoc(), {}, nullptr, -1, LexerState(),
            LexerState());
        session.initRootModule(root);
        if ((debugInfo = session.getDebugInfo()))
          debugInfo->pushScope(
              debugInfo->getFile(session.stripPrefix(path), ""));
        return session.createPackageModule(path, name);
      });
  if (debugInfo)
    debugInfo->popScope();
  // A null module comes with a null top, so this test must precede top->getOp().
  if (!module)
    return {nullptr, nullptr};
  // A plain pointer into the module: it is valid only while the returned module lives.
  mlir::Operation *package = top->getOp();
  return {std::move(module), package};
}

static ParserSessionOptions getSessionOptions(const ParseRequest &request) {
  ParserSessionOptions options;
  options.mlirContext = request.context;
  options.compilationOptions = request.options;
  options.fixItCollector = request.fixItCollector;
  // The session gets the same list that noteSourceFilesRead appends to after the parse.
  options.packageFilesRead = request.filesRead;
  options.rootDirectory = request.stripFilePrefix;
  options.routeToMLIR = request.routeToMLIR;
  options.strictDocStrings = request.diagnoseMissingDocStrings;
  options.preludeEnabled = request.useBuiltins;
  options.razNotesPerDiagnostic = request.razNotesPerDiagnostic;
  return options;
}

/// Adds the source files that \p sourceMgr holds to what \p request says
/// was read.
static void noteSourceFilesRead(const llvm::SourceMgr &sourceMgr,
                                const ParseRequest &request) {
  if (!request.filesRead)
    return;
  // Ids run from 1 up to and including the count: three buffers have ids 1, 2 and 3. Names already
  // in the list are added again.
  for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id) {
    llvm::StringRef name = sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
    if (!name.empty())
      request.filesRead->push_back(name.str());
  }
}

mlir::OwningOpRef<mlir::ModuleOp>
V::ZADO::parseSourceModule(Context &context, llvm::SourceMgr &sourceMgr,
                           const ParseRequest &request) {
  mlir::OwningOpRef<mlir::ModuleOp> module = parseSourceFile(
      context, sourceMgr, getSessionOptions(request), request.docStringChecker);
  // Runs after the parse so that buffers added during it are listed too, even when the module is
  // null.
  noteSourceFilesRead(sourceMgr, request);
  return module;
}

// The second value is the package's own operation inside the returned module; both are null on
// failure, including when path is no package directory.
std::pair<mlir::OwningOpRef<mlir::ModuleOp>, mlir::Operation *>
V::ZADO::parseSourcePackage(Context &context, llvm::StringRef path,
                            llvm::StringRef name, llvm::SourceMgr &sourceMgr,
                            const ParseRequest &request) {
  auto parsed = parsePackageDirectory(context, path, name, sourceMgr,
                                      getSessionOptions(request),
                                      request.docStringChecker);
  noteSourceFilesRead(sourceMgr, request);
  return parsed;
}
