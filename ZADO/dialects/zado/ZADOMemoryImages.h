//===- ZADOMemoryImages.h - zado values in interpreter memory ---*- C++ -*-===//
//
// The memoryable-type models through which compile-time values of zado types
// are stored into the interpreter's memory and loaded back, and the text of
// pointer and variant values inside parameter expressions.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOMEMORYIMAGES_H
#define ZADO_DIALECTS_ZADO_ZADOMEMORYIMAGES_H

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V::ZADO {

/// Attaches the memory-image models of the zado types.
void registerZADOMemoryImageModels(::mlir::MLIRContext *context);

/// Attaches the parameter-expression syntax of pointer values (an address or
/// "store_to_mem(value)") and variant values ("{payload, index}").
void registerZADOPointerAndVariantSyntax(::mlir::MLIRContext *context);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOMEMORYIMAGES_H
