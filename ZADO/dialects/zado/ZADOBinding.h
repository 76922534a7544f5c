//===- ZADOBinding.h - Binding parameter values into attributes and types -===//
//
// A `ParamBinder` holds the values of compile-time parameters, by name and by
// position, and substitutes them everywhere inside attributes and types,
// keeping every nested parameter scope consistent. It is the one way the
// compiler replaces parameter references by values.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOBINDING_H
#define ZADO_DIALECTS_ZADO_ZADOBINDING_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/ir/CheckedBuild.h"

#include "mlir/IR/Diagnostics.h"
#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/SmallBitVector.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace V::ZADO {

class ParamEvalContext;

/// The binder of one substitution task. Built on the stack, filled once and
/// then only read; its cache belongs to one thread.
class ParamBinder {
public:
  ParamBinder() = default;
  ParamBinder(const ParamBinder &) = default;
  ParamBinder &operator=(const ParamBinder &) = default;
  ParamBinder(ParamBinder &&) = default;
  ParamBinder &operator=(ParamBinder &&) = default;

  /// Each declaration's name bound to the value at the same index, up to the
  /// shorter of the two lists.
  static ParamBinder init(::llvm::ArrayRef<ParamDeclAttr> decls,
                          ::llvm::ArrayRef<TypedAttr> values);
  /// The values as the positional parameters of the bound scope; a null
  /// value leaves its parameter unbound.
  static ParamBinder initPositional(::llvm::ArrayRef<TypedAttr> values);

  ::mlir::Attribute substituteAttr(::mlir::Attribute attr, uint64_t depth);
  TypedAttr substituteTypedAttr(TypedAttr value);
  ::mlir::Type substituteType(::mlir::Type type, uint64_t depth);
  ::mlir::Attribute substituteAttrUncached(::mlir::Attribute attr,
                                           uint64_t depth);
  ::mlir::Type substituteTypeUncached(::mlir::Type type, uint64_t depth);

  /// For a `cond` operator: failure when its condition does not substitute,
  /// the substituted condition when it is a constant, else nothing.
  ::mlir::FailureOr<std::optional<::mlir::IntegerAttr>>
  foldCond(ParamOperatorAttr cond, uint64_t depth);

  ParamEvalContext *getEvaluator() const { return evaluator; }
  void setEvaluator(ParamEvalContext *context) { evaluator = context; }
  int64_t getDepthOffset() const { return depthOffset; }
  void setDepthOffset(int64_t offset) { depthOffset = offset; }
  /// Binds \p name; as with setPositional, a changed value empties the
  /// memo, which may hold substitutions made before.
  void bindName(StringAttr name, TypedAttr value) {
    TypedAttr &bound = names[name];
    if (bound == value)
      return;
    bound = value;
    cache.clear();
  }
  /// The value bound to \p name, or null.
  TypedAttr lookupName(StringAttr name) const { return names.lookup(name); }
  /// Binds \p name to \p previous again (unbinds it if null), leaving the
  /// memo as it is: for taking back the bindings made since the memo that
  /// went with \p previous was set aside, which the caller then sets back.
  void restoreName(StringAttr name, TypedAttr previous) {
    if (previous)
      names[name] = previous;
    else
      names.erase(name);
  }
  void appendPositional(TypedAttr value) { positional.push_back(value); }
  /// Rebinds positional parameter `index` (null unbinds it). Memoised
  /// results may have used the old value, so the memo is emptied when the
  /// value changes.
  void setPositional(size_t index, TypedAttr value) {
    if (positional[index] == value)
      return;
    positional[index] = value;
    cache.clear();
  }
  ::llvm::ArrayRef<TypedAttr> getPositional() const { return positional; }
  /// Number of memoised results (for tests of the parameter-free fast path).
  size_t getCacheSize() const { return cache.size(); }

  /// The substitutions made so far, by (depth, element). A scope whose
  /// bindings stay the same may keep them for its next substitutions. Most
  /// substitutions record a handful of elements, kept inline without a
  /// table allocated per binder.
  using Memo = ::llvm::SmallDenseMap<std::pair<uint64_t, const void *>,
                                     const void *, 16>;
  Memo takeMemo() { return std::move(cache); }
  void setMemo(Memo memo) { cache = std::move(memo); }

private:
  /// The bound value `value` placed `depth` scopes deep where a reference of
  /// type `declared` stood.
  TypedAttr insertBoundValue(TypedAttr value, uint64_t depth, Type declared);
  ::mlir::Attribute substituteBindParams(BindParamsAttr attr, uint64_t depth);
  ::mlir::Type materialiseDeferredType(MLIRDeferredType type);
  /// Whether substitution can change \p element at all.
  template <typename ElementT> bool canChange(ElementT element);

  Memo cache;
  ZADODialect *dialect = nullptr;
  /// Most binders bind a name or two (a builtin body's parameters): kept
  /// inline, with no table allocated per binder.
  ::llvm::SmallDenseMap<StringAttr, TypedAttr, 4> names;
  ::llvm::SmallVector<TypedAttr, 3> positional;
  ParamEvalContext *evaluator = nullptr;
  int64_t depthOffset = 0;
};

/// `value` when it has type `type`, else the `rebind` of it to `type`.
TypedAttr rebindToType(TypedAttr value, Type type);

/// The result of binding values to a generator's parameters.
struct GeneratorBinding {
  ParamBinder binder;
  ::llvm::SmallVector<Type, 16> unboundTypes;
  ::llvm::BitVector boundMask;
  ::llvm::SmallBitVector callerMask;
};

/// Binds `values` (an `UnboundAttr` leaves a parameter open) to parameters of
/// types `paramTypes`. Errors go to `emitError` when it is given and yields a
/// diagnostic; the result is absent on failure.
std::optional<GeneratorBinding>
bindGeneratorParams(::llvm::ArrayRef<Type> paramTypes,
                    ::llvm::ArrayRef<TypedAttr> values,
                    ParamEvalContext *evaluator,
                    ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
                    const ::llvm::SmallBitVector &callerMask = {});

/// One step of contextual evaluation: the context's own answer first, then
/// the value's.
std::optional<::mlir::Attribute> evaluateParamAttr(ParamEvalContext &evaluator,
                                                   TypedAttr value);

/// Whether the element holds a named parameter reference, a contextually
/// evaluated value, or a positional reference reaching outside it.
bool dependsOnParameters(::mlir::Attribute attr);
bool dependsOnParameters(::mlir::Type type);

/// Whether a substitution can give the element another value; when it
/// cannot, every ParamBinder substitutes the element by itself.
bool canSubstitutionChange(::mlir::Attribute attr);
bool canSubstitutionChange(::mlir::Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOBINDING_H
