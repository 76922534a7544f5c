//===- DebugInfoTypes.h - Types of debuginfo --------------------*- C++ -*-===//
//
// The eleven debug-info types and their common base DIType, with the size
// and alignment queries (in bits) that the lowering uses to lay out structs.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOTYPES_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOTYPES_H

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/BinaryFormat/Dwarf.h"

#include <optional>

namespace V::DebugInfo {

using mlir::StringAttr;
using mlir::Type;

/// True for the token type, which no value of a debug variable may have. MLIR
/// has no builtin token type; the LLVM dialect's `!llvm.token` is the one.
bool isTokenType(mlir::Type type);

/// Any type of the debuginfo dialect.
class DIType : public mlir::Type {
public:
  using mlir::Type::Type;
  static bool classof(mlir::Type type);

  /// Size in bits; 0 when it is not known.
  uint64_t getSizeInBits() const;
  /// Alignment in bits; 0 when it is not known.
  uint32_t getAlignInBits() const;
};

} // namespace V::DebugInfo

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h.inc"

namespace V::DebugInfo {

/// Textual forms of type positions inside debug-info types.
mlir::FailureOr<DIType> parseDITypeParam(mlir::AsmParser &parser);
void printDITypeParam(mlir::AsmPrinter &printer, DIType type);
mlir::FailureOr<llvm::SmallVector<DIType>>
parseDITypeListParam(mlir::AsmParser &parser);
void printDITypeListParam(mlir::AsmPrinter &printer,
                          llvm::ArrayRef<DIType> types);
mlir::FailureOr<llvm::SmallVector<DIMemberType>>
parseMemberListParam(mlir::AsmParser &parser);
void printMemberListParam(mlir::AsmPrinter &printer,
                          llvm::ArrayRef<DIMemberType> members);
mlir::FailureOr<DIMemberType> parseMemberParam(mlir::AsmParser &parser);
void printMemberParam(mlir::AsmPrinter &printer, DIMemberType member);
mlir::FailureOr<StringAttr> parseKeywordOrStringAttr(mlir::AsmParser &parser);
void printKeywordOrStringAttr(mlir::AsmPrinter &printer, StringAttr name);


/// The type itself when it is `unresolved` already, else `unresolved` of it.
DIUnresolvedMLIRType wrapInUnresolvedType(mlir::Type type);

} // namespace V::DebugInfo

#endif
