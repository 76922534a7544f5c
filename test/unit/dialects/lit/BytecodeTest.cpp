//===- BytecodeTest.cpp - lit attributes and types in bytecode ------------===//
//
// Records read from files come from outside: codes, classes, enumeration
// values and counts are checked before anything is built.
//
//===----------------------------------------------------------------------===//

#include "LITTestBase.h"

#include "../BytecodeRecords.h"

using namespace mlir;
using namespace V::ZADO::LIT;
using namespace zelk_test;

namespace {

// Checks the bytecode records of the lit dialect, both the layout that is written and the refusal
// of damaged ones. write turns an attribute or type into a list of fields, readAttr and readType
// build it back, and messages collects the diagnostics on the way. The damage tests mostly start
// from a valid record and change as little as possible, so that the intended check is the one that
// fails. Diagnostics pile up within a test unless it clears them.
class LITBytecodeTest : public BytecodeRecordTest<LITDialect> {
protected:
  Attribute attr(StringRef text) { return parseAttribute(text, &context); }
  Type type(StringRef text) { return parseType(text, &context); }
};

TEST_F(LITBytecodeTest, RecordsHaveTheirCodes) {
  std::vector<Field> empty = write(
      attr("#lit<origin.union <>> : !lit.origin<true>"));
  ASSERT_EQ(empty.size(), 3u);
  // Field 0 is the code and field 1 the number of members, here none.
  EXPECT_EQ(std::get<uint64_t>(empty[0]), 10u);
  EXPECT_EQ(std::get<uint64_t>(empty[1]), 0u);

  std::vector<Field> trait = write(type("!lit.trait<@A, @B>"));
  ASSERT_EQ(trait.size(), 5u);
  EXPECT_EQ(std::get<uint64_t>(trait[0]), 5u);
  // The count of 2 is followed by the two symbols in fields 2 and 3, which puts the next field at
  // index 4.
  EXPECT_EQ(std::get<uint64_t>(trait[1]), 2u);
  EXPECT_EQ(std::get<uint64_t>(trait[4]), 0u);

  // The struct's symbol is written unwrapped, its canonical form not at all.
  Type sugared = type(
      "!lit.struct<@S<:!zado.type #zado<sugar alias, !zado.type, T, i32>>>");
  std::vector<Field> structType = write(sugared);
  ASSERT_EQ(structType.size(), 5u);
  EXPECT_EQ(std::get<uint64_t>(structType[0]), 4u);
  EXPECT_TRUE(isa<SymbolRefAttr>(std::get<Attribute>(structType[1])));
  // Identity with the sugared type shows that the alias survives the round trip and not just the
  // type behind it.
  EXPECT_EQ(readType(structType), sugared);
}

TEST_F(LITBytecodeTest, RecordsReadBackIdentical) {
  const char *attrs[] = {
      "#lit.fn_metadata<2, {mut *[0,0]}, true>",
      "#lit.doc.string<\"doc\">",
      "#lit.deprecation<\"old\">",
      "#lit.struct<{a = 1, \"b c\": i1 = true}> : !lit.struct<@S>",
      "#lit<var.decl.kind initoutarg>",
  };
  for (const char *text : attrs)
    EXPECT_EQ(readAttr(write(attr(text))), attr(text)) << text;
  const char *types[] = {
      "!lit.type_signature<\"T\": !zado.type>",
      "!lit.ref<i32, imm *[0,0], 1>",
      "!lit.magic.__mlir_op",
  };
  for (const char *text : types)
    EXPECT_EQ(readType(write(type(text))), type(text)) << text;
  // A correct result alone is not enough: reading valid records must not report anything either.
  EXPECT_TRUE(messages.empty());
}

TEST_F(LITBytecodeTest, UnknownCodesAreRejected) {
  // The record holds nothing but its code, so the code has to be refused before any other field is
  // read.
  EXPECT_FALSE(readAttr({uint64_t(28)}));
  EXPECT_FALSE(readType({uint64_t(18)}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "unknown attribute code: 28");
  EXPECT_EQ(messages[1], "unknown attribute code: 18");
}

TEST_F(LITBytecodeTest, WrongClassesAreRejectedWithTheirNames) {
  std::vector<Field> fields = write(attr(
      "#lit.origin.set.union<x> : !lit.origin<true>"));
  // The replacement is still a type, so the field has the right kind and only the check of its
  // class can refuse it.
  fields.back() = type("!lit.origin.set");
  EXPECT_FALSE(readAttr(fields));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0],
            "expected V::ZADO::LIT::OriginType, but got: '!lit.origin.set'");

  std::vector<Field> list = write(type("!lit.trait<@A>"));
  // Index 2 is the first list element, after the code and the count. A string takes the place of
  // the symbol.
  list[2] = attr("\"A\"");
  EXPECT_FALSE(readType(list));
  EXPECT_EQ(messages.back(), "expected mlir::SymbolRefAttr, but got: \"A\"");
}

// An enumerator value outside its enumeration would reach switches over it.
TEST_F(LITBytecodeTest, EnumerationValuesAreRangeChecked) {
  // The last bad value is 4294967297, whose low 32 bits are 1. A reader that narrowed it before
  // checking would see 1 and miss the bad value.
  struct Case {
    const char *text;
    uint64_t bad;
    const char *message;
  } cases[] = {
      {"#lit<type_convention unspecified>", 4,
       "invalid TypeConvention value: 4"},
      {"#lit<var.decl.kind initoutarg>", 8, "invalid VarDeclKind value: 8"},
      {"#lit<implicit_conversion deprecated>", uint64_t(1) << 32 | 1,
       "invalid ImplicitConversionKind value: 4294967297"},
  };
  for (const Case &c : cases) {
    // Without this, the count and the index below would see the message of the previous case.
    messages.clear();
    std::vector<Field> fields = write(attr(c.text));
    ASSERT_EQ(fields.size(), 2u);
    fields[1] = c.bad;
    EXPECT_FALSE(readAttr(fields)) << c.text;
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], c.message);
  }
}

TEST_F(LITBytecodeTest, CountsBeyondTheDataFailWithoutBuilding) {
  std::vector<Field> fields = write(attr(
      "#lit<origin.union <:!lit.origin<true> *[0,0], :!lit.origin<true> "
      "*[0,1]>> : !lit.origin<true>"));
  // The record claims 2^60 members but holds two. Reserving space by the count alone would ask for
  // an impossible amount of memory, so the reader must fail first.
  fields[1] = uint64_t(1) << 60;
  EXPECT_FALSE(readAttr(fields));
}

TEST_F(LITBytecodeTest, PacksAndSignaturesAreChecked) {
  Attribute pack = attr(
      "#lit.ref.pack<store_to_mem(1)> : !lit.ref.pack<:!zado.param_list<"
      "!zado.type> [i32], mut *[0,0]>");
  std::vector<Field> fields = write(pack);
  // The count and the element go together, so the record itself still reads cleanly. What no
  // longer fits is the type, which lists one element, and that mismatch must be reported.
  fields[1] = uint64_t(0);
  fields.erase(fields.begin() + 2);
  EXPECT_FALSE(readAttr(fields));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "pack attribute type requires 1 elements, but got 0");

  std::vector<Field> signature =
      write(type("!lit.type_signature<\"T\": !zado.type>"));
  signature[1] = uint64_t(0);
  // Again the entry leaves with its count; otherwise it would be read as the field that follows
  // the list.
  signature.erase(signature.begin() + 2);
  EXPECT_FALSE(readType(signature));
  EXPECT_EQ(messages.back(),
            "number of parameters doesn't match number of input parameter types");
}

TEST_F(LITBytecodeTest, ReferenceCyclesStopAtTheNestingBound) {
  // Each type reference reads the same record again, as a damaged file's
  // cycle would: the reader refuses it instead of running out of stack.
  const char *types[] = {"!lit.ref<i32, imm *[0,0], 1>",
                         "!lit.meta<i32>"};
  for (const char *text : types) {
    SCOPED_TRACE(text);
    messages.clear();
    EXPECT_FALSE(readSelfNested(type(text)));
    ASSERT_FALSE(messages.empty());
    // The first message is the one that names the cause; failures reported while the nested reads
    // return may come after it.
    EXPECT_EQ(messages.front(),
              "attributes and types nest more than 512 levels deep");
  }
}

} // namespace
