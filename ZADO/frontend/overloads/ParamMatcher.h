//===- ParamMatcher.h - Inferring parameters by structural matching -*- C++ -*-===//
//
// A callee's parameter types are patterns over its own compile-time
// parameters. The matcher walks an actual type or value side by side with
// such a pattern and binds each parameter reference it meets (at the depth
// being inferred) to the actual value there; everything else must agree
// structurally, convert implicitly or satisfy a trait bound. A failure
// leaves one record, which the caller words as the tail of its message.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARAMMATCHER_H
#define ZADO_FRONTEND_PARAMMATCHER_H

#include "ZADO/frontend/overloads/ParamInference.h"

#include "llvm/ADT/SmallBitVector.h"

namespace V::ZADO {

class ASTNode;

enum class ParamMatchFailure : uint8_t {
  ParamTypeMismatch = 0,
  TwoValues = 1,
  UnresolvedParam = 2,
  Mismatch = 3,
  BindRejected = 4,
  OverwritesUnbound = 5,
};

class ParamMatcher {
public:
  ParamMatcher(const ASTNode *locationNode, ParamInferenceState &state,
               bool allowConversions);

  bool matchType(mlir::Type actual, mlir::Type pattern);
  bool matchAttr(mlir::TypedAttr actual, mlir::TypedAttr pattern);
  /// For origins, address spaces and mutability values, whose pattern may
  /// read a field of a struct-typed parameter.
  bool matchFieldValue(mlir::TypedAttr actual, mlir::TypedAttr pattern);
  /// Two parametric function types.
  bool matchFuncTypeGenerators(GeneratorType actual, GeneratorType pattern);

  /// Appends the reason of the recorded failure, a continuation of the
  /// caller's sentence; nothing on an inactive diagnostic.
  void appendFailureReason(ParserDiagnostic &diagnostic) const;

  bool hasFailed() const { return failed; }
  ParamMatchFailure getStatus() const { return status; }
  uint64_t getParamIndex() const { return paramIndex; }
  ParamInferenceState &getState() const { return state; }
  uint64_t getDepth() const { return depth; }

  /// The failure record, to keep one attempt's cause while trying another.
  struct Record {
    uint64_t paramIndex = 0;
    mlir::TypedAttr firstValue, secondValue;
    mlir::Type expectedType, actualType;
    ParamMatchFailure status = ParamMatchFailure::ParamTypeMismatch;
    bool failed = false;
  };
  Record getRecord() const;
  void setRecord(const Record &record);

private:
  friend class ParamBindingSnapshot;

  bool fail(ParamMatchFailure kind);
  /// Row 17: UnresolvedParam when \p pattern still refers to an unbound
  /// parameter of the inference, else Mismatch.
  template <typename ElementT> bool failUnresolved(ElementT pattern);
  bool bindReference(mlir::TypedAttr actual, ParamIndexRefAttr ref);
  bool retryWithTraitBound(mlir::TypedAttr actual, mlir::TypedAttr pattern,
                           bool &handled, mlir::TypedAttr &wrapped);
  /// Whether the `where` facts in scope give the type parameter \p element
  /// every trait of \p bound beyond those of its own bound.
  bool factsSatisfyBound(mlir::TypedAttr element, mlir::Type bound);
  bool matchStructural(mlir::TypedAttr actual, mlir::TypedAttr pattern);
  /// The arguments of \p actual from \p packIndex on, none of them a pack,
  /// against the pack that ends \p pattern.
  bool matchPackSurplus(FuncType actual, FuncType pattern, unsigned packIndex,
                        size_t actualInputs);
  /// The value arguments of two function types whose results and effects
  /// matched, \p patternInputs of them in \p patternType (a trailing pack
  /// taking the surplus of \p actualType's): their conventions adaptable,
  /// their types matching and their keywords the same.
  bool matchFuncTypeInputs(FuncType actualType, FuncType patternType,
                           size_t patternInputs);
  bool matchAttrLists(llvm::ArrayRef<mlir::TypedAttr> actual,
                      llvm::ArrayRef<mlir::TypedAttr> pattern);
  /// The compile-time conversion of \p value to \p type, or null.
  mlir::TypedAttr convertValue(mlir::TypedAttr value, mlir::Type type);

  uint64_t paramIndex = 0;
  mlir::TypedAttr firstValue, secondValue;
  mlir::Type expectedType, actualType;
  ParamMatchFailure status = ParamMatchFailure::ParamTypeMismatch;
  bool failed = false;
  uint64_t depth = 0;
  const ASTNode *locationNode;
  ParamInferenceState &state;
  bool allowConversions;
};

/// The bindings and conversion cost of an inference before a speculative
/// attempt; rolling back unbinds what the attempt bound.
class ParamBindingSnapshot {
public:
  static ParamBindingSnapshot capture(ParamMatcher &matcher);
  void rollback();

private:
  explicit ParamBindingSnapshot(ParamMatcher &matcher) : matcher(&matcher) {}

  llvm::SmallBitVector bound;
  uint64_t conversionCost = 0;
  ParamMatcher *matcher;
};

/// Appends to \p binder a placeholder for its next positional parameter: a
/// reference named "#.ParamMatcher.#<position>", which source cannot spell.
void pushMatcherPlaceholder(mlir::Type type, ParamBinder &binder);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARAMMATCHER_H
