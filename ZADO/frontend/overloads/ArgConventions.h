//===- ArgConventions.h - Which argument conventions fit which ---*- C++ -*-===//
//
// A function value may stand where a function type is expected only when
// each of its arguments is passed in a way the expected argument can supply.
// Overload resolution and the declaration checks apply this rule position
// by position.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_ARGCONVENTIONS_H
#define ZADO_FRONTEND_ARGCONVENTIONS_H

#include <cstdint>

namespace V::ZADO {

/// The ArgConvention codes by name, for code that keeps the dialect's
/// headers out.
namespace argconv {
enum : uint32_t {
  Read = 0,
  ReadMem = 1,
  Owned = 2,
  OwnedInMem = 3,
  DeinitMem = 4,
  Mut = 5,
  Ref = 6,
  MutRef = 7,
  ByRefResult = 8,
  ByRefError = 9,
};
} // namespace argconv

/// Whether an argument passed with \p actual (the function's own convention)
/// can stand for one passed with \p expected (the expected type's). Both are
/// ArgConvention codes: 0 read, 1 read_mem, 2 owned, 3 owned_in_mem,
/// 4 deinit_mem, 5 mut, 6 ref, 7 mutref, 8 byref_result, 9 byref_error.
bool isArgConventionCompatible(uint32_t expected, uint32_t actual);

/// Whether a function value whose argument is passed with \p actual can be
/// adapted, through a conversion thunk, to a function type whose argument
/// is passed with \p expected: when the conventions are compatible, and
/// when the expected type hands over an owned value in memory that the
/// function takes `mut` (`def (var x: T)` for a `def (mut x: T)`: the thunk
/// lends the value it owns, and destroys it after the call).
bool isArgConventionAdaptable(uint32_t expected, uint32_t actual);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_ARGCONVENTIONS_H
