//===- DataLayoutTest.cpp - Sizes and alignments of zado types ------------===//
//
// Table-driven sizes and alignments of the zado types on a target with 64-bit
// pointers, and the field and discriminant placement that memory images share.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODataLayout.h"

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/interfaces/DataLayoutInterface.h"

#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mlir;
using namespace V::ZADO;
using V::TargetInfoAttr;

namespace {

// Checks byte sizes, alignments, field offsets and discriminant placement against fixed numbers
// for a target with 64-bit pointers. Free builders create the types in the fixture's context, and
// target() supplies the layout string with an optional index width. The parameterized suite sends
// each table row through the separate size and alignment queries and then the combined one, where
// an empty optional means there is no answer. The remaining tests look inside struct and variant
// layouts and vary the index width.
class ZADODataLayoutTest : public ::testing::Test {
protected:
  ZADODataLayoutTest() {
    // MLIR cannot build types or attributes of a dialect that is not loaded, so both must be in
    // the context before target() or a builder runs.
    context.loadDialect<V::VDialect, ZADODialect>();
  }

  // Without indexWidth, index lanes are 64 bits wide on this target; target(32) narrows them to 32
  // bits and leaves pointers at 64.
  TargetInfoAttr target(std::optional<int64_t> indexWidth = std::nullopt) {
    auto parsed = V::DataLayout::parse("e-p:64:64-i8:8-i16:16-i32:32-i64:64");
    EXPECT_TRUE(parsed.hasValue());
    return TargetInfoAttr::get(&context, llvm::Triple("x86_64-unknown-linux-gnu"),
                               "", "", std::move(*parsed), llvm::Reloc::Static,
                               0, indexWidth, "", "");
  }

  MLIRContext context;
};

// Builders shared by the cases.
Type index(MLIRContext *c) { return IndexType::get(c); }
TypedAttr indexValue(MLIRContext *c, int64_t v) {
  return IntegerAttr::get(index(c), v);
}
Type simd(MLIRContext *c, int64_t n, uint8_t dtype) {
  return SIMDType::getForDType(c, n, dtype);
}
// The list type is passed explicitly because an empty `types`, as in EmptyStruct and EmptyVariant,
// has no element to take it from.
TypedAttr typeList(MLIRContext *c, ArrayRef<Type> types) {
  Type typeType = TypeType::get(c);
  SmallVector<TypedAttr> elements;
  for (Type type : types)
    elements.push_back(TypeParamAttr::get(c, type, type, typeType));
  return ParamListAttr::get(c, elements, ParamListType::get(c, typeType));
}
// The alignment acts as a minimum: with the default 1 the fields decide, as in StructOf8_32_8,
// which ends up aligned to 4, while 16 raises a one-byte struct to 16.
Type structOf(MLIRContext *c, ArrayRef<Type> fields, int64_t alignment = 1) {
  return StructType::get(c, typeList(c, fields),
                         IntegerAttr::get(IntegerType::get(c, 1), 0),
                         indexValue(c, alignment), false);
}
Type variantOf(MLIRContext *c, ArrayRef<Type> alternatives) {
  return VariantType::get(c, typeList(c, alternatives));
}
// The signature stays empty so that only the flag bits change the answer: 0 gives 8 bytes, 0x4
// gives 16.
Type funcType(MLIRContext *c, uint16_t flags) {
  return FuncType::get(FunctionType::get(c, {}, {}), {},
                       static_cast<FuncTypeFlags>(flags));
}
// Nothing binds this parameter in the cases that use it, so the layout has no number to work with.
ParamIndexRefAttr ref(MLIRContext *c) {
  return ParamIndexRefAttr::get(c, 0, 0, index(c));
}

constexpr uint8_t si8 = 0x87, si32 = 0x8B, ui4 = 0x84, f32 = 0x51,
                  boolean = 0x01, address = 0x02, idx = 0x03;

// Holds a builder rather than a type because the table is created before any fixture, and so
// before the MLIRContext that must own the type. The two optionals are separate since one can be
// empty without the other, as in StructWithBadAlignment.
struct LayoutCase {
  const char *name;
  std::function<Type(MLIRContext *)> type;
  std::optional<uint64_t> size, alignment;
};

class ZADOTypeLayoutTest : public ZADODataLayoutTest,
                           public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ZADOTypeLayoutTest, SizeAndAlignment) {
  Type type = GetParam().type(&context);
  TargetInfoAttr info = target(32);
  EXPECT_EQ(V::getTypeByteSize(info, type), GetParam().size);
  EXPECT_EQ(V::getTypeAlignment(info, type), GetParam().alignment);
  // Asked at once, the model gives what the two queries give.
  V::TypeLayout layout = V::getTypeLayout(info, type);
  EXPECT_EQ(layout.size, GetParam().size);
  EXPECT_EQ(layout.alignment, GetParam().alignment);
}

// Differs from 0, which is a real answer: an empty struct has size 0 and alignment 1.
const std::nullopt_t none = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    Types, ZADOTypeLayoutTest,
    ::testing::Values(
        LayoutCase{"Type", [](MLIRContext *c) { return TypeType::get(c); }, 16, 8},
        LayoutCase{"DType", [](MLIRContext *c) { return DTypeType::get(c); }, 1, 1},
        LayoutCase{"String", [](MLIRContext *c) { return StringType::get(c); }, 16, 8},
        LayoutCase{"ParamList",
                   [](MLIRContext *c) { return ParamListType::get(c, index(c)); },
                   16, 8},
        LayoutCase{"Pointer",
                   [](MLIRContext *c) {
                     return PointerType::get(c, index(c), indexValue(c, 3), false);
                   },
                   8, 8},
        LayoutCase{"Func", [](MLIRContext *c) { return funcType(c, 0); }, 8, 8},
        LayoutCase{"CapturingFunc", [](MLIRContext *c) { return funcType(c, 0x4); },
                   16, 8},
        LayoutCase{"FuncGenerator",
                   [](MLIRContext *c) {
                     return GeneratorType::get(c, {index(c)}, funcType(c, 0x4), {});
                   },
                   16, 8},
        LayoutCase{"StructGenerator",
                   [](MLIRContext *c) {
                     // The generator has no layout even though the empty struct it yields has one;
                     // a generator of a function type, as above, answers like the function.
                     return GeneratorType::get(c, {index(c)}, structOf(c, {}), {});
                   },
                   none, none},
        LayoutCase{"None", [](MLIRContext *c) { return V::ZADO::NoneType::get(c); }, 0, 1},
        LayoutCase{"Deferred", [](MLIRContext *c) { return DeferredType::get(c); },
                   0, 1},
        LayoutCase{"NoLayoutForParam",
                   [](MLIRContext *c) { return ParamType::get(c, ref(c)); }, none,
                   none},
        LayoutCase{"NoLayoutForNonStructType",
                   [](MLIRContext *c) { return NonStructTypeType::get(c); }, none,
                   none},
        LayoutCase{"NoLayoutForNever",
                   [](MLIRContext *c) { return NeverType::get(c); }, none, none},
        // Structs.
        LayoutCase{"EmptyStruct", [](MLIRContext *c) { return structOf(c, {}); },
                   0, 1},
        LayoutCase{"EmptyStructAligned8",
                   [](MLIRContext *c) { return structOf(c, {}, 8); }, 0, 8},
        LayoutCase{"StructOf8_32_8",
                   [](MLIRContext *c) {
                     // The fields sit at 0, 4 and 8, so the last one ends at 9, and the size is
                     // rounded up to the alignment 4, giving 12.
                     return structOf(c, {simd(c, 1, si8), simd(c, 1, si32),
                                         simd(c, 1, si8)});
                   },
                   12, 4},
        LayoutCase{"StructAligned16Of8",
                   [](MLIRContext *c) { return structOf(c, {simd(c, 1, si8)}, 16); },
                   1, 16},
        LayoutCase{"StructOfParametricFields",
                   [](MLIRContext *c) {
                     // Here the whole field list is a parameter, so even the number of fields is
                     // unknown.
                     return StructType::get(
                         c, ParamIndexRefAttr::get(
                                c, 0, 0, ParamListType::get(c, TypeType::get(c))),
                         IntegerAttr::get(IntegerType::get(c, 1), 0),
                         indexValue(c, 1), false);
                   },
                   none, none},
        LayoutCase{"StructOfNonTypeElement",
                   [](MLIRContext *c) {
                     // Here the list is concrete and has one element, but that element is a
                     // parameter and names no type yet.
                     Type typeType = TypeType::get(c);
                     return StructType::get(
                         c,
                         ParamListAttr::get(c, {ParamIndexRefAttr::get(c, 0, 0, typeType)},
                                            ParamListType::get(c, typeType)),
                         IntegerAttr::get(IntegerType::get(c, 1), 0),
                         indexValue(c, 1), false);
                   },
                   none, none},
        LayoutCase{"StructWithBadAlignment",
                   [](MLIRContext *c) { return structOf(c, {simd(c, 1, si8)}, 0); },
                   1, none},
        // Variants (i8 aligned to 1).
        LayoutCase{"EmptyVariant", [](MLIRContext *c) { return variantOf(c, {}); },
                   1, 1},
        LayoutCase{"Variant32And8",
                   [](MLIRContext *c) {
                     // The payload takes 4 bytes and the discriminant 1 more; 5 is rounded up to
                     // the alignment 4, giving 8.
                     return variantOf(c, {simd(c, 1, si32), simd(c, 1, si8)});
                   },
                   8, 4},
        // SIMD values; the index width of the target is 32.
        LayoutCase{"EightBools", [](MLIRContext *c) { return simd(c, 8, boolean); },
                   8, 8},
        LayoutCase{"ThreeNibbles", [](MLIRContext *c) { return simd(c, 3, ui4); },
                   2, 2},
        LayoutCase{"ThreeFloats", [](MLIRContext *c) { return simd(c, 3, f32); },
                   12, 16},
        LayoutCase{"FourIndices", [](MLIRContext *c) { return simd(c, 4, idx); },
                   16, 16},
        LayoutCase{"TwoAddresses", [](MLIRContext *c) { return simd(c, 2, address); },
                   16, 16},
        LayoutCase{"ScalarByte", [](MLIRContext *c) { return simd(c, 1, si8); }, 1,
                   1},
        LayoutCase{"ParametricSize",
                   [](MLIRContext *c) {
                     return SIMDType::get(c, ref(c),
                                          DTypeConstantAttr::get(c, DType(f32)));
                   },
                   none, none}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) {
      // GoogleTest needs these names to be unique and made of letters, digits and underscores,
      // which limits what LayoutCase::name may hold.
      return info.param.name;
    });

TEST_F(ZADODataLayoutTest, StructFieldsAdvanceByAllocationSize) {
  // A field whose size is not a multiple of its alignment still takes its
  // whole allocation: the struct (i8 aligned to 16) is 16 bytes apart from
  // the next field.
  Type padded = structOf(&context, {simd(&context, 1, si8)}, 16);
  auto outer = llvm::cast<StructType>(
      structOf(&context, {padded, simd(&context, 1, si8)}));
  std::optional<StructLayout> layout = getStructLayout(outer, target());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->fieldOffsets, (SmallVector<uint64_t>{0, 16}));
  // The second field ends at 17, which is rounded up to 32 because `padded` raises the outer
  // alignment from 1 to 16.
  EXPECT_EQ(layout->size, 32u);
  EXPECT_EQ(layout->alignment, std::optional<uint64_t>(16));

  auto mixed = llvm::cast<StructType>(structOf(
      &context, {simd(&context, 1, si8), simd(&context, 1, si32),
                 simd(&context, 1, si8)}));
  layout = getStructLayout(mixed, target());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->fieldOffsets, (SmallVector<uint64_t>{0, 4, 8}));
}

// The width is the smallest of 8, 16 and 32 bits that can number the alternatives from 0. With 256
// of them the last index is 255 and fits in 8 bits; the 257th has index 256 and needs 16. No
// alternatives still take 8 bits.
TEST_F(ZADODataLayoutTest, DiscriminantWidthGrowsWithTheAlternatives) {
  EXPECT_EQ(getVariantDiscriminantBitWidth(0), 8u);
  EXPECT_EQ(getVariantDiscriminantBitWidth(1), 8u);
  EXPECT_EQ(getVariantDiscriminantBitWidth(256), 8u);
  EXPECT_EQ(getVariantDiscriminantBitWidth(257), 16u);
  EXPECT_EQ(getVariantDiscriminantBitWidth(65536), 16u);
  EXPECT_EQ(getVariantDiscriminantBitWidth(65537), 32u);

  auto variant = llvm::cast<VariantType>(variantOf(
      &context, {simd(&context, 1, si32), simd(&context, 1, si8)}));
  std::optional<VariantLayout> layout = getVariantLayout(variant, target());
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->payloadSize, 4u);
  // An 8-bit discriminant has alignment 1, so it follows the 4-byte payload without a gap.
  EXPECT_EQ(layout->discriminantOffset, 4u);
  EXPECT_EQ(layout->discriminantBits, 8u);
}

TEST_F(ZADODataLayoutTest, AddressLanesFollowThePointerWidth) {
  // With 32-bit indices, address lanes keep the 64-bit pointer width.
  EXPECT_EQ(V::getTypeByteSize(target(32), simd(&context, 2, address)),
            std::optional<uint64_t>(16));
  EXPECT_EQ(V::getTypeByteSize(target(32), simd(&context, 2, idx)),
            std::optional<uint64_t>(8));
  // The same type doubles from 8 to 16 bytes once the 32-bit index width is gone.
  EXPECT_EQ(V::getTypeByteSize(target(), simd(&context, 2, idx)),
            std::optional<uint64_t>(16));
}

} // namespace
