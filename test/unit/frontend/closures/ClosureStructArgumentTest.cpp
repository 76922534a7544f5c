// A function value as the last parameter of a closure struct: only a
// struct declared as a closure, with exactly the function's parameters
// before a last parameter of the function's type, takes it.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

// `Plain`, `OneMore`, `Bounded`, `TwoArgs` and `Renamed` each differ from `Closure` in one point,
// so a refusal can be traced to one rule. `Fixed` has the function as its sole parameter and
// serves the construction test.
class ClosureStructArgumentTest : public ::testing::Test {
protected:
  ClosureStructArgumentTest() : source("f(x)\n") {
    loadCompilerDialects(source.context);
    // `Closure[T, f: def(x: T)]` and its near misses.
    module = mlir::parseSourceString<mlir::ModuleOp>(
        R"(
          lit.trait.decl @Tr<_Self: type> {}
          lit.struct.decl @Closure<*"T`1": type, *"f`1": !lit.generator<[1]("x": !lit.ref<*"T`1", imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
          lit.struct.decl @Plain<*"T`1": type, *"f`1": !lit.generator<[1]("x": !lit.ref<*"T`1", imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) {}
          lit.struct.decl @OneMore<*"T`1": type, *"U`1": type, *"f`1": !lit.generator<[1]("x": !lit.ref<*"T`1", imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
          lit.struct.decl @Bounded<*"T`1": trait<@Tr>, *"f`1": !lit.generator<[1]("x": !lit.ref<*"T`1", imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
          lit.struct.decl @TwoArgs<*"T`1": type, *"f`1": !lit.generator<[1]("x": !lit.ref<*"T`1", imm *[0,0]> read_mem, "y": !lit.ref<*"T`1", imm *[0,1]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
          lit.struct.decl @Fixed<*"f`1": !lit.generator<[1]("x": !lit.ref<i32, imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
          lit.struct.decl @Renamed<*"T`1": type, *"f`1": !lit.generator<[1]("y": !lit.ref<*"T`1", imm *[0,0]> read_mem) -> !zado.none>>(trait<@Tr>) attributes {definesClosure} {}
        )",
        &source.context);
    EXPECT_TRUE(module);
    DeclResolver &resolver = source.session->getDeclResolver();
    // Registers the structs by symbol so that they can be found from a type that names them.
    // ConversionConstructsTheStructWithoutArguments looks up `Fixed` this way.
    for (auto structOp : module->getOps<LIT::StructDeclOp>())
      resolver.createResolvedDeclForSymbol(
          structOp, LIT::getQualifiedSymbolRef(structOp), source.find("f"),
          nullptr);
  }

  // Without arguments the struct type refers to the struct's own parameters, so for `Closure` both
  // `T` and `f` are still open.
  mlir::Type structType(llvm::StringRef name) {
    return llvm::cast<LIT::StructDeclOp>(module->lookupSymbol(name))
        .getStructType();
  }
  /// The value of a function `g[T](x: T)`, or of \p text's type.
  mlir::TypedAttr function(llvm::StringRef text =
                               R"(!lit.generator<<"T": !zado.type>[1]("x": !lit.ref<*(0,0), imm *[0,0]> read_mem) -> !zado.none>)") {
    // The value is an unknown of the parsed type: there is no function body or name behind it, so
    // whatever is decided about it is decided by its type. In the default text `*(0,0)` refers to
    // the function's own first parameter `T`.
    mlir::Type type = mlir::parseType(text, &source.context);
    EXPECT_TRUE(type);
    return UnknownAttr::get(&source.context, type);
  }

  test::SourceFixture source;
  mlir::OwningOpRef<mlir::ModuleOp> module;
};

TEST_F(ClosureStructArgumentTest, OnlyAClosureOfTheFunctionsShapeTakesIt) {
  ParserSession &session = *source.session;
  // The function has one parameter, so the struct needs two: one of the same type, then the
  // function. `Closure` has just these.
  EXPECT_TRUE(canBuildClosureStruct(session, function(), structType("Closure")));
  // A struct fits when it has one parameter more than the function. `OneMore` has three against
  // the function's one. The function over `i32` has none, so `Closure` with its two is refused for
  // it.
  struct Case {
    const char *why;
    mlir::TypedAttr function;
    const char *structName;
  } refused[] = {
      {"no function value", mlir::TypedAttr(), "Closure"},
      {"a value that is no function",
       mlir::IntegerAttr::get(mlir::IndexType::get(&source.context), 1),
       "Closure"},
      {"a struct not declared as a closure", function(), "Plain"},
      {"a struct with two parameters more", function(), "OneMore"},
      {"a function without the leading parameter",
       function(R"(!lit.generator<[1]("x": !lit.ref<i32, imm *[0,0]> read_mem) -> !zado.none>)"),
       "Closure"},
      {"a leading parameter of another type", function(), "Bounded"},
      {"a last parameter of another function type", function(), "TwoArgs"},
      {"an argument named otherwise", function(), "Renamed"},
  };
  for (const Case &c : refused) {
    SCOPED_TRACE(c.why);
    EXPECT_FALSE(
        canBuildClosureStruct(session, c.function, structType(c.structName)));
  }
}

TEST_F(ClosureStructArgumentTest, ArgumentBindingTakesOnlyTheFunctionTheTypeNames) {
  ParserSession &session = *source.session;
  // A scope without operation or parent, from which the bindings below are made.
  DeclNode *use = session.getDeclResolver().createResolvedDecl(
      nullptr, {}, {}, source.find("f"), nullptr);
  llvm::SMLoc at = source.find("x");
  // Two functions of one type.
  mlir::Type type = function().getType();
  // References to two parameters that differ in name and share one type, so a check that looked at
  // types alone could not tell `g` from `h`.
  auto named = [&](llvm::StringRef name) -> mlir::TypedAttr {
    return ParamDeclRefAttr::get(
        &source.context, mlir::StringAttr::get(&source.context, name), type);
  };
  mlir::TypedAttr g = named("g"), h = named("h");
  // The node lives for a single call, and each call makes its own.
  auto binds = [&](mlir::TypedAttr value, mlir::Type param) {
    SyntheticExpr node(UValue::param(value), LocRange(at, at));
    return ArgumentBinder::bindArgument(UValue::param(value), &node, param,
                                        use, session);
  };
  auto decl = llvm::cast<LIT::StructDeclOp>(module->lookupSymbol("Closure"));
  llvm::ArrayRef<mlir::TypedAttr> generic = decl.getStructType().getParams();
  // Keeps the struct's own `T` and fills the function parameter with `g`, which gives a type that
  // names one particular function.
  mlir::Type ofG = decl.getStructType({generic[0], g});

  // The function parameter is still open in this type, so any function of the right shape could
  // fill it.
  EXPECT_TRUE(binds(g, structType("Closure")));
  EXPECT_TRUE(binds(g, ofG));
  // The closure of `g` is no closure of `h`, asked before or after.
  EXPECT_FALSE(binds(h, ofG));
  // Asked again after the refusal of `h`, to show that a refusal is not held against `g` either.
  EXPECT_TRUE(binds(g, ofG));
  // A flag remembered for this pair would be wrong for `h`: its type is the same as that of `g`,
  // so the pair would be the same and `h` would be accepted as well.
  EXPECT_FALSE(session.getPairFlag(type.getAsOpaquePointer(),
                                   ofG.getAsOpaquePointer()));
  // The struct of the right shape without the closure flag is only a
  // candidate for its constructors, and it has none.
  EXPECT_FALSE(binds(g, structType("Plain")));
}

TEST_F(ClosureStructArgumentTest, ConversionConstructsTheStructWithoutArguments) {
  ParserSession &session = *source.session;
  DeclResolver &resolver = session.getDeclResolver();
  // `Fixed[f: def(x: i32)]` gets its constructor without arguments.
  mlir::OwningOpRef<mlir::ModuleOp> members =
      mlir::parseSourceString<mlir::ModuleOp>(
          R"mlir(
            lit.fn @"__init__()"[mut "self`"](?, %self: !lit.ref<!lit.struct<@Fixed<:!lit.generator<[1]("x": !lit.ref<i32, imm *[0,0]> read_mem) -> !zado.none> *"f`1">>, mut *"self`"> byref_result) -> !zado.none attributes {isStatic, sourceName = "__init__", specialFnKind = 2 : i8} {
              lit.end_fn
            }
          )mlir",
          &source.context);
  // The constructor is parsed in a module of its own and then moved into the struct, so the parse
  // has to succeed before its first operation is taken.
  ASSERT_TRUE(members);
  auto decl = llvm::cast<LIT::StructDeclOp>(module->lookupSymbol("Fixed"));
  mlir::Operation *init = &members->getBody()->front();
  // Appends the constructor to the struct's body. The operation now belongs to that body and no
  // longer to `members`, so it stays alive when `members` is destroyed.
  init->moveBefore(&decl.getFields().front(), decl.getFields().front().end());
  DeclNode *structNode =
      lookupDeclBySymbol(LIT::getQualifiedSymbolRef(decl), session);
  ASSERT_TRUE(structNode);
  // Moving the operation does not make it known to the resolver. It is registered under the source
  // name `__init__`, which differs from its symbol `__init__()`, as a child of the struct's node.
  resolver.createResolvedDecl(
      init, {}, mlir::StringAttr::get(&source.context, "__init__"),
      source.find("f"), structNode);

  DeclNode *owner =
      resolver.createResolvedDecl(nullptr, {}, {}, source.find("f"), nullptr);
  // Receives the emitted operations. Unlike the failing conversions elsewhere, this one succeeds
  // by calling a constructor, so the emitter needs a builder with a place to insert.
  mlir::OwningOpRef<mlir::ModuleOp> body =
      mlir::ModuleOp::create(mlir::UnknownLoc::get(&source.context));
  ExprEmitter emitter(owner, mlir::OpBuilder::atBlockEnd(body->getBody()));
  llvm::SMLoc at = source.find("x");
  // The function has no parameters of its own, so it matches `Fixed`, whose sole parameter is the
  // function.
  mlir::TypedAttr g = function(
      R"(!lit.generator<[1]("x": !lit.ref<i32, imm *[0,0]> read_mem) -> !zado.none>)");
  SyntheticExpr node(UValue::param(g), LocRange(at, at));
  LValue dest(ExprContextKind::InVarInitializer);
  // The function is passed on in the type, as the argument of `Fixed`, and not as an operand; the
  // constructor takes nothing but the place for its result.
  UValue converted = emitValueConversion(emitter, UValue::param(g), &node,
                                         decl.getStructType({g}), dest);
  // Prints what was reported before the result is checked, so a failed conversion shows its
  // reason.
  for (const std::string &line : source.diagnostics)
    ADD_FAILURE() << line;
  EXPECT_TRUE(converted);
  std::string text;
  llvm::raw_string_ostream os(text);
  body->print(os);
  // A non-null result alone would not show how the struct was made, so the printed module is
  // searched for the constructor's symbol.
  EXPECT_NE(text.find("@Fixed::@\"__init__()\""), std::string::npos) << text;
}

} // namespace
