//===- RawBytes.h - Dense elements from raw memory bytes --------*- C++ -*-===//
//
// Memory images (interpreter blobs, constant globals) carry their contents
// as raw bytes; the LLVM dialect wants them as dense elements.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_RAWBYTES_H
#define ZADO_DIALECTS_TARGET_RAWBYTES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypeInterfaces.h"

namespace V {

/// The dense elements of \p type (a shaped type of fixed size) holding
/// \p bytes, which must be exactly as many as its elements occupy; null
/// otherwise.
mlir::DenseElementsAttr getDenseElementsFromRawBytes(mlir::MLIRContext *context,
                                                     mlir::ShapedType type,
                                                     llvm::ArrayRef<char> bytes);

} // namespace V

#endif // ZADO_DIALECTS_TARGET_RAWBYTES_H
