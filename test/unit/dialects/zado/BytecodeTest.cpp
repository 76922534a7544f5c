//===- BytecodeTest.cpp - zado bytecode records ---------------------------===//
//
// Drives the dialect's bytecode interface through an in-memory record stream,
// so that records can be inspected and corrupted field by field.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADODialect.h"

#include "../BytecodeRecords.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <variant>

using namespace mlir;
using namespace V::ZADO;

namespace {

using namespace zelk_test;

// Writes dialect attributes and types out as record fields, changes single fields, and checks what
// the reader makes of the result. Field 0 of a record is its code. readAttr and readType give back
// a value, or null with an error in messages. Round trips compare by equality, which for uniqued
// MLIR objects means the same object in one context. messages keeps growing within a test, so it
// is cleared before another record's errors are counted alone.
class ZADOBytecodeTest : public BytecodeRecordTest<ZADODialect> {};

TEST_F(ZADOBytecodeTest, NoneIsItsCodeAlone) {
  std::vector<Field> fields = write(NoneAttr::get(&context));
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(std::get<uint64_t>(fields[0]), 12u);
  EXPECT_EQ(readAttr(fields), NoneAttr::get(&context));
}

TEST_F(ZADOBytecodeTest, EmptyListIsCountZero) {
  auto listType = ParamListType::get(&context, IndexType::get(&context));
  auto list = ParamListAttr::get(&context, {}, listType);
  std::vector<Field> fields = write(list);
  // A list writes its code, its count and its type. With no elements, nothing else in the record
  // would tell the element type.
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(std::get<uint64_t>(fields[0]), 4u);
  EXPECT_EQ(std::get<uint64_t>(fields[1]), 0u);
  EXPECT_EQ(readAttr(fields), list);
}

TEST_F(ZADOBytecodeTest, UnknownCodesAreRejected) {
  EXPECT_FALSE(readAttr({uint64_t(75)}));
  EXPECT_FALSE(readType({uint64_t(23)}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "unknown attribute code: 75");
  EXPECT_EQ(messages[1], "unknown attribute code: 23");
}

TEST_F(ZADOBytecodeTest, WrongClassIsRejectedWithItsName) {
  // Code 4 is that of a parameter list, as the empty list above shows, and with count 0 the type
  // follows at once. The index type is a readable type of the wrong class. The uint64_t and Type
  // conversions pick the alternative each field holds.
  std::vector<Field> fields = {uint64_t(4), uint64_t(0),
                               Type(IndexType::get(&context))};
  EXPECT_FALSE(readAttr(fields));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "expected V::ZADO::ParamListType, but got: 'index'");
}

// Enumeration values outside their enumeration would otherwise reach
// switches over the enumeration; the reader refuses them.
struct EnumCase {
  const char *name;
  std::function<Attribute(MLIRContext *)> build;
  // Position in the written record of the field to overwrite. Field 0 is the code, so an attribute
  // that stores its enumeration first has it at 1.
  size_t enumField;
  uint64_t badValue;
  const char *message;
};

TEST_F(ZADOBytecodeTest, EnumerationValuesOutOfRangeAreRejected) {
  auto index = [](MLIRContext *c) { return IndexType::get(c); };
  std::vector<EnumCase> cases = {
      {"opcode", [&](MLIRContext *c) -> Attribute {
         TypedAttr one = IntegerAttr::get(index(c), 1);
         return ParamOperatorAttr::getUniqued(c, POC::add, {one}, index(c));
       }, 1, 30, "invalid POC value: 30"},
      {"opcode above range", [&](MLIRContext *c) -> Attribute {
         TypedAttr one = IntegerAttr::get(index(c), 1);
         return ParamOperatorAttr::getUniqued(c, POC::add, {one}, index(c));
       }, 1, 51, "invalid POC value: 51"},
      {"predicate", [](MLIRContext *c) -> Attribute {
         return CmpPredicateAttr::get(c, CmpPredicate::eq);
       }, 1, 6, "invalid CmpPredicate value: 6"},
      {"tail kind", [](MLIRContext *c) -> Attribute {
         return TailKindAttr::get(c, TailKind::tail);
       }, 1, 4, "invalid TailKind value: 4"},
      {"closure method", [](MLIRContext *c) -> Attribute {
         return ClosureMethodAttr::get(c, ClosureMethod::call);
       }, 1, 5, "invalid ClosureMethod value: 5"},
      {"export kind", [](MLIRContext *c) -> Attribute {
         return ExportKindAttr::get(c, ExportKind::exported);
       }, 1, 2, "invalid ExportKind value: 2"},
      {"pog list convention", [](MLIRContext *c) -> Attribute {
         // The convention is field 3 here, behind the code and what the two empty lists write. 9
         // is accepted when the attribute is built, 10 is refused on reading.
         return PogListAttr::get(c, {}, {}, 9);
       }, 3, 10, "invalid ArgConvention value: 10"},
  };
  for (const EnumCase &c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    std::vector<Field> fields = write(c.build(&context));
    fields[c.enumField] = c.badValue;
    EXPECT_FALSE(readAttr(fields));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
  }
}

// A value wider than its field is an error, never cut down to a value that
// happens to be valid (2^32 is not the opcode of `add`, 0).
TEST_F(ZADOBytecodeTest, WideValuesInNarrowFieldsAreRejected) {
  auto index = IndexType::get(&context);
  TypedAttr one = IntegerAttr::get(index, 1);
  auto i32 = IntegerType::get(&context, 32);
  auto simdType = SIMDType::getForDType(&context, 1, 0x87);
  // 0x187 is 391, and its low 8 bits are 0x87, the very kind that was written; 65536 has 16 zero
  // low bits, which would read as no flags. A reader that narrowed before checking would accept
  // both.
  struct Case {
    const char *name;
    std::vector<Field> fields;
    size_t field;
    uint64_t value;
    const char *message;
  } cases[] = {
      {"opcode",
       write(ParamOperatorAttr::getUniqued(&context, POC::add, {one}, index)),
       1, (uint64_t(1) << 32) | uint64_t(POC::add),
       "invalid POC value: 4294967296"},
      {"predicate", write(CmpPredicateAttr::get(&context, CmpPredicate::eq)), 1,
       uint64_t(1) << 32, "invalid CmpPredicate value: 4294967296"},
      {"SIMD lane kind",
       write(SIMDAttr::get(
           &context, {SIMDElementValue(llvm::APInt(8, 1), 0x87)}, simdType)),
       2, 0x187, "value does not fit an 8-bit field: 391"},
      {"function flags",
       write(FuncType::get(FunctionType::get(&context, {i32}, {}), {0},
                           FuncTypeFlags::None)),
       4, uint64_t(1) << 16, "value does not fit a 16-bit field: 65536"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    c.fields[c.field] = c.value;
    // Tells the two kinds of record apart by field 1: the function type's record holds its builtin
    // function type there, the attribute records of this table hold a number. A new case whose
    // attribute stores a type at 1 would go to the wrong reader.
    bool isType = std::holds_alternative<Type>(c.fields[1]);
    EXPECT_TRUE(isType ? !readType(c.fields) : !readAttr(c.fields));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
  }
}

TEST_F(ZADOBytecodeTest, FuncConventionsAreBroughtToTheInputCount) {
  auto i32 = IntegerType::get(&context, 32);
  auto funcType = FuncType::get(FunctionType::get(&context, {i32, i32}, {}),
                                {2, 2}, FuncTypeFlags::None);
  std::vector<Field> fields = write(funcType);
  // code, function type, count, c0, c1, flags, metadata, pog list
  ASSERT_EQ(fields.size(), 8u);
  // Drop one convention: it reads back as read (0).
  std::vector<Field> fewer = fields;
  // Removes c1, and the count goes down to 1 with it, since a count of 2 would make the reader
  // take the flags as the second convention. The record then holds {2} for two inputs, and the gap
  // is filled with 0, giving {2, 0}.
  fewer.erase(fewer.begin() + 4);
  fewer[2] = uint64_t(1);
  auto readBack = dyn_cast_or_null<FuncType>(readType(fewer));
  ASSERT_TRUE(readBack);
  EXPECT_EQ(readBack.getArgConventions(), ArrayRef<uint32_t>({2, 0}));
  // A convention outside the enumeration is refused.
  std::vector<Field> bad = fields;
  bad[3] = uint64_t(17);
  EXPECT_FALSE(readType(bad));
  EXPECT_EQ(messages.back(), "invalid ArgConvention value: 17");
}

TEST_F(ZADOBytecodeTest, WideSIMDLanesKeepAllTheirBits) {
  auto simdType = SIMDType::getForDType(&context, 2, 0x8F); // si128
  // Only bit 127 is set in this value, so carrying just the low 64 bits would bring back 0. The
  // second lane holds 7, so the lanes must also stay apart and in order.
  llvm::APInt wide = llvm::APInt::getSignedMinValue(128);
  auto simd = SIMDAttr::get(
      &context,
      {SIMDElementValue(wide, 0x8F), SIMDElementValue(llvm::APInt(128, 7), 0x8F)},
      simdType);
  EXPECT_EQ(readAttr(write(simd)), simd);
}

TEST_F(ZADOBytecodeTest, SIMDLaneWidthIsBounded) {
  auto simdType = SIMDType::getForDType(&context, 1, 0x87);
  auto simd = SIMDAttr::get(
      &context, {SIMDElementValue(llvm::APInt(8, 1), 0x87)}, simdType);
  std::vector<Field> fields = write(simd);
  // code, count, kind, width, payload, type
  fields[3] = uint64_t(1) << 30;
  // 2^30 is 1073741824. The one message names the width, although the payload no longer matches it
  // either.
  EXPECT_FALSE(readAttr(fields));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "SIMD element width out of range: 1073741824");
}

TEST_F(ZADOBytecodeTest, InvalidFieldsAreReportedNotBuilt) {
  // A lane whose kind disagrees with the SIMD type: the file is wrong, and
  // building the attribute anyway would break its invariants.
  auto simdType = SIMDType::getForDType(&context, 1, 0x87);
  auto simd = SIMDAttr::get(
      &context, {SIMDElementValue(llvm::APInt(8, 1), 0x87)}, simdType);
  std::vector<Field> fields = write(simd);
  // 0x86 differs from 0x87 in the lowest bit only, which turns si8 into ui8. The kind is a known
  // one and fits its field, so it is caught only where the lanes are compared with the SIMD type,
  // which is still si8.
  fields[2] = uint64_t(0x86);
  EXPECT_FALSE(readAttr(fields));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "all elements must have dtype si8 but the first element is ui8");
}

TEST_F(ZADOBytecodeTest, IllFormedListsAndCastsAreReportedNotBuilt) {
  // Replaces the one field of `attr`'s record that holds `from` by `to`.
  auto corrupt = [&](Attribute attr, Field from, Field to) {
    std::vector<Field> fields = write(attr);
    // Compares alternative and value, which is why callers wrap their arguments in Type or
    // Attribute. A match is replaced wherever it occurs, so the old value has to be unique in the
    // record for a single field to change.
    for (Field &field : fields)
      if (field == from)
        field = to;
    return fields;
  };
  auto typeType = TypeType::get(&context);
  auto nonStruct = NonStructTypeType::get(&context);
  auto input = ParamDeclRefAttr::get(&context, StringAttr::get(&context, "V"),
                                     nonStruct);
  auto upcast = UpcastAttr::get(&context, typeType, input);
  auto listType = ParamListType::get(&context, typeType);
  // The target becomes a list type while the input V keeps its non-struct type, so only one side
  // of the cast is variadic.
  EXPECT_FALSE(readAttr(corrupt(upcast, Type(typeType), Type(listType))));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "must be casting from a variadic type to a variadic type");

  auto index = IndexType::get(&context);
  // Only the generator's type matters here, so an unknown value of a generator type is enough.
  // Swapping it for the integer 0 leaves a readable attribute whose type is index, which the
  // message then names.
  auto generator = UnknownAttr::get(
      &context, GeneratorType::get(&context, {index}, index, {}));
  auto count = ParamDeclRefAttr::get(&context, StringAttr::get(&context, "N"),
                                     index);
  auto tabulate = ParamListTabulateAttr::get(
      &context, ParamListType::get(&context, index), count, generator);
  messages.clear();
  EXPECT_FALSE(readAttr(corrupt(tabulate, Attribute(generator),
                                Attribute(IntegerAttr::get(index, 0)))));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "expected generator to have GeneratorType, got: 'index'");
}

TEST_F(ZADOBytecodeTest, OptionalFieldsStayAbsent) {
  auto generator = GeneratorType::get(&context, {}, IndexType::get(&context), {});
  auto gen = GeneratorAttr::get(&context, IntegerAttr::get(IndexType::get(&context), 1),
                                {}, {});
  EXPECT_EQ(readAttr(write(gen)), gen);
  EXPECT_EQ(readType(write(generator)), generator);
  // The empty arguments are null attributes. They must come back as null and not as some default,
  // or the uniqued result would be a different attribute.
  auto triple = MemSymbolTripleAttr::get(
      &context, {}, IntegerAttr::get(IndexType::get(&context), 1), {}, {});
  EXPECT_EQ(readAttr(write(triple)), triple);
}

} // namespace
