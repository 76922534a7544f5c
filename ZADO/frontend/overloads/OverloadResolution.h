//===- OverloadResolution.h - Choosing among the candidates of a call -*- C++ -*-===//
//
// A call binds its operands to every candidate of the name it calls; each
// binding records how well it fits (conversions, variadic use, reference
// bindings, compile-time parameters) or why it does not. Resolution keeps
// the preferred candidates and reports a call that nothing fits, or that
// several fit equally well, as one error with a note per candidate.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_OVERLOADRESOLUTION_H
#define ZADO_FRONTEND_OVERLOADRESOLUTION_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/session/ParserDiagnostic.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>

namespace V::ZADO {

class ConstraintAttr;
class DeclNode;
class ParamEvalContext;
class DeclResolver;
class ExprEmitter;
class ParserSession;

/// The syntax a call was written in; the kind of its CallOperands.
using CallSyntaxKind = CallKind;

/// What "no matching ..." calls a candidate of \p kind.
llvm::StringRef getCallSyntaxNoun(CallSyntaxKind kind);
/// What failure messages call the call: "call to 'name'", or the
/// conversion, copy or initialization it stands for.
std::string getCallContextText(CallSyntaxKind kind, llvm::StringRef baseName);

/// An operand that must be copied before the call is emitted.
struct PendingCopy {
  /// Index in the operands; -2 for the value slot of the operands itself.
  int64_t operandIndex = 0;
  /// Argument position in the callee's function type.
  int64_t argumentIndex = 0;
  mlir::Type type;
};

/// How well one candidate fits a call, or why it does not.
struct CandidateBinding {
  /// The candidate's compile-time parameter values; null when binding made
  /// none.
  mlir::Attribute paramValues;
  /// Why the candidate does not fit; reported only as part of the call's
  /// own error.
  std::optional<ParserDiagnostic> failure;
  /// Constraints that could be neither proved nor disproved.
  llvm::SmallVector<mlir::Attribute, 6> unprovenConstraints;
  llvm::SmallVector<PendingCopy, 2> implicitCopies;
  /// 2 per implicit conversion, 1 per lesser adjustment.
  uint64_t conversionCost = 0;
  uint64_t referenceCost = 0;
  uint8_t usesVariadic = 0;
  /// Whether it was bound with the text of its failure (or rebound with it,
  /// having an error to report of its own).
  bool boundWithText = false;

  CandidateBinding() = default;
  CandidateBinding(CandidateBinding &&) = default;
  CandidateBinding &operator=(CandidateBinding &&) = default;
  ~CandidateBinding();

  size_t getNumParamValues() const;
};

enum class CandidateStatus : uint8_t {
  /// Unproven constraints and no parameter values.
  Inconclusive,
  /// Unproven constraints that evidence may discharge.
  Deferrable,
  NotViable,
  Viable,
};
CandidateStatus getCandidateStatus(const CandidateBinding &binding);

/// Whether \p a is strictly preferred to \p b: fewer conversions, then no
/// variadic use, then cheaper reference bindings, then fewer parameters.
bool isBetterCandidate(const CandidateBinding &a, const CandidateBinding &b);

struct CandidateEntry {
  DeclNode *decl = nullptr;
  CandidateBinding binding;
  /// Its binding reported something of its own (a false assertion in a
  /// conversion it tried), which binding it again would repeat.
  bool reportedWhileBound = false;
};

/// Reduces \p candidates to the preferred ones: strictly better candidates
/// push out worse ones, instance methods push out static ones and plain
/// functions push out implicit-conversion constructors. True when a kept
/// candidate is deferrable.
bool selectBestCandidates(llvm::SmallVectorImpl<CandidateEntry> &candidates);

//===----------------------------------------------------------------------===//
// Overload sets
//===----------------------------------------------------------------------===//

/// Where a call or parameter binding is written: the declaration whose scope
/// it lies in, and the compile-time parameters it binds explicitly (the
/// bracketed list after a callee).
struct CallSiteInfo {
  /// An empty explicit binding list located at \p node.
  CallSiteInfo(DeclNode *contextDecl, const ASTNode *node);
  CallSiteInfo(CallSiteInfo &&) = default;
  CallSiteInfo &operator=(CallSiteInfo &&) = default;

  llvm::SMLoc callLocation() const { return operands.getLoc(); }

  DeclNode *contextDecl;
  ParserSession *parser;
  /// 0: every parameter must end up bound. Otherwise a parameter left
  /// without a value is explicitly unbound; 2 also skips defaults.
  uint32_t bindMode = 0;
  /// The explicitly bound parameters, of kind ParamBindings; its node is the
  /// call's.
  CallOperands operands;
  /// A second source of defaults, per parameter.
  llvm::SmallVector<PogMetadataAttr, 6> fallbackParams;
};

/// The declarations a name in a call may denote, with the call's site.
class OverloadSet {
public:
  OverloadSet(llvm::StringRef baseName, llvm::ArrayRef<DeclNode *> functions,
              CallSiteInfo site, CallSyntaxKind syntax,
              bool erroneous = false);

  /// The callee value of the function \p operands call, or null. Binds the
  /// operands to every candidate and keeps the preferred; with
  /// \p emitDiagnostics, a call nothing fits, or several fit equally well,
  /// is reported as one error. \p operands may lose a static winner's self
  /// operand and have operands replaced by copies; \p probeOnly makes no
  /// copies.
  mlir::Attribute resolveCall(CallOperands &operands, bool emitDiagnostics,
                              ExprEmitter &emitter, bool probeOnly = false) {
    return resolveCallImpl(operands, emitDiagnostics, emitter, probeOnly,
                           /*copiesMade=*/false);
  }
  void dump() const;
  /// The key under which the resolution of \p operands is remembered, in
  /// \p key; false when it is not remembered.
  bool makeResolutionKey(const CallOperands &operands, ParserSession &session,
                         llvm::SmallVectorImpl<char> &key) const;

  /// The one function a reference to the set denotes where \p expected
  /// (when given) is the type the use expects; null after a report.
  mlir::Attribute resolveAsValue(mlir::Type expected, DeclNode *context);
  /// The value of the set's only function; reports a set of several.
  mlir::Attribute resolveSingleFunction();
  /// The function the explicit parameter bindings of the site fit best,
  /// ranked as calls are; reports unless the set is erroneous.
  mlir::Attribute resolveReference();
  /// The one function whose type fits \p expected, converted to it;
  /// reports only with \p report.
  mlir::TypedAttr resolveToFunctionType(mlir::Type expected,
                                        DeclNode *context, bool report);
  /// Makes the error of a failed resolution at a position, for the caller
  /// to fill and report (or keep as a pending error).
  using ErrorFactory = llvm::function_ref<ParserDiagnostic &(llvm::SMLoc)>;
  /// As above, the failure made through \p makeError; none without one.
  mlir::TypedAttr resolveToFunctionType(mlir::Type expected,
                                        DeclNode *context,
                                        ErrorFactory makeError);
  /// The value of the set's only function when it was not looked up on a
  /// value; null otherwise. Reports nothing of its own.
  mlir::Attribute getSingleFunctionValue();

  /// The value a method was looked up on; the caller makes it the first
  /// operand.
  UValue selfValue;
  /// Where selfValue was written.
  const ASTNode *selfNode = nullptr;
  std::string baseName;
  llvm::SmallVector<DeclNode *, 8> functions;
  CallSiteInfo site;
  CallSyntaxKind syntax;
  /// The type whose constructors are being resolved.
  mlir::Type constructedType;
  /// The key makeResolutionKey gave for the operands about to be resolved,
  /// when the caller built it just before: resolution takes it instead of
  /// building it again. Empty otherwise.
  llvm::StringRef knownResolutionKey;
  /// The table's hash of knownResolutionKey, when that is set.
  uint32_t knownResolutionHash = 0;
  /// An error was reported while building the set: nothing more is.
  bool erroneous;

private:
  mlir::Attribute resolveCallImpl(CallOperands &operands,
                                  bool emitDiagnostics, ExprEmitter &emitter,
                                  bool probeOnly, bool copiesMade);
  /// The callee of the chosen \p winner, with the copies it asks for
  /// made. \p knownCallee is the remembered resolution's callee slot, when
  /// the choice is remembered: a callee it holds is taken, and one built
  /// without a word is put there.
  mlir::Attribute finishResolution(CandidateEntry &winner,
                                   CallOperands &operands,
                                   bool emitDiagnostics, ExprEmitter &emitter,
                                   bool probeOnly, bool copiesMade,
                                   llvm::SMLoc loc, LocRange range,
                                   mlir::Attribute *knownCallee = nullptr);
  void reportNoMatchingCandidate(CallOperands &operands,
                                 llvm::MutableArrayRef<CandidateEntry> list,
                                 llvm::SMLoc loc, LocRange range);
  void reportDeprecatedConversion(ParserSession &session,
                                  CallOperands &operands, llvm::SMLoc loc,
                                  LocRange range, DeclNode *constructor);
};

/// The site of a call of type \p type or of one of its members: the type's
/// own parameter values become keyword bindings under the parameter names,
/// a trait (or a parameter of trait type, upcast to \p selfTrait) binds
/// `_Self`, and the struct's parameter metadata supplies defaults.
CallSiteInfo makeTypeCallSite(DeclNode *context, mlir::Type type,
                              const ASTNode *node,
                              LIT::TraitType selfTrait = {});
/// Appends an explicit binding (positional when \p keyword is null).
void addKeywordOperand(CallSiteInfo &site, const ASTNode *node,
                       mlir::TypedAttr value, mlir::StringAttr keyword);

//===----------------------------------------------------------------------===//
// Members, values and types as callees
//===----------------------------------------------------------------------===//

/// The declaration \p typeDecl of a type followed by the extensions of it
/// visible from \p scope, each resolved; empty without a declaration.
llvm::SmallVector<DeclNode *, 4>
lookupTypeAndExtensionDecls(DeclNode *scope, DeclNode *typeDecl,
                            llvm::SMLoc loc);
/// The functions named \p name among the members of \p type (a struct's
/// and its extensions', or the declaration's of any other type and of the
/// type its values become). A failed lookup makes the set erroneous;
/// \p notFound runs when the set has no functions otherwise.
OverloadSet lookupMemberOverloadSet(DeclNode *context, mlir::Type type,
                                    llvm::StringRef name, const ASTNode *node,
                                    CallSyntaxKind syntax,
                                    llvm::function_ref<void()> notFound = {});
/// The callee of member \p name of \p type called with \p operands; null
/// when the type has no such member or the call does not resolve.
mlir::Attribute resolveMemberCall(mlir::Type type, llvm::StringRef name,
                                  CallOperands &operands,
                                  llvm::function_ref<void()> notFound,
                                  bool emitDiagnostics, ExprEmitter &emitter);
/// Resolves \p set (its self value first) and emits the chosen call; empty
/// after a reported failure, with the result destination finalised.
UValue emitOverloadSetCall(OverloadSet &set, CallOperands &operands,
                           ExprEmitter &emitter);
/// \p type refined with the traits the declarations around \p context
/// give it.
mlir::Type refineTypeInScope(mlir::Type type, DeclNode *context);

/// Whether \p type can be constructed from \p operands, found without
/// reporting or emitting anything.
struct ConstructorProbe {
  /// The constructor that would be called; null when none resolves.
  mlir::TypedAttr callee;
  /// Without a callee: the type has no constructors (and its lookup did
  /// not fail) or none fits. With one: it returns \p type itself.
  bool flag = false;
};
/// The function type \p callee has, with its inferred parameters
/// substituted; null when it is not a function value.
FuncType getCalleeFuncType(mlir::TypedAttr callee);
/// The type the function \p callee returns, with its inferred parameters
/// substituted; null when it is not a function value.
mlir::Type getCalleeResultType(mlir::TypedAttr callee);
/// The type of the value \p callee's first argument takes, by its
/// convention; null when it has none.
mlir::Type getFirstArgValueType(mlir::TypedAttr callee);
ConstructorProbe canConstructFrom(mlir::Type type, CallOperands &operands,
                                  DeclNode *context);

/// Replaces each operand \p copies lists (once) by a value the call may
/// consume: an owned copy, a temporary for an argument owned in memory, or
/// a register load of a value outside the default address space. False
/// after the first failure, with the operands partly replaced.
bool emitImplicitCopies(llvm::ArrayRef<PendingCopy> copies, FuncType callee,
                        CallOperands &operands, ExprEmitter &emitter);

/// How well \p operands fit one candidate, whose function-type generator
/// (with its enclosing declaration's parameters bound) is \p generator.
/// Reports nothing: a failure is carried in the binding. Without
/// \p failureTextWanted the failure is still present (the candidate is
/// not viable all the same) but silent and without text, for a caller
/// that drops it unread. With \p conversionsCannotWin (another candidate
/// binds the operands without any conversion) an operand that needs an
/// implicit conversion fails the binding unprobed, where the candidate
/// could only lose.
CandidateBinding bindCandidate(mlir::Type generator, DeclNode *decl,
                               OverloadSet &set, CallOperands &operands,
                               bool allowConversions,
                               bool failureTextWanted = true,
                               bool conversionsCannotWin = false);
/// Whether binding \p decl, whose full generator is \p generator, as an
/// implicit conversion of \p operands fails without reading anything but
/// their types' kinds: a constructor that allows no implicit conversion,
/// with no compile-time parameter and no constraint, reading only structs
/// that no substitution changes, of operands that are such structs too.
bool failsImplicitConversionUnread(GeneratorType generator, DeclNode *decl,
                                   const CallOperands &operands);
/// failsImplicitConversionUnread's question of \p decl alone, and of the
/// operands alone: each must be true for the binding to fail unread.
bool failsImplicitConversionOfPlainStructs(GeneratorType generator,
                                           DeclNode *decl);
bool holdsOnlyPlainStructs(const CallOperands &operands);
/// How well the explicit parameter bindings of \p set fit \p decl, for a
/// reference without a call.
CandidateBinding bindCandidateForReference(DeclNode *decl, OverloadSet &set);
/// The set a reference to overloaded functions stands for, seen from
/// \p node as a call of \p kind.
OverloadSet makeOverloadSet(OverloadSetRecord &record, const ASTNode *node,
                            CallSyntaxKind kind, ExprEmitter &emitter);
/// The function value \p set stands for where it is used as a value,
/// delivered into \p dest; empty after a report.
UValue emitOverloadSetValue(OverloadSet &set, ExprEmitter &emitter,
                            LValue &dest);

/// The callee value of the chosen \p decl with the parameters \p binding
/// inferred (or, without them, those the site binds explicitly); null
/// after a reported error. Without \p checkUse the use of \p decl is not
/// checked for deprecation or availability: a probe's callee is never
/// called, and the conversion that follows it checks its own.
mlir::Attribute makeCalleeValue(DeclNode *decl, CallSiteInfo &site,
                                CallSyntaxKind syntax,
                                CandidateBinding &binding,
                                bool checkUse = true);
/// A witness lookup of member \p memberName of type \p memberType in the
/// conformance of \p self to \p traitName, evaluated when \p evaluator can:
/// the evaluated value and its type, else the lookup itself and its type,
/// else (null, null) when no lookup can be built.
std::pair<mlir::TypedAttr, mlir::Type>
evaluateWitness(ParamEvalContext *evaluator, mlir::TypedAttr self,
                mlir::StringAttr traitName, mlir::StringAttr memberName,
                mlir::Type memberType);
/// The name the conformances of the trait declaring \p member (a method or
/// comptime member of \p trait) are recorded under: the trait it was
/// inherited from, else \p trait itself.
mlir::StringAttr getWitnessTraitName(DeclNode *trait, mlir::Operation *member);
/// The generator of \p method, a method declared in the trait \p trait,
/// with the trait's alias members replaced by their values for \p self.
mlir::Type specializeTraitMethodForSelf(DeclResolver &resolver,
                                        DeclNode *trait, mlir::Operation *method,
                                        mlir::Type generator,
                                        mlir::TypedAttr self);
/// "invalid bindings for ...: lacking evidence to prove correctness", with a
/// note per constraint; nothing without constraints.
void reportUnprovenConstraints(llvm::ArrayRef<mlir::Attribute> constraints,
                               ParserSession &session, llvm::SMLoc loc,
                               DeclNode *decl);
/// Whether \p decl is a method declared in a trait, whose callee is fixed
/// only once `Self` is.
bool isTraitMethodDecl(DeclNode *decl);

/// The error of a call or reference whose candidates have constraints that
/// can be neither proved nor disproved: a note per candidate and one
/// asking for evidence.
void reportLackingEvidence(ParserSession &session, llvm::SMLoc loc,
                           LocRange range, llvm::StringRef name, bool isCall,
                           bool onlyInconclusive,
                           llvm::MutableArrayRef<CandidateEntry> candidates,
                           bool allowBodyNote);

/// A note "candidate not viable: <reason>" at each candidate, in order; the
/// reasons are merged into \p diagnostic.
void attachNotViableNotes(ParserDiagnostic &diagnostic,
                          llvm::MutableArrayRef<CandidateEntry> candidates);
/// "invalid call to 'name': no candidates found".
void reportNoCandidates(ParserSession &session, llvm::SMLoc loc,
                        LocRange range, llvm::StringRef baseName);
/// "ambiguous call to 'name'" with a note at each remaining candidate.
void reportAmbiguousCall(ParserSession &session, llvm::SMLoc loc,
                         LocRange range, llvm::StringRef baseName,
                         llvm::ArrayRef<CandidateEntry> candidates);
/// The error of a call that no candidate fits: the one candidate's reason,
/// or "no matching ..." with each candidate's reason as a note. Every
/// candidate's failure is merged into it.
void reportNoMatch(ParserSession &session, llvm::SMLoc loc, LocRange range,
                   llvm::StringRef baseName, CallSyntaxKind kind,
                   llvm::MutableArrayRef<CandidateEntry> candidates);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_OVERLOADRESOLUTION_H
