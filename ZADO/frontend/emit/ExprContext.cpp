//===- ExprContext.cpp - Why an expression is evaluated -------------------===//

#include "ZADO/frontend/emit/ExprContext.h"

#include "llvm/ADT/STLExtras.h"

using namespace V::ZADO;

// Indexed by the context kind's value.
static const char *const kSuffixes[] = {
    "",
    " in 'var' initializer",
    " in assignment",
    " in type specification",
    " in attribute base value",
    " in comptime initializer",
    " in call argument",
    " in default call argument",
    " in 'ref' argument",
    " in callee",
    " in type parameter",
    " in call parameter",
    " in operator argument",
    " for in-place operator destination",
    " in type pattern",
    " in field initializer",
    " in default argument",
    " in vararg argument compiler implementation internals",
    " in variadic pack argument compiler implementation internals",
    " in keyword arguments dict compiler implementation internals",
    " in default parameter",
    " in boolean condition",
    " in 'if' expression value",
    " in 'comptime if' condition",
    " in 'comptime for' sequence initializer",
    " in 'for' iterator expression",
    " in 'with' context manager",
    " in 'with' call to '__exit__' on context manager",
    " in 'comptime assert' expression",
    " in raised value",
    " in return value",
    " in 'requires' clause",
    " in MLIR magic",
    " in expression statement",
    " in collection literal",
    " in comprehension expression",
    " in tuple element",
    " in subscript base",
    " in subscript",
    " in slice index",
    " in parameter list",
    " in '__del__' resolution",
    " in capture",
    " in decorator",
    " in trait conformance checking",
    " in internal closure formation",
    " in origin specifier",
    " in type_of",
    " in conforms_to",
    " in __functions_in_module",
    " in Python binding generation",
    " in implicit '__merge_with__' call",
    " in 'ref' binding",
    " in synthesized method",
    " in synthesized conversion thunk call",
    " in overload resolution (INTERNAL ERROR)",
};
// Only the number of entries is checked, not their order. A kind inserted in the middle of the
// enumeration needs its text at the same position here, or every later kind gets its neighbour's
// wording. The check also relies on InOverloadResolution being the last kind; one added after it
// would not be counted.
static_assert(std::size(kSuffixes) ==
                  static_cast<size_t>(ExprContextKind::InOverloadResolution) +
                      1,
              "one suffix per context kind");

// Each non-empty suffix starts with a space, so it can be appended straight to a message: value 1
// turns "invalid value" into "invalid value in 'var' initializer", and value 0 adds nothing.
llvm::StringRef V::ZADO::getExprContextSuffix(ExprContextKind kind) {
  auto index = static_cast<size_t>(kind);
  // A value beyond the table gives an empty suffix instead of reading past its end. The returned
  // reference points at a string literal and stays valid for the whole run.
  return index < std::size(kSuffixes) ? kSuffixes[index] : "";
}
