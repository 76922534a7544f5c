//===- DialectObjectTest.cpp - The zado dialect object ---------------------===//
//
// The pretty type keyword registry, the alias of written type values, and
// the mapping between DTypes and MLIR's builtin scalar types.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/CommandLine.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADODialectObjectTest : public ::testing::Test {
protected:
  ZADODialectObjectTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<ZADODialect>();
    dialect = context.getLoadedDialect<ZADODialect>();
  }

  MLIRContext context;
  ZADODialect *dialect = nullptr;
};

TEST_F(ZADODialectObjectTest, KeywordsOfTypeClasses) {
  EXPECT_EQ(dialect->lookupPrettyTypeKeyword(TypeID::get<DTypeType>()),
            std::optional<StringRef>("dtype"));
  EXPECT_EQ(dialect->lookupPrettyTypeKeyword(TypeID::get<SIMDType>()),
            std::optional<StringRef>("simd"));
  EXPECT_EQ(dialect->lookupPrettyTypeKeyword(TypeID::get<IndexType>()),
            std::nullopt);
  // "scalar" is read only: it has a parser but prints through "simd".
  EXPECT_TRUE(dialect->lookupPrettyTypeParser("scalar"));
  EXPECT_FALSE(dialect->lookupPrettyTypeParser("origin"));
}

TEST_F(ZADODialectObjectTest, DuplicateKeywordsAreFatal) {
  // The context runs threads; the child re-runs the test from the start.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto parse = [](AsmParser &) { return Type(); };
  auto print = [](AsmPrinter &, Type) {};
  EXPECT_DEATH(dialect->registerPrettyTypeKeyword("pointer", parse),
               "duplicate pretty type keyword: pointer");
  EXPECT_DEATH(dialect->registerPrettyType("pointer2", parse,
                                           TypeID::get<DTypeType>(), print),
               "duplicate printer for: pointer2");
}

TEST_F(ZADODialectObjectTest, WrittenTypeValuesPrintThroughAnAlias) {
  Type i32 = IntegerType::get(&context, 32), i64 = IntegerType::get(&context, 64);
  Type typeType = TypeType::get(&context);
  auto print = [&](Attribute value) {
    OwningOpRef<ModuleOp> module = ModuleOp::create(UnknownLoc::get(&context));
    (*module)->setAttr("x.v", value);
    std::string text;
    llvm::raw_string_ostream os(text);
    module->print(os);
    return text;
  };
  // A value whose written form differs from it gets an alias; one written as
  // it is does not.
  Attribute written = TypeParamAttr::get(&context, i32, i64, typeType);
  Attribute plain = TypeParamAttr::get(&context, i32, i32, typeType);
  EXPECT_NE(print(written).find("#type_value = #zado.type"), std::string::npos)
      << print(written);
  EXPECT_EQ(print(plain).find("type_value"), std::string::npos) << print(plain);

  auto &option = *static_cast<llvm::cl::opt<bool> *>(
      llvm::cl::getRegisteredOptions()["zado-print-inline-type-values"]);
  option = true;
  std::string inlined = print(written);
  option = false;
  EXPECT_EQ(inlined.find("type_value"), std::string::npos) << inlined;
}

TEST(ZADOBuiltinScalarTypes, OfDTypes) {
  MLIRContext context;
  Type index = IndexType::get(&context);
  struct Case {
    uint8_t code;
    Type type;
  } cases[] = {
      {3, index},                                                // index
      {4, index},                                                // uindex
      {1, IntegerType::get(&context, 1)},                        // bool
      {0x89, IntegerType::get(&context, 16, IntegerType::Signed)},   // si16
      {0x88, IntegerType::get(&context, 16, IntegerType::Unsigned)}, // ui16
      {81, Float32Type::get(&context)},                          // f32
      {2, Type()},                                               // address
      {0, Type()},                                               // invalid
  };
  for (const Case &c : cases)
    EXPECT_EQ(getBuiltinScalarType(V::DType(c.code), &context), c.type)
        << int(c.code);
  // Index has a DType of its own here, unlike in the generic mapping.
  EXPECT_EQ(getDTypeForBuiltinType(index).dtype.code, 3);
  BuiltinDTypeInfo vector =
      getDTypeForBuiltinType(VectorType::get({2, 3}, Float32Type::get(&context)));
  EXPECT_EQ(vector.dtype.code, 81);
  EXPECT_EQ(vector.count, 6);
  EXPECT_TRUE(vector.isVector);
}

} // namespace
