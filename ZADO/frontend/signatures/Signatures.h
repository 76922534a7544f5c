//===- Signatures.h - Resolved parameter lists and signatures ---*- C++ -*-===//
//
// What a declaration's header becomes once its type expressions are
// evaluated: the compile-time parameter list as parameter declarations with
// passing kinds, defaults and constraints, and the run-time signature as
// value types, conventions and the types the function receives, with the
// synthesized error and result slots. The function type and its generator
// are built from these records, so a function declaration and a function
// type expression written alike get the same type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SIGNATURES_H
#define ZADO_FRONTEND_SIGNATURES_H

#include "ZADO/dialects/lit/LITSpecialFns.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/BuiltinTypes.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

namespace V::ZADO {

class DeclNode;
class ExprEmitter;
struct Decorator;
class ParserSession;
namespace LIT {
class StructDeclOp;
} // namespace LIT

/// A compile-time parameter list with every entry resolved; the lists run
/// in parallel, one element per parameter.
struct ResolvedParamList {
  DeclNode *decl = nullptr;
  ParserSession *session = nullptr;
  llvm::SmallVector<ParamDeclAttr, 6> paramDecls;
  llvm::SmallVector<mlir::StringAttr, 6> names;
  llvm::SmallVector<uint32_t, 12> passingKinds;
  llvm::SmallVector<VariadicKind, 12> variadicKinds;
  llvm::SmallVector<llvm::SMLoc, 6> locations;
  llvm::SmallVector<mlir::TypedAttr, 3> defaults;
  /// Constraints the emitter recorded while it evaluated the signature's
  /// types, each with where it arose.
  llvm::SmallVector<std::pair<mlir::Attribute, llvm::SMLoc>, 3> bindings;
  llvm::SmallVector<llvm::SmallVector<ConstraintAttr>, 1> constraintLists;
  llvm::SmallVector<ConstraintAttr, 6> bodyConstraints;
  llvm::SmallVector<WhereClause, 3> whereClauses;
  /// Every entry resolved without error; the lists mean nothing otherwise.
  bool isValid = false;

  /// The pog list of a valid list.
  PogListAttr getPogList() const;
  /// Appends a compiler-made parameter passed as `implicit` and answers a
  /// reference to it.
  mlir::TypedAttr addImplicitParam(llvm::SMLoc loc, llvm::StringRef name,
                                   mlir::Type type);
};

/// Resolves \p syntax into \p list for the declaration scope \p decl, which
/// receives one node per parameter. Every entry is resolved and reported;
/// the caller tests `isValid`.
void resolveParamList(ResolvedParamList &list, ParamListSyntax &syntax,
                      DeclNode *decl);

/// The proposition \p expr states, emitted in \p emitter as a compile-time
/// boolean (a `Bool` reduced to the boolean it holds) and normalised; null
/// after a report at \p loc or at the expression.
mlir::TypedAttr emitConstraintProposition(ExprEmitter &emitter,
                                          const ASTNode *expr, llvm::SMLoc loc);
/// The constraint a `where` clause states, evaluated in \p scope, whose
/// code may then assume it; null after a report.
ConstraintAttr emitConstraintClause(const WhereClause &clause, DeclNode *scope);
/// The trailing `where` clauses of \p list as its body constraints; then
/// every binding the list's types recorded is proven from the constraints
/// the declaration states, and reported when it cannot be.
void resolveSignatureConstraints(ResolvedParamList &list);

/// The default of entry \p index of \p entries (of type \p type), the
/// placeholder of an optional variadic entry, or null when it has none.
/// \p forParams chooses the word "parameter" over "argument".
mlir::TypedAttr resolveParamDefault(llvm::MutableArrayRef<ParamSyntax> entries,
                                    unsigned index, mlir::Type type,
                                    ExprEmitter &emitter, bool forParams);

/// \p type with the compile-time values it leaves open (parameters of a
/// struct named without them, inputs of a generator when
/// \p expandGenerators, unbound capture origins of a function type) bound
/// to new parameters of \p list named after \p name. In \p implicitMode
/// (argument types) they are appended as `implicit`; otherwise they are
/// `inferred`, placed after the leading inferred parameters, and may only
/// depend on inferred parameters. Null after a report.
mlir::Type hoistGeneratorParams(mlir::StringAttr name, mlir::Type type,
                                ResolvedParamList &list, bool implicitMode,
                                llvm::SMLoc loc, bool expandGenerators);

/// The type of a variadic compile-time parameter `*xs: T`: the prelude's
/// `ParameterList` of values of type T, or `TypeList` of types conforming
/// to T; null after a report, the error type when nothing fits.
mlir::Type resolveVariadicParamType(ParamSyntax &entry, ExprEmitter &emitter,
                                    ResolvedParamList &params);
/// The type of a `*args: T` argument: the prelude's `VariadicList` over the
/// element type \p entry names; null after a report.
mlir::Type resolveVariadicListType(ParamSyntax &entry, ExprEmitter &emitter,
                                   ResolvedParamList &params);
/// The type of a `*args: Ts` argument over a type list: the prelude's
/// `VariadicPack`; null after a report.
mlir::Type resolveVariadicPackType(ParamSyntax &entry, ExprEmitter &emitter,
                                   ResolvedParamList &params);
/// The type of a `**kwargs: T` argument: `OwnedKwargsDict` of
/// std.collections over \p valueType; null after a report, which marks
/// \p entry.
mlir::Type resolveKwargsDictType(ParamSyntax &entry, mlir::Type valueType,
                                 ExprEmitter &emitter);

/// Records `@deprecated`, `@unavailable`, `@stable` and `@doc_hidden` on
/// \p node's operation and offers every other decorator to \p hook. What
/// neither consumes is reported when \p reportUnsupported, else answered
/// for the declaration's later steps.
llvm::SmallVector<Decorator, 6>
applyCommonDecorators(DeclNode *node, llvm::ArrayRef<Decorator> decorators,
                      llvm::function_ref<bool(const Decorator &)> hook,
                      bool reportUnsupported);

/// Evaluates the decorators of \p node's header that no earlier step took
/// and \p hook does not consume: each must name or call one of the
/// compiler's decorator functions; their values are stored on the
/// declaration.
void applyCompilerDecorators(DeclNode *node,
                             llvm::ArrayRef<const ASTNode *> decorators,
                             llvm::function_ref<bool(const ASTNode *)> hook);

/// Applies a decorator of a struct's header in the struct's parameter
/// \p scope: `@__nonmaterializable(T)` and `@align(n)`; the removed
/// `@register_passable` spellings are reported and left for the body.
/// False when the decorator is not consumed.
bool applyStructSignatureDecorator(LIT::StructDeclOp structOp,
                                   DeclNode *scope,
                                   const Decorator &decorator);

/// Whether \p owner or a declaration enclosing it declares a parameter
/// \p name.
bool isDeclaredByEnclosingDecl(DeclNode *owner, mlir::StringAttr name);

/// A function signature with every argument resolved.
struct ResolvedSignature {
  ResolvedParamList *params = nullptr;
  SignatureSyntax *syntax = nullptr;
  const LIT::SpecialFnInfo *special = nullptr;
  /// The struct, trait or extension type a method's `self` has; null for
  /// free functions.
  mlir::Type selfType;
  /// One per argument, synthesized slots included: the type as written,
  /// the default, and the type the function receives.
  llvm::SmallVector<mlir::Type, 4> valueTypes;
  llvm::SmallVector<mlir::TypedAttr, 4> defaults;
  llvm::SmallVector<mlir::Type, 4> passedTypes;
  mlir::Type sourceResultType;
  /// The origin declarations of arguments passed by reference.
  llvm::SmallVector<ParamDeclAttr, 2> implicitOrigins;
  mlir::Type mlirResultType;
  mlir::TypedAttr functionOrigins;
  bool nestedOriginCheckingDisabled = false;

  const LIT::SpecialFnInfo &getSpecial() const;
  /// Turns the method into an ordinary one, so that no later special check
  /// fires for it.
  void resetSpecial();
  /// Written arguments, without the synthesized error and result slots.
  unsigned getNumWrittenArgs() const;

  /// The builtin type of the function: passed types to the MLIR result.
  mlir::FunctionType getFunctionType() const;
  /// The function-type generator; null after a report. The builtin type it
  /// is made of goes to \p functionType when one is given.
  FuncTypeGeneratorType
  buildFuncTypeGenerator(mlir::FunctionType *functionType = nullptr) const;
};

/// Resolves \p syntax against \p params. \p fn and \p name are those of a
/// declared function (null for a function type expression), whose entry
/// block receives the arguments; \p origins is the function-origins
/// expression of a type expression. Failures are reported and leave a
/// substitute in place.
void resolveSignature(ResolvedSignature &signature, ResolvedParamList &params,
                      SignatureSyntax &syntax, const ASTNode *origins,
                      DeclNode *fn, mlir::StringAttr name);

/// The checks of special methods that need the whole signature and the
/// decorators; stores the method's role on the function op.
void checkSpecialMethodSignature(ResolvedSignature &signature, DeclNode *fn,
                                 mlir::StringAttr name);

/// What the decorators of a function see and change while its signature
/// resolves.
struct FunctionDecoratorContext {
  ParserSession *session = nullptr;
  DeclNode *fn = nullptr;
  /// The `lit.fn` operation.
  mlir::Operation *op = nullptr;
  mlir::StringAttr name;
  ResolvedSignature *signature = nullptr;
  /// The scope the signature's names are declared in.
  DeclNode *signatureScope = nullptr;
  /// `@__llvm_arg_metadata`: one key/value list per written argument, all
  /// empty until a decorator names one.
  llvm::SmallVector<mlir::ArrayAttr> argMetadata;
  /// `@__llvm_metadata`: keys and values, in pairs.
  llvm::SmallVector<mlir::Attribute> metadata;
};

/// Applies \p decorator when it is one of the function decorators; false
/// when it is not (it is then left to the body).
bool dispatchFnDecorator(FunctionDecoratorContext &context,
                         const Decorator &decorator);
/// Completes what depends on several decorators together.
void finishFnDecorators(FunctionDecoratorContext &context);

/// 2 trivially register-passable, 1 register-passable, 0 memory-only.
unsigned getRegisterPassableKind(mlir::Type type, llvm::SMLoc loc,
                                 ParserSession &session);

/// Field \p name of the compile-time struct value \p value, folded when the
/// value is known; null when its type is no struct with such a field.
mlir::TypedAttr lookupStructFieldValue(mlir::TypedAttr value,
                                       llvm::StringRef name, llvm::SMLoc loc,
                                       ParserSession &session);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SIGNATURES_H
