//===- BytecodeLists.h - What every dialect bytecode reader shares --------===//
//
// Bytecode comes from files: precompiled packages and the compilation cache.
// Every dialect reader of the compiler reads counts, fixed-width values, wide
// integers and nested references through these helpers, which check the
// file's claims before anything is allocated or built from them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BYTECODELISTS_H
#define ZADO_SUPPORT_BYTECODELISTS_H

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

#include <limits>

namespace V {

/// Reads a count and then that many elements with \p readOne. The count
/// comes from the file, so nothing is reserved for it: a count larger than
/// the data fails when the stream runs out instead of allocating.
template <typename T, typename ReadFn>
mlir::LogicalResult readBoundedList(mlir::DialectBytecodeReader &reader,
                                    llvm::SmallVectorImpl<T> &result,
                                    ReadFn &&readOne) {
  uint64_t count;
  if (mlir::failed(reader.readVarInt(count)))
    return mlir::failure();
  for (uint64_t i = 0; i < count; ++i) {
    T element;
    if (mlir::failed(readOne(element)))
      return mlir::failure();
    result.push_back(element);
  }
  return mlir::success();
}

/// Reads an attribute reference that must be of class \p T; \p className
/// names the class in the error.
template <typename T>
mlir::LogicalResult readAttributeOf(mlir::DialectBytecodeReader &reader,
                                    T &result, llvm::StringRef className) {
  mlir::Attribute attr;
  if (mlir::failed(reader.readAttribute(attr)))
    return mlir::failure();
  result = llvm::dyn_cast<T>(attr);
  if (!result)
    return reader.emitError()
           << "expected " << className << ", but got: " << attr;
  return mlir::success();
}

/// Reads a counted list of attributes that must all be of class \p T.
template <typename T>
mlir::LogicalResult readAttributeList(mlir::DialectBytecodeReader &reader,
                                      llvm::SmallVectorImpl<T> &elements,
                                      llvm::StringRef className) {
  return readBoundedList(reader, elements, [&](T &element) {
    return readAttributeOf(reader, element, className);
  });
}

/// Reads a varint that must fit \p IntT: a larger value is an error, never
/// cut down to a value the field can hold.
template <typename IntT>
mlir::LogicalResult readFixedWidthVarInt(mlir::DialectBytecodeReader &reader,
                                         IntT &result) {
  static_assert(std::is_unsigned_v<IntT>, "fields are unsigned");
  uint64_t value;
  if (mlir::failed(reader.readVarInt(value)))
    return mlir::failure();
  constexpr int bits = std::numeric_limits<IntT>::digits;
  if (value > std::numeric_limits<IntT>::max())
    return reader.emitError() << "value does not fit " << (bits == 8 ? "an " : "a ")
                              << bits << "-bit field: " << value;
  result = static_cast<IntT>(value);
  return mlir::success();
}

/// Reads an integer of a width the file chose, in the encoding of MLIR's
/// `readAPIntWithKnownWidth`, which would allocate as many words as the file
/// claims: a claim beyond what \p width needs is an error here.
mlir::FailureOr<llvm::APInt>
readAPIntOfFileWidth(mlir::DialectBytecodeReader &reader, unsigned width);
/// Writes what `readAPIntOfFileWidth` reads (the bytes of MLIR's
/// `writeAPIntWithKnownWidth`).
void writeAPIntOfFileWidth(mlir::DialectBytecodeWriter &writer,
                           const llvm::APInt &value);

/// Bounds how deeply the compiler's readers nest attribute and type records
/// on one thread. MLIR reads a reference when a record asks for it, so a
/// damaged file whose references form a cycle would otherwise recurse until
/// the stack overflows. Each reader opens a guard around a record and fails
/// the record when the guard reports the bound exceeded.
class BytecodeNestingGuard {
public:
  static constexpr unsigned kMaxDepth = 512;

  explicit BytecodeNestingGuard(mlir::DialectBytecodeReader &reader);
  ~BytecodeNestingGuard();
  BytecodeNestingGuard(const BytecodeNestingGuard &) = delete;
  BytecodeNestingGuard &operator=(const BytecodeNestingGuard &) = delete;

  /// Whether the record may be read.
  explicit operator bool() const { return withinBound; }

private:
  bool withinBound;
};

} // namespace V

#endif // ZADO_SUPPORT_BYTECODELISTS_H
