//===- DataLayout.cpp - Parsed LLVM data-layout strings -------------------===//
//
// Reads the specifications of an LLVM data-layout string that matter for
// sizes and alignments and ignores the rest (preferred alignments, native
// widths, mangling, stack alignment, non-integral address spaces).
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/DataLayout.h"

#include "llvm/ADT/STLExtras.h"
#include "llvm/Support/MathExtras.h"

#include <utility>

using namespace V;

// Turns a layout string into sorted lookup tables and answers alignment queries from them. The
// constructor fills in the default tables, and parse then walks the items between dashes and lets
// parseLayoutItem pick a handler by the first letter. Handlers write straight into the layout
// being built, so an item overrides a default or an earlier item for the same width or address
// space. Each step returns null on success or a static message, and parse stops at the first
// message and drops the partly filled layout.
DataLayout::DataLayout(llvm::StringRef layout) : layoutString(layout.str()) {
  // Entries must stay in ascending width order: setAlignment finds its place by binary search, and
  // getIntegerAlignment takes the first entry that is wide enough.
  integerAlignments = {{1, 1}, {8, 1}, {16, 2}, {32, 4}, {64, 4}};
  floatAlignments = {{16, 2}, {32, 4}, {64, 8}, {128, 16}};
  vectorAlignments = {{64, 8}, {128, 16}};
  // Slot 0 must exist because users of the layout read pointerSpecs[0] without a size check. Slots
  // 1 to 15 keep a size and alignment of zero until a pointer item fills them.
  pointerSpecs.resize(16);
  pointerSpecs[0] = {64, 8};
}

namespace {

/// The outcome of one parsing step: the static message of the first error.
using StepResult = const char *;
constexpr StepResult ok = nullptr;

/// Cuts \p text at the first \p separator. Without one, the whole text is the
/// token and the rest is empty.
StepResult split(llvm::StringRef text, char separator,
                 std::pair<llvm::StringRef, llvm::StringRef> &result) {
  // StringRef::split returns an empty second half both when the separator is absent and when it
  // comes last. Comparing the first half with the input tells the two apart: "i64" passes, while
  // "i64:" yields "i64", which differs from the input and is refused.
  result = text.split(separator);
  if (result.second.empty() && result.first != text)
    return "trailing separator in datalayout string";
  // Refuses an empty leading token such as ":8", or the second dash in "e--i64:64" once "e" has
  // been cut off.
  if (!result.second.empty() && result.first.empty())
    return "expected token before separator in data layout string";
  return ok;
}

StepResult parseInt(llvm::StringRef text, int32_t &value) {
  // getAsInteger refuses empty text, stray characters and values outside the
  // 32-bit range alike.
  if (text.getAsInteger(10, value))
    return "not an integer";
  return ok;
}

/// Reads an alignment given in bits as a byte count.
StepResult parseAlignmentBits(llvm::StringRef text, uint32_t &bytes) {
  int32_t bits;
  if (StepResult error = parseInt(text, bits))
    return error;
  // Alignments are kept in whole bytes, so 64 becomes 8 and 12 is refused. Zero passes here, and
  // both callers refuse it afterwards.
  if (bits % 8 != 0)
    return "number of bits must be a byte width multiple";
  bytes = static_cast<uint32_t>(bits) / 8;
  return ok;
}

// Overwrites the entry of the same width or inserts a new one at its sorted place, so a width
// occurs once. With the default integer table, "i64:64" changes the 64-bit entry from 4 to 8
// bytes, and "i128:128" adds a 16-byte entry at the end.
void setAlignment(llvm::SmallVectorImpl<AlignmentEntry> &entries, int32_t width,
                  uint32_t bytes) {
  auto it = llvm::lower_bound(entries, width,
                              [](const AlignmentEntry &entry, int32_t width) {
                                return entry.bitWidth < width;
                              });
  if (it != entries.end() && it->bitWidth == width)
    it->abiAlignment = bytes;
  else
    entries.insert(it, AlignmentEntry{width, bytes});
}

StepResult parseAlignmentSpec(DataLayout &layout, char specifier,
                              llvm::StringRef numberText,
                              llvm::StringRef arguments) {
  // A specifier without a number, as in "v:64", is stored under width 0.
  int32_t width = 0;
  if (!numberText.empty())
    if (StepResult error = parseInt(numberText, width))
      return error;
  if (arguments.empty())
    return "missing alignment specification";
  std::pair<llvm::StringRef, llvm::StringRef> fields;
  // Only the first field is used. For "i64:64:128" the arguments are "64:128", so 64 bits give 8
  // bytes and the preferred alignment 128 is never parsed.
  if (StepResult error = split(arguments, ':', fields))
    return error;
  uint32_t bytes;
  if (StepResult error = parseAlignmentBits(fields.first, bytes))
    return error;
  // Zero is tested on its own to get its own message; the power-of-two test below would refuse it
  // too.
  if (bytes == 0)
    return "ABI alignment specification cannot be zero";
  if (!llvm::isPowerOf2_32(bytes))
    return "ABI alignment must be a power of 2";
  if (specifier == 'i' && width == 8 && bytes != 1)
    return "i8 must be naturally aligned";
  // parseLayoutItem passes only 'i', 'f' or 'v', so the last branch stands for vectors.
  setAlignment(specifier == 'i'   ? layout.integerAlignments
               : specifier == 'f' ? layout.floatAlignments
                                  : layout.vectorAlignments,
               width, bytes);
  return ok;
}

StepResult parsePointerSpec(DataLayout &layout, llvm::StringRef numberText,
                            llvm::StringRef arguments) {
  // A bare "p" means address space 0, so "p:32:32" replaces the default pointer entry.
  int32_t addressSpace = 0;
  if (!numberText.empty())
    if (StepResult error = parseInt(numberText, addressSpace))
      return error;
  // The pointer table is indexed by address space; bound it before growing.
  if (addressSpace < 0 ||
      static_cast<uint32_t>(addressSpace) >= DataLayout::kMaxAddressSpaces)
    return "address space must be less than 65536";
  if (arguments.empty())
    return "missing pointer size specification";
  // The arguments are peeled from the left. "p1:32:32:64" arrives as "32:32:64", giving a size of
  // 32 bits and then an alignment of 32 bits, stored as 4 bytes; the remaining "64" is ignored.
  std::pair<llvm::StringRef, llvm::StringRef> sizeAndRest;
  if (StepResult error = split(arguments, ':', sizeAndRest))
    return error;
  int32_t sizeInBits;
  if (StepResult error = parseInt(sizeAndRest.first, sizeInBits))
    return error;
  if (sizeInBits == 0)
    return "invalid pointer size of 0 bytes";
  if (sizeAndRest.second.empty())
    return "missing pointer ABI alignment specification";
  std::pair<llvm::StringRef, llvm::StringRef> alignAndRest;
  if (StepResult error = split(sizeAndRest.second, ':', alignAndRest))
    return error;
  uint32_t bytes;
  if (StepResult error = parseAlignmentBits(alignAndRest.first, bytes))
    return error;
  // A zero alignment is refused here as well, since zero is not a power of two.
  if (!llvm::isPowerOf2_32(bytes))
    return "pointer ABI alignment must be a power of 2";
  // Growing leaves the skipped address spaces zeroed: "p20:64:64" on the default table resizes it
  // to 21 entries, with 16 to 19 at size 0.
  if (layout.pointerSpecs.size() <= static_cast<size_t>(addressSpace))
    layout.pointerSpecs.resize(addressSpace + 1);
  layout.pointerSpecs[addressSpace] = {static_cast<uint32_t>(sizeInBits), bytes};
  return ok;
}

StepResult parseLayoutItem(DataLayout &layout, llvm::StringRef item) {
  std::pair<llvm::StringRef, llvm::StringRef> tokenAndArgs;
  if (StepResult error = split(item, ':', tokenAndArgs))
    return error;
  llvm::StringRef token = tokenAndArgs.first;
  if (token == "ni")
    return ok;
  // front() needs a non-empty token, which holds because split has already refused an empty one,
  // both at the dash and at the colon.
  char specifier = token.front();
  llvm::StringRef numberText = token.drop_front();
  switch (specifier) {
  case 'e':
    layout.littleEndian = true;
    return ok;
  case 'E':
    layout.littleEndian = false;
    return ok;
  case 'A':
    // The number is required here, unlike for integers and pointers: "A5" selects address space 5,
    // while a bare "A" fails in parseInt.
    return parseInt(numberText, layout.allocaAddressSpace);
  // These known specifiers hold nothing the tables store. They are accepted unread, because the
  // default case would reject the whole layout string.
  case 'F':
  case 'G':
  case 'P':
  case 'S':
  case 'a':
  case 'm':
  case 'n':
    return ok;
  case 'i':
  case 'f':
  case 'v':
    return parseAlignmentSpec(layout, specifier, numberText, tokenAndArgs.second);
  case 'p':
    return parsePointerSpec(layout, numberText, tokenAndArgs.second);
  default:
    return "unknown specifier in data layout string";
  }
}

} // namespace

ErrorOr<DataLayout> DataLayout::parse(llvm::StringRef layout) {
  // The result keeps the complete original text, ignored items included, because equality compares
  // only that text. An empty string skips the loop and returns the defaults.
  DataLayout result(layout);
  llvm::StringRef rest = layout;
  while (!rest.empty()) {
    std::pair<llvm::StringRef, llvm::StringRef> itemAndRest;
    if (StepResult error = split(rest, '-', itemAndRest))
      return ErrorOrSuccess::staticError(error);
    if (StepResult error = parseLayoutItem(result, itemAndRest.first))
      return ErrorOrSuccess::staticError(error);
    rest = itemAndRest.second;
  }
  return result;
}

uint32_t DataLayout::getIntegerAlignment(uint32_t bitWidth) const {
  // Both sides are widened to 64 bits so that the signed entry width and the unsigned argument
  // compare by value. With the default table, width 24 takes the 32-bit entry and gets 4, and
  // width 128 matches none and gets the last entry's 4.
  for (const AlignmentEntry &entry : integerAlignments)
    if (static_cast<int64_t>(entry.bitWidth) >= static_cast<int64_t>(bitWidth))
      return entry.abiAlignment;
  return integerAlignments.back().abiAlignment;
}

uint32_t DataLayout::getFloatAlignment(uint32_t bitWidth) const {
  for (const AlignmentEntry &entry : floatAlignments)
    if (static_cast<int64_t>(entry.bitWidth) == static_cast<int64_t>(bitWidth))
      return entry.abiAlignment;
  if (bitWidth == 0)
    return 0;
  // With the default table an 80-bit float has no entry: it takes 10 bytes, which rounds up to an
  // alignment of 16.
  return static_cast<uint32_t>(llvm::PowerOf2Ceil((uint64_t(bitWidth) + 7) / 8));
}
