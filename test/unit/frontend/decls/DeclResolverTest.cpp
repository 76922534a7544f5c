//===- DeclResolverTest.cpp - Declaration nodes, symbols and exports ------===//
//
// What source cannot reach yet: the naming context, the symbol maps and
// exports. Redefinitions are checked through zelk-parse.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/decls/SourceNames.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

// These tests build declaration nodes by hand and check what the resolver and the nodes then
// answer. A test starts from a fresh session over a short source text, makes nodes with
// createResolvedDecl, and reads back members, symbols, unique names or the collected diagnostics.
// The parent given at creation matters, because unique names and parameter scope depths are worked
// out by walking up the parents. The SourceNames tests use the same session to name parsed ops and
// to give functions their debug locations. Ops belong to an MLIR module while nodes belong to the
// resolver, so several tests erase or replace one side and look at the other.
struct ResolverFixture : SourceFixture {
  ResolverFixture() : SourceFixture("def main():\n    pass\ndef other():\n") {
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(&context));
    mlir::OpBuilder builder(&context);
    // The file module has to be created inside the outer module, which then owns it.
    builder.setInsertionPointToEnd(module->getBody());
    fileModule = createFileModule(builder, builder.getUnknownLoc(), "m");
    // The root node carries the file module's op and has no parent, so every upward walk from a
    // node made below it ends here.
    root = resolver().createResolvedDecl(fileModule, {}, {}, llvm::SMLoc(),
                                         nullptr);
  }
  DeclResolver &resolver() { return session->getDeclResolver(); }
  // Attributes are uniqued in the context, so two calls with the same text compare equal.
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(&context, text);
  }

  // Owns the file module, so `fileModule` is valid just as long as this is. As a member of the
  // derived struct it is destroyed before the base, while the context still exists.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::Operation *fileModule;
  DeclNode *root;
};

// A second export of a name is an error at the new position, with a note at the first one.
// Different names do not disturb each other.
TEST(DeclResolver, ExportsAreRecordedOnce) {
  ResolverFixture f;
  f.resolver().recordExport("main", f.find("main"));
  f.resolver().recordExport("other", f.find("other"));
  EXPECT_TRUE(f.diagnostics.empty());
  // Exports `main` again but from the position of `other`, so the error must come out at 3:5 and
  // the note at 1:5, where the name was first recorded.
  f.resolver().recordExport("main", f.find("other"));
  EXPECT_EQ(f.diagnostics,
            (std::vector<std::string>{"3:5: error: invalid re-export of main",
                                      "1:5: note: previous export here"}));
}

// CurrentDeclScope sets the current declaration for its own lifetime and puts the former one back
// when it is destroyed.
TEST(DeclResolver, NamingContextNests) {
  ResolverFixture f;
  DeclNode *outer = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), f.root);
  DeclNode *inner = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), outer);
  // Creating nodes does not make one of them current.
  EXPECT_EQ(f.resolver().getCurrentDecl(), nullptr);
  {
    CurrentDeclScope first(outer);
    {
      // A scope over null changes nothing: the current declaration stays `outer` instead of
      // becoming null.
      CurrentDeclScope none(nullptr);
      EXPECT_EQ(f.resolver().getCurrentDecl(), outer);
      CurrentDeclScope second(inner);
      EXPECT_EQ(f.resolver().getCurrentDecl(), inner);
    }
    // Both inner scopes have ended by now, `second` before `none`, as locals are destroyed in
    // reverse order. Each restored what it found, which leads back to `outer`.
    EXPECT_EQ(f.resolver().getCurrentDecl(), outer);
  }
  EXPECT_EQ(f.resolver().getCurrentDecl(), nullptr);
}

// The chain is root, outer, plain, inner. Only outer and inner are marked, so walkParamScopes
// passes over plain, and the depth is the number of parameter scopes from the node upwards, the
// node included.
TEST(DeclResolver, ParamScopesAndUniqueNames) {
  ResolverFixture f;
  // Nodes without op count as parameter scopes only as signature scopes.
  DeclNode *outer = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), f.root);
  outer->markSignatureScope();
  DeclNode *plain = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), outer);
  DeclNode *inner = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), plain);
  inner->markSignatureScope();

  // The root has an op, yet a file module does not count as a parameter scope, so the depth starts
  // at 0.
  EXPECT_EQ(f.root->walkParamScopes().depth, 0u);
  DeclNode::ParamScopeWalk walk = outer->walkParamScopes();
  EXPECT_EQ(walk.nearest, outer);
  EXPECT_EQ(walk.depth, 1u);
  // A plain node adds nothing of its own: it gives the same nearest scope and depth as its parent.
  walk = plain->walkParamScopes();
  EXPECT_EQ(walk.nearest, outer);
  EXPECT_EQ(walk.depth, 1u);
  // Counts inner and outer but not the plain node between them, hence 2.
  walk = inner->walkParamScopes();
  EXPECT_EQ(walk.nearest, inner);
  EXPECT_EQ(walk.depth, 2u);

  // A free name stays as it is and uses up no suffix.
  EXPECT_EQ(inner->makeUniqueName(f.name("x")), f.name("x"));
  // From here on `x` is taken for every node below the root, since makeUniqueName also looks at
  // the members of the enclosing nodes.
  f.root->appendMember(f.name("x"), plain);
  // The suffix is a backtick, then the depth and an `x` unless the depth is 1, then the counter of
  // the nearest scope unless it is 0. Depth 1 and counter 0 leave the bare backtick.
  EXPECT_EQ(outer->makeUniqueName(f.name("x")), f.name("x`"));
  // Plain has no counter of its own and draws from outer's, which now stands at 1.
  EXPECT_EQ(plain->makeUniqueName(f.name("x")), f.name("x`1"));
  // Inner is a scope of depth 2 with its own counter, which starts again at 0: "2x" is the depth
  // and no number follows. The next call adds the 1.
  EXPECT_EQ(inner->makeUniqueName(f.name("x")), f.name("x`2x"));
  EXPECT_EQ(inner->makeUniqueName(f.name("x")), f.name("x`2x1"));
}

// makeNestedName adds a suffix even to a free name, unlike makeUniqueName. The suffix has the same
// form, so this test also shows which nodes have a counter of their own.
TEST(DeclResolver, NestedNamesAreScopedByTheNearestParameterScope) {
  ResolverFixture f;
  mlir::OpBuilder builder(&f.context);
  // New ops go into the file module's body, where top-level declarations live.
  builder.setInsertionPointToEnd(&f.fileModule->getRegion(0).front());
  mlir::Location loc = builder.getUnknownLoc();
  auto declare = [&](mlir::Operation *op, DeclNode *parent) {
    return f.resolver().createResolvedDecl(op, {}, {}, llvm::SMLoc(), parent);
  };
  // A function op makes its node a parameter scope without markSignatureScope.
  DeclNode *fn =
      declare(createFunctionPlaceholder(builder, loc, f.name("top")), f.root);
  // Has neither an op nor a mark, so names made in it are counted by `fn`.
  DeclNode *block = declare(nullptr, fn);
  DeclNode *structNode =
      declare(createStructDecl(builder, loc, f.name("S")), f.root);
  DeclNode *method = declare(
      createFunctionPlaceholder(builder, loc, f.name("method")), structNode);
  // Sits two nodes below `fn`, but its depth is 2 once it is marked: the signature scope and the
  // function count, the block does not.
  DeclNode *signature = declare(nullptr, block);
  signature->markSignatureScope();

  // Inside a top-level function, also from a scope without op in it, names
  // are always suffixed and the function's counter tells them apart.
  EXPECT_EQ(block->makeNestedName(f.name("x")), f.name("x`"));
  // Same base name, next counter value: the first call took 0, which is not written, and this one
  // takes 1.
  EXPECT_EQ(block->makeNestedName(f.name("x")), f.name("x`1"));
  // The counter is shared by all base names, so `y` goes on with 2 although no `y` was made
  // before.
  EXPECT_EQ(fn->makeNestedName(f.name("y")), f.name("y`2"));
  // A struct's method is two parameter scopes deep.
  EXPECT_EQ(method->makeNestedName(f.name("self")), f.name("self`2x"));
  // The method counts for itself; the three names made in the function have not moved its counter.
  EXPECT_EQ(method->makeNestedName(f.name("self")), f.name("self`2x1"));
  // A name no scope declares stays as it is and uses up no suffix.
  EXPECT_EQ(method->makeUniqueName(f.name("free")), f.name("free"));
  // Follows `self`2x1` directly, which proves that the call for the free name in between left the
  // counter alone.
  EXPECT_EQ(method->makeNestedName(f.name("self")), f.name("self`2x2"));
  // A signature scope is the nearest scope of what is made inside it.
  EXPECT_EQ(signature->makeNestedName(f.name("n")), f.name("n`2x"));
  // The name made in the signature scope came from that scope's counter, so the function goes on
  // from 3.
  EXPECT_EQ(fn->makeNestedName(f.name("y")), f.name("y`3"));
  // At file level the depth is 0.
  EXPECT_EQ(f.root->makeNestedName(f.name("g")), f.name("g`0x"));
}

// takeOverFrom moves the members, constraints, name counter and invalid mark of one node to
// another and makes the receiving node the parent of what was moved.
TEST(DeclResolver, TakeOverFromMovesTablesAndReparentsEveryOverload) {
  ResolverFixture f;
  mlir::OpBuilder builder(&f.context);
  builder.setInsertionPointToEnd(&f.fileModule->getRegion(0).front());
  auto fnOp =
      createFunctionPlaceholder(builder, builder.getUnknownLoc(), f.name("g"));
  DeclNode *node =
      f.resolver().createResolvedDecl(fnOp, {}, {}, llvm::SMLoc(), f.root);
  DeclNode *scope =
      f.resolver().createResolvedDecl(nullptr, {}, {}, llvm::SMLoc(), f.root);
  // Gives the scope its own name counter at depth 1. Without the mark its names would be counted
  // at file level and start with "0x" after the backtick.
  scope->markSignatureScope();
  // Both steps are needed: creation sets the parent, and appendMember enters the node under its
  // name in the parent's table.
  auto member = [&](llvm::StringRef name, DeclNode *parent) {
    DeclNode *decl = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                     llvm::SMLoc(), parent);
    parent->appendMember(f.name(name), decl);
    return decl;
  };
  // What the node held before is replaced, not merged.
  member("stale", node);
  // Any attribute will do as a stale entry here. The later check expects the list to hold just the
  // one constraint of `scope`, so this must be gone.
  node->addUniqueDependencies({f.name("stale constraint")});
  // Two nodes under one name form an overload set. The test keeps both pointers to check that
  // their order survives the move and that the second gets its new parent too.
  DeclNode *first = member("over", scope);
  DeclNode *second = member("over", scope);
  DeclNode *single = member("n", scope);
  mlir::Attribute constraint = getTrueConstraint(&f.context);
  scope->addUniqueDependencies({constraint});
  // These two calls use up 0 and 1, so the next name has to carry 2.
  EXPECT_EQ(scope->makeNestedName(f.name("n")), f.name("n`"));
  EXPECT_EQ(scope->makeNestedName(f.name("m")), f.name("m`1"));
  // Set before the move, so that the mark is among the things handed over.
  scope->markInvalid();

  node->takeOverFrom(scope);
  // Both overloads arrive under the one name, in the order they were appended.
  EXPECT_EQ(node->lookupMember(f.name("over")),
            llvm::ArrayRef<DeclNode *>({first, second}));
  EXPECT_EQ(node->lookupMember(f.name("n")),
            llvm::ArrayRef<DeclNode *>(single));
  EXPECT_TRUE(node->lookupMember(f.name("stale")).empty());
  for (DeclNode *moved : {first, second, single})
    EXPECT_EQ(moved->getParent(), node);
  EXPECT_EQ(node->getScopeConstraints(),
            llvm::ArrayRef<mlir::Attribute>(constraint));
  EXPECT_TRUE(node->isInvalid());
  // Names made in the node go on from the scope's counter.
  EXPECT_EQ(node->makeNestedName(f.name("x")), f.name("x`2"));
  // The source node stays usable but empty, so no member is listed in two tables.
  EXPECT_TRUE(scope->getMembers().empty());
  EXPECT_TRUE(scope->getScopeConstraints().empty());
}

// addMemberAlias drops a repeat of the same node under the same name, while appendMember enters it
// again. A caller that may bind a node twice has to pick the right one.
TEST(DeclResolver, MemberAliasesAndPoisonedNames) {
  ResolverFixture f;
  DeclNode *node = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                   llvm::SMLoc(), f.root);
  f.resolver().addMemberAlias(node, f.name("a"));
  f.resolver().addMemberAlias(node, f.name("a"));
  EXPECT_EQ(f.root->lookupMember(f.name("a")).size(), 1u);
  f.resolver().appendMember(f.root, node, f.name("b"));
  f.resolver().appendMember(f.root, node, f.name("b"));
  EXPECT_EQ(f.root->lookupMember(f.name("b")).size(), 2u);

  // A failed import binds its name invalid, silently.
  DeclNode *poisoned =
      f.resolver().createPoisonedDecl("lost", f.find("main"), f.root);
  EXPECT_TRUE(poisoned->isInvalid());
  // The invalid node is bound like any other, so a later lookup of `lost` finds a declaration
  // instead of nothing.
  EXPECT_EQ(f.root->lookupMember(f.name("lost")).front(), poisoned);
  EXPECT_TRUE(f.diagnostics.empty());
}

// A node can be found by the symbol of its op and by the op's address. Both entries have to go
// when the op is erased, because the allocator may hand out the same address again.
TEST(DeclResolver, SymbolsFollowTheirOps) {
  ResolverFixture f;
  mlir::OpBuilder builder(&f.context);
  builder.setInsertionPointToEnd(&f.fileModule->getRegion(0).front());
  mlir::Operation *structOp =
      createStructDecl(builder, builder.getUnknownLoc(), f.name("S"));
  // The third argument is the name under which the symbol is recorded.
  DeclNode *node = f.resolver().createResolvedDecl(structOp, {}, f.name("S"),
                                                   llvm::SMLoc(), f.root);
  // The key is @m::@S: the name of the file module first, the declaration's own name nested in it.
  auto key = mlir::SymbolRefAttr::get(
      f.name("m"), {mlir::FlatSymbolRefAttr::get(f.name("S"))});
  EXPECT_EQ(f.resolver().findDeclBySymbol(key), node);
  EXPECT_EQ(f.resolver().lookupDeclForOp(structOp), node);

  // Once the op is erased, neither its symbol nor its address finds the
  // node again.
  f.resolver().eraseOpWithDecls(structOp, /*markInvalid=*/true);
  EXPECT_EQ(f.resolver().findDeclBySymbol(key), nullptr);
  EXPECT_EQ(f.resolver().lookupDeclForOp(structOp), nullptr);
  // The node outlives its op, so code that holds a node must be ready for a null op.
  EXPECT_EQ(node->getOp(), nullptr);
  EXPECT_TRUE(node->isInvalid());

  // An op without a symbol name records nothing.
  mlir::Operation *region =
      createUnboundRegion(builder, builder.getUnknownLoc());
  // The name `r` is passed, but the op has no symbol of its own, so the node can be found by
  // address alone.
  DeclNode *unnamed = f.resolver().createResolvedDecl(
      region, {}, f.name("r"), llvm::SMLoc(), f.root);
  EXPECT_EQ(f.resolver().lookupDeclForOp(region), unnamed);
  EXPECT_EQ(f.resolver().findDeclBySymbol(
                mlir::SymbolRefAttr::get(f.name("m"))),
            nullptr);
}

// getTraitTypeDecl maps a trait type to a node: the trait's own declaration for one trait, a node
// made for the set when there are several, and null when the trait is not declared.
TEST(DeclResolver, TraitTypesAndTheirCompositions) {
  ResolverFixture f;
  mlir::OpBuilder builder(&f.context);
  builder.setInsertionPointToEnd(&f.fileModule->getRegion(0).front());
  auto declare = [&](llvm::StringRef name) {
    mlir::Operation *trait =
        createTraitDecl(builder, builder.getUnknownLoc(), f.name(name));
    // Passing the name records the symbol, and that is how a trait reference such as @m::@A leads
    // to its node later. The node of `B` is reached in no other way here.
    return f.resolver().createResolvedDecl(trait, {}, f.name(name),
                                           llvm::SMLoc(), f.root);
  };
  DeclNode *a = declare("A");
  declare("B");
  auto ref = [&](llvm::StringRef name) {
    return mlir::SymbolRefAttr::get(
        f.name("m"), {mlir::FlatSymbolRefAttr::get(f.name(name))});
  };
  auto traits = [&](llvm::ArrayRef<mlir::SymbolRefAttr> list) {
    return V::ZADO::LIT::TraitType::get(&f.context, list, {});
  };
  // One trait is its own declaration; an unknown one has none.
  EXPECT_EQ(f.resolver().getTraitTypeDecl(traits({ref("A")})), a);
  // A repeated trait counts once, so this is still the single trait `A` and not a composition.
  EXPECT_EQ(f.resolver().getTraitTypeDecl(traits({ref("A"), ref("A")})), a);
  EXPECT_EQ(f.resolver().getTraitTypeDecl(traits({ref("Z")})), nullptr);
  // A composition gets one node whatever the order or repeats.
  DeclNode *ab = f.resolver().getTraitTypeDecl(traits({ref("A"), ref("B")}));
  // Stops the test here on null, because the checks below go through the pointer.
  ASSERT_NE(ab, nullptr);
  EXPECT_EQ(f.resolver().getTraitTypeDecl(
                traits({ref("B"), ref("A"), ref("B")})),
            ab);
  EXPECT_EQ(ab->getLevel(), DeclNode::SignatureResolved);
  // The two traits hang below the root, but their composition belongs to no scope.
  EXPECT_EQ(ab->getParent(), nullptr);
  EXPECT_TRUE(ab->getValue());
}

//===----------------------------------------------------------------------===//
// Source names
//===----------------------------------------------------------------------===//

TEST(SourceNames, KeptPerOpAndForgottenWithIt) {
  SourceFixture f("pass\n");
  // Parsing gives real functions with typed arguments. The second one also has an error slot and a
  // result slot, which are written like arguments in the text.
  auto module = mlir::parseSourceString<mlir::ModuleOp>(R"(
    "lit.file_module"() <{sym_name = "m"}> ({
      lit.fn @plain(%a: i32) -> i64 { lit.end_fn }
      lit.fn @slots(%e: !lit.ref<i8, mut *[0,0]> byref_error,
                    %r: !lit.ref<i16, mut *[0,1]> byref_result) throws {
        lit.end_fn
      }
    }) : () -> ())",
                                                        &f.context);
  ASSERT_TRUE(module);
  mlir::Operation *file = &module->getBody()->front();
  mlir::Block &body = file->getRegion(0).front();
  // Ops stand in the block in the order of the text, so the first is @plain and the next is
  // @slots.
  mlir::Operation *plain = &body.front(), *slots = plain->getNextNode();

  SourceNameBuilder names(*f.session);
  V::DebugInfo::SourceNameAttr plainName = names.getDeclSourceName(plain);
  EXPECT_EQ(plainName.getKind(), V::DebugInfo::SourceNameKind::fn);
  EXPECT_EQ(plainName.getName().getValue(), "plain");
  // The size must hold before element 0 is read.
  ASSERT_EQ(plainName.getArgTypes().size(), 1u);
  EXPECT_EQ(plainName.getArgTypes()[0].getName().getValue(), "i32");
  // `i32` is a builtin type without a declaration, so its name is just its text and its kind is
  // unknown.
  EXPECT_EQ(plainName.getArgTypes()[0].getKind(),
            V::DebugInfo::SourceNameKind::unknown);
  // Asking for the file's name separately gives the same attribute, so a parent is not a second,
  // differing copy.
  EXPECT_EQ(plainName.getParent(), names.getDeclSourceName(file));
  EXPECT_EQ(plainName.getParent().getKind(),
            V::DebugInfo::SourceNameKind::module);
  // The error and result slots are no arguments of the source.
  EXPECT_TRUE(names.getDeclSourceName(slots).getArgTypes().empty());

  // An erased op leaves nothing behind for an op allocated in its place.
  auto &memo = f.session->getSharedState().sourceNames;
  // The names are remembered per op address in the shared state of the session, not in the
  // builder, so they outlive `names`.
  EXPECT_EQ(memo.count(plain), 1u);
  DeclResolver &resolver = f.session->getDeclResolver();
  resolver.createResolvedDecl(plain, {}, {}, llvm::SMLoc(), nullptr);
  resolver.eraseOpWithDecls(plain, /*markInvalid=*/false);
  // Here `plain` is no longer a valid op, and its address is used as a key and nothing more.
  EXPECT_EQ(memo.count(plain), 0u);
}

// A debug scope is attached to a location as the metadata of a fused location. In a session
// without debug info, attachFunctionSubprogram takes such a scope off again.
TEST(SourceNames, WithoutDebugInfoAFunctionLosesItsScope) {
  SourceFixture f("pass\n");
  ASSERT_EQ(f.session->getDebugInfo(), nullptr);
  auto module = mlir::parseSourceString<mlir::ModuleOp>(
      "lit.fn @f() { lit.end_fn }", &f.context);
  ASSERT_TRUE(module);
  mlir::Operation *fn = &module->getBody()->front();
  mlir::Location plain = mlir::FileLineColLoc::get(&f.context, "a.zelk", 3, 5);
  auto file = V::DebugInfo::DIFileAttr::getFromStrings(&f.context, "a.zelk",
                                                       "/src");
  // One location fused with a file scope. Once the scope is removed just one location is left, so
  // the result is `plain` itself and not a fused location around it.
  fn->setLoc(mlir::FusedLoc::get(&f.context, {plain}, file));
  attachFunctionSubprogram(*f.session, fn);
  EXPECT_EQ(fn->getLoc(), plain);
  // Metadata that is no debug scope stays.
  mlir::Location tagged = mlir::FusedLoc::get(
      &f.context, {plain}, mlir::StringAttr::get(&f.context, "tag"));
  fn->setLoc(tagged);
  attachFunctionSubprogram(*f.session, fn);
  EXPECT_EQ(fn->getLoc(), tagged);
}

// Sets up its own session instead of using the fixture, because it needs one with full debug info.
TEST(SourceNames, AFunctionWithoutSourceRangeKeepsItsLocation) {
  V::CompilationOptions options(0, V::DebugLevel::Full, std::nullopt, 0, "",
                                "", "", "", 20, false, 1, 4294967295u,
                                V::kDebugInfoLangZelk, "");
  llvm::SourceMgr sourceMgr;
  // The buffer has the same name as the file in the source location used further down.
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("pass\n", "a.zelk"), llvm::SMLoc());
  mlir::MLIRContext context;
  ParserSessionOptions sessionOptions;
  sessionOptions.mlirContext = &context;
  sessionOptions.compilationOptions = &options;
  // The session is given the source manager and the addresses of the context and options. They are
  // declared before it, so they are destroyed after it.
  ParserSession session(sourceMgr, sessionOptions);
  ASSERT_NE(session.getDebugInfo(), nullptr);
  auto module = mlir::parseSourceString<mlir::ModuleOp>(
      "lit.fn @f() { lit.end_fn }", &context);
  ASSERT_TRUE(module);
  mlir::Operation *fn = &module->getBody()->front();
  // Made by the compiler from nothing written: no subprogram to give.
  mlir::Location unknown = mlir::UnknownLoc::get(&context);
  fn->setLoc(unknown);
  attachFunctionSubprogram(session, fn);
  EXPECT_EQ(fn->getLoc(), unknown);
  // A function read from source gets its subprogram.
  fn->setLoc(mlir::FileLineColLoc::get(&context, "a.zelk", 1, 1));
  // The same function and session as before; only the location differs. With a file position the
  // subprogram is fused into the location.
  attachFunctionSubprogram(session, fn);
  EXPECT_TRUE(llvm::isa<mlir::FusedLoc>(fn->getLoc()));
}

TEST(SourceNames, NamesOfWhatNothingDeclares) {
  SourceFixture f("pass\n");
  SourceNameBuilder names(*f.session);
  // A struct type of a module that was never loaded is named by its text.
  auto structType = V::ZADO::LIT::StructType::get(
      mlir::SymbolRefAttr::get(&f.context, "nowhere"), {},
      V::ZADO::LIT::TypeSignatureType::getEmpty(&f.context));
  V::DebugInfo::SourceNameAttr name = names.getTypeSourceName(structType);
  EXPECT_EQ(name.getKind(), V::DebugInfo::SourceNameKind::unknown);
  // Looks for the module's name anywhere in the text, so the exact spelling of the type is left
  // open.
  EXPECT_NE(name.getName().getValue().find("nowhere"), llvm::StringRef::npos);

  // A decorator naming an undeclared function, or a plain value, adds no
  // name.
  mlir::Type index = mlir::IndexType::get(&f.context);
  // A symbol constant needs a function type wrapped in a generator, even when the symbol refers to
  // nothing. This one takes no arguments and returns an index.
  auto function =
      V::ZADO::FuncType::get(mlir::FunctionType::get(&f.context, {}, {index}),
                             {}, FuncTypeFlags::None);
  auto generator = llvm::cast<V::ZADO::FuncTypeGeneratorType>(
      V::ZADO::GeneratorType::get(&f.context, {}, function, {}));
  auto decorator = V::ZADO::SymbolConstantAttr::get(
      &f.context, mlir::SymbolRefAttr::get(&f.context, "undeclared"), {},
      generator);
  EXPECT_FALSE(names.getDecoratorSourceName(decorator));
  EXPECT_FALSE(names.getDecoratorSourceName(mlir::IntegerAttr::get(index, 1)));
}

} // namespace

namespace {
// Functions bound to one name in source join one overload set unless one
// has the signature of a function already there, judged by its types: the
// symbol texts of two modules' functions may differ while their types
// agree, and may agree while their types differ.
TEST(DeclResolver, OverloadClashesAreJudgedByTypes) {
  SourceFixture f("pass\n");
  auto module = mlir::parseSourceString<mlir::ModuleOp>(R"mlir(
    "lit.file_module"() <{sym_name = "m"}> ({
      lit.fn @"f(i32)"(%a: i32) -> i64 { lit.end_fn }
      lit.fn @"g"(%a: i32) -> i64 { lit.end_fn }
      lit.fn @"f(i32)x"(%a: i32, %e: !lit.ref<i8, mut *[0,0]> byref_error) throws -> i1 { lit.end_fn }
      lit.fn @"h"(%a: i64) -> i64 { lit.end_fn }
      lit.fn @"k"(%a: i32) -> i64 { lit.end_fn }
    }) : () -> ())mlir",
                                                        &f.context);
  ASSERT_TRUE(module);
  DeclResolver &resolver = f.session->getDeclResolver();
  mlir::Operation *file = &module->getBody()->front();
  DeclNode *root =
      resolver.createResolvedDecl(file, {}, {}, llvm::SMLoc(), nullptr);
  llvm::SmallVector<DeclNode *> fns;
  // The index in `fns` is the position in the text above: 0 and 3 differ in their argument type,
  // while 0 and 2, and also 1 and 4, have the same argument types. All of them report at the
  // position of `pass`, 1:1.
  for (mlir::Operation &op : file->getRegion(0).front())
    fns.push_back(
        resolver.createResolvedDecl(&op, {}, {}, f.find("pass"), nullptr));
  DeclNode *scope =
      resolver.createResolvedDecl(nullptr, {}, {}, llvm::SMLoc(), root);
  mlir::StringAttr name = mlir::StringAttr::get(&f.context, "f");
  llvm::SMLoc at = f.find("pass");
  ASSERT_TRUE(resolver.addDeclsToScope({fns[0]}, name, at, scope));
  // Another argument type joins the set.
  EXPECT_TRUE(resolver.addDeclsToScope({fns[3]}, name, at, scope));
  // The i32 and the i64 function now share the name `f`.
  EXPECT_EQ(scope->lookupMember(name).size(), 2u);
  EXPECT_TRUE(f.diagnostics.empty());
  // Raising or not, the same argument types are the same overload; so are
  // the same types under another symbol.
  EXPECT_FALSE(resolver.addDeclsToScope({fns[2]}, name, at, scope));
  // The rejected function has another symbol text, another result type and an error slot. None of
  // that saves it, because its one real argument is i32 like that of the first.
  ASSERT_FALSE(f.diagnostics.empty());
  EXPECT_EQ(f.diagnostics.front(), "1:1: error: invalid redefinition of 'f'");
  // A fresh scope starts with no overloads, so the pair below is judged apart from the three
  // functions above.
  DeclNode *other =
      resolver.createResolvedDecl(nullptr, {}, {}, llvm::SMLoc(), root);
  ASSERT_TRUE(resolver.addDeclsToScope({fns[1]}, name, at, other));
  // The symbols `g` and `k` differ, but both functions take an i32 and return an i64, so the
  // second one clashes.
  EXPECT_FALSE(resolver.addDeclsToScope({fns[4]}, name, at, other));
}
} // namespace

// Covers what a node reports about itself, with and without an op, and how stable import names
// reach nested scopes.
TEST(DeclResolver, DeclarationDataAndStableImports) {
  ResolverFixture f;
  DeclNode *scope = f.resolver().createResolvedDecl(nullptr, {}, {},
                                                    llvm::SMLoc(), f.root);
  f.root->appendMember(f.name("x"), scope);
  EXPECT_EQ(f.root->lookupMember("x").size(), 1u);
  EXPECT_TRUE(f.root->lookupMember("y").empty());
  // lookupMember looks at the node's own table and does not climb: the `x` of the root is not seen
  // from a child.
  EXPECT_TRUE(scope->lookupMember("x").empty());

  // The name and symbol come from the op, here the file module `m`. The node without op below has
  // neither.
  EXPECT_EQ(f.root->getDeclNodeName(), std::optional<llvm::StringRef>("m"));
  EXPECT_EQ(f.root->getDeclSymbolName(),
            mlir::SymbolRefAttr::get(f.name("m")));
  EXPECT_FALSE(scope->getDeclNodeName());
  EXPECT_FALSE(scope->getDeclSymbolName());
  EXPECT_FALSE(scope->getDocString());

  // A name imported under @stable(recursive=True) holds in nested scopes.
  EXPECT_FALSE(scope->isRecursiveStableImport(f.root));
  // `m` is the name of the root's own module, and that name is what the query about `f.root` is
  // matched by.
  f.root->addStableImportName(f.name("m"));
  // The name was added to the root but is asked for from a child, so this query does look at the
  // enclosing scopes.
  EXPECT_TRUE(scope->isRecursiveStableImport(f.root));
  EXPECT_FALSE(scope->isRecursiveStableImport(nullptr));
  // A node without a name cannot match an import, and null is accepted as well.
  EXPECT_FALSE(scope->isRecursiveStableImport(scope));

  // Capturing has to begin before the dump, as dump() writes straight to the error stream.
  testing::internal::CaptureStderr();
  scope->dump();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "<null decl>\n");
}
