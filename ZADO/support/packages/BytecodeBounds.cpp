//===- BytecodeBounds.cpp - Counts in MLIR bytecode checked against its size =//
//
// The walk follows the grammar of MLIR's bytecode reader for each version it
// accepts (0 to 6), reading every varint the reader reads outside of
// attribute, type, property and resource payloads, in the same order, so
// that it sees the same counts; of the payloads, those of the builtin
// dialect's own entries are walked too (below). Wherever it could read the bytes otherwise
// than MLIR would (an alignment beyond 2^31, an unknown section), it refuses
// them rather than guess.
//
// Where MLIR allocates for a count before it reads the elements:
//   strings            resize of the string table
//   dialects           resize of the dialect table
//   op names           reserve of the op name table (version 4 and later)
//   attributes, types  resize of both tables; a dialect group larger than
//                      the entries left would be written past their end
//   properties         reserve of the offset table
//   regions            one Region created per count, before any is read
//   blocks             one Block created per count, before any is read
//   values             resize of the value table per region; nested regions
//                      add theirs on top, so only the values the region
//                      really defines are accepted
//   block arguments    reserve of the argument types and locations
//   results, operands,
//   successors         resize of the op's lists before Operation::create
// Counts that only drive a loop of reads (ops of a block, entries of a
// group, resources, use-list orders) are checked too: each element takes at
// least one byte, so the walk stays linear in the bytes. A use-list order
// given as pairs of indices has the reader write to the position the first
// of each pair names, unchecked: the walk counts each value's uses (the
// operands that name it, before or after it is defined, from nested regions
// too) and refuses a position past them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/support/packages/BytecodeBounds.h"

#include "mlir/Bytecode/Encoding.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/Endian.h"
#include "llvm/Support/MathExtras.h"

#include <algorithm>
#include <cstring>
#include <vector>

using namespace V;
namespace bc = mlir::bytecode;

namespace {
/// What is left of one section.
struct Cursor {
  const uint8_t *pos;
  const uint8_t *end;
  size_t left() const { return end - pos; }
  bool empty() const { return pos == end; }
};

/// The regions of one op while they are read, innermost last.
struct RegionFrame {
  RegionFrame(size_t cursor, bool ownsCursor, uint64_t regionsLeft)
      : cursor(cursor), ownsCursor(ownsCursor), regionsLeft(regionsLeft) {}

  /// Index of the cursor the regions are read from: the enclosing one, or
  /// the op's own section when it is isolated from above.
  size_t cursor;
  bool ownsCursor;
  uint64_t regionsLeft;
  bool inRegion = false;
  uint64_t blocksLeft = 0;
  uint64_t opsLeft = 0;
  uint64_t claimedValues = 0;
  uint64_t definedValues = 0;
  size_t regionAt = 0;

  // The values of the current region are numbered from `base` in the value
  // table of their scope (which starts at the frame `scopeStart`, the op
  // isolated from above around them), after those of the regions around it.
  size_t scopeStart = 0;
  uint64_t base = 0;
  /// The uses of each value the region has defined so far, and of those it
  /// is still to define.
  std::vector<uint32_t> uses;
  llvm::DenseMap<uint64_t, uint32_t> forwardUses;
  /// Orders given as pairs of indices: the first of each is written to
  /// without a check, so it must name one of the value's uses.
  struct PairOrder {
    uint64_t value;
    uint64_t largestIndex;
    size_t at;
  };
  std::vector<PairOrder> pairOrders;
};

class BoundsWalk {
public:
  BoundsWalk(llvm::ArrayRef<uint8_t> bytes,
             llvm::function_ref<void(const BytecodeCount &)> onCount)
      : start(bytes.data()), onCount(onCount) {}

  std::optional<std::string> run(llvm::ArrayRef<uint8_t> bytes);

private:
  size_t offset(const uint8_t *at) const { return at - start; }

  bool fail(const llvm::Twine &message) {
    reason = message.str();
    return false;
  }
  bool ended(const Cursor &c) {
    return fail("it ends early at byte " + llvm::Twine(offset(c.end)) +
                ", inside " + where);
  }

  bool byte(Cursor &c, uint8_t &value) {
    if (c.empty())
      return ended(c);
    value = *c.pos++;
    return true;
  }
  bool varInt(Cursor &c, uint64_t &value);
  /// Reads a count of \p counts at \p c, with its low bit split off into
  /// \p flag when given, and bounds it by the bytes left.
  bool count(Cursor &c, uint64_t &value, llvm::StringRef counts,
             bool *flag = nullptr);
  bool bound(const uint8_t *at, uint64_t value, llvm::StringRef counts,
             size_t left);
  bool section(Cursor &c, uint8_t &id, Cursor &data);

  bool strings(Cursor c);
  bool dialects(Cursor c);
  bool attributesAndTypes(Cursor offsets);
  bool properties(Cursor c);
  bool resources(Cursor data, Cursor offsets);
  bool resourceGroup(Cursor &data, Cursor &offsets);
  bool ir(Cursor c);
  bool blockHeader(Cursor &c, RegionFrame &frame, bool topLevel);
  bool op(Cursor &c, RegionFrame &frame, uint64_t &numRegions,
          bool &isolated);
  bool useListOrders(Cursor &c, uint64_t numValues, RegionFrame &frame,
                     uint64_t firstValue);
  void use(uint64_t value);
  void define(RegionFrame &frame, uint64_t numValues);

  /// One attribute or type of the table: its dialect, whether the dialect
  /// encodes it or it is text, and its bytes.
  struct Entry {
    uint64_t dialect;
    bool custom;
    const uint8_t *data;
    size_t size;
  };
  bool isBuiltin(uint64_t dialect) const;
  bool builtinEntries();
  bool builtinAttribute(Cursor &c);
  bool builtinType(Cursor &c);
  /// Reads a list of \p counts, each \p varInts varints, or a byte when 0.
  bool list(Cursor &c, llvm::StringRef counts, unsigned varInts = 1);
  bool apInt(Cursor &c, std::optional<uint64_t> width);
  std::optional<uint64_t> typeWidth(uint64_t type);
  /// The elements of a shaped type: nothing when it cannot be told, -1 when
  /// the type has no static shape.
  std::optional<int64_t> typeElements(uint64_t type);

  const uint8_t *start;
  llvm::function_ref<void(const BytecodeCount &)> onCount;
  uint64_t version = 0;
  const char *where = "the header";
  std::vector<RegionFrame> frames;
  /// Where the last op's count of regions is.
  const uint8_t *regionsAt = nullptr;
  unsigned regionsWidth = 0;
  std::string reason;

  std::vector<llvm::StringRef> stringTable;
  std::vector<uint64_t> dialectNames;
  std::optional<Cursor> attrTypeData;
  std::vector<Entry> attributeEntries, typeEntries;
};
} // namespace

bool BoundsWalk::varInt(Cursor &c, uint64_t &value) {
  if (c.empty())
    return ended(c);
  uint8_t first = *c.pos;
  if (first & 1) {
    value = first >> 1;
    ++c.pos;
    return true;
  }
  // The trailing zeros of the first byte say how many bytes follow it; none
  // at all means eight, holding the value whole.
  unsigned following = first ? llvm::countr_zero<unsigned>(first) : 8;
  if (c.left() < following + 1)
    return ended(c);
  if (!first) {
    value = llvm::support::endian::read64le(c.pos + 1);
  } else {
    uint8_t word[8] = {0};
    std::memcpy(word, c.pos, following + 1);
    value = llvm::support::endian::read64le(word) >> (following + 1);
  }
  c.pos += following + 1;
  return true;
}

bool BoundsWalk::bound(const uint8_t *at, uint64_t value,
                       llvm::StringRef counts, size_t left) {
  if (value <= left)
    return true;
  return fail("it claims " + llvm::Twine(value) + " " + counts + " at byte " +
              llvm::Twine(offset(at)) + ", where only " + llvm::Twine(left) +
              " bytes are left");
}

bool BoundsWalk::count(Cursor &c, uint64_t &value, llvm::StringRef counts,
                       bool *flag) {
  const uint8_t *at = c.pos;
  if (!varInt(c, value))
    return false;
  if (flag) {
    *flag = value & 1;
    value >>= 1;
  }
  if (onCount)
    onCount({offset(at), unsigned(c.pos - at), counts, flag != nullptr,
             c.left()});
  return bound(at, value, counts, c.left());
}

bool BoundsWalk::section(Cursor &c, uint8_t &id, Cursor &data) {
  const uint8_t *at = c.pos;
  uint8_t idAndAligned;
  uint64_t length;
  if (!byte(c, idAndAligned) || !varInt(c, length))
    return false;
  id = idAndAligned & 0x7f;
  if (id >= bc::Section::kNumSections)
    return fail("it has a section of unknown kind " + llvm::Twine(id) +
                " at byte " + llvm::Twine(offset(at)));
  if (idAndAligned & 0x80) {
    uint64_t alignment;
    if (!varInt(c, alignment))
      return false;
    if (!llvm::isPowerOf2_64(alignment) || alignment > (uint64_t(1) << 31))
      return fail("it asks for an alignment of " + llvm::Twine(alignment) +
                  " at byte " + llvm::Twine(offset(at)));
    // The padding runs to the alignment in memory, as the reader sees it.
    while (reinterpret_cast<uintptr_t>(c.pos) & (alignment - 1)) {
      uint8_t padding;
      if (!byte(c, padding))
        return false;
      if (padding != bc::kAlignmentByte)
        return fail("its padding at byte " + llvm::Twine(offset(c.pos - 1)) +
                    " is not padding");
    }
  }
  if (length > c.left())
    return fail("its section at byte " + llvm::Twine(offset(at)) +
                " claims " + llvm::Twine(length) + " bytes, where only " +
                llvm::Twine(c.left()) + " are left");
  data = {c.pos, c.pos + length};
  c.pos += length;
  return true;
}

bool BoundsWalk::strings(Cursor c) {
  where = "the string section";
  size_t size = c.left();
  uint64_t numStrings;
  if (!count(c, numStrings, "strings"))
    return false;
  // Each size counts the string's NUL; together they must fit the section.
  // The sizes are written last string first, and the strings end the
  // section in their order.
  const uint8_t *stringEnd = c.end;
  stringTable.resize(numStrings);
  uint64_t total = 0;
  for (uint64_t i = 0; i < numStrings; ++i) {
    const uint8_t *at = c.pos;
    uint64_t stringSize;
    if (!varInt(c, stringSize))
      return false;
    if (stringSize == 0 || stringSize > size - total)
      return fail("its string size " + llvm::Twine(stringSize) + " at byte " +
                  llvm::Twine(offset(at)) + " does not fit its section");
    total += stringSize;
    stringEnd -= stringSize;
    stringTable[numStrings - 1 - i] = llvm::StringRef(
        reinterpret_cast<const char *>(stringEnd), stringSize - 1);
  }
  return true;
}

bool BoundsWalk::dialects(Cursor c) {
  where = "the dialect section";
  uint64_t numDialects, value;
  if (!count(c, numDialects, "dialects"))
    return false;
  dialectNames.reserve(numDialects);
  for (uint64_t i = 0; i < numDialects; ++i) {
    if (!varInt(c, value))
      return false;
    // Since version 1 the low bit says whether a version section follows.
    bool versioned = version >= bc::kDialectVersioning;
    dialectNames.push_back(versioned ? value >> 1 : value);
    if (versioned && (value & 1)) {
      uint8_t id;
      Cursor versionData;
      if (!section(c, id, versionData))
        return false;
    }
  }
  uint64_t numOpNames;
  if (version >= bc::kElideUnknownBlockArgLocation &&
      !count(c, numOpNames, "op names"))
    return false;
  // The op names, grouped by dialect: a dialect, a count, one varint each.
  while (!c.empty()) {
    uint64_t numEntries;
    if (!varInt(c, value) || !count(c, numEntries, "op names"))
      return false;
    for (uint64_t i = 0; i < numEntries; ++i)
      if (!varInt(c, value))
        return false;
  }
  return true;
}

bool BoundsWalk::attributesAndTypes(Cursor offsets) {
  where = "the attribute and type offsets";
  const uint8_t *attributesAt = offsets.pos;
  uint64_t numAttributes, numTypes;
  if (!varInt(offsets, numAttributes))
    return false;
  const uint8_t *typesAt = offsets.pos;
  if (!varInt(offsets, numTypes))
    return false;
  // Each entry's size takes a byte of this section at least.
  if (onCount)
    onCount({offset(attributesAt), unsigned(typesAt - attributesAt),
             "attributes", false, offsets.left()});
  if (!bound(attributesAt, numAttributes, "attributes", offsets.left()))
    return false;
  if (onCount)
    onCount({offset(typesAt), unsigned(offsets.pos - typesAt), "types", false,
             offsets.left() - numAttributes});
  if (!bound(typesAt, numTypes, "types", offsets.left() - numAttributes))
    return false;
  attributeEntries.reserve(numAttributes);
  typeEntries.reserve(numTypes);
  // The entries take the data section in turn, attributes then types.
  size_t dataUsed = 0;
  for (auto [total, counts, entries] :
       {std::tuple(numAttributes, "attributes", &attributeEntries),
        std::tuple(numTypes, "types", &typeEntries)}) {
    // Grouped by dialect; the reader fills its table group by group without
    // checking that a group fits what is left of it.
    uint64_t left = total, dialect, value;
    while (left) {
      const uint8_t *at = offsets.pos;
      uint64_t numEntries;
      if (!varInt(offsets, dialect) || !count(offsets, numEntries, counts))
        return false;
      if (numEntries > left)
        return fail("its group of " + llvm::Twine(numEntries) + " " + counts +
                    " at byte " + llvm::Twine(offset(at)) + " is larger than " +
                    "the " + llvm::Twine(left) + " left of the " +
                    llvm::Twine(total) + " it declares");
      for (uint64_t i = 0; i < numEntries; ++i) {
        const uint8_t *sizeAt = offsets.pos;
        if (!varInt(offsets, value))
          return false;
        // The low bit says whether the dialect encodes the entry.
        uint64_t size = value >> 1;
        if (attrTypeData) {
          if (size > attrTypeData->left() - dataUsed)
            return fail("its entry at byte " + llvm::Twine(offset(sizeAt)) +
                        " claims " + llvm::Twine(size) + " bytes, where only " +
                        llvm::Twine(attrTypeData->left() - dataUsed) +
                        " are left");
          entries->push_back(
              {dialect, bool(value & 1), attrTypeData->pos + dataUsed, size});
          dataUsed += size;
        }
      }
      left -= numEntries;
    }
  }
  return !attrTypeData || builtinEntries();
}

//===----------------------------------------------------------------------===//
// Builtin attributes and types
//===----------------------------------------------------------------------===//
//
// MLIR's builtin dialect reads lists (of elements, entries, dimensions,
// inputs, ...) by reserving room for the count it reads first, and an
// integer wider than 64 bits as a count of words it makes room for before
// reading any. The payload of each builtin entry the dialect encodes is
// decoded as its reader does, and each such count is bounded by what is left
// of the entry; a dense string attribute's elements are the product of its
// type's shape. Fields read after the last count are not walked: the reader
// checks them as it reads them.

namespace {
// The codes the builtin dialect writes first in each entry, in the order of
// its readers.
enum BuiltinAttrKind : uint64_t {
  kArrayAttr = 0,
  kDictionaryAttr,
  kStringAttr,
  kStringAttrWithType,
  kFlatSymbolRefAttr,
  kSymbolRefAttr,
  kTypeAttr,
  kUnitAttr,
  kIntegerAttr,
  kFloatAttr,
  kCallSiteLoc,
  kFileLineColLoc,
  kFusedLoc,
  kFusedLocWithMetadata,
  kNameLoc,
  kUnknownLoc,
  kDenseResourceElementsAttr,
  kDenseArrayAttr,
  kDenseIntOrFPElementsAttr,
  kDenseStringElementsAttr,
  kSparseElementsAttr,
  kDistinctAttr,
  kFileLineColRange,
  kNumBuiltinAttrKinds
};
enum BuiltinTypeKind : uint64_t {
  kIntegerType = 0,
  kIndexType,
  kFunctionType,
  kBFloat16Type,
  kFloat16Type,
  kFloat32Type,
  kFloat64Type,
  kFloat80Type,
  kFloat128Type,
  kComplexType,
  kMemRefType,
  kMemRefTypeWithMemSpace,
  kNoneType,
  kRankedTensorType,
  kRankedTensorTypeWithEncoding,
  kTupleType,
  kUnrankedMemRefType,
  kUnrankedMemRefTypeWithMemSpace,
  kUnrankedTensorType,
  kVectorType,
  kVectorTypeWithScalableDims,
  kNumBuiltinTypeKinds
};

/// The bits of the builtin float types the dialect encodes, from bf16 on.
constexpr uint64_t kFloatWidths[] = {16, 16, 32, 64, 80, 128};
/// What an index is stored as.
constexpr uint64_t kIndexWidth = 64;

/// \p text after the blanks and comments MLIR's lexer skips.
llvm::StringRef skipBlanks(llvm::StringRef text) {
  while (true) {
    text = text.ltrim(" \t\n\r");
    if (!text.starts_with("//"))
      return text;
    size_t line = text.find('\n');
    text = line == llvm::StringRef::npos ? "" : text.drop_front(line + 1);
  }
}

/// The text of a type written as text, as MLIR's parser takes it: its NUL
/// and what precedes the type dropped.
llvm::StringRef typeText(llvm::StringRef text) {
  if (text.ends_with(llvm::StringRef("\0", 1)))
    text = text.drop_back();
  return skipBlanks(text);
}

/// The width of an integer, index or float type written as text.
std::optional<uint64_t> textWidth(llvm::StringRef text) {
  text = typeText(text).rtrim(" \t\n\r");
  if (text == "index")
    return kIndexWidth;
  static const std::pair<const char *, uint64_t> floats[] = {
      {"bf16", 16}, {"f16", 16}, {"f32", 32},
      {"f64", 64},  {"f80", 80}, {"f128", 128}};
  for (auto [name, width] : floats)
    if (text == name)
      return width;
  if (!text.consume_front("si") && !text.consume_front("ui"))
    text.consume_front("i");
  uint64_t width;
  if (text.empty() || !llvm::isDigit(text.front()) ||
      text.getAsInteger(10, width))
    return std::nullopt;
  return width;
}

/// The product of the dimensions of a shaped type written as text: nothing
/// when the text is not one it reads, -1 when the shape is not static.
std::optional<int64_t> textElements(llvm::StringRef text) {
  text = typeText(text);
  if (!text.consume_front("tensor<") && !text.consume_front("vector<") &&
      !text.consume_front("memref<"))
    return std::nullopt;
  if (text.starts_with("*"))
    return -1;
  uint64_t elements = 1;
  bool overflow = false, zero = false;
  while (true) {
    llvm::StringRef rest = text;
    bool scalable = rest.consume_front("[");
    if (rest.consume_front("?")) {
      if (!rest.starts_with("x"))
        return std::nullopt;
      return -1;
    }
    size_t digits = rest.find_if_not(llvm::isDigit);
    if (digits == 0 || digits == llvm::StringRef::npos)
      break;
    uint64_t dim;
    if (rest.take_front(digits).getAsInteger(10, dim))
      overflow = true;
    rest = rest.drop_front(digits);
    if (scalable && !rest.consume_front("]"))
      return std::nullopt;
    if (!rest.consume_front("x"))
      break;
    zero |= !dim;
    if (!overflow && dim && elements > INT64_MAX / dim)
      overflow = true;
    elements *= dim;
    text = rest;
  }
  if (zero)
    return 0;
  return overflow ? INT64_MAX : int64_t(elements);
}
} // namespace

bool BoundsWalk::list(Cursor &c, llvm::StringRef counts, unsigned varInts) {
  uint64_t size, value;
  if (!count(c, size, counts))
    return false;
  if (!varInts) {
    c.pos += size;
    return true;
  }
  for (uint64_t i = 0; i < size * varInts; ++i)
    if (!varInt(c, value))
      return false;
  return true;
}

std::optional<uint64_t> BoundsWalk::typeWidth(uint64_t type) {
  if (type >= typeEntries.size())
    return std::nullopt;
  const Entry &entry = typeEntries[type];
  if (!entry.custom)
    return textWidth(llvm::StringRef(
        reinterpret_cast<const char *>(entry.data), entry.size));
  if (!isBuiltin(entry.dialect))
    return std::nullopt;
  // Read quietly: the entry is walked on its own.
  std::string saved = reason;
  Cursor c{entry.data, entry.data + entry.size};
  uint64_t kind, value;
  std::optional<uint64_t> width;
  if (varInt(c, kind)) {
    if (kind == kIntegerType && varInt(c, value))
      width = value >> 2;
    else if (kind == kIndexType)
      width = kIndexWidth;
    else if (kind >= kBFloat16Type && kind <= kFloat128Type)
      width = kFloatWidths[kind - kBFloat16Type];
  }
  reason = std::move(saved);
  return width;
}

std::optional<int64_t> BoundsWalk::typeElements(uint64_t type) {
  if (type >= typeEntries.size())
    return std::nullopt;
  const Entry &entry = typeEntries[type];
  if (!entry.custom)
    return textElements(llvm::StringRef(
        reinterpret_cast<const char *>(entry.data), entry.size));
  if (!isBuiltin(entry.dialect))
    return std::nullopt;
  std::string saved = reason;
  Cursor c{entry.data, entry.data + entry.size};
  std::optional<int64_t> elements;
  uint64_t kind, value, size;
  // A shape that does not fit its entry is refused when the type is walked.
  auto shape = [&]() -> std::optional<int64_t> {
    if (!varInt(c, size) || size > c.left())
      return std::nullopt;
    uint64_t product = 1;
    bool zero = false;
    for (uint64_t i = 0; i < size; ++i) {
      if (!varInt(c, value))
        return std::nullopt;
      // Signed, zigzag: a negative dimension is a dynamic one.
      if (value & 1)
        return -1;
      uint64_t dim = value >> 1;
      zero |= !dim;
      product = dim && product > uint64_t(INT64_MAX) / dim
                    ? uint64_t(INT64_MAX)
                    : product * dim;
    }
    return zero ? 0 : int64_t(product);
  };
  if (varInt(c, kind)) {
    switch (kind) {
    case kMemRefTypeWithMemSpace:
    case kRankedTensorTypeWithEncoding:
      if (varInt(c, value))
        elements = shape();
      break;
    case kMemRefType:
    case kRankedTensorType:
    case kVectorType:
      elements = shape();
      break;
    case kVectorTypeWithScalableDims:
      if (varInt(c, size) && size <= c.left()) {
        c.pos += size;
        elements = shape();
      }
      break;
    case kUnrankedMemRefType:
    case kUnrankedMemRefTypeWithMemSpace:
    case kUnrankedTensorType:
      elements = -1;
      break;
    }
  }
  reason = std::move(saved);
  return elements;
}

bool BoundsWalk::apInt(Cursor &c, std::optional<uint64_t> width) {
  // Up to 64 bits the value is a byte or a varint, and takes the rest of
  // the entry; wider, a count of words, each a varint.
  if (width && *width <= 64)
    return true;
  if (!width) {
    // Of a type it cannot tell, the first varint is a count only if more
    // follows it: the value of a narrower integer must end the entry.
    Cursor rest = c;
    uint64_t value;
    if (!varInt(rest, value) || rest.empty())
      return true;
  }
  uint64_t words;
  return count(c, words, "words");
}

bool BoundsWalk::builtinAttribute(Cursor &c) {
  const uint8_t *at = c.pos;
  uint64_t kind, value;
  if (!varInt(c, kind))
    return false;
  switch (kind) {
  case kArrayAttr:
    return list(c, "array elements");
  case kDictionaryAttr:
    return list(c, "dictionary entries", /*varInts=*/2);
  case kSymbolRefAttr:
    return varInt(c, value) && list(c, "nested references");
  case kFusedLoc:
  case kFusedLocWithMetadata:
    return list(c, "fused locations");
  case kFileLineColRange:
    return varInt(c, value) && list(c, "location bounds");
  case kIntegerAttr:
    return varInt(c, value) && apInt(c, typeWidth(value));
  case kFloatAttr:
    return varInt(c, value) && apInt(c, typeWidth(value));
  case kDenseStringElementsAttr: {
    uint64_t splat;
    if (!varInt(c, value) || !varInt(c, splat))
      return false;
    // The reader makes room for a string per element before it reads one.
    std::optional<int64_t> elements = splat ? 1 : typeElements(value);
    if (!elements)
      return true;
    if (*elements < 0)
      return fail("its dense string attribute at byte " +
                  llvm::Twine(offset(at)) + " has a type without a static " +
                  "shape");
    return bound(at, *elements, "string elements", c.left());
  }
  default:
    if (kind >= kNumBuiltinAttrKinds)
      return fail("its builtin attribute at byte " + llvm::Twine(offset(at)) +
                  " has the unknown code " + llvm::Twine(kind));
    return true;
  }
}

bool BoundsWalk::builtinType(Cursor &c) {
  const uint8_t *at = c.pos;
  uint64_t kind, value;
  if (!varInt(c, kind))
    return false;
  switch (kind) {
  case kFunctionType:
    return list(c, "function inputs") && list(c, "function results");
  case kMemRefTypeWithMemSpace:
  case kRankedTensorTypeWithEncoding:
    if (!varInt(c, value))
      return false;
    [[fallthrough]];
  case kMemRefType:
  case kRankedTensorType:
  case kVectorType:
    return list(c, "dimensions");
  case kVectorTypeWithScalableDims:
    return list(c, "scalable flags", /*varInts=*/0) && list(c, "dimensions");
  case kTupleType:
    return list(c, "tuple elements");
  default:
    if (kind >= kNumBuiltinTypeKinds)
      return fail("its builtin type at byte " + llvm::Twine(offset(at)) +
                  " has the unknown code " + llvm::Twine(kind));
    return true;
  }
}

bool BoundsWalk::isBuiltin(uint64_t dialect) const {
  return dialect < dialectNames.size() &&
         dialectNames[dialect] < stringTable.size() &&
         stringTable[dialectNames[dialect]] == "builtin";
}

bool BoundsWalk::builtinEntries() {
  // The table may name the dialect more than once: each is the same one.
  std::vector<bool> builtin(dialectNames.size());
  for (size_t i = 0; i < dialectNames.size(); ++i)
    builtin[i] = isBuiltin(i);
  auto ofBuiltin = [&](const Entry &entry) {
    return entry.custom && entry.dialect < builtin.size() &&
           builtin[entry.dialect];
  };
  where = "a builtin attribute";
  for (const Entry &entry : attributeEntries) {
    Cursor c{entry.data, entry.data + entry.size};
    if (ofBuiltin(entry) && !builtinAttribute(c))
      return false;
  }
  where = "a builtin type";
  for (const Entry &entry : typeEntries) {
    Cursor c{entry.data, entry.data + entry.size};
    if (ofBuiltin(entry) && !builtinType(c))
      return false;
  }
  return true;
}

bool BoundsWalk::properties(Cursor c) {
  where = "the properties section";
  uint64_t numProperties;
  return c.empty() || count(c, numProperties, "properties");
}

bool BoundsWalk::resourceGroup(Cursor &data, Cursor &offsets) {
  uint64_t numResources, value;
  if (!count(offsets, numResources, "resources"))
    return false;
  for (uint64_t i = 0; i < numResources; ++i) {
    const uint8_t *at = offsets.pos;
    uint64_t size;
    uint8_t kind;
    if (!varInt(offsets, value) || !varInt(offsets, size) ||
        !byte(offsets, kind))
      return false;
    if (size > data.left())
      return fail("its resource at byte " + llvm::Twine(offset(at)) +
                  " claims " + llvm::Twine(size) + " bytes, where only " +
                  llvm::Twine(data.left()) + " are left");
    data.pos += size;
  }
  return true;
}

bool BoundsWalk::resources(Cursor data, Cursor offsets) {
  where = "the resource offsets";
  uint64_t numExternal, value;
  if (!count(offsets, numExternal, "resource groups"))
    return false;
  for (uint64_t i = 0; i < numExternal; ++i)
    if (!varInt(offsets, value) || !resourceGroup(data, offsets))
      return false;
  // Then the dialects' groups, to the end of the section.
  while (!offsets.empty())
    if (!varInt(offsets, value) || !resourceGroup(data, offsets))
      return false;
  return true;
}

/// Counts a use of the value numbered \p value in the current scope.
void BoundsWalk::use(uint64_t value) {
  // Mostly a value of the innermost region; else the last region around it
  // whose numbering starts at or before it.
  size_t scopeStart = frames.back().scopeStart;
  auto owner = frames.end() - 1;
  if (value < owner->base)
    owner = std::prev(std::upper_bound(
        frames.begin() + scopeStart, owner, value,
        [](uint64_t v, const RegionFrame &f) { return v < f.base; }));
  uint64_t local = value - owner->base;
  // Beyond the region's claim it is no value of the scope: the reader
  // refuses the index.
  if (local < owner->uses.size())
    ++owner->uses[local];
  else if (local < owner->claimedValues)
    ++owner->forwardUses[local];
}

/// Defines the next \p numValues values of \p frame's region.
void BoundsWalk::define(RegionFrame &frame, uint64_t numValues) {
  uint64_t first = frame.uses.size();
  frame.uses.resize(first + numValues);
  if (!frame.forwardUses.empty())
    for (uint64_t i = first; i < first + numValues; ++i)
      if (auto it = frame.forwardUses.find(i); it != frame.forwardUses.end()) {
        frame.uses[i] = it->second;
        frame.forwardUses.erase(it);
      }
  frame.definedValues += numValues;
}

bool BoundsWalk::useListOrders(Cursor &c, uint64_t numValues,
                               RegionFrame &frame, uint64_t firstValue) {
  // One value's order needs no count or index; several name theirs.
  uint64_t numOrders = 1, value;
  if (numValues > 1 && !count(c, numOrders, "use-list orders"))
    return false;
  for (uint64_t i = 0; i < numOrders; ++i) {
    const uint8_t *at = c.pos;
    uint64_t index = 0, numIndices;
    bool indexPairs;
    if (numValues > 1 && !varInt(c, index))
      return false;
    if (index >= numValues)
      return fail("its use-list order at byte " + llvm::Twine(offset(at)) +
                  " is for value " + llvm::Twine(index) + " of " +
                  llvm::Twine(numValues));
    if (!count(c, numIndices, "use-list indices", &indexPairs))
      return false;
    uint64_t largest = 0;
    for (uint64_t j = 0; j < numIndices; ++j) {
      if (!varInt(c, value))
        return false;
      if (j % 2 == 0)
        largest = std::max(largest, value);
    }
    if (indexPairs && numIndices)
      frame.pairOrders.push_back({firstValue + index, largest, offset(at)});
  }
  return true;
}

bool BoundsWalk::blockHeader(Cursor &c, RegionFrame &frame, bool topLevel) {
  const uint8_t *at = c.pos;
  uint64_t numOps, numArgs, value;
  bool hasArgs;
  if (!count(c, numOps, "ops", &hasArgs))
    return false;
  frame.opsLeft = numOps;
  if (!hasArgs)
    return true;
  // The reader has no values to give them to yet.
  if (topLevel)
    return fail("its top-level block at byte " + llvm::Twine(offset(at)) +
                " has arguments");
  if (!count(c, numArgs, "block arguments"))
    return false;
  for (uint64_t i = 0; i < numArgs; ++i) {
    // A type, and a location: since version 4 only where the type's low bit
    // says so.
    if (!varInt(c, value))
      return false;
    if ((version < bc::kElideUnknownBlockArgLocation || (value & 1)) &&
        !varInt(c, value))
      return false;
  }
  uint64_t firstArg = frame.uses.size();
  define(frame, numArgs);
  if (version < bc::kUseListOrdering)
    return true;
  uint8_t hasOrders;
  if (!byte(c, hasOrders))
    return false;
  return !hasOrders || useListOrders(c, numArgs, frame, firstArg);
}

bool BoundsWalk::op(Cursor &c, RegionFrame &frame, uint64_t &numRegions,
                    bool &isolated) {
  uint64_t value, numResults = 0, numOperands, numSuccessors;
  uint8_t mask;
  // Name, mask, location.
  if (!varInt(c, value) || !byte(c, mask) || !varInt(c, value))
    return false;
  if ((mask & bc::OpEncodingMask::kHasAttrs) && !varInt(c, value))
    return false;
  if ((mask & bc::OpEncodingMask::kHasProperties) && !varInt(c, value))
    return false;
  if (mask & bc::OpEncodingMask::kHasResults) {
    if (!count(c, numResults, "results"))
      return false;
    for (uint64_t i = 0; i < numResults; ++i)
      if (!varInt(c, value))
        return false;
  }
  if (mask & bc::OpEncodingMask::kHasOperands) {
    if (!count(c, numOperands, "operands"))
      return false;
    for (uint64_t i = 0; i < numOperands; ++i) {
      if (!varInt(c, value))
        return false;
      use(value);
    }
  }
  if (mask & bc::OpEncodingMask::kHasSuccessors) {
    if (!count(c, numSuccessors, "successors"))
      return false;
    for (uint64_t i = 0; i < numSuccessors; ++i)
      if (!varInt(c, value))
        return false;
  }
  // The op's results are defined once it is created, after its operands.
  uint64_t firstResult = frame.uses.size();
  define(frame, numResults);
  if (version >= bc::kUseListOrdering &&
      (mask & bc::OpEncodingMask::kHasUseListOrders) &&
      !useListOrders(c, numResults, frame, firstResult))
    return false;
  numRegions = 0;
  isolated = false;
  if (mask & bc::OpEncodingMask::kHasInlineRegions) {
    regionsAt = c.pos;
    if (!varInt(c, numRegions))
      return false;
    regionsWidth = c.pos - regionsAt;
    isolated = numRegions & 1;
    numRegions >>= 1;
  }
  return true;
}

bool BoundsWalk::ir(Cursor top) {
  where = "the IR section";
  std::vector<Cursor> cursors{top};
  // The section reads as one block of the reader's own top-level region,
  // which holds no values.
  frames.emplace_back(0, false, 0);
  frames.back().inRegion = true;
  frames.back().regionAt = offset(top.pos);
  if (!blockHeader(cursors[0], frames.back(), /*topLevel=*/true))
    return false;

  // Nested regions are walked with a stack of their own: a crafted file may
  // nest deeper than the machine's stack.
  while (!frames.empty()) {
    RegionFrame &frame = frames.back();
    Cursor &c = cursors[frame.cursor];
    if (!frame.inRegion) {
      if (!frame.regionsLeft) {
        if (frame.ownsCursor)
          cursors.pop_back();
        frames.pop_back();
        continue;
      }
      --frame.regionsLeft;
      frame.regionAt = offset(c.pos);
      uint64_t numBlocks;
      if (!count(c, numBlocks, "blocks"))
        return false;
      if (!numBlocks)
        continue;
      if (!count(c, frame.claimedValues, "values"))
        return false;
      frame.definedValues = 0;
      frame.uses.clear();
      frame.forwardUses.clear();
      frame.pairOrders.clear();
      size_t index = &frame - frames.data();
      if (frame.scopeStart != index) {
        const RegionFrame &outer = frames[index - 1];
        frame.base = outer.base + outer.claimedValues;
      }
      frame.blocksLeft = numBlocks - 1;
      frame.inRegion = true;
      if (!blockHeader(c, frame, /*topLevel=*/false))
        return false;
      continue;
    }

    if (frame.opsLeft) {
      --frame.opsLeft;
      const uint8_t *at = c.pos;
      uint64_t numRegions;
      bool isolated;
      if (!op(c, frame, numRegions, isolated))
        return false;
      if (!numRegions)
        continue;
      RegionFrame child(frame.cursor, false, numRegions);
      // An op isolated from above starts a value table of its own.
      child.scopeStart = isolated ? frames.size() : frame.scopeStart;
      // Since version 2 the regions of an op isolated from above are a
      // section of their own, which the reader may read later.
      if (version >= bc::kLazyLoading && isolated) {
        uint8_t id;
        Cursor regions;
        if (!section(c, id, regions))
          return false;
        if (id != bc::Section::kIR)
          return fail("the regions of its op at byte " +
                      llvm::Twine(offset(at)) + " are not an IR section");
        cursors.push_back(regions);
        child.cursor = cursors.size() - 1;
        child.ownsCursor = true;
      }
      // The regions are read from their section when they have one.
      size_t left = cursors[child.cursor].left();
      if (onCount)
        onCount({offset(regionsAt), regionsWidth, "regions", true, left});
      if (!bound(regionsAt, numRegions, "regions", left))
        return false;
      frames.push_back(std::move(child));
      continue;
    }

    if (frame.blocksLeft) {
      --frame.blocksLeft;
      if (!blockHeader(c, frame, /*topLevel=*/false))
        return false;
      continue;
    }

    // The reader makes room for the values a region claims when it starts
    // it, on top of those of the regions around it: it must claim no more
    // than it defines.
    if (frame.claimedValues != frame.definedValues)
      return fail("its region at byte " + llvm::Twine(frame.regionAt) +
                  " claims " + llvm::Twine(frame.claimedValues) +
                  " values but defines " + llvm::Twine(frame.definedValues));
    // All the uses of the region's values are known now.
    for (const RegionFrame::PairOrder &order : frame.pairOrders)
      if (order.largestIndex >= frame.uses[order.value])
        return fail("its use-list order at byte " + llvm::Twine(order.at) +
                    " moves use " + llvm::Twine(order.largestIndex) +
                    " of a value with " +
                    llvm::Twine(frame.uses[order.value]) + " uses");
    frame.inRegion = false;
  }
  return true;
}

std::optional<std::string> BoundsWalk::run(llvm::ArrayRef<uint8_t> bytes) {
  Cursor c{bytes.begin(), bytes.end()};
  static const char magic[4] = {'M', 'L', '\xef', 'R'};
  if (bytes.size() < 4 || std::memcmp(bytes.data(), magic, 4) != 0)
    return std::string("it is not MLIR bytecode");
  c.pos += 4;
  if (!varInt(c, version))
    return reason;
  if (version > bc::kVersion)
    return "its bytecode version " + std::to_string(version) +
           " is newer than this compiler reads";
  // The producer's name.
  const void *nul = std::memchr(c.pos, 0, c.left());
  if (!nul) {
    ended(c);
    return reason;
  }
  c.pos = static_cast<const uint8_t *>(nul) + 1;

  std::optional<Cursor> sections[bc::Section::kNumSections];
  while (!c.empty()) {
    const uint8_t *at = c.pos;
    uint8_t id;
    Cursor data;
    if (!section(c, id, data))
      return reason;
    if (sections[id])
      return "it has a second section of kind " + std::to_string(id) +
             " at byte " + std::to_string(offset(at));
    sections[id] = data;
  }

  // A section the reader requires and does not find is its own error,
  // reported before it reads anything.
  if ((sections[bc::Section::kString] &&
       !strings(*sections[bc::Section::kString])) ||
      (sections[bc::Section::kProperties] &&
       !properties(*sections[bc::Section::kProperties])) ||
      (sections[bc::Section::kDialect] &&
       !dialects(*sections[bc::Section::kDialect])) ||
      (sections[bc::Section::kResource] &&
       sections[bc::Section::kResourceOffset] &&
       !resources(*sections[bc::Section::kResource],
                  *sections[bc::Section::kResourceOffset])) ||
      (sections[bc::Section::kAttrTypeOffset] &&
       ((attrTypeData = sections[bc::Section::kAttrType]), true) &&
       !attributesAndTypes(*sections[bc::Section::kAttrTypeOffset])) ||
      (sections[bc::Section::kIR] && !ir(*sections[bc::Section::kIR])))
    return reason;
  return std::nullopt;
}

std::optional<std::string>
V::verifyBytecodeBounds(llvm::ArrayRef<uint8_t> bytecode,
                        llvm::function_ref<void(const BytecodeCount &)> onCount) {
  return BoundsWalk(bytecode, onCount).run(bytecode);
}
