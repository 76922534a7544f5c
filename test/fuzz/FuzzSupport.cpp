//===- FuzzSupport.cpp - What the fuzz targets and their seeds share ------===//

#include "FuzzSupport.h"

#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdlib>

using namespace mlir;
using namespace zelk::fuzz;

/// Contexts serve this many inputs before a fresh one replaces them.
static constexpr unsigned kUsesPerContext = 500;

// Reuses the context until its quota is spent. Creation sets uses to 0, so calls 2 to 500 raise it
// to 499 and call 501 replaces the context. Attributes, types and references obtained from the old
// one dangle after that, so nothing built in a context may be kept between calls.
MLIRContext &FuzzContext::get() {
  if (context && ++uses < kUsesPerContext)
    return *context;
  DialectRegistry registry;
  V::registerCompilerDialects(registry);
  // The IR tests, the seeds, hold functions of MLIR's own dialects too.
  registry.insert<func::FuncDialect, LLVM::LLVMDialect>();
  context.reset();
  context = std::make_unique<MLIRContext>(registry,
                                          MLIRContext::Threading::DISABLED);
  context->allowUnregisteredDialects();
  context->loadAllAvailableDialects();
  // ZELK_FUZZ_DIAGNOSTICS shows them, to see why an input is refused.
  if (!std::getenv("ZELK_FUZZ_DIAGNOSTICS"))
    context->getDiagEngine().registerHandler(
        [](Diagnostic &) { return success(); });
  uses = 0;
  return *context;
}

// Characters that may continue a word, used to match array and index only as whole words.
static bool isIdentifierChar(char c) {
  return llvm::isAlnum(c) || c == '_' || c == '.' || c == '$' || c == '-';
}

// A textual scan for array< followed by the whole word index. It matches array<index: 1> and
// array< index>, but not myarray<index> or array<indexed>. It knows nothing of quoting, so the
// same letters inside a string literal match too.
bool zelk::fuzz::crashesMLIRParser(StringRef text) {
  for (size_t at = text.find("array<"); at != StringRef::npos;
       at = text.find("array<", at + 1)) {
    if (at > 0 && isIdentifierChar(text[at - 1]))
      continue;
    StringRef rest = text.drop_front(at + 6).ltrim();
    if (rest.consume_front("index") && (rest.empty() || !isIdentifierChar(rest[0])))
      return true;
  }
  return false;
}

const BytecodeDialectInterface *
zelk::fuzz::getBytecodeInterface(MLIRContext &context, StringRef name) {
  // Null both for an unknown dialect name and for a dialect without a bytecode interface, so
  // callers must check.
  Dialect *dialect = context.getOrLoadDialect(name);
  return dialect ? dialect->getRegisteredInterface<BytecodeDialectInterface>()
                 : nullptr;
}

//===----------------------------------------------------------------------===//
// Reading
//===----------------------------------------------------------------------===//

InFlightDiagnostic RecordReader::emitError(const Twine &msg) const {
  return mlir::emitError(UnknownLoc::get(&context), msg);
}

LogicalResult RecordReader::readByte(uint8_t &result) {
  if (data.empty())
    return failure();
  result = data.front();
  data = data.drop_front();
  return success();
}

// Seven bits per byte, lowest group first, with the high bit set while more follow: AC 02 gives 44
// + (2 << 7) = 300. At most ten bytes are taken; a tenth that still asks for more is a failure.
LogicalResult RecordReader::readVarInt(uint64_t &result) {
  result = 0;
  for (unsigned shift = 0; shift < 64; shift += 7) {
    uint8_t byte;
    if (failed(readByte(byte)))
      return failure();
    result |= uint64_t(byte & 0x7f) << shift;
    if (!(byte & 0x80))
      return success();
  }
  return failure();
}

LogicalResult RecordReader::readSignedVarInt(int64_t &result) {
  uint64_t raw;
  if (failed(readVarInt(raw)))
    return failure();
  // Undoes the zigzag form, which keeps small negative numbers short: raw 0, 1, 2, 3 become 0, -1,
  // 1, -2.
  result = int64_t(raw >> 1) ^ -int64_t(raw & 1);
  return success();
}

// As MLIR's reader does it, including the word count taken from the data:
// a reader that lets a file choose the width meets the same allocation here.
FailureOr<APInt> RecordReader::readAPIntWithKnownWidth(unsigned width) {
  // Three encodings by width: one raw byte up to 8 bits, one signed varint up to 64, else a word
  // count with a signed varint per word. Implicit truncation drops excess bits, so width 1 reads
  // byte 3 as 1. writeAPIntWithKnownWidth must keep the same limits.
  if (width <= 8) {
    uint8_t value;
    if (failed(readByte(value)))
      return failure();
    return APInt(width, value, /*isSigned=*/false, /*implicitTrunc=*/true);
  }
  if (width <= 64) {
    int64_t value;
    if (failed(readSignedVarInt(value)))
      return failure();
    return APInt(width, uint64_t(value), /*isSigned=*/false,
                 /*implicitTrunc=*/true);
  }
  uint64_t numWords;
  if (failed(readVarInt(numWords)))
    return failure();
  SmallVector<uint64_t, 4> words(numWords);
  for (uint64_t &word : words) {
    int64_t value;
    if (failed(readSignedVarInt(value)))
      return failure();
    word = uint64_t(value);
  }
  // Words the record left out read as zero, and words beyond the width are ignored.
  return APInt(width, words);
}

FailureOr<APFloat>
RecordReader::readAPFloatWithKnownSemantics(const llvm::fltSemantics &semantics) {
  FailureOr<APInt> bits =
      readAPIntWithKnownWidth(APFloat::getSizeInBits(semantics));
  if (failed(bits))
    return failure();
  return APFloat(semantics, *bits);
}

LogicalResult RecordReader::readBlob(ArrayRef<char> &result) {
  uint64_t size;
  // The size is checked against the bytes left before slicing, and only looked at once its varint
  // was read.
  if (failed(readVarInt(size)) || size > data.size())
    return failure();
  result = ArrayRef<char>(reinterpret_cast<const char *>(data.data()), size);
  data = data.drop_front(size);
  return success();
}

LogicalResult RecordReader::readString(StringRef &result) {
  ArrayRef<char> blob;
  if (failed(readBlob(blob)))
    return failure();
  result = StringRef(blob.data(), blob.size());
  return success();
}

LogicalResult RecordReader::readBool(bool &result) {
  uint8_t byte;
  if (failed(readByte(byte)))
    return failure();
  result = byte & 1;
  return success();
}

// The unnamed pointer parameter carries no value: it selects the attribute or the type overload,
// which readReference does by passing &result.
static Attribute parseElement(StringRef text, MLIRContext *context,
                              Attribute *) {
  return parseAttribute(text, context);
}
static Type parseElement(StringRef text, MLIRContext *context, Type *) {
  return parseType(text, context);
}
static Attribute readRecord(const BytecodeDialectInterface &dialect,
                            DialectBytecodeReader &reader, Attribute *) {
  return dialect.readAttribute(reader);
}
static Type readRecord(const BytecodeDialectInterface &dialect,
                       DialectBytecodeReader &reader, Type *) {
  return dialect.readType(reader);
}

// Reads one tag byte and what it announces. A record may hold further references, so this can
// recurse through the dialect's reader, and children enter the list before their parent.
// Attributes and types are numbered in separate lists.
template <typename T>
LogicalResult RecordReader::readReference(T &result, bool optional) {
  std::vector<T> &earlier = [&]() -> std::vector<T> & {
    if constexpr (std::is_same_v<T, Attribute>)
      return attributes;
    else
      return types;
  }();
  uint8_t tag;
  if (failed(readByte(tag)))
    return failure();
  // The modulo folds any byte into the range 0 to 3, so 5 means the same as 1.
  switch (ReferenceTag(tag % 4)) {
  case ReferenceTag::Record:
    result = readRecord(dialect, *this, &result);
    break;
  case ReferenceTag::Text: {
    StringRef text;
    if (failed(readString(text)) || crashesMLIRParser(text))
      return failure();
    result = parseElement(text, &context, &result);
    break;
  }
  case ReferenceTag::Earlier: {
    uint64_t index;
    if (failed(readVarInt(index)) || index >= earlier.size())
      return failure();
    result = earlier[index];
    break;
  }
  case ReferenceTag::Absent:
    result = {};
    // Absence is not added to the list and succeeds only for an optional reference.
    return success(optional);
  }
  if (!result)
    return failure();
  // A value fetched through Earlier is appended again, so it takes up a second index.
  earlier.push_back(result);
  return success();
}

LogicalResult RecordReader::readAttribute(Attribute &result) {
  return readReference(result, /*optional=*/false);
}
LogicalResult RecordReader::readOptionalAttribute(Attribute &result) {
  return readReference(result, /*optional=*/true);
}
LogicalResult RecordReader::readType(Type &result) {
  return readReference(result, /*optional=*/false);
}

//===----------------------------------------------------------------------===//
// Writing
//===----------------------------------------------------------------------===//

void RecordWriter::writeVarInt(uint64_t value) {
  do {
    uint8_t byte = value & 0x7f;
    value >>= 7;
    bytes.push_back(char(byte | (value ? 0x80 : 0)));
  } while (value);
}

void RecordWriter::writeSignedVarInt(int64_t value) {
  // Zigzag form: the arithmetic shift gives all ones for a negative value, so -2 becomes -4 ^ -1 =
  // 3.
  writeVarInt((uint64_t(value) << 1) ^ uint64_t(value >> 63));
}

void RecordWriter::writeAPIntWithKnownWidth(const APInt &value) {
  unsigned width = value.getBitWidth();
  if (width <= 8)
    return bytes.push_back(char(value.getLimitedValue()));
  if (width <= 64)
    return writeSignedVarInt(int64_t(value.getLimitedValue()));
  unsigned numWords = value.getActiveWords();
  // Leading zero words are left out; the reader restores them from the width.
  writeVarInt(numWords);
  for (unsigned i = 0; i < numWords; ++i)
    writeSignedVarInt(int64_t(value.getRawData()[i]));
}

void RecordWriter::writeAPFloatWithKnownSemantics(const APFloat &value) {
  writeAPIntWithKnownWidth(value.bitcastToAPInt());
}

void RecordWriter::writeOwnedBlob(ArrayRef<char> blob) {
  writeVarInt(blob.size());
  bytes.append(blob.begin(), blob.end());
}

void RecordWriter::writeOwnedString(StringRef str) {
  writeOwnedBlob(ArrayRef<char>(str.data(), str.size()));
}

static LogicalResult writeRecord(const BytecodeDialectInterface &dialect,
                                 Attribute attr, DialectBytecodeWriter &writer) {
  return dialect.writeAttribute(attr, writer);
}
static LogicalResult writeRecord(const BytecodeDialectInterface &dialect,
                                 Type type, DialectBytecodeWriter &writer) {
  return dialect.writeType(type, writer);
}

// A value of the writer's own dialect is tried as a record first, in a nested writer, so a failed
// attempt leaves no stray bytes behind. Anything else is stored as its printed text. The Earlier
// tag is not emitted here, so a repeated value is written out in full each time.
template <typename T> void RecordWriter::writeReference(T value) {
  if (&value.getDialect() == dialect.getDialect()) {
    RecordWriter nested(dialect);
    if (succeeded(writeRecord(dialect, value, nested))) {
      bytes.push_back(char(ReferenceTag::Record));
      bytes += nested.bytes;
      return;
    }
  }
  bytes.push_back(char(ReferenceTag::Text));
  std::string text;
  llvm::raw_string_ostream os(text);
  value.print(os);
  writeOwnedString(text);
}

void RecordWriter::writeAttribute(Attribute attr) { writeReference(attr); }
void RecordWriter::writeType(Type type) { writeReference(type); }
void RecordWriter::writeOptionalAttribute(Attribute attr) {
  if (!attr)
    return bytes.push_back(char(ReferenceTag::Absent));
  writeReference(attr);
}

// Lays out a whole fuzz input: the kind byte, then the record. A refused value gives an empty
// string, which cannot be mistaken for an input, since that holds at least the kind byte.
template <typename T>
static std::string writeInputOf(const BytecodeDialectInterface &dialect,
                                T value, RecordKind kind) {
  RecordWriter writer(dialect);
  writer.bytes.push_back(char(kind));
  if (failed(writeRecord(dialect, value, writer)))
    return {};
  return writer.bytes;
}

std::string RecordWriter::writeInput(const BytecodeDialectInterface &dialect,
                                     Attribute attr) {
  return writeInputOf(dialect, attr, RecordKind::Attribute);
}
std::string RecordWriter::writeInput(const BytecodeDialectInterface &dialect,
                                     Type type) {
  return writeInputOf(dialect, type, RecordKind::Type);
}
