//===- POPTestSupport.h - A context with the pop dialect, for tests -*- C++ -*-===//
//
// The pop unit tests write their constants and types in MLIR text and
// compare results by their printed form, which is what the folded
// constants are checked against everywhere else too.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_DIALECTS_POP_POPTESTSUPPORT_H
#define ZELK_TEST_UNIT_DIALECTS_POP_POPTESTSUPPORT_H

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/MLIRContext.h"

#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace V::testing {

class POPTest : public ::testing::Test {
public:
  POPTest() {
    context.loadDialect<VDialect, InterpreterDialect, ZADO::ZADODialect,
                        ZADO::POP::POPDialect>();
  }

  mlir::Attribute attr(llvm::StringRef text) {
    mlir::Attribute parsed = mlir::parseAttribute(text, &context);
    EXPECT_TRUE(parsed) << "cannot read " << text.str();
    return parsed;
  }
  mlir::TypedAttr typed(llvm::StringRef text) {
    return llvm::cast<mlir::TypedAttr>(attr(text));
  }
  mlir::Type type(llvm::StringRef text) {
    mlir::Type parsed = mlir::parseType(text, &context);
    EXPECT_TRUE(parsed) << "cannot read " << text.str();
    return parsed;
  }
  /// The printed form of an attribute, or "null".
  static std::string str(mlir::Attribute value) {
    if (!value)
      return "null";
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    return text;
  }

  mlir::MLIRContext context;
};

} // namespace V::testing

#endif // ZELK_TEST_UNIT_DIALECTS_POP_POPTESTSUPPORT_H
