//===- LITSpecialFns.cpp - Roles of double-underscore methods -------------===//

#include "ZADO/dialects/lit/LITSpecialFns.h"

using namespace V::ZADO::LIT;

namespace {
// Plain and reflected operators share this one rule set; the reflected rows add their own bit to
// it.
constexpr uint32_t kOperator = MustBeMethod;
constexpr uint32_t kInPlace = NoResult;

// The row position must equal the row's kind: the lookup by name returns the stored kind, while
// the lookup by kind indexes the table with it. The position also fixes the sort order of
// isBeforeBySpecialFnKind. A row moved or inserted in the middle would change what numbers already
// stored in modules mean.
constexpr SpecialFnInfo kSpecialFnInfoTable[kNumSpecialFnKinds] = {
    {nullptr, 0, 0, -1, 0x00},
    {"__new__", 1, 0, -1, MayBeStatic | InitializesSelf},
    {"__init__", 2, 0, -1, MayBeStatic | InitializesSelf | IsInit},
    {"__init__(*, copy)", 3, 1, 1,
     MayBeStatic | InitializesSelf | IsInit | MustNotRaise},
    {"__init__(*, take)", 4, 1, 1,
     MayBeStatic | InitializesSelf | IsInit | MustNotRaise},
    {"__del__", 5, 1, 1, MustBeMethod | NoResult | MustNotRaise},
    {"__bool__", 6, 1, 1, kOperator},
    {"__mlir_i1__", 7, 1, 1, kOperator},
    {"__await__", 8, 1, 1, 0},
    {"__getitem__", 9, 0, -1, 0},
    {"__setitem__", 10, 0, -1, 0},
    {"__neg__", 11, 1, 1, kOperator},
    {"__pos__", 12, 1, 1, kOperator},
    {"__invert__", 13, 1, 1, kOperator},
    {"__lt__", 14, 2, 2, kOperator},
    {"__le__", 15, 2, 2, kOperator},
    {"__eq__", 16, 2, 2, kOperator},
    {"__ne__", 17, 2, 2, kOperator},
    {"__gt__", 18, 2, 2, kOperator},
    {"__ge__", 19, 2, 2, kOperator},
    {"__is__", 20, 2, 2, kOperator},
    {"__isnot__", 21, 2, 2, kOperator},
    {"__contains__", 22, 2, 2, kOperator},
    {"__add__", 23, 2, 2, kOperator},
    {"__sub__", 24, 2, 2, kOperator},
    {"__mul__", 25, 2, 2, kOperator},
    {"__matmul__", 26, 2, 2, kOperator},
    {"__truediv__", 27, 2, 2, kOperator},
    {"__floordiv__", 28, 2, 2, kOperator},
    {"__mod__", 29, 2, 2, kOperator},
    {"__pow__", 30, 2, 3, kOperator},
    {"__lshift__", 31, 2, 2, kOperator},
    {"__rshift__", 32, 2, 2, kOperator},
    {"__and__", 33, 2, 2, kOperator},
    {"__or__", 34, 2, 2, kOperator},
    {"__xor__", 35, 2, 2, kOperator},
    {"__radd__", 36, 2, 2, kOperator | Reflected},
    {"__rsub__", 37, 2, 2, kOperator | Reflected},
    {"__rmul__", 38, 2, 2, kOperator | Reflected},
    {"__rmatmul__", 39, 2, 2, kOperator | Reflected},
    {"__rtruediv__", 40, 2, 2, kOperator | Reflected},
    {"__rfloordiv__", 41, 2, 2, kOperator | Reflected},
    {"__rmod__", 42, 2, 2, kOperator | Reflected},
    {"__rpow__", 43, 2, 2, kOperator | Reflected},
    {"__rlshift__", 44, 2, 2, kOperator | Reflected},
    {"__rrshift__", 45, 2, 2, kOperator | Reflected},
    {"__rand__", 46, 2, 2, kOperator | Reflected},
    {"__ror__", 47, 2, 2, kOperator | Reflected},
    {"__rxor__", 48, 2, 2, kOperator | Reflected},
    {"__iadd__", 49, 2, 2, kInPlace},
    {"__isub__", 50, 2, 2, kInPlace},
    {"__imul__", 51, 2, 2, kInPlace},
    {"__imatmul__", 52, 2, 2, kInPlace},
    {"__itruediv__", 53, 2, 2, kInPlace},
    {"__ifloordiv__", 54, 2, 2, kInPlace},
    {"__imod__", 55, 2, 2, kInPlace},
    {"__ipow__", 56, 2, 3, kInPlace},
    {"__ilshift__", 57, 2, 2, kInPlace},
    {"__irshift__", 58, 2, 2, kInPlace},
    {"__iand__", 59, 2, 2, kInPlace},
    {"__ixor__", 60, 2, 2, kInPlace},
    {"__ior__", 61, 2, 2, kInPlace},
};
} // namespace

SpecialFnKind V::ZADO::LIT::getSpecialFnKindForName(llvm::StringRef name) {
  // The length test is needed because in a short name the prefix and suffix may overlap: "___"
  // starts and ends with two underscores. The suffix test also rejects "__init__(*, copy)" and
  // "__init__(*, take)", which end in a parenthesis, so a lookup by name cannot return kinds 3 and
  // 4.
  if (name.size() < 5 || !name.starts_with("__") || !name.ends_with("__"))
    return 0;
  // Row 0 has a null name and is passed over, so a match gives a nonzero kind.
  for (const SpecialFnInfo &info : kSpecialFnInfoTable)
    if (info.name && name == info.name)
      return SpecialFnKind(info.kind);
  // A name of the right shape without a row, such as "__len__", is an ordinary method.
  return 0;
}

// The result refers to a constant with static storage, so a caller may hold on to it.
const SpecialFnInfo &V::ZADO::LIT::getSpecialFnInfoForKind(SpecialFnKind kind) {
  // A kind read from a file may name no row; it plays no role.
  if (kind >= kNumSpecialFnKinds)
    return kSpecialFnInfoTable[0];
  return kSpecialFnInfoTable[kind];
}

// Subtracting one in uint8_t does the ordering: `__init__` (2) against `__add__` (23) compares 1
// with 22 and comes first, while an ordinary method compares as 255. Two ordinary methods give 255
// against 255, so neither precedes the other.
bool V::ZADO::LIT::isBeforeBySpecialFnKind(llvm::StringRef lhsName,
                                           SpecialFnKind lhsKind,
                                           llvm::StringRef rhsName,
                                           SpecialFnKind rhsKind) {
  // Kind 0 wraps to 255, after every special kind.
  return lhsName != rhsName &&
         uint8_t(lhsKind - 1) < uint8_t(rhsKind - 1);
}
