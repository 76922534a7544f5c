//===- LITTestBase.h - A context with the lit dialect for unit tests -*- C++ -*-===//
//
// Values are written in their textual form, which is shorter and clearer
// than chains of builders.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_DIALECTS_LIT_LITTESTBASE_H
#define ZELK_TEST_UNIT_DIALECTS_LIT_LITTESTBASE_H

#include "ZADO/dialects/lit/LITDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

namespace zelk_test {

class LITTestBase : public ::testing::Test {
protected:
  LITTestBase() { context.loadDialect<V::ZADO::LIT::LITDialect>(); }

  template <typename T = mlir::TypedAttr>
  T attr(llvm::StringRef text) {
    auto result = llvm::dyn_cast_or_null<T>(mlir::parseAttribute(text, &context));
    EXPECT_TRUE(result) << text.str();
    return result;
  }
  template <typename T = mlir::Type>
  T type(llvm::StringRef text) {
    auto result = llvm::dyn_cast_or_null<T>(mlir::parseType(text, &context));
    EXPECT_TRUE(result) << text.str();
    return result;
  }
  std::string str(mlir::Attribute value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    return text;
  }
  std::string str(mlir::Type value) {
    std::string text;
    llvm::raw_string_ostream os(text);
    value.print(os);
    return text;
  }

  mlir::MLIRContext context;
};

} // namespace zelk_test

#endif // ZELK_TEST_UNIT_DIALECTS_LIT_LITTESTBASE_H
