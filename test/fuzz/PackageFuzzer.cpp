//===- PackageFuzzer.cpp - A precompiled package through the compiler -----===//
//
// The input is the name of a precompiled package on a line, the text of a
// program that uses it (empty for one that only imports it), a NUL byte and
// the MLIR bytecode of the package. The bytecode is stored as the payload of
// a package file of that name beside the program (header version 1: the
// payload as it is, no compression to get past; a package names itself in
// its own code, so it keeps its name), and the program is compiled to LLVM
// IR. The import reads the package lazily; here
// every declaration it holds is then resolved, so that everything in the file
// is materialised and walked, not only what the program uses, before the
// pipeline runs over the module.
//
// The seeds are the packages of the tests, precompiled by the build, with
// the programs of the tests that use them.
//
//===----------------------------------------------------------------------===//

#include "FuzzCompilation.h"

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/modules/ModuleCleanup.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>
#include <string>

using namespace V;
using namespace V::ZADO;

static std::string scratch;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  zelk::fuzz::initializeCompilation((*argv)[0]);
  // The file carries no build checksum of this process.
  ::setenv("ZELK_NO_VALIDATE_ZELKPKG", "1", 1);
  scratch = zelk::fuzz::getScratchFolder().str();
  return 0;
}

/// Writes \p bytecode behind a header of version 1 (uncompressed payload).
static bool writePackageFile(llvm::StringRef path, llvm::StringRef bytecode) {
  std::error_code ec;
  llvm::raw_fd_ostream os(path, ec);
  if (ec)
    return false;
  // Magic, version, reserved bytes; two version records with empty labels;
  // an empty checksum; padding to 8 bytes.
  static const char header[24] = {'Z', 'P', 'K', 'G', 1, '.', '.', '.',
                                  1,   0,   0,   0,   0, 26,  4,   0,
                                  0,   0,   0,   0,   0, 0,   0,   0};
  os.write(header, sizeof(header));
  os << bytecode;
  os.close();
  if (os.has_error()) {
    os.clear_error();
    return false;
  }
  return true;
}

/// The compiling commands' front end, and then every declaration read from
/// a package resolved whole.
static mlir::OwningOpRef<mlir::ModuleOp>
parseResolvingPackages(Context &, llvm::SourceMgr &sourceMgr,
                       const CompilationOptions &options,
                       mlir::MLIRContext &mlirContext) {
  ParserSessionOptions sessionOptions;
  sessionOptions.mlirContext = &mlirContext;
  sessionOptions.compilationOptions = &options;
  sessionOptions.routeToMLIR = true;
  ParserSession session(sourceMgr, sessionOptions);
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(
      session.getFileLoc(buffer.getBufferIdentifier(), 1, 1));
  Lexer lexer(session, buffer);
  LexerState end = lexer.getState();
  end.curPtr = buffer.getBufferEnd() + 1;
  DeclResolver &resolver = session.getDeclResolver();
  DeclNode *root = resolver.createDecl(*module, lexer.curToken.getLoc(), {},
                                       nullptr, -1, lexer.getState(), end);
  session.initRootModule(root);
  DeclNode *top = session.createModuleForBuffer("main", 1);
  if (top) {
    // What the program does not use of the source it reads is dropped only
    // once the packages are resolved too: they may use it.
    resolver.resolveModule(top, /*dropUnresolved=*/false);
    // Every declaration read from a file, as a program that used them all
    // would resolve them (imports stay as the package's own code left them).
    for (size_t i = 0; i < resolver.getAllDecls().size() && !session.hadErrors();
         ++i) {
      DeclNode *decl = resolver.getAllDecls()[i];
      mlir::Operation *op = decl->getOp();
      if (decl->isLoaded() && op && decl->getLevel() != DeclNode::Complete &&
          !decl->isInvalid() &&
          !op->getName().getStringRef().contains("import"))
        (void)resolver.resolveDecl(decl, DeclNode::Complete, decl->getLoc());
    }
    resolver.resolveModule(top, /*dropUnresolved=*/true);
  }
  bool dropped = session.dropUnusedPrecompiledCode();
  if (!top || !dropped || session.hadErrors())
    return nullptr;
  cleanupModule(top->getOp(), *module, /*closureTraits=*/true);
  normalizeUseLists(*module);
  return module;
}

/// Whether \p name can be imported by that name.
static bool isPackageName(llvm::StringRef name) {
  return !name.empty() && name.size() <= 64 && !llvm::isDigit(name[0]) &&
         llvm::all_of(name, [](char c) { return llvm::isAlnum(c) || c == '_'; });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  auto [name, rest] =
      llvm::StringRef(reinterpret_cast<const char *>(data), size).split('\n');
  auto [text, bytecode] = rest.split('\0');
  if (!isPackageName(name) || bytecode.data() == rest.end())
    return 0;
  std::string source = text.str();
  if (source.empty())
    source = ("import " + name + "\n\ndef main():\n    pass\n").str();
  // A folder per name: a package left by an earlier input is never found.
  llvm::SmallString<128> folder(scratch);
  llvm::sys::path::append(folder, "packages", name);
  llvm::SmallString<128> package(folder), program(folder);
  llvm::sys::path::append(package, name + ".zelkc");
  llvm::sys::path::append(program, "main.zelk");
  if (llvm::sys::fs::create_directories(folder) ||
      !writePackageFile(package, bytecode))
    std::abort();
  zelk::fuzz::compileSource(program, source, parseResolvingPackages);
  return 0;
}
