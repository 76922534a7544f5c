//===- AST.cpp - Syntax-tree expression nodes -----------------------------===//
//
// Kind names, source ranges and the structural dump of every node. The dump
// is a debugging aid and the way tests read parsed trees: the class name,
// then one field per line, nested nodes indented under their field.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/parse/AST.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"

#include "mlir/Support/IndentedOstream.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Names the expression kinds, computes source ranges and writes the text dump of the syntax tree.
// A dump is recursive: dumpToString sets up an indenting stream, and each node writes its label
// and fields and calls dump on its children, which inherit the current indentation. Every node
// ends its own dump with a newline, so a parent can write `field: ` and hand over to the child.
// Nodes with several fields open a Block, which closes their brace on return.
llvm::StringRef V::ZADO::getExprKindName(ExprKind kind) {
  // Indexed by the numeric value of the kind, so the entries must stay in the order of the
  // enumerators.
  static const char *const names[] = {
      "Synthetic",
      "IntLiteral",
      "FloatLiteral",
      "BoolLiteral",
      "SelfLiteral",
      "StringLiteral",
      "TStringLiteral",
      "NoneLiteral",
      "DiscardLiteral",
      "EllipsisLiteral",
      "DeclRef",
      "AttributeRef",
      "Paren",
      "Tuple",
      "SliceLiteral",
      "ListLiteral",
      "DictLiteral",
      "SetInitLiteral",
      "ListComprehension",
      "SetComprehension",
      "DictComprehension",
      "Call",
      "Subscript",
      "SubscriptArrow",
      "ChainedCmp",
      "FunctionType",
      "GetMValueAsLitRef",
      "GetLitRefAsMValue",
      "GetAddressAsUninitLValue",
      "GetAddressAsOwned",
      "OriginOf",
      "TypeOf",
      "ConformsTo",
      "FunctionsInModule",
      "GetCurrentFunctionName",
      "StructFieldRef",
      "IsRunInComptimeInterpreter",
      "Neg",
      "Pos",
      "Invert",
      "Unpack",
      "BoolNot",
      "Await",
      "Transfer",
      "VarPat",
      "RefPat",
      "Comptime",
      "Add",
      "Sub",
      "Mul",
      "MatMul",
      "TrueDiv",
      "FloorDiv",
      "Mod",
      "BoolOr",
      "BoolAnd",
      "CmpIn",
      "CmpNotIn",
      "CmpIs",
      "CmpIsNot",
      "CmpLT",
      "CmpLE",
      "CmpGT",
      "CmpGE",
      "CmpNE",
      "CmpEQ",
      "Or",
      "Xor",
      "And",
      "LShift",
      "RShift",
      "Pow",
      "Walrus",
      "TypePattern",
      "Assign",
      "IAdd",
      "ISub",
      "IMul",
      "IMatMul",
      "ITrueDiv",
      "IFloorDiv",
      "IMod",
      "IAnd",
      "IOr",
      "IXor",
      "ILShift",
      "IRShift",
      "IPow",
      "IfElse",
      "Invalid",
  };
  // Checks the count only, and relies on Invalid being the last enumerator. Two names in swapped
  // places would still compile.
  static_assert(std::size(names) == size_t(ExprKind::Invalid) + 1,
                "one name per kind");
  auto index = static_cast<size_t>(kind);
  // A value outside the enumeration gives an empty name and does not read past the table.
  return index < std::size(names) ? names[index] : "";
}

// The extra stream layer is needed because dump takes the indenting stream type, whose current
// depth is how nested nodes get their indentation.
std::string ASTNode::dumpToString() const {
  std::string text;
  llvm::raw_string_ostream stream(text);
  mlir::raw_indented_ostream os(stream);
  dump(os);
  return text;
}

// Removes all nested layers, so `((x))` gives `x`. Null is accepted and returned as null.
const ASTNode *V::ZADO::stripParens(const ASTNode *node) {
  while (auto *paren = llvm::dyn_cast_or_null<ParenExpr>(node))
    node = paren->subExpr;
  return node;
}

// False for null. Parentheses are not looked through, so a caller that wants `(())` to count has
// to use stripParens first.
bool V::ZADO::isEmptyTupleExpr(const ASTNode *node) {
  auto *tuple = llvm::dyn_cast_or_null<TupleExpr>(node);
  return tuple && tuple->elements.empty();
}

//===----------------------------------------------------------------------===//
// Source ranges
//===----------------------------------------------------------------------===//

LocRange DeclRefExpr::getSourceRange() const {
  // An unquoted name is a single token, so the same location serves as start and end.
  if (!isQuoted)
    return {getLoc(), getLoc()};
  // A quoted name is stored without its backticks, so the range steps back one character and adds
  // two to the length. For a two-letter name at offset 11, the range runs from 10, the opening
  // backtick, to 14, just past the closing one at 13. This needs `name` to point into the source
  // buffer; a copy of the text elsewhere would give meaningless locations.
  const char *begin = name.data() - 1;
  return LocRange::makeCharRange(
      llvm::SMLoc::getFromPointer(begin),
      llvm::SMLoc::getFromPointer(begin + name.size() + 2));
}

LocRange AttributeRefExpr::getSourceRange() const {
  return {base->getStartLoc(), getMemberLoc()};
}

LocRange TupleExpr::getSourceRange() const {
  // With no elements to take the ends from, the tuple's own location is used. Otherwise the range
  // covers the elements only.
  if (elements.empty())
    return {loc, loc};
  return {elements.front()->getStartLoc(), elements.back()->getEndLoc()};
}

LocRange SliceLiteralExpr::getSourceRange() const {
  // Each part of a slice may be absent, so both ends fall back to a colon. The end is sought from
  // the last possible part backwards: `a:b:` ends at the second colon, `a:b` at `b`, and a lone
  // `:` starts and ends at the first colon.
  llvm::SMLoc begin = lower ? lower->getStartLoc() : firstColon;
  llvm::SMLoc end = stride                  ? stride->getEndLoc()
                    : secondColon.isValid() ? secondColon
                    : upper                 ? upper->getEndLoc()
                                            : firstColon;
  return {begin, end};
}

LocRange UnaryOpExpr::getSourceRange() const {
  // Transfer is written after its operand, so its range runs from the operand to the operator; the
  // other unary operators come first.
  if (getKind() == ExprKind::Transfer)
    return {operand->getStartLoc(), loc};
  return {loc, operand->getEndLoc()};
}

//===----------------------------------------------------------------------===//
// Dumps
//===----------------------------------------------------------------------===//

static void dumpChildOrNull(mlir::raw_indented_ostream &os,
                            const ASTNode *node) {
  // For children that may be absent. The placeholder ends with a newline just as a real dump does,
  // so the next field starts on its own line either way.
  if (node)
    node->dump(os);
  else
    os << "<NULL>\n";
}

static void printIdentifier(mlir::raw_indented_ostream &os,
                            llvm::StringRef name, bool isQuoted) {
  if (isQuoted)
    os << '`' << name << '`';
  else
    os << name;
}

static llvm::StringRef getPassKindName(PassKind kind) {
  // There is no default case, so a compiler can warn when an enumerator is added and not named
  // here. The return after the switch covers values outside the enumeration.
  switch (kind) {
  case PassKind::Positional:
    return "positional";
  case PassKind::Keyword:
    return "keyword";
  case PassKind::Star:
    return "star";
  case PassKind::StarStar:
    return "starstar";
  }
  return "";
}

static void printCallArgument(mlir::raw_indented_ostream &os,
                              const CallArgument &argument) {
  os << "{\n";
  os.indent();
  os << "expr: ";
  argument.expr->dump(os);
  os << "passKind: " << getPassKindName(argument.passKind) << "\n";
  // Printed as a general attribute, since that form writes a placeholder for a null name.
  os << "name: " << mlir::Attribute(argument.name) << "\n";
  os.unindent();
  os << "}\n";
}

static void printCallArguments(mlir::raw_indented_ostream &os,
                               llvm::ArrayRef<CallArgument> arguments) {
  // No newline follows the bracket, so the first argument's brace lands on the same line, as
  // `operands: [{`, and a call without arguments prints `operands: []`. dumpList below breaks the
  // line instead.
  os << "operands: [";
  os.indent();
  for (const CallArgument &argument : arguments)
    printCallArgument(os, argument);
  os.unindent();
  os << "]\n";
}

static void printFunctionTypeParam(mlir::raw_indented_ostream &os,
                                   const ParamSyntax &param) {
  os << "{\n";
  os.indent();
  os << "convention: " << getParamConventionName(param.convention) << "\n";
  llvm::StringRef vararg;
  // Only values up to 3 are passed to the name lookup; for others the field is printed with an
  // empty value.
  if (static_cast<uint32_t>(param.vararg) <= 3)
    vararg = stringifyVariadicKind(param.vararg);
  os << "vararg: " << vararg << "\n";
  os << "name: " << mlir::Attribute(param.name) << "\n";
  os << "typeExpr: ";
  dumpChildOrNull(os, param.typeExpr);
  os << "initExpr: ";
  dumpChildOrNull(os, param.initExpr);
  os << "refOriginExpr: ";
  dumpChildOrNull(os, param.refOriginExpr);
  os << "kwArgHandling: " << getKwArgHandlingName(param.kwArgHandling)
     << "\n";
  os.unindent();
  os << "}\n";
}

/// Writes "label: [\n", the items and "]\n", items indented once more.
template <typename Range, typename Fn>
static void dumpList(mlir::raw_indented_ostream &os, llvm::StringRef label,
                     const Range &items, Fn &&dumpItem) {
  os << label << ": [\n";
  os.indent();
  // dumpItem has to end its own line, as nothing is written between items. An empty list still
  // prints both brackets, on separate lines.
  for (const auto &item : items)
    dumpItem(item);
  os.unindent();
  os << "]\n";
}

static void dumpNodes(mlir::raw_indented_ostream &os, llvm::StringRef label,
                      llvm::ArrayRef<ASTNode *> nodes) {
  // Calls dump on each entry directly, so the list must not hold null nodes. Optional children go
  // through dumpChildOrNull instead.
  dumpList(os, label, nodes, [&](const ASTNode *node) { node->dump(os); });
}

/// Opens a multi-line dump and closes it when it goes out of scope.
namespace {
// Has to be a named local: an unnamed temporary would be destroyed at once and close the brace
// before any field is written. The stream is held by reference and must outlive the block.
class Block {
public:
  Block(mlir::raw_indented_ostream &os, llvm::StringRef header) : os(os) {
    // An empty header is used for list items that are bare braces, and it drops the space before
    // the brace.
    os << header << (header.empty() ? "{\n" : " {\n");
    os.indent();
  }
  ~Block() {
    // The indentation is taken back before the brace is written, so the brace lines up with the
    // header.
    os.unindent();
    os << "}\n";
  }

private:
  mlir::raw_indented_ostream &os;
};
} // namespace

void IntLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "IntLiteral { " << text << " }\n";
}

void FloatLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "FloatLiteral { " << text << " }\n";
}

void BoolLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "BoolLiteral { " << (value ? "True" : "False") << " }\n";
}

void SimpleLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "SimpleLiteral { " << getExprKindName(getKind()) << " }\n";
}

void StringLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "StringLiteral {";
  // There are three layouts by token count. One token gives `StringLiteral { "a" }` on a single
  // line, none gives `StringLiteral {}`, and two or more put each token on its own line. The
  // spaces there are written by hand, as this dump does not use a Block.
  if (tokens.size() == 1) {
    os << " \"" << tokens.front() << "\" }\n";
    return;
  }
  if (!tokens.empty())
    os << "\n";
  for (llvm::StringRef token : tokens)
    os << "  \"" << token << "\"\n";
  os << "}\n";
}

void TStringLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "TStringLiteral");
  for (const TStringPart &part : parts) {
    // A part that is not a literal is taken as an interpolation and must have an expression.
    if (part.kind == TStringPart::Literal) {
      os << "Literal" << (part.raw ? " (raw)" : "") << ": \"" << part.text
         << "\"\n";
      continue;
    }
    os << "Interpolation:\n";
    os.indent();
    part.expr->dump(os);
    os.unindent();
  }
}

void DeclRefExpr::dump(mlir::raw_indented_ostream &os) const {
  os << "DeclRef { ";
  printIdentifier(os, name, isQuoted);
  os << " }\n";
}

void AttributeRefExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "AttributeRef");
  os << "base: ";
  base->dump(os);
  os << "attr: ";
  printIdentifier(os, name, isQuoted);
  os << "\n";
}

void ParenExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "Paren");
  os << "subExpr: ";
  subExpr->dump(os);
}

void TupleExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "Tuple");
  dumpNodes(os, "exprs", elements);
}

void SliceLiteralExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "SliceLiteral");
  os << "lower: ";
  dumpChildOrNull(os, lower);
  os << "upper: ";
  dumpChildOrNull(os, upper);
  os << "stride: ";
  dumpChildOrNull(os, stride);
}

void ListExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "List");
  dumpNodes(os, "exprs", elements);
}

void DictionaryExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "Dictionary");
  dumpList(os, "values", entries, [&](const EntryPair &entry) {
    // Each entry gets its own bare-brace block, closed at the end of the lambda. The key may be
    // null and then prints as `<NULL>`; the value must be present.
    Block item(os, "");
    os << "name: ";
    dumpChildOrNull(os, entry.first);
    os << "value: ";
    entry.second->dump(os);
  });
}

void SetInitExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "SetInit");
  dumpList(os, "values", entries, [&](const EntryPair &entry) {
    Block item(os, "");
    // A null first half is left out altogether here, where the dictionary dump writes `<NULL>`.
    if (entry.first)
      os << "name: " << static_cast<const void *>(entry.first) << " ";
    os << "value: ";
    entry.second->dump(os);
  });
}

void ComprehensionExpr::dump(mlir::raw_indented_ostream &os) const {
  // One class serves the three comprehension kinds; a kind that is neither list nor set is
  // labelled as a dictionary.
  const char *prefix = getKind() == ExprKind::ListComprehension  ? "List"
                       : getKind() == ExprKind::SetComprehension ? "Set"
                                                                 : "Dict";
  Block block(os, (llvm::Twine(prefix) + "Comprehension").str());
  os << "expr: ";
  element->dump(os);
  os << "clauses: [\n";
  os.indent();
  os << "TODO\n";
  os.unindent();
  os << "]\n";
}

void CallExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "Call");
  os << "callee: ";
  callee->dump(os);
  printCallArguments(os, arguments);
}

void SubscriptExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "Subscript");
  os << "base: ";
  base->dump(os);
  printCallArguments(os, arguments);
}

void ChainedCmpExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "ChainedCmpOp");
  dumpNodes(os, "exprs", operands);
  // Operators are kinds and not nodes, so they are printed by name, one to a line. For `a < b < c`
  // there are three entries under `exprs` and `CmpLT` twice under `ops`.
  dumpList(os, "ops", operators,
           [&](ExprKind kind) { os << getExprKindName(kind) << "\n"; });
}

void FunctionTypeExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "FunctionType");
  auto param = [&](const ParamSyntax &record) {
    printFunctionTypeParam(os, record);
  };
  dumpList(os, "params", params, param);
  dumpList(os, "args", args, param);
  // The single result is wrapped as a list of one, so it prints in the same form as parameters and
  // arguments. It is dereferenced without a check and so must be set.
  dumpList(os, "result", llvm::ArrayRef<ParamSyntax>(*result), param);
  os << "effects: ";
  os << stringifyFuncTypeFlags(effects);
  os << "\n";
  os << "originExpr: ";
  if (originExpr)
    originExpr->dump(os);
  else
    os << "<none>\n";
}

void MagicFunctionExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "MagicFunction");
  // One class stands for many built-in functions, so the header is the same for all and this field
  // tells them apart.
  os << "kind: " << getExprKindName(getKind()) << "\n";
  dumpNodes(os, "subExprs", arguments);
}

void UnaryOpExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "UnaryOp");
  os << "kind: " << getExprKindName(getKind()) << "\n";
  os << "subExpr: ";
  operand->dump(os);
}

void BinOpExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "BinOp");
  // The header is shared by all binary operators, so the kind is what tells `a + b` from `a += b`
  // (`Add` and `IAdd`).
  os << "kind: " << getExprKindName(getKind()) << "\n";
  os << "lhs: ";
  lhs->dump(os);
  os << "rhs: ";
  rhs->dump(os);
}

void IfElseExpr::dump(mlir::raw_indented_ostream &os) const {
  Block block(os, "IfElseOp");
  // Fields follow the source order of `x if c else y`: the true value, the condition, then the
  // false value. All three must be present.
  os << "trueExpr: ";
  trueExpr->dump(os);
  os << "condExpr: ";
  condition->dump(os);
  os << "falseExpr: ";
  falseExpr->dump(os);
}
