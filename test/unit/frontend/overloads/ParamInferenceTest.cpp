// The state shared by every parameter inference: binding a value checks the
// parameter's constraints (an unbound value skips them), a value of another
// type is seen through the declared type, and of several failures only the
// last one is reported.

#include "FrontendTestSupport.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/overloads/ParamInference.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;

namespace {

class TestInference : public ParamInferenceState {
public:
  using ParamInferenceState::ParamInferenceState;
  bool isExplicitlyUnbound(unsigned) const override { return false; }
};

class ParamInferenceTest : public ::testing::Test {
protected:
  ParamInferenceTest() : fixture("first second\n") {
    loadCompilerDialects(fixture.context);
    ctx = &fixture.context;
  }

  mlir::Type index() { return mlir::IndexType::get(ctx); }

  /// One parameter of type `index` whose constraint is \p proposition.
  PogListAttr constrained(mlir::TypedAttr proposition) {
    auto constraint =
        ConstraintAttr::get(ctx, proposition, mlir::UnknownLoc::get(ctx));
    auto pog = PogMetadataAttr::get(ctx, mlir::StringAttr::get(ctx, "n"),
                                    PassingKind::pos, VariadicKind::not_vararg,
                                    {}, llvm::ArrayRef(constraint));
    return PogListAttr::get(ctx, llvm::ArrayRef(pog), {},
                            PogListAttr::getEmpty(ctx).getConvention());
  }

  test::SourceFixture fixture;
  mlir::MLIRContext *ctx;
};

TEST_F(ParamInferenceTest, ConstraintsAreCheckedForBoundValuesOnly) {
  mlir::Type types[] = {index()};
  mlir::TypedAttr refuted =
      SIMDAttr::getScalarInt(false, SIMDType::getScalarBool(ctx));
  TestInference state(nullptr, *fixture.session, types, constrained(refuted),
                      llvm::SMLoc(), /*quiet=*/true);
  // An unbound value is not checked against the constraint.
  EXPECT_TRUE(state.bindParam(0, UnboundAttr::get(ctx, index()), false));
  EXPECT_TRUE(llvm::isa<UnboundAttr>(state.getBinding(0)));
  // A known one is, and the constraint refuses it.
  EXPECT_FALSE(
      state.bindParam(0, mlir::IntegerAttr::get(index(), 3), false));
}

TEST_F(ParamInferenceTest, AValueOfAnotherTypeIsSeenThroughTheDeclaredOne) {
  mlir::Type types[] = {index()};
  TestInference state(nullptr, *fixture.session, types, PogListAttr(),
                      llvm::SMLoc(), /*quiet=*/true);
  mlir::TypedAttr value =
      mlir::IntegerAttr::get(mlir::IntegerType::get(ctx, 64), 7);
  EXPECT_TRUE(state.bindParam(0, value, false));
  EXPECT_EQ(state.getBinding(0).getType(), index());
  // Rebinding replaces the value.
  EXPECT_TRUE(state.bindParam(0, mlir::IntegerAttr::get(index(), 8), false));
  EXPECT_EQ(state.getBinding(0), mlir::IntegerAttr::get(index(), 8));
}

TEST_F(ParamInferenceTest, OnlyTheLastFailureIsReported) {
  mlir::Type types[] = {index()};
  {
    TestInference state(nullptr, *fixture.session, types, PogListAttr(),
                        fixture.find("first"), /*quiet=*/false);
    state.emitError() << "the first failure";
    state.emitError(fixture.find("second")) << "the second failure";
    EXPECT_TRUE(state.hasPendingDiagnostic());
  }
  ASSERT_EQ(fixture.diagnostics.size(), 1u);
  EXPECT_EQ(fixture.diagnostics.front(), "1:7: error: the second failure");

  // A quiet state reports nothing.
  fixture.diagnostics.clear();
  {
    TestInference state(nullptr, *fixture.session, types, PogListAttr(),
                        fixture.find("first"), /*quiet=*/true);
    state.emitError() << "dropped";
  }
  EXPECT_TRUE(fixture.diagnostics.empty());
}

} // namespace
