//===- UValue.h - The value an expression produced --------------*- C++ -*-===//
//
// Emitting an expression gives a UValue: which IR value or compile-time
// constant it produced, and in which form it is held (SSA register or
// memory), whether the holder owns it, may only read it or may mutate it,
// and whether it still needs a destination to be resolved (an overload set,
// a collection literal). Copy, move, borrow, load and store decisions are
// all taken by looking at the kind, and only through the kind sets below.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_UVALUE_H
#define ZADO_FRONTEND_UVALUE_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Value.h"
#include "llvm/ADT/IntrusiveRefCntPtr.h"

#include <cstdint>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

class DynamicLValue;
class InitializerRecord;
class OverloadSetRecord;

/// A record shared by the values that hold it; freed with the last holder.
class SharedExprRecord : public llvm::RefCountedBase<SharedExprRecord> {
public:
  virtual ~SharedExprRecord();
};

/// The kind of collection literal an initializer value stands for.
enum class InitializerKind : uint32_t {
  SliceLiteral = 0,
  ListLiteral = 1,
  DictLiteral = 2,
  SetInitLiteral = 3,
};

namespace detail {
constexpr uint32_t kindBit(unsigned kind) { return 1u << kind; }
} // namespace detail

class UValue {
public:
  enum Kind : uint8_t {
    Empty = 0,
    /// A compile-time value.
    Param = 1,
    OwnedRegister = 2,
    /// An owned value in memory: a temporary the holder may consume.
    OwnedMemory = 3,
    OverloadSet = 4,
    /// A collection literal whose target type is not known yet.
    Initializer = 5,
    BorrowedRegister = 6,
    /// A read-only view through a reference of parametric mutability.
    ParametricBorrowedMemory = 7,
    ComptimeBorrowedMemory = 8,
    ComptimeOwnedMemory = 9,
    BorrowedMemory = 10,
    /// A place whose reads and writes are delegated to an object.
    DynamicLValue = 11,
    MutableMemory = 12,
    /// A mutable slot holding a reference (a `ref` or `bind` variable).
    RefSlot = 13,
  };

  // Values are copied and moved at every step of emission: the members are
  // inline, so that a value without a record costs a few moves.
  UValue() = default;
  UValue(const UValue &other) = default;
  UValue(UValue &&other) = default;
  UValue &operator=(const UValue &other) = default;
  UValue &operator=(UValue &&other) = default;
  ~UValue() = default;

  /// The empty value when \p attr is null.
  static UValue param(mlir::TypedAttr attr) {
    UValue result;
    if (attr) {
      result.kind = Param;
      result.attr = attr;
    }
    return result;
  }
  /// \p kind must carry an SSA value; the empty value when \p value is null.
  static UValue ssa(Kind kind, mlir::Value value);
  /// A compile-time reference (kind 8 or 9).
  static UValue comptimeMemory(Kind kind, mlir::TypedAttr attr);
  static UValue overloadSet(llvm::IntrusiveRefCntPtr<OverloadSetRecord> set);
  static UValue initializer(InitializerKind kind,
                            llvm::IntrusiveRefCntPtr<InitializerRecord> init);
  static UValue dynamicLValue(llvm::IntrusiveRefCntPtr<ZADO::DynamicLValue> lv);
  /// A reference viewed by its mutability: mutable memory, a read-only view,
  /// or a parametric one.
  static UValue fromSSAValue(mlir::Value reference);

  Kind getKind() const { return kind; }
  bool isEmpty() const { return kind == Empty; }
  explicit operator bool() const { return !isEmpty(); }
  bool is(Kind k) const { return kind == k; }

  //===--------------------------------------------------------------------===//
  // Kind sets
  //===--------------------------------------------------------------------===//

  /// The holder may consume the value.
  bool isOwned() const { return inSet(kOwned); }
  bool isBorrowed() const { return inSet(kBorrowed); }
  bool isMutable() const { return inSet(kMutable); }
  /// The held type is a `!lit.ref`; the logical type is its element.
  bool isMemory() const { return inSet(kMemory); }
  bool isSSACarrying() const { return inSet(kSSACarrying); }
  bool isRegister() const { return inSet(kRegister); }
  bool isMemoryAddress() const { return inSet(kMemoryAddress); }
  /// Must be resolved against a destination first.
  bool isUnresolved() const { return inSet(kUnresolved); }

  //===--------------------------------------------------------------------===//
  // Types
  //===--------------------------------------------------------------------===//

  /// The type of what is held; a `!lit.ref` for the memory kinds. Not for
  /// unresolved values.
  mlir::Type getType() const;
  /// The logical type: the referenced type for the memory kinds.
  mlir::Type getTypeInfo() const;
  /// The reference type of a memory value.
  mlir::Type getMLIRType() const;
  /// getType, but the referenced type for owned memory.
  mlir::Type getOwnedValueType() const;
  /// The type a place holds: through a slot's reference for kind 13.
  mlir::Type getMutableReferentType() const;
  /// getTypeInfo, or the type of the single candidate of an overload set.
  mlir::Type getTypeOrCandidateType() const;
  /// The type the value denotes where a type is expected, else null.
  mlir::Type getAsType() const;

  //===--------------------------------------------------------------------===//
  // Payloads
  //===--------------------------------------------------------------------===//

  mlir::Value getSSAValueOrNull() const;
  /// The reference of the memory-address kinds; null for compile-time
  /// references, which have no SSA value.
  mlir::Value getMemoryValueOrNull() const;
  mlir::Value getRegisterValueOrNull() const;
  /// The attribute of kinds 1, 8 and 9.
  mlir::TypedAttr getAttr() const { return attr; }
  OverloadSetRecord *getOverloadSet() const;
  InitializerRecord *getInitializer() const;
  InitializerKind getInitializerKind() const { return initKind; }
  ZADO::DynamicLValue *getDynamicLValue() const;

  /// The value if it is owned, else empty.
  UValue asOwned() const { return isOwned() ? *this : UValue(); }
  /// The value if it is a read-only view, else empty.
  UValue asBorrowed() const { return isBorrowed() ? *this : UValue(); }
  /// Memory that is not owned and whose root reference is a mutable
  /// variable.
  bool isMutableVarMemory() const;

  /// Writes the value; with \p withPrefix, after its kind's prefix.
  void print(llvm::raw_ostream &os, bool withPrefix = false) const;
  void dump() const;

private:
  static constexpr uint32_t bit(Kind k) { return detail::kindBit(k); }
  static constexpr uint32_t kOwned =
      detail::kindBit(Param) | detail::kindBit(OwnedRegister) | detail::kindBit(OwnedMemory) |
      detail::kindBit(ComptimeOwnedMemory);
  static constexpr uint32_t kBorrowed =
      detail::kindBit(Param) | detail::kindBit(BorrowedRegister) | detail::kindBit(ParametricBorrowedMemory) |
      detail::kindBit(ComptimeBorrowedMemory) | detail::kindBit(BorrowedMemory);
  static constexpr uint32_t kMutable =
      detail::kindBit(DynamicLValue) | detail::kindBit(MutableMemory) | detail::kindBit(RefSlot);
  static constexpr uint32_t kMemory =
      detail::kindBit(OwnedMemory) | detail::kindBit(ParametricBorrowedMemory) |
      detail::kindBit(ComptimeBorrowedMemory) | detail::kindBit(ComptimeOwnedMemory) |
      detail::kindBit(BorrowedMemory) | detail::kindBit(MutableMemory) | detail::kindBit(RefSlot);
  static constexpr uint32_t kSSACarrying =
      detail::kindBit(OwnedRegister) | detail::kindBit(OwnedMemory) | detail::kindBit(BorrowedRegister) |
      detail::kindBit(ParametricBorrowedMemory) | detail::kindBit(BorrowedMemory) |
      detail::kindBit(MutableMemory) | detail::kindBit(RefSlot);
  static constexpr uint32_t kRegister = detail::kindBit(OwnedRegister) |
                                        detail::kindBit(BorrowedRegister);
  static constexpr uint32_t kMemoryAddress =
      detail::kindBit(OwnedMemory) | detail::kindBit(ParametricBorrowedMemory) | detail::kindBit(BorrowedMemory) |
      detail::kindBit(MutableMemory) | detail::kindBit(RefSlot);
  static constexpr uint32_t kUnresolved = detail::kindBit(OverloadSet) | detail::kindBit(Initializer);

  bool inSet(uint32_t set) const { return set & bit(kind); }

  Kind kind = Empty;
  InitializerKind initKind = InitializerKind::SliceLiteral;
  mlir::Value value;
  mlir::TypedAttr attr;
  llvm::IntrusiveRefCntPtr<SharedExprRecord> record;
};

/// The compile-time value that stands for \p type (a `#zado.type` typed by
/// the type's meta type); null for a null type.
mlir::TypedAttr getTypeValueAttr(mlir::Type type);
/// The type a type-parameter value denotes, else null.
mlir::Type getTypeFromTypeParamAttr(mlir::Attribute attr);
/// A compile-time value placed in compile-time memory, seen through a
/// reference of fixed mutability.
mlir::TypedAttr makeComptimeMemoryRef(mlir::TypedAttr value, bool isMutable);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_UVALUE_H
