//===- InterpreterBase.cpp - The abstract compile-time interpreter --------===//
//
// The address layout of the four spaces is fixed once, at construction, from
// the target's pointer width: a wide layout for pointers of 64 bits or more
// and a narrow one that still fits the addresses of smaller pointers.
//
//===----------------------------------------------------------------------===//

#include "ZADO/interpreter/memory/InterpreterBase.h"
#include "ZADO/interpreter/memory/InterpreterMemory.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/ScopeExit.h"
#include "llvm/Support/MathExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::InterpreterMemory;

//===----------------------------------------------------------------------===//
// Bit sets
//===----------------------------------------------------------------------===//

void OffsetBitSet::reset(uint64_t begin, uint64_t end) {
  // Clamping the end is enough: a begin at or past numBits leaves the loop empty, so no word
  // outside the set is touched.
  end = std::min(end, numBits);
  for (uint64_t offset = begin; offset < end; ++offset)
    words[offset / 64] &= ~(uint64_t(1) << (offset % 64));
}

bool OffsetBitSet::any(uint64_t begin, uint64_t end) const {
  // findNext gives numBits when no bit is left, which is not below the clamped end. An empty
  // range, an inverted one and one past the set therefore all answer false.
  return findNext(begin) < std::min(end, numBits);
}

uint64_t OffsetBitSet::findNext(uint64_t offset) const {
  while (offset < numBits) {
    // The shift drops the bits below the offset, so trailing zeros are counted from the offset
    // itself. With offset 70 and bit 75 set, word 1 is shifted by 6 and shows 5 trailing zeros,
    // which gives 75.
    uint64_t word = words[offset / 64] >> (offset % 64);
    if (word)
      return std::min(numBits, offset + llvm::countr_zero(word));
    // Nothing is left in this word, so the search jumps to the first bit of the next one, for
    // example from 70 to 128.
    offset = (offset / 64 + 1) * 64;
  }
  return numBits;
}

//===----------------------------------------------------------------------===//
// The interpreter's memory
//===----------------------------------------------------------------------===//

namespace {
/// First address of the heap and the length of each space; the spaces
/// follow each other in kind order.
struct AddressLayout {
  int64_t heapStart;
  int64_t spaceLength;
};
// The last space ends at 5,000,000,000, more than 32 bits can hold, so this layout is usable only
// with wide pointers.
constexpr AddressLayout kWideLayout{1'000'000'000, 1'000'000'000};
// The last space covers 1,750,000,000 up to 2,250,000,000, which stays below 2^32. Both layouts
// start well above 0, so 0 is free to mean the null address.
constexpr AddressLayout kNarrowLayout{250'000'000, 500'000'000};
} // namespace

InterpreterBase::InterpreterBase(TargetInfoAttr target)
    : InterpreterBase(target ? target.getContext() : nullptr, target) {}

InterpreterBase::InterpreterBase(mlir::MLIRContext *context, TargetInfoAttr target)
    : context(context), target(target) {
  // Interpreter pointers and snapshots are interp attributes. The compiler's
  // contexts load the dialect with zado; this only looks it up there.
  if (context)
    context->getOrLoadDialect<InterpreterDialect>();
  // Only the first pointer spec counts. Without a target or a spec the width stays 0, which
  // selects the narrow layout below.
  if (target && !target.getDataLayout().pointerSpecs.empty())
    pointerBits = target.getDataLayout().pointerSpecs[0].sizeInBits;
  const AddressLayout &layout = pointerBits > 63 ? kWideLayout : kNarrowLayout;
  // The order must match the numeric values of MemoryKind: the loop casts the index to a kind,
  // while getSpace picks the member by the kind's name.
  Space *spaces[] = {&heapSpace, &stackSpace, &constGlobalSpace, &persistentSpace};
  for (unsigned index = 0; index < 4; ++index) {
    spaces[index]->kind = MemoryKind(index);
    // In the wide layout index 2 starts at 1,000,000,000 + 2 * 1,000,000,000 = 3,000,000,000 and
    // ends just before 4,000,000,000, where index 3 begins.
    spaces[index]->firstAddress = layout.heapStart + index * layout.spaceLength;
    spaces[index]->endAddress = spaces[index]->firstAddress + layout.spaceLength;
  }
}

InterpreterBase::~InterpreterBase() = default;

unsigned InterpreterBase::getIndexBitWidth() const {
  if (target)
    if (std::optional<int64_t> width = target.getIndexBitWidth())
      return unsigned(*width);
  // This is 0 when there is no target, because only a target's pointer spec raises pointerBits.
  return pointerBits;
}

Space &InterpreterBase::getSpace(MemoryKind kind) {
  switch (kind) {
  case MemoryKind::heap:
    return heapSpace;
  case MemoryKind::stack:
    return stackSpace;
  case MemoryKind::const_global:
    return constGlobalSpace;
  case MemoryKind::persistent:
    return persistentSpace;
  }
  llvm_unreachable("unknown memory kind");
}

const Space &InterpreterBase::getSpace(MemoryKind kind) const {
  // The non-const overload only selects a member and changes nothing, so casting const away here
  // keeps the switch in one place.
  return const_cast<InterpreterBase *>(this)->getSpace(kind);
}

uint8_t *InterpreterBase::allocateBlobBytes(uint64_t size, uint64_t alignment) {
  // The size is compared with the room left, so no sum can overflow. The min covers a limit
  // lowered below what is already taken: with 100 bytes taken and a limit of 40 the room is 40 -
  // 40 = 0 instead of a wrapped huge number.
  if (size > ownedBytesLimit - std::min(ownedBytes, ownedBytesLimit))
    return nullptr;
  ownedBytes += size;
  // Interpreted code only sees interpreter addresses; the host alignment
  // only lets constant contents be used in place, which needs no more than a
  // page.
  constexpr uint64_t kMaxHostAlignment = 4096;
  // llvm::Align accepts only powers of two, so the request is rounded down: 24 becomes 16, 0
  // becomes 1, and 65536 is capped at 4096.
  uint64_t hostAlignment =
      std::min(kMaxHostAlignment, llvm::bit_floor(std::max<uint64_t>(1, alignment)));
  // A request for zero bytes still takes one, so the result is a real pointer and null keeps its
  // single meaning of a refused allocation. The bytes are not cleared here; placeBlob does that.
  return static_cast<uint8_t *>(
      blobArena.Allocate(std::max<uint64_t>(1, size), llvm::Align(hostAlignment)));
}

void InterpreterBase::resetMemory() {
  // This call is virtual and pure in this class, so resetMemory must not run from this class's
  // constructor or destructor.
  resetFrames();
  for (Space *space : {&heapSpace, &stackSpace, &constGlobalSpace, &persistentSpace})
    space->blobs.clear();
  // Slot indices are stored inside blobs, so the table may only be emptied together with them; an
  // index that outlived it would name another value.
  symbolicSlots.clear();
  // No blob is left to point into the arena: its first slab serves the next
  // evaluation, the others go back to the system.
  blobArena.Reset();
  // The count restarts with the arena, which gives the next evaluation the full byte limit again.
  ownedBytes = 0;
}

void InterpreterBase::popStackBlobs(uint64_t count) {
  std::vector<Blob> &blobs = stackSpace.blobs;
  // A count larger than the list empties it. The next stack blob is placed after the last one that
  // remains, so addresses of a returned frame are used again, but its arena bytes stay taken and
  // counted until resetMemory.
  blobs.resize(blobs.size() - std::min<uint64_t>(count, blobs.size()));
}

//===----------------------------------------------------------------------===//
// Top-level evaluations
//===----------------------------------------------------------------------===//

/// The location a failed evaluation reports: the function's.
static mlir::Location functionLocation(mlir::Region &body) {
  return body.getParentOp() ? body.getParentOp()->getLoc() : body.getLoc();
}

InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>>
InterpreterBase::evaluateCall(mlir::Region &body,
                              llvm::ArrayRef<mlir::Attribute> arguments) {
  // Declared first so that it covers every return below. It runs after the returned value has been
  // built, so addCallStackNotes still finds the frames of a failed call.
  auto reset = llvm::make_scope_exit([&] { resetMemory(); });
  // The import rewrites its values in place, and the caller's arguments are read-only, so it works
  // on a copy.
  llvm::SmallVector<mlir::Attribute> imported(arguments);
  ErrorOrSuccess status = InterpreterMemory::importMemoryReferences(*this, imported);
  if (status.isError())
    return InterpreterError(functionLocation(body), std::move(status));
  InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>> results =
      callFunction(body, imported);
  if (results.failed())
    return addCallStackNotes(results.takeError());
  // Pointers in the results are addresses of blobs, so they must become references before the
  // scope exit drops those blobs.
  InterpreterMemory::exportMemoryReferences(*this, *results);
  return results;
}

// The reference is imported into an interpreter address, read with loadPointerConstant, and
// pointers in the value are exported again. Blobs made by the import stay in memory, so the caller
// decides when to reset.
ErrorOr<mlir::TypedAttr> InterpreterBase::loadThroughReference(mlir::Attribute reference,
                                                               mlir::Type type) {
  mlir::Attribute values[] = {reference};
  ErrorOrSuccess status = InterpreterMemory::importMemoryReferences(*this, values);
  if (status.isError())
    return std::move(status);
  ErrorOr<mlir::TypedAttr> value =
      InterpreterMemory::loadPointerConstant(*this, values[0], type);
  if (value.isError())
    return value;
  values[0] = *value;
  InterpreterMemory::exportMemoryReferences(*this, values);
  return mlir::cast<mlir::TypedAttr>(values[0]);
}

ErrorOr<mlir::TypedAttr> InterpreterBase::loadFromPointer(mlir::Attribute reference,
                                                          mlir::Type type) {
  // The reset also drops all frames, so code that loads in the middle of a run needs
  // loadThroughReference instead.
  auto reset = llvm::make_scope_exit([&] { resetMemory(); });
  return loadThroughReference(reference, type);
}

InterpreterErrorOr<mlir::TypedAttr>
InterpreterBase::callWithResultSlot(mlir::Region &body,
                                    llvm::ArrayRef<mlir::Attribute> arguments,
                                    mlir::Type pointerType, mlir::Type resultType) {
  auto reset = llvm::make_scope_exit([&] { resetMemory(); });
  mlir::Location loc = functionLocation(body);
  // The result pointer is passed as the last argument, so the body needs at least one.
  if (body.empty() || body.front().getNumArguments() == 0)
    return InterpreterError(loc, ErrorOrSuccess::staticError(
                                     "internal error: region has no arguments"));
  if (!target)
    return InterpreterError(loc, ErrorOrSuccess::staticError(
                                     "call into memory requires a target model"));
  if (!pointerType)
    pointerType = body.front().getArguments().back().getType();
  // The slot is taken before the call starts, so it lies below the stack blobs of the called
  // frames. popStackBlobs removes from the end, which leaves the slot readable after the function
  // has returned.
  ErrorOr<PointerAttr> slot =
      InterpreterMemory::allocateResultSlot(*this, resultType, pointerType);
  if (slot.isError())
    return InterpreterError(loc, slot.takeError());

  llvm::SmallVector<mlir::Attribute> imported(arguments);
  imported.push_back(*slot);
  ErrorOrSuccess status = InterpreterMemory::importMemoryReferences(*this, imported);
  if (status.isError())
    return InterpreterError(loc, std::move(status));
  InterpreterErrorOr<llvm::SmallVector<mlir::Attribute>> results =
      callFunction(body, imported);
  if (results.failed())
    return addCallStackNotes(results.takeError());

  // What the function returned is ignored; only the bytes in the slot count. The slot starts
  // zeroed, so a function that writes nothing leaves zero bytes to be read here.
  ErrorOr<mlir::TypedAttr> value =
      InterpreterMemory::readAttribute(*this, slot->getAddr(), resultType);
  if (value.isError())
    return InterpreterError(loc, value.takeError());
  mlir::Attribute values[] = {*value};
  InterpreterMemory::exportMemoryReferences(*this, values);
  return mlir::cast<mlir::TypedAttr>(values[0]);
}

//===----------------------------------------------------------------------===//
// Errors
//===----------------------------------------------------------------------===//

InterpreterError InterpreterBase::makeBudgetError(mlir::Operation *op) const {
  return InterpreterError(op->getLoc(),
                          ErrorOrSuccess(llvm::Twine("interpreter exceeded its budget of ") +
                                         llvm::Twine(operationBudget) +
                                         " operations - infinite loop?"));
}

void V::printNamedAttribute(llvm::raw_ostream &os, mlir::NamedAttribute attribute) {
  os << attribute.getName().getValue() << ": " << attribute.getValue();
}

// For an operation a.b with one attribute and two operands the text is the prefix, then a.b{name:
// value}(first, second), then the suffix. Without attributes the braces are left out, while the
// parentheses stay even with no operands.
InterpreterError V::makeOperationError(mlir::Operation *op,
                                       llvm::ArrayRef<mlir::Attribute> operands,
                                       llvm::StringRef prefix, llvm::StringRef suffix) {
  std::string text;
  llvm::raw_string_ostream os(text);
  os << prefix << op->getName().getStringRef();
  mlir::DictionaryAttr attributes = op->getAttrDictionary();
  if (!attributes.empty()) {
    os << '{';
    llvm::interleave(
        attributes.getValue(), os,
        [&](mlir::NamedAttribute attribute) { printNamedAttribute(os, attribute); },
        ", ");
    os << '}';
  }
  os << '(';
  llvm::interleave(operands, os, [&](mlir::Attribute value) { os << value; }, ", ");
  os << ')' << suffix;
  return InterpreterError(op->getLoc(), ErrorOrSuccess(text));
}
