//===- OpInterfacesTest.cpp - What zado operations answer their interfaces ===//
//
// The answers the function symbols and the parameter operations give
// through the zado operation interfaces, where text alone cannot show them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOOpInterfacesTest : public ::testing::Test {
protected:
  ZADOOpInterfacesTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
  }

  /// Parses `text` as a module and gives its symbol `name`.
  Operation *parse(StringRef text, StringRef name) {
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return module ? SymbolTable::lookupSymbolIn(*module, name) : nullptr;
  }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
};

TEST_F(ZADOOpInterfacesTest, FunctionSymbols) {
  Operation *generator = parse(R"mlir(
    zado.generator @g<N>(%a: i32) -> i32 no_inline
        decorators <N> attributes {linkageName = #zado.linkage_name<"g_impl" : !zado.string, true>} {
      "test.ret"(%a) : (i32) -> ()
    }
  )mlir", "g");
  ASSERT_TRUE(generator);
  auto decl = cast<DeclInterface>(generator);
  ASSERT_EQ(decl.getParamDecls().size(), 1u);
  EXPECT_EQ(decl.getParamDeclsVector().front().getName().getValue(), "N");
  EXPECT_FALSE(decl.isRegionIsolated(0));
  EXPECT_FALSE(decl.setRegionIsolated(0));
  auto func = cast<FuncInterface>(generator);
  EXPECT_EQ(func.getInlineLevel(), InlineLevel::no_inline);
  EXPECT_EQ(func.getDecorators().size(), 1u);
  EXPECT_EQ(func.getFunctionType().getNumInputs(), 1u);
  EXPECT_EQ(func.getFuncTypeGenerator().getInputParams().size(), 1u);
  EXPECT_EQ(cast<FunctionLike>(generator).getResultTypes().size(), 1u);
  EXPECT_EQ(cast<FunctionLike>(generator).getCallableRegion(),
            &generator->getRegion(0));
  EXPECT_EQ(&cast<GeneratorOpInterface>(generator).getBodyRegion(),
            &generator->getRegion(0));
  auto exported = cast<ExportInterface>(generator);
  EXPECT_EQ(exported.getEffectiveLinkageName().getValue(), "g_impl");
  EXPECT_EQ(exported.getExportKind(), ExportKind::not_exported);
  exported.setExportKind(ExportKind::exported);
  EXPECT_EQ(cast<GeneratorOp>(generator).getExportKind(), ExportKind::exported);
  // A generator is no instance, no call and no struct declaration.
  EXPECT_FALSE(isa<InstantiatedOpInterface>(generator));
  EXPECT_FALSE(isa<ZADOCallOpInterface>(generator));
  EXPECT_FALSE(isa<StructDeclInterface>(generator));
}

TEST_F(ZADOOpInterfacesTest, EffectiveLinkageNames) {
  struct Case {
    const char *text;
    const char *expected; // null: no name yet
  };
  const Case cases[] = {
      // Without a linkage name the symbol name is emitted.
      {"zado.func @f() { \"test.t\"() : () -> () }", "f"},
      // A linkage name still written as an expression has no name yet.
      {"zado.func @f() attributes {linkageName = "
       "#zado.linkage_name<#zado.param.decl.ref<\"S\"> : !zado.string, false>} { \"test.t\"() : () -> () }",
       nullptr},
      {"zado.func @f() attributes {linkageName = "
       "#zado.linkage_name<\"x\" : !zado.string, false>} { \"test.t\"() : () -> () }",
       "x"},
      // An external generator links under its symbol name.
      {"zado.extern.generator @f()", "f"},
  };
  for (const Case &c : cases) {
    Operation *op = parse(c.text, "f");
    ASSERT_TRUE(op) << c.text;
    StringAttr name = cast<ExportInterface>(op).getEffectiveLinkageName();
    if (c.expected)
      EXPECT_EQ(name.getValue(), c.expected) << c.text;
    else
      EXPECT_FALSE(name) << c.text;
  }
}

TEST_F(ZADOOpInterfacesTest, ConcreteAndExternalFunctions) {
  Operation *func = parse(R"mlir(
    zado.func @f(%a: i32) -> i32 always_inline {
      "test.ret"(%a) : (i32) -> ()
    }
    zado.extern.generator @x<N>(i32) -> i32
  )mlir", "f");
  ASSERT_TRUE(func);
  // A concrete function declares no parameters and is an instance.
  EXPECT_TRUE(cast<DeclInterface>(func).getParamDecls().empty());
  EXPECT_EQ(&cast<InstantiatedOpInterface>(func).getBodyRegion(),
            &func->getRegion(0));
  EXPECT_FALSE(isa<GeneratorOpInterface>(func));
  EXPECT_EQ(cast<FunctionOpInterface>(func).getFunctionType(),
            FunctionType::get(&context, {IntegerType::get(&context, 32)},
                              {IntegerType::get(&context, 32)}));
  auto external = SymbolTable::lookupSymbolIn(*module, "x");
  ASSERT_TRUE(external);
  // An external generator is never inlined and has no decorators.
  EXPECT_EQ(cast<FuncInterface>(external).getInlineLevel(),
            InlineLevel::no_inline);
  EXPECT_TRUE(cast<FuncInterface>(external).getDecorators().empty());
  EXPECT_EQ(cast<DeclInterface>(external).getParamDecls().size(), 1u);
  EXPECT_FALSE(isa<FunctionLike>(external));
}

TEST_F(ZADOOpInterfacesTest, StructDeclarations) {
  Operation *generator = parse(R"mlir(
    zado.struct.generator @S<T: !zado.type> = !zado.struct_inst<"S"[T]<:!zado.type T>(x: T, y: i32, x: i64)>
    zado.struct.instance @I = !zado.struct_inst<"I"(a: i32)>
  )mlir", "S");
  ASSERT_TRUE(generator);
  auto decl = cast<StructDeclInterface>(generator);
  EXPECT_EQ(cast<DeclInterface>(generator).getParamDecls().size(), 1u);
  // The first field of a repeated name answers.
  EXPECT_EQ(decl.getFieldIndex("x"), std::optional<unsigned>(0));
  EXPECT_EQ(decl.getFieldIndex("y"), std::optional<unsigned>(1));
  EXPECT_EQ(decl.getFieldIndex("z"), std::nullopt);
  // Names compare byte for byte.
  EXPECT_EQ(decl.getFieldIndex("X"), std::nullopt);
  auto typeType = TypeType::get(&context);
  TypedAttr x = decl.getFieldTypeValue("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x.getType(), typeType);
  EXPECT_FALSE(decl.getFieldTypeValue("z"));
  SmallVector<StringAttr> names;
  decl.getFieldNames(names);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[2].getValue(), "x");
  // Values of the asked type pass unchanged; others are rebound to it.
  SmallVector<TypedAttr> values;
  decl.getFieldTypeValues(values, typeType);
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[0], x);
  values.clear();
  auto nonStruct = NonStructTypeType::get(&context);
  decl.getFieldTypeValues(values, nonStruct);
  ASSERT_EQ(values.size(), 3u);
  for (TypedAttr value : values)
    EXPECT_EQ(value.getType(), nonStruct);
  // A struct generator is never exported, whatever it is told.
  auto exported = cast<ExportInterface>(generator);
  exported.setExportKind(ExportKind::exported);
  EXPECT_EQ(exported.getExportKind(), ExportKind::not_exported);
  Operation *instance = SymbolTable::lookupSymbolIn(*module, "I");
  ASSERT_TRUE(instance);
  EXPECT_EQ(&cast<InstantiatedOpInterface>(instance).getBodyRegion(),
            &instance->getRegion(0));
  EXPECT_FALSE(isa<StructDeclInterface>(instance));
}

} // namespace
