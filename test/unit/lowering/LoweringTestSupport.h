//===- LoweringTestSupport.h - A context for the lowering tests -*- C++ -*-===//
//
// The lowering unit tests write types, attributes and targets in MLIR text
// and compare results by their printed form.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_UNIT_LOWERING_LOWERINGTESTSUPPORT_H
#define ZELK_TEST_UNIT_LOWERING_LOWERINGTESTSUPPORT_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/IR/MLIRContext.h"

#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

#include <string>

namespace V::testing {

class LoweringTest : public ::testing::Test {
public:
  LoweringTest() {
    mlir::DialectRegistry registry;
    registerCompilerDialects(registry);
    context.appendDialectRegistry(registry);
    context.loadAllAvailableDialects();
  }

  mlir::Attribute attr(llvm::StringRef text) {
    mlir::Attribute parsed = mlir::parseAttribute(text, &context);
    EXPECT_TRUE(parsed) << "cannot read " << text.str();
    return parsed;
  }
  mlir::Type type(llvm::StringRef text) {
    mlir::Type parsed = mlir::parseType(text, &context);
    EXPECT_TRUE(parsed) << "cannot read " << text.str();
    return parsed;
  }
  /// A target of \p triple with the given data layout and, when not
  /// negative, index bit width.
  TargetInfoAttr target(llvm::StringRef triple = "x86_64-unknown-linux-gnu",
                        llvm::StringRef layout = "", int indexWidth = -1,
                        llvm::StringRef arch = "x86-64",
                        llvm::StringRef tuneCPU = "") {
    std::string text = llvm::formatv(
        "#V.target<triple = \"{0}\", arch = \"{1}\", features = \"+sse\", "
        "data_layout = \"{2}\", simd_bit_width = 256",
        triple, arch, layout);
    if (indexWidth >= 0)
      text += llvm::formatv(", index_bit_width = {0}", indexWidth).str();
    if (!tuneCPU.empty())
      text += llvm::formatv(", tune_cpu = \"{0}\"", tuneCPU).str();
    text += ">";
    return llvm::cast<TargetInfoAttr>(attr(text));
  }
  /// The printed form of a type or attribute, or "null".
  template <typename T> static std::string str(T value) {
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

#endif // ZELK_TEST_UNIT_LOWERING_LOWERINGTESTSUPPORT_H
