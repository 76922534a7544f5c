//===- SignatureSyntaxTest.cpp - Signatures of generators -----------------===//
//
// What the text of the shared signature syntax cannot show: the front-end
// form of a built generator with argument metadata, and the comparison of a
// generator use with its callee. The syntax itself is tested by lit files
// over the test dialect.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Each test runs on a new fixture object and so on its own context. Types and attributes are
// uniqued inside that context, which is why no test sees what another has built.
class ZADOSignatureSyntaxTest : public ::testing::Test {
protected:
  // MLIR refuses to build a type or attribute whose dialect is not loaded, so loading comes before
  // everything else.
  ZADOSignatureSyntaxTest() { context.loadDialect<ZADODialect>(); }

  MLIRContext context;
};

TEST_F(ZADOSignatureSyntaxTest, AGeneratorWithAPogListPrintsInTheFrontEndForm) {
  Builder builder(&context);
  auto pog = PogMetadataAttr::get(&context, builder.getStringAttr("N"),
                                  PassingKind::inferred,
                                  VariadicKind::not_vararg, {}, {});
  // The 9 is the convention a list without a variadic pack carries; the pog list rules reject
  // other values when there is no pack.
  auto pogs = PogListAttr::get(&context, {pog}, {}, 9);
  Type generator = GeneratorType::get(&context, {builder.getIndexType()},
                                      builder.getI32Type(), pogs);
  std::string text;
  // The comparison reads the string without a flush, so it relies on the stream writing straight
  // through.
  llvm::raw_string_ostream os(text);
  generator.print(os);
  EXPECT_EQ(text, "!zado.generator<!lit.generator<<\"N\": index, +>i32>>");
}

TEST_F(ZADOSignatureSyntaxTest, GeneratorsMatchOnInputsThenOnFunctions) {
  Builder builder(&context);
  // Only the result varies between the functions built here, so two that differ can differ in
  // nothing else.
  auto func = [&](Type result) {
    return FuncType::get(
        builder.getFunctionType({builder.getI32Type()}, {result}), {0},
        FuncTypeFlags::None);
  };
  auto generator = [&](Type input, Type result) {
    return GeneratorType::get(&context, {input}, func(result), {});
  };
  Location loc = UnknownLoc::get(&context);
  std::string message;
  // The guard keeps the first diagnostic and drops those that follow it. Returning success marks
  // each one as handled, so none goes on to another handler.
  ScopedDiagnosticHandler handler(&context, [&](Diagnostic &diagnostic) {
    if (message.empty())
      message = diagnostic.str();
    return success();
  });
  Type index = builder.getIndexType(), i32 = builder.getI32Type();
  EXPECT_TRUE(checkGeneratorsMatch(generator(index, i32), generator(index, i32),
                                   "symbol use", loc, "f", loc));
  EXPECT_TRUE(message.empty()) << message;
  EXPECT_FALSE(checkGeneratorsMatch(generator(i32, i32), generator(index, i32),
                                    "symbol use", loc, "f", loc));
  EXPECT_NE(message.find("input parameter"), std::string::npos) << message;
  // Without this reset the guard in the handler would keep the earlier text, and the search below
  // would read a stale message.
  message.clear();
  // The inputs agree here, so the comparison moves on to the functions, which differ in i32
  // against i64 as result.
  EXPECT_FALSE(checkGeneratorsMatch(generator(index, i32),
                                    generator(index, builder.getI64Type()),
                                    "symbol use", loc, "f", loc));
  EXPECT_NE(message.find("result"), std::string::npos) << message;
}

} // namespace
