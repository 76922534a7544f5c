//===- ElaboratorTypesTest.cpp - Function values passed under another type -===//
//
// A function value may stand for a function-typed parameter whose type
// differs from the function's only in how its arguments are named.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class FunctionTypeServesAsTest : public ::testing::Test {
protected:
  FunctionTypeServesAsTest() { context.loadDialect<ZADODialect>(); }

  /// `(index) -> index` whose one argument is described by (name, kind,
  /// variadic kind), over \p argument.
  FuncType function(StringRef name, PassingKind kind,
                    VariadicKind variadic = VariadicKind::not_vararg,
                    Type argument = {}) {
    Builder b(&context);
    if (!argument)
      argument = b.getIndexType();
    auto pog = PogMetadataAttr::get(&context, b.getStringAttr(name), kind, variadic,
                                    TypedAttr(), {});
    auto pogs = PogListAttr::get(&context, {pog}, {}, 9);
    return FuncType::get(b.getFunctionType({argument}, {b.getIndexType()}), {0}, 0,
                         FnMetadataAttrInterface(), pogs);
  }

  MLIRContext context;
};

TEST_F(FunctionTypeServesAsTest, OnlyArgumentNamesAndPositionalUseMayDiffer) {
  Builder b(&context);
  FuncType named = function("x", PassingKind::pos_or_kw);
  struct Case {
    const char *what;
    FuncType target;
    bool serves;
  };
  const Case cases[] = {
      {"the same type", named, true},
      {"another name", function("y", PassingKind::pos_or_kw), true},
      {"an unnamed positional argument", function("", PassingKind::pos), true},
      {"a keyword-only argument", function("x", PassingKind::kw), false},
      {"a variadic argument",
       function("x", PassingKind::pos_or_kw, VariadicKind::pos_vararg), false},
      {"another argument type",
       function("x", PassingKind::pos_or_kw, VariadicKind::not_vararg, b.getI32Type()),
       false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(functionTypeServesAs(named, c.target), c.serves) << c.what;
  // A positional-only argument cannot be passed by keyword, so it does not
  // serve where one that may be is expected.
  EXPECT_FALSE(functionTypeServesAs(function("", PassingKind::pos), named));
}

TEST_F(FunctionTypeServesAsTest, LooksThroughGenerators) {
  auto generatorOf = [&](FuncType type) {
    return GeneratorType::get(&context, {}, type, PogListAttr());
  };
  EXPECT_TRUE(functionTypeServesAs(generatorOf(function("x", PassingKind::pos_or_kw)),
                                   generatorOf(function("", PassingKind::pos))));
  EXPECT_FALSE(functionTypeServesAs(generatorOf(function("x", PassingKind::pos_or_kw)),
                                    generatorOf(function("x", PassingKind::kw))));
  EXPECT_FALSE(functionTypeServesAs(generatorOf(function("x", PassingKind::pos_or_kw)),
                                    function("x", PassingKind::pos_or_kw)));
}

} // namespace
