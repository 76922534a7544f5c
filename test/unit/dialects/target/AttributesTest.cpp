//===- AttributesTest.cpp - V attributes and types through C++ ------------===//
//
// What the textual tests cannot show: builders, element readers, shaped-type
// answers, interface models and the dialect's hold on the process context.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/support/config/Context.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/DialectResourceBlobManager.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

#include <atomic>

using namespace V;

namespace {

// Exercises V attributes and types from C++, with a new MLIR context for each test. Values come
// either from a builder or static get call, or from parsing text through the fixture's attr
// helper, and the two routes are often compared with each other. Because MLIR uniques attributes
// and types inside one context, equality here means the same kind with the same parameters. The
// last two tests turn to the dialect object itself and follow the reference count of the runtime
// context it holds, so the order of attaching, copying and detaching matters there.
class AttributesTest : public ::testing::Test {
protected:
  AttributesTest() : b(&context) { context.loadDialect<VDialect>(); }

  // Parses the text and casts the result to T. A parse error or an attribute of another kind
  // records a non-fatal failure and gives back null, so a test that goes on to call methods on the
  // result should assert it first.
  template <typename T = mlir::Attribute> T attr(llvm::StringRef text) {
    auto result = llvm::dyn_cast_or_null<T>(mlir::parseAttribute(text, &context));
    EXPECT_TRUE(result) << text.str();
    return result;
  }

  // Declared before the builder, since members are initialised in declaration order and the
  // builder is constructed from this context.
  mlir::MLIRContext context;
  mlir::Builder b;
};

TEST_F(AttributesTest, ListsKeepOrder) {
  auto a = b.getStringAttr("a"), c = b.getStringAttr("c");
  EXPECT_EQ(StringArrayAttr::get(&context, {a, c}), StringArrayAttr::get(&context, {a, c}));
  EXPECT_NE(StringArrayAttr::get(&context, {a, c}), StringArrayAttr::get(&context, {c, a}));
  // Both sides are widened to the base class so that two different attribute classes can be
  // compared. Equal elements do not make the list kinds equal.
  EXPECT_NE(mlir::Attribute(StringArrayAttr::get(&context, {a})),
            mlir::Attribute(MultiLineStringAttr::get(&context, {a})));
}

TEST_F(AttributesTest, ReplacingOneListElement) {
  auto list = StringArrayAttr::get(
      &context, {b.getStringAttr("a"), b.getStringAttr("b"), b.getStringAttr("c")});
  // The replacer walks into the list's elements and rebuilds the list around whatever changed,
  // which works only if the list attribute exposes its strings as sub-elements.
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement([&](mlir::StringAttr s) -> std::optional<mlir::Attribute> {
    if (s.getValue() == "b")
      return b.getStringAttr("B");
    // No value means this callback does not handle the string, so "a" and "c" stay as they were.
    return std::nullopt;
  });
  auto replaced = llvm::cast<StringArrayAttr>(replacer.replace(list));
  ASSERT_EQ(replaced.getValue().size(), 3u);
  EXPECT_EQ(replaced.getValue()[0].getValue(), "a");
  EXPECT_EQ(replaced.getValue()[1].getValue(), "B");
  EXPECT_EQ(replaced.getValue()[2].getValue(), "c");
}

TEST_F(AttributesTest, AlignedBytes) {
  // The hex text holds two bytes, 0xab and 0xcd, in that order; the 0x prefix is not part of the
  // data.
  auto bytes = attr<AlignedBytesAttr>("#V.aligned_bytes<\"0xabcd\", align 64>");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes.getData().size(), 2u);
  EXPECT_EQ(static_cast<uint8_t>(bytes.getData()[0]), 0xAB);
  // Checks the real address of the stored bytes, not just the alignment number kept in the
  // attribute.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.getData().data()) % 64, 0u);
  EXPECT_EQ(bytes.getType(), mlir::parseType("!V.array<2xui8>", &context));
  EXPECT_EQ(bytes.getAlignedBytesType(), AlignedBytesType::get(&context, 2, 64));
  auto elements = llvm::cast<mlir::ElementsAttr>(bytes);
  EXPECT_FALSE(elements.isSplat());
  // The element type is an unsigned 8-bit integer, so the bytes can be read as unsigned char,
  // while a request for int below gets no range at all.
  auto values = elements.tryGetValues<unsigned char>();
  ASSERT_TRUE(values.has_value());
  EXPECT_EQ(*std::next(values->begin()), 0xCD);
  EXPECT_FALSE(elements.tryGetValues<int>().has_value());
  auto single = llvm::cast<mlir::ElementsAttr>(
      attr("#V.aligned_bytes<\"0x01\", align 1>"));
  // One byte counts as a splat, unlike the two differing bytes above.
  EXPECT_TRUE(single.isSplat());
  auto viaInterface = llvm::cast<HasAlignedBytesInterface>(
      attr("#V.aligned_bytes<\"0x0102\", align 4>"));
  EXPECT_EQ(viaInterface.getAlignedBytesType(), AlignedBytesType::get(&context, 2, 4));
}

TEST_F(AttributesTest, ShapedTypes) {
  auto array = llvm::cast<ArrayType>(mlir::parseType("!V.array<4xf32>", &context));
  auto shaped = llvm::cast<mlir::ShapedType>(array);
  EXPECT_EQ(shaped.getShape(), llvm::ArrayRef<int64_t>{4});
  EXPECT_TRUE(shaped.getElementType().isF32());
  // A clone with a shape replaces both parts: 4 x f32 becomes 8 x i8. The next clone names just an
  // element type and keeps the length of 4.
  EXPECT_EQ(shaped.clone({8}, b.getI8Type()), ArrayType::get(8, b.getI8Type()));
  EXPECT_EQ(shaped.clone(b.getI16Type()), ArrayType::get(4, b.getI16Type()));

  auto blob = llvm::cast<mlir::ShapedType>(AlignedBytesType::get(&context, 64, 16));
  EXPECT_EQ(blob.getShape(), llvm::ArrayRef<int64_t>{64});
  // The element type is unsigned i8, which is a different type from the signless i8 that the
  // builder returns.
  EXPECT_EQ(blob.getElementType(),
            mlir::IntegerType::get(&context, 8, mlir::IntegerType::Unsigned));
  // An aligned blob has a fixed element type and carries an alignment, so a clone request for 3 x
  // f32 hands back the same 64-byte type unchanged.
  EXPECT_EQ(blob.clone({3}, b.getF32Type()), blob);
}

TEST_F(AttributesTest, ArrayElementsReaders) {
  auto ints = attr<ArrayElementsAttr>("#V.dense_array<1, -2, 3> : tensor<3xi32>");
  ASSERT_TRUE(ints);
  EXPECT_TRUE(isIntegerArrayElements(ints));
  EXPECT_FALSE(isFloatArrayElements(ints));
  llvm::SmallVector<llvm::APInt> values = ints.getIntValues();
  ASSERT_EQ(values.size(), 3u);
  EXPECT_EQ(values[1].getSExtValue(), -2);
  // The width follows the i32 element type, so -2 comes back as a 32-bit value that must be read
  // with sign extension.
  EXPECT_EQ(values[1].getBitWidth(), 32u);
  auto elements = llvm::cast<mlir::ElementsAttr>(ints);
  EXPECT_FALSE(elements.isSplat());
  auto attrs = llvm::to_vector(elements.getValues<mlir::Attribute>());
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[2], b.getI32IntegerAttr(3));
  // Through the elements interface this attribute can be iterated as attributes, but not as APInt
  // or int32_t. Integer values are read with getIntValues instead.
  EXPECT_FALSE(elements.tryGetValues<llvm::APInt>().has_value());
  EXPECT_FALSE(elements.tryGetValues<int32_t>().has_value());

  auto floats = attr<ArrayElementsAttr>("#V.dense_array<2.5> : vector<1xf32>");
  // A single element is a splat. The pair below holds 1.0 twice and still is not one, so equal
  // values alone do not make a splat.
  EXPECT_TRUE(llvm::cast<mlir::ElementsAttr>(floats).isSplat());
  EXPECT_EQ(floats.getFloatValues()[0].convertToFloat(), 2.5f);
  auto pair = attr<mlir::ElementsAttr>("#V.dense_array<1.0, 1.0> : vector<2xf32>");
  EXPECT_FALSE(pair.isSplat());

  EXPECT_TRUE(isIndexArrayElements(attr("#V.dense_array<1> : tensor<1xindex>")));
}

TEST_F(AttributesTest, ArrayElementsBuilders) {
  auto type = mlir::RankedTensorType::get({2}, b.getI32Type());
  // The last argument marks -2 as signed, so it is accepted as a 32-bit two's complement value.
  auto fromInts = ArrayElementsAttr::get(
      type, llvm::ArrayRef<llvm::APInt>{llvm::APInt(32, 1), llvm::APInt(32, -2, true)});
  EXPECT_EQ(mlir::Attribute(fromInts), attr("#V.dense_array<1, -2> : tensor<2xi32>"));

  auto raw = fromInts.getData().getRawData();
  ASSERT_EQ(raw.size(), 8u);
  // Two i32 values take 8 bytes, and the second starts at byte 4. As -2 is 0xFFFFFFFE, finding
  // 0xFE first shows that the low byte is stored first.
  EXPECT_EQ(static_cast<uint8_t>(raw[4]), 0xFE);

  auto f32 = mlir::RankedTensorType::get({1}, b.getF32Type());
  auto fromFloats = ArrayElementsAttr::get(f32, llvm::ArrayRef<llvm::APFloat>{llvm::APFloat(1.0f)});
  llvm::ArrayRef<char> floatBytes = fromFloats.getData().getRawData();
  ASSERT_EQ(floatBytes.size(), 4u);
  // 1.0f has the bit pattern 0x3F800000, so in low-byte-first order the stored bytes are 00 00 80
  // 3F.
  EXPECT_EQ(static_cast<uint8_t>(floatBytes[3]), 0x3F);
  EXPECT_EQ(static_cast<uint8_t>(floatBytes[2]), 0x80);

  auto index = mlir::RankedTensorType::get({2}, b.getIndexType());
  auto fromIndex = ArrayElementsAttr::get(index, llvm::ArrayRef<int64_t>{5, -1});
  EXPECT_EQ(mlir::Attribute(fromIndex), attr("#V.dense_array<5, -1> : tensor<2xindex>"));

  auto i24 = attr<ArrayElementsAttr>("#V.dense_array<1, 2, 3> : tensor<3xi24>");
  // Each i24 takes 3 bytes without padding, so three elements give 9 bytes, while the alignment is
  // rounded up to 4.
  EXPECT_EQ(i24.getAlignedBytesType(), AlignedBytesType::get(&context, 9, 4));
  auto onBlob = attr<ArrayElementsAttr>("#V.dense_array<1, 2> : !V.aligned_bytes<2, align 8>");
  // Here the shaped type is itself an aligned blob, and its alignment of 8 is used instead of one
  // derived from the one-byte elements.
  EXPECT_EQ(onBlob.getAlignedBytesType(), AlignedBytesType::get(&context, 2, 8));
}

TEST_F(AttributesTest, DenseResourceElementsAnswerAlignedBytes) {
  auto type = mlir::RankedTensorType::get({4}, b.getI32Type());
  auto blob = mlir::HeapAsmResourceBlob::allocateAndCopyInferAlign<int32_t>(
      llvm::ArrayRef<int32_t>{1, 2, 3, 4});
  auto resource = mlir::DenseResourceElementsAttr::get(type, "blob", std::move(blob));
  // The resource attribute belongs to MLIR's builtin dialect, so this cast succeeds only because a
  // model of the interface has been attached to it. Four int32_t values give 16 bytes.
  auto model = llvm::dyn_cast<HasAlignedBytesInterface>(mlir::Attribute(resource));
  ASSERT_TRUE(model);
  EXPECT_EQ(model.getAlignedBytesType(),
            AlignedBytesType::get(&context, 16, alignof(int32_t)));
}

/// A stand-in for the process context, handed to the dialect as an opaque
/// pointer with its own counting.
struct FakeContext {
  std::atomic<int> count{0};
  bool tornDown = false;
};
// The fake is never used as a real Context: the pointer is cast one way for the dialect and cast
// back inside the counting callbacks.
FakeContext *fake(Context *context) { return reinterpret_cast<FakeContext *>(context); }
Context *opaque(FakeContext *context) { return reinterpret_cast<Context *>(context); }

TEST_F(AttributesTest, RuntimeContextIsCounted) {
  // Static, because references keep using this table by address and the dialect outlives the test
  // body's locals.
  static const RuntimeContextRef::Counting counting = {
      [](Context *c) { ++fake(c)->count; },
      [](Context *c) {
        if (--fake(c)->count == 0)
          fake(c)->tornDown = true;
      }};
  auto *dialect = context.getLoadedDialect<VDialect>();
  EXPECT_FALSE(dialect->getRuntimeContext());

  FakeContext first, second;
  dialect->setRuntimeContext(RuntimeContextRef(opaque(&first), &counting));
  EXPECT_EQ(dialect->getRuntimeContext().get(), opaque(&first));
  // The fake starts at zero, so making a reference takes a count, and handing it to the dialect
  // leaves exactly one behind.
  EXPECT_EQ(first.count, 1);
  {
    // Copying the reference raises the count to 2; leaving the block gives that count back.
    RuntimeContextRef extra = dialect->getRuntimeContext();
    EXPECT_EQ(first.count, 2);
  }
  // Attaching again keeps only the second reference.
  dialect->setRuntimeContext(RuntimeContextRef(opaque(&second), &counting));
  EXPECT_TRUE(first.tornDown);
  EXPECT_EQ(second.count, 1);
  // An empty reference detaches the dialect. This has to happen before the test ends, because the
  // fakes are locals and are destroyed before the fixture's MLIR context.
  dialect->setRuntimeContext(RuntimeContextRef());
  EXPECT_TRUE(second.tornDown);
}

TEST_F(AttributesTest, ProcessContextIsCountedByItsOwnFunctions) {
  auto *processContext = new Context();
  auto *dialect = context.getLoadedDialect<VDialect>();
  dialect->setRuntimeContext(RuntimeContextRef::fromProcessContext(processContext));
  // One count belongs to the creator and one to the dialect.
  EXPECT_EQ(processContext->getRefCount(), 2);
  // Gives up the creator's count. From here on the pointer stays valid only through the dialect's
  // reference.
  processContext->release();
  EXPECT_EQ(dialect->getRuntimeContext().get(), processContext);
  EXPECT_EQ(processContext->getRefCount(), 1);
  // The dialect's reference is the last one: dropping it frees the context.
  dialect->setRuntimeContext(RuntimeContextRef());
}

} // namespace
