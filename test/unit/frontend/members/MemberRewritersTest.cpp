//===- MemberRewritersTest.cpp - Rewrites for compiler-written members ----===//
//
// Which references each rewriter replaces, at which depth, and that the
// walk keeps unchanged types identical.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/MLIRContext.h"
#include "gtest/gtest.h"

using namespace mlir;
using namespace V::ZADO;

namespace {

class MemberRewritersTest : public ::testing::Test {
protected:
  MemberRewritersTest() { V::loadCompilerDialects(context); }
  Type index() { return IndexType::get(&context); }
  LIT::OriginType origin() { return LIT::OriginType::get(&context, true); }
  TypedAttr implicitOrigin(uint64_t depth, uint64_t idx) {
    return LIT::ImplicitOriginRefAttr::get(&context, depth, idx, origin());
  }
  TypedAttr ref(uint64_t depth, uint64_t idx) {
    return ParamIndexRefAttr::get(&context, depth, idx, index());
  }
  StringAttr name(StringRef text) { return StringAttr::get(&context, text); }
  /// A generator literal: its body stands one parameter scope deeper.
  Attribute nested(Attribute body) {
    return GeneratorAttr::get(&context, cast<TypedAttr>(body), {index()}, {});
  }
  /// A generator of a reference whose origin is \p origin: the origin
  /// stands one parameter scope deeper.
  Type nestedRef(TypedAttr origin) {
    return GeneratorType::get(
        &context, {index()},
        LIT::RefType::get(IntegerType::get(&context, 32), origin, nullptr),
        PogListAttr());
  }
  Attribute list(ArrayRef<Attribute> elements) {
    return ArrayAttr::get(&context, elements);
  }

  MLIRContext context;
};

TEST_F(MemberRewritersTest, ImplicitOriginsGetOneNamedParameterEach) {
  ImplicitOriginNamer namer;
  TypedAttr first = implicitOrigin(0, 3), second = implicitOrigin(0, 1);
  Attribute rewritten =
      namer.substituteAttr(list({first, second, first}), 0);
  auto zero = ParamDeclRefAttr::get(&context, name("0_unnamed`"), origin());
  auto one = ParamDeclRefAttr::get(&context, name("1_unnamed`"), origin());
  EXPECT_EQ(rewritten, list({zero, one, zero}));
  ASSERT_EQ(namer.getOriginDecls().size(), 2u);
  EXPECT_EQ(namer.getOriginDecls()[0],
            ParamDeclAttr::get(&context, name("0_unnamed`"), origin()));
  // Inside a nested scope only the outer scope's origins (one level up) are
  // named; the nested scope's own stay, and the names go on counting.
  EXPECT_EQ(namer.substituteType(nestedRef(implicitOrigin(0, 0)), 0),
            nestedRef(implicitOrigin(0, 0)));
  EXPECT_EQ(namer.substituteType(nestedRef(implicitOrigin(1, 7)), 0),
            nestedRef(ParamDeclRefAttr::get(&context, name("2_unnamed`"),
                                            origin())));
  // Nothing to name: the same object comes back.
  Attribute plain = list({ref(0, 0)});
  EXPECT_EQ(namer.substituteAttr(plain, 0), plain);
}

TEST_F(MemberRewritersTest, PositionalReferencesAreNamedFromTheList) {
  auto t = ParamDeclAttr::get(&context, name("T"), index());
  IndexRefNamer namer({t, ParamDeclAttr()});
  EXPECT_EQ(namer.substituteAttr(ref(0, 0), 0),
            ParamDeclRefAttr::get(&context, name("T"), index()));
  // A null entry and an index past the list stay positional.
  EXPECT_EQ(namer.substituteAttr(ref(0, 1), 0), ref(0, 1));
  EXPECT_EQ(namer.substituteAttr(ref(0, 5), 0), ref(0, 5));
  EXPECT_EQ(namer.substituteAttr(nested(ref(1, 0)), 0),
            nested(ParamDeclRefAttr::get(&context, name("T"), index())));
  EXPECT_EQ(namer.substituteAttr(nested(ref(0, 0)), 0), nested(ref(0, 0)));
}

TEST_F(MemberRewritersTest, SelfIsTheFirstParameterOneScopeOut) {
  auto self = ParamDeclRefAttr::get(&context, name("List"), index());
  SelfParamSubstituter substituter(self);
  // The walk starts inside the method's scope (depth 1): Self is (0, 0)
  // there and (1, 0) one scope further in.
  EXPECT_EQ(substituter.substituteAttr(ref(0, 0), 1), self);
  EXPECT_EQ(substituter.substituteAttr(nested(ref(1, 0)), 1), nested(self));
  EXPECT_EQ(substituter.substituteAttr(ref(0, 1), 1), ref(0, 1));
  EXPECT_EQ(substituter.substituteAttr(nested(ref(0, 0)), 1),
            nested(ref(0, 0)));
  // Without a value nothing is replaced.
  SelfParamSubstituter none{TypedAttr()};
  EXPECT_EQ(none.substituteAttr(ref(0, 0), 1), ref(0, 0));
}

} // namespace
