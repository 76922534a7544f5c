//===- ModuleImportTest.cpp - Finding modules and the session's tables ----===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/modules/ModuleSearch.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/modules/ReferencedDeclLoader.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/packages/PrecompiledFile.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <filesystem>

#include <sys/stat.h>

using namespace V;
using namespace V::ZADO;
namespace fs = llvm::sys::fs;
namespace path = llvm::sys::path;

namespace {

/// A temporary folder filled by the test, removed afterwards with whatever
/// it holds (LLVM's removal refuses the FIFO a test makes, and would leave
/// the folder).
class TempTree {
public:
  TempTree() {
    EXPECT_FALSE(fs::createUniqueDirectory("zelk-import", root));
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(std::string(root), ignored);
  }

  std::string at(llvm::StringRef relative) const {
    llvm::SmallString<256> full(root);
    path::append(full, relative);
    return std::string(full);
  }
  void dir(llvm::StringRef relative) {
    ASSERT_FALSE(fs::create_directories(at(relative)));
  }
  void file(llvm::StringRef relative, llvm::StringRef text = "") {
    dir(path::parent_path(relative));
    std::error_code error;
    llvm::raw_fd_ostream os(at(relative), error);
    ASSERT_FALSE(error);
    os << text;
  }
  void link(llvm::StringRef target, llvm::StringRef relative) {
    ASSERT_FALSE(fs::create_link(target, at(relative)));
  }

private:
  llvm::SmallString<256> root;
};

std::string relativeTo(const TempTree &tree, std::optional<std::string> path) {
  if (!path)
    return "<none>";
  llvm::StringRef text = *path;
  std::string root = tree.at("");
  if (text.consume_front(root))
    text.consume_front("/");
  return text.str();
}

TEST(ModuleSearch, OneFolderPrefersSourcesAndPackagesToPackageFiles) {
  struct Case {
    std::vector<const char *> files;
    bool ignorePrecompiled;
    const char *expected;
  };
  // Entries are taken in sorted order: "m" < "m.zelk" < "m.zelkc".
  Case cases[] = {
      {{"m.zelk", "m.zelkpkg"}, false, "m.zelk"},
      {{"m.zelkpkg"}, false, "m.zelkpkg"},
      {{"m.zelkpkg"}, true, "<none>"},
      {{"m.zelkc", "m.zelk"}, false, "m.zelk"},
      {{"m.zelkc"}, false, "m.zelkc"},
      {{"m.zelkc"}, true, "<none>"},
      {{"m/__init__.zelk", "m.zelk"}, false, "m"},
      {{"m/x.zelk", "m.zelkpkg"}, false, "m.zelkpkg"},
      {{"mm.zelk", "M.zelk"}, false, "<none>"},
  };
  for (const Case &c : cases) {
    TempTree tree;
    for (const char *file : c.files)
      tree.file(file);
    EXPECT_EQ(relativeTo(tree, findModuleInDirectory("m", tree.at(""),
                                                     c.ignorePrecompiled)),
              c.expected)
        << c.files.front();
  }
}

TEST(ModuleSearch, OnlyRegularFilesAreModules) {
  TempTree tree;
  tree.dir("a.zelk");
  ASSERT_EQ(::mkfifo(tree.at("b.zelk").c_str(), 0600), 0);
  tree.file("target.txt");
  tree.link(tree.at("target.txt"), "c.zelk");
  EXPECT_FALSE(findModuleInDirectory("a", tree.at(""), false));
  EXPECT_FALSE(findModuleInDirectory("b", tree.at(""), false));
  EXPECT_EQ(relativeTo(tree, findModuleInDirectory("c", tree.at(""), false)),
            "c.zelk");
}

std::vector<std::string> searchDirs(const TempTree &tree,
                                    llvm::ArrayRef<std::string> importPaths,
                                    llvm::StringRef importingFile = "",
                                    llvm::ArrayRef<std::string> include = {}) {
  std::vector<std::string> dirs;
  forEachModuleSearchDir(importPaths, importingFile, include,
                         [&](llvm::StringRef dir) {
                           dirs.push_back(relativeTo(tree, dir.str()));
                           return true;
                         });
  return dirs;
}

TEST(ModuleSearch, SearchOrderIsSortedDepthFirstBelowEachImportPath) {
  TempTree tree;
  tree.dir("lib/b/x");
  tree.dir("lib/a");
  tree.file("lib/pkg/__init__.zelk");
  tree.dir("lib/pkg/inner");
  tree.file("src/p/q/__init__.zelk");
  tree.file("src/p/__init__.zelk");
  tree.file("src/p/q/main.zelk");
  tree.dir("inc");
  using Dirs = std::vector<std::string>;
  // A package is not offered but its plain folders are; the importing
  // file's folder is left for the first folder around it that is no
  // package.
  EXPECT_EQ(searchDirs(tree, {tree.at("lib")}, tree.at("src/p/q/main.zelk"),
                       {tree.at("inc")}),
            (Dirs{"lib", "lib/a", "lib/b", "lib/b/x", "lib/pkg/inner", "src",
                  "inc"}));
}

TEST(ModuleSearch, LinksBackUpAreWalkedOnceAndDepthIsBounded) {
  TempTree tree;
  tree.dir("lib/sub");
  tree.link("..", "lib/sub/up");
  tree.link(tree.at("lib"), "lib/self");
  using Dirs = std::vector<std::string>;
  EXPECT_EQ(searchDirs(tree, {tree.at("lib")}), (Dirs{"lib", "lib/sub"}));

  TempTree deep;
  std::string chain = "d";
  for (unsigned i = 0; i < kMaxModuleSearchDepth + 4; ++i)
    chain += "/d";
  deep.dir(chain);
  EXPECT_EQ(searchDirs(deep, {deep.at("d")}).size(), kMaxModuleSearchDepth);
}

//===----------------------------------------------------------------------===//
// The session's tables
//===----------------------------------------------------------------------===//

void writePackage(const TempTree &tree, llvm::StringRef file,
                  llvm::StringRef text, mlir::MLIRContext &context,
                  llvm::function_ref<void(mlir::ModuleOp)> edit, bool verify);

class SessionTest : public ::testing::Test {
protected:
  SessionTest() { context.allowUnregisteredDialects(); }

  ParserSession &makeSession(llvm::StringRef searchPaths,
                             llvm::ArrayRef<std::string> extra = {},
                             llvm::StringRef source = "pass\n") {
    options = std::make_unique<CompilationOptions>(
        3, DebugLevel::None, std::nullopt, 0, "", "", "", "", 20, false, 1,
        4294967295u, kDebugInfoLangZelk, searchPaths, extra);
    sourceMgr.AddNewSourceBuffer(
        llvm::MemoryBuffer::getMemBufferCopy(source, "main.zelk"),
        llvm::SMLoc());
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diagnostic, void *context) {
          static_cast<SessionTest *>(context)->diagnostics.push_back(
              diagnostic.getMessage().str());
        },
        this);
    ParserSessionOptions sessionOptions;
    sessionOptions.mlirContext = &context;
    sessionOptions.compilationOptions = options.get();
    sessionOptions.preludeEnabled = prelude;
    sessionOptions.listener = listener;
    sessionOptions.verifyPrecompiledFiles = verifyPackages;
    session = std::make_unique<ParserSession>(sourceMgr, sessionOptions);
    return *session;
  }

  /// A session whose root is a fresh module.
  DeclNode *makeRoot() {
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
    DeclNode *root = session->getDeclResolver().createResolvedDecl(
        *module, {}, {}, llvm::SMLoc(), nullptr);
    session->initRootModule(root);
    return root;
  }

  /// The loader of a session, rooted in a fresh module, that finds the
  /// package "one" holding the module "deep", written into \p tree.
  ReferencedDeclLoader &makeLoaderFindingOneDeep(TempTree &tree) {
    writePackage(tree, "one.zelkpkg", R"mlir(
      "lit.package"() ({
        "lit.package"() ({}) {sym_name = "deep"} : () -> ()
      }) {sym_name = "one"} : () -> ()
    )mlir", context, /*edit=*/{}, /*verify=*/true);
    makeSession(tree.at(""));
    makeRoot();
    return session->getReferencedDeclLoader();
  }

  /// The type of the struct \p leaf of the module \p root.
  mlir::Type structTypeIn(llvm::StringRef root, llvm::StringRef leaf) {
    return LIT::StructType::get(
        mlir::SymbolRefAttr::get(&context, root,
                                 {mlir::FlatSymbolRefAttr::get(&context, leaf)}),
        {}, LIT::TypeSignatureType::getEmpty(&context));
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  /// Handed to the next session made; not owned.
  ParserListener *listener = nullptr;
  /// Whether the next session imports std and its prelude.
  bool prelude = false;
  /// The packages these tests write hold only the ops they look at, which
  /// would not verify; the tests of the checks themselves turn it on.
  bool verifyPackages = false;
  std::unique_ptr<CompilationOptions> options;
  std::unique_ptr<ParserSession> session;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  std::vector<std::string> diagnostics;
};

TEST_F(SessionTest, SearchPathTextDropsEmptyPiecesAndPrecedesImportDirs) {
  ParserSession &s = makeSession(",a,,b,", {"c", "d"});
  EXPECT_EQ(std::vector<std::string>(s.getImportPaths().begin(),
                                     s.getImportPaths().end()),
            (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(SessionTest, SymbolsOfOneNameGetFreshSuffixesPerTable) {
  makeSession("x");
  makeRoot();
  mlir::OpBuilder builder(&context);
  builder.setInsertionPointToEnd(module->getBody());
  auto make = [&](llvm::StringRef name) {
    return mlir::ModuleOp::create(builder, builder.getUnknownLoc(), name);
  };
  mlir::ModuleOp first = make("s"), taken = make("s_1"), second = make("s"),
                 third = make("s");
  EXPECT_EQ(session->insertSymbolUnique(first), nullptr);
  EXPECT_EQ(session->insertSymbolUnique(taken), nullptr);
  EXPECT_EQ(session->insertSymbolUnique(second), first.getOperation());
  EXPECT_EQ(session->insertSymbolUnique(third), first.getOperation());
  EXPECT_EQ(*second.getSymName(), "s_0");
  // s_1 is taken, so the counter moves on to s_2.
  EXPECT_EQ(*third.getSymName(), "s_2");
  // Insertion does not move the ops.
  std::vector<mlir::Operation *> order;
  for (mlir::Operation &op : *module->getBody())
    order.push_back(&op);
  EXPECT_EQ(order, (std::vector<mlir::Operation *>{first, taken, second,
                                                   third}));
}

TEST_F(SessionTest, FirstBufferOfANameAndTokenEndAtTheBufferEnd) {
  ParserSession &s = makeSession("x", {}, "def f():\n");
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(1);
  const char *position = buffer.getBufferStart();
  s.tokenEnd(position);
  EXPECT_EQ(llvm::StringRef(buffer.getBufferStart(),
                            position - buffer.getBufferStart()),
            "def");
  const char *end = buffer.getBufferEnd();
  s.tokenEnd(end);
  EXPECT_EQ(end, buffer.getBufferEnd());
}

TEST_F(SessionTest, AttachedDeclsAndCaches) {
  makeSession("x");
  DeclNode *root = makeRoot();
  EXPECT_TRUE(session->getAttachedDecls(root).empty());
  session->setAttachedDecls(root, {});
  EXPECT_TRUE(session->getAttachedDecls(root).empty());
  session->setAttachedDecls(root, {root});
  EXPECT_EQ(session->getAttachedDecls(root).size(), 1u);
  EXPECT_EQ(session->getDeclState(root), 6);
  session->setDeclState(root, 2);
  EXPECT_EQ(session->getDeclState(root), 2);
  EXPECT_FALSE(session->getPairFlag(root, nullptr));
  session->setPairFlag(root, nullptr, 3);
  EXPECT_EQ(session->getPairFlag(root, nullptr), 3);
  int calls = 0;
  auto materialize = [&](mlir::Attribute, DeclNode *) {
    ++calls;
    return module->getOperation();
  };
  mlir::Attribute key = mlir::StringAttr::get(&context, "k");
  EXPECT_EQ(session->getOrMaterializeThunk(key, materialize),
            module->getOperation());
  EXPECT_EQ(session->getOrMaterializeThunk(key, materialize),
            module->getOperation());
  EXPECT_EQ(calls, 1);
}

//===----------------------------------------------------------------------===//
// Precompiled packages
//===----------------------------------------------------------------------===//

/// Writes a precompiled file holding \p text, a module around one package,
/// after \p edit, when given, has changed it; without \p verify the ops go
/// in as damaged as the text has them.
void writePackage(const TempTree &tree, llvm::StringRef file,
                  llvm::StringRef text, mlir::MLIRContext &context,
                  llvm::function_ref<void(mlir::ModuleOp)> edit = {},
                  bool verify = true) {
  mlir::OwningOpRef<mlir::ModuleOp> parsed =
      mlir::parseSourceString<mlir::ModuleOp>(
          text, mlir::ParserConfig(&context, verify));
  ASSERT_TRUE(parsed);
  if (edit)
    edit(*parsed);
  std::error_code error;
  llvm::raw_fd_ostream os(tree.at(file), error);
  ASSERT_FALSE(error);
  ASSERT_TRUE(mlir::succeeded(writePrecompiledPackage(*parsed, os)));
}

TEST_F(SessionTest, PackageFilesGraftThePackageAndEachThunkOnce) {
  TempTree tree;
  const char *first = R"mlir(
    "lit.package"() ({
      "lit.fn"() {sourceName = "inside"} : () -> ()
    }) {sym_name = "one"} : () -> ()
    "lit.fn"() {sourceName = "thunk", thunkKey = "k1"} : () -> ()
    "lit.fn"() {sourceName = "other", thunkKey = "k2"} : () -> ()
  )mlir";
  const char *second = R"mlir(
    "lit.package"() ({
    }) {sym_name = "two"} : () -> ()
    "lit.fn"() {sourceName = "thunk", thunkKey = "k1"} : () -> ()
  )mlir";
  writePackage(tree, "one.zelkpkg", first, context);
  writePackage(tree, "two.zelkpkg", second, context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();

  DeclNode *one = session->importModule("one", root, llvm::SMLoc())->decl;
  DeclNode *two = session->importModule("two", root, llvm::SMLoc())->decl;
  ASSERT_FALSE(one->isInvalid()) << (diagnostics.empty() ? "" : diagnostics[0]);
  ASSERT_FALSE(two->isInvalid());
  EXPECT_TRUE(one->isLoaded());
  std::vector<std::string> top;
  for (mlir::Operation &op : *module->getBody())
    top.push_back(getDeclName(&op).str());
  EXPECT_EQ(top, (std::vector<std::string>{"one", "thunk", "other", "two"}));
  EXPECT_EQ(root->lookupMember(mlir::StringAttr::get(&context, "thunk")).size(),
            1u);
  EXPECT_EQ(session->getLoadedFiles().size(), 2u);

  // Resolving the package registers what it holds.
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(one, DeclNode::Complete,
                                                     llvm::SMLoc()));
  EXPECT_EQ(one->lookupMember(mlir::StringAttr::get(&context, "inside")).size(),
            1u);
  EXPECT_TRUE(session->dropUnusedPrecompiledCode());
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(SessionTest, WhatNothingResolvedIsDroppedAfterTheParse) {
  TempTree tree;
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.fn"() {sourceName = "used", sym_name = "used"} : () -> ()
      "lit.fn"() {sourceName = "unused", sym_name = "unused"} : () -> ()
      "lit.struct.decl"() ({
        "lit.fn"() {sourceName = "m", sym_name = "m"} : () -> ()
      }) {sym_name = "S", params = #zado<param.decls[*"n" : index]>,
          signature = !lit.type_signature<"n": index>} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(resolver.resolveDecl(pk, DeclNode::Complete, llvm::SMLoc()));
  DeclNode *used = pk->lookupMember("used").front();
  DeclNode *unused = pk->lookupMember("unused").front();
  DeclNode *s = pk->lookupMember("S").front();
  ASSERT_TRUE(resolver.resolveDecl(used, DeclNode::Complete, llvm::SMLoc()));
  // A struct resolved to its signature lists its parameters, not yet its
  // methods; the method, never read, goes with the reader.
  ASSERT_TRUE(resolver.resolveDecl(s, DeclNode::SignatureResolved,
                                   llvm::SMLoc()));
  EXPECT_TRUE(s->lookupMember("m").empty());
  EXPECT_EQ(s->lookupMember("n").size(), 1u);

  EXPECT_TRUE(session->dropUnusedPrecompiledCode());
  EXPECT_TRUE(diagnostics.empty());
  std::vector<std::string> kept;
  module->walk([&](mlir::Operation *op) {
    if (isOpNamed(op, "lit.fn"))
      kept.push_back(getDeclName(op).str());
  });
  EXPECT_EQ(kept, std::vector<std::string>{"used"});
  EXPECT_EQ(unused->getOp(), nullptr);
  EXPECT_EQ(unused->getValue(), mlir::BoolAttr::get(&context, false));
  EXPECT_NE(used->getOp(), nullptr);
}

TEST_F(SessionTest, SymbolsOfImportedDeclarationsResolveThroughTheirModules) {
  TempTree tree;
  writePackage(tree, "one.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.package"() ({
        "lit.package"() ({}) {sym_name = "deep"} : () -> ()
        "lit.package"() ({}) {sym_name = "other"} : () -> ()
      }) {sym_name = "sub"} : () -> ()
    }) {sym_name = "one"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  makeRoot();
  ReferencedDeclLoader &resolver = session->getReferencedDeclLoader();
  auto ref = [&](llvm::StringRef root, llvm::ArrayRef<llvm::StringRef> path) {
    llvm::SmallVector<mlir::FlatSymbolRefAttr> nested;
    for (llvm::StringRef name : path)
      nested.push_back(mlir::FlatSymbolRefAttr::get(&context, name));
    return mlir::SymbolRefAttr::get(&context, root, nested);
  };
  DeclNode *deep = resolver.lookupDeclBySymbolRef(ref("one", {"sub", "deep"}));
  ASSERT_TRUE(deep) << (diagnostics.empty() ? "" : diagnostics[0]);
  EXPECT_EQ(getDeclName(deep->getOp()), "deep");
  // The second leaf of one path is found in the container found before.
  DeclNode *other = resolver.lookupDeclBySymbolRef(ref("one", {"sub", "other"}));
  ASSERT_TRUE(other);
  EXPECT_EQ(other->getParent(), deep->getParent());
  EXPECT_FALSE(resolver.lookupDeclBySymbolRef(ref("one", {"sub", "missing"})));
  EXPECT_TRUE(diagnostics.empty());
  // A module that cannot be imported gives nothing, each time it is asked.
  EXPECT_FALSE(resolver.lookupDeclBySymbolRef(ref("nowhere", {"x"})));
  EXPECT_FALSE(resolver.lookupDeclBySymbolRef(ref("nowhere", {"x"})));
  EXPECT_FALSE(diagnostics.empty());
}

// Builtin elements that can name no declaration are answered without a look
// inside; every other element is looked into, builtin lists, type attributes
// and function types included.
TEST_F(SessionTest, ReferencedDeclChecksLookIntoWhatCanNameADeclaration) {
  TempTree tree;
  ReferencedDeclLoader &loader = makeLoaderFindingOneDeep(tree);
  mlir::Type found = structTypeIn("one", "deep");
  mlir::Type missing = structTypeIn("nowhere", "S");
  mlir::Type i64 = mlir::IntegerType::get(&context, 64);

  EXPECT_TRUE(loader.checkAttr(mlir::StringAttr::get(&context, "text")));
  EXPECT_TRUE(loader.checkAttr(mlir::IntegerAttr::get(i64, 3)));
  EXPECT_TRUE(loader.checkAttr(mlir::UnitAttr::get(&context)));
  EXPECT_TRUE(
      loader.checkAttr(mlir::FileLineColLoc::get(&context, "f.zelk", 1, 2)));
  EXPECT_TRUE(loader.checkType(i64));
  EXPECT_TRUE(loader.checkType(mlir::IndexType::get(&context)));
  EXPECT_TRUE(diagnostics.empty());

  EXPECT_TRUE(loader.checkAttr(mlir::TypeAttr::get(found)));
  EXPECT_FALSE(loader.checkAttr(mlir::TypeAttr::get(missing)));
  EXPECT_FALSE(loader.checkAttr(mlir::ArrayAttr::get(
      &context, {mlir::IntegerAttr::get(i64, 3), mlir::TypeAttr::get(missing)})));
  EXPECT_FALSE(loader.checkType(mlir::FunctionType::get(&context, {i64},
                                                        {missing})));
  EXPECT_TRUE(loader.checkType(mlir::FunctionType::get(&context, {i64},
                                                       {found})));
}

// What an operation's attributes name is looked up in the order of their
// names, inherent and discardable ones together, and the first that fails
// ends the check: its module is the one reported. Attributes known to
// resolve are passed over wherever they stand.
TEST_F(SessionTest, AnOperationsAttributesAreCheckedInTheirOrderByName) {
  TempTree tree;
  ReferencedDeclLoader &loader = makeLoaderFindingOneDeep(tree);
  // The type attribute of a struct of \p module; "one" is the module found.
  auto structIn = [&](llvm::StringRef module) -> mlir::Attribute {
    return mlir::TypeAttr::get(
        structTypeIn(module, module == "one" ? "deep" : "S"));
  };
  struct Case {
    const char *what;
    std::vector<std::pair<const char *, const char *>> attrs;
    const char *reported;
  };
  // functionType, funcTypeGenerator and thunkKey are inherent to lit.fn;
  // the others are discardable. Each module is missing once.
  const Case cases[] = {
      {"inherent before discardable",
       {{"zLast", "z1"}, {"functionType", "f1"}},
       "f1"},
      {"discardable before inherent",
       {{"aFirst", "a2"}, {"functionType", "f2"}},
       "a2"},
      {"two inherent", {{"thunkKey", "t3"}, {"functionType", "f3"}}, "f3"},
      {"one value under two names, a discardable between",
       {{"functionType", "g4"}, {"funcZ", "z4"}, {"funcTypeGenerator", "g4"}},
       "g4"},
      {"one that resolves is passed",
       {{"aFirst", "one"}, {"functionType", "f5"}},
       "f5"},
      {"one known is passed",
       {{"functionType", "one"}, {"aFirst", "a6"}},
       "a6"},
      {"all resolve", {{"aFirst", "one"}, {"functionType", "one"}}, nullptr},
  };
  // A lit.fn holds two empty lists, known as soon as one function has been
  // read.
  ASSERT_TRUE(loader.checkAttr(mlir::ArrayAttr::get(&context, {})));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    mlir::OperationState state(mlir::UnknownLoc::get(&context), "lit.fn");
    mlir::Operation *op = mlir::Operation::create(state);
    ASSERT_TRUE(op->getName().isRegistered());
    ASSERT_NE(op->getPropertiesStorageSize(), 0u);
    for (auto [name, module] : c.attrs)
      op->setAttr(name, structIn(module));
    diagnostics.clear();
    EXPECT_EQ(loader.checkAttrsOf(op), c.reported == nullptr);
    if (c.reported) {
      ASSERT_EQ(diagnostics.size(), 1u);
      EXPECT_NE(diagnostics[0].find("'" + std::string(c.reported) + "'"),
                std::string::npos)
          << diagnostics[0];
    } else {
      EXPECT_TRUE(diagnostics.empty());
    }
    op->destroy();
  }
}

// A dotted name finds the module it found before, but not through a package
// on the way that has since become invalid: the import stops there, as the
// first time it would have.
TEST_F(SessionTest, ADottedImportStopsAtAPackageThatBecameInvalid) {
  TempTree tree;
  writePackage(tree, "one.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.package"() ({
        "lit.package"() ({}) {sym_name = "deep"} : () -> ()
      }) {sym_name = "sub"} : () -> ()
    }) {sym_name = "one"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *deep = session->importModule("one.sub.deep", root, llvm::SMLoc())->decl;
  ASSERT_FALSE(deep->isInvalid()) << (diagnostics.empty() ? "" : diagnostics[0]);
  EXPECT_EQ(getDeclName(deep->getOp()), "deep");
  EXPECT_EQ(session->importModule("one.sub.deep", root, llvm::SMLoc())->decl,
            deep);
  DeclNode *sub = deep->getParent();
  ASSERT_EQ(getDeclName(sub->getOp()), "sub");
  sub->markInvalid();
  EXPECT_EQ(session->importModule("one.sub.deep", root, llvm::SMLoc())->decl,
            sub);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(SessionTest, APackageFilesWildcardImportWaitsUntilANameIsWanted) {
  TempTree tree;
  tree.file("lib.zelk", "def f():\n    pass\n");
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.unresolved_wildcard_import"() {moduleName = "lib"} : () -> ()
      "lit.fn"() {sourceName = "own"} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(pk, DeclNode::Complete,
                                                     llvm::SMLoc()));
  ASSERT_EQ(pk->getWildcardImports().size(), 1u);
  EXPECT_EQ(pk->getWildcardImports()[0].module.getValue(), "lib");
  std::vector<std::string> members;
  for (const auto &member : pk->getMembers())
    members.push_back(member.first.str());
  EXPECT_EQ(members, std::vector<std::string>{"own"});
  // Looking a name up performs the import.
  EXPECT_EQ(session->lookupMemberWithPendingImports(
                    mlir::StringAttr::get(&context, "f"), pk)
                .size(),
            1u);
  EXPECT_TRUE(pk->getWildcardImports().empty());
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(SessionTest, OnlyTypesWhoseCheckPassedAreRemembered) {
  TempTree tree;
  writePackage(tree, "one.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.package"() ({}) {sym_name = "there"} : () -> ()
    }) {sym_name = "one"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  ReferencedDeclLoader &loader = session->getReferencedDeclLoader();
  auto structOf = [&](llvm::StringRef leaf) -> mlir::Type {
    return LIT::StructType::get(
        mlir::SymbolRefAttr::get(&context, "one",
                                 {mlir::FlatSymbolRefAttr::get(&context, leaf)}),
        {}, LIT::TypeSignatureType::getEmpty(&context));
  };
  mlir::Type late = structOf("late");
  EXPECT_FALSE(loader.checkType(late));
  // What the type names appears later: the failure was not kept.
  DeclNode *one = session->importModule("one", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(one, DeclNode::Complete,
                                                     llvm::SMLoc()));
  llvm::ArrayRef<DeclNode *> there = one->lookupMember("there");
  ASSERT_EQ(there.size(), 1u);
  one->appendMember(mlir::StringAttr::get(&context, "late"), there[0]);
  EXPECT_TRUE(loader.checkType(late));
  // A success is kept: the type is not looked up again.
  one->findMemberList(mlir::StringAttr::get(&context, "late"))->clear();
  EXPECT_TRUE(loader.checkType(late));
  EXPECT_FALSE(loader.checkType(structOf("late2")));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(SessionTest, AnUnusablePackageFileIsOneErrorAndLeavesNoIR) {
  TempTree tree;
  // A valid container whose bytecode holds no package.
  writePackage(tree, "empty.zelkpkg", "\"lit.marker\"() : () -> ()", context);
  tree.file("junk.zelkc", "not a package at all");
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  for (const char *name : {"empty", "junk", "junk"})
    EXPECT_TRUE(
        session->importModule(name, root, llvm::SMLoc())->decl->isInvalid());
  EXPECT_TRUE(module->getBody()->empty());
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0], "unable to load package '" +
                                tree.at("empty.zelkpkg") + "'");
  EXPECT_NE(diagnostics[1].find("invalid magic bytes"), std::string::npos);
}

TEST_F(SessionTest, AClosureTraitWithoutItsParametersIsOneError) {
  TempTree tree;
  // The closure trait a package file carries beside its package, damaged:
  // its parameter list is gone.
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({}) {sym_name = "pk"} : () -> ()
    "lit.trait.decl"() ({}) {sym_name = "def() -> Bool",
        closureSignature = !zado.generator<!lit.generator<() -> !zado.scalar<bool>>>} : () -> ()
  )mlir", context, {}, /*verify=*/false);
  verifyPackages = true;
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  EXPECT_TRUE(
      session->importModule("pk", root, llvm::SMLoc())->decl->isInvalid());
  EXPECT_TRUE(module->getBody()->empty());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0],
            "malformed precompiled package '" + tree.at("pk.zelkpkg") +
                "': 'lit.trait.decl' op requires attribute 'canonicalTrait'");
}

TEST_F(SessionTest, TwoPrecompiledExtensionsOfAStructAreBothFound) {
  TempTree tree;
  // An extension names its struct by the struct's qualified symbol.
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.struct.decl"() ({}) {sym_name = "S"} : () -> ()
      "lit.extension.decl"() ({
        "lit.fn"() {sourceName = "one"} : () -> ()
      }) {sym_name = "e1", targetStruct = @pk::@S} : () -> ()
      "lit.extension.decl"() ({
        "lit.fn"() {sourceName = "two"} : () -> ()
      }) {sym_name = "e2", targetStruct = @pk::@S} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(pk, DeclNode::Complete,
                                                     llvm::SMLoc()))
      << (diagnostics.empty() ? "" : diagnostics[0]);
  llvm::ArrayRef<DeclNode *> extensions = pk->lookupMember("extension:S");
  ASSERT_EQ(extensions.size(), 2u);
  ASSERT_EQ(pk->lookupMember("S").size(), 1u);
  // A member lookup in the struct sees the struct and both extensions, and
  // through them each one's own members.
  llvm::SmallVector<DeclNode *, 4> scopes = lookupTypeAndExtensionDecls(
      pk, pk->lookupMember("S").front(), llvm::SMLoc());
  ASSERT_EQ(scopes.size(), 3u);
  EXPECT_EQ(scopes[1], extensions[0]);
  EXPECT_EQ(scopes[2], extensions[1]);
  EXPECT_EQ(scopes[1]->lookupMember("one").size(), 1u);
  EXPECT_EQ(scopes[2]->lookupMember("two").size(), 1u);
  EXPECT_TRUE(diagnostics.empty()) << diagnostics[0];
}

TEST_F(SessionTest, APrecompiledExtensionLoadsTheStructOfAnotherPackage) {
  TempTree tree;
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.struct.decl"() ({}) {sym_name = "S",
          params = #zado<param.decls[*"n" : index]>,
          signature = !lit.type_signature<"n": index>} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context);
  writePackage(tree, "ext.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.extension.decl"() ({
        "lit.fn"() {sourceName = "one"} : () -> ()
      }) {sym_name = "e", targetStruct = @pk::@S} : () -> ()
    }) {sym_name = "ext"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *ext = session->importModule("ext", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(resolver.resolveDecl(ext, DeclNode::Complete, llvm::SMLoc()));
  llvm::ArrayRef<DeclNode *> extensions = ext->lookupMember("extension:S");
  ASSERT_EQ(extensions.size(), 1u);
  EXPECT_EQ(session->getLoadedFiles().size(), 1u);

  // The extension's signature is its struct: resolving it loads pk.
  ASSERT_TRUE(resolver.resolveDecl(extensions[0], DeclNode::SignatureResolved,
                                   llvm::SMLoc()))
      << (diagnostics.empty() ? "" : diagnostics[0]);
  EXPECT_EQ(session->getLoadedFiles().size(), 2u);
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_EQ(pk->lookupMember("S").size(), 1u);
  DeclNode *s = pk->lookupMember("S").front();
  // Both see `Self` as the struct over its own parameter, which is a
  // member of the struct.
  auto self = llvm::dyn_cast_or_null<LIT::StructType>(s->getSelfType());
  ASSERT_TRUE(self);
  EXPECT_EQ(self.getName().getValue(), "S");
  ASSERT_EQ(self.getParams().size(), 1u);
  EXPECT_TRUE(llvm::isa<ParamDeclRefAttr>(self.getParams()[0]));
  EXPECT_EQ(extensions[0]->getSelfType(), s->getSelfType());
  llvm::ArrayRef<DeclNode *> n = s->lookupMember("n");
  ASSERT_EQ(n.size(), 1u);
  EXPECT_TRUE(llvm::isa_and_nonnull<ParamDeclRefAttr>(n[0]->getValue()));
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(SessionTest, AnExtensionWhoseStructCannotBeLoadedIsOneError) {
  TempTree tree;
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.extension.decl"() ({}) {sym_name = "e",
          targetStruct = @pk::@Missing} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context);
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclResolver &resolver = session->getDeclResolver();
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(resolver.resolveDecl(pk, DeclNode::Complete, llvm::SMLoc()));
  ASSERT_EQ(pk->lookupMember("extension:Missing").size(), 1u);
  DeclNode *missing = pk->lookupMember("extension:Missing").front();

  // An extension op without any target, as a node of its own; as damaged
  // as a file may hold it, so not verified.
  mlir::ParserConfig unverified(&context, /*verifyAfterParse=*/false);
  mlir::OwningOpRef<mlir::ModuleOp> detached =
      mlir::parseSourceString<mlir::ModuleOp>(
          R"mlir("lit.extension.decl"() ({}) {sym_name = "e"} : () -> ())mlir",
          unverified);
  ASSERT_TRUE(detached);
  DeclNode *untargeted = resolver.createResolvedOpDecl(
      &detached->getBody()->front(), {}, root, DeclNode::Unresolved);

  struct Case {
    DeclNode *extension;
    const char *message;
  } cases[] = {
      {missing, "malformed precompiled extension: its target struct "
                "'@pk::@Missing' cannot be loaded"},
      {untargeted, "malformed precompiled extension without a target struct"},
  };
  for (const Case &c : cases) {
    diagnostics.clear();
    EXPECT_FALSE(resolver.resolveDecl(c.extension, DeclNode::Complete,
                                      llvm::SMLoc()));
    EXPECT_TRUE(c.extension->isInvalid());
    EXPECT_EQ(diagnostics, std::vector<std::string>{c.message});
    // Asked again, the extension stays failed and says nothing more.
    diagnostics.clear();
    EXPECT_FALSE(resolver.resolveDecl(c.extension, DeclNode::Complete,
                                      llvm::SMLoc()));
    EXPECT_TRUE(diagnostics.empty());
  }
}

TEST_F(SessionTest, APrecompiledPackageWhoseDependencyFailsRegistersNothing) {
  TempTree tree;
  writePackage(tree, "pk.zelkpkg", R"mlir(
    "lit.package"() ({
      "lit.fn"() {sourceName = "inside"} : () -> ()
    }) {sym_name = "pk"} : () -> ()
  )mlir", context, [&](mlir::ModuleOp parsed) {
    // The packages it was compiled against, as the precompiler lists them.
    context.getOrLoadDialect<ZADODialect>();
    parsed.getBody()->front().setAttr(
        "dependencies",
        LinkDependencyArrayAttr::get(
            &context, {mlir::FlatSymbolRefAttr::get(&context, "nowhere")}));
  });
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *pk = session->importModule("pk", root, llvm::SMLoc())->decl;
  ASSERT_FALSE(pk->isInvalid());
  EXPECT_FALSE(session->getDeclResolver().resolveDecl(pk, DeclNode::Complete,
                                                      llvm::SMLoc()));
  EXPECT_TRUE(pk->getMembers().empty());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0], "unable to locate module 'nowhere'");
}

//===----------------------------------------------------------------------===//
// An observer of the session
//===----------------------------------------------------------------------===//

/// Records each import it is told about, with the module it asks for on
/// demand, and every position its filter was asked about.
class ImportRecorder : public ParserListener {
public:
  explicit ImportRecorder(bool accept) : accept(accept) {}

  bool acceptsPosition(llvm::SMLoc position) override {
    asked.push_back(position);
    return accept;
  }
  void onImportModuleLazy(DeclProducer module, llvm::SMLoc position) override {
    imports.push_back({position, module()});
  }

  void onImportComponent(DeclNode *module, llvm::StringRef component,
                         llvm::SMLoc position) override {
    components.push_back({component.str(), module, position});
  }
  void onNameReference(DeclProducer decl, llvm::SMLoc position,
                       bool walksOut) override {
    if (!walksOut)
      lookups.push_back({position, decl()});
  }

  struct Import {
    llvm::SMLoc position;
    DeclNode *module;
  };
  struct Component {
    std::string text;
    DeclNode *module;
    llvm::SMLoc position;
  };
  bool accept;
  std::vector<llvm::SMLoc> asked;
  std::vector<Import> imports;
  std::vector<Component> components;
  /// Lookups in a declaration's members, with the declaration.
  std::vector<Import> lookups;
};

/// The first line of source text at \p position.
std::string lineAt(llvm::SMLoc position) {
  return llvm::StringRef(position.getPointer()).split('\n').first.str();
}

class ListenerTest : public SessionTest {
protected:
  ListenerTest() {
    tree.file("main.zelk", "import lib, pk\nimport nowhere\n"
                           "import lib as again\n");
    tree.file("lib.zelk", "def f():\n    pass\n\ndef g():\n    pass\n");
    writePackage(tree, "pk.zelkpkg", R"mlir(
      "lit.package"() ({
        "lit.fn"() {sourceName = "inside"} : () -> ()
      }) {sym_name = "pk"} : () -> ()
    )mlir", context);
  }

  /// Imports and fully resolves main.zelk in a session observed by
  /// \p recorder.
  DeclNode *parseMain(ImportRecorder &recorder,
                      llvm::StringRef name = "main") {
    listener = &recorder;
    makeSession(tree.at(""));
    DeclNode *root = makeRoot();
    DeclNode *main = session->importModule(name, root, llvm::SMLoc())->decl;
    session->getDeclResolver().resolveDeclFully(main, llvm::SMLoc());
    return main;
  }

  TempTree tree;
};

TEST_F(ListenerTest, EachImportIsOfferedWithItsModuleResolvedOnDemand) {
  ImportRecorder recorder(true);
  DeclNode *main = parseMain(recorder);
  ASSERT_FALSE(main->isInvalid());
  std::vector<std::string> where;
  for (const ImportRecorder::Import &import : recorder.imports)
    where.push_back(lineAt(import.position));
  EXPECT_EQ(where, (std::vector<std::string>{"lib, pk", "pk", "nowhere",
                                             "lib as again"}));
  // Source, package and failed imports each give the module the name is
  // bound to, complete, never the placeholder the import replaced.
  const char *bound[] = {"lib", "pk", "nowhere", "again"};
  for (auto [import, name] : llvm::zip_equal(recorder.imports, bound)) {
    ASSERT_TRUE(import.module);
    EXPECT_EQ(import.module->getLevel(), DeclNode::Complete) << name;
    llvm::ArrayRef<DeclNode *> members = main->lookupMember(name);
    EXPECT_TRUE(llvm::is_contained(members, import.module)) << name;
  }
  EXPECT_EQ(recorder.imports[0].module, recorder.imports[3].module);
  EXPECT_EQ(recorder.imports[1].module->getContext(), DeclContext::Package);
  // The module's own members are resolved too.
  for (const char *name : {"f", "g"}) {
    llvm::ArrayRef<DeclNode *> fn = recorder.imports[0].module->lookupMember(name);
    ASSERT_EQ(fn.size(), 1u) << name;
    EXPECT_EQ(fn[0]->getLevel(), DeclNode::Complete) << name;
  }
  EXPECT_FALSE(recorder.imports[0].module->isInvalid());
  EXPECT_FALSE(recorder.imports[1].module->isInvalid());
  EXPECT_TRUE(recorder.imports[2].module->isInvalid());
  // The failed import is reported once, though the observer resolved it
  // before the parse did.
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("nowhere"), std::string::npos)
      << diagnostics[0];
  // Each file is opened once, the second import of lib included.
  EXPECT_EQ(session->getLoadedFiles().size(), 3u);
  EXPECT_TRUE(session->dropUnusedPrecompiledCode());
}

TEST_F(ListenerTest, AFilterThatDeclinesGetsNoEventAndForcesNothing) {
  ImportRecorder observed(true), declining(false);
  parseMain(observed);
  std::vector<std::string> seenDiagnostics = diagnostics;
  diagnostics.clear();
  parseMain(declining);
  EXPECT_TRUE(declining.imports.empty());
  // The observer's demand for lib completes its two functions, whose
  // declarations it is then asked about as well; nothing else differs
  // but the order.
  auto lines = [](const ImportRecorder &recorder) {
    std::vector<std::string> result;
    for (llvm::SMLoc position : recorder.asked)
      result.push_back(lineAt(position));
    llvm::sort(result);
    return result;
  };
  std::vector<std::string> forced = lines(observed);
  for (const char *function : {"f():", "g():"}) {
    auto it = llvm::find(forced, function);
    ASSERT_NE(it, forced.end()) << function;
    forced.erase(it);
  }
  EXPECT_EQ(lines(declining), forced);
  // Without the observer the same diagnostic comes from the parse itself.
  EXPECT_EQ(diagnostics, seenDiagnostics);
}

TEST_F(ListenerTest, DottedNamesAreReportedComponentByComponent) {
  tree.file("outer/__init__.zelk");
  tree.file("outer/inner/__init__.zelk");
  tree.file("outer/inner/leaf.zelk", "def f():\n    pass\n");
  tree.file("dotted.zelk", "import outer.inner.leaf\n"
                           "from outer.inner import leaf as same\n"
                           "import lib\n");
  ImportRecorder recorder(true);
  DeclNode *main = parseMain(recorder, "dotted");
  ASSERT_FALSE(main->isInvalid());
  EXPECT_TRUE(diagnostics.empty()) << diagnostics[0];
  std::vector<std::string> seen;
  for (const ImportRecorder::Component &component : recorder.components)
    seen.push_back(component.text + "@" + lineAt(component.position));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "outer@outer.inner.leaf", "inner@inner.leaf",
                      "leaf@leaf", "lib@lib",
                      "outer@outer.inner import leaf as same",
                      "inner@inner import leaf as same"}));
  // Each component goes with its module, the outermost package first.
  ASSERT_EQ(recorder.components.size(), 6u);
  DeclNode *leaf = recorder.components[2].module;
  ASSERT_TRUE(leaf);
  EXPECT_EQ(getDeclName(leaf->getOp()), "leaf");
  EXPECT_EQ(recorder.components[1].module, leaf->getParent());
  EXPECT_EQ(recorder.components[0].module, leaf->getParent()->getParent());
  EXPECT_EQ(getDeclName(recorder.components[3].module->getOp()), "lib");
  EXPECT_EQ(recorder.components[4].module, recorder.components[0].module);
  EXPECT_EQ(recorder.components[5].module, recorder.components[1].module);
  EXPECT_EQ(getDeclName(recorder.components[0].module->getOp()), "outer");
  // The renamed import binds the module it looked up under the new name.
  EXPECT_TRUE(llvm::is_contained(main->lookupMember("same"), leaf));
  EXPECT_TRUE(main->lookupMember("leaf").empty());
}

TEST_F(ListenerTest, NamesImportedFromAModuleAreLookedUpInIt) {
  tree.file("from.zelk", "from lib import f, g\n"
                         "from nowhere import (h)\n"
                         "pass\n");
  ImportRecorder recorder(true);
  DeclNode *main = parseMain(recorder, "from");
  std::vector<std::string> where;
  for (const ImportRecorder::Import &lookup : recorder.lookups)
    where.push_back(lineAt(lookup.position));
  // Just past each name.
  EXPECT_EQ(where, (std::vector<std::string>{", g", "from nowhere import (h)",
                                             ")"}));
  ASSERT_EQ(recorder.lookups.size(), 3u);
  DeclNode *lib = recorder.lookups[0].module;
  ASSERT_TRUE(lib);
  EXPECT_EQ(getDeclName(lib->getOp()), "lib");
  EXPECT_EQ(recorder.lookups[1].module, lib);
  EXPECT_TRUE(recorder.lookups[2].module->isInvalid());
  // The names are bound from the module the observer was given; the
  // missing one is reported once.
  EXPECT_FALSE(main->lookupMember("f").empty());
  EXPECT_FALSE(main->lookupMember("g").empty());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0], "unable to locate module 'nowhere'");
}

TEST_F(ListenerTest, FullResolutionTakesFirstOverloadsThenPendingImports) {
  tree.file("here/__init__.zelk");
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclResolver &resolver = session->getDeclResolver();
  auto module = [&](llvm::StringRef name) {
    return session->importModule(name, root, llvm::SMLoc())->decl;
  };
  DeclNode *here = module("here");
  DeclNode *gone = resolver.createPoisonedDecl("gone", llvm::SMLoc(), root);
  DeclNode *lib = module("lib"), *pk = module("pk");
  // A package file is loaded with its signature, a source module is not.
  ASSERT_EQ(lib->getLevel(), DeclNode::Unresolved);
  ASSERT_NE(pk->getLevel(), DeclNode::Complete);
  mlir::StringAttr h = mlir::StringAttr::get(&context, "h");
  mlir::StringAttr libName = mlir::StringAttr::get(&context, "lib");

  // A declaration that fails leaves its members and imports alone.
  gone->appendMember(h, lib);
  gone->addWildcardImport(libName, false, llvm::SMLoc());
  resolver.resolveDeclFully(gone, llvm::SMLoc());
  EXPECT_EQ(lib->getLevel(), DeclNode::Unresolved);
  EXPECT_EQ(gone->getWildcardImports().size(), 1u);

  // Of an overload list only the first is resolved; pending imports run
  // from the front until one fails.
  here->appendMember(h, lib);
  here->appendMember(h, pk);
  here->addWildcardImport(mlir::StringAttr::get(&context, "nowhere"), false,
                          llvm::SMLoc());
  here->addWildcardImport(libName, false, llvm::SMLoc());
  resolver.resolveDeclFully(here, llvm::SMLoc());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0], "unable to locate module 'nowhere'");
  EXPECT_EQ(lib->getLevel(), DeclNode::Complete);
  EXPECT_NE(pk->getLevel(), DeclNode::Complete);
  // (The package's own `__init__` import queues behind them.)
  ASSERT_FALSE(here->getWildcardImports().empty());
  EXPECT_EQ(here->getWildcardImports()[0].module, libName);
  EXPECT_TRUE(here->lookupMember("f").empty());
  // The pending imports left run on the next full resolution.
  resolver.resolveDeclFully(here, llvm::SMLoc());
  EXPECT_TRUE(here->getWildcardImports().empty());
  EXPECT_EQ(here->lookupMember("f").size(), 1u);
}

//===----------------------------------------------------------------------===//
// Declarations as an observer sees them
//===----------------------------------------------------------------------===//

/// Records every declaration event as "kind text", where text is the word of
/// source at the event's position, and checks that each declaration is what
/// its scope holds under that word.
class DeclEventLog : public ParserListener {
public:
  bool acceptsPosition(llvm::SMLoc) override { return true; }

  void onComptimeMember(DeclNode *decl, llvm::SMLoc position) override {
    record("comptime", decl, position);
  }
  void onSignature(DeclNode *decl, llvm::StringRef name,
                   llvm::SMLoc position) override {
    record("argument", decl, position, name);
  }
  void onFunctionDecl(DeclNode *decl, llvm::SMLoc position) override {
    record("fn", decl, position);
  }
  void onImportModuleName(llvm::SMLoc position) override {
    // The position is just past the first component.
    const char *at = position.getPointer();
    const char *begin = at;
    while (llvm::isAlnum(begin[-1]) || begin[-1] == '_')
      --begin;
    events.push_back("module-name " + std::string(begin, at));
  }
  void onParameterList(DeclNode *decl, llvm::SMLoc position) override {
    record("parameter", decl, position);
  }
  void onStructDecl(DeclNode *decl, llvm::SMLoc position) override {
    record("struct", decl, position);
  }
  void onStructField(DeclNode *decl, llvm::SMLoc position) override {
    record("field", decl, position);
  }
  void onTraitDecl(DeclNode *decl, llvm::SMLoc position) override {
    record("trait", decl, position);
  }

  std::vector<std::string> events;
  /// Events whose declaration is not found under their text.
  std::vector<std::string> faults;

private:
  /// Records "kind name", with "@word" when the position is not at the
  /// name but at another word.
  void record(llvm::StringRef kind, DeclNode *decl, llvm::SMLoc position,
              llvm::StringRef name = {}) {
    llvm::StringRef word = llvm::StringRef(position.getPointer())
                               .take_while([](char c) {
                                 return llvm::isAlnum(c) || c == '_';
                               });
    if (name.empty())
      name = word;
    std::string event = (kind + " " + name).str();
    if (word != name)
      event += "@" + word.str();
    events.push_back(event);
    // An extension is no member of its scope under the struct's name.
    bool extension =
        decl && llvm::isa_and_nonnull<LIT::ExtensionDeclOp>(decl->getOp());
    if (!decl || !decl->getParent() ||
        (!extension &&
         !llvm::is_contained(decl->getParent()->lookupMember(name), decl)))
      faults.push_back(event);
  }
};

TEST_F(ListenerTest, DeclarationsAreReportedAtTheirNames) {
  tree.file("decls.zelk",
            "import lib\n"
            "trait Shape:\n"
            "    comptime size: __mlir_type.index\n"
            "    def area(self, scale: Self): ...\n"
            "struct Box[T: Shape, U: Shape](Shape):\n"
            "    var width: __mlir_type.index\n"
            "    var height: __mlir_type.index\n"
            "    comptime size = __mlir_attr.`1 : index`\n"
            "    def area(self, scale: Self):\n"
            "        pass\n"
            "__extension Box:\n"
            "    def wider(self, out made: Self):\n"
            "        pass\n");
  DeclEventLog log;
  listener = &log;
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *main = session->importModule("decls", root, llvm::SMLoc())->decl;
  // Every declaration of the file, members of members included.
  std::function<void(DeclNode *)> resolveAll = [&](DeclNode *decl) {
    session->getDeclResolver().resolveDeclFully(decl, llvm::SMLoc());
    for (auto &[name, members] : decl->getMembers())
      for (DeclNode *member : members)
        if (member->getParent() == decl && !session->getModuleEntry(member))
          resolveAll(member);
  };
  resolveAll(main);
  EXPECT_FALSE(main->isInvalid());
  EXPECT_TRUE(diagnostics.empty()) << diagnostics[0];
  EXPECT_TRUE(log.faults.empty()) << log.faults[0];
  // In the order the declarations were resolved: a body after the
  // signatures of its parents, a named result at its convention word.
  EXPECT_EQ(log.events,
            (std::vector<std::string>{
                "module-name lib", "trait Shape", "parameter T",
                "parameter U", "struct Box", "field width", "field height",
                "trait Box", "comptime size", "argument self",
                "argument scale", "fn area", "comptime size",
                "argument self", "argument scale", "fn area",
                "argument self", "argument made@out", "fn wider"}));
}

/// Records each named reference as "name=text", text being the source the
/// reported range covers.
class ReferenceLog : public ParserListener {
public:
  explicit ReferenceLog(llvm::SourceMgr &sourceMgr) : sourceMgr(sourceMgr) {}

  bool acceptsPosition(llvm::SMLoc) override { return true; }
  void onNamedReference(llvm::StringRef name,
                        llvm::ArrayRef<DeclNode *> decls, const void *,
                        mlir::Location range) override {
    references.push_back(name.str() + "=" + textOf(range));
    declCounts.push_back(decls.size());
  }

  std::vector<std::string> references;
  std::vector<size_t> declCounts;

private:
  std::string textOf(mlir::Location location) {
    auto range = llvm::dyn_cast<mlir::FileLineColRange>(location);
    if (!range)
      return "<no range>";
    for (unsigned id = 1; id <= sourceMgr.getNumBuffers(); ++id) {
      const llvm::MemoryBuffer *buffer = sourceMgr.getMemoryBuffer(id);
      if (!buffer->getBufferIdentifier().ends_with(
              range.getFilename().getValue()))
        continue;
      llvm::SMLoc begin = sourceMgr.FindLocForLineAndColumn(
          id, range.getStartLine(), range.getStartColumn());
      llvm::SMLoc end = sourceMgr.FindLocForLineAndColumn(
          id, range.getEndLine(), range.getEndColumn());
      return std::string(begin.getPointer(), end.getPointer());
    }
    return "<no buffer>";
  }

  llvm::SourceMgr &sourceMgr;
};

TEST_F(ListenerTest, ReferencesAreReportedWithTheirNamesRange) {
  tree.file("refs.zelk",
            "import lib as again\n"
            "struct Box:\n"
            "    comptime size = __mlir_attr.`1 : index`\n"
            "    comptime `pass` = __mlir_attr.`2 : index`\n"
            "comptime a = Box.size\n"
            "comptime b = Box.`pass`\n"
            "comptime c = `Box`.size\n");
  ReferenceLog log(sourceMgr);
  listener = &log;
  makeSession(tree.at(""));
  DeclNode *root = makeRoot();
  DeclNode *refs = session->importModule("refs", root, llvm::SMLoc())->decl;
  session->getDeclResolver().resolveDeclFully(refs, llvm::SMLoc());
  EXPECT_TRUE(diagnostics.empty()) << diagnostics[0];
  // A member is its name alone, not the access; backticks are part of the
  // name's range.
  EXPECT_EQ(log.references,
            (std::vector<std::string>{
                "again=again", "Box=Box", "__mlir_attr=__mlir_attr",
                "size=size", "Box=Box",
                "__mlir_attr=__mlir_attr", "pass=`pass`", "Box=`Box`",
                "size=size"}));
  EXPECT_EQ(log.declCounts, (std::vector<size_t>(9, 1)));
}

TEST_F(SessionTest, AReferenceRangeLooksThroughCallsAndSubscripts) {
  const char *text = "a.`m`(x)[i] b.n(x) `c`[i]";
  ParserSession &s = makeSession("x", {}, text);
  const char *source = sourceMgr.getMemoryBuffer(1)->getBufferStart();
  auto at = [&](llvm::StringRef word, unsigned skip = 0) {
    return llvm::StringRef(source).drop_front(skip).find(word) + skip;
  };
  auto name = [&](llvm::StringRef word, unsigned skip = 0) {
    return llvm::StringRef(source + at(word, skip), word.size());
  };
  auto loc = [&](llvm::StringRef word, unsigned skip = 0) {
    return llvm::SMLoc::getFromPointer(source + at(word, skip));
  };
  auto shown = [&](const ASTNode &node) {
    llvm::SMRange range = s.toCharRange(referenceRange(&node));
    return std::string(range.Start.getPointer(), range.End.getPointer());
  };
  DeclRefExpr a(name("a"), false), b(name("b"), false), c(name("c"), true);
  AttributeRefExpr m(name("m"), true, &a, loc("."));
  CallExpr callM(&m, loc("("), {}, loc(")"));
  SubscriptExpr subscriptM(&callM, loc("["), {}, loc("]"));
  AttributeRefExpr n(name("n"), false, &b, loc(".", 12));
  CallExpr callN(&n, loc("(", 12), {}, loc(")", 12));
  SubscriptExpr subscriptC(&c, loc("[", 19), {}, loc("]", 19));
  EXPECT_EQ(shown(subscriptM), "`m`");
  EXPECT_EQ(shown(callN), "n");
  EXPECT_EQ(shown(n), "n");
  EXPECT_EQ(shown(subscriptC), "`c`");
  EXPECT_EQ(shown(b), "b");
}

//===----------------------------------------------------------------------===//
// Expressions as an observer sees them
//===----------------------------------------------------------------------===//

/// Records the expression events of one file: each as the source text at
/// its position and what it was told.
class ExprEventLog : public ParserListener {
public:
  ExprEventLog(llvm::SourceMgr &sourceMgr, llvm::StringRef file)
      : sourceMgr(sourceMgr), file(file) {}

  bool acceptsPosition(llvm::SMLoc position) override {
    unsigned id = sourceMgr.FindBufferContainingLoc(position);
    return id && sourceMgr.getMemoryBuffer(id)->getBufferIdentifier().ends_with(
                     file);
  }
  void onNameReference(DeclProducer decl, llvm::SMLoc position,
                       bool walksOut) override {
    // A signature's scope has no operation; it stands for its parent.
    DeclNode *scope = decl();
    while (scope && !scope->getOp())
      scope = scope->getParent();
    names.push_back(word(position) + (walksOut ? " in " : " member of ") +
                    (scope ? getDeclName(scope->getOp()).str() : "?"));
  }
  void onNamedReference(llvm::StringRef name,
                        llvm::ArrayRef<DeclNode *> decls, const void *,
                        mlir::Location range) override {
    auto at = llvm::cast<mlir::FileLineColRange>(range);
    references.push_back(std::to_string(at.getStartLine()) + ":" +
                         std::to_string(at.getStartColumn()) + " " +
                         name.str() + " " + std::to_string(decls.size()));
  }
  void onOverloadedCall(llvm::ArrayRef<DeclNode *> candidates, const void *,
                        llvm::SMLoc position,
                        const CallOperands &operands) override {
    calls.push_back(line(position) + " " + candidateNames(candidates) +
                    " with " + std::to_string(operands.operands.size()));
  }
  void onParameterBinding(llvm::ArrayRef<DeclNode *> candidates,
                          const void *, llvm::SMLoc position,
                          llvm::ArrayRef<const ASTNode *> arguments) override {
    std::string event = line(position) + " " + candidateNames(candidates);
    for (const ASTNode *argument : arguments) {
      llvm::SMRange range =
          candidates.front()->getSession().toCharRange(
              argument->getSourceRange());
      event += " " + std::string(range.Start.getPointer(),
                                 range.End.getPointer());
    }
    bindings.push_back(event);
  }

  std::vector<std::string> names, references, calls, bindings;

private:
  static std::string word(llvm::SMLoc position) {
    return llvm::StringRef(position.getPointer())
        .take_while([](char c) { return llvm::isAlnum(c) || c == '_'; })
        .str();
  }
  /// "line:column" of \p position.
  std::string line(llvm::SMLoc position) {
    auto [row, column] = sourceMgr.getLineAndColumn(position);
    return std::to_string(row) + ":" + std::to_string(column);
  }
  /// The candidates' names, each once: how many overloads std declares is
  /// std's business.
  static std::string candidateNames(llvm::ArrayRef<DeclNode *> candidates) {
    llvm::SetVector<llvm::StringRef> names;
    for (DeclNode *candidate : candidates)
      names.insert(getDeclName(candidate->getOp()).take_until([](char c) {
        return c == '(';
      }));
    return llvm::join(names, ",");
  }

  llvm::SourceMgr &sourceMgr;
  std::string file;
};

TEST_F(ListenerTest, CallsBindingsAndLookupsWithTheRealStd) {
  tree.file("events.zelk",
            "@fieldwise_init\n"
            "struct Box(ImplicitlyCopyable):\n"
            "    var width: Int\n"
            "def take(var b: Box):\n"
            "    pass\n"
            "def pick[T: AnyType](x: Int) -> Int:\n"
            "    return x\n"
            "def use(b: Box) -> Int:\n"
            "    take(b)\n"
            "    take(Box(b.width))\n"
            "    _ = List[Int]()\n"
            "    _ = pick[Int](7)\n"
            "    return pick[Int](b.width)\n"
            "def take(n: Int):\n"
            "    pass\n");
  ExprEventLog log(sourceMgr, "events.zelk");
  listener = &log;
  prelude = true;
  makeSession(tree.at("") + "," + ZELK_SOURCE_ROOT);
  DeclNode *root = makeRoot();
  DeclNode *events = session->importModule("events", root, llvm::SMLoc())->decl;
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(
      events, DeclNode::Complete, llvm::SMLoc()));
  ASSERT_EQ(events->lookupMember("use").size(), 1u);
  DeclNode *use = events->lookupMember("use").front();
  ASSERT_TRUE(session->getDeclResolver().resolveDecl(use, DeclNode::Complete,
                                                     llvm::SMLoc()));
  EXPECT_TRUE(diagnostics.empty()) << diagnostics[0];
  // Every name is a lookup out from its scope (the file for a signature, the
  // struct for a field), every member one in the type of its base.
  EXPECT_EQ(log.names,
            (std::vector<std::string>{
                "Box in events", "ImplicitlyCopyable in events",
                "Int in events", "take in use", "Box in events",
                "Int in events", "b in use",
                "Int in Box", "take in use", "Box in use", "b in use",
                "width member of Box", "List in use", "Int in use",
                "pick in use", "AnyType in events", "Int in events",
                "Int in events", "Int in use", "pick in use", "Int in use",
                "b in use", "width member of Box"}));
  // A callee's name refers to each overload of its name, and once the call
  // is resolved to those its arguments fit.
  std::vector<std::string> callees;
  for (const std::string &reference : log.references)
    if (llvm::StringRef(reference).contains(" take ") ||
        llvm::StringRef(reference).contains(" pick "))
      callees.push_back(reference);
  EXPECT_EQ(callees, (std::vector<std::string>{
                         "9:5 take 2", "9:5 take 1", "10:5 take 2",
                         "10:5 take 1", "12:9 pick 1", "12:9 pick 1",
                         "13:12 pick 1", "13:12 pick 1"}));
  // Calls at their end with what they may call: written calls and
  // constructions, a literal's construction included (at the literal). The
  // copy of `b` that `take(b)` makes and the conversion of the literal to
  // `Int` are no calls written in the source.
  EXPECT_EQ(log.calls,
            (std::vector<std::string>{
                "9:11 take with 1", "10:21 __init__ with 1",
                "10:22 take with 1",
                "11:19 __init__ with 0", "12:19 __init__ with 0",
                "12:20 pick with 1", "13:29 pick with 1"}));
  // At the closing bracket, with the written arguments, before they are
  // bound.
  EXPECT_EQ(log.bindings,
            (std::vector<std::string>{"11:17 List Int", "12:17 pick Int",
                                      "13:20 pick Int"}));
}

TEST_F(SessionTest, ImplicitCallsAreNoOverloadedCallsForAnObserver) {
  struct Calls : ParserListener {
    bool acceptsPosition(llvm::SMLoc) override { return true; }
    void onOverloadedCall(llvm::ArrayRef<DeclNode *>, const void *,
                          llvm::SMLoc, const CallOperands &) override {
      ++count;
    }
    unsigned count = 0;
  } calls;
  listener = &calls;
  ParserSession &s = makeSession("x", {}, "f()");
  DeclRefExpr callee(sourceMgr.getMemoryBuffer(1)->getBuffer().take_front(1),
                     false);
  CallOperands operands(CallKind::DirectCall, &callee, LValue());
  llvm::SMLoc end = llvm::SMLoc::getFromPointer(
      sourceMgr.getMemoryBuffer(1)->getBufferStart() + 2);
  std::vector<std::string> reported;
  for (unsigned kind = 0; kind <= unsigned(CallKind::MethodCallSynthetic);
       ++kind) {
    unsigned before = calls.count;
    notifySignatureListener(s, {}, CallKind(kind), end, operands);
    if (calls.count != before)
      reported.push_back(getCallKindName(CallKind(kind)).str());
  }
  EXPECT_EQ(reported,
            (std::vector<std::string>{
                "param_bindings", "direct_call", "indirect_call",
                "method_call", "type_call", "operator", "reversed_operator",
                "subscript", "attribute", "destructor", "tuple_get_item"}));
}

} // namespace
