//===- ExprParserTest.cpp - Expression trees, the line rule and errors ----===//
//
// Parsed expressions are compared in a compact prefix form, e.g.
// «a - b - c» as (Sub (Sub a b) c); the structural dump is checked on its
// own below.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/frontend/parse/Parser.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"

#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

using Strings = std::vector<std::string>;

// Declared early because `shapeArguments` and `shape` call each other.
std::string shape(const ASTNode *node);

// Only keyword and `**` arguments get a prefix. A `*` argument needs none, as its expression is an
// `Unpack` node: `f(*a, k=1)` gives " (Unpack a) k=1".
std::string shapeArguments(llvm::ArrayRef<CallArgument> arguments) {
  std::string text;
  for (const CallArgument &argument : arguments) {
    text += " ";
    switch (argument.passKind) {
    case PassKind::Keyword:
      text += argument.name.getValue().str() + "=";
      break;
    case PassKind::StarStar:
      text += "**";
      break;
    default:
      break;
    }
    text += shape(argument.expr);
  }
  return text;
}

// Each element brings its own leading space, so callers add none after their opening bracket. An
// empty list adds nothing, which is why `[]` prints as "[ ]".
std::string shapeList(llvm::ArrayRef<ASTNode *> nodes) {
  std::string text;
  for (const ASTNode *node : nodes)
    text += " " + shape(node);
  return text;
}

// Turns a tree into one line of text by recursion. The branches are tried in order, and the first
// class that fits decides the form.
std::string shape(const ASTNode *node) {
  // A missing child is printed and not skipped, so that positions stay readable: `x[::2]` gives
  // "(slice _ _ 2)".
  if (!node)
    return "_";
  std::string kind = getExprKindName(node->getKind()).str();
  // The backticks are put back for a quoted name, so that the name `def` and the keyword cannot
  // look alike. Attribute names below are printed without them.
  if (auto *ref = llvm::dyn_cast<DeclRefExpr>(node))
    return ref->isQuoted ? "`" + ref->name.str() + "`" : ref->name.str();
  // Literals show their source spelling and not a value, so `1.5e3` stays "1.5e3".
  if (auto *literal = llvm::dyn_cast<IntLiteralExpr>(node))
    return literal->text.str();
  if (auto *literal = llvm::dyn_cast<FloatLiteralExpr>(node))
    return literal->text.str();
  if (auto *literal = llvm::dyn_cast<BoolLiteralExpr>(node))
    return literal->value ? "True" : "False";
  if (llvm::isa<SimpleLiteralExpr>(node))
    return kind;
  // Tokens are printed with their quotes and one by one. That adjacent strings form a single node
  // with several tokens is thus visible: "(str 'ab' 'cd')".
  if (auto *string = llvm::dyn_cast<StringLiteralExpr>(node)) {
    std::string text = "(str";
    for (llvm::StringRef token : string->tokens)
      text += " " + token.str();
    return text + ")";
  }
  // Literal parts stand in quotes and expressions in braces. A raw part gets an "r" behind it, so
  // `tr'\{x}'` gives a backslash marked raw, then {x}.
  if (auto *tstring = llvm::dyn_cast<TStringLiteralExpr>(node)) {
    std::string text = "(t";
    for (const TStringPart &part : tstring->parts)
      text += part.kind == TStringPart::Literal
                  ? " \"" + part.text.str() + "\"" + (part.raw ? "r" : "")
                  : " {" + shape(part.expr) + "}";
    return text + ")";
  }
  if (auto *attribute = llvm::dyn_cast<AttributeRefExpr>(node))
    return "(. " + shape(attribute->base) + " " + attribute->name.str() + ")";
  if (auto *paren = llvm::dyn_cast<ParenExpr>(node))
    return "(paren " + shape(paren->subExpr) + ")";
  if (auto *tuple = llvm::dyn_cast<TupleExpr>(node))
    return "(tuple" + shapeList(tuple->elements) + ")";
  if (auto *slice = llvm::dyn_cast<SliceLiteralExpr>(node))
    return "(slice " + shape(slice->lower) + " " + shape(slice->upper) + " " +
           shape(slice->stride) + ")";
  if (auto *list = llvm::dyn_cast<ListExpr>(node))
    return "[" + shapeList(list->elements) + " ]";
  // An entry made by `**m` has no key, so it prints as "_:m".
  if (auto *dictionary = llvm::dyn_cast<DictionaryExpr>(node)) {
    std::string text = "{dict";
    for (const EntryPair &entry : dictionary->entries)
      text += " " + shape(entry.first) + ":" + shape(entry.second);
    return text + "}";
  }
  // An entry with a first half is `name = value`; without one it is a plain element.
  if (auto *set = llvm::dyn_cast<SetInitExpr>(node)) {
    std::string text = "{set";
    for (const EntryPair &entry : set->entries)
      text += entry.first ? " " + shape(entry.first) + "=" + shape(entry.second)
                          : " " + shape(entry.second);
    return text + "}";
  }
  // List, set and dictionary comprehensions share one class and differ in kind; only the
  // dictionary form has a second value. Clauses are printed in source order, since each `for` or
  // `if` applies inside the ones before it.
  if (auto *comprehension = llvm::dyn_cast<ComprehensionExpr>(node)) {
    std::string text = "(" + kind + " " + shape(comprehension->element);
    if (comprehension->value)
      text += ":" + shape(comprehension->value);
    for (const ComprehensionClause &clause : comprehension->clauses)
      text += clause.isIf ? " (if " + shape(clause.expr) + ")"
                          : " (for " + shape(clause.target) + " in " +
                                shape(clause.expr) + ")";
    return text + ")";
  }
  if (auto *call = llvm::dyn_cast<CallExpr>(node))
    return "(call " + shape(call->callee) + shapeArguments(call->arguments) +
           ")";
  if (auto *subscript = llvm::dyn_cast<SubscriptExpr>(node))
    return "(sub " + shape(subscript->base) +
           shapeArguments(subscript->arguments) + ")";
  // There is one more operand than there are operators, and operator i stands between operands i
  // and i + 1. A single comparison such as `a < b` has this form too.
  if (auto *chain = llvm::dyn_cast<ChainedCmpExpr>(node)) {
    std::string text = "(cmp " + shape(chain->operands[0]);
    for (size_t i = 0; i < chain->operators.size(); ++i)
      text += " " + getExprKindName(chain->operators[i]).str() + " " +
              shape(chain->operands[i + 1]);
    return text + ")";
  }
  if (auto *magic = llvm::dyn_cast<MagicFunctionExpr>(node))
    return "(" + kind + shapeList(magic->arguments) + ")";
  if (auto *unary = llvm::dyn_cast<UnaryOpExpr>(node))
    return "(" + kind + " " + shape(unary->operand) + ")";
  if (auto *binary = llvm::dyn_cast<BinOpExpr>(node))
    return "(" + kind + " " + shape(binary->lhs) + " " + shape(binary->rhs) +
           ")";
  if (auto *ifElse = llvm::dyn_cast<IfElseExpr>(node))
    return "(if " + shape(ifElse->condition) + " " + shape(ifElse->trueExpr) +
           " " + shape(ifElse->falseExpr) + ")";
  // Parameters appear only as a count and effects as the number of their bits. `result` is
  // dereferenced without a test, so it has to exist even when no result type was written; its
  // `typeExpr` is then null and prints "_".
  if (auto *function = llvm::dyn_cast<FunctionTypeExpr>(node)) {
    std::string text = "(fn";
    text += " [" + std::to_string(function->params.size()) + "]";
    for (const ParamSyntax &arg : function->args)
      text += " " + arg.name.getValue().str() + ":" + shape(arg.typeExpr);
    text += " -> " + shape(function->result->typeExpr);
    text +=
        " effects=" + std::to_string(static_cast<uint16_t>(function->effects));
    if (function->originExpr)
      text += " origins=" + shape(function->originExpr);
    return text + ")";
  }
  // A kind with no branch above still yields a visible name, so a tree containing it fails the
  // comparison with a readable text.
  return "<" + kind + ">";
}

// Holds copies only. The fixture, and with it the source text, is gone when `parse` returns, so
// neither a node nor a token may be kept here.
struct Parsed {
  std::string shape;
  std::vector<std::string> diagnostics;
  /// Where the lexer stands afterwards.
  std::string next;
};

// Selects the parser method that `parse` calls. `Assignment` is used for sources with `=`,
// in-place operators or a type annotation.
enum class Entry { Expression, Assignment };

/// Parses \p text as one statement-level expression at column 0, with the
/// line rule on.
Parsed parse(llvm::StringRef text, Entry entry = Entry::Expression,
             unsigned minPrecedence = 2) {
  // Fixture, lexer and parser each use the one before, so this order of declaration also gives the
  // right order of destruction.
  SourceFixture fixture(text);
  Lexer lexer(*fixture.session, fixture.buffer());
  Parser parser(*fixture.session, lexer, 0, /*lineSensitive=*/true);
  ASTNode *node = nullptr;
  // `minPrecedence` has an effect only for `Entry::Expression`.
  bool ok = entry == Entry::Assignment
                ? succeeded(parser.parseAssignment(node))
                : succeeded(parser.parseExpr(node, minPrecedence));
  Parsed result;
  // After a failure the node may be unset, so it is not looked at.
  result.shape = ok ? shape(node) : "<failed>";
  result.diagnostics = fixture.diagnostics;
  // The end of input gets a marker, since its token has no text that would show it in a failed
  // comparison.
  result.next = lexer.curToken.is(Token::eof)
                    ? "<eof>"
                    : lexer.curToken.spelling.str();
  return result;
}

struct ShapeCase {
  const char *source;
  const char *shape;
};

class ExprShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ExprShapeTest, ParsesWithoutDiagnostics) {
  Parsed parsed = parse(GetParam().source);
  EXPECT_EQ(parsed.shape, GetParam().shape) << GetParam().source;
  // The streamed part is evaluated only when the expectation fails, that is when the list is not
  // empty. `front()` is therefore not called on an empty list.
  EXPECT_TRUE(parsed.diagnostics.empty())
      << GetParam().source << ": " << parsed.diagnostics.front();
}

// The cases fix grouping: `a - b - c` groups to the left, `x ** y ** z` to the right, and `-x **
// 2` negates the power. They also fix the two meanings of `^`: with an operand after it, even on a
// deeper next line, it is `Xor`, and before `)` or `,` it is `Transfer`.
INSTANTIATE_TEST_SUITE_P(
    Operators, ExprShapeTest,
    ::testing::Values(
        ShapeCase{"a < b < c", "(cmp a CmpLT b CmpLT c)"},
        ShapeCase{"a < b", "(cmp a CmpLT b)"},
        ShapeCase{"a < b not in c", "(cmp a CmpLT b CmpNotIn c)"},
        ShapeCase{"a == b is not c", "(cmp a CmpEQ b CmpIsNot c)"},
        ShapeCase{"a if b else c if d else e", "(if b a (if d c e))"},
        ShapeCase{"x ** y ** z", "(Pow x (Pow y z))"},
        ShapeCase{"a - b - c", "(Sub (Sub a b) c)"},
        ShapeCase{"-x ** 2", "(Neg (Pow x 2))"},
        ShapeCase{"not a == b", "(BoolNot (cmp a CmpEQ b))"},
        ShapeCase{"a or b and not c", "(BoolOr a (BoolAnd b (BoolNot c)))"},
        ShapeCase{"a + b * c << d & e ^ f | g",
                  "(Or (Xor (And (LShift (Add a (Mul b c)) d) e) f) g)"},
        ShapeCase{"x := f(y)", "(Walrus x (call f y))"},
        ShapeCase{"await a.b", "(Await (. a b))"},
        ShapeCase{"~a @ b // c % d", "(Mod (FloorDiv (MatMul (Invert a) b) c) d)"},
        ShapeCase{"x ^ y", "(Xor x y)"},
        ShapeCase{"(x^)", "(paren (Transfer x))"},
        ShapeCase{"f(x^, y)", "(call f (Transfer x) y)"},
        ShapeCase{"x ^\n  y", "(Xor x y)"},
        ShapeCase{"var a, b", "(VarPat (tuple a b))"},
        ShapeCase{"ref x", "(RefPat x)"},
        ShapeCase{"*a", "(Unpack a)"},
        ShapeCase{"comptime(x).y", "(. (Comptime (paren x)) y)"},
        ShapeCase{"a.if", "(. a if)"},
        ShapeCase{"a.`b c`", "(. a b c)"}));

// Parentheses keep a node of their own and only a comma makes a tuple, so `(a)` and `(a,)` differ.
// A subscript allows more than a call: `T[*a, *b, k=1, c]` has two unpacks and a positional
// argument after a keyword, both of which are errors in `f(...)`.
INSTANTIATE_TEST_SUITE_P(
    Primaries, ExprShapeTest,
    ::testing::Values(
        ShapeCase{"()", "(paren (tuple))"}, ShapeCase{"(a,)", "(paren (tuple a))"},
        ShapeCase{"(a)", "(paren a)"}, ShapeCase{"(a, *b)", "(paren (tuple a (Unpack b)))"},
        ShapeCase{"'ab' 'cd'", "(str 'ab' 'cd')"},
        ShapeCase{"(True, False, None, Self, _, ...)",
                  "(paren (tuple True False NoneLiteral SelfLiteral "
                  "DiscardLiteral EllipsisLiteral))"},
        ShapeCase{"`def` + 1.5e3", "(Add `def` 1.5e3)"},
        ShapeCase{"type_of()", "(TypeOf)"},
        ShapeCase{"origin_of(a, b,)", "(OriginOf a b)"},
        ShapeCase{"__is_run_in_comptime_interpreter", "(IsRunInComptimeInterpreter)"},
        ShapeCase{"f(a) (b)", "(call (call f a) b)"},
        ShapeCase{"f()", "(call f)"}, ShapeCase{"f(a,)", "(call f a)"},
        ShapeCase{"f(*a, k=1)", "(call f (Unpack a) k=1)"},
        ShapeCase{"f(*a, **k)", "(call f (Unpack a) **k)"},
        ShapeCase{"f(a,\nb,\n  c)", "(call f a b c)"},
        ShapeCase{"x[1:2]", "(sub x (slice 1 2 _))"},
        ShapeCase{"x[:]", "(sub x (slice _ _ _))"},
        ShapeCase{"x[::2]", "(sub x (slice _ _ 2))"},
        ShapeCase{"x[a:b:c]", "(sub x (slice a b c))"},
        ShapeCase{"x[i, j]", "(sub x i j)"}, ShapeCase{"x[]", "(sub x)"},
        ShapeCase{"T[*a, *b, k=1, c]", "(sub T (Unpack a) (Unpack b) k=1 c)"}));

// A brace expression is a dictionary only once it has a `key: value` entry: `{}` and `{**m}` are
// sets, while `{a: 1, **m}` is a dictionary.
INSTANTIATE_TEST_SUITE_P(
    Collections, ExprShapeTest,
    ::testing::Values(
        ShapeCase{"[]", "[ ]"}, ShapeCase{"[a, *b]", "[ a (Unpack b) ]"},
        ShapeCase{"[a,]", "[ a ]"}, ShapeCase{"{}", "{set}"},
        ShapeCase{"{a: 1}", "{dict a:1}"}, ShapeCase{"{a}", "{set a}"},
        ShapeCase{"{a, b}", "{set a b}"},
        ShapeCase{"{x = 1, y = 2}", "{set x=1 y=2}"},
        ShapeCase{"{a: 1, **m}", "{dict a:1 _:m}"},
        ShapeCase{"{**m}", "{set m}"},
        ShapeCase{"[x for x in a if x for y in x]",
                  "(ListComprehension x (for x in a) (if x) (for y in x))"},
        ShapeCase{"{k: v for k, v in\n  d}",
                  "(DictComprehension k:v (for (tuple k v) in d))"},
        ShapeCase{"{x for x in s}", "(SetComprehension x (for x in s))"}));

INSTANTIATE_TEST_SUITE_P(
    TStrings, ExprShapeTest,
    ::testing::Values(
        ShapeCase{"t''", "(t)"}, ShapeCase{"t'a{x}b'", "(t \"a\" {x} \"b\")"},
        ShapeCase{"t'{x}{y}'", "(t {x} {y})"},
        ShapeCase{"t'{{}}'", "(t \"{{}}\")"},
        ShapeCase{"t'{m[\"}\"]}'", "(t {(sub m (str \"}\"))})"},
        ShapeCase{"t'a' t'b'", "(t \"a\" \"b\")"},
        ShapeCase{"tr'\\{x}'", "(t \"\\\"r {x})"},
        ShapeCase{"t'\\u00e9'", "(t \"\\u00e9\")"}));

// The effect numbers are bits: the cases show 1 for `raises`, 2 for `async` and 4 for `capturing`,
// while `thin` adds none. An argument without a name prints as ":Int".
INSTANTIATE_TEST_SUITE_P(
    FunctionTypes, ExprShapeTest,
    ::testing::Values(
        ShapeCase{"def(Int) -> Int", "(fn [0] :Int -> Int effects=0)"},
        ShapeCase{"async def() -> Int", "(fn [0] -> Int effects=2)"},
        ShapeCase{"def[T: AnyType](x: T) raises -> T",
                  "(fn [1] x:T -> T effects=1)"},
        ShapeCase{"def(x: Int) capturing [o] -> Int",
                  "(fn [0] x:Int -> Int effects=4 origins=o)"},
        ShapeCase{"def() thin", "(fn [0] -> _ effects=0)"}));

// The messages in the order they are reported, each as "line:column: severity: text". A note is an
// entry of its own after its error.
struct ErrorCase {
  const char *source;
  std::vector<std::string> diagnostics;
};

class ExprErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The whole list is compared, so an extra follow-up error fails the case as much as a wrong text.
// The resulting tree is not looked at.
TEST_P(ExprErrorTest, Reports) {
  Parsed parsed = parse(GetParam().source);
  EXPECT_EQ(parsed.diagnostics, GetParam().diagnostics) << GetParam().source;
}

// When input ends too early, the column is the one just behind the last token: `a if b` is six
// characters long and reports 1:7. A well-formed lambda is read as a whole and reported once at
// its start, while a broken one gets only the error about its syntax.
INSTANTIATE_TEST_SUITE_P(
    Expressions, ExprErrorTest,
    ::testing::Values(
        ErrorCase{"a if b", {"1:7: error: expected 'else' clause in ternary; "
                             "add 'else' and the false branch"}},
        ErrorCase{"a.)", {"1:3: error: expected name in attribute reference"}},
        ErrorCase{"comptime x", {"1:10: error: expected '(' after 'comptime'"}},
        ErrorCase{"f(,)", {"1:3: error: unexpected token in expression"}},
        ErrorCase{"(a", {"1:3: error: expected ')' in parenthesized "
                         "expression"}},
        // The lexer's message is the only one.
        ErrorCase{"a + $", {"1:5: error: unexpected character"}},
        ErrorCase{"lambda x: x + 1",
                  {"1:1: error: lambda expressions are not supported; define "
                   "a nested function with 'def'"}},
        ErrorCase{"lambda x x", {"1:10: error: expected ':' in lambda "
                                 "expression"}}));

// Errors point at the later, offending argument and the notes at the earlier one: in `f(x=1, x=2)`
// these are columns 8 and 3. The wording follows the brackets, "argument" for a call and
// "parameter" for a subscript.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ExprErrorTest,
    ::testing::Values(
        ErrorCase{"f(a, b=1, c)",
                  {"1:11: error: positional argument must not follow a "
                   "keyword argument; move it before or convert to a keyword "
                   "argument"}},
        ErrorCase{"f(x=1, x=2)",
                  {"1:8: error: keyword argument 'x' was already used; remove "
                   "the duplicate",
                   "1:3: note: previously specified here"}},
        ErrorCase{"T[x=1, x=2]",
                  {"1:8: error: keyword parameter 'x' was already used; "
                   "remove the duplicate",
                   "1:3: note: previously specified here"}},
        ErrorCase{"f(*a, *b)",
                  {"1:7: error: unpack markers (*name syntax) must not appear "
                   "more than once in a call; remove the second unpack",
                   "1:3: note: previous unpacked positional argument "
                   "specified here"}},
        ErrorCase{"f(*a, b)",
                  {"1:7: error: positional argument must not follow an "
                   "unpack; move it before or convert to a keyword argument",
                   "1:3: note: unpacked positional argument specified here"}},
        ErrorCase{"f(**k, a)",
                  {"1:8: error: positional argument must not follow keyword "
                   "unpacking; move it before or convert to a keyword "
                   "argument"}},
        ErrorCase{"T[**k, a]",
                  {"1:8: error: positional parameter must not follow keyword "
                   "unpacking; move it before or convert to a keyword "
                   "argument"}},
        ErrorCase{"x[a, ->", {"1:6: error: expected ']' in call argument "
                              "list"}},
        ErrorCase{"type_of x", {"1:9: error: expected '('"}}));

// The closing message depends on what the braces have been recognised as by then: after `a` it
// speaks of a set, after `a: 1` of a dictionary.
INSTANTIATE_TEST_SUITE_P(
    Collections, ExprErrorTest,
    ::testing::Values(
        ErrorCase{"[a b]", {"1:4: error: expected ']' in list expression"}},
        ErrorCase{"{a b}", {"1:4: error: expected '}' at end of set"}},
        ErrorCase{"{a: 1 b}", {"1:7: error: expected '}' at end of "
                               "dictionary"}},
        ErrorCase{"[x for x y]", {"1:10: error: expected 'in' after target for "
                                  "'for'"}},
        ErrorCase{"{x for x in y]", {"1:14: error: expected '}' in set "
                                     "comprehension"}}));

// Columns count from the start of the source line, also inside the string. In `t'{x:>4}'` the
// colon is the fifth character, hence 1:5.
INSTANTIATE_TEST_SUITE_P(
    TStrings, ExprErrorTest,
    ::testing::Values(
        ErrorCase{"t'{}'", {"1:3: error: t-string expression must not be "
                            "empty; add an expression or remove these "
                            "braces"}},
        ErrorCase{"t'{x:>4}'", {"1:5: error: format specifiers are not "
                                "supported in t-strings; format the value "
                                "manually before interpolating"}},
        ErrorCase{"t'{x y}'", {"1:6: error: expected '}' to close t-string "
                               "expression"}},
        ErrorCase{"t'\\u12a'", {"1:3: error: invalid unicode escape sequence: "
                                "\\u requires exactly four hex digits"}}));

// `*args` already counts as a `*` marker, so the bare `*` at column 17 is the second one. The
// order of checks shows in the `abi` cases: a known convention is reported at the word `abi`, an
// unknown one at its string.
INSTANTIATE_TEST_SUITE_P(
    FunctionTypes, ExprErrorTest,
    ::testing::Values(
        ErrorCase{"def() [o -> Int", {"1:10: error: expected ']' in function "
                                      "origins"}},
        ErrorCase{"def(*args: Int, *, b: Int)",
                  {"1:17: error: cannot have two '*' markers in the same "
                   "argument list"}},
        ErrorCase{"def(Int, x: String)",
                  {"1:5: error: unnamed argument must be positional-only"}},
        ErrorCase{"def(x: *Ts)",
                  {"1:8: error: variadic unpacking with '*' requires a "
                   "variadic argument",
                   "1:5: note: 'x' is not a variadic argument"}},
        ErrorCase{"def() raises abi(\"C\")",
                  {"1:14: error: 'abi(\"C\")' function may not be marked "
                   "'raises'; remove 'raises' or use 'abi(\"Zelk\")'"}},
        ErrorCase{"def() abi(\"D\")",
                  {"1:11: error: unsupported calling convention \"D\", "
                   "expected \"C\" or \"Zelk\""}}));

TEST(ExprParserTest, RemovedFnKeywordIsReportedWithFixItAndParsed) {
  Parsed parsed = parse("fn(Int) -> Int");
  // The tree equals the one for `def(Int) -> Int`, so the old keyword costs one error but not the
  // expression.
  EXPECT_EQ(parsed.shape, "(fn [0] :Int -> Int effects=0)");
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:1: error: 'fn' has been removed; use 'def' instead "
                     "[fix-it 'def']"}));
}

TEST(ExprParserTest, SliceWithEqualIsReportedWithFixItAndParsed) {
  Parsed parsed = parse("x[1=2]");
  // The `=` is taken as if it were `:`, giving the same tree as `x[1:2]`.
  EXPECT_EQ(parsed.shape, "(sub x (slice 1 2 _))");
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:4: error: expected ':' in subscript slice, not '=' "
                     "[fix-it ':']"}));
}

TEST(ExprParserTest, CollectionMismatchesAreReportedAndParsingGoesOn) {
  Parsed dictionary = parse("{a: 1, b}");
  // The first entry settles that this is a dictionary. The later `b` has no value, so it is
  // reported and left out while the rest is kept.
  EXPECT_EQ(dictionary.shape, "{dict a:1}");
  EXPECT_EQ(dictionary.diagnostics,
            (Strings{"1:8: error: expected 'key: value' in dictionary "
                     "expression"}));
  Parsed set = parse("{a, b: 1}");
  // The mirror case: `a` makes it a set, and the pair `b: 1` is dropped as a whole.
  EXPECT_EQ(set.shape, "{set a}");
  EXPECT_EQ(set.diagnostics,
            (Strings{"1:5: error: cannot have a 'key: value' pair in set "
                     "initializer"}));
  Parsed surplus = parse("[a, b for x in y]");
  // The first expression becomes the element, and the surplus `b` is reported at its own column
  // and dropped.
  EXPECT_EQ(surplus.shape, "(ListComprehension a (for x in y))");
  EXPECT_EQ(surplus.diagnostics,
            (Strings{"1:5: error: list comprehension must have a single "
                     "expression before 'for'; remove extra expressions"}));
  Parsed keyword = parse("{x = 1 for x in y}");
  // Only the name is lost; the value 1 stays as the element of the comprehension.
  EXPECT_EQ(keyword.shape, "(SetComprehension 1 (for x in y))");
  EXPECT_EQ(keyword.diagnostics,
            (Strings{"1:2: error: cannot use keyword argument in set "
                     "comprehension"}));
}

TEST(ExprParserTest, LineRuleEndsExpressionsAtTheStatementColumn) {
  // Limit 0: a line at column 0 starts a new statement, a deeper one
  // continues the expression.
  Parsed ended = parse("a\n+ b");
  EXPECT_EQ(ended.shape, "a");
  // The `+` was looked at but not consumed, so the next statement can begin with it.
  EXPECT_EQ(ended.next, "+");
  Parsed continued = parse("a\n  + b");
  // The same `+` at column 2 lies deeper than the limit 0 and joins the expression.
  EXPECT_EQ(continued.shape, "(Add a b)");
  // The first token of an operand is never tested.
  EXPECT_EQ(parse("a +\nb").shape, "(Add a b)");
  // A transfer at the end of a line.
  Parsed transfer = parse("x^\ny");
  // The `y` at column 0 belongs to the next statement, so `^` has no right operand and becomes a
  // transfer. Indented, as in `x ^\n  y`, it would be an `Xor`.
  EXPECT_EQ(transfer.shape, "(Transfer x)");
  EXPECT_EQ(transfer.next, "y");
  // Parentheses keep the line rule; call arguments drop it.
  EXPECT_EQ(parse("(a,\nb)").diagnostics.size(), 1u);
  // The same line break that gives one error in parentheses gives none inside a call.
  EXPECT_TRUE(parse("f(a,\nb)").diagnostics.empty());
}

TEST(ExprParserTest, LineRuleWithDeeperLimit) {
  // With the limit at 4, the first `+` stands exactly at the limit and ends the expression, while
  // the second at column 8 continues one.
  SourceFixture fixture("    a\n    + b\n        + c");
  Lexer lexer(*fixture.session, fixture.buffer());
  Parser parser(*fixture.session, lexer, 4, /*lineSensitive=*/true);
  ASTNode *node;
  ASSERT_TRUE(succeeded(parser.parseExpr(node, 2)));
  EXPECT_EQ(shape(node), "a");
  lexer.lexToken(); // `+` at column 4 starts a new statement
  // The lexer now stands on `b`. The `+ c` after it is at column 8, deeper than 4, so both lines
  // form one expression.
  ASSERT_TRUE(succeeded(parser.parseExpr(node, 2)));
  EXPECT_EQ(shape(node), "(Add b c)");
}

TEST(ExprParserTest, ExpectedIdentifierWhereAKeywordStands) {
  SourceFixture fixture("def");
  Lexer lexer(*fixture.session, fixture.buffer());
  Parser parser(*fixture.session, lexer);
  // The failure is an ordinary "expected" error. The note is added because the token found is a
  // keyword, which backticks would turn into a name.
  EXPECT_TRUE(failed(parser.expect(Token::identifier, "expected name")));
  EXPECT_EQ(fixture.diagnostics,
            (Strings{"1:1: error: expected name",
                     "1:1: note: escape keyword 'def' with backticks to use "
                     "it as an identifier"}));
}

TEST(ExprParserTest, MissingTokenAtLineStartIsReportedAtThePreviousLine) {
  Parsed parsed = parse("(a   # comment\nb");
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:3: error: expected ')' in parenthesized expression"}));
}

struct AssignmentCase {
  const char *source;
  const char *shape;
};

class AssignmentTest : public ::testing::TestWithParam<AssignmentCase> {};

TEST_P(AssignmentTest, Shape) {
  Parsed parsed = parse(GetParam().source, Entry::Assignment);
  EXPECT_EQ(parsed.shape, GetParam().shape) << GetParam().source;
  EXPECT_TRUE(parsed.diagnostics.empty()) << GetParam().source;
}

// Both `=` and the in-place operators group to the right: `x //= y += 1` applies the result of the
// inner one. A tuple target needs no parentheses and so has no `paren` node, and a plain
// expression such as `f(a)` passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssignmentTest,
    ::testing::Values(
        AssignmentCase{"a = b = c", "(Assign a (Assign b c))"},
        AssignmentCase{"a, b = f()", "(Assign (tuple a b) (call f))"},
        AssignmentCase{"a, = t", "(Assign (tuple a) t)"},
        AssignmentCase{"x: Int = 1", "(Assign (TypePattern x Int) 1)"},
        AssignmentCase{"x: Int", "(TypePattern x Int)"},
        AssignmentCase{"x **= 2", "(IPow x 2)"},
        AssignmentCase{"x //= y += 1", "(IFloorDiv x (IAdd y 1))"},
        AssignmentCase{"var x = 1", "(Assign (VarPat x) 1)"},
        AssignmentCase{"f(a)", "(call f a)"}));

TEST(AssignmentTest, ValueMustFollowOnTheSameLine) {
  // Stricter than other operators: `a +\nb` takes its operand from the next line, but an `=` does
  // not. The error is placed at the `=` itself.
  Parsed parsed = parse("x =\ny", Entry::Assignment);
  EXPECT_EQ(parsed.shape, "<failed>");
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:3: error: '=' must be followed by an expression on "
                     "the same line"}));
}

// Each input nests through a different construct, because each leads the parser into recursion by
// its own route. Exactly one diagnostic is expected every time: the error must not be repeated
// while the levels already entered are left again.
TEST(ExprParserTest, DeepNestingIsReportedNotOverflowed) {
  std::string deep(100000, '(');
  Parsed parens = parse(deep);
  // Fatal, since the next check reads element 0.
  ASSERT_EQ(parens.diagnostics.size(), 1u);
  EXPECT_NE(parens.diagnostics[0].find("nesting exceeds the limit of 256 "
                                       "levels"),
            std::string::npos);
  std::string negations;
  for (int i = 0; i < 50000; ++i)
    negations += "-";
  EXPECT_EQ(parse(negations + "x").diagnostics.size(), 1u);
  // There are no brackets here, but `**` groups to the right, so every further operator lies one
  // level deeper in the right operand.
  std::string powers = "x";
  for (int i = 0; i < 50000; ++i)
    powers += " ** x";
  EXPECT_EQ(parse(powers).diagnostics.size(), 1u);
  // The nesting is in the false branch: each `else` contains the whole remaining conditional.
  std::string conditionals = "x";
  for (int i = 0; i < 50000; ++i)
    conditionals += " if c else x";
  EXPECT_EQ(parse(conditionals).diagnostics.size(), 1u);
  std::string assignments = "x";
  for (int i = 0; i < 50000; ++i)
    assignments += " = x";
  EXPECT_EQ(parse(assignments, Entry::Assignment).diagnostics.size(), 1u);
  // Builds `t"{t"{...x}"}"`: every expression holds another t-string with the same quote, so
  // strings and expressions nest in turn.
  std::string tstring;
  for (int i = 0; i < 20000; ++i)
    tstring += "t\"{";
  tstring += "x";
  for (int i = 0; i < 20000; ++i)
    tstring += "}\"";
  EXPECT_EQ(parse(tstring).diagnostics.size(), 1u);
  // Long flat chains are no nesting.
  std::string chain = "x";
  // All 10000 comparisons go into one flat node, so the depth does not grow with the length. Since
  // parsing succeeds, `shape` also prints the chain, with a loop over the operators.
  for (int i = 0; i < 10000; ++i)
    chain += " < x";
  EXPECT_TRUE(parse(chain).diagnostics.empty());
}

TEST(ExprDumpTest, Format) {
  // Five expressions, each starting at column 0. The line rule ends one where the next begins, so
  // five calls on the same parser read them in turn.
  SourceFixture fixture("(1, 2)\nf()\nx[:]\n'a' 'b'\n`n`");
  Lexer lexer(*fixture.session, fixture.buffer());
  Parser parser(*fixture.session, lexer, 0, /*lineSensitive=*/true);
  Strings dumps;
  for (int i = 0; i < 5; ++i) {
    ASTNode *node;
    ASSERT_TRUE(succeeded(parser.parseExpr(node, 2)));
    dumps.push_back(node->dumpToString());
  }
  // Each level indents by two spaces, and a list puts every element on a line of its own.
  EXPECT_EQ(dumps[0], "Paren {\n"
                      "  subExpr: Tuple {\n"
                      "    exprs: [\n"
                      "      IntLiteral { 1 }\n"
                      "      IntLiteral { 2 }\n"
                      "    ]\n"
                      "  }\n"
                      "}\n");
  // An empty list stays on one line as `[]`.
  EXPECT_EQ(dumps[1], "Call {\n"
                      "  callee: DeclRef { f }\n"
                      "  operands: []\n"
                      "}\n");
  // Absent parts are written out: the three missing bounds as `<NULL>`, and the name of a
  // positional argument as a null attribute.
  EXPECT_EQ(dumps[2], "Subscript {\n"
                      "  base: DeclRef { x }\n"
                      "  operands: [{\n"
                      "      expr: SliceLiteral {\n"
                      "        lower: <NULL>\n"
                      "        upper: <NULL>\n"
                      "        stride: <NULL>\n"
                      "      }\n"
                      "      passKind: positional\n"
                      "      name: <<NULL ATTRIBUTE>>\n"
                      "    }\n"
                      "  ]\n"
                      "}\n");
  // The dump keeps both tokens with their own quotes and does not join them.
  EXPECT_EQ(dumps[3], "StringLiteral {\n"
                      "  \"'a'\"\n"
                      "  \"'b'\"\n"
                      "}\n");
  EXPECT_EQ(dumps[4], "DeclRef { `n` }\n");
}

TEST(ExprNodeTest, ParenthesesAndEmptyTuples) {
  SourceFixture fixture("((a))\n()\n(a,)");
  Lexer lexer(*fixture.session, fixture.buffer());
  Parser parser(*fixture.session, lexer, 0, /*lineSensitive=*/true);
  ASTNode *twice, *empty, *one;
  ASSERT_TRUE(succeeded(parser.parseExpr(twice, 2)));
  ASSERT_TRUE(succeeded(parser.parseExpr(empty, 2)));
  ASSERT_TRUE(succeeded(parser.parseExpr(one, 2)));
  // Both pairs of parentheses are removed in one call, down to the name `a`.
  EXPECT_TRUE(llvm::isa<DeclRefExpr>(stripParens(twice)));
  EXPECT_TRUE(isEmptyTupleExpr(stripParens(empty)));
  // `(a,)` is a tuple as well, but it has an element, so being a tuple is not enough.
  EXPECT_FALSE(isEmptyTupleExpr(stripParens(one)));
  // Called without stripping, on a node that is still a parenthesis: the answer is simply false,
  // so the argument need not be a tuple.
  EXPECT_FALSE(isEmptyTupleExpr(twice));
}

} // namespace
