//===- POPDialect.h - The pop dialect, its attributes and types -*- C++ -*-===//
//
// One header for the pop dialect object, its enumerations, attributes and
// types. The operations are in POPOps.h, the lane folders in POPFolds.h.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPDIALECT_H
#define ZADO_DIALECTS_POP_POPDIALECT_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interfaces/MemoryableTypeInterface.h"
#include "ZADO/support/ir/AttrHandleTable.h"
#include "ZADO/support/ir/WideInt.h"

#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"

#include <mutex>
#include <optional>
#include <vector>

#include "ZADO/dialects/pop/POPEnums.h.inc"
#include "ZADO/dialects/pop/POPDialect.h.inc"

#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/pop/POPTypes.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPEnumAttrs.h.inc"
#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPLiteralAttrs.h.inc"
#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/pop/POPSIMDAttrs.h.inc"

namespace V::ZADO::POP {

/// Registration of each family, from the translation unit that defines it.
void registerEnumAttrs(POPDialect *dialect);
void registerLiteralAttrs(POPDialect *dialect);
void registerSIMDAttrs(POPDialect *dialect);
void registerPOPBytecodeInterface(POPDialect *dialect);

/// Per-family parsers and printers of the attribute bodies; the dialect
/// tries the mnemonics in declaration order.
::mlir::OptionalParseResult parseEnumAttr(::mlir::AsmParser &parser,
                                          ::llvm::StringRef mnemonic,
                                          ::mlir::Type type,
                                          ::mlir::Attribute &result);
::mlir::OptionalParseResult parseLiteralAttr(::mlir::AsmParser &parser,
                                             ::llvm::StringRef mnemonic,
                                             ::mlir::Type type,
                                             ::mlir::Attribute &result);
::mlir::OptionalParseResult parseSIMDAttr(::mlir::AsmParser &parser,
                                          ::llvm::StringRef mnemonic,
                                          ::mlir::Type type,
                                          ::mlir::Attribute &result);
::llvm::LogicalResult printEnumAttr(::mlir::Attribute attr,
                                    ::mlir::AsmPrinter &printer);
::llvm::LogicalResult printLiteralAttr(::mlir::Attribute attr,
                                       ::mlir::AsmPrinter &printer);
::llvm::LogicalResult printSIMDAttr(::mlir::Attribute attr,
                                    ::mlir::AsmPrinter &printer);

/// Writes an enumeration attribute as its keyword alone, the form other
/// attributes and operations embed; a value without a keyword is written in
/// full.
void printEnumKeyword(::mlir::AsmPrinter &printer, ::mlir::Attribute attr);

} // namespace V::ZADO::POP

#endif // ZADO_DIALECTS_POP_POPDIALECT_H
