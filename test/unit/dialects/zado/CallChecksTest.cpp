//===- CallChecksTest.cpp - Uses and calls against their callee -----------===//
//
// The first difference between a use or a call and the callee's signature,
// its one message, and the note at the callee.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOCallChecks.h"

#include "mlir/IR/Block.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/Operation.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO;

namespace {

// Checks symbol uses, calls and parameter values against a callee's signature, using function
// types and operations built in memory. The handler turns an error into one string followed by its
// notes, marked with a prefix, so a test can compare the whole of messages or take the errors
// alone. useCheck puts the use at loc(1), so the callee's location decides whether a note is
// expected. The handler refers to the context and to messages, so both must be declared before it
// and outlive it.
class ZADOCallChecksTest : public ::testing::Test {
protected:
  ZADOCallChecksTest()
      : handler(&context, [&](Diagnostic &diag) {
          messages.push_back(diag.str());
          for (Diagnostic &note : diag.getNotes())
            messages.push_back("note: " + note.str());
          // Success marks the diagnostic as handled, so it goes no further than messages.
          return success();
        }) {
    context.loadDialect<ZADODialect>();
    context.allowUnregisteredDialects();
  }

  Type index() { return IndexType::get(&context); }
  Type i32() { return IntegerType::get(&context, 32); }
  Type ptr() {
    return PointerType::get(&context, index(), IntegerAttr::get(index(), 0),
                            false);
  }
  // Flags are plain bits so that tests can combine them: 0x1 is throws, 0x2 async and 0x4
  // capturing, which makes 0x3 throws and async together.
  FuncType func(ArrayRef<Type> inputs, ArrayRef<Type> results,
                ArrayRef<uint32_t> conventions = {}, uint16_t flags = 0) {
    return FuncType::get(FunctionType::get(&context, inputs, results),
                         conventions, static_cast<FuncTypeFlags>(flags));
  }
  Location loc(unsigned line) {
    return FileLineColLoc::get(&context, "f.mlir", line, 1);
  }
  /// A SIMD of four f32 lanes, the size written through an alias when
  /// `sugared`.
  Type simd4(bool sugared) {
    auto four = IntegerAttr::get(index(), 4);
    TypedAttr size = four;
    // The alias W stands for the same 4, so the two types are different objects with equal
    // meaning. This separates checks that look through sugar from those that do not.
    if (sugared)
      size = SugarAttr::get(&context, SugarKind::alias,
                            StringAttr::get(&context, "W"), four, four, four);
    return SIMDType::get(&context, size,
                         DTypeConstantAttr::get(&context, DType(0x51)));
  }
  bool useCheck(FuncType use, FuncType callee, Location calleeLoc) {
    return verifyCalleeFuncType("symbol use", use, loc(1), "f", callee,
                                calleeLoc);
  }

  /// The errors only (the framework notes the operation under each).
  std::vector<std::string> errors() const {
    std::vector<std::string> result;
    for (const std::string &message : messages)
      if (!StringRef(message).starts_with("note: "))
        result.push_back(message);
    return result;
  }

  MLIRContext context;
  std::vector<std::string> messages;
  ScopedDiagnosticHandler handler;
};

TEST_F(ZADOCallChecksTest, SymbolUsesReportTheFirstDifference) {
  EXPECT_FALSE(useCheck(func({index()}, {}), func({index(), index()}, {}), loc(2)));
  EXPECT_FALSE(useCheck(func({}, {}), func({index()}, {}), loc(2)));
  // Types and effects both differ here and only the type is reported: checking stops at the first
  // difference, and arguments come before effects.
  EXPECT_FALSE(useCheck(func({index()}, {}, {}, 0x1),
                        func({i32()}, {}, {}, 0x2), loc(2)));
  EXPECT_FALSE(useCheck(func({ptr()}, {}, {5}), func({ptr()}, {}, {6}), loc(2)));
  // 0x1 | 0x4 prints as throws|capturing, against none for the callee. The convention case before
  // it shows that equal types alone are not enough: 5 prints as mut and 6 as ref.
  EXPECT_FALSE(useCheck(func({}, {}, {}, 0x1 | 0x4), func({}, {}), loc(1)));
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "symbol use has 1 argument but @f expects 2",
                "note: @f declared here",
                "symbol use has 0 arguments but @f expects 1",
                "note: @f declared here",
                "symbol use argument #0 has type 'index' but @f expected type "
                "'i32'",
                "note: @f declared here",
                "symbol use argument #0 has convention mut but @f expected "
                "convention ref",
                "note: @f declared here",
                // Declared at the use's own location: no note.
                "symbol use function effects are throws|capturing but @f "
                "expected none"}));
}

/// Dictionaries stand in for a front end's function metadata: a "bad" entry
/// rejects the function type, and two are compatible when their "group"
/// entries are equal.
struct DictionaryMetadata
    : public FnMetadataAttrInterface::ExternalModel<DictionaryMetadata,
                                                    DictionaryAttr> {
  LogicalResult verifyFuncType(Attribute attr,
                               function_ref<InFlightDiagnostic()> emitError,
                               FunctionType, ArrayRef<uint32_t>,
                               FuncTypeFlags) const {
    if (cast<DictionaryAttr>(attr).contains("bad"))
      return emitError() << "metadata rejects the function type";
    return success();
  }
  bool isCompatibleWith(Attribute attr, FnMetadataAttrInterface other) const {
    // The other side may be metadata of another attribute class, so this cast is allowed to fail.
    // Two dictionaries without a group entry count as compatible, because both lookups give null.
    auto otherDict = dyn_cast<DictionaryAttr>(Attribute(other));
    return otherDict && cast<DictionaryAttr>(attr).get("group") ==
                            otherDict.get("group");
  }
};

TEST_F(ZADOCallChecksTest, MetadataDecideTheirFunctionTypesAndUses) {
  // Has to come before the metadata helper runs: its cast to the interface holds only once the
  // model is attached to this context's dictionary attributes.
  DictionaryAttr::attachInterface<DictionaryMetadata>(context);
  auto metadata = [&](StringRef group, StringRef other = "") {
    SmallVector<NamedAttribute> entries{
        NamedAttribute(StringAttr::get(&context, "group"),
                       StringAttr::get(&context, group))};
    // A second entry makes the dictionary a different attribute without changing its group. The
    // model ignores x, while bad makes it reject the function type.
    if (!other.empty())
      entries.push_back(NamedAttribute(StringAttr::get(&context, other),
                                       UnitAttr::get(&context)));
    return cast<FnMetadataAttrInterface>(
        Attribute(DictionaryAttr::get(&context, entries)));
  };
  auto withMetadata = [&](FnMetadataAttrInterface meta) {
    return FuncType::get(FunctionType::get(&context, {ptr(), ptr()}, {}),
                         {1, 8}, FuncTypeFlags::None, meta, {});
  };
  // Two by-reference results break the rules of plain function types, but
  // a function type with metadata is checked by its metadata alone.
  auto emit = [&] { return emitError(loc(1)); };
  FunctionType twoSlots = FunctionType::get(&context, {ptr(), ptr()}, {});
  // getChecked reports through the callback and returns null for an invalid type, where get would
  // assert.
  EXPECT_TRUE(FuncType::getChecked(emit, twoSlots, {8, 8}, FuncTypeFlags::None,
                                   metadata("a"), {}));
  EXPECT_FALSE(FuncType::getChecked(emit, twoSlots, {8, 8}, FuncTypeFlags::None,
                                    {}, {}));
  EXPECT_FALSE(FuncType::getChecked(emit, twoSlots, {8, 8}, FuncTypeFlags::None,
                                    metadata("a", "bad"), {}));
  EXPECT_EQ(errors().back(), "metadata rejects the function type");
  // The list compared below is the whole of messages, so the errors from getChecked must not
  // remain in it.
  messages.clear();

  // Different metadata that call themselves compatible agree.
  EXPECT_TRUE(useCheck(withMetadata(metadata("a", "x")),
                       withMetadata(metadata("a")), loc(2)));
  EXPECT_FALSE(useCheck(withMetadata(metadata("a")),
                        withMetadata(metadata("b")), loc(2)));
  // Only one side with metadata is a difference.
  EXPECT_FALSE(useCheck(withMetadata(metadata("a")), withMetadata({}), loc(1)));
  // The compatible pair leaves no message. In the last pair the callee's metadata is null, which
  // prints as the null attribute, and its location equals that of the use, so no note follows.
  EXPECT_EQ(messages,
            (std::vector<std::string>{
                "symbol use metadata is {group = \"a\"} but @f expected "
                "{group = \"b\"}",
                "note: @f declared here",
                "symbol use metadata is {group = \"a\"} but @f expected "
                "<<NULL ATTRIBUTE>>"}));
}

TEST_F(ZADOCallChecksTest, SugarPassesUsesButNotCalls) {
  EXPECT_TRUE(useCheck(func({simd4(true)}, {}), func({simd4(false)}, {}), loc(2)));
  EXPECT_TRUE(verifyCalleeTypeList({}, {}, "symbol use", loc(1), "f", loc(2),
                                   "input parameter"));
  EXPECT_TRUE(messages.empty());

  // Provides a typed operand without an enclosing operation. The call refers to this block's
  // argument, so it has to be destroyed before the block goes out of scope.
  Block block;
  Value aliased = block.addArgument(simd4(true), loc(3));
  OperationState state(loc(3), "test.call");
  state.addOperands(aliased);
  Operation *call = Operation::create(state);
  // The pair of types that a symbol use accepts is refused here: a call's operand type must equal
  // the callee's as written, not only after the alias is removed.
  EXPECT_FALSE(verifyCallOperands(call, call->getOperands(),
                                  func({simd4(false)}, {}), false));
  EXPECT_FALSE(verifyCallResults(call, call->getResults(), func({}, {index()})));
  call->destroy();
  std::vector<std::string> reported = errors();
  // Asserted after destroy, because a failing ASSERT leaves the test at once and would leave the
  // operation behind.
  ASSERT_EQ(reported.size(), 2u);
  // Looks for a part of the message, so the spelling of the sugared type that follows is not
  // pinned.
  EXPECT_NE(reported[0].find("callee argument #0 expected type '!zado.simd<4, f32>' but "
                             "operation argument has type"),
            std::string::npos);
  EXPECT_NE(reported[1].find("callee expected 1 results but operation only has 0"),
            std::string::npos);
}

TEST_F(ZADOCallChecksTest, AsyncByReferenceSlotsMayBeLeftOut) {
  // async throws with a trailing byref_result: two slots are implicit.
  FuncType callee =
      func({index(), ptr(), ptr()}, {}, {0, 9, 8}, /*throws|async=*/0x3);
  Block block;
  Value one = block.addArgument(index(), loc(3));
  OperationState withOne(loc(3), "test.invoke");
  withOne.addOperands(one);
  Operation *invoke = Operation::create(withOne);
  // The callee has 3 inputs and 2 of them are implicit slots, so 1 operand is enough when the last
  // argument is true. With false all 3 are required and the same operation fails.
  EXPECT_TRUE(verifyCallOperands(invoke, invoke->getOperands(), callee, true));
  EXPECT_FALSE(verifyCallOperands(invoke, invoke->getOperands(), callee, false));
  OperationState none(loc(4), "test.invoke");
  Operation *empty = Operation::create(none);
  // The leading index argument is not implicit: 0 operands fall short of the 1 required, and the
  // message still counts all 3 inputs.
  EXPECT_FALSE(verifyCallOperands(empty, empty->getOperands(), callee, true));
  invoke->destroy();
  empty->destroy();
  std::vector<std::string> reported = errors();
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_NE(reported[1].find("callee expected 3 arguments but operation only has 0"),
            std::string::npos);
}

TEST_F(ZADOCallChecksTest, ParameterValuesAgainstDeclarations) {
  auto decl = ParamDeclAttr::get(&context, StringAttr::get(&context, "N"), index());
  EXPECT_TRUE(verifyCalleeParamValues("input parameter", "symbol use",
                                      {IntegerAttr::get(index(), 1)}, loc(1), "S",
                                      {decl}, loc(2)));
  EXPECT_FALSE(verifyCalleeParamValues("input parameter", "symbol use",
                                       {IntegerAttr::get(i32(), 1)}, loc(1), "S",
                                       {decl}, loc(2)));
  // This is the first message of the whole test, so it also shows that the matching value before
  // it reported nothing.
  EXPECT_EQ(messages.front(), "symbol use input parameter #0 has type 'i32' but "
                              "@S expected type 'index'");
}

} // namespace
