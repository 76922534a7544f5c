//===- ZelkSourceFuzzer.cpp - Zelk source text -----------------------------===//
//
// Lexes the input and parses it twice, as the body of a file module and as
// the body of a function, so that every statement form is reached.
//
// A context serves a few hundred inputs before a fresh one replaces it:
// making one and loading the dialects into it costs more than most parses.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include <memory>
#include <string>

using namespace V::ZADO;

static constexpr unsigned kUsesPerContext = 200;

static mlir::MLIRContext &getContext() {
  static std::unique_ptr<mlir::MLIRContext> context;
  static unsigned uses = 0;
  if (!context || ++uses >= kUsesPerContext) {
    context.reset();
    context = std::make_unique<mlir::MLIRContext>();
    context->allowUnregisteredDialects();
    uses = 0;
  }
  return *context;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string text(reinterpret_cast<const char *>(data), size);
  mlir::MLIRContext &context = getContext();
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy(text, "fuzz.zelk"), llvm::SMLoc());
  sourceMgr.setDiagHandler([](const llvm::SMDiagnostic &, void *) {});
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);

  for (bool inFunction : {false, true}) {
    ParserSessionOptions options;
    options.mlirContext = &context;
    ParserSession session(sourceMgr, options);
    mlir::OpBuilder builder(&context);
    mlir::Location loc = builder.getUnknownLoc();
    mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *body =
        inFunction
            ? createFunctionPlaceholder(builder, loc,
                                        builder.getStringAttr("f"))
            : createFileModule(builder, loc, "fuzz");
    Lexer lexer(session, buffer);
    LexerState end = lexer.getState();
    end.curPtr = buffer.getBufferEnd() + 1;
    // Every parse has a root scope: imports and the builtin names hang
    // from it.
    DeclNode *root = session.getDeclResolver().createResolvedDecl(
        *module, {}, {}, llvm::SMLoc(), nullptr);
    session.initRootModule(root);
    DeclNode *node = session.getDeclResolver().createDecl(
        body, llvm::SMLoc(), {}, root, -1, lexer.getState(), end);
    Parser parser(session, lexer);
    if (parseDeclBody(parser, node))
      session.getDeclResolver().checkDeclBodyEnd(node, lexer);
  }
  return 0;
}
