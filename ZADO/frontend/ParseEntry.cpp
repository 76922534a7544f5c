//===- ParseEntry.cpp - The front end's door ------------------------------===//

#include "ZADO/frontend/ParseEntry.h"

#include "ZADO/frontend/Lexer.h"
#include "ZADO/frontend/ParserSession.h"
#include "ZADO/support/CompilationOptions.h"

#include "llvm/Support/SourceMgr.h"

using namespace V;
using namespace V::ZADO;

// Turns a parse request into a session, lexes the first source buffer to its end and returns a
// null module on every path. The session gathers errors while the lexer runs, and that state
// decides whether a closing error is added.
static ParserSessionOptions getSessionOptions(const ParseRequest &request) {
  ParserSessionOptions options;
  options.mlirContext = request.context;
  options.compilationOptions = request.options;
  options.fixItCollector = request.fixItCollector;
  options.rootDirectory = request.stripFilePrefix;
  options.routeToMLIR = request.routeToMLIR;
  options.strictDocStrings = request.diagnoseMissingDocStrings;
  options.preludeEnabled = request.useBuiltins;
  options.razNotesPerDiagnostic = request.razNotesPerDiagnostic;
  return options;
}

mlir::OwningOpRef<mlir::ModuleOp>
V::ZADO::parseSourceModule(Context &context, llvm::SourceMgr &sourceMgr,
                           const ParseRequest &request) {
  ParserSession session(sourceMgr, getSessionOptions(request));
  // SourceMgr numbers its buffers from 1, so an empty manager has no buffer 1 to fetch below; it
  // gives null with no diagnostic.
  if (sourceMgr.getNumBuffers() == 0)
    return nullptr;
  // Until statements are emitted into lit, the source is only lexed, so
  // that its lexical errors are reported.
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  Lexer lexer(session, buffer);
  while (!lexer.curToken.is(Token::eof))
    lexer.lexToken();
  // If lexing reported an error, that already explains the null result; otherwise this one, placed
  // at the buffer's first byte, does.
  if (!session.hadErrors())
    session.emitError(llvm::SMLoc::getFromPointer(buffer.getBufferStart()),
                      "compiling Zelk statements is not available in this "
                      "build of zelk");
  return nullptr;
}
