//===- ZADOWalks.h - Memoised rewrites over attributes and types ----------===//
//
// Bottom-up rewrites of zado attributes and types over MLIR's immediate
// sub-elements: sugar stripping, the renumbering of positional parameter
// references when a value moves between parameter scopes, and the rewrites
// of parameter references (abstraction over a list, naming, replacement). Both memoise per
// (key, element), so shared sub-expressions are rewritten once, and both
// return an unchanged element as the same object.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOWALKS_H
#define ZADO_DIALECTS_ZADO_ZADOWALKS_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/interfaces/CheckedRebuild.h"

#include "llvm/ADT/DenseMap.h"

#include <optional>
#include <type_traits>

namespace V::ZADO {

/// Attribute kinds that can never hold a parameter reference: none, builtin
/// integers and floats, DType constants, targets and MLIR op values, and the
/// leaf kinds of later dialects registered below.
bool isParamFreeAttrKind(::mlir::Attribute attr);
/// Registers an attribute kind of a dialect built over this one whose values
/// hold plain data and no attribute or type (a literal's exact number): it
/// is parameter-free like the kinds above. Called while that dialect loads;
/// a handful of kinds fit.
void registerParamFreeLeafAttrKind(::mlir::TypeID kind);
/// Type kinds that can never hold a parameter reference: the type-of-type
/// singletons, DType, string, none, target, build info, builtin integers and
/// floats.
bool isParamFreeTypeKind(::mlir::Type type);

/// The memo shared by attributes and types, keyed by (key, element). Most
/// walks record a handful of elements: kept inline, their answers need no
/// table allocated and freed per walk.
using WalkMemo =
    ::llvm::SmallDenseMap<std::pair<uint64_t, const void *>, const void *, 16>;

/// Sugar stripping: every `SugarAttr` with a desugared value becomes that
/// value, every sugared type its desugared type; enclosing elements are
/// rebuilt. Null when a rebuild fails.
::mlir::Attribute desugarAttrWalk(::mlir::Attribute attr, uint64_t extraKey,
                                  WalkMemo &memo);
::mlir::Type desugarTypeWalk(::mlir::Type type, uint64_t extraKey,
                             WalkMemo &memo);
/// A fresh walk of each kind.
::mlir::Attribute desugarAttrWalk(::mlir::Attribute attr);
::mlir::Type desugarTypeWalk(::mlir::Type type);

/// Whether two types are equal once all sugar is stripped from both.
bool isSameTypeIgnoringSugar(::mlir::Type lhs, ::mlir::Type rhs);
/// `type` with the argument descriptions (names, passing kinds) of every
/// function type inside it dropped. They serve the front end's call binding
/// only and are not part of the type's textual form.
::mlir::Type dropArgumentDescriptions(::mlir::Type type);
/// Whether two types are equal once sugar and the argument descriptions of
/// their function types are stripped from both.
bool isSameTypeIgnoringArgumentDescriptions(::mlir::Type lhs, ::mlir::Type rhs);
/// The callee a compile-time value names: a symbol constant, such a
/// constant rebound to a function type that differs only in its argument
/// descriptions (a witness found for a trait's requirement), or the function
/// of a function-literal value; null when it names none.
SymbolConstantAttr resolveCalleeReference(::mlir::Attribute value);

/// Removes sugar wrappers from the top of a value (not from inside it).
TypedAttr stripSugarAttr(TypedAttr value);

/// Moves positional parameter references between scopes: every reference
/// whose depth is at or above the threshold gets `delta` added; the threshold
/// rises by one inside every element that opens a parameter scope. Depths are
/// unsigned and the addition wraps, so a reference made at depth -1 and
/// shifted by d + 1 lands at depth d.
class ParamDepthShifter {
public:
  explicit ParamDepthShifter(int64_t delta) : delta(delta) {}

  ::mlir::Type shiftType(::mlir::Type type, uint64_t threshold);
  ::mlir::Attribute shiftAttr(::mlir::Attribute attr, uint64_t threshold);
  TypedAttr shiftTypedAttr(TypedAttr value, uint64_t threshold);

  int64_t getDelta() const { return delta; }

private:
  ::mlir::Type shiftTypeMemoised(::mlir::Type type, uint64_t threshold);
  ::mlir::Attribute shiftAttrMemoised(::mlir::Attribute attr,
                                      uint64_t threshold);
  ::mlir::Type shiftTypeStep(::mlir::Type type, uint64_t threshold);
  ::mlir::Attribute shiftAttrStep(::mlir::Attribute attr, uint64_t threshold);

  WalkMemo memo;
  int64_t delta;
  /// The references renumbered so far.
  uint64_t renumbered = 0;
};

/// The memoised core of every rewrite of parameter references: elements are
/// walked bottom-up at a scope depth (one deeper inside a type or attribute
/// that opens a scope), and each attribute is first offered to the leaf
/// rule `replaceParamRef`. Each (depth, element) is rewritten once per
/// rewriter; parameter-free kinds are never walked or recorded.
class ParamRefRewriter {
public:
  virtual ~ParamRefRewriter();

  ::mlir::Type substituteType(::mlir::Type type, uint64_t depth);
  ::mlir::Attribute substituteAttr(::mlir::Attribute attr, uint64_t depth);
  /// substituteAttr at depth 0, typed; null when the result is not typed.
  TypedAttr substituteTypedAttr(TypedAttr value);
  /// The same replacement, used to rewrite builtin function types.
  ::mlir::Type substituteTypeByKey(::mlir::Type type, uint64_t depth) {
    return substituteType(type, depth);
  }

protected:
  /// The replacement of `attr` standing `depth` scopes deep; null lets the
  /// walk go through its sub-elements.
  virtual ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                            uint64_t depth) = 0;
  void clearMemo() { WalkMemo().swap(memo); }

private:
  WalkMemo memo;
};

/// Abstracts values over a parameter list: named references to the list's
/// declarations become positional references of the scope the list opens
/// (declaration k, met d scopes deeper, becomes (d, k)), and positional
/// references to that same scope move up by `indexOffset`, which makes room
/// for parameters put in front of an existing list. Names the list does not
/// hold are looked up in the enclosing substituter one scope further out.
class ParamSubstituter : public ParamRefRewriter {
public:
  ParamSubstituter() = default;
  ParamSubstituter(::llvm::ArrayRef<ParamDeclAttr> decls,
                   uint64_t indexOffset = 0) {
    init(decls, indexOffset);
  }

  /// Maps the name of each declaration to its position (the first of a
  /// repeated name wins) and sets the offset.
  void init(::llvm::ArrayRef<ParamDeclAttr> decls, uint64_t indexOffset = 0,
            ParamSubstituter *enclosing = nullptr);
  /// Appends one declaration to the list; a known name keeps its position.
  void addParam(ParamDeclAttr decl);
  std::optional<uint64_t> lookup(StringAttr name) const;
  /// Releases the maps and the memo.
  void clear();

  /// The rewrite of `element` at depth 0, cast back to its class.
  template <typename T> T substitute(T element) {
    if constexpr (std::is_base_of_v<::mlir::Type, T>)
      return ::llvm::dyn_cast_or_null<T>(substituteType(element, 0));
    else
      return ::llvm::dyn_cast_or_null<T>(substituteAttr(element, 0));
  }

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override;

private:
  ::mlir::Attribute lookupReference(ParamDeclRefAttr ref, uint64_t depth,
                                    uint64_t scopesOut);

  ::llvm::DenseMap<StringAttr, uint64_t> nameToIndex;
  /// How many declarations the list holds, repeated names included.
  uint64_t numDecls = 0;
  uint64_t indexOffset = 0;
  ParamSubstituter *enclosing = nullptr;
};

/// The reverse, for messages and source-level signatures: positional
/// references to the scope the walk starts in become references by name.
/// A reference whose index has no name stays positional; the type a named
/// reference receives is named at depth 0, whatever the depth the
/// positional one stood at. Used for a batch of related rewrites, so that
/// shared sub-expressions are named once.
class PositionalParamNamer : public ParamRefRewriter {
public:
  explicit PositionalParamNamer(::llvm::ArrayRef<StringAttr> names)
      : names(names.begin(), names.end()) {}
  /// Named after the entries of a parameter list.
  explicit PositionalParamNamer(PogListAttr params);

  ::mlir::Attribute nameAttr(::mlir::Attribute attr, uint64_t depth) {
    return substituteAttr(attr, depth);
  }
  ::mlir::Type nameType(::mlir::Type type, uint64_t depth) {
    return substituteType(type, depth);
  }
  TypedAttr nameTypedAttr(TypedAttr value, uint64_t depth = 0) {
    return ::llvm::dyn_cast_or_null<TypedAttr>(substituteAttr(value, depth));
  }
  /// The named form of one positional reference to the starting scope met
  /// at `depth`; null for anything else.
  ::mlir::Attribute nameIndexRef(::mlir::Attribute attr, uint64_t depth);

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override {
    return nameIndexRef(attr, depth);
  }

private:
  ::llvm::SmallVector<StringAttr, 6> names;
};

/// Replaces one compile-time value by another wherever it stands, at any
/// depth (a member a struct inherits from a trait names the struct's Self
/// where the trait's stood).
class ParamValueReplacer : public ParamRefRewriter {
public:
  ParamValueReplacer(TypedAttr target, TypedAttr replacement)
      : target(target), replacement(replacement) {}
  ::mlir::Type replaceInType(::mlir::Type type) {
    return substituteType(type, 0);
  }
  ::mlir::Attribute replaceInAttr(::mlir::Attribute attr) {
    return substituteAttr(attr, 0);
  }

protected:
  ::mlir::Attribute replaceParamRef(::mlir::Attribute attr,
                                    uint64_t depth) override;

private:
  TypedAttr target, replacement;
};

/// Rebuilds `element` from rewritten immediate sub-elements, checked: a
/// rewrite that would break a class's invariants (a value of another type in
/// a SIMD size, an operator whose operands no longer agree) fails instead of
/// building. `rewriteAttr` and `rewriteType` give null to fail the rebuild;
/// the element itself comes back when nothing changed.
template <typename ElementT, typename AttrFn, typename TypeFn>
ElementT rewriteImmediateSubElements(ElementT element, AttrFn rewriteAttr,
                                     TypeFn rewriteType) {
  ::llvm::SmallVector<::mlir::Attribute, 16> attrs;
  ::llvm::SmallVector<::mlir::Type, 16> types;
  bool changed = false, failed = false;
  element.walkImmediateSubElements(
      [&](::mlir::Attribute sub) {
        if (failed)
          return;
        ::mlir::Attribute rewritten = rewriteAttr(sub);
        failed |= !rewritten;
        changed |= rewritten != sub;
        attrs.push_back(rewritten);
      },
      [&](::mlir::Type sub) {
        if (failed)
          return;
        ::mlir::Type rewritten = rewriteType(sub);
        failed |= !rewritten;
        changed |= rewritten != sub;
        types.push_back(rewritten);
      });
  if (failed)
    return {};
  if (!changed)
    return element;
  return ::llvm::cast_if_present<ElementT>(
      ::V::rebuildChecked(element, attrs, types));
}

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOWALKS_H
