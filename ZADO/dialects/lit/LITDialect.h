//===- LITDialect.h - The lit dialect, its attributes and types -----------===//
//
// One header for the lit dialect object, its attributes and its types:
// attributes hold types and types hold attributes, so both are declared
// together behind forward declarations. The operations are in LITOps.h.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITDIALECT_H
#define ZADO_DIALECTS_LIT_LITDIALECT_H

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Dialect.h"
#include "mlir/IR/DialectImplementation.h"
#include "mlir/IR/Location.h"
#include "llvm/ADT/StringMap.h"

#include <array>
#include <memory>
#include <mutex>
#include <optional>

namespace V::ZADO::LIT {

using ::mlir::Attribute;
using ::mlir::DenseResourceElementsAttr;
using ::mlir::DictionaryAttr;
using ::mlir::FileLineColLoc;
using ::mlir::StringAttr;
using ::mlir::SymbolRefAttr;
using ::mlir::Type;
using ::mlir::TypedAttr;

class LITDialect;
#define LIT_ATTR(name) class name;
#define LIT_TYPE(name) class name;
#include "ZADO/dialects/lit/LITClasses.def"

/// One field of a struct value: the value and the field's name. Equal when
/// both are the same uniqued attributes.
struct StructFieldEntry {
  TypedAttr value;
  StringAttr name;

  bool operator==(const StructFieldEntry &other) const {
    return value == other.value && name == other.name;
  }
  bool operator!=(const StructFieldEntry &other) const {
    return !(*this == other);
  }
};
inline ::llvm::hash_code hash_value(const StructFieldEntry &entry) {
  return ::llvm::hash_combine(Attribute(entry.value), Attribute(entry.name));
}

/// Results of a function of uniqued attributes and types alone
/// (`buildFullFuncTypeGenerator`, `bindImplicitOrigins`), kept with the
/// dialect (that is, for the context's lifetime) under the addresses of
/// those attributes and types. The front end asks for the same generators at
/// every call it resolves, and every check of a call binds its callee's
/// signature again.
class FullGeneratorMemo {
public:
  /// The result stored under \p key, or std::nullopt.
  std::optional<Type> lookup(::llvm::ArrayRef<const void *> key);
  void insert(::llvm::ArrayRef<const void *> key, Type result);

private:
  static ::llvm::StringRef bytesOf(::llvm::ArrayRef<const void *> key) {
    return {reinterpret_cast<const char *>(key.data()),
            key.size() * sizeof(const void *)};
  }

  std::mutex mutex;
  ::llvm::StringMap<Type> results;
};

/// Qualified symbol references recently built for operations, kept with the
/// dialect (that is, for the context's lifetime) in a table of fixed size
/// under each operation's address. An entry is only a guess: an operation
/// may have been renamed, moved or erased and another made at its address
/// since, so whoever reads one checks it against the operation's names
/// first. The front end asks for the same declarations' references at
/// every call and type it resolves, and building one uniques each of its
/// names again.
class QualifiedSymbolMemo {
public:
  /// The reference last stored for \p op, or null.
  SymbolRefAttr lookup(::mlir::Operation *op);
  void insert(::mlir::Operation *op, SymbolRefAttr ref);

private:
  /// Enough for the declarations a large program's front end asks for
  /// (a file of 800 functions rebuilt about 2,900 references with 1,024):
  /// 128 KB, made on first use.
  static constexpr size_t kSlots = 8192;
  static size_t slotOf(::mlir::Operation *op) {
    // Operations lie at least 64 bytes apart, and their allocator keeps
    // some kinds close together: the address is mixed before it is cut.
    uint64_t bits = reinterpret_cast<uintptr_t>(op);
    return static_cast<size_t>((bits * 0x9E3779B97F4A7C15ull) >> 51);
  }
  struct Slot {
    ::mlir::Operation *op = nullptr;
    SymbolRefAttr ref;
  };

  std::mutex mutex;
  std::unique_ptr<Slot[]> slots;
};

/// The names the lifetime checker gives values that carry none of their
/// own, made once with the dialect: a body's description asks for one for
/// nearly every value in it, and uniquing the text anew each time cost more
/// than the rest of the description.
struct UnnamedValueNames {
  StringAttr expressionTemporary, anonymousValue, referenceValue, closure,
      callResult, ifResult;
};

/// Makes lit types readable and printable inside zado's expression syntax:
/// the keywords "meta", "trait", "origin", "origin.set", and structs named
/// by a symbol where a type is expected.
void registerLITTypesWithZADO(::mlir::MLIRContext *context);
void registerLITBytecodeInterface(LITDialect *dialect);

} // namespace V::ZADO::LIT

namespace mlir {
/// A field entry's sub-elements are its name, then its value.
template <>
struct AttrTypeSubElementHandler<::V::ZADO::LIT::StructFieldEntry> {
  static void walk(const ::V::ZADO::LIT::StructFieldEntry &entry,
                   AttrTypeImmediateSubElementWalker &walker) {
    walker.walk(entry.name);
    walker.walk(entry.value);
  }
  static ::V::ZADO::LIT::StructFieldEntry
  replace(const ::V::ZADO::LIT::StructFieldEntry &entry,
          AttrSubElementReplacements &attrRepls,
          TypeSubElementReplacements &typeRepls) {
    ArrayRef<Attribute> next = attrRepls.take_front(2);
    return {::llvm::dyn_cast_or_null<TypedAttr>(next[1]),
            ::llvm::dyn_cast_or_null<StringAttr>(next[0])};
  }
};
} // namespace mlir

#include "ZADO/dialects/lit/LITEnums.h.inc"
#include "ZADO/dialects/lit/LITDialect.h.inc"

#define GET_ATTRDEF_CLASSES
#include "ZADO/dialects/lit/LITAttributes.h.inc"
#define GET_TYPEDEF_CLASSES
#include "ZADO/dialects/lit/LITTypes.h.inc"

#endif // ZADO_DIALECTS_LIT_LITDIALECT_H
