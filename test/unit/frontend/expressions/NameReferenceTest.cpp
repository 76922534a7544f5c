//===- NameReferenceTest.cpp - What bare names stand for ------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"

#include "mlir/IR/BuiltinOps.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

/// A file with a function `fn` and a struct `S` holding a field `f` and a
/// method `m`; names are emitted from the function or from the method.
class NameReferenceTest : public ::testing::Test {
protected:
  NameReferenceTest()
      : source("x typeof type_off originof fld meth C gee x2\n") {
    source.context.allowUnregisteredDialects();
    module = mlir::ModuleOp::create(mlir::UnknownLoc::get(ctx()));
    DeclResolver &resolver = source.session->getDeclResolver();
    file = resolver.createResolvedDecl(op("lit.file_module", "file"), {}, {},
                                       source.find("x"), nullptr);
    fn = resolver.createResolvedDecl(op("lit.fn", "fn"), {},
                                     name("fn"), source.find("x"), file);
    structDecl = resolver.createResolvedDecl(op("lit.struct.decl", "S"), {},
                                             name("S"), source.find("x"),
                                             file);
    resolver.createResolvedDecl(op("lit.struct.field", "fld"), {}, name("fld"),
                                source.find("fld"), structDecl);
    method = resolver.createResolvedDecl(op("lit.fn", "meth"), {}, name("meth"),
                                         source.find("meth"), structDecl);
  }

  mlir::MLIRContext *ctx() { return &source.context; }
  mlir::StringAttr name(llvm::StringRef text) {
    return mlir::StringAttr::get(ctx(), text);
  }
  mlir::Type i32() { return mlir::IntegerType::get(ctx(), 32); }
  mlir::Operation *op(llvm::StringRef opName, llvm::StringRef symbol) {
    mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
    mlir::OperationState state(builder.getUnknownLoc(), opName);
    state.addAttribute("sym_name", name(symbol));
    return builder.create(state);
  }
  /// A reference to the n-th occurrence of \p text in the source.
  DeclRefExpr ref(llvm::StringRef text, unsigned n = 0) {
    return DeclRefExpr(
        llvm::StringRef(source.find(text, n).getPointer(), text.size()),
        false);
  }
  /// An emitter of \p owner's body: emission goes to a body block, implicit
  /// locals to its start.
  ExprEmitter bodyEmitter(DeclNode *owner) {
    mlir::OpBuilder builder(ctx()), secondary(ctx());
    builder.setInsertionPointToEnd(&body);
    secondary.setInsertionPointToStart(&body);
    return ExprEmitter(owner, builder, secondary);
  }
  UValue emit(const DeclRefExpr &node, LValue &dest, ExprEmitter &emitter) {
    return emitNameReference(node.name, &node, emitter.getOwner(), dest,
                             emitter, false)
        .value;
  }
  llvm::SmallVector<std::string> bodyOps() {
    llvm::SmallVector<std::string> names;
    for (mlir::Operation &op : body)
      names.push_back(op.getName().getStringRef().str() + ":" +
                      op.getAttrOfType<mlir::StringAttr>("name")
                          .getValue()
                          .str() +
                      ":" +
                      LIT::stringifyVarDeclKind(getVarDeclKind(&op)).str());
    return names;
  }

  SourceFixture source;
  mlir::OwningOpRef<mlir::ModuleOp> module;
  mlir::Block body;
  DeclNode *file, *fn, *structDecl, *method;
};

TEST_F(NameReferenceTest, PatternsDeclareVariables) {
  ExprEmitter emitter = bodyEmitter(fn);
  DeclRefExpr x = ref("x");
  LValue var = LValue::initializerType(i32(), ExprContextKind::InVarInitializer,
                                       PatternMode::Var);
  EXPECT_TRUE(emit(x, var, emitter).is(UValue::MutableMemory));
  LValue bind = LValue::initializerType(
      i32(), ExprContextKind::InVarInitializer, PatternMode::Bind);
  DeclRefExpr x2 = ref("x2");
  EXPECT_TRUE(emit(x2, bind, emitter).is(UValue::RefSlot));
  EXPECT_EQ(bodyOps(), (llvm::SmallVector<std::string>{
                           "lit.var.decl:x:var", "lit.var.decl:x2:bind"}));

  // A later reference finds the variable.
  LValue none;
  UValue again = emit(x, none, emitter);
  EXPECT_TRUE(again.is(UValue::MutableMemory));
  EXPECT_EQ(again.getTypeInfo(), i32());

  // Without an initializer's type, and outside a function.
  LValue untyped(ExprContextKind::InVarInitializer, PatternMode::Var);
  DeclRefExpr g = ref("gee");
  EXPECT_FALSE(emit(g, untyped, emitter));
  ExprEmitter atFile = bodyEmitter(file);
  LValue typed = LValue::initializerType(
      i32(), ExprContextKind::InVarInitializer, PatternMode::Var);
  EXPECT_FALSE(emit(g, typed, atFile));
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:39: error: cannot declare 'gee' without a contextual type "
                "from its initializer",
                "1:39: error: cannot declare 'gee' in this context"}));
}

TEST_F(NameReferenceTest, AssignmentDeclaresAnImplicitLocal) {
  // Something already in the body: the declaration goes before it.
  bodyEmitter(fn).emitVarDecl("first", i32(), mlir::UnknownLoc::get(ctx()),
                              VarDeclKind::var);
  ExprEmitter emitter = bodyEmitter(fn);
  DeclRefExpr g = ref("gee");
  LValue assigned =
      LValue::initializerType(i32(), ExprContextKind::InAssignment);
  EXPECT_TRUE(emit(g, assigned, emitter).is(UValue::MutableMemory));
  LValue again = LValue::initializerType(i32(), ExprContextKind::InAssignment);
  EXPECT_TRUE(emit(g, again, emitter).is(UValue::MutableMemory));
  EXPECT_EQ(bodyOps(), (llvm::SmallVector<std::string>{
                           "lit.var.decl:gee:imp", "lit.var.decl:first:var"}));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(NameReferenceTest, UnknownNamesAndMembers) {
  ExprEmitter inFn = bodyEmitter(fn);
  ExprEmitter inMethod = bodyEmitter(method);
  LValue none;
  DeclRefExpr typeofRef = ref("typeof"), typeOff = ref("type_off"),
              originofRef = ref("originof"), field = ref("fld");
  EXPECT_FALSE(emit(typeofRef, none, inFn));
  EXPECT_FALSE(emit(typeOff, none, inFn));
  EXPECT_FALSE(emit(originofRef, none, inFn));
  EXPECT_FALSE(emit(field, none, inMethod));
  DeclRefExpr methodRef = ref("meth");
  EXPECT_FALSE(emit(methodRef, none, inMethod));
  EXPECT_EQ(source.diagnostics,
            (std::vector<std::string>{
                "1:3: error: use of unknown declaration 'typeof'; did you "
                "mean 'type_of'? [fix-it 'type_of']",
                "1:10: error: use of unknown declaration 'type_off'",
                "1:19: error: use of unknown declaration 'originof'; did you "
                "mean 'origin_of'? [fix-it 'origin_of']",
                "1:28: error: cannot access instance field 'fld' directly; did "
                "you mean 'self.'? [fix-it 'self.']",
                "1:32: error: cannot access method 'meth' directly; did you "
                "mean 'self.'? [fix-it 'self.']"}));
}

TEST_F(NameReferenceTest, FoundDeclarations) {
  DeclResolver &resolver = source.session->getDeclResolver();
  // Two functions named `g`, a compile-time value `C`.
  resolver.createResolvedDecl(op("lit.fn", "g1"), {}, name("gee"),
                              source.find("gee"), file);
  resolver.createResolvedDecl(op("lit.fn", "g2"), {}, name("gee"),
                              source.find("gee"), file);
  resolver.createResolvedDecl(nullptr, mlir::IntegerAttr::get(i32(), 9),
                              name("C"), source.find("C"), file);
  ExprEmitter emitter = bodyEmitter(fn);
  LValue none;
  DeclRefExpr g = ref("gee"), c = ref("C");
  UValue set = emit(g, none, emitter);
  ASSERT_TRUE(set.is(UValue::OverloadSet));
  EXPECT_EQ(set.getOverloadSet()->candidates.size(), 2u);
  UValue constant = emit(c, none, emitter);
  ASSERT_TRUE(constant.is(UValue::Param));
  EXPECT_EQ(constant.getAttr(), mlir::IntegerAttr::get(i32(), 9));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(NameReferenceTest, StructNamesStandForTheirType) {
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(module->getBody());
  auto decl = LIT::StructDeclOp::create(builder, builder.getUnknownLoc(),
                                        name("x2"));
  source.session->getDeclResolver().createResolvedDecl(
      decl, {}, name("x2"), source.find("x2"), file);
  ExprEmitter emitter = bodyEmitter(fn);
  LValue none;
  DeclRefExpr x2 = ref("x2");
  UValue type = emit(x2, none, emitter);
  ASSERT_TRUE(type.is(UValue::Param));
  EXPECT_EQ(type.getAsType(), mlir::Type(decl.getStructType()));
  EXPECT_TRUE(source.diagnostics.empty());
}

TEST_F(NameReferenceTest, VariableKinds) {
  ExprEmitter emitter = bodyEmitter(fn);
  DeclResolver &resolver = source.session->getDeclResolver();
  auto declare = [&](llvm::StringRef text, VarDeclKind kind) {
    mlir::Type type = kind == VarDeclKind::var
                          ? i32()
                          : LIT::RefType::getWithMutability(i32(), true, 0);
    mlir::Operation *decl = emitter.emitVarDecl(
        text, type, mlir::UnknownLoc::get(ctx()), kind);
    resolver.createResolvedDecl(decl, {}, name(text), source.find(text), fn);
  };
  declare("x", VarDeclKind::bound);
  declare("gee", VarDeclKind::ref);
  LValue none;
  DeclRefExpr x = ref("x"), g = ref("gee");
  EXPECT_TRUE(emit(x, none, emitter).is(UValue::BorrowedMemory));
  EXPECT_TRUE(emit(g, none, emitter).is(UValue::MutableMemory));

  // A `ref` variable is read through its slot, which needs IR.
  ExprEmitter checking =
      ExprEmitter::withoutBuilder(fn, ExprContextKind::InTypeSpecification);
  EXPECT_FALSE(emit(g, none, checking));
  EXPECT_EQ(source.diagnostics,
            std::vector<std::string>{
                "1:39: error: cannot use a dynamic value in type "
                "specification"});
}

} // namespace
