//===- BytecodeBoundsTest.cpp - Counts in bytecode against its size -------===//

#include "ZADO/support/packages/BytecodeBounds.h"
#include "ZADO/support/packages/PrecompiledFile.h"

#include "ZADO/support/cache/CachedTransform.h"
#include "ZADO/support/config/CompilerIdentity.h"

#include "mlir/Bytecode/BytecodeWriter.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/OwningOpRef.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

#include <zstd.h>

using namespace V;

namespace {
/// Small modules that between them hold every part of the grammar the walk
/// reads: attributes, properties, results, operands, successors, block
/// arguments with and without locations, several blocks, nested and
/// isolated regions, use-list orders (of a value used before it is defined
/// and from a nested region too) and a dialect resource.
const char *const kModules[] = {
    R"(module attributes {t.name = "p"} {
  "t.a"() {x = 1 : i32} : () -> ()
})",
    R"(module {
  "t.f"() <{n = 3 : i64}> ({
  ^bb0(%a: i32 loc("a.zelk":1:2), %b: i64):
    %0 = "t.add"(%a, %a) : (i32, i32) -> i32
    "t.br"(%0)[^bb1] : (i32) -> ()
  ^bb1:
    "t.use"(%b, %0) : (i64, i32) -> ()
  }, {
    "t.empty"() : () -> ()
  }, {
  }) : () -> ()
})",
    R"(module {
  module {
    %0:2 = "t.pair"() : () -> (i32, f32)
    "t.wrap"() ({
      "t.take"(%0#1, %0#0) : (f32, i32) -> ()
    }) : () -> ()
  }
})",
    R"(module {
  "t.r"() {v = dense_resource<blob1> : tensor<2xi32>} : () -> ()
}
{-#
  dialect_resources: {
    builtin: {
      blob1: "0x040000000100000002000000"
    }
  }
#-})",
    R"(module {
  "t.graph"() ({
    "t.u"(%v, %v) : (i32, i32) -> ()
    "t.nest"() ({
      "t.u"(%v, %v) : (i32, i32) -> ()
    }) : () -> ()
    %v = "t.def"() : () -> i32
    "t.u"(%v, %v) : (i32, i32) -> ()
  }) : () -> ()
})",
    R"(module {
  %0 = "t.def"() : () -> i32
  %1:2 = "t.two"() : () -> (i32, i32)
  "t.u"(%1#1, %1#1, %1#0) : (i32, i32, i32) -> ()
  "t.u"(%1#1) : (i32) -> ()
  "t.u"(%0) : (i32) -> ()
  "t.u"(%0) : (i32) -> ()
  "t.u"(%0) : (i32) -> ()
  "t.u"(%0) : (i32) -> ()
  "t.blocks"() ({
  ^bb0(%x: i64):
    "t.u"(%x) : (i64) -> ()
    "t.u"(%x) : (i64) -> ()
    "t.u"(%x) : (i64) -> ()
  }) : () -> ()
})",
    // Builtin attributes and types whose payloads hold counts.
    R"(module {
  "t.b"() {arr = [1 : i32, "s", unit],
           dict = {a = 1 : i8, b = 2.5 : f80},
           dense = array<i16: 1, 2, 3>,
           wide = 123456789012345678901234567890 : i200,
           quad = 1.5 : f128,
           sym = @a::@b::@c,
           strs = dense<["x", "y", "z"]> : tensor<3x!t.s>,
           splat = dense<"w"> : tensor<2x2x!t.s>,
           vec = dense<1.0> : vector<2x3xf32>,
           sv = dense<0> : vector<[4]x2xi8>,
           ty = tuple<i1, index, memref<4x?xf64>>,
           fn = (i32, f16) -> (bf16, tensor<5xi64, "enc">)}
    : () -> () loc(fused<"m">["a.zelk":1:2, callsite("f"("b.zelk":3:4 to 5:6)
                                                      at "c.zelk":7:8)])
})",
};

/// \p text written by MLIR's writer at bytecode \p version, with the uses of
/// each value that has several reversed, so that their order is written.
std::string writeBytecode(mlir::MLIRContext &context, llvm::StringRef text,
                          int64_t version) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  EXPECT_TRUE(module) << text.str();
  if (!module)
    return "";
  module->walk([](mlir::Operation *op) {
    auto reverse = [](mlir::Value value) {
      unsigned uses = std::distance(value.use_begin(), value.use_end());
      if (uses < 2)
        return;
      llvm::SmallVector<unsigned> order;
      for (unsigned i = 0; i < uses; ++i)
        order.push_back(uses - 1 - i);
      value.shuffleUseList(order);
    };
    for (mlir::Value result : op->getResults())
      reverse(result);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::Value argument : block.getArguments())
          reverse(argument);
  });
  std::string bytes;
  llvm::raw_string_ostream os(bytes);
  mlir::BytecodeWriterConfig config("zelk-test");
  config.setDesiredBytecodeVersion(version);
  EXPECT_TRUE(mlir::succeeded(mlir::writeBytecodeToFile(*module, os, config)));
  return bytes;
}

/// The bytecode walked from a buffer aligned like the reader's.
std::optional<std::string>
walk(llvm::StringRef bytes,
     llvm::function_ref<void(const BytecodeCount &)> onCount = nullptr) {
  std::unique_ptr<llvm::MemoryBuffer> buffer =
      llvm::MemoryBuffer::getMemBufferCopy(bytes);
  return verifyBytecodeBounds(
      llvm::arrayRefFromStringRef(buffer->getBuffer()), onCount);
}

/// \p value in the same number of bytes as the varint it replaces, when it
/// fits in them.
std::optional<std::string> encodeVarInt(uint64_t value, unsigned width) {
  std::string bytes(width, '\0');
  if (width == 9) {
    for (unsigned i = 0; i < 8; ++i)
      bytes[i + 1] = char(value >> (8 * i));
    return bytes;
  }
  if (7 * width < 64 && value >= (uint64_t(1) << (7 * width)))
    return std::nullopt;
  uint64_t encoded = (value << width) | (uint64_t(1) << (width - 1));
  for (unsigned i = 0; i < width; ++i)
    bytes[i] = char(encoded >> (8 * i));
  return bytes;
}

class BytecodeBoundsTest : public ::testing::Test {
protected:
  BytecodeBoundsTest() { context.allowUnregisteredDialects(); }
  mlir::MLIRContext context;
};
} // namespace

// Every module, at every version the writer writes, passes; then each count
// the walk reads, raised past the bytes its elements have, is refused with
// a message naming it.
TEST_F(BytecodeBoundsTest, RefusesEachCountRaisedPastItsBytes) {
  unsigned raised = 0;
  llvm::StringSet<> kinds;
  for (const char *text : kModules) {
    for (int64_t version : {0, 1, 2, 3, 4, 5, 6}) {
      std::string bytes = writeBytecode(context, text, version);
      SCOPED_TRACE("version " + std::to_string(version) + " of\n" + text);
      std::vector<BytecodeCount> counts;
      std::optional<std::string> valid =
          walk(bytes, [&](const BytecodeCount &count) {
            counts.push_back(count);
          });
      ASSERT_FALSE(valid) << *valid;
      ASSERT_FALSE(counts.empty());
      for (const BytecodeCount &count : counts) {
        uint64_t value = count.left + 1;
        uint64_t flag = 0;
        if (count.flagged && count.width >= 8)
          continue;
        if (count.flagged)
          flag = (static_cast<uint8_t>(bytes[count.offset]) >> count.width) & 1;
        std::optional<std::string> encoded =
            encodeVarInt(count.flagged ? (value << 1) | flag : value,
                         count.width);
        if (!encoded)
          continue;
        std::string damaged = bytes;
        damaged.replace(count.offset, count.width, *encoded);
        std::optional<std::string> reason = walk(damaged);
        ASSERT_TRUE(reason) << count.counts.str() << " at " << count.offset;
        EXPECT_EQ(reason->find("it claims " + std::to_string(value) + " " +
                               count.counts.str() + " at byte " +
                               std::to_string(count.offset)),
                  0u)
            << *reason << " (raising " << count.counts.str() << ")";
        kinds.insert(count.counts);
        ++raised;
      }
    }
  }
  EXPECT_GT(raised, 200u);
  for (const char *kind :
       {"strings", "dialects", "op names", "attributes", "types", "properties",
        "resource groups", "resources", "regions", "blocks", "values", "ops",
        "block arguments", "results", "operands", "successors",
        "use-list orders", "use-list indices", "array elements",
        "dictionary entries", "nested references", "fused locations",
        "location bounds", "words", "function inputs", "function results",
        "dimensions", "scalable flags", "tuple elements"})
    EXPECT_TRUE(kinds.contains(kind)) << kind;
}

// The package of std the build writes passes, builtin entries and all.
TEST_F(BytecodeBoundsTest, AcceptsTheStdPackage) {
  auto file = llvm::MemoryBuffer::getFile(ZELK_TEST_STD_PACKAGE);
  ASSERT_TRUE(file) << ZELK_TEST_STD_PACKAGE;
  ErrorOr<PrecompiledPayload> payload =
      loadPrecompiledFile((*file)->getMemBufferRef(), /*skip=*/false);
  ASSERT_FALSE(payload.isError()) << payload.getMessage().str();
  unsigned builtinCounts = 0;
  std::optional<std::string> reason =
      walk(payload->payload, [&](const BytecodeCount &count) {
        builtinCounts += count.counts == "array elements" ||
                         count.counts == "function inputs";
      });
  EXPECT_FALSE(reason) << *reason;
  EXPECT_GT(builtinCounts, 0u);
}

// Counts that fit the bytes and still cannot be true: more values than the
// region defines, a group of more attributes than the table declares, a use
// order for a value that is not there.
TEST_F(BytecodeBoundsTest, RefusesCountsTheElementsDoNotMatch) {
  std::string bytes = writeBytecode(context, kModules[5], 6);
  auto raiseFirst = [&](llvm::StringRef kind, unsigned skip, uint64_t by) {
    std::optional<BytecodeCount> found;
    (void)walk(bytes, [&](const BytecodeCount &count) {
      if (!found && count.counts == kind && skip-- == 0)
        found = count;
    });
    EXPECT_TRUE(found) << kind.str();
    if (!found)
      return std::string();
    EXPECT_EQ(found->width, 1u);
    uint64_t raw = static_cast<uint8_t>(bytes[found->offset]) >> 1;
    std::string damaged = bytes;
    damaged.replace(found->offset, found->width,
                    *encodeVarInt(raw + (by << found->flagged), found->width));
    std::optional<std::string> reason = walk(damaged);
    return reason ? *reason : std::string("accepted");
  };
  EXPECT_NE(raiseFirst("values", 0, 1).find("values but defines"),
            std::string::npos);
  // The second "attributes" count is the first group's.
  EXPECT_NE(raiseFirst("attributes", 1, 1).find("is larger than the"),
            std::string::npos);
}

// Counts of builtin payloads that are not read in place: a dense string
// attribute's elements are the product of its type's shape, and a code the
// builtin dialect does not know is refused, as its reader refuses it.
TEST_F(BytecodeBoundsTest, RefusesBuiltinEntriesItsReaderCannotHold) {
  std::string bytes = writeBytecode(context, kModules[6], 6);
  // The first count of \p kind of the value \p count, with \p next after
  // it when given.
  auto find = [&](llvm::StringRef kind, char count,
                  std::optional<char> next = std::nullopt) {
    std::optional<BytecodeCount> found;
    (void)walk(bytes, [&](const BytecodeCount &c) {
      if (!found && c.counts == kind && bytes[c.offset] == count &&
          (!next || bytes[c.offset + 1] == *next))
        found = c;
    });
    EXPECT_TRUE(found) << kind.str();
    return found ? found->offset : 0;
  };
  // tensor<3x!t.s>: one dimension, 3, a signed varint.
  size_t dims = find("dimensions", char((1 << 1) | 1), char((6 << 1) | 1));
  // A tuple's code before its count, an array's before its own.
  size_t tuple = find("tuple elements", char((3 << 1) | 1)) - 1;
  size_t array = find("array elements", char((3 << 1) | 1)) - 1;
  ASSERT_EQ(bytes[tuple], char((15 << 1) | 1));
  ASSERT_EQ(bytes[array], char((0 << 1) | 1));

  struct Case {
    size_t at;
    char to;
    std::string reason;
  } cases[] = {
      {dims + 1, char((126 << 1) | 1),
       "it claims 63 string elements at byte "},
      {tuple, char((21 << 1) | 1),
       "its builtin type at byte " + std::to_string(tuple) +
           " has the unknown code 21"},
      {array, char((23 << 1) | 1),
       "its builtin attribute at byte " + std::to_string(array) +
           " has the unknown code 23"},
  };
  for (const Case &test : cases) {
    std::string damaged = bytes;
    damaged[test.at] = test.to;
    std::optional<std::string> reason = walk(damaged);
    ASSERT_TRUE(reason) << test.reason;
    EXPECT_EQ(reason->find(test.reason), 0u) << *reason;
  }
}

// The reader writes to the index each pair's first names without checking
// it against the value's uses (counted here across blocks, nested regions
// and uses before the definition): one past them is refused, the last use
// is not. The writer's order of the six uses of a value, read as pairs.
TEST_F(BytecodeBoundsTest, RefusesAPairOrderPastTheValuesUses) {
  for (int64_t version : {3, 6}) {
    std::string bytes = writeBytecode(context, kModules[4], version);
    std::optional<BytecodeCount> order;
    (void)walk(bytes, [&](const BytecodeCount &count) {
      if (count.counts == "use-list indices")
        order = count;
    });
    ASSERT_TRUE(order) << version;
    ASSERT_EQ(order->width, 1u);
    ASSERT_EQ(bytes[order->offset], char((((6 << 1) | 0) << 1) | 1));
    bytes[order->offset] = char((((6 << 1) | 1) << 1) | 1);
    EXPECT_EQ(walk(bytes), std::nullopt);
    size_t first = order->offset + 1;
    std::string last = bytes, past = bytes;
    last[first] = char((5 << 1) | 1);
    past[first] = char((6 << 1) | 1);
    EXPECT_EQ(walk(last), std::nullopt);
    std::optional<std::string> reason = walk(past);
    ASSERT_TRUE(reason);
    EXPECT_NE(reason->find("moves use 6 of a value with 6 uses"),
              std::string::npos)
        << *reason;
  }
}

TEST_F(BytecodeBoundsTest, RefusesWhatItDoesNotWalk) {
  std::string bytes = writeBytecode(context, kModules[0], 6);
  EXPECT_EQ(walk("ZPKG"), "it is not MLIR bytecode");
  std::string newer = bytes;
  newer[4] = char((7 << 1) | 1);
  EXPECT_EQ(walk(newer), "its bytecode version 7 is newer than this compiler "
                         "reads");
  std::optional<std::string> cut = walk(llvm::StringRef(bytes).drop_back(3));
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->find("it ends early at byte") == 0 ||
                cut->find("its section at byte") == 0,
            true)
      << *cut;
}

// The precompiled file's reader refuses such bytecode before MLIR sees it,
// behind either header: a version-2 file's checksum holds for what was
// crafted before it was compressed.
TEST_F(BytecodeBoundsTest, PackageReaderRefusesARaisedCount) {
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(kModules[1], &context);
  ASSERT_TRUE(module);
  std::string file;
  {
    llvm::raw_string_ostream os(file);
    ASSERT_TRUE(mlir::succeeded(writePrecompiledPackage(*module, os)));
  }
  ErrorOr<PrecompiledFile> opened =
      openPrecompiledFile(llvm::MemoryBufferRef(file, "pkg.zelkc"));
  ASSERT_FALSE(opened.isError());
  std::string bytecode = opened->payload.str();
  size_t headerSize = opened->header.headerSize;
  // The count of regions with the fewest bytes for them, raised past
  // those in place: the file keeps its size.
  std::optional<BytecodeCount> regions;
  (void)walk(bytecode, [&](const BytecodeCount &count) {
    if (count.counts == "regions" && (!regions || count.left < regions->left))
      regions = count;
  });
  ASSERT_TRUE(regions);
  ASSERT_EQ(regions->width, 1u);
  uint64_t isolated = (static_cast<uint8_t>(bytecode[regions->offset]) >> 1) & 1;
  std::string crafted = bytecode;
  crafted.replace(regions->offset, 1,
                  *encodeVarInt(((regions->left + 1) << 1) | isolated, 1));

  llvm::SmallString<0> compressed;
  compressed.resize(ZSTD_compressBound(crafted.size()));
  ZSTD_CCtx *cctx = ZSTD_createCCtx();
  ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
  size_t written = ZSTD_compress2(cctx, compressed.data(), compressed.size(),
                                  crafted.data(), crafted.size());
  ZSTD_freeCCtx(cctx);
  ASSERT_FALSE(ZSTD_isError(written));
  std::string version2 = file.substr(0, headerSize) +
                         std::string(compressed.data(), written);
  // Version 1 has no stored size: magic, version records, checksum,
  // padding, bytecode.
  size_t end = 8;
  for (int i = 0; i < 2; ++i)
    end = file.find('\0', end + 4) + 1;
  end = file.find('\0', end) + 1;
  std::string version1 = file.substr(0, end);
  version1[4] = 1;
  version1.resize(llvm::alignTo(end, 8), '\0');
  version1 += crafted;

  for (const std::string &bytes : {version2, version1}) {
    ErrorOr<PrecompiledPayload> payload = loadPrecompiledFile(
        llvm::MemoryBufferRef(bytes, "pkg.zelkc"), /*skip=*/false);
    ASSERT_TRUE(payload.isError());
    EXPECT_EQ(payload.getMessage().str().find(
                  "Zelk precompiled file 'pkg.zelkc' is damaged: it claims " +
                  std::to_string(regions->left + 1) + " regions at byte " +
                  std::to_string(regions->offset)),
              0u)
        << payload.getMessage().str();
  }
  // The file as written loads.
  EXPECT_FALSE(loadPrecompiledFile(llvm::MemoryBufferRef(file, "pkg.zelkc"),
                                   /*skip=*/false)
                   .isError());
}

// A cache entry's bytecode is walked too, from the copy MLIR's reader gets:
// one whose region claims a value more than it defines (which the reader
// would take, making room for it) reads as a damaged entry.
TEST_F(BytecodeBoundsTest, CacheReaderRefusesAClaimTheRegionDoesNotHold) {
  std::string bytes = writeBytecode(context, kModules[1], 6);
  mlir::ParserConfig config(&context);
  mlir::Operation *valid =
      parseSingleTopLevelOp(llvm::MemoryBufferRef(bytes, "entry"), config);
  ASSERT_TRUE(valid);
  valid->destroy();

  std::optional<BytecodeCount> values;
  (void)walk(bytes, [&](const BytecodeCount &count) {
    if (count.counts == "values" && !values)
      values = count;
  });
  ASSERT_TRUE(values);
  ASSERT_EQ(values->width, 1u);
  std::string crafted = bytes;
  crafted[values->offset] += 2;
  std::vector<std::string> errors;
  mlir::ScopedDiagnosticHandler capture(&context, [&](mlir::Diagnostic &d) {
    errors.push_back(d.str());
    return mlir::success();
  });
  EXPECT_FALSE(
      parseSingleTopLevelOp(llvm::MemoryBufferRef(crafted, "entry"), config));
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].find("'entry' is damaged: its region at byte "), 0u)
      << errors[0];
}
