//===- SignatureSyntax.h - Parameter lists, effects and results -*- C++ -*-===//
//
// The syntax of signatures, shared by `def` headers, function-type
// expressions and lambdas: compile-time parameter lists in brackets, argument
// lists in parentheses with their markers (`/`, `*`, `//`, `**`), effects,
// capture lists and results. These parsers only record what was written;
// resolving it into types is the declaration resolver's work.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_SIGNATURESYNTAX_H
#define ZADO_FRONTEND_SIGNATURESYNTAX_H

#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/frontend/parse/Lexer.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/Support/LogicalResult.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/ADT/SmallVector.h"

namespace V::ZADO {

class ASTNode;
class Parser;
enum class VariadicKind : uint32_t;

/// How an argument is passed, as written.
enum class ParamConvention : uint32_t {
  Unspec = 0,
  Mut = 1,
  Var = 2,
  Read = 3,
  Ref = 4,
  Out = 5,
  Deinit = 6,
  RefResult = 7,
};

/// Whether an entry may be passed by position, by keyword, or is inferred.
enum class KwArgHandling : uint32_t {
  Inferred = 0,
  PositionalOnly = 1,
  PositionalOrKeyword = 2,
  KeywordOnly = 3,
};

enum class ParamListKind : uint32_t {
  /// The compile-time list of a declaration.
  DeclParams = 0,
  /// The arguments of a `def` or a parenthesised lambda.
  DefArgs = 1,
  FnTypeArgs = 2,
  FnTypeParams = 3,
  /// Lambda arguments without parentheses.
  LambdaArgs = 4,
};

/// No convention assigned yet (`implicitConvention`, `elementConvention`).
constexpr uint32_t kNoArgConvention = 128;

struct WhereClause {
  llvm::SMLoc loc;
  ASTNode *expr;
};

/// One parameter, argument or result as written.
struct ParamSyntax {
  llvm::SMLoc loc;
  Token startToken;
  ParamConvention convention = ParamConvention::Unspec;
  uint32_t implicitConvention = kNoArgConvention;
  uint32_t elementConvention = kNoArgConvention;
  VariadicKind vararg{};
  /// Empty for an unnamed entry.
  mlir::StringAttr name;
  ASTNode *typeExpr = nullptr;
  ASTNode *initExpr = nullptr;
  ASTNode *refOriginExpr = nullptr;
  /// `where` clauses written inside the entry; in the session's arena.
  llvm::ArrayRef<WhereClause> whereClauses;
  bool hasError = false;
  KwArgHandling kwArgHandling = KwArgHandling::PositionalOrKeyword;
};

/// A bracketed compile-time list and the signature's trailing `where`s.
struct ParamListSyntax {
  llvm::SmallVector<ParamSyntax, 4> entries;
  llvm::SmallVector<WhereClause, 3> whereClauses;
};

/// The runtime half of a signature: arguments, effects and result.
struct SignatureSyntax {
  SignatureSyntax();

  llvm::SmallVector<ParamSyntax, 1> args;
  /// The `out` argument, or the result written after `->`.
  ParamSyntax result;
  /// The function type's flags the signature writes.
  FuncTypeFlags effects = FuncTypeFlags::None;
  bool isThin = false;
  bool hasAbi = false;
  ASTNode *raisesTypeExpr = nullptr;
};

/// The capture list in braces of a nested function.
struct CaptureListSyntax {
  struct Capture {
    llvm::SMLoc loc;
    /// 0 moved (`^`), 1 `mut`, 2 `var`, 3 read, 4 `ref`.
    uint8_t convention;
    llvm::StringRef name;
  };
  llvm::SmallVector<Capture, 1> captures;
  bool hasCaptureList = false;
  uint8_t defaultConvention = 0;
  bool hasDefaultConvention = false;
};

/// An optional `[` list `]`.
mlir::LogicalResult parseParamList(ParamListSyntax &list, Parser &parser,
                                   ParamListKind kind, bool trailingWhereAllowed);
/// `where` clauses after a signature.
mlir::LogicalResult parseTrailingWhereClauses(ParamListSyntax &list,
                                              Parser &parser);
/// The argument list (in parentheses unless \p kind is LambdaArgs) and the
/// effects after it.
mlir::LogicalResult parseArgsAndEffects(SignatureSyntax &signature,
                                        Parser &parser, ParamListKind kind);
/// An optional `->` result.
mlir::LogicalResult parseResult(SignatureSyntax &signature, Parser &parser);
mlir::LogicalResult parseCaptureList(CaptureListSyntax &captures,
                                     Parser &parser);
/// The entries of one list up to its terminator; the `out` argument goes to
/// \p resultSlot.
mlir::LogicalResult parseParamOrArgList(Parser &parser,
                                        llvm::SmallVectorImpl<ParamSyntax> &out,
                                        ParamSyntax *resultSlot,
                                        ParamListKind kind,
                                        bool trailingWhereAllowed);
/// One entry, or a marker: 0 none, 1 `//`, 2 `/`, 3 `*`.
mlir::LogicalResult parseParamEntry(ParamSyntax &entry, Parser &parser,
                                    unsigned &marker, ParamListKind kind,
                                    bool trailingWhereAllowed);
/// abi, thin, where, raises, escaping, capturing, register_passable.
bool isEffectKeyword(llvm::StringRef text);

llvm::StringRef getParamConventionName(ParamConvention convention);
llvm::StringRef getKwArgHandlingName(KwArgHandling handling);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_SIGNATURESYNTAX_H
