//===- CheckedRebuild.h - Rebuilding values only when they stay valid -----===//
//
// Rewrites over attributes and types (substitution, desugaring, depth
// shifting) rebuild every value from rewritten immediate sub-elements through
// MLIR's sub-element replacement. That replacement casts each new sub-element
// to its parameter's class and builds with the unchecked `get`, so a rewrite
// that puts a value of another kind or type in a slot would build a value
// that breaks its class's invariants.
//
// A dialect opts in with `CheckedRebuildInterface`, listing its classes once;
// the interface then checks, for any of them, that every new sub-element has
// its parameter's class and that the class verifier accepts the new
// parameters, quietly, before MLIR's replacement runs. Values of dialects
// without the interface are rebuilt as MLIR does.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_CHECKEDREBUILD_H
#define ZADO_INTERFACES_CHECKEDREBUILD_H

#include "ZADO/support/ir/CheckedBuild.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/DialectInterface.h"
#include "llvm/ADT/DenseMap.h"

#include <tuple>

namespace V {

/// \p element rebuilt from new immediate sub-elements (in the order of its
/// sub-element walk), or null when a sub-element does not fit its parameter
/// or the class verifier rejects the result.
mlir::Attribute rebuildChecked(mlir::Attribute element,
                               llvm::ArrayRef<mlir::Attribute> attrs,
                               llvm::ArrayRef<mlir::Type> types);
mlir::Type rebuildChecked(mlir::Type element,
                          llvm::ArrayRef<mlir::Attribute> attrs,
                          llvm::ArrayRef<mlir::Type> types);

namespace detail {
template <typename T> struct IsTuple : std::false_type {};
template <typename... Ts> struct IsTuple<std::tuple<Ts...>> : std::true_type {};
template <typename T> struct IsArrayRef : std::false_type {};
template <typename T> struct IsArrayRef<llvm::ArrayRef<T>> : std::true_type {};

/// Whether MLIR walks no sub-elements of a parameter of class `T`: it has
/// the default handler.
template <typename Handler>
using DefaultHandlerTagOf = typename Handler::DefaultHandlerTag;
template <typename T>
inline constexpr bool isPlainParameter =
    llvm::is_detected<DefaultHandlerTagOf,
                      mlir::AttrTypeSubElementHandler<T>>::value;

/// `T`'s verifier of these parameters when the class declares one (classes
/// without one keep the base's, which is not public and accepts anything).
template <typename T, typename... Params>
using PublicVerifierOf = decltype(T::verifyInvariants(
    std::declval<llvm::function_ref<mlir::InFlightDiagnostic()>>(),
    std::declval<const Params &>()...));

/// The new sub-elements not yet matched to a parameter.
struct RebuildSlots {
  llvm::ArrayRef<mlir::Attribute> attrs;
  llvm::ArrayRef<mlir::Type> types;
  bool fits = true;
};

/// Matches the new sub-elements of \p param, in the order MLIR's walk gives
/// them, and checks that each has the parameter's class.
template <typename T> void matchSlots(const T &param, RebuildSlots &slots) {
  if constexpr (std::is_base_of_v<mlir::Attribute, T>) {
    if (!param)
      return;
    if (slots.attrs.empty() || !llvm::isa_and_present<T>(slots.attrs.front()))
      slots.fits = false;
    else
      slots.attrs = slots.attrs.drop_front();
  } else if constexpr (std::is_base_of_v<mlir::Type, T>) {
    if (!param)
      return;
    if (slots.types.empty() || !llvm::isa_and_present<T>(slots.types.front()))
      slots.fits = false;
    else
      slots.types = slots.types.drop_front();
  } else if constexpr (isPlainParameter<T>) {
    // Plain data: kept as it is.
  } else if constexpr (IsArrayRef<T>::value) {
    for (const auto &element : param)
      matchSlots(element, slots);
  } else if constexpr (IsTuple<T>::value) {
    std::apply([&](const auto &...params) { (matchSlots(params, slots), ...); },
               param);
  } else {
    static_assert(!sizeof(T *),
                  "a parameter kind whose sub-elements cannot be checked");
  }
}

/// Whether `T`'s instance \p element may be rebuilt from these sub-elements.
template <typename T>
bool acceptsRebuild(T element, llvm::ArrayRef<mlir::Attribute> attrs,
                    llvm::ArrayRef<mlir::Type> types) {
  using ImplT = typename T::ImplType;
  if constexpr (!llvm::is_detected<mlir::detail::has_get_as_key,
                                   ImplT>::value) {
    // Storage without a key rebuilds itself; it checks what it takes.
    return true;
  } else {
    auto key = static_cast<ImplT *>(element.getImpl())->getAsKey();
    using KeyT = decltype(key);
    if constexpr (!IsTuple<KeyT>::value) {
      return true;
    } else {
      RebuildSlots slots{attrs, types};
      matchSlots(key, slots);
      if (!slots.fits || !slots.attrs.empty() || !slots.types.empty())
        return false;
      mlir::AttrSubElementReplacements attrRepls(attrs);
      mlir::TypeSubElementReplacements typeRepls(types);
      auto newKey =
          mlir::AttrTypeSubElementHandler<KeyT>::replace(key, attrRepls,
                                                         typeRepls);
      LazyQuietEmitter emitError(element.getContext());
      return std::apply(
          [&](const auto &...params) {
            if constexpr (llvm::is_detected<
                              PublicVerifierOf, T,
                              std::decay_t<decltype(params)>...>::value)
              return mlir::succeeded(T::verifyInvariants(emitError, params...));
            else
              return true;
          },
          newKey);
    }
  }
}
} // namespace detail

/// The dialect interface through which a dialect's classes get checked
/// rebuilds. A dialect adds it once and lists its classes with `addClasses`
/// as it registers them.
class CheckedRebuildInterface
    : public mlir::DialectInterface::Base<CheckedRebuildInterface> {
public:
  using AttrCheck = bool (*)(mlir::Attribute, llvm::ArrayRef<mlir::Attribute>,
                             llvm::ArrayRef<mlir::Type>);
  using TypeCheck = bool (*)(mlir::Type, llvm::ArrayRef<mlir::Attribute>,
                             llvm::ArrayRef<mlir::Type>);

  explicit CheckedRebuildInterface(mlir::Dialect *dialect) : Base(dialect) {}

  template <typename... Classes> void addClasses() { (addClass<Classes>(), ...); }

  bool accepts(mlir::Attribute element, llvm::ArrayRef<mlir::Attribute> attrs,
               llvm::ArrayRef<mlir::Type> types) const;
  bool accepts(mlir::Type element, llvm::ArrayRef<mlir::Attribute> attrs,
               llvm::ArrayRef<mlir::Type> types) const;

private:
  template <typename T> void addClass() {
    if constexpr (std::is_base_of_v<mlir::Attribute, T>)
      attrChecks[mlir::TypeID::get<T>()] =
          [](mlir::Attribute element, llvm::ArrayRef<mlir::Attribute> attrs,
             llvm::ArrayRef<mlir::Type> types) {
            return detail::acceptsRebuild(llvm::cast<T>(element), attrs, types);
          };
    else
      typeChecks[mlir::TypeID::get<T>()] =
          [](mlir::Type element, llvm::ArrayRef<mlir::Attribute> attrs,
             llvm::ArrayRef<mlir::Type> types) {
            return detail::acceptsRebuild(llvm::cast<T>(element), attrs, types);
          };
  }

  llvm::DenseMap<mlir::TypeID, AttrCheck> attrChecks;
  llvm::DenseMap<mlir::TypeID, TypeCheck> typeChecks;
};

/// The checked-rebuild interface of \p dialect, added on first use.
CheckedRebuildInterface &getCheckedRebuildInterface(mlir::Dialect *dialect);

} // namespace V

MLIR_DECLARE_EXPLICIT_TYPE_ID(V::CheckedRebuildInterface)

#endif // ZADO_INTERFACES_CHECKEDREBUILD_H
