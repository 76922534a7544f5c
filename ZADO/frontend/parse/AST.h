//===- AST.h - Syntax-tree expression nodes ---------------------*- C++ -*-===//
//
// The expression parser builds these nodes and the expression emitter lowers
// them. Nodes and the arrays they hold live in the session's arena for the
// whole session and are never freed one by one, so they own nothing that
// needs a destructor: texts and positions point into the source buffer.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_AST_H
#define ZADO_FRONTEND_AST_H

#include "ZADO/dialects/zado/ZADOEnums.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/support/diagnostics/SourceDiagnostic.h"

#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/ADT/ArrayRef.h"
#include "llvm/Support/Casting.h"

namespace mlir {
class raw_indented_ostream;
} // namespace mlir

namespace V::ZADO {

struct ParamSyntax;

enum class ExprKind : uint32_t {
  Synthetic,
  IntLiteral,
  FloatLiteral,
  BoolLiteral,
  SelfLiteral,
  StringLiteral,
  TStringLiteral,
  NoneLiteral,
  DiscardLiteral,
  EllipsisLiteral,
  DeclRef,
  AttributeRef,
  Paren,
  Tuple,
  SliceLiteral,
  ListLiteral,
  DictLiteral,
  SetInitLiteral,
  ListComprehension,
  SetComprehension,
  DictComprehension,
  Call,
  Subscript,
  SubscriptArrow,
  ChainedCmp,
  FunctionType,
  GetMValueAsLitRef,
  GetLitRefAsMValue,
  GetAddressAsUninitLValue,
  GetAddressAsOwned,
  OriginOf,
  TypeOf,
  ConformsTo,
  FunctionsInModule,
  GetCurrentFunctionName,
  StructFieldRef,
  IsRunInComptimeInterpreter,
  Neg,
  Pos,
  Invert,
  Unpack,
  BoolNot,
  Await,
  Transfer,
  VarPat,
  RefPat,
  Comptime,
  Add,
  Sub,
  Mul,
  MatMul,
  TrueDiv,
  FloorDiv,
  Mod,
  BoolOr,
  BoolAnd,
  CmpIn,
  CmpNotIn,
  CmpIs,
  CmpIsNot,
  CmpLT,
  CmpLE,
  CmpGT,
  CmpGE,
  CmpNE,
  CmpEQ,
  Or,
  Xor,
  And,
  LShift,
  RShift,
  Pow,
  Walrus,
  TypePattern,
  Assign,
  IAdd,
  ISub,
  IMul,
  IMatMul,
  ITrueDiv,
  IFloorDiv,
  IMod,
  IAnd,
  IOr,
  IXor,
  ILShift,
  IRShift,
  IPow,
  IfElse,
  Invalid,
};

/// The name of a kind, as dumps print it.
llvm::StringRef getExprKindName(ExprKind kind);

class ASTNode {
public:
  ExprKind getKind() const { return kind; }

  virtual ~ASTNode() = default;
  virtual llvm::SMLoc getLoc() const = 0;
  virtual LocRange getSourceRange() const = 0;
  /// Writes the node and everything below it, leaving the stream's
  /// indentation as it found it.
  virtual void dump(mlir::raw_indented_ostream &os) const = 0;

  llvm::SMLoc getStartLoc() const { return getSourceRange().getBegin(); }
  llvm::SMLoc getEndLoc() const { return getSourceRange().getEnd(); }
  /// The dump as text.
  std::string dumpToString() const;

protected:
  explicit ASTNode(ExprKind kind) : kind(kind) {}

private:
  ExprKind kind;
};

/// Follows parentheses down to the expression inside them.
const ASTNode *stripParens(const ASTNode *node);
/// The node is `()`.
bool isEmptyTupleExpr(const ASTNode *node);

//===----------------------------------------------------------------------===//
// Records held by nodes
//===----------------------------------------------------------------------===//

enum class PassKind : uint32_t {
  Positional = 0,
  Keyword = 1,
  Star = 2,
  StarStar = 3,
};

/// One argument of a call or subscript.
struct CallArgument {
  /// For «*x» the whole Unpack node, for «**x» the operand, for «name = x»
  /// the value.
  ASTNode *expr = nullptr;
  /// The start of the argument's first token.
  llvm::SMLoc loc;
  PassKind passKind = PassKind::Positional;
  /// The keyword of a keyword argument, else null.
  mlir::StringAttr name;
};

/// A literal piece of a t-string (its text as written) or an interpolation.
struct TStringPart {
  enum Kind : uint32_t { Literal = 0, Interpolation = 1 };
  Kind kind = Literal;
  llvm::StringRef text;
  bool raw = false;
  ASTNode *expr = nullptr;

  static TStringPart literal(llvm::StringRef text, bool raw) {
    return {Literal, text, raw, nullptr};
  }
  static TStringPart interpolation(ASTNode *expr) {
    return {Interpolation, {}, false, expr};
  }
};

/// A `for` or `if` clause of a comprehension.
struct ComprehensionClause {
  llvm::SMLoc loc;
  uint32_t isIf = 0;
  /// The targets of a `for`; null for `if`.
  ASTNode *target = nullptr;
  /// The iterable, or the condition.
  ASTNode *expr = nullptr;
};

/// An entry of a brace literal: «key: value», «name = value», or (null, x)
/// for a plain element and for «**x».
using EntryPair = std::pair<ASTNode *, ASTNode *>;

//===----------------------------------------------------------------------===//
// Nodes
//===----------------------------------------------------------------------===//

/// A node that answers for one kind, or for a range of kinds.
template <ExprKind First, ExprKind Last = First>
class ASTNodeImpl : public ASTNode {
public:
  static bool classof(const ASTNode *node) {
    return node->getKind() >= First && node->getKind() <= Last;
  }

protected:
  explicit ASTNodeImpl(ExprKind kind = First) : ASTNode(kind) {}
};

class IntLiteralExpr : public ASTNodeImpl<ExprKind::IntLiteral> {
public:
  explicit IntLiteralExpr(llvm::StringRef text) : text(text) {}
  llvm::SMLoc getLoc() const override {
    return llvm::SMLoc::getFromPointer(text.data());
  }
  LocRange getSourceRange() const override { return {getLoc(), getLoc()}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::StringRef text;
};

class FloatLiteralExpr : public ASTNodeImpl<ExprKind::FloatLiteral> {
public:
  explicit FloatLiteralExpr(llvm::StringRef text) : text(text) {}
  llvm::SMLoc getLoc() const override {
    return llvm::SMLoc::getFromPointer(text.data());
  }
  LocRange getSourceRange() const override { return {getLoc(), getLoc()}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::StringRef text;
};

class BoolLiteralExpr : public ASTNodeImpl<ExprKind::BoolLiteral> {
public:
  BoolLiteralExpr(llvm::SMLoc loc, bool value) : loc(loc), value(value) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, loc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  bool value;
};

/// `Self`, `None`, `_` and `...`.
class SimpleLiteralExpr : public ASTNode {
public:
  SimpleLiteralExpr(ExprKind kind, llvm::SMLoc loc) : ASTNode(kind), loc(loc) {}
  static bool classof(const ASTNode *node) {
    ExprKind kind = node->getKind();
    return kind == ExprKind::SelfLiteral || kind == ExprKind::NoneLiteral ||
           kind == ExprKind::DiscardLiteral ||
           kind == ExprKind::EllipsisLiteral;
  }
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, loc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
};

/// Adjacent string tokens, each as written (prefix and quotes included).
class StringLiteralExpr : public ASTNodeImpl<ExprKind::StringLiteral> {
public:
  explicit StringLiteralExpr(llvm::ArrayRef<llvm::StringRef> tokens)
      : tokens(tokens) {}
  llvm::SMLoc getLoc() const override {
    return llvm::SMLoc::getFromPointer(tokens.front().data());
  }
  LocRange getSourceRange() const override {
    return {getLoc(), llvm::SMLoc::getFromPointer(tokens.back().data())};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::ArrayRef<llvm::StringRef> tokens;
};

class TStringLiteralExpr : public ASTNodeImpl<ExprKind::TStringLiteral> {
public:
  TStringLiteralExpr(llvm::SMLoc start, llvm::SMLoc end,
                     llvm::ArrayRef<TStringPart> parts)
      : start(start), end(end), parts(parts) {}
  llvm::SMLoc getLoc() const override { return start; }
  LocRange getSourceRange() const override { return {start, end}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc start, end;
  llvm::ArrayRef<TStringPart> parts;
};

class DeclRefExpr : public ASTNodeImpl<ExprKind::DeclRef> {
public:
  DeclRefExpr(llvm::StringRef name, bool isQuoted)
      : name(name), isQuoted(isQuoted) {}
  llvm::SMLoc getLoc() const override {
    return llvm::SMLoc::getFromPointer(name.data() - (isQuoted ? 1 : 0));
  }
  LocRange getSourceRange() const override;
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::StringRef name;
  bool isQuoted;
};

class AttributeRefExpr : public ASTNodeImpl<ExprKind::AttributeRef> {
public:
  AttributeRefExpr(llvm::StringRef name, bool isQuoted, ASTNode *base,
                   llvm::SMLoc dotLoc)
      : name(name), isQuoted(isQuoted), base(base), dotLoc(dotLoc) {}
  llvm::SMLoc getLoc() const override { return dotLoc; }
  LocRange getSourceRange() const override;
  void dump(mlir::raw_indented_ostream &os) const override;
  /// Where the member's name starts: its opening backtick when quoted.
  llvm::SMLoc getMemberLoc() const {
    return llvm::SMLoc::getFromPointer(name.data() - (isQuoted ? 1 : 0));
  }
  /// Empty after a missing name.
  llvm::StringRef name;
  bool isQuoted;
  ASTNode *base;
  llvm::SMLoc dotLoc;
};

class ParenExpr : public ASTNodeImpl<ExprKind::Paren> {
public:
  ParenExpr(llvm::SMLoc lParenLoc, ASTNode *subExpr, llvm::SMLoc rParenLoc)
      : lParenLoc(lParenLoc), subExpr(subExpr), rParenLoc(rParenLoc) {}
  llvm::SMLoc getLoc() const override { return lParenLoc; }
  LocRange getSourceRange() const override { return {lParenLoc, rParenLoc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc lParenLoc;
  ASTNode *subExpr;
  llvm::SMLoc rParenLoc;
};

class TupleExpr : public ASTNodeImpl<ExprKind::Tuple> {
public:
  TupleExpr(llvm::SMLoc loc, llvm::ArrayRef<ASTNode *> elements)
      : loc(loc), elements(elements) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override;
  void dump(mlir::raw_indented_ostream &os) const override;
  /// The first comma; the `(` of an empty tuple.
  llvm::SMLoc loc;
  llvm::ArrayRef<ASTNode *> elements;
};

class SliceLiteralExpr : public ASTNodeImpl<ExprKind::SliceLiteral> {
public:
  SliceLiteralExpr(ASTNode *lower, llvm::SMLoc firstColon, ASTNode *upper,
                   llvm::SMLoc secondColon, ASTNode *stride)
      : lower(lower), firstColon(firstColon), upper(upper),
        secondColon(secondColon), stride(stride) {}
  llvm::SMLoc getLoc() const override { return firstColon; }
  LocRange getSourceRange() const override;
  void dump(mlir::raw_indented_ostream &os) const override;
  ASTNode *lower;
  llvm::SMLoc firstColon;
  ASTNode *upper;
  llvm::SMLoc secondColon;
  ASTNode *stride;
};

class ListExpr : public ASTNodeImpl<ExprKind::ListLiteral> {
public:
  ListExpr(llvm::SMLoc loc, llvm::ArrayRef<ASTNode *> elements,
           llvm::SMLoc endLoc)
      : loc(loc), elements(elements), endLoc(endLoc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, endLoc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  llvm::ArrayRef<ASTNode *> elements;
  llvm::SMLoc endLoc;
};

class DictionaryExpr : public ASTNodeImpl<ExprKind::DictLiteral> {
public:
  DictionaryExpr(llvm::SMLoc loc, llvm::ArrayRef<EntryPair> entries,
                 llvm::SMLoc endLoc)
      : loc(loc), entries(entries), endLoc(endLoc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, endLoc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  llvm::ArrayRef<EntryPair> entries;
  llvm::SMLoc endLoc;
};

class SetInitExpr : public ASTNodeImpl<ExprKind::SetInitLiteral> {
public:
  SetInitExpr(llvm::SMLoc loc, llvm::ArrayRef<EntryPair> entries,
              llvm::SMLoc endLoc)
      : loc(loc), entries(entries), endLoc(endLoc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, endLoc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  llvm::ArrayRef<EntryPair> entries;
  llvm::SMLoc endLoc;
};

class ComprehensionExpr
    : public ASTNodeImpl<ExprKind::ListComprehension,
                         ExprKind::DictComprehension> {
public:
  ComprehensionExpr(ExprKind kind, llvm::SMLoc loc, ASTNode *element,
                    ASTNode *value,
                    llvm::ArrayRef<ComprehensionClause> clauses,
                    llvm::SMLoc endLoc)
      : ASTNodeImpl(kind), loc(loc), element(element), value(value),
        clauses(clauses), endLoc(endLoc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override {
    return LocRange::makeCharRange(loc, endLoc);
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  /// The key of a dictionary comprehension.
  ASTNode *element;
  /// The value of a dictionary comprehension, else null.
  ASTNode *value;
  llvm::ArrayRef<ComprehensionClause> clauses;
  llvm::SMLoc endLoc;
};

class CallExpr : public ASTNodeImpl<ExprKind::Call> {
public:
  CallExpr(ASTNode *callee, llvm::SMLoc lParenLoc,
           llvm::ArrayRef<CallArgument> arguments, llvm::SMLoc rParenLoc)
      : callee(callee), lParenLoc(lParenLoc), arguments(arguments),
        rParenLoc(rParenLoc) {}
  llvm::SMLoc getLoc() const override { return lParenLoc; }
  LocRange getSourceRange() const override {
    return {callee->getStartLoc(), rParenLoc};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  ASTNode *callee;
  llvm::SMLoc lParenLoc;
  llvm::ArrayRef<CallArgument> arguments;
  llvm::SMLoc rParenLoc;
};

class SubscriptExpr : public ASTNodeImpl<ExprKind::Subscript> {
public:
  SubscriptExpr(ASTNode *base, llvm::SMLoc lSquareLoc,
                llvm::ArrayRef<CallArgument> arguments, llvm::SMLoc rSquareLoc)
      : base(base), lSquareLoc(lSquareLoc), arguments(arguments),
        rSquareLoc(rSquareLoc) {}
  llvm::SMLoc getLoc() const override { return lSquareLoc; }
  LocRange getSourceRange() const override {
    return {base->getStartLoc(), rSquareLoc};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  ASTNode *base;
  llvm::SMLoc lSquareLoc;
  llvm::ArrayRef<CallArgument> arguments;
  llvm::SMLoc rSquareLoc;
};

/// A comparison or a chain of them: «a < b < c» has three operands.
class ChainedCmpExpr : public ASTNodeImpl<ExprKind::ChainedCmp> {
public:
  ChainedCmpExpr(llvm::ArrayRef<ASTNode *> operands,
                 llvm::ArrayRef<ExprKind> operators, llvm::SMLoc loc)
      : operands(operands), operators(operators), loc(loc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override {
    return {operands.front()->getStartLoc(), operands.back()->getEndLoc()};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::ArrayRef<ASTNode *> operands;
  llvm::ArrayRef<ExprKind> operators;
  /// The first operator.
  llvm::SMLoc loc;
};

class FunctionTypeExpr : public ASTNodeImpl<ExprKind::FunctionType> {
public:
  FunctionTypeExpr(llvm::SMLoc start, llvm::ArrayRef<ParamSyntax> params,
                   llvm::ArrayRef<ParamSyntax> args, const ParamSyntax *result,
                   FuncTypeFlags effects, bool isThin, bool hasAbi,
                   ASTNode *raisesTypeExpr, ASTNode *originExpr,
                   llvm::SMLoc end)
      : start(start), params(params), args(args), result(result),
        effects(effects), isThin(isThin), hasAbi(hasAbi),
        raisesTypeExpr(raisesTypeExpr), originExpr(originExpr), end(end) {}
  llvm::SMLoc getLoc() const override { return start; }
  LocRange getSourceRange() const override { return {start, end}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc start;
  /// The compile-time parameters in brackets.
  llvm::ArrayRef<ParamSyntax> params;
  llvm::ArrayRef<ParamSyntax> args;
  /// The result after `->` (or its implicit position); in the arena.
  const ParamSyntax *result;
  /// Raises, async, capturing, C calling convention.
  FuncTypeFlags effects;
  bool isThin;
  bool hasAbi;
  /// The error type written after `raises`, or null.
  ASTNode *raisesTypeExpr;
  /// The origin list in brackets after the arguments, or null.
  ASTNode *originExpr;
  /// The token after the effects and origins.
  llvm::SMLoc end;
};

/// `type_of(...)`, `origin_of(...)` and the other builtin keyword forms.
class MagicFunctionExpr
    : public ASTNodeImpl<ExprKind::GetMValueAsLitRef,
                         ExprKind::IsRunInComptimeInterpreter> {
public:
  MagicFunctionExpr(ExprKind kind, llvm::SMLoc loc, llvm::StringRef keyword,
                    llvm::ArrayRef<ASTNode *> arguments, llvm::SMLoc endLoc)
      : ASTNodeImpl(kind), loc(loc), keyword(keyword), arguments(arguments),
        endLoc(endLoc) {}
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override { return {loc, endLoc}; }
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  llvm::StringRef keyword;
  llvm::ArrayRef<ASTNode *> arguments;
  /// The `)`; the keyword for the form without arguments.
  llvm::SMLoc endLoc;
};

class UnaryOpExpr : public ASTNode {
public:
  UnaryOpExpr(ExprKind kind, llvm::SMLoc loc, ASTNode *operand)
      : ASTNode(kind), loc(loc), operand(operand) {}
  static bool classof(const ASTNode *node) {
    return node->getKind() >= ExprKind::Neg &&
           node->getKind() <= ExprKind::Comptime;
  }
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override;
  void dump(mlir::raw_indented_ostream &os) const override;
  llvm::SMLoc loc;
  ASTNode *operand;
};

/// Binary operators, typed patterns and assignments. `var` and `ref` are
/// prefixes only: after an operand they begin the next statement, which
/// must stand on its own line.
class BinOpExpr : public ASTNode {
public:
  BinOpExpr(ExprKind kind, ASTNode *lhs, llvm::SMLoc loc, ASTNode *rhs)
      : ASTNode(kind), lhs(lhs), loc(loc), rhs(rhs),
        startLoc(lhs->getStartLoc()) {}
  static bool classof(const ASTNode *node) {
    ExprKind kind = node->getKind();
    return kind >= ExprKind::Add && kind <= ExprKind::IPow;
  }
  llvm::SMLoc getLoc() const override { return loc; }
  LocRange getSourceRange() const override {
    return {startLoc, rhs->getEndLoc()};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  ASTNode *lhs;
  llvm::SMLoc loc;
  ASTNode *rhs;

private:
  /// Where the left operand starts: a chain nests to the left as long as it
  /// is, so looking it up each time would cost the chain's length.
  llvm::SMLoc startLoc;
};

class IfElseExpr : public ASTNodeImpl<ExprKind::IfElse> {
public:
  IfElseExpr(ASTNode *trueExpr, llvm::SMLoc ifLoc, ASTNode *condition,
             llvm::SMLoc elseLoc, ASTNode *falseExpr)
      : trueExpr(trueExpr), ifLoc(ifLoc), condition(condition),
        elseLoc(elseLoc), falseExpr(falseExpr) {}
  llvm::SMLoc getLoc() const override { return ifLoc; }
  LocRange getSourceRange() const override {
    return {trueExpr->getStartLoc(), falseExpr->getEndLoc()};
  }
  void dump(mlir::raw_indented_ostream &os) const override;
  ASTNode *trueExpr;
  llvm::SMLoc ifLoc;
  ASTNode *condition;
  llvm::SMLoc elseLoc;
  ASTNode *falseExpr;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_AST_H
