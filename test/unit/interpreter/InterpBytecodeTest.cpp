//===- InterpBytecodeTest.cpp - Bytecode encoding of interp attributes ----===//
//
// Checks the stored codes of every interp attribute, that each reads back to
// the same attribute, and that damaged or hostile records are reported and
// never trusted.
//
//===----------------------------------------------------------------------===//

#include "test/unit/dialects/target/BytecodeStream.h"

#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"

#include "gtest/gtest.h"

using namespace V;
using namespace zelk::test;

namespace {

// Drives the interp dialect's bytecode interface directly, without producing a bytecode file.
// Attributes parsed from text are written into a recorded list of items, and such lists, recorded
// or built by hand, are played back through the reader, which answers with an attribute or null.
// Diagnostics raised on the context are collected as strings on the side, so a test can demand
// silence for good records and one exact text for bad ones. Tests that read more than one bad
// record have to clear that list in between.
class InterpBytecodeTest : public ::testing::Test {
protected:
  InterpBytecodeTest()
      : handler(&context, [this](mlir::Diagnostic &diagnostic) {
          messages.push_back(diagnostic.str());
          // Success marks the diagnostic as handled, so it ends here and is not passed on to be
          // printed.
          return mlir::success();
        }) {
    // The case texts use !llvm.ptr, which parses only once the LLVM dialect is loaded.
    context.loadDialect<InterpreterDialect, mlir::LLVM::LLVMDialect>();
    // The interface belongs to the dialect object inside the context, so the raw pointer lives as
    // long as the context does.
    interface = context.getLoadedDialect<InterpreterDialect>()
                    ->getRegisteredInterface<mlir::BytecodeDialectInterface>();
  }

  mlir::Attribute attr(llvm::StringRef text) {
    mlir::Attribute result = mlir::parseAttribute(text, &context);
    EXPECT_TRUE(result) << text.str();
    return result;
  }
  std::vector<BytecodeItem> write(mlir::Attribute value) {
    RecordingWriter writer;
    EXPECT_TRUE(mlir::succeeded(interface->writeAttribute(value, writer)));
    return writer.items;
  }
  mlir::Attribute read(std::vector<BytecodeItem> items) {
    ScriptedReader reader(&context, std::move(items));
    mlir::Attribute result = interface->readAttribute(reader);
    // A record that decodes must use up its items; a leftover would mean that reader and writer
    // disagree about the fields. After a failure the reader may stop anywhere, so nothing is asked
    // then.
    EXPECT_TRUE(!result || reader.exhausted());
    return result;
  }

  mlir::MLIRContext context;
  std::vector<std::string> messages;
  // Declared after the message list and the context, so it is destroyed before both and its
  // callback cannot reach a dead vector.
  mlir::ScopedDiagnosticHandler handler;
  const mlir::BytecodeDialectInterface *interface;
};

TEST_F(InterpBytecodeTest, CodesAndRoundTrip) {
  struct Case {
    const char *text;
    uint64_t code;
  };
  // Besides one text per code, the list covers the edges of the encodings: a negative address, a
  // handle without bytes, a string ending in a newline, empty lists, a region with target -1 and
  // the largest unsigned 64-bit coordinate.
  Case cases[] = {
      {"#interp.pointer<-16> : !llvm.ptr", 0},
      {"#interp.memory_handle<1, \"0x2A\">", 1},
      {"#interp.memory_handle<8, \"0x\">", 1},
      {"#interp.memory_handle<16, \"hi\\0A\" string>", 1},
      {"#interp<memory_blob(#interp.memory_handle<1, \"0x2A\">, persistent, "
       "[(0, -1, 8)], [16, -3], 3)>",
       2},
      {"#interp<memory_space[]>", 3},
      {"#interp<memory_space[(#interp.memory_handle<1, \"0x2A\">, stack, [], "
       "[])]>",
       3},
      {"#interp.memref<{[(#interp.memory_handle<1, \"0x2A\">, heap, [], [])], "
       "[]}, 0, 8> : !llvm.ptr",
       4},
      {"#interp.store_to_mem<7 : i64> : !llvm.ptr", 5},
      {"#interp.uninitmem : i64", 6},
      {"#interp<model{[], []}>", 7},
      {"#interp<symbols[]>", 8},
      {"#interp<symbols[1 : i32, #interp.pointer<3>]>", 8},
      {"#interp<coord(18446744073709551615, 3)> : !llvm.ptr", 9},
  };
  for (const Case &c : cases) {
    mlir::Attribute value = attr(c.text);
    std::vector<BytecodeItem> items = write(value);
    ASSERT_FALSE(items.empty()) << c.text;
    EXPECT_EQ(std::get<uint64_t>(items.front()), c.code) << c.text;
    // Attributes are uniqued in the context, so equality here is identity: a single parameter lost
    // on the way would give another attribute.
    EXPECT_EQ(read(items), value) << c.text;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(InterpBytecodeTest, BlobFieldOrder) {
  auto blob = mlir::cast<MemoryBlobAttr>(
      attr("#interp<memory_blob(#interp.memory_handle<1, \"0x2A\">, "
           "const_global, [(1, 2, 3)], [-4], 7)>"));
  // In order: code 2, the handle, kind 2 for const_global, one region with its three signed
  // numbers, one symbol offset of -4, and address space 7. Each list is preceded by its length.
  std::vector<BytecodeItem> expected = {
      uint64_t(2),       mlir::Attribute(blob.getMemory()),
      uint64_t(2),       uint64_t(1),
      Signed{1},         Signed{2},
      Signed{3},         uint64_t(1),
      Signed{-4},        uint64_t(7)};
  EXPECT_EQ(write(blob), expected);

  // The handle is a record of its own: code 1, alignment 1, the single byte, then the string flag.
  std::vector<BytecodeItem> handle = {uint64_t(1), uint64_t(1),
                                      std::vector<char>{'\x2A'}, Flag{false}};
  EXPECT_EQ(write(blob.getMemory()), handle);
}

// The textual parser verifies snapshots; records written by the interpreter
// are trusted as they are.
TEST_F(InterpBytecodeTest, SnapshotsReadUnverified) {
  auto handle = mlir::cast<MemoryHandleAttr>(attr("#interp.memory_handle<1, \"0x2A\">"));
  // Region {0, 5, 0} names blob 5 in a space that holds one blob. The read must still succeed and
  // hand the 5 back.
  mlir::Attribute space = read({uint64_t(3), uint64_t(1),
                                mlir::Attribute(MemoryBlobAttr::get(
                                    handle, MemoryKind::heap,
                                    {PointerRegion{0, 5, 0}}, {}, 0))});
  ASSERT_TRUE(space);
  EXPECT_EQ(mlir::cast<MemorySpaceAttr>(space).getValue()[0].getPointers()[0].blobIndex, 5);

  auto model = mlir::cast<MemoryModelAttr>(attr("#interp<model{[], []}>"));
  mlir::Type none = mlir::NoneType::get(&context);
  // Index -2 cannot name a blob, and the model has none anyway. The null-tolerant cast lets a
  // failed read reach the assertion below instead of crashing.
  auto ref = mlir::dyn_cast_or_null<MemRefAttr>(read(
      {uint64_t(4), mlir::Attribute(model), Signed{-2}, Signed{8}, none}));
  ASSERT_TRUE(ref);
  EXPECT_EQ(ref.getIndex(), -2);
  EXPECT_EQ(ref.getOffset(), 8);
  EXPECT_TRUE(messages.empty());
}

TEST_F(InterpBytecodeTest, BadRecordsAreErrors) {
  mlir::Attribute pointer = attr("#interp.pointer<1>");
  mlir::Attribute handle = attr("#interp.memory_handle<1, \"0x2A\">");
  mlir::Attribute array = attr("[1]");
  mlir::Type none = mlir::NoneType::get(&context);
  struct Case {
    const char *name;
    std::vector<BytecodeItem> items;
    const char *message; // empty: the stream itself fails
  };
  // Two cases guard against narrowing before the range check: 257 cut to 8 bits would be the valid
  // kind 1, and 2^32 cut to 32 bits would be address space 0. The messages must show the full
  // number.
  std::vector<Case> cases = {
      {"unknown code", {uint64_t(10)}, "unknown attribute code: 10"},
      {"blob memory of another class",
       {uint64_t(2), pointer},
       "expected V::MemoryHandleAttr, but got: #interp.pointer<1>"},
      {"memory kind out of range",
       {uint64_t(2), handle, uint64_t(4)},
       "invalid memory kind: 4"},
      {"memory kind beyond 8 bits",
       {uint64_t(2), handle, uint64_t(256 + 1)},
       "invalid memory kind: 257"},
      {"address space beyond 32 bits",
       {uint64_t(2), handle, uint64_t(0), uint64_t(0), uint64_t(0),
        uint64_t(1) << 32},
       "address space out of range: 4294967296"},
      {"zero alignment",
       {uint64_t(1), uint64_t(0), std::vector<char>{}, Flag{false}},
       "memory handle alignment must be at least 1"},
      {"space element of another class",
       {uint64_t(3), uint64_t(1), handle},
       "expected V::MemoryBlobAttr, but got: #interp.memory_handle<1, \"0x2A\">"},
      {"store_to_mem of an untyped value",
       {uint64_t(5), array, none},
       "expected mlir::TypedAttr, but got: [1]"},
      {"symbol of an untyped value",
       {uint64_t(8), uint64_t(1), array},
       "expected mlir::TypedAttr, but got: [1]"},
      {"model memory of another class",
       {uint64_t(7), pointer},
       "expected V::MemorySpaceAttr, but got: #interp.pointer<1>"},
      {"memref model of another class",
       {uint64_t(4), handle},
       "expected V::MemoryModelAttr, but got: #interp.memory_handle<1, \"0x2A\">"},
      // A count larger than the data ends with the stream, without reserving
      // room for the count first.
      {"huge count", {uint64_t(8), ~uint64_t(0), pointer}, ""},
      {"truncated pointer", {uint64_t(0), Signed{1}}, ""},
      {"empty stream", {}, ""},
  };
  for (Case &c : cases) {
    messages.clear();
    EXPECT_FALSE(read(c.items)) << c.name;
    if (*c.message) {
      // Exactly one message: a nested failure must not be reported a second time by the record
      // around it.
      ASSERT_EQ(messages.size(), 1u) << c.name;
      EXPECT_EQ(messages[0], c.message) << c.name;
    }
  }

  messages.clear();
  // The type reader gets an empty stream and must still report one diagnostic, whereas the empty
  // attribute stream above has no message checked.
  ScriptedReader reader(&context, {});
  EXPECT_FALSE(interface->readType(reader));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "unknown attribute");
}

} // namespace
