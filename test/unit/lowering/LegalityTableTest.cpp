//===- LegalityTableTest.cpp - Per-operation legality of the lowerings ----===//
//
// The LLVM lowerings give every operation of a dialect they take whole its
// own legality entry, so a conversion's queries find it without the
// dialect's name. An operation left out only costs speed, which no output
// shows: here every registered operation of each dialect must be declared,
// in a context the driver's way (the compiler's dialects loaded) and in one
// with every available dialect loaded.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/ir/SelectiveConversion.h"

#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Transforms/DialectConversion.h"

#include <gtest/gtest.h>

using namespace mlir;

namespace {

TEST(LegalityTable, DeclaresEveryOperationOfTheDialect) {
  using Action = ConversionTarget::LegalizationAction;
  for (bool loadAll : {false, true}) {
    MLIRContext context;
    DialectRegistry registry;
    V::registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    if (loadAll)
      context.loadAllAvailableDialects();
    else
      V::loadCompilerDialects(context);
    for (StringRef dialect : {"index", "debuginfo", "llvm", "pop", "zado"}) {
      for (bool legal : {true, false}) {
        ConversionTarget target(context);
        V::declareDialectOperations(target, &context, dialect, legal);
        size_t operations = 0;
        for (RegisteredOperationName name : context.getRegisteredOperations()) {
          if (name.getDialectNamespace() != dialect)
            continue;
          ++operations;
          EXPECT_EQ(target.getOpAction(name),
                    legal ? Action::Legal : Action::Illegal)
              << name.getStringRef().str() << (loadAll ? " (all loaded)" : "");
        }
        EXPECT_GT(operations, 0u) << dialect.str();
      }
    }
  }
}

} // namespace
