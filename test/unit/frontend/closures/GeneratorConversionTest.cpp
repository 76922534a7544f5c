//===- GeneratorConversionTest.cpp - Discharging a generator's clauses ----===//
//
// A compile-time generator that states `where` clauses becomes the same
// generator without them where the clauses hold; where they do not, the
// value is not converted.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/LValue.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

struct GeneratorConversionTest : SourceFixture, ::testing::Test {
  GeneratorConversionTest() : SourceFixture("def f():\n    g\n") {
    V::loadCompilerDialects(context);
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file =
        createFileModule(builder, builder.getUnknownLoc(), "m");
    root = session->getDeclResolver().createResolvedDecl(
        file, {}, {}, llvm::SMLoc(), nullptr);
  }

  mlir::Type index() { return builder.getIndexType(); }
  /// A generator over one index whose body is 3 and which states \p clauses.
  mlir::TypedAttr generator(llvm::ArrayRef<unsigned> clauses) {
    llvm::SmallVector<ConstraintAttr> constraints;
    for (unsigned truth : clauses)
      constraints.push_back(
          ConstraintAttr::get(&context, SIMDAttr::getScalar(&context, truth),
                              builder.getUnknownLoc()));
    PogListAttr pogs = PogListAttr::get(
        &context, {}, constraints,
        PogListAttr::getEmpty(&context).getConvention());
    return GeneratorAttr::get(&context, builder.getIndexAttr(3), {index()},
                              pogs);
  }

  mlir::OpBuilder builder{&context};
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *root;
  DeclRefExpr use{llvm::StringRef(find("g").getPointer(), 1), false};
};

TEST_F(GeneratorConversionTest, ClausesAreDischargedOnlyWhereTheyHold) {
  ExprEmitter emitter = ExprEmitter::withoutBuilder(
      root, ExprContextKind::InTypeSpecification);
  mlir::Type target = generator({}).getType();

  LValue held = LValue::expectedType(target, ExprContextKind::InTypeSpecification);
  UValue converted = emitValueConversion(
      emitter, UValue::param(generator({1, 1})), &use, target, held);
  ASSERT_TRUE(converted.is(UValue::Param));
  ASSERT_TRUE(converted.getAttr());
  EXPECT_TRUE(typesAreEquivalent(converted.getAttr().getType(), target));
  EXPECT_TRUE(diagnostics.empty());

  // One false clause: no conversion rule applies, and the value is left
  // unconverted with an error.
  LValue refuted =
      LValue::expectedType(target, ExprContextKind::InTypeSpecification);
  UValue failed = emitValueConversion(
      emitter, UValue::param(generator({1, 0})), &use, target, refuted);
  EXPECT_FALSE(failed.is(UValue::Param) && failed.getAttr());
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_NE(diagnostics[0].find("error: cannot implicitly convert"),
            std::string::npos);
}

} // namespace
