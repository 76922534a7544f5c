//===- LITSymbolNames.h - Mangled names of lit declarations ---------------===//
//
// A declaration is known to the rest of the compiler by a mangled name: the
// names of the modules, packages, structs, traits and extensions around it,
// each followed by "::", then its own symbol name, whose argument text
// follows its first "(". The record below is that name taken apart; it is
// built from a declaration when the lowering names it, and parsed back from
// a linkage name by debug-info synthesis and by `zelk demangle`.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITSYMBOLNAMES_H
#define ZADO_DIALECTS_LIT_LITSYMBOLNAMES_H

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/SymbolTable.h"

#include <optional>

namespace V::ZADO::LIT {

struct SymbolNameRecord {
  /// The whole mangled name.
  ::mlir::StringAttr mangled;
  /// Qualifying module and package names, outermost first; a parsed record
  /// holds every qualifying component here.
  ::llvm::SmallVector<::mlir::StringAttr, 1> modules;
  /// Qualifying struct, trait and extension names, outermost first; empty in
  /// a parsed record.
  ::llvm::SmallVector<::mlir::StringAttr, 1> structs;
  /// The declaration's own name up to its first "(".
  ::mlir::StringAttr symbol;
  /// The declaration's own name up to its first "([" (all of it without).
  ::mlir::StringAttr identifier;
  /// Built: the function's type generator; parsed: the builtin function type
  /// of the argument text; null when there is none.
  ::mlir::Type signature;

  /// The record of a declaration, from its name and the declarations around
  /// it. Never fails.
  static SymbolNameRecord fromDecl(::mlir::SymbolOpInterface decl);
  /// The `mangled` of fromDecl alone, without uniquing the other names.
  static ::mlir::StringAttr mangledNameOf(::mlir::SymbolOpInterface decl);
  /// Takes a mangled name apart; with `parseSignature`, the argument text is
  /// read as types. Nothing when one of them does not read (reported to the
  /// context's diagnostic handler).
  static std::optional<SymbolNameRecord> parse(::mlir::StringAttr mangled,
                                               bool parseSignature);
  /// The one-line form, without a newline.
  ::llvm::raw_ostream &print(::llvm::raw_ostream &os) const;
};

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITSYMBOLNAMES_H
