//===- BytecodeLists.h - Reading counted lists from dialect bytecode ------===//
//
// Every dialect reader of the compiler reads counted lists the same way. The
// count comes from the file, so nothing is reserved for it: a count larger
// than the data fails when the stream runs out instead of allocating.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_BYTECODELISTS_H
#define ZADO_SUPPORT_BYTECODELISTS_H

#include "mlir/Bytecode/BytecodeImplementation.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringRef.h"

namespace V {

/// Reads a count and then that many elements with \p readOne.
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

} // namespace V

#endif // ZADO_SUPPORT_BYTECODELISTS_H
