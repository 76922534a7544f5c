//===- SignatureText.h - Declarations printed as source lines ---*- C++ -*-===//
//
// Diagnostics and documentation show declarations as one line of source
// (`def name[T: AnyType](x: T) -> T`) while the declarations only keep the
// compiled form: parameter declarations, pog lists, a function type with
// positional parameter references and argument conventions. The entries
// here hold the pieces of text of each shown parameter and argument; the
// line printers join them with the markers of the source syntax.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SIGNATURETEXT_H
#define ZADO_FRONTEND_SIGNATURETEXT_H

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/ADT/SmallVector.h"

#include <optional>
#include <string>

namespace llvm {
class raw_ostream;
} // namespace llvm

namespace V::ZADO {

class DeclNode;
class ParserSession;

/// \p type (or \p value) with what \p binder has bound so far substituted,
/// through a fresh binder: a binder memoises, and a parameter bound later
/// must not meet a result memoised while it was still open.
mlir::Type substituteBoundSoFar(ParamBinder &binder, mlir::Type type);
mlir::TypedAttr substituteBoundSoFar(ParamBinder &binder,
                                     mlir::TypedAttr value);

/// An argument convention as written in source.
enum class SourceConvention : uint32_t {
  Read = 0,
  Deinit = 1,
  Mut = 2,
  Var = 3,
  Ref = 4,
  Out = 5,
};

/// "read", "deinit", "mut", "var", "ref" or "out".
llvm::StringRef stringifySourceConvention(SourceConvention convention);
/// `*name`, `**name` or `name` by the variadic kind.
std::string makeVariadicNameTwine(llvm::StringRef name, VariadicKind kind);

/// A compile-time parameter prepared for source text.
struct ParamTextEntry {
  llvm::StringRef name;
  std::string typeText;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  /// " where ..." of the parameter's own constraints not folded into a
  /// type.
  std::string whereText;

  void print(ParserSession &session, llvm::raw_ostream &os) const;
};

/// A run-time argument prepared for source text.
struct ArgTextEntry {
  llvm::StringRef name;
  /// "[origin] " of a reference argument; empty otherwise.
  std::string originText;
  std::string typeText;
  PassingKind passingKind = PassingKind::pos_or_kw;
  VariadicKind variadicKind = VariadicKind::not_vararg;
  mlir::TypedAttr defaultValue;
  SourceConvention convention = SourceConvention::Read;
  bool isSelf = false;

  void print(ParserSession &session, llvm::raw_ostream &os) const;
};

/// Entries of the shown parameters of \p paramTypes, in order. Every
/// parameter, shown or not, is bound in the answered binder to a reference
/// of its name, so that later types print it by name.
ParamBinder
collectParamTextEntries(ParserSession &session,
                        llvm::ArrayRef<mlir::Type> paramTypes,
                        PogListAttr pogs,
                        llvm::SmallVectorImpl<ParamTextEntry> &entries,
                        mlir::Type selfType, bool isMethod);

/// Entries of the shown arguments of \p generator's function type, whose
/// run-time inputs are \p inputs. \p isConstructor, when given and true,
/// makes the `out` argument the one marked as self.
void collectArgTextEntries(ParserSession &session, GeneratorType generator,
                           llvm::ArrayRef<mlir::Type> inputs,
                           mlir::Type selfType, bool isMethod,
                           ParamBinder &binder,
                           llvm::function_ref<bool()> isConstructor,
                           llvm::SmallVectorImpl<ArgTextEntry> &entries);

/// The text of one entry's type; \p convention is absent for parameters.
std::string printEntryType(ParserSession &session, mlir::Type type,
                           VariadicKind variadic, mlir::Type selfType,
                           bool isMethod,
                           std::optional<uint32_t> convention);

/// The " where " text of \p constraints; a `conforms_to(T, ...)` naming an
/// entry of \p entries is folded into that entry's type instead.
std::string printConstraintText(llvm::ArrayRef<ConstraintAttr> constraints,
                                ParamBinder *binder, ParserSession &session,
                                llvm::MutableArrayRef<ParamTextEntry> entries);

/// "[origin, address space] " of a reference type, or the empty text. An
/// origin the compiler added as an implicit parameter of \p generator is
/// left out unless \p alwaysPrintOrigin.
std::string printRefSpecifierText(ParserSession &session, mlir::Type refType,
                                  GeneratorType generator,
                                  bool alwaysPrintOrigin);
std::string printOriginText(ParserSession &session, mlir::TypedAttr origin,
                            GeneratorType generator, bool alwaysPrintOrigin);

/// \p text with the bracketed elements that only name members of the
/// argument \p name (`x.dtype`) removed, and brackets left empty dropped.
std::string stripArgSelfRefs(llvm::StringRef text, llvm::StringRef name);

/// Where each entry's text lies in a printed line: (begin, end) byte
/// offsets packed as begin | end << 32.
struct SignatureTextRanges {
  llvm::SmallVectorImpl<uint64_t> *paramRanges = nullptr;
  llvm::SmallVectorImpl<uint64_t> *argRanges = nullptr;
  /// Receives the offset just after the argument list's ')'.
  uint32_t *argsEnd = nullptr;
};

/// A list in parentheses or brackets, with the markers between groups of
/// passing kinds: "//" after inferred entries, "/" after positional ones,
/// "*" before keyword ones (unless a starred variadic entry, \p isStarred,
/// already began them), "?" before implicit ones.
void printEntryList(size_t count,
                    llvm::function_ref<PassingKind(size_t)> kindOf,
                    llvm::function_ref<void(size_t)> printEntry,
                    bool parentheses, bool firstIsSelf, std::string &text,
                    llvm::raw_ostream &os,
                    llvm::SmallVectorImpl<uint64_t> *ranges,
                    llvm::function_ref<bool(size_t)> isStarred = {});

/// `def name[params](args) -> result` and \p suffix. With
/// \p putOutArgFirst a trailing `out` argument is printed first.
void printFunctionSignature(llvm::StringRef name,
                            llvm::SmallVectorImpl<ArgTextEntry> &args,
                            llvm::ArrayRef<ParamTextEntry> params,
                            bool putOutArgFirst, llvm::StringRef resultText,
                            llvm::StringRef suffix, bool firstIsSelf,
                            ParserSession &session, std::string &text,
                            const SignatureTextRanges *ranges = nullptr);
/// `struct name[params]` and \p suffix.
void printStructSignature(llvm::StringRef name,
                          llvm::ArrayRef<ParamTextEntry> params,
                          llvm::StringRef suffix, ParserSession &session,
                          std::string &text,
                          llvm::SmallVectorImpl<uint64_t> *paramRanges =
                              nullptr);
/// `name[params]: type` and \p suffix, for a parametric comptime member.
void printAliasSignature(llvm::StringRef name, llvm::StringRef typeText,
                         llvm::ArrayRef<ParamTextEntry> params,
                         llvm::StringRef suffix, ParserSession &session,
                         std::string &text,
                         llvm::SmallVectorImpl<uint64_t> *paramRanges =
                             nullptr);

//===----------------------------------------------------------------------===//
// Declaration summaries
//===----------------------------------------------------------------------===//

/// The one-line source form of a function, struct, parametric comptime
/// member or trait declaration; empty for anything else. \p ranges, for a
/// function, receives where its pieces lie.
std::string printDeclSummary(mlir::Operation *op, ParserSession &session,
                             DeclNode *node,
                             const SignatureTextRanges *ranges = nullptr);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SIGNATURETEXT_H
