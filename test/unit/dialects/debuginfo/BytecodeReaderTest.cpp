//===- BytecodeReaderTest.cpp - Reading debuginfo bytecode ----------------===//
//
// Feeds the dialect's bytecode reader hand-made entries, including damaged
// ones: unknown codes, values outside an enumeration or a 32-bit field,
// references of the wrong kind and counts far beyond the data.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"

#include <gtest/gtest.h>

#include <deque>
#include <variant>

using namespace mlir;
using namespace V::DebugInfo;

namespace {
using Item = std::variant<uint64_t, Attribute, Type, bool>;

/// Serves a fixed sequence of fields; reading past the end fails like the
/// end of a real buffer.
class FakeReader : public DialectBytecodeReader {
public:
  // The fields go into a deque because next() removes them from the front one at a time. The
  // context is borrowed and has to outlive the reader.
  FakeReader(MLIRContext *context, std::vector<Item> items)
      : context(context), items(items.begin(), items.end()) {}

  // Errors go through the context's diagnostic engine, so the handler registered by the fixture
  // below collects their text for the tests to compare.
  InFlightDiagnostic emitError(const Twine &msg) const override {
    return mlir::emitError(UnknownLoc::get(context), msg);
  }
  FailureOr<const DialectVersion *> getDialectVersion(StringRef) const override {
    return failure();
  }
  MLIRContext *getContext() const override { return context; }
  uint64_t getBytecodeVersion() const override { return 6; }

  // Takes the front field if the variant holds exactly a T. There is no conversion between kinds:
  // a bool field does not satisfy a read of uint64_t. A kind mismatch fails without a message and
  // leaves the field in place, while an empty queue also reports "end of data".
  template <typename T> LogicalResult next(T &result) {
    if (items.empty()) {
      (void)emitError("end of data");
      return failure();
    }
    auto *value = std::get_if<T>(&items.front());
    if (!value)
      return failure();
    // The value has to be copied out before pop_front, because the pointer refers to storage
    // inside the deque element that is about to be destroyed.
    result = *value;
    items.pop_front();
    ++consumed;
    return success();
  }

  LogicalResult readAttribute(Attribute &result) override { return next(result); }
  // An absent optional attribute is still one field in the sequence, given as a null Attribute().
  // Leaving it out would shift every later field by one.
  LogicalResult readOptionalAttribute(Attribute &result) override {
    return next(result);
  }
  LogicalResult readType(Type &result) override { return next(result); }
  LogicalResult readVarInt(uint64_t &result) override { return next(result); }
  LogicalResult readBool(bool &result) override { return next(result); }
  // The kinds of field below have no alternative in Item, so reading one fails without a message.
  LogicalResult readSignedVarInt(int64_t &) override { return failure(); }
  FailureOr<APInt> readAPIntWithKnownWidth(unsigned) override {
    return failure();
  }
  FailureOr<APFloat> readAPFloatWithKnownSemantics(const llvm::fltSemantics &) override {
    return failure();
  }
  LogicalResult readString(StringRef &) override { return failure(); }
  LogicalResult readBlob(ArrayRef<char> &) override { return failure(); }
  FailureOr<AsmDialectResourceHandle> readResourceHandle() override {
    return failure();
  }

  MLIRContext *context;
  std::deque<Item> items;
  // Counts successful reads only, which lets a test tell how far decoding got before it failed.
  unsigned consumed = 0;
};

class DebugInfoBytecodeTest : public ::testing::Test {
protected:
  // The dialect must be loaded before its bytecode interface can be looked up. The handler returns
  // nothing, which the engine takes as handled, so expected errors are recorded and not printed.
  DebugInfoBytecodeTest() {
    context.getOrLoadDialect<DebugInfoDialect>();
    context.getDiagEngine().registerHandler([this](Diagnostic &diag) {
      messages.push_back(diag.str());
    });
    iface = context.getLoadedDialect<DebugInfoDialect>()
                ->getRegisteredInterface<BytecodeDialectInterface>();
  }

  // Decodes one entry with a fresh reader, so fields left over from a failed read cannot leak into
  // the next call. Failure shows up as a null attribute. Unread fields are not reported.
  Attribute readAttr(std::vector<Item> items) {
    FakeReader reader(&context, std::move(items));
    return iface->readAttribute(reader);
  }
  Type readType(std::vector<Item> items) {
    FakeReader reader(&context, std::move(items));
    return iface->readType(reader);
  }
  StringAttr str(StringRef text) { return StringAttr::get(&context, text); }

  MLIRContext context;
  // Not owned: the interface belongs to the dialect, which lives as long as the context.
  const BytecodeDialectInterface *iface = nullptr;
  // Messages in the order they were emitted. They add up over a whole test, so later checks count
  // the earlier ones too.
  std::vector<std::string> messages;
};
} // namespace

// The first integer of an entry is its code, which selects how the remaining fields are decoded.
// Attributes and types have separate code spaces: 6 is unknown here as an attribute, yet
// UnresolvedNeverNests reads it as a type.
TEST_F(DebugInfoBytecodeTest, UnknownCodesAreErrors) {
  EXPECT_FALSE(readAttr({uint64_t(6)}));
  EXPECT_FALSE(readType({uint64_t(9)}));
  // ASSERT stops the test on a wrong count, since indexing the vector below would otherwise run
  // past its end.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "unknown attribute code: 6");
  EXPECT_EQ(messages[1], "unknown attribute code: 9");
}

TEST_F(DebugInfoBytecodeTest, FileReadsBack) {
  Attribute attr = readAttr({uint64_t(2), str("a.zelk"), str("")});
  // Attributes are uniqued in the context, so comparing handles is enough to show that both fields
  // were decoded to the same values.
  EXPECT_EQ(attr, DIFileAttr::getFromStrings(&context, "a.zelk", ""));
}

TEST_F(DebugInfoBytecodeTest, EnumerationValuesAreRangeChecked) {
  auto file = DIFileAttr::getFromStrings(&context, "a", "");
  // Emission kind 4 and name-table kind 7 are outside their enumerations.
  EXPECT_FALSE(readAttr({uint64_t(1), uint64_t(2), file, str("p"), false,
                         uint64_t(4), uint64_t(0)}));
  // Emission kind 1 is in range, so decoding gets past it and the error names the name-table kind.
  EXPECT_FALSE(readAttr({uint64_t(1), uint64_t(2), file, str("p"), false,
                         uint64_t(1), uint64_t(7)}));
  // Source-name kind 5 is outside its enumeration.
  EXPECT_FALSE(readAttr({uint64_t(0), str("x"), uint64_t(0), uint64_t(0),
                         uint64_t(0), Attribute(), uint64_t(5), uint64_t(0)}));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0], "invalid emission kind value: 4");
  EXPECT_EQ(messages[1], "invalid name table kind value: 7");
  EXPECT_EQ(messages[2], "invalid SourceName kind value: 5");

  // The same field layout with values in range gives a unit, which shows that the failures above
  // come from the values and not from the order of the fields. Here 2 decodes to LineTablesOnly.
  Attribute unit = readAttr({uint64_t(1), uint64_t(2), file, str("p"), true,
                             uint64_t(2), uint64_t(0)});
  ASSERT_TRUE(unit);
  EXPECT_EQ(llvm::cast<DICompileUnitAttr>(unit).getEmissionKind(),
            EmissionKind::LineTablesOnly);
}

TEST_F(DebugInfoBytecodeTest, ThirtyTwoBitFieldsAreBounded) {
  auto file = DIFileAttr::getFromStrings(&context, "a", "");
  Type subroutine = DISubroutineType::get(&context, {}, {});
  // A real subprogram serves as the scope, so that the entry is refused for its oversized number
  // and not for a scope of the wrong kind.
  auto sp = DISubprogramAttr::get(
      {}, {}, SourceNameAttr::getWithoutLists(str("f"), SourceNameKind::fn, {}),
      {}, {}, 0, 0, SubprogramFlags{}, llvm::cast<DISubroutineType>(subroutine));
  EXPECT_FALSE(readAttr({uint64_t(3), Attribute(sp), Attribute(file),
                         uint64_t(1) << 32, uint64_t(0)}));
  ASSERT_EQ(messages.size(), 1u);
  // 2^32 = 4294967296 is the smallest value that does not fit; 4294967295 would be the largest
  // that does.
  EXPECT_EQ(messages[0], "value does not fit a 32-bit field: 4294967296");
  // An address space must be encoded with its low bit set and fit 32 bits.
  Type i8 = IntegerType::get(&context, 8);
  Type element = wrapInUnresolvedType(i8);
  EXPECT_FALSE(readType({uint64_t(3), element, uint64_t(64), uint64_t(64),
                         uint64_t(2)}));
  // 7 is binary 111: the low bit is set, and the remaining bits, 7 >> 1, give address space 3. The
  // 2 used above has its low bit clear and is refused.
  Type pointer = readType({uint64_t(3), element, uint64_t(64), uint64_t(64),
                           uint64_t(7)});
  ASSERT_TRUE(pointer);
  EXPECT_EQ(llvm::cast<DIPointerType>(pointer).getAddressSpace(),
            std::optional<unsigned>(3));
}

TEST_F(DebugInfoBytecodeTest, HugeCountsFailAtTheEndOfData) {
  // A struct announcing 2^62 members with none in the data: the read fails
  // at the first missing member instead of reserving room for all of them.
  FakeReader reader(&context, {uint64_t(4), str("S"), uint64_t(1) << 62});
  // The reader is built by hand, not through readType(), because the test needs its consumed count
  // afterwards.
  EXPECT_FALSE(iface->readType(reader));
  // The three fields are the code, the name and the count. The fourth read, for the first member,
  // finds the queue empty.
  EXPECT_EQ(reader.consumed, 3u);
}

TEST_F(DebugInfoBytecodeTest, WrongKindOfReference) {
  auto file = DIFileAttr::getFromStrings(&context, "a", "");
  Type i8 = wrapInUnresolvedType(IntegerType::get(&context, 8));
  // A local variable whose scope is a file.
  EXPECT_FALSE(readAttr({uint64_t(4), Attribute(file), str("v"), Attribute(),
                         uint64_t(0), uint64_t(0), uint64_t(0), i8,
                         uint64_t(0)}));
  ASSERT_EQ(messages.size(), 1u);
  // The field itself is read successfully; the check of its kind fails afterwards and reports the
  // expected C++ class and the printed value. Attributes appear bare in the message, while types,
  // as in the second message, are put in single quotes.
  EXPECT_EQ(messages[0], "expected V::DebugInfo::DILocalScopeAttr, but got: "
                         "#debuginfo.file<\"a\" in \"\">");
  // A member list element that is no member type.
  EXPECT_FALSE(readType({uint64_t(4), str("S"), uint64_t(1), i8}));
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1], "expected V::DebugInfo::DIMemberType, but got: "
                         "'!debuginfo.unresolved<i8>'");
}

// Type code 6 wraps the type that follows it. An operand that is already wrapped comes back
// unchanged, so both reads end in the same uniqued type.
TEST_F(DebugInfoBytecodeTest, UnresolvedNeverNests) {
  Type inner = wrapInUnresolvedType(IntegerType::get(&context, 8));
  EXPECT_EQ(readType({uint64_t(6), inner}), inner);
  EXPECT_EQ(readType({uint64_t(6), IntegerType::get(&context, 8)}), inner);
}
