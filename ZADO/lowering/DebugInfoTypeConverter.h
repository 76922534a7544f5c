//===- DebugInfoTypeConverter.h - Debug-info types of zado types -*- C++ -*-===//
//
// Debug variables first record the program's zado, pop and co types; when
// the module is lowered to LLVM they must become concrete debug-info types
// with names, sizes and members. The converter is the debuginfo dialect's
// type replacer with one rule per type kind of the program; struct
// instances may contain themselves through pointers, so the replacer breaks
// such cycles with a member-less struct of the same name.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_LOWERING_DEBUGINFOTYPECONVERTER_H
#define ZADO_LOWERING_DEBUGINFOTYPECONVERTER_H

#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/target/VDialect.h"

#include "mlir/IR/AttrTypeSubElements.h"

#include <optional>
#include <string>

namespace mlir {
class SymbolTable;
} // namespace mlir

namespace V::ZADO {

class ZADOToLLVMTypeConverter;

class ZADODebugInfoTypeConverter : public mlir::CyclicAttrTypeReplacer {
public:
  ZADODebugInfoTypeConverter(const ZADOToLLVMTypeConverter &converter,
                             mlir::SymbolTable &symbols, TargetInfoAttr target);

  /// The message of the first failure, kept for the pass to report.
  const std::optional<std::string> &getFirstError() const { return firstError; }

  /// The basic (or, for NVPTX's half and 8-bit floats, struct) debug-info
  /// type of a DType; null for a code without one.
  DebugInfo::DIType getDTypeBasicType(uint8_t dtype);

private:
  DebugInfo::DIType convert(mlir::Type type);
  DebugInfo::DIType pointerTo(DebugInfo::DIType pointee,
                              std::optional<unsigned> addressSpace = {});
  void addZADORules();

  const ZADOToLLVMTypeConverter &converter;
  mlir::SymbolTable &symbols;
  TargetInfoAttr target;
  std::optional<std::string> firstError;
};

} // namespace V::ZADO

#endif // ZADO_LOWERING_DEBUGINFOTYPECONVERTER_H
