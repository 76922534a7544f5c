//===- LITSpecialFns.h - Roles of double-underscore methods ----*- C++ -*-===//
//
// A method named by one of a fixed set of double-underscore names plays a
// role for the language: it creates, copies, moves or destroys a value, or
// implements an operator. Each role has a number, stored in compiled modules
// on `lit.fn`, and one constant row with its name, operand counts and rules.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITSPECIALFNS_H
#define ZADO_DIALECTS_LIT_LITSPECIALFNS_H

#include "llvm/ADT/StringRef.h"

#include <cstdint>

namespace V::ZADO::LIT {

/// 0 for a function that is not special, else the row of its role.
using SpecialFnKind = uint8_t;
constexpr SpecialFnKind kNumSpecialFnKinds = 62;

/// The rules of a role, as a bit set.
enum SpecialFnFlags : uint32_t {
  MayBeStatic = 0x01,
  MustBeMethod = 0x02,
  Reflected = 0x04,
  NoResult = 0x08,
  InitializesSelf = 0x10,
  IsInit = 0x20,
  MustNotRaise = 0x40,
};

struct SpecialFnInfo {
  /// The method name; null in row 0.
  const char *name;
  uint32_t kind;
  /// Input operands, `self` included when it is an input.
  uint32_t minOperands;
  /// -1 for no upper bound.
  int32_t maxOperands;
  uint32_t flags;

  /// The three `__init__` forms, as opposed to `__new__`.
  bool isInitializer() const {
    return (flags & (MayBeStatic | InitializesSelf | IsInit)) ==
           (MayBeStatic | InitializesSelf | IsInit);
  }
};

/// The role of a method name; 0 for every other name. The copy and move
/// initialisers are never found by name: they are `__init__` (kind 2) whose
/// argument names decide.
SpecialFnKind getSpecialFnKindForName(::llvm::StringRef name);
/// The row of `kind`; row 0 (no role) for a kind beyond the table.
const SpecialFnInfo &getSpecialFnInfoForKind(SpecialFnKind kind);

/// The order of methods by role: special methods in kind order before all
/// others; methods of one kind, or of one name, are equivalent.
bool isBeforeBySpecialFnKind(::llvm::StringRef lhsName, SpecialFnKind lhsKind,
                             ::llvm::StringRef rhsName, SpecialFnKind rhsKind);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITSPECIALFNS_H
