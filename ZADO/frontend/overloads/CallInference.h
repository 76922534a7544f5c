//===- CallInference.h - Inferring a callee's parameters at a call -*- C++ -*-===//
//
// A declaration's compile-time parameters are inferred from what a site
// writes: the bracketed parameter list after its name, and for a call the
// run-time operands, whose types the parameter matcher reads the remaining
// parameters from. Defaults fill the rest; a parameter nothing settles is
// an error. Every failure leaves exactly one pending diagnostic in the
// state, which candidate binding moves into the candidate's record.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CALLINFERENCE_H
#define ZADO_FRONTEND_CALLINFERENCE_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/overloads/ParamInference.h"

#include "llvm/ADT/SmallBitVector.h"

namespace V::ZADO {

class ParamMatcher;

/// The outcome of inferring a declaration's parameters.
struct InferredParams {
  /// One value per parameter; null on failure.
  ParameterExprArrayAttr values;
  llvm::BitVector deferredConstraints;
  ParamEvalContext *evaluator = nullptr;
};

/// The parameters \p set's explicit bindings give \p generic (the others
/// left unbound) and \p generic with them bound; none when they do not fit.
std::optional<std::pair<InferredParams, GeneratorType>>
specializeWithParamBindings(OverloadSet &set, GeneratorType generic);

/// Infers the parameters of \p decl from the explicit bindings of a site.
class ParamInf : public ParamInferenceState {
public:
  ParamInf(CallSiteInfo &callSite, llvm::ArrayRef<mlir::Type> paramTypes,
           PogListAttr paramList, bool allowConversions, DeclNode *decl,
           bool quiet, EvidenceSink *evidenceSink = nullptr);

  bool isExplicitlyUnbound(unsigned index) const override {
    return unboundArgs.test(index);
  }

  InferredParams inferForStruct();
  bool bindArguments();
  bool installDefaults();
  bool finishBindings();
  /// Infers parameters from the operand's type where \p declaredType
  /// mentions them, converting where allowed.
  bool inferFromArgument(const CallOperand &operand, unsigned index,
                         mlir::Type declaredType, PogListAttr argList,
                         CallSyntaxKind syntax);
  /// Whether the body constraints of the parameter list hold.
  bool checkBodyConstraints();
  /// The error that \p operand does not convert to \p expected.
  void reportConversionFailure(const CallOperand &operand,
                               mlir::Type expected, unsigned index,
                               PogListAttr argList, CallSyntaxKind syntax);

  bool isDeferred() const { return deferred; }

  /// Declares that a candidate which needs an implicit conversion of one of
  /// the call's operands cannot be chosen: another candidate binds them all
  /// without one. Such a conversion is then failed without probing the
  /// constructors of the argument's type (which may read a struct from a
  /// package for nothing). Only for a list of parameters under no
  /// constraint, whose binding cannot be left unproven.
  void failConversionsThatCannotWin();

  /// The function an overloaded-name operand stands for where a value of
  /// \p expected is wanted: its only function, the one whose type fits a
  /// settled \p expected, or the one its explicit parameters fit. Null
  /// with the state's error set when none is.
  mlir::TypedAttr resolveOverloadSetOperand(const CallOperand &operand,
                                            mlir::Type expected,
                                            unsigned index,
                                            PogListAttr argList,
                                            CallSyntaxKind syntax);

protected:
  /// The type a collection literal operand is built as where \p expected
  /// is wanted: what constructing \p expected (its open parameters left to
  /// the literal) gives, else its default library type; null if neither.
  mlir::Type probeInitializerType(const UValue &initializer,
                                  mlir::Type expected);
  /// inferFromArgument for a collection literal operand: the type it is
  /// built as is matched against \p expected.
  bool inferFromInitializer(const CallOperand &operand, unsigned index,
                            mlir::Type expected, PogListAttr argList,
                            CallSyntaxKind syntax);
  /// \p value, a variadic parameter's list, as a list of \p expected, the
  /// same list struct with a bound its elements satisfy; null otherwise.
  mlir::TypedAttr convertListValue(mlir::TypedAttr value, mlir::Type expected,
                                   llvm::SMLoc at);
  /// The struct type \p value bound to parameter \p index, declared of a
  /// function type naming other parameters of this list, as a function
  /// value of \p expected calling its `__call__`; null when it is none.
  mlir::TypedAttr convertCallableStruct(mlir::TypedAttr value, unsigned index,
                                        mlir::Type expected,
                                        const CallOperand &operand);
  std::optional<mlir::TypedAttr> bindArgumentToParam(const CallOperand &operand,
                                                     mlir::Type declaredType,
                                                     unsigned index);
  /// Gives the positional-variadic parameter \p index the operands from
  /// \p cursor on: an unpacked list as itself, else every remaining
  /// positional operand as an element of its list.
  bool bindVariadicParam(unsigned index, mlir::Type expected, size_t &cursor);
  InferredParams makeResult();
  std::string getDeclName() const;

  CallSiteInfo &callSite;
  DeclNode *decl;
  bool deferred = false;
  llvm::SmallBitVector unboundArgs;
  bool allowConversions;
  bool structMode = false;
  /// See failConversionsThatCannotWin; only while one of the call's own
  /// operands is bound, whose conversion costs the candidate for good.
  bool conversionsCannotWin = false;
  bool bindingCallOperand = false;
};

/// Infers the parameters of one callee from one call's operands.
class CallParamInf : public ParamInf {
public:
  CallParamInf(CallSiteInfo &callSite, llvm::ArrayRef<mlir::Type> paramTypes,
               PogListAttr paramList, bool allowConversions, DeclNode *decl,
               bool quiet, GeneratorType callee, CallOperands &callOperands,
               llvm::ArrayRef<size_t> unmatchedKeywordOperands,
               llvm::SmallVectorImpl<PendingCopy> &pendingCopies);

  InferredParams inferForCall();
  /// A constructor's parameters are those of the struct it returns, by
  /// position: each bound one must match, an unbound one takes the
  /// result type's value. False after a reported mismatch.
  bool checkConstructorResultParams();
  /// A method's own struct parameters come from the struct its `self`
  /// operand is, even where `self` is declared over other parameters
  /// (`self: List[U]`): the operand is converted once more, to the
  /// struct's self type. True with nothing done when that type is unknown.
  bool bindSelfOperand();
  /// Converts \p operand to run-time argument \p argIndex of type \p argType
  /// passed with \p convention, inferring parameters on the way.
  bool inferFromCallArgument(const CallOperand &operand, int64_t operandIndex,
                             unsigned argIndex, mlir::Type argType,
                             uint32_t convention);

  uint64_t referenceCost = 0;
  bool usesVariadic = false;

private:
  /// Every remaining positional operand (or one unpacked operand) goes to
  /// the `*` argument \p k; their origins must agree with its origin.
  bool bindPositionalVariadic(unsigned k, mlir::Type argType, size_t &cursor);
  /// The keyword operands that name no argument go to the `**` argument
  /// \p k, each moved into an entry of its dictionary.
  bool bindKeywordVariadic(size_t k, mlir::Type argType);
  /// The operands from \p cursor on go to the pack argument \p k: a pack
  /// forwarded whole, else each positional operand as an element whose type
  /// the pack's list takes, their origins agreeing with the pack's.
  bool bindPackVariadic(unsigned k, mlir::Type argType, size_t &cursor);
  /// The type value a pack element takes from \p operand, converted to the
  /// pack's element bound \p elementBound; it must also meet the bound
  /// \p declaredBound the pack's parameter declares. Null after a report
  /// naming the pack \p name. \p checking probes the conversion.
  mlir::TypedAttr inferPackElement(const CallOperand &operand,
                                   mlir::Type elementBound,
                                   mlir::Type declaredBound,
                                   mlir::StringAttr name,
                                   ExprEmitter &checking);
  /// The error that the pack argument's elements, \p positional operands
  /// from \p node on, did not match the pack (\p known its values when
  /// they are known): too many positional operands or an unresolvable pack.
  void reportPackMismatch(const ASTNode *node, PogListAttr argList,
                          ParamListAttr known, size_t positional);
  bool forwardPack(const CallOperand &operand, mlir::Type packType,
                   LIT::RefPackType argPack);
  /// Matches the pack's extra parameter against an unknown value, which
  /// binds what it refers to.
  void matchPackRemainder(mlir::Type packType, const ASTNode *node);
  /// The origin an operand contributes to a variadic argument: its own
  /// when it is already a reference of the element type, else any origin
  /// and a pending copy.
  mlir::TypedAttr elementOrigin(const CallOperand &operand,
                                mlir::Type elementType, unsigned argIndex,
                                int64_t operandIndex, uint32_t convention,
                                LIT::OriginType originType);

  GeneratorType callee;
  CallOperands &callOperands;
  llvm::SmallVector<size_t, 2> unmatchedKeywordOperands;
  llvm::SmallVectorImpl<PendingCopy> &pendingCopies;
};

/// Appends "'name' expects N noun(s), but M were specified" to a count
/// error.
void reportArgumentCountMismatch(ParserDiagnostic &diagnostic,
                                 uint64_t minExpected, uint64_t maxExpected,
                                 uint64_t actual, llvm::StringRef noun);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CALLINFERENCE_H
