//===- BytecodeTest.cpp - Bytecode encoding of the V dialect --------------===//
//
// Checks the stored codes and fields of each encoding and that damaged or
// hostile streams are reported, never trusted.
//
//===----------------------------------------------------------------------===//

#include "BytecodeStream.h"

#include "ZADO/dialects/target/VDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;
using namespace zelk::test;

namespace {

// Drives the V dialect's bytecode interface directly, with scripted item lists in place of a
// bytecode file. Valid attributes and types are parsed from text, written to a list, checked for
// their leading code and fields, and read back in the same context, where uniquing makes equality
// exact. Broken lists are handed straight to the reading side, which must return null. A
// diagnostic handler collects the error texts as they are emitted, so a test can check both the
// wording and the number of messages.
class BytecodeTest : public ::testing::Test {
protected:
  BytecodeTest()
      : handler(&context, [this](mlir::Diagnostic &diagnostic) {
          // Stores the text and returns success, which marks the diagnostic as handled and stops
          // it from travelling to other handlers.
          messages.push_back(diagnostic.str());
          return mlir::success();
        }) {
    context.loadDialect<VDialect>();
    // Looked up after the dialect is loaded, because the dialect owns the interface object. The
    // raw pointer stays valid as long as the context does.
    interface = context.getLoadedDialect<VDialect>()
                    ->getRegisteredInterface<mlir::BytecodeDialectInterface>();
  }

  mlir::Attribute attr(llvm::StringRef text) {
    mlir::Attribute result = mlir::parseAttribute(text, &context);
    EXPECT_TRUE(result) << text.str();
    return result;
  }
  mlir::Type type(llvm::StringRef text) {
    mlir::Type result = mlir::parseType(text, &context);
    EXPECT_TRUE(result) << text.str();
    return result;
  }
  std::vector<BytecodeItem> write(mlir::Attribute value) {
    RecordingWriter writer;
    EXPECT_TRUE(mlir::succeeded(interface->writeAttribute(value, writer)));
    return writer.items;
  }
  // The reader lives only for this call, but the returned attribute belongs to the context and
  // remains valid. Fields left unread go unnoticed here; tests that care build their own reader.
  mlir::Attribute read(std::vector<BytecodeItem> items) {
    ScriptedReader reader(&context, std::move(items));
    return interface->readAttribute(reader);
  }
  mlir::Type readType(std::vector<BytecodeItem> items) {
    ScriptedReader reader(&context, std::move(items));
    return interface->readType(reader);
  }

  mlir::MLIRContext context;
  // Declared before the handler, whose callback appends to it, so it is built first and destroyed
  // last.
  std::vector<std::string> messages;
  mlir::ScopedDiagnosticHandler handler;
  const mlir::BytecodeDialectInterface *interface;
};

TEST_F(BytecodeTest, AttributeCodesAndRoundTrip) {
  struct Case {
    const char *text;
    uint64_t code;
  };
  // The codes are part of the stored format, so renumbering one would change the meaning of
  // existing bytecode. An empty list and a filled list share code 0.
  Case cases[] = {
      {"#V<strings[]>", 0},
      {"#V<strings[\"a\", \"b\"]>", 0},
      {"#V<type.array[i32, !V.array<4xi8>]>", 1},
      {"#V.primitives_array<i16: 1, -1>", 2},
      {"#V.dense_array<1.5, 2.5> : vector<2xf32>", 3},
      {"#V.aligned_bytes<\"0x0102\", align 16>", 4},
      {"#V<multiline[\"x\"]>", 5},
      {"#V.target<triple = \"x86_64-unknown-linux-gnu\", arch = \"\">", 6},
      {"#V<symbols[@f, @g::@h]>", 7},
  };
  for (const Case &c : cases) {
    mlir::Attribute value = attr(c.text);
    std::vector<BytecodeItem> items = write(value);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(std::get<uint64_t>(items.front()), c.code) << c.text;
    // Built here instead of through the read helper, so that the test can also see that the reader
    // consumed exactly what the writer produced.
    ScriptedReader reader(&context, items);
    EXPECT_EQ(interface->readAttribute(reader), value) << c.text;
    EXPECT_TRUE(reader.exhausted()) << c.text;
  }
}

TEST_F(BytecodeTest, TypeCodesAndRoundTrip) {
  struct Case {
    const char *text;
    uint64_t code;
  };
  // Types have their own numbering, which starts again at 0.
  for (Case c : {Case{"!V.array<4xf32>", 0}, {"!V.aligned_bytes<64, align 16>", 1}}) {
    mlir::Type value = type(c.text);
    RecordingWriter writer;
    ASSERT_TRUE(mlir::succeeded(interface->writeType(value, writer)));
    EXPECT_EQ(std::get<uint64_t>(writer.items.front()), c.code);
    EXPECT_EQ(readType(writer.items), value) << c.text;
  }
}

TEST_F(BytecodeTest, DeviceAttributesFallBackToText) {
  RecordingWriter writer;
  for (const char *text :
       {"#V.device_ref<\"gpu\", 0>", "#V.inout_sig<\"io\">",
        "#V.device_spec<ref = <\"gpu\", 0>, target = <triple = \"a\", arch = \"\">>"})
    EXPECT_TRUE(mlir::failed(interface->writeAttribute(attr(text), writer))) << text;
}

TEST_F(BytecodeTest, TargetInfoFields) {
  mlir::Attribute withoutIndex = attr(
      "#V.target<triple = \"riscv64\", arch = \"rv\", data_layout = \"e-p:32:32\">");
  std::vector<BytecodeItem> items = write(withoutIndex);
  // Without an index width the list has ten items. The unset relocation model is stored as
  // "static", the unset SIMD width as signed 0, and the false flag says that no index width
  // follows.
  std::vector<BytecodeItem> expected = {
      uint64_t(6),        std::string("riscv64"), std::string("rv"),
      std::string(""),    std::string("e-p:32:32"), std::string("static"),
      Signed{0},          Flag{false},            std::string(""),
      std::string("")};
  EXPECT_EQ(items, expected);

  mlir::Attribute withIndex =
      attr("#V.target<triple = \"riscv64\", arch = \"\", relocation_model = \"rwpi\", "
           "simd_bit_width = -3, index_bit_width = 0>");
  items = write(withIndex);
  // A true flag is followed by the index width as an extra item, so ten items become eleven.
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[5], BytecodeItem(std::string("rwpi")));
  EXPECT_EQ(items[6], BytecodeItem(Signed{-3}));
  EXPECT_EQ(items[7], BytecodeItem(Flag{true}));
  // A width of 0 is still written after a true flag, which keeps an explicit zero distinct from an
  // absent width.
  EXPECT_EQ(items[8], BytecodeItem(uint64_t(0)));
  EXPECT_EQ(read(items), withIndex);
}

// Builds the ten-item target stream without an index width. The data layout and relocation model
// vary, so a failure can be put down to one of those two.
std::vector<BytecodeItem> targetFields(const std::string &layout,
                                       const std::string &relocation) {
  return {uint64_t(6), std::string("x86_64"), std::string(""), std::string(""),
          layout, relocation, Signed{0}, Flag{false}, std::string(""), std::string("")};
}

TEST_F(BytecodeTest, DamagedStreamsAreReported) {
  mlir::Builder b(&context);
  // One i32, which is 4 bytes of data. The element rows below reuse it with types that do not
  // match: tensor<4xi8> also needs 4 bytes, yet it is rejected because it has 4 elements against
  // 1.
  mlir::Attribute prim4 = attr("#V.primitives_array<i32: 7>");
  struct Case {
    const char *name;
    std::vector<BytecodeItem> items;
    const char *message; // null: the read fails without a message of its own
  };
  // Each row breaks one thing. With extra bytes, for instance, 6 bytes of i32 data make one whole
  // element and leave 2 over. An alignment of 2^40 is far above the limit of 65536.
  Case cases[] = {
      {"unknown code", {uint64_t(8)}, "unknown attribute code: 8"},
      {"string list element",
       {uint64_t(0), uint64_t(1), mlir::Attribute(b.getI64IntegerAttr(1))},
       "expected mlir::StringAttr, but got: 1 : i64"},
      {"multiline element",
       {uint64_t(5), uint64_t(1), mlir::Attribute(b.getUnitAttr())},
       "expected mlir::StringAttr, but got: unit"},
      {"symbol list element",
       {uint64_t(7), uint64_t(1), mlir::Attribute(b.getStringAttr("x"))},
       "expected mlir::SymbolRefAttr, but got: \"x\""},
      {"elements without primitive array",
       {uint64_t(3), mlir::Attribute(b.getUnitAttr()), mlir::Type(b.getI32Type())},
       "expected V::PrimitiveArrayAttr, but got: unit"},
      {"elements with unshaped type",
       {uint64_t(3), prim4, mlir::Type(b.getI32Type())},
       "expected mlir::ShapedType, but got: i32"},
      {"elements the bytes do not fill",
       {uint64_t(3), prim4, type("tensor<2xi32>")},
       "attribute type indicates 2 elements, but array has 1"},
      {"elements with another element type",
       {uint64_t(3), prim4, type("tensor<4xi8>")},
       "attribute type indicates 4 elements, but array has 1"},
      {"elements with dynamic shape",
       {uint64_t(3), prim4, type("tensor<?xi32>")},
       "shaped type must have static shape"},
      {"primitive array extra bytes",
       {uint64_t(2), std::vector<char>(6), mlir::Type(b.getI32Type())},
       "provided raw data has 2 extra bytes"},
      {"primitive array element type",
       {uint64_t(2), std::vector<char>(4), type("!V.array<1xi8>")},
       "expected integer, index, or float element type"},
      {"huge alignment",
       {uint64_t(4), std::vector<char>(2), uint64_t(1) << 40},
       "alignment must not exceed 65536"},
      {"bad data layout", targetFields("e-", "static"),
       "trailing separator in datalayout string"},
      {"bad relocation model", targetFields("", "PIC"), nullptr},
      {"truncated target", {uint64_t(6), std::string("x86_64")}, nullptr},
      // A count larger than the data fails when the stream runs out; nothing
      // is reserved for it.
      {"huge list count", {uint64_t(0), uint64_t(1) << 62}, nullptr},
      {"huge type list count", {uint64_t(1), ~uint64_t(0)}, nullptr},
      {"empty stream", {}, nullptr},
  };
  for (Case &c : cases) {
    // Cleared for every row, so the counts below cover just this read.
    messages.clear();
    EXPECT_FALSE(read(c.items)) << c.name;
    if (c.message) {
      // Exactly one message is expected; a second, follow-on error for the same damage would fail
      // the test.
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_EQ(messages.front(), c.message) << c.name;
    } else {
      EXPECT_TRUE(messages.empty()) << c.name;
    }
  }
}

TEST_F(BytecodeTest, DamagedTypeStreamsAreReported) {
  EXPECT_FALSE(readType({uint64_t(2)}));
  // Codes 0 and 1 are in use, so 2 is the first unknown one. The wording says "attribute" for
  // types as well.
  EXPECT_EQ(messages.back(), "unknown attribute code: 2");
  // The array length is a signed field, so a negative count can arrive from the stream and has to
  // be refused by the reader.
  EXPECT_FALSE(readType({uint64_t(0), Signed{-1}, type("i32")}));
  EXPECT_EQ(messages.back(), "invalid array size: -1");
  // The stream ends after the byte count, with no alignment field to read.
  EXPECT_FALSE(readType({uint64_t(1), uint64_t(3)}));
}

TEST_F(BytecodeTest, StoredFormAcceptsWhatTextRefuses) {
  // The stored format carries aligned bytes and aligned-bytes types as they
  // are; only what would be unsafe to allocate is refused.
  auto bytes = llvm::dyn_cast_or_null<AlignedBytesAttr>(
      read({uint64_t(4), std::vector<char>{1, 2}, uint64_t(12)}));
  ASSERT_TRUE(bytes);
  // 12 is not a power of two, yet it comes back unchanged, neither rounded nor refused.
  EXPECT_EQ(bytes.getAlign(), 12u);
  EXPECT_EQ(bytes.getData().size(), 2u);
}

} // namespace
