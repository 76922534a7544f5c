//===- BytecodeLists.cpp - What every dialect bytecode reader shares ------===//

#include "ZADO/support/ir/BytecodeLists.h"

#include "mlir/IR/Dialect.h"

using namespace mlir;

// Reads and writes integers in bytecode and plugs a dialect's generated record functions into
// MLIR's bytecode reader and writer. The two integer functions must agree on the format: above 64
// bits, only the words up to the highest nonzero one are stored, lowest first, and the reader
// fills the rest with zeros. Reading an attribute or type first takes a nesting guard, which
// counts the records open on this thread and refuses those past a bound.
FailureOr<APInt> V::readAPIntOfFileWidth(DialectBytecodeReader &reader,
                                         unsigned width) {
  // Up to 64 bits MLIR reads one byte or one varint; beyond, a word count
  // and then the words, each a signed varint.
  if (width <= 64)
    return reader.readAPIntWithKnownWidth(width);
  uint64_t numWords;
  if (failed(reader.readVarInt(numWords)))
    return failure();
  // A 128-bit integer has 2 words, so a count of 3 is refused before any word is read or stored.
  if (numWords > APInt::getNumWords(width))
    return reader.emitError() << numWords << " words stored for an integer of "
                              << width << " bits";
  SmallVector<uint64_t, 4> words;
  for (uint64_t i = 0; i < numWords; ++i) {
    int64_t word;
    if (failed(reader.readSignedVarInt(word)))
      return failure();
    words.push_back(uint64_t(word));
  }
  return APInt(width, words);
}

void V::writeAPIntOfFileWidth(DialectBytecodeWriter &writer,
                              const APInt &value) {
  if (value.getBitWidth() <= 64)
    return writer.writeAPIntWithKnownWidth(value);
  // A 128-bit 5 is written as the count 1 and the word 5; zero still takes one word.
  unsigned numWords = value.getActiveWords();
  writer.writeVarInt(numWords);
  for (unsigned i = 0; i < numWords; ++i)
    writer.writeSignedVarInt(int64_t(value.getRawData()[i]));
}

/// The records this thread is reading, one inside the other.
static thread_local unsigned nestingDepth = 0;

V::BytecodeNestingGuard::BytecodeNestingGuard(DialectBytecodeReader &reader)
    : withinBound(nestingDepth < kMaxDepth) {
  // Counted even when refused, because the destructor takes one off in either case.
  ++nestingDepth;
  if (!withinBound)
    reader.emitError() << "attributes and types nest more than " << kMaxDepth
                       << " levels deep";
}

V::BytecodeNestingGuard::~BytecodeNestingGuard() { --nestingDepth; }

namespace {
class GeneratedBytecodeInterface : public BytecodeDialectInterface {
public:
  GeneratedBytecodeInterface(Dialect *dialect,
                             const V::GeneratedBytecodeRecords &records)
      : BytecodeDialectInterface(dialect), records(records) {}

  Attribute readAttribute(DialectBytecodeReader &reader) const override {
    V::BytecodeNestingGuard nesting(reader);
    // A null attribute tells MLIR that reading failed; the guard has already reported why.
    if (!nesting)
      return {};
    return records.readAttribute(getContext(), reader);
  }
  Type readType(DialectBytecodeReader &reader) const override {
    V::BytecodeNestingGuard nesting(reader);
    if (!nesting)
      return {};
    return records.readType(getContext(), reader);
  }
  LogicalResult writeAttribute(Attribute attr,
                               DialectBytecodeWriter &writer) const override {
    // On failure MLIR falls back to the attribute's textual form.
    return records.writeAttribute(attr, writer);
  }
  LogicalResult writeType(Type type,
                          DialectBytecodeWriter &writer) const override {
    return records.writeType(type, writer);
  }

private:
  // Held by value, so the caller's records need not outlive the registration.
  V::GeneratedBytecodeRecords records;
};
} // namespace

void V::addGeneratedBytecodeInterface(Dialect *dialect,
                                      const GeneratedBytecodeRecords &records) {
  dialect->addInterface(
      std::make_unique<GeneratedBytecodeInterface>(dialect, records));
}
