//===- DebugInfoDialect.h - The debuginfo dialect ---------------*- C++ -*-===//
//
// The dialect object, its enumerations and the membership test that passes
// use on the metadata of fused locations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFODIALECT_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFODIALECT_H

#include "mlir/IR/Dialect.h"
#include "mlir/IR/OpImplementation.h"

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h.inc"
#include "ZADO/dialects/debuginfo/DebugInfoEnums.h.inc"

namespace V::DebugInfo {

/// True exactly when the attribute belongs to the debuginfo dialect.
bool isDebugInfoDialectAttr(mlir::Attribute attr);

/// The source language of a compile unit, by its DWARF name.
mlir::FailureOr<unsigned> parseDwarfLanguageParam(mlir::AsmParser &parser);
void printDwarfLanguageParam(mlir::AsmPrinter &printer, unsigned language);

/// The DWARF language code that the compiler writes for Zelk sources.
constexpr unsigned DW_LANG_Zelk = 0x0033;

} // namespace V::DebugInfo

#endif
