//===- POPAttrSupport.h - Shared machinery of the pop attributes -*- C++ -*-===//
//
// The pieces every attribute family uses: reading a parameter with the
// message that names the attribute and the parameter, the trailing-type
// check, and the rebuild after a sub-element replacement, which goes through
// the class's builder so that an expression folds as soon as its operands
// become constants.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_POP_POPATTRSUPPORT_H
#define ZADO_DIALECTS_POP_POPATTRSUPPORT_H

#include "ZADO/dialects/pop/POPDialect.h"

#include <deque>
#include <tuple>
#include <type_traits>

namespace V::ZADO::POP {

/// "failed to parse <attr> parameter '<param>' which is to be a `<kind>`",
/// at the current location.
::mlir::ParseResult emitParamFailure(::mlir::AsmParser &parser,
                                     ::llvm::StringRef attrName,
                                     ::llvm::StringRef param,
                                     ::llvm::StringRef kind);

/// A parameter written as a full attribute with a type.
::mlir::ParseResult parseTypedAttrParam(::mlir::AsmParser &parser,
                                        ::mlir::TypedAttr &result,
                                        ::llvm::StringRef attrName,
                                        ::llvm::StringRef param);

/// An enumeration parameter: its bare keyword, or a full attribute of its
/// class.
template <typename EnumAttrT>
::mlir::ParseResult parseEnumParam(::mlir::AsmParser &parser, EnumAttrT &result,
                                   ::llvm::StringRef attrName,
                                   ::llvm::StringRef param,
                                   ::llvm::StringRef kind) {
  if (::mlir::failed(parser.parseCustomAttributeWithFallback(result)))
    return emitParamFailure(parser, attrName, param, kind);
  return ::mlir::success();
}

/// "expected a trailing type" without a type, "invalid kind of type
/// specified" when `ok` is false; at `loc`.
::llvm::LogicalResult checkTrailingType(::mlir::AsmParser &parser,
                                        ::llvm::SMLoc loc, ::mlir::Type type,
                                        bool ok);

/// The error callback of a construction check run by a parser: reports at
/// `loc`.
inline auto errorAt(::mlir::AsmParser &parser, ::llvm::SMLoc loc) {
  return [&parser, loc] { return parser.emitError(loc); };
}

/// The operand of a message in MLIR's attribute syntax.
std::string attrToString(::mlir::Attribute attr);

namespace detail {
/// Hands out the replacements of one rebuild in the order of the class's
/// sub-element walk: parameters in declaration order, null ones skipped,
/// lists element by element. A replacement of the wrong kind fails the
/// rebuild, so no builder sees a malformed operand.
class Replacements {
public:
  Replacements(::llvm::ArrayRef<::mlir::Attribute> attrs,
               ::llvm::ArrayRef<::mlir::Type> types)
      : attrs(attrs), types(types) {}

  template <typename T> T take(const T &old) {
    if constexpr (std::is_base_of_v<::mlir::Attribute, T>) {
      if (!old)
        return old;
      if (attrs.empty())
        return fail<T>();
      T value = ::llvm::dyn_cast<T>(attrs.front());
      attrs = attrs.drop_front();
      return value ? value : fail<T>();
    } else if constexpr (std::is_base_of_v<::mlir::Type, T>) {
      if (!old)
        return old;
      if (types.empty())
        return fail<T>();
      T value = ::llvm::dyn_cast<T>(types.front());
      types = types.drop_front();
      return value ? value : fail<T>();
    } else {
      return old;
    }
  }

  ::llvm::ArrayRef<::mlir::TypedAttr>
  take(::llvm::ArrayRef<::mlir::TypedAttr> old) {
    ::llvm::SmallVector<::mlir::TypedAttr> &list = lists.emplace_back();
    for (::mlir::TypedAttr element : old)
      list.push_back(take(element));
    return list;
  }

  bool ok() const { return !failed; }

private:
  template <typename T> T fail() {
    failed = true;
    return T();
  }

  ::llvm::ArrayRef<::mlir::Attribute> attrs;
  ::llvm::ArrayRef<::mlir::Type> types;
  std::deque<::llvm::SmallVector<::mlir::TypedAttr>> lists;
  bool failed = false;
};

template <typename AttrT, typename... Params>
::mlir::Attribute rebuildFromKey(::mlir::MLIRContext *context,
                                 const std::tuple<Params...> &key,
                                 ::llvm::ArrayRef<::mlir::Attribute> attrs,
                                 ::llvm::ArrayRef<::mlir::Type> types) {
  Replacements next(attrs, types);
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
} // namespace detail

} // namespace V::ZADO::POP

/// Defines the sub-element replacement of `Class` as a rebuild through its
/// builder `get(context, parameters...)`.
#define POP_DEFINE_REBUILD(Class)                                              \
  ::mlir::Attribute Class::rebuildFromSubElements(                             \
      ::mlir::Attribute attr, ::llvm::ArrayRef<::mlir::Attribute> attrs,       \
      ::llvm::ArrayRef<::mlir::Type> types) {                                  \
    auto self = ::llvm::cast<Class>(attr);                                     \
    return ::V::ZADO::POP::detail::rebuildFromKey<Class>(                      \
        self.getContext(), self.getImpl()->getAsKey(), attrs, types);          \
  }

#endif // ZADO_DIALECTS_POP_POPATTRSUPPORT_H
