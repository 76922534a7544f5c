//===- SymbolQueriesTest.cpp - Parameter texts and decorator lookup -------===//
//
// How elaboration errors show parameter values at each verbosity, and which
// decorators match a qualified name.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSymbolQueries.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOSymbolQueriesTest : public ::testing::Test {
protected:
  ZADOSymbolQueriesTest() { context.loadDialect<ZADODialect>(); }

  ParamDeclAttr decl(StringRef name) {
    return ParamDeclAttr::get(&context, StringAttr::get(&context, name),
                              IndexType::get(&context));
  }
  TypedAttr symbolConstant(StringRef root, ArrayRef<StringRef> nested) {
    SmallVector<FlatSymbolRefAttr> refs;
    for (StringRef name : nested)
      refs.push_back(FlatSymbolRefAttr::get(&context, name));
    auto funcType = FuncType::get(
        FunctionType::get(&context, {}, {IndexType::get(&context)}), {}, 0);
    auto type = llvm::cast<FuncTypeGeneratorType>(
        GeneratorType::get(&context, {}, funcType, {}));
    return SymbolConstantAttr::get(
        &context, SymbolRefAttr::get(&context, root, refs), {}, type);
  }

  MLIRContext context;
};

TEST_F(ZADOSymbolQueriesTest, ParameterValuesByVerbosity) {
  Type index = IndexType::get(&context);
  auto n = IntegerAttr::get(index, 4);
  auto s = StringAttr::get("ab", StringType::get(&context));
  EXPECT_EQ(formatParameterValues({decl("n"), decl("s")}, {n, s}, 1),
            "(\"n\": 4, \"s\": ab)");
  EXPECT_EQ(formatParameterValues({decl("n")}, {n}, 0), "");
  EXPECT_EQ(formatParameterValues({}, {}, 2), "");

  auto type = TypeParamAttr::get(&context, index, index, TypeType::get(&context));
  EXPECT_EQ(formatParameterValues({decl("T")}, {type}, 1), "(...)");
  EXPECT_NE(formatParameterValues({decl("T")}, {type}, 2).find("\"T\": #zado.type"),
            std::string::npos);

  auto negative = IntegerAttr::get(IntegerType::get(&context, 8,
                                                    IntegerType::Unsigned),
                                   APInt(8, 0xFF));
  auto flag = IntegerAttr::get(IntegerType::get(&context, 1), 1);
  auto half = FloatAttr::get(Float32Type::get(&context), 0.5);
  EXPECT_EQ(formatParameterValues({decl("u"), decl("b"), decl("f")},
                                  {negative, flag, half}, 1),
            "(\"u\": -1, \"b\": true, \"f\": 0.5)");

  SIMDType lanes = SIMDType::getForDType(&context, 2, 0x8B); // si32
  auto simd = SIMDAttr::get(&context,
                            {SIMDElementValue(APInt(32, 1), 0x8B),
                             SIMDElementValue(APInt(32, uint64_t(-2), true), 0x8B)},
                            lanes);
  EXPECT_EQ(formatParameterValues({decl("v")}, {simd}, 1), "(\"v\": [1, -2])");
}

TEST_F(ZADOSymbolQueriesTest, DecoratorsMatchByQualifiedName) {
  StringRef hidden = "std::documentation::documentation::doc_hidden";
  TypedAttr exact =
      symbolConstant("std", {"documentation", "documentation", "doc_hidden(x)"});
  EXPECT_TRUE(hasDecoratorNamed({exact}, hidden));
  // With arguments, the callee's symbol decides.
  auto applied = ParamOperatorAttr::get(&context, POC::apply, {exact},
                                        IndexType::get(&context));
  EXPECT_TRUE(hasDecoratorNamed({applied}, hidden));
  EXPECT_FALSE(hasDecoratorNamed(
      {symbolConstant("std", {"documentation", "doc_hidden"})}, hidden));
  EXPECT_FALSE(hasDecoratorNamed(
      {symbolConstant("Std", {"documentation", "documentation", "doc_hidden"})},
      hidden));
  EXPECT_FALSE(hasDecoratorNamed({}, hidden));
  EXPECT_FALSE(hasDecoratorNamed({exact}, "std"));
}

} // namespace
