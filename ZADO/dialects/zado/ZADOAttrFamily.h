//===- ZADOAttrFamily.h - One generated family of attributes ----*- C++ -*-===//
//
// The attribute classes of the dialects are defined family by family, each
// TableGen file in a translation unit of its own. A family's file names its
// class list once, as an AttrFamily, and registers and parses through it.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOATTRFAMILY_H
#define ZADO_DIALECTS_ZADO_ZADOATTRFAMILY_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

template <typename... Attrs> struct AttrFamily {
  /// Adds the classes to `dialect` and to each of `rebuilds` (the checked
  /// rebuilds of the dialects that keep them).
  template <typename DialectT, typename... Rebuilds>
  static void addTo(DialectT *dialect, Rebuilds &...rebuilds) {
    dialect->template addAttributeFamily<Attrs...>();
    (rebuilds.template addClasses<Attrs...>(), ...);
  }

  /// Parses the body of whichever class has `mnemonic`; nothing when none
  /// has it.
  static ::mlir::OptionalParseResult parse(::mlir::AsmParser &parser,
                                           ::llvm::StringRef mnemonic,
                                           ::mlir::Type type,
                                           ::mlir::Attribute &result) {
    return parseAttrByMnemonic<Attrs...>(parser, mnemonic, type, result);
  }
};

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOATTRFAMILY_H
