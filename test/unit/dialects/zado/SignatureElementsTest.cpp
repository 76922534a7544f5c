//===- SignatureElementsTest.cpp - Markers and the front-end generator form ===//
//
// What the text of signature lists cannot show: the marker printer's options
// and the front-end form of built generators with argument metadata. The
// lists themselves are tested by lit files over the test dialect.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSignatureElements.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/raw_ostream.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

class ZADOSignatureElementsTest : public ::testing::Test {
protected:
  ZADOSignatureElementsTest() { context.loadDialect<ZADODialect>(); }

  MLIRContext context;
};

// The marker printer of source declarations: `/` ends the positional-only
// parameters, `//` the inferred ones, and a lone positional-only first
// parameter may go unmarked.
TEST_F(ZADOSignatureElementsTest, MarkerPrinterOptions) {
  auto print = [](std::vector<PassingKind> kinds, bool omit) {
    std::string text;
    llvm::raw_string_ostream os(text);
    SignatureMarkerPrinter markers = SignatureMarkerPrinter::init(
        os, kinds.size(), [&](unsigned i) { return kinds[i]; }, omit, "/",
        "//");
    for (unsigned i = 0; i < kinds.size(); ++i) {
      if (i)
        os << ", ";
      markers.beforeElement(i);
      os << char('a' + i);
      markers.afterElement(i);
    }
    return text;
  };
  using K = PassingKind;
  EXPECT_EQ(print({K::inferred, K::pos, K::pos_or_kw}, false),
            "a, //, b, /, c");
  EXPECT_EQ(print({K::pos}, false), "a, /");
  EXPECT_EQ(print({K::pos}, true), "a");
  EXPECT_EQ(print({K::pos, K::kw}, true), "a, *, b");
  EXPECT_EQ(print({K::pos, K::pos}, true), "a, b, /");
  EXPECT_EQ(print({K::pos_or_kw, K::kw, K::implicit}, false),
            "a, *, b, ?, c");
  EXPECT_EQ(print({}, false), "");
}

/// Function metadata that writes its function types in a syntax of its own.
struct NamedMetadata
    : public FnMetadataAttrInterface::ExternalModel<NamedMetadata, UnitAttr> {
  void printSignature(Attribute, AsmPrinter &printer, Type) const {
    printer << "metadata signature";
  }
};

// A generator with argument metadata prints in the front end's form.
TEST_F(ZADOSignatureElementsTest, GeneratorWithPogListPrintsLitForm) {
  auto pogs = cast<PogListAttr>(
      parseAttribute("#zado.pog_list<[<\"n\", pos, not_vararg>]>", &context));
  Builder builder(&context);
  auto print = [](Type type) {
    std::string text;
    llvm::raw_string_ostream os(text);
    type.print(os);
    return text;
  };
  auto generator = GeneratorType::get(&context, {builder.getIndexType()},
                                      builder.getI32Type(), pogs);
  EXPECT_EQ(print(generator),
            "!zado.generator<!lit.generator<<\"n\": index, |>i32>>");
  auto empty = GeneratorType::get(&context, {}, builder.getI32Type(),
                                  PogListAttr::getEmpty(&context));
  EXPECT_EQ(print(empty), "!zado.generator<!lit.generator<<>i32>>");
  // A generated function type with metadata is written by the metadata,
  // and no parameters then write nothing.
  UnitAttr::attachInterface<NamedMetadata>(context);
  auto metadata = cast<FnMetadataAttrInterface>(
      Attribute(UnitAttr::get(&context)));
  FunctionType fnType = builder.getFunctionType({}, {});
  Type withMetadata = GeneratorType::getForFuncType(
      {}, fnType, {}, FuncTypeFlags::None, metadata,
      PogListAttr::getEmpty(&context), {});
  EXPECT_EQ(print(withMetadata),
            "!zado.generator<!lit.generator<metadata signature>>");
  Type withParams =
      GeneratorType::getForFuncType({builder.getIndexType()}, fnType, {},
                                    FuncTypeFlags::None, metadata, pogs, {});
  EXPECT_EQ(print(withParams), "!zado.generator<!lit.generator<<\"n\": index, "
                               "|>metadata signature>>");
  // Without argument metadata the zado form stays.
  EXPECT_EQ(print(GeneratorType::get(&context, {builder.getIndexType()},
                                     builder.getI32Type(), {})),
            "!zado.generator<<index>i32>");
}

} // namespace
