//===- SourceDefinesTest.cpp - Defines of the compilation options ---------===//

#include "ZADO/tools/zelk/SourceDefines.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;

TEST(SourceDefines, OptionsAndUserDefines) {
  mlir::MLIRContext context;
  // The dialect has to be loaded first, since MLIR cannot create its attributes, such as EnvAttr,
  // in a context that does not know it.
  context.getOrLoadDialect<ZADO::ZADODialect>();
  CompilationOptions options = CompilationOptions::getHostDefaults("");
  options.debugLevel = DebugLevel::Full;
  options.optimizationLevel = 2;

  ErrorOr<ZADO::EnvAttr> env = getSourceDefines(options, &context, {"foo=42", "flag"});
  ASSERT_FALSE(env.isError()) << env.getMessage().str();
  mlir::DictionaryAttr defines = env->getValues();
  // Three defines come from the options and two, foo and flag, from the user. __SANITIZE_ADDRESS
  // is among them although this test selects no sanitizer.
  EXPECT_EQ(defines.size(), 5u);
  EXPECT_TRUE(defines.get("__DEBUG_LEVEL"));
  EXPECT_TRUE(defines.get("__OPTIMIZATION_LEVEL"));
  EXPECT_TRUE(defines.get("__SANITIZE_ADDRESS"));
  // A define without "=" carries no value and is stored as a unit attribute.
  EXPECT_TRUE(mlir::isa<mlir::UnitAttr>(defines.get("flag")));

  // Without debug info there is no __DEBUG_LEVEL.
  options.debugLevel = DebugLevel::None;
  env = getSourceDefines(options, &context, {});
  ASSERT_FALSE(env.isError());
  EXPECT_FALSE(env->getValues().get("__DEBUG_LEVEL"));

  // A user define of an option's name is defined twice.
  ErrorOr<ZADO::EnvAttr> twice =
      getSourceDefines(options, &context, {"__OPTIMIZATION_LEVEL=0"});
  // The value given plays no part: the clash of names is an error, not an override.
  ASSERT_TRUE(twice.isError());
  EXPECT_EQ(twice.getMessage(), "'__OPTIMIZATION_LEVEL' was defined more than once");
}
