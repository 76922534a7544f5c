//===- ClosureSynthesis.h - Helpers shared by the closure code --*- C++ -*-===//
//
// What the files that synthesise closure traits, closure structs and
// closures share: the builder's tables and the small helpers over traits
// and signatures. Internal to the front end.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CLOSURESYNTHESIS_H
#define ZADO_FRONTEND_CLOSURESYNTHESIS_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/frontend/closures/Closures.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"

#include <optional>

namespace llvm {
class raw_ostream;
} // namespace llvm
namespace mlir {
class OpBuilder;
} // namespace mlir

namespace V::ZADO {

struct ClosureBuilder::State {
  PreludeTraitRef any{"AnyType", "", ClosureMemberKind::None, {}, {}};
  PreludeTraitRef movable{"Movable", "__init__", ClosureMemberKind::MoveInit,
                          {}, {}};
  PreludeTraitRef deletable{"ImplicitlyDeletable", "__del__",
                            ClosureMemberKind::Del, {}, {}};
  PreludeTraitRef registerPassable{"RegisterPassable", "",
                                   ClosureMemberKind::None, {}, {}};
  PreludeTraitRef trivialRegisterPassable{"TrivialRegisterPassable", "",
                                          ClosureMemberKind::None, {}, {}};
  PreludeTraitRef copyable{"Copyable", "__init__", ClosureMemberKind::CopyInit,
                           {}, {}};
  PreludeTraitRef implicitlyCopyable{"ImplicitlyCopyable", "",
                                     ClosureMemberKind::None, {}, {}};

  /// Closure traits by key; null answers are kept, so a key that failed
  /// once is not retried.
  llvm::DenseMap<mlir::Type, DeclNode *> traitsByKey;
  /// Names given to closure traits, so that two keys never share one.
  llvm::SmallVector<std::string> traitNames;
  /// The codes of closure struct names, built on first use.
  std::optional<llvm::DenseMap<mlir::Attribute, unsigned>> traitCodes;
  /// Closure structs by (trait composition, scope).
  llvm::DenseMap<std::pair<mlir::Type, DeclNode *>, DeclNode *> closureStructs;
  /// Per nested function, its captures in resolution order.
  llvm::DenseMap<DeclNode *, llvm::MapVector<mlir::StringAttr, CaptureRecord>>
      captures;
  llvm::DenseMap<DeclNode *, CaptureConvention> defaultConventions;
  /// The values closures hold as their own (captured by 'var' or moved
  /// in), with the name and place of the capture.
  llvm::DenseMap<mlir::Value, std::pair<mlir::StringAttr, llvm::SMLoc>>
      ownedCaptures;
  /// Per nested function, the functions hoisted out of its body (at any
  /// depth), which may still name it.
  llvm::DenseMap<DeclNode *, llvm::SmallVector<DeclNode *, 2>> hoistedWithin;
  /// (struct, closure trait) pairs whose `__call__` conformance failed, so
  /// that it is not checked again.
  llvm::DenseSet<std::pair<mlir::Operation *, mlir::Operation *>>
      refusedCallConformances;
};

/// A closure trait's key: the function type with the outer parameters it
/// names lifted into its own list and only the flags that change calls
/// kept, and the number of lifted parameters.
struct FunctionTypeTraitKey {
  FuncTypeGeneratorType type;
  uint32_t liftedCount = 0;
};
FunctionTypeTraitKey getFunctionTypeTraitKey(FuncTypeGeneratorType funcType);

/// The source text of a function type: "def", its parameters in brackets
/// (", #" after parameter \p marker when it is at least 1), its arguments,
/// effects and result.
void printFunctionTypeSignature(llvm::raw_ostream &os,
                                FuncTypeGeneratorType generator,
                                ParserSession *session, unsigned marker);

/// The member of \p trait whose source name is \p name, its own before an
/// inherited one; null when there is none.
LIT::FnOp findTraitMember(LIT::TraitDeclOp trait, llvm::StringRef name);
/// The qualified symbol of a trait printed with "::", which names the
/// conformances to it.
mlir::StringAttr getTraitNameAttr(mlir::Operation *trait);
DebugInfo::SourceNameAttr makePlainSourceName(mlir::StringAttr name);

/// Declares in the struct of \p structNode the method implementing
/// \p requirement with `Self` bound to the struct, named \p name (the
/// requirement's source name when null), its body empty; null when it
/// cannot be declared.
LIT::FnOp createConformingMethod(ParserSession &session, LIT::FnOp requirement,
                                 DeclNode *structNode, mlir::StringAttr name,
                                 InlineLevel inlineLevel);
/// A resolved struct named \p name at the end of \p parent's body, over the
/// positional parameters \p params; null when its signature does not build.
DeclNode *createSyntheticStructDecl(ParserSession &session, DeclNode *parent,
                                    llvm::StringRef name,
                                    llvm::ArrayRef<ParamDeclAttr> params,
                                    llvm::SMLoc loc);
/// A `Bool` alias \p name of value \p value in the struct, listed in its
/// conformance to \p trait (which must exist).
void defineTrivialityAlias(ParserSession &session, DeclNode *structNode,
                           LIT::TraitDeclOp trait, llvm::StringRef name,
                           bool value);
/// Adds to the struct of \p structNode a conformance to \p trait holding
/// \p witnesses.
void addStructConformance(
    ParserSession &session, DeclNode *structNode, LIT::TraitDeclOp trait,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> witnesses);
/// Ends \p method with a call of \p callee on \p operands whose result it
/// returns (retyped to the method's result when they differ).
void emitForwardingBody(ParserSession &session, LIT::FnOp method,
                        mlir::TypedAttr callee,
                        llvm::ArrayRef<mlir::Value> operands);

/// The traits a closure struct of the closure trait \p trait (whose
/// `__call__` is \p call) conforms to, in the order its members and
/// conformances are made: the closure trait, Movable, ImplicitlyDeletable,
/// AnyType, then the copy traits when \p copyable and the register traits
/// \p convention allows.
llvm::SmallVector<PreludeTraitRef>
listClosureStructTraits(ClosureBuilder::State &state, LIT::TraitDeclOp trait,
                       LIT::FnOp call, bool copyable,
                       LIT::TypeConvention convention);

/// The associated aliases a closure trait declares itself (not those it
/// inherits), each name once, in body order.
llvm::SmallVector<LIT::AliasDeclOp, 2>
getOwnAliasDecls(LIT::TraitDeclOp trait);

/// The function value a witness or `moveInit`/`copyInit` records for a
/// method of a synthesised struct.
SymbolConstantAttr makeMethodValue(LIT::FnOp fn);

/// \p callee bound to \p method's own compile-time parameters (those before
/// its implicit origins), so that the method calls it for the values it is
/// instantiated with; \p callee itself when the method has none, null when
/// the binding fails.
mlir::TypedAttr bindToOwnParams(ParserSession &session, LIT::FnOp method,
                                mlir::TypedAttr callee);

/// Declares, at \p builder's position in \p structNode's body, one alias
/// per (name, value) of \p aliases.
void declareStructAliases(
    ParserSession &session, DeclNode *structNode, mlir::OpBuilder &builder,
    llvm::ArrayRef<std::pair<mlir::StringAttr, mlir::TypedAttr>> aliases,
    llvm::SMLoc loc);

/// One argument of a synthesised `__init__`.
struct SyntheticInitArg {
  llvm::StringRef name;
  mlir::Type type;
  ArgConvention convention;
  PassingKind kind;
};
/// Declares at the end of \p structNode's body an `__init__` over \p args,
/// its body empty; (null, null) when nothing was declared.
std::pair<LIT::FnOp, DeclNode *>
declareSyntheticInit(ParserSession &session, DeclNode *structNode,
                     llvm::ArrayRef<SyntheticInitArg> args, llvm::SMLoc loc,
                     InlineLevel inlineLevel);

/// What matching a struct's `__call__` against a closure trait's
/// requirement through the trait's aliases needs to know of both.
struct CallAliasContext {
  /// How many leading compile-time parameters of the struct's `__call__`
  /// stand for the struct's own aliases, and those aliases' values.
  unsigned structAliasCount = 0;
  llvm::SmallVector<mlir::TypedAttr> structAliasValues;
  /// The requirement's compile-time parameters (its implicit origins
  /// aside), whose leading ones stand for the trait's aliases, one each,
  /// in the order of \c traitAliasNames.
  llvm::SmallVector<ParamDeclAttr> requirementParams;
  llvm::SmallVector<mlir::StringAttr> traitAliasNames;
  /// The struct's own parameters, which alias values may name.
  llvm::SmallVector<mlir::StringAttr> structParamNames;
};

/// What the match found: each trait alias's value, in trait order; the
/// values the struct's `__call__` is bound to when the thunk calls it; the
/// requirement's parameters by name with the values the thunk sees them
/// at; and whether the struct's method returns directly what the
/// requirement writes to a result slot.
struct CallAliasBindings {
  llvm::SmallVector<std::pair<mlir::StringAttr, mlir::TypedAttr>> aliases;
  llvm::SmallVector<mlir::TypedAttr> paramValues;
  llvm::DenseMap<mlir::StringAttr, mlir::TypedAttr> substitution;
  bool resultIntoSlot = false;
};

/// Whether \p candidate, a `__call__` of a struct, implements \p expected
/// (a closure trait's `__call__` with `Self` bound to the struct) once the
/// trait's aliases take the values its signature gives them; fills \p out.
/// An alias value naming a parameter of \p candidate that is neither the
/// struct's nor one of its aliases is reported at \p loc; every other
/// mismatch is silent.
bool matchCallThroughConformanceAliases(LIT::FnOp candidate,
                                        GeneratorType expected,
                                        const CallAliasContext &context,
                                        ParserSession &session,
                                        llvm::SMLoc loc,
                                        CallAliasBindings &out);

/// Origin parameters in order of first use, each with whether some use may
/// write through it.
using OriginParamUses = llvm::MapVector<mlir::StringAttr, bool>;
/// Adds to \p uses the origin parameters that \p root names as origins
/// (not those only inside a union of origins): a use is mutable unless the
/// origin, casts included, is known to be immutable.
void collectOriginParamUses(mlir::Attribute root, OriginParamUses &uses);
/// \p value with every origin that, casts removed, names a parameter of
/// \p demoted turned into the plain reference to that parameter as an
/// immutable origin.
mlir::TypedAttr
makeCapturedOriginsImmutable(mlir::TypedAttr value,
                             const llvm::DenseSet<mlir::StringAttr> &demoted);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_CLOSURESYNTHESIS_H
