//===- ZADOEnums.h - Enumerations of the zado dialect -----------*- C++ -*-===//
//
// The generated enumerations of ZADOEnums.td and their keywords, on their
// own: code that names an argument convention or a function type's flags
// (the front end's syntax tree) needs them without the dialect's classes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOENUMS_H
#define ZADO_DIALECTS_ZADO_ZADOENUMS_H

#include "mlir/Support/LLVM.h"
#include "llvm/ADT/DenseMapInfo.h"
#include "llvm/ADT/StringRef.h"
#include "llvm/Support/raw_ostream.h"

#include <cstdint>
#include <optional>
#include <string>

#include "ZADO/dialects/zado/ZADOEnums.h.inc"

namespace V::ZADO {

/// The keywords of the set flags in case order joined by "|", "none" for
/// the empty set; bits without a case are left out (so a set of such bits
/// alone writes nothing).
inline std::string stringifyFuncTypeFlags(FuncTypeFlags flags) {
  // The generated `~` keeps only the bits that have a case.
  FuncTypeFlags named = flags & ~FuncTypeFlags::None;
  if (named == FuncTypeFlags::None && flags != FuncTypeFlags::None)
    return "";
  return stringifyNamedFuncTypeFlags(named);
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOENUMS_H
