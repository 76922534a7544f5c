//===- ParamInference.h - The state of one parameter inference --*- C++ -*-===//
//
// Inferring the compile-time parameters of a callee or a struct binds them
// one at a time, out of order, from explicit values, operand types and
// defaults. The state keeps those bindings behind one substitution binder
// (whose memo is emptied whenever a binding changes), the conversion cost
// that ranks candidates, the constraints left unproven, and exactly one
// pending error: the last failure is the one reported.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_PARAMINFERENCE_H
#define ZADO_FRONTEND_PARAMINFERENCE_H

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ASTNode;
class DeclNode;
class ParserSession;

/// Constraints a caller checks later, with where they arose.
using EvidenceSink =
    llvm::SmallVectorImpl<std::pair<mlir::Attribute, llvm::SMLoc>>;

class ParamInferenceState {
public:
  ParamInferenceState(DeclNode *contextDecl, ParserSession &session,
                      llvm::ArrayRef<mlir::Type> paramTypes,
                      PogListAttr paramList, llvm::SMLoc defaultLoc,
                      bool quiet, EvidenceSink *evidenceSink = nullptr);
  ParamInferenceState(const ParamInferenceState &) = delete;
  /// Reports the pending error unless the state is quiet or it was taken.
  virtual ~ParamInferenceState();

  /// Whether the caller wrote `_` for parameter \p index.
  virtual bool isExplicitlyUnbound(unsigned index) const = 0;

  ParserSession &getSession() const { return session; }
  DeclNode *getContextDecl() const { return contextDecl; }
  unsigned getNumParams() const { return paramTypes.size(); }
  mlir::Type getParamType(unsigned index) const { return paramTypes[index]; }
  PogListAttr getParamList() const { return paramList; }
  /// The value bound to parameter \p index; null while unbound.
  mlir::TypedAttr getBinding(unsigned index) const {
    return binder.getPositional()[index];
  }
  /// Sets (or, with null, clears) a binding and empties the binder's memo.
  void setBinding(unsigned index, mlir::TypedAttr value);

  /// Binds \p value to parameter \p index: a type value is first converted
  /// to the parameter's type when that is an implicit conversion (unless
  /// \p noConversion), and a value of another type is rebound to it. False
  /// when a constraint of the parameter is refuted or cannot be proved.
  bool bindParam(unsigned index, mlir::TypedAttr value, bool noConversion);

  /// Whether \p proposition holds with the current bindings: substituted,
  /// then evaluated; none while it depends on what is still open.
  std::optional<bool> decideProposition(mlir::TypedAttr proposition);

  /// \p constraints with the positional references to this inference's
  /// parameters replaced by their names, for messages: a method's clause
  /// over its struct's parameters reads as written.
  llvm::SmallVector<mlir::Attribute, 2>
  nameParams(llvm::ArrayRef<mlir::Attribute> constraints);

  /// The current bindings substituted into \p type / \p value (depth 0).
  mlir::Type substitute(mlir::Type type);
  mlir::TypedAttr substitute(mlir::TypedAttr value);
  ParamBinder &getBinder() { return binder; }

  /// The first parameter of this inference that \p element still refers to.
  std::optional<unsigned> findOpenParam(mlir::Attribute element);
  std::optional<unsigned> findOpenParam(mlir::Type element);

  /// \p type with the struct parameter values that still refer to a
  /// parameter of this inference made unbound (`_`), so that a probe of
  /// the type sees only what is known; the struct's self type when every
  /// value is open.
  mlir::Type replaceOpenParamsWithUnbound(mlir::Type type);

  /// A fresh pending error at \p loc (the default location when none),
  /// replacing the earlier one.
  ParserDiagnostic &emitError(std::optional<llvm::SMLoc> loc = std::nullopt);
  bool hasPendingDiagnostic() const { return pending.has_value(); }
  /// Moves the pending error out; the state no longer reports it.
  std::optional<ParserDiagnostic> takePendingDiagnostic();
  bool isQuiet() const { return quiet; }
  /// Makes every later error of this inference a silent one: it still
  /// marks the failure and keeps its location, but quotes nothing (types
  /// are not printed) and is never reported. For callers that only ask
  /// whether the inference fits and drop the reason unread.
  void dropFailureText() { failureTextDropped = true; }
  bool isFailureTextDropped() const { return failureTextDropped; }
  /// The pending error, or null.
  ParserDiagnostic *pendingDiagnostic() {
    return pending ? &*pending : nullptr;
  }

  /// 2 per implicit conversion, 1 per lesser adjustment.
  uint64_t conversionCost = 0;
  llvm::SmallVector<mlir::Attribute, 2> unprovenParamConstraints;
  llvm::SmallVector<mlir::Attribute, 2> unprovenBodyConstraints;
  llvm::BitVector deferredConstraints;
  EvidenceSink *evidenceSink;

protected:
  ParserSession &session;
  DeclNode *contextDecl;
  llvm::SmallVector<mlir::Type, 8> paramTypes;
  PogListAttr paramList;
  llvm::SMLoc defaultLoc;
  bool quiet;
  bool failureTextDropped = false;

private:
  ParamBinder binder;
  std::optional<ParserDiagnostic> pending;
};

/// An inference in which no parameter can be left unbound with `_`: every
/// parameter must be inferred by matching types against it.
class UnboundParamInf : public ParamInferenceState {
public:
  using ParamInferenceState::ParamInferenceState;
  bool isExplicitlyUnbound(unsigned) const override { return false; }

  /// The expression the matching is for, which failures point at.
  void setNode(const ASTNode *matchNode) { node = matchNode; }
  const ASTNode *getNode() const { return node; }

  /// Whether a closure's argument of type \p closureType taken with
  /// convention \p closureConvention can stand for a required argument of
  /// \p requiredType and \p requiredConvention, binding parameters of the
  /// required type on the way.
  bool matchArgument(mlir::Type closureType, uint32_t closureConvention,
                     mlir::Type requiredType, uint32_t requiredConvention);
  /// Whether a value of \p valueType matches \p expected; what a failed
  /// attempt bound is undone.
  bool matchValue(mlir::Type valueType, mlir::Type expected);

private:
  const ASTNode *node = nullptr;
};

/// Whether a compile-time proposition is known: true, false, or neither.
std::optional<bool> getKnownTruth(mlir::Attribute proposition);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_PARAMINFERENCE_H
