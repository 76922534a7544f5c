//===- VDialect.h - The target description dialect ------------*- C++ -*-===//
//
// The V dialect, its attributes, types and interfaces. Including this header
// gives every V attribute and type class.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VDIALECT_H
#define ZADO_DIALECTS_TARGET_VDIALECT_H

#include "ZADO/dialects/target/DataLayout.h"
#include "ZADO/dialects/target/RuntimeContextRef.h"
#include "ZADO/interfaces/DataLayoutInterface.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinTypeInterfaces.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpImplementation.h"
#include "llvm/ADT/Sequence.h"
#include "llvm/Support/CodeGen.h"
#include "llvm/TargetParser/Triple.h"

#include <optional>

namespace V {
using ::mlir::StringAttr;
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
/// The number of a device among those of one label.
using DeviceId = uint64_t;

class AlignedBytesType;
class DataLayout;
namespace detail {
struct TargetInfoAttrStorage;
struct AlignedBytesAttrStorage;
/// Copies \p bytes into \p allocator at an address aligned to \p alignment.
llvm::ArrayRef<char> copyBytesAligned(mlir::StorageUniquer::StorageAllocator &allocator,
                                      llvm::ArrayRef<char> bytes, uint64_t alignment);
} // namespace detail
} // namespace V

#include "ZADO/dialects/target/VDialect.h.inc"

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/target/VTypes.h.inc"

#include "ZADO/dialects/target/VInterfaces.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/target/VAttributes.h.inc"

namespace V {

/// The largest alignment an aligned-bytes attribute may ask for: the bytes are
/// placed at that alignment in the context's allocator, so it is bounded.
constexpr uint64_t kMaxAlignedBytesAlignment = uint64_t(1) << 16;

/// Relocation-model names, in the numbering of llvm::Reloc::Model.
ErrorOr<llvm::Reloc::Model> parseRelocationModel(llvm::StringRef name);
llvm::StringRef stringifyRelocationModel(llvm::Reloc::Model model);

/// The parameters of #V.target read from text: a triple, a data layout and
/// a relocation model, each a string.
mlir::FailureOr<llvm::Triple> parseTripleParameter(mlir::AsmParser &parser);
mlir::FailureOr<DataLayout> parseDataLayoutParameter(mlir::AsmParser &parser);
mlir::FailureOr<llvm::Reloc::Model>
parseRelocationModelParameter(mlir::AsmParser &parser);

/// The element size in bytes of an integer, index or float element type
/// (index counts 64 bits); 0 for other types and zero-width ones.
uint64_t getElementByteSize(mlir::Type elementType);

bool isIntegerArrayElements(mlir::Attribute attr);
bool isFloatArrayElements(mlir::Attribute attr);
bool isIndexArrayElements(mlir::Attribute attr);

} // namespace V

#endif // ZADO_DIALECTS_TARGET_VDIALECT_H
