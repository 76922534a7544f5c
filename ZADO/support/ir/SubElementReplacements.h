//===- SubElementReplacements.h - Rebuilds from new parts -------*- C++ -*-===//
//
// MLIR's sub-element replacement hands a class its new attributes and types
// in the order of the class's walk: parameters in declaration order, null
// ones skipped, lists element by element. The dialects' classes rebuild
// through their own builders (which fold, normalise or check) and take the
// replacements back one by one here. A replacement that is missing or of
// the wrong kind fails the rebuild, so no builder sees a malformed operand.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_SUBELEMENTREPLACEMENTS_H
#define ZADO_SUPPORT_IR_SUBELEMENTREPLACEMENTS_H

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

#include <list>
#include <tuple>
#include <type_traits>

namespace V {

class SubElementReplacements {
public:
  SubElementReplacements(::llvm::ArrayRef<::mlir::Attribute> attrs,
                         ::llvm::ArrayRef<::mlir::Type> types)
      : attrs(attrs), types(types) {}

  /// The replacement of the attribute parameter `old`, of class T; a null
  /// parameter, which the walk skipped, stays null.
  template <typename T> T attr(::mlir::Attribute old) {
    return old ? attr<T>() : T();
  }
  /// The replacement of the type parameter `old`, of class T (null stays
  /// null).
  template <typename T> T type(::mlir::Type old) {
    return old ? type<T>() : T();
  }
  /// The next attribute, which must be of class T: for a parameter the
  /// class always has.
  template <typename T = ::mlir::TypedAttr> T attr() {
    return takeNext<T>(attrs);
  }
  /// The next type, which must be of class T.
  template <typename T> T type() { return takeNext<T>(types); }
  /// The replacements of a list parameter of `count` attributes of class T.
  template <typename T = ::mlir::TypedAttr>
  ::llvm::SmallVector<T> attrList(size_t count) {
    ::llvm::SmallVector<T> list;
    for (size_t i = 0; i != count && !failed; ++i)
      list.push_back(attr<T>());
    return list;
  }

  /// The replacement of parameter `old` of any kind: an attribute or a type
  /// as above, a list of typed attributes element by element, any other
  /// value kept. For rebuilding from a storage key.
  template <typename T> T take(const T &old) {
    if constexpr (std::is_base_of_v<::mlir::Attribute, T>)
      return attr<T>(old);
    else if constexpr (std::is_base_of_v<::mlir::Type, T>)
      return type<T>(old);
    else
      return old;
  }
  ::llvm::ArrayRef<::mlir::TypedAttr>
  take(::llvm::ArrayRef<::mlir::TypedAttr> old) {
    // The lists live as long as this object, as a rebuild's new key does.
    ::llvm::SmallVector<::mlir::TypedAttr> &list = lists.emplace_back();
    for (::mlir::TypedAttr element : old)
      list.push_back(take(element));
    return list;
  }

  /// Whether every replacement taken was there and of its class.
  bool ok() const { return !failed; }

private:
  template <typename T, typename ElementT>
  T takeNext(::llvm::ArrayRef<ElementT> &elements) {
    if (elements.empty()) {
      failed = true;
      return T();
    }
    T value = ::llvm::dyn_cast_if_present<T>(elements.front());
    elements = elements.drop_front();
    failed |= !value;
    return value;
  }

  ::llvm::ArrayRef<::mlir::Attribute> attrs;
  ::llvm::ArrayRef<::mlir::Type> types;
  // A list, not a deque: its elements stay where they are as it grows, and
  // an empty one allocates nothing (a deque allocates its map and a first
  // node when made, and nearly every rebuild takes no list at all).
  std::list<::llvm::SmallVector<::mlir::TypedAttr>> lists;
  bool failed = false;
};

/// The rebuild that takes the replacements of the parameters `old`, in walk
/// order and each of the class of its old value, and hands them to `build`;
/// null when one is missing or of another class.
template <typename Build, typename... Parts>
::mlir::Attribute rebuildFromParts(::llvm::ArrayRef<::mlir::Attribute> attrs,
                                   ::llvm::ArrayRef<::mlir::Type> types,
                                   Build &&build, const Parts &...old) {
  SubElementReplacements next(attrs, types);
  // A braced list evaluates left to right: the walk order.
  std::tuple<decltype(next.take(old))...> parts{next.take(old)...};
  if (!next.ok())
    return {};
  return std::apply(build, parts);
}

/// The rebuild of an attribute of class AttrT whose builder
/// `get(context, parameters...)` takes the parameters of its storage `key`
/// in order: each replaced in walk order, then built.
template <typename AttrT, typename... Params>
::mlir::Attribute rebuildFromKey(::mlir::MLIRContext *context,
                                 const std::tuple<Params...> &key,
                                 ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                 ::llvm::ArrayRef<::mlir::Type> types) {
  SubElementReplacements next(attrs, types);
  // A braced list evaluates left to right: the walk order.
  auto newKey = std::apply(
      [&](const auto &...params) {
        return std::tuple<std::decay_t<decltype(next.take(params))>...>{
            next.take(params)...};
      },
      key);
  if (!next.ok())
    return {};
  return std::apply(
      [&](auto &&...params) -> ::mlir::Attribute {
        return AttrT::get(context, params...);
      },
      newKey);
}

} // namespace V

#endif // ZADO_SUPPORT_IR_SUBELEMENTREPLACEMENTS_H
