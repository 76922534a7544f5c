//===- zelk-parse.cpp - The front end on one file, for tests --------------===//
//
// Parses a Zelk source file through the front end's parse entry and prints
// the module it returns; with --function-body the file is parsed as the body
// of one function, so that statements of function bodies can be checked
// before declarations are resolved. The module is verified before it is
// printed (of a function body, the operations it holds); one that does not
// verify is printed all the same, after the verifier's errors, and the exit
// status is 1, as after any other error.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Context.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Support/FileUtilities.h"
#include "llvm/Support/CommandLine.h"
#include "llvm/Support/InitLLVM.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

static llvm::cl::opt<std::string> inputFile(llvm::cl::Positional,
                                            llvm::cl::desc("<input.zelk>"),
                                            llvm::cl::Required);
static llvm::cl::opt<bool>
    functionBody("function-body",
                 llvm::cl::desc("Parse the file as the body of a function"));
static llvm::cl::opt<std::string> searchPaths(
    "zelk-search-paths",
    llvm::cl::desc("Comma-separated directories searched for imports"));
static llvm::cl::list<std::string>
    includeDirs("I", llvm::cl::desc("A directory searched for imports last"),
                llvm::cl::Prefix);
static llvm::cl::opt<bool> disableBuiltins(
    "disable-builtins",
    llvm::cl::desc("Compile without the implicit imports of std"));
static llvm::cl::opt<DebugLevel> debugLevel(
    "debug-level", llvm::cl::desc("The debug information compiled for"),
    llvm::cl::init(DebugLevel::None),
    llvm::cl::values(clEnumValN(DebugLevel::None, "none", "none"),
                     clEnumValN(DebugLevel::LineTables, "line-tables",
                                "line tables"),
                     clEnumValN(DebugLevel::Full, "full", "full")));

/// Parses the whole buffer as the body of one function.
static mlir::OwningOpRef<mlir::ModuleOp>
parseAsFunctionBody(mlir::MLIRContext &context, llvm::SourceMgr &sourceMgr) {
  ParserSessionOptions options;
  options.mlirContext = &context;
  ParserSession session(sourceMgr, options);
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  mlir::OpBuilder builder(&context);
  mlir::Location loc = session.getFileLoc(buffer.getBufferIdentifier(), 1, 1);
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  mlir::Operation *function =
      createFunctionPlaceholder(builder, loc, builder.getStringAttr("body"));
  function->getRegion(0).front().clear();
  Lexer lexer(session, buffer);
  LexerState end = lexer.getState();
  end.curPtr = buffer.getBufferEnd() + 1;
  DeclResolver &resolver = session.getDeclResolver();
  // The module is the root scope, so the body sees the builtin names; with
  // no file module between them, nested names count one level more than in
  // a compiled file.
  DeclNode *root = resolver.createResolvedDecl(
      *module, {}, {}, lexer.curToken.getLoc(), nullptr);
  session.initRootModule(root);
  DeclNode *node = resolver.createDecl(function, lexer.curToken.getLoc(), {},
                                       root, -1, lexer.getState(), end);
  // The function has no signature to resolve: names its body looks up must
  // not send the resolver parsing the file as a declaration.
  node->setLevel(DeclNode::Complete);
  Parser parser(session, lexer);
  if (parseDeclBody(parser, node))
    resolver.checkDeclBodyEnd(node, lexer);
  if (session.hadErrors())
    return nullptr;
  return module;
}

int main(int argc, char **argv) {
  llvm::InitLLVM init(argc, argv);
  llvm::cl::ParseCommandLineOptions(argc, argv, "Zelk front-end test driver\n");

  std::string message;
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      mlir::openInputFile(inputFile, &message);
  if (!buffer) {
    llvm::errs() << message << "\n";
    return 1;
  }
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(std::move(buffer), llvm::SMLoc());
  sourceMgr.setIncludeDirs(includeDirs);
  mlir::MLIRContext context;
  // The lit operations are printed in their generic form.
  context.allowUnregisteredDialects();

  mlir::OwningOpRef<mlir::ModuleOp> module;
  if (functionBody) {
    module = parseAsFunctionBody(context, sourceMgr);
  } else {
    Context processContext;
    CompilationOptions options(3, debugLevel, std::nullopt, 0, "", "",
                               "", "", 20, false, 1, 4294967295u,
                               kDebugInfoLangZelk, searchPaths);
    ParseRequest request;
    request.context = &context;
    request.options = &options;
    request.useBuiltins = !disableBuiltins;
    module = parseSourceModule(processContext, sourceMgr, request);
  }
  if (!module)
    return 1;
  // The printer falls back to the generic form, silently, when the module
  // does not verify: the verifier says why, and the status says it failed.
  // A body parsed on its own stands in a placeholder function that is no
  // valid declaration: only what the body holds is verified.
  bool verified = true;
  if (functionBody) {
    for (mlir::Operation &function : *module->getBody())
      for (mlir::Region &region : function.getRegions())
        for (mlir::Block &block : region)
          for (mlir::Operation &op : block)
            verified &= mlir::succeeded(mlir::verify(&op));
  } else {
    verified = mlir::succeeded(mlir::verify(*module));
  }
  module->print(llvm::outs());
  llvm::outs() << "\n";
  return verified ? 0 : 1;
}
