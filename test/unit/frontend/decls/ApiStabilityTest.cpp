//===- ApiStabilityTest.cpp - Uses of deprecated and unstable APIs --------===//
//
// Uses of unavailable declarations are errors and of deprecated ones
// warnings, with the replacement offered where the use names them; uses of
// the standard library outside its stable API warn only when asked for.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/ApiStability.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

class ApiStabilityTest : public ::testing::Test {
protected:
  ApiStabilityTest() : source("old()\nuse\nstable\n") {
    // The dialects must be loaded into the context before parsing, since the module text uses lit
    // operations and attributes.
    loadCompilerDialects(source.context);
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.fn @old() attributes {sourceName = "old", deprecationInfo = #lit.deprecation<"'old' is deprecated", "young">} { lit.end_fn }
          lit.fn @gone() attributes {sourceName = "gone", unavailableInfo = #lit.unavailable<"'gone' is no more">} { lit.end_fn }
          lit.package @std {
            lit.file_module @m {
              lit.fn @loose() attributes {sourceName = "loose"} { lit.end_fn }
              lit.fn @firm() attributes {sourceName = "firm", hasStableDecorator} { lit.end_fn }
              lit.struct.decl @Loose memory_only {}
            }
          }
          lit.package @test_std_mock {
            lit.file_module @t {}
          }
        )",
        &source.context);
    EXPECT_TRUE(module);
    // A node with neither operation nor parent stands for a use site outside any package.
    user = node(nullptr, nullptr);
    DeclNode *std = node(op("std"), nullptr);
    // The parent chain matters: the file node hangs under the std node, which is how a use or a
    // member is placed inside the standard library.
    stdFile = node(lookupIn(op("std"), "m"), std);
    DeclNode *mock = node(op("test_std_mock"), nullptr);
    mockFile = node(lookupIn(op("test_std_mock"), "t"), mock);
  }

  mlir::Operation *op(llvm::StringRef name) {
    return module->lookupSymbol(name);
  }
  mlir::Operation *lookupIn(mlir::Operation *scope, llvm::StringRef name) {
    // Looks only in the symbol table of the given scope, so nested names such as "m" in "std" take
    // one lookup per level.
    return mlir::SymbolTable::lookupSymbolIn(scope, name);
  }
  DeclNode *node(mlir::Operation *op, DeclNode *parent) {
    return source.session->getDeclResolver().createResolvedDecl(
        op, {}, {}, source.find("use"), parent);
  }
  DeclNode *stdMember(llvm::StringRef name) {
    // Reads stdFile at call time, so after a session change stdFile has to be rebuilt before this
    // is called.
    return node(lookupIn(stdFile->getOp(), name), stdFile);
  }
  /// Checks a use at "old()" of \p used from \p from, by name when
  /// \p named.
  void use(DeclNode *used, DeclNode *from, bool named = true) {
    llvm::SMLoc at = source.find("old");
    // The last range runs from "old" up to "(", covering the three letters of the name; with named
    // false the call passes 2 instead of 1, and the expected warning then carries no fix-it.
    checkDeclUse(used, at, from, *source.session, named ? 1 : 2,
                 LocRange(at, at), LocRange(at, source.find("(")));
  }
  // Replaces the session with one that reads the fixture's options. The old session is destroyed
  // by the assignment, so nodes created earlier must not be used afterwards.
  void warnOnUnstableApis() {
    options.warnOnUnstableApis = true;
    ParserSessionOptions sessionOptions;
    sessionOptions.mlirContext = &source.context;
    sessionOptions.compilationOptions = &options;
    source.session =
        std::make_unique<ParserSession>(source.sourceMgr, sessionOptions);
  }

  test::SourceFixture source;
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  // Declared after source so that it is destroyed first, while the context owning its IR still
  // exists.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *user, *stdFile, *mockFile;
};

TEST_F(ApiStabilityTest, DeprecatedAndUnavailableUses) {
  DeclNode *old = node(op("old"), nullptr), *gone = node(op("gone"), nullptr);
  use(old, user);
  use(gone, user);
  // Without a name in source there is nothing to replace.
  use(old, user, /*named=*/false);
  // The whole list is compared in order: each use gives its diagnostic and then its note. 'gone'
  // has no fix-it because its attribute names no replacement.
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:1: warning: 'old' is deprecated [fix-it 'young']",
                "2:1: note: 'old' declared here",
                "1:1: error: 'gone' is no more",
                "2:1: note: 'gone' declared here",
                "1:1: warning: 'old' is deprecated",
                "2:1: note: 'old' declared here"}));
}

TEST_F(ApiStabilityTest, UnstableStandardLibraryUses) {
  // Nothing is said unless asked for.
  use(stdMember("loose"), user);
  EXPECT_TRUE(source.diagnostics.empty());

  warnOnUnstableApis();
  // Nodes belong to their session: make them anew.
  user = node(nullptr, nullptr);
  // The operations belong to the module, not the session, so the same ones can be looked up again
  // for the new nodes.
  DeclNode *std = node(op("std"), nullptr);
  stdFile = node(lookupIn(op("std"), "m"), std);
  mockFile = node(lookupIn(op("test_std_mock"), "t"),
                  node(op("test_std_mock"), nullptr));
  DeclNode *loose = stdMember("loose"), *firm = stdMember("firm");

  // Neither use warns: firm carries hasStableDecorator, and loose is used from a file inside std
  // itself.
  use(firm, user);
  use(loose, stdFile);
  EXPECT_TRUE(source.diagnostics.empty());
  use(loose, user);
  // A package whose name merely contains "std" gets no exemption, so this use warns just like the
  // one from user.
  use(loose, mockFile);
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:1: warning: use of unstable API 'loose'",
                "2:1: note: 'loose' declared here",
                "1:1: warning: use of unstable API 'loose'",
                "2:1: note: 'loose' declared here"}));

  // A scope that imported it as stable accepts it.
  source.diagnostics.clear();
  // The exemption is recorded on the using scope by name, so the same use of loose that warned
  // above is now silent.
  user->addStableImportName(mlir::StringAttr::get(&source.context, "loose"));
  use(loose, user);
  EXPECT_TRUE(source.diagnostics.empty());

  // `@stable` is refused on a member of an unstable struct.
  DeclNode *container = stdMember("Loose");
  // The member needs no operation of its own; its parent, a struct without hasStableDecorator,
  // decides the result.
  DeclNode *member = node(nullptr, container);
  EXPECT_TRUE(checkStableMemberContainer(member, source.find("stable"),
                                         *source.session));
  // The parent of firm is a file module rather than a struct, so the check returns false and adds
  // nothing to the single warning expected below.
  EXPECT_FALSE(checkStableMemberContainer(firm, source.find("stable"),
                                          *source.session));
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "3:1: warning: @stable member cannot be declared in an "
                "unstable struct"}));
}

} // namespace
