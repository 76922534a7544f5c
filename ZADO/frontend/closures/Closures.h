//===- Closures.h - Nested functions and their captures ---------*- C++ -*-===//
//
// A function declared in another function's body either captures values of
// the functions around it, and becomes a closure, or captures nothing and
// lives on as a plain function of the file module.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CLOSURES_H
#define ZADO_FRONTEND_CLOSURES_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/emit/UValue.h"

#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/Support/SMLoc.h"

#include <memory>
#include <string>

namespace V::ZADO {

class ASTNode;
struct CallAliasBindings;
class DeclNode;
class ExprEmitter;
class ParserSession;
class ParserDiagnostic;
namespace LIT {
class FnOp;
class StructFieldOp;
class TraitDeclOp;
class AliasDeclOp;
} // namespace LIT

/// How a closure holds a captured value. `trivial` is never written: it
/// replaces `move` and `var` for trivially register-passable values;
/// `unspecified` only answers for a function without a default.
enum class CaptureConvention : uint8_t {
  Move = 0,
  Mut = 1,
  Var = 2,
  Read = 3,
  Ref = 4,
  Trivial = 5,
  Unspecified = 6,
};

/// One resolved capture: the value as the closure receives it, how it holds
/// it and the captured name.
struct CaptureRecord {
  UValue value;
  CaptureConvention convention = CaptureConvention::Read;
  mlir::StringAttr name;
};

/// Which member of a library trait a closure implements.
enum class ClosureMemberKind : uint8_t {
  Call = 0,
  Del = 1,
  MoveInit = 2,
  CopyInit = 3,
  None = 4,
};

/// A trait of the prelude that closures conform to, resolved on first use,
/// with the member they implement. A trait given directly (a closure trait)
/// needs no lookup.
struct PreludeTraitRef {
  llvm::StringRef traitName;
  llvm::StringRef memberName;
  ClosureMemberKind kind = ClosureMemberKind::None;
  /// The `lit.trait.decl` and its `lit.fn` member, once known.
  mlir::Operation *trait = nullptr;
  mlir::Operation *member = nullptr;

  /// The trait, looked up in the prelude when not known yet; null when the
  /// prelude has no such trait.
  LIT::TraitDeclOp getTraitDecl(ParserSession &session, llvm::SMLoc loc);
  /// The member the trait requires; null when it has none of that name.
  LIT::FnOp getMember(ParserSession &session, llvm::SMLoc loc);
  mlir::SymbolRefAttr getQualifiedSymbol(ParserSession &session,
                                         llvm::SMLoc loc);
  /// The qualified symbol printed with "::", which names the trait's
  /// conformances.
  mlir::StringAttr getQualifiedNameAttr(ParserSession &session,
                                        llvm::SMLoc loc);
  /// Reports that the trait or its member is missing: a library without it,
  /// or a session whose prelude is turned off.
  void reportMissing(ParserSession &session, llvm::SMLoc loc) const;
};

/// Builds what nested functions turn into, and the closure traits and
/// closure structs that give run-time function values their types. One per
/// session; its tables live as long as the session.
class ClosureBuilder {
public:
  explicit ClosureBuilder(ParserSession &session);
  ~ClosureBuilder();

  ParserSession &getSession() const { return session; }

  /// Moves the nested function of \p nested to the end of its file module
  /// under a fresh symbol. The enclosing parameters in \p enclosingParams
  /// become its leading parameters, and \p nested then stands for the moved
  /// function with them bound to the enclosing scope's own. The moved
  /// function's declaration, or null when it could not be moved.
  DeclNode *hoistNestedFunction(DeclNode *nested,
                                llvm::ArrayRef<ParamDeclRefAttr> enclosingParams);
  /// Reports every reference that the nested function of \p nested makes
  /// to itself, in its body or in a function hoisted out of it, as
  /// \p what (a "closure" or a "capturing function"): it stops being a
  /// function of its own, so nothing inside it can name it. Whether one was
  /// reported.
  bool reportSelfReferences(DeclNode *nested, llvm::StringRef what);

  //===--------------------------------------------------------------------===//
  // Closure traits
  //===--------------------------------------------------------------------===//

  /// A trait of the session's root module named \p name that refines
  /// \p parents and defines a closure; \p body fills it before the parents'
  /// members are inherited. Null when it cannot be set up.
  DeclNode *createSyntheticTrait(DeclNode *scope, llvm::StringRef name,
                                 llvm::MutableArrayRef<PreludeTraitRef> parents,
                                 llvm::SMLoc loc,
                                 llvm::function_ref<void(DeclNode *)> body);

  /// The closure trait of \p funcType: one per key (the function type with
  /// its outer parameters lifted and its capturing flag dropped), created
  /// in the session's root module on first use; null when it cannot be
  /// built.
  DeclNode *getOrCreateFunctionTypeTrait(llvm::SMLoc loc,
                                         FuncTypeGeneratorType funcType);
  /// A closure trait that arrived with an imported module: kept for its key
  /// unless one is known already, which is returned instead.
  DeclNode *getOrAddFunctionTypeTrait(mlir::Type key, DeclNode *imported);
  /// Adopts the closure trait \p trait of a precompiled module (a top-level
  /// `lit.trait.decl` with a `closureSignature`): moved into the session's
  /// root module with its members when the session has none for its key;
  /// the trait the session uses for that key.
  DeclNode *adoptImportedClosureTrait(mlir::Operation *trait);

  //===--------------------------------------------------------------------===//
  // Closure structs
  //===--------------------------------------------------------------------===//

  /// Whether the struct \p type conforms to the closure trait
  /// \p closureTrait through a `__call__` of its own, and makes the
  /// conformance explicit: the struct gets a conformance to the trait (with
  /// thunks where its members pass values otherwise than the trait's) and
  /// the trait joins its traits. False, with nothing added or reported,
  /// when no `__call__` of the struct serves, and for a struct with fields
  /// (a closure named by its type is called on an instance nobody
  /// initialised).
  bool checkCallConformanceStrict(mlir::Type type, DeclNode *closureTrait,
                                  llvm::SMLoc loc);
  /// The same answer as `checkCallConformanceStrict`, with nothing added to
  /// the struct: no conformance, thunk or witness.
  bool checkCallConformance(mlir::Type type, DeclNode *closureTrait,
                            llvm::SMLoc loc);

  /// The traits a closure struct of \p closureTrait conforms to, in the
  /// order its name codes them.
  LIT::TraitType getClosureStructTraits(DeclNode *closureTrait, llvm::SMLoc loc,
                                        bool copyable,
                                        LIT::TypeConvention convention);
  /// Appends to \p name one "_" and code per trait of \p traits after the
  /// first.
  void appendClosureStructNameSuffix(std::string &name, LIT::TraitType traits,
                                     llvm::SMLoc loc);
  /// The closure struct holding implementations of \p funcType's closure
  /// trait with the given capabilities, created in \p scope (a file
  /// module) on first use; null after a report.
  DeclNode *getOrCreateClosureStruct(llvm::SMLoc loc,
                                     FuncTypeGeneratorType funcType,
                                     DeclNode *scope, bool copyable,
                                     LIT::TypeConvention convention);

  //===--------------------------------------------------------------------===//
  // Captures
  //===--------------------------------------------------------------------===//

  bool hasCapture(DeclNode *fn, mlir::StringAttr name) const;
  /// Records \p record for \p fn, and for the functions between it and the
  /// declaration of the captured value.
  void recordCapture(DeclNode *fn, DeclNode *source,
                     const CaptureRecord &record);
  /// The captures of \p fn in the order they were resolved.
  llvm::SmallVector<CaptureRecord> getCaptures(DeclNode *fn) const;
  void setDefaultCaptureConvention(DeclNode *fn, CaptureConvention convention);
  CaptureConvention getDefaultCaptureConvention(DeclNode *fn) const;
  /// When \p value is a capture a closure holds as its own, adds to
  /// \p diagnostic (a refused change of it) a note saying so.
  void noteOwnedCapture(ParserDiagnostic &diagnostic, const UValue &value) const;

  /// Resolves one capture of the nested function \p fn: the declaration its
  /// body uses for \p name, created in \p declScope (else in \p fn); null
  /// after a report. IR for the captured value goes right before the
  /// nested function's op, through \p emitter.
  DeclNode *resolveCapture(DeclNode *fn, llvm::SMLoc loc, mlir::StringAttr name,
                           CaptureConvention convention, ExprEmitter &emitter,
                           DeclNode *declScope = nullptr);
  /// Captures \p name for a use in \p fn's body with the function's default
  /// convention.
  DeclNode *captureImplicitly(DeclNode *fn, mlir::StringAttr name,
                              llvm::SMLoc loc);

  //===--------------------------------------------------------------------===//
  // Closure emission
  //===--------------------------------------------------------------------===//

  /// Declares in \p fileModule the struct generator of a closure's captures
  /// and its conformances; the compile-time type of the struct at the
  /// closure's site.
  mlir::TypedAttr buildCaptureStructGenerator(
      DeclNode *fileModule, llvm::SMLoc loc,
      llvm::MutableArrayRef<PreludeTraitRef> traits, mlir::SymbolRefAttr parent,
      llvm::StringRef enclosingPath, llvm::ArrayRef<ParamDeclRefAttr> callParams,
      llvm::ArrayRef<StructDefFieldAttr> fields,
      llvm::ArrayRef<ParamDeclAttr> params,
      llvm::ArrayRef<mlir::TypedAttr> values, mlir::StringAttr sourceName,
      bool registerPassable);
  /// The closure struct named \p name in \p parent for \p closureTrait;
  /// null after a report.
  DeclNode *buildClosureStruct(DeclNode *parent, llvm::StringRef name,
                               DeclNode *closureTrait, llvm::SMLoc loc,
                               LIT::TypeConvention convention, bool copyable,
                               FuncTypeGeneratorType funcType);
  /// Makes the trivially register-passable closure struct \p structNode
  /// conform to the library's DevicePassable, with \p field its field and
  /// \p implDecl its implementation parameter; nothing is added when the
  /// trait cannot be found or has a member of a shape this does not know.
  void addDevicePassableConformance(DeclNode *structNode,
                                    LIT::StructFieldOp field,
                                    ParamDeclAttr implDecl, llvm::SMLoc loc);
  /// The function-pointer wrapper of \p funcType in \p fileModule: a
  /// trivially register-passable struct over the function ("Impl") that
  /// conforms to \p closureTrait by calling it; found again by name when it
  /// wraps the same type. Null after a report.
  DeclNode *createPtrWrapperStruct(DeclNode *fileModule, DeclNode *closureTrait,
                                   FuncTypeGeneratorType funcType,
                                   llvm::SMLoc loc);
  /// The closure type of the compile-time function value \p function (a
  /// symbol constant): its wrapper applied to it; null when it cannot be
  /// built (after a report). With \p asType, a function type the symbol's
  /// own converts to, the wrapper is that of \p asType.
  mlir::Type convertFunctionToClosure(DeclNode *scope, llvm::SMLoc loc,
                                      mlir::TypedAttr function,
                                      FuncTypeGeneratorType asType = {});
  /// Replaces the capturing nested function \p fn by a closure variable
  /// initialised from its body and captures; the variable, or null after a
  /// report (nothing created then).
  mlir::Value emitClosureInit(DeclNode *fileModule, DeclNode *fn,
                              llvm::ArrayRef<CaptureRecord> captures,
                              bool copyable,
                              llvm::ArrayRef<ParamDeclRefAttr> enclosingParams);

  struct State;

private:
  bool checkClosureCallConformance(mlir::Type type, DeclNode *closureTrait,
                                   llvm::SMLoc loc, bool record);
  /// The struct's conformance to \p closureTrait through its aliases: a
  /// `__call__` of the struct matched against the trait's, recorded (a
  /// thunk of the trait's `__call__` calling it, the conformance with the
  /// aliases' values) when \p record. Whether one matched.
  bool checkCallThroughAliases(DeclNode *structNode, DeclNode *closureTrait,
                               llvm::SMLoc loc, bool record);
  /// Declares in the struct of \p structNode the thunk of the closure trait
  /// \p trait's `__call__` \p requirement that calls \p candidate as
  /// \p bindings says, and the conformance naming it; false after a report.
  bool emitCallThunkConformance(DeclNode *structNode, LIT::TraitDeclOp trait,
                                LIT::FnOp requirement, LIT::FnOp candidate,
                                const CallAliasBindings &bindings);
  /// Records the conformance \p conformance of \p structNode to \p trait:
  /// its declaration, and the trait among the struct's.
  void recordCallConformance(DeclNode *structNode, mlir::Operation *conformance,
                             mlir::SymbolRefAttr trait);

  ParserSession &session;
  std::unique_ptr<State> state;
};

/// The register-passability of a closure after one more capture of
/// register-passability \p capture: memory-only when any capture is,
/// else unspecified when any is, else the least of them. Independent of
/// the order of the captures.
LIT::TypeConvention combineCaptureConvention(LIT::TypeConvention running,
                                             LIT::TypeConvention capture);

/// The file module declaration around \p decl (itself included), or null.
DeclNode *findFileModuleDecl(DeclNode *decl);

/// Calls \p callback with each trait of \p traits that defines a closure,
/// in the type's order; traits that do not resolve are skipped.
void forEachClosureTrait(ParserSession &session, LIT::TraitType traits,
                         llvm::function_ref<void(LIT::TraitDeclOp)> callback);
/// Whether one of the traits of \p traits defines a closure.
bool traitTypeDefinesClosure(ParserSession &session, LIT::TraitType traits);
/// Whether \p type is a closure type: a trait composition with a closure
/// trait, a struct whose conformances include one, or a reference to
/// either.
bool isClosureType(ParserSession &session, mlir::Type type);
/// The associated aliases that the closure traits of \p param's type (a
/// trait composition) bring into scope, each paired with \p param, in the
/// traits' order and then body order; nothing for other types.
void collectClosureTraitAliases(
    ParserSession &session, ParamDeclAttr param,
    llvm::SmallVectorImpl<std::pair<ParamDeclAttr, LIT::AliasDeclOp>> &out);

/// The struct type \p value bound where a function of \p declared is
/// wanted, a function type naming parameters of the declaration it belongs
/// to, whose values \p outerValues gives by name: the struct conforms to
/// \p declared's closure trait through the aliases its `__call__` gives
/// them, which must be those values, and is passed as a function value of
/// \p expected (\p declared at those values) calling its `__call__`. Null,
/// with nothing reported, when it does not conform so.
mlir::TypedAttr convertCallableStructToFunction(
    ExprEmitter &emitter, const ASTNode *node, mlir::TypedAttr value,
    FuncTypeGeneratorType declared,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> outerValues,
    GeneratorType expected);

/// The compile-time parameters of the declarations around \p fn (enclosing
/// functions and structs) that \p fn mentions anywhere, or that the types
/// of the values it captures (\p capturedTypes) mention, outermost first.
llvm::SmallVector<ParamDeclRefAttr>
collectEnclosingParamRefs(LIT::FnOp fn,
                          llvm::ArrayRef<mlir::Type> capturedTypes = {});

/// Whether \p decl, a declaration a name in \p scope found, is a run-time
/// value of a function around the innermost function of \p scope, used from
/// a nested function that would have to capture it. Such a use without a
/// capture convention is reported ("Could not infer capture convention")
/// and true is returned. When the nested function has a default capture
/// convention and \p capture is given, the value is captured instead and
/// \p capture receives the declaration the use refers to (false, unless
/// the capture failed).
bool reportUncapturedOuterValue(DeclNode *decl, DeclNode *scope,
                                llvm::StringRef name, llvm::SMLoc loc,
                                ExprEmitter &emitter,
                                DeclNode **capture = nullptr);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CLOSURES_H
