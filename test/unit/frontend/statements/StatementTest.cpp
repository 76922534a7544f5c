//===- StatementTest.cpp - Blocks, dispatch, checks and declarations ------===//
//
// A source is parsed as the body of a file module or of a function; the
// tests read back the diagnostics, the operations the statements created and
// the declarations they registered.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/statements/BlockTails.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/statements/StatementParser.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/Parser/Parser.h"
#include "llvm/ADT/StringExtras.h"

#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

using Strings = std::vector<std::string>;

// `parseBody` drops each diagnostic that contains this text. A test that passes no lowering can
// then check syntax and placement alone, without listing one such error for every expression in
// its source.
constexpr llvm::StringLiteral kNoEmitter =
    "internal error: this build of zelk cannot emit Zelk expressions yet";

// What one parse left behind, copied into plain strings because the fixture, the module and its
// operations are destroyed before `parseBody` returns.
struct Parsed {
  // In the order reported, as `line:column: severity: message`, with the text of a suggested edit
  // added in brackets. Lines that contain `kNoEmitter` are left out.
  Strings diagnostics;
  /// The operations directly in the body, by name.
  Strings ops;
  /// The names registered in the body's declaration.
  Strings members;
  // The return value of `parseDeclBody`. It tells whether the block was parsed to its end, not
  // whether it was free of errors: a misplaced statement is reported and still leaves this true.
  bool result;
};

// The declaration whose body the source stands for. It decides which statements are allowed: an
// import, for example, is accepted in `Function` but rejected in `Struct`.
enum class Body { File, Function, Struct, Trait };

/// The op names of each region of \p op, space-separated, in region order.
Strings regionShapes(mlir::Operation *op) {
  // One string per region, so the result's size is the region count. A region without a block and
  // one with an empty block both give an empty string, and only the first block is read.
  Strings shapes;
  for (mlir::Region &region : op->getRegions()) {
    std::string shape;
    if (!region.empty())
      for (mlir::Operation &child : region.front())
        shape += (shape.empty() ? "" : " ") +
                 child.getName().getStringRef().str();
    shapes.push_back(shape);
  }
  return shapes;
}

/// Parses \p text as the body of a declaration of kind \p body;
/// \p inspect sees the body's operation before the source goes away.
Parsed parseBody(llvm::StringRef text, Body body = Body::File,
                 ExpressionLowering *lowering = nullptr,
                 llvm::function_ref<void(mlir::Operation *)> inspect = {}) {
  // Declared first so that it is destroyed last: the module below lives in its context, and the
  // session and the buffer belong to it too.
  SourceFixture fixture(text);
  // The lowerings in these tests create operations such as `test.cond`, which no dialect
  // registers.
  fixture.context.allowUnregisteredDialects();
  mlir::OpBuilder builder(&fixture.context);
  mlir::Location loc = builder.getUnknownLoc();
  mlir::OwningOpRef<mlir::ModuleOp> module = mlir::ModuleOp::create(loc);
  builder.setInsertionPointToEnd(module->getBody());
  mlir::Operation *file = createFileModule(builder, loc, "test");
  mlir::Operation *op = file;
  // Whatever is created next lands inside the file module, so a function, struct or trait is
  // nested in a file as in a real source.
  builder.setInsertionPointToEnd(&file->getRegion(0).front());
  if (body == Body::Function)
    op = createFunctionPlaceholder(builder, loc, builder.getStringAttr("f"));
  else if (body == Body::Struct)
    op = createStructDecl(builder, loc, builder.getStringAttr("S"));
  else if (body == Body::Trait)
    op = createTraitDecl(builder, loc, builder.getStringAttr("T"));
  // A function's body block keeps only what the statements add.
  if (body == Body::Function)
    op->getRegion(0).front().clear();

  ParserSession &session = *fixture.session;
  // May be null. The parser then still builds the statements but cannot emit their expressions,
  // and the errors about that are filtered out below.
  session.setExpressionLowering(lowering);
  Lexer lexer(session, fixture.buffer());
  LexerState end = lexer.getState();
  // One past the buffer's end, behind the terminating null, so that the range given to the
  // declaration covers the whole source including its end.
  end.curPtr = fixture.buffer().getBufferEnd() + 1;
  DeclResolver &resolver = session.getDeclResolver();
  // The file gets a declaration for every kind of body. For the other kinds it becomes the parent
  // of the node created below, which gives that node an enclosing scope.
  DeclNode *fileNode = resolver.createDecl(file, fixture.find(""), {}, nullptr,
                                           -1, lexer.getState(), end);
  DeclNode *node = fileNode;
  if (op != file)
    node = resolver.createDecl(op, fixture.find(""), {}, fileNode, -1,
                               lexer.getState(), end);
  Parser parser(session, lexer);
  Parsed parsed;
  // Everything read afterwards (diagnostics, operations, members) is the effect of this one call.
  parsed.result = parseDeclBody(parser, node);
  for (const std::string &line : fixture.diagnostics)
    if (line.find(kNoEmitter) == std::string::npos)
      parsed.diagnostics.push_back(line);
  // Direct children only, in block order. What a statement nests in its regions is left to
  // `inspect`.
  for (mlir::Operation &child : op->getRegion(0).front())
    parsed.ops.push_back(child.getName().getStringRef().str());
  for (const auto &entry : node->getMembers())
    parsed.members.push_back(entry.first.getValue().str());
  // Must run before the return, while the module still exists. A callback has to copy what it
  // needs, since the operations it sees are gone once this function ends.
  if (inspect)
    inspect(op);
  return parsed;
}

TEST(StatementTest, DeclarationsAtFileScopeAreRecorded) {
  // Seven operations but eight members: the one extension registers two names, `extension:S` and
  // `extension:`. The backticks around `match` only let a keyword serve as a name and are not part
  // of it, and the `;` makes two declarations out of one line.
  Parsed parsed = parseBody("def f(x: Int) -> Int:\n"
                            "    return x\n"
                            "@decorated\n"
                            "struct S:\n"
                            "    var x: Int\n"
                            "trait T:\n"
                            "    def g(self): ...\n"
                            "__extension S:\n"
                            "    pass\n"
                            "comptime N = 4; comptime M = 5\n"
                            "async def `match`(): pass\n");
  // The streamed part is evaluated only when the check fails, so `front()` is not called on an
  // empty list. The same pattern is used in many tests below.
  EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front();
  EXPECT_EQ(parsed.ops, (Strings{"lit.fn", "lit.struct.decl", "lit.trait.decl",
                                 "lit.extension.decl", "lit.alias.decl",
                                 "lit.alias.decl", "lit.fn"}));
  EXPECT_EQ(parsed.members, (Strings{"f", "S", "T", "extension:S",
                                     "extension:", "N", "M", "match"}));
}

TEST(StatementTest, MisplacedStatementsAtFileScope) {
  Parsed parsed = parseBody("x = 1\n"
                            "if c:\n"
                            "    pass\n"
                            "    more()\n"
                            "for i in r:\n"
                            "    pass\n"
                            "return 1\n"
                            "assert x, y\n"
                            "var g: Int = 3\n"
                            "class C:\n"
                            "    pass\n"
                            "comptime if c:\n"
                            "    pass\n"
                            "raise\n"
                            "comptime assert True\n");
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:1: error: expressions must not appear at file scope; "
                     "move this into a function body",
                     "2:1: error: 'if' must be contained in a function",
                     "5:1: error: 'for' must be contained in a function",
                     "7:1: error: 'return' must be inside a function; move "
                     "this into a function body",
                     "8:1: error: 'assert' must be inside a function; move "
                     "this into a function body",
                     "9:1: error: global variables are not supported; move "
                     "this into a function body or use 'comptime' to declare "
                     "a constant",
                     "10:1: error: classes are not supported yet",
                     "12:1: error: 'comptime if' must be contained in a "
                     "function",
                     "14:1: error: 'raise' requires a surrounding 'try' block "
                     "or the enclosing function to declare 'raises'",
                     "15:1: error: 'comptime assert' must be inside a "
                     "function; move this into a function body"}));
  // A misplaced statement does not stop the block; otherwise the errors after the first would not
  // have been reported.
  EXPECT_TRUE(parsed.result);
}

TEST(StatementTest, MisplacedTypeDeclarations) {
  // All three kinds are rejected in a function, each at its own keyword, and parsing goes on to
  // the next one.
  Parsed inFunction = parseBody("struct S:\n    pass\n__extension S:\n    "
                                "pass\ntrait T:\n    pass\n",
                                Body::Function);
  EXPECT_EQ(inFunction.diagnostics,
            (Strings{"1:1: error: struct inside a function not supported here",
                     "3:1: error: extension inside a function not supported "
                     "here",
                     "5:1: error: nested trait not supported here"}));
  // The misplaced struct and extension bind their names to placeholders;
  // the trait is registered normally.
  EXPECT_EQ(inFunction.members, (Strings{"S", "extension:S", "T"}));

  // Struct bodies word the same rejections as `nested ...`, and a bare assignment there is told to
  // become a field or move into a method.
  Parsed inStruct = parseBody("struct N:\n    pass\n__extension N:\n    pass\n"
                              "x = 1\n",
                              Body::Struct);
  EXPECT_EQ(inStruct.diagnostics,
            (Strings{"1:1: error: nested struct not supported here",
                     "3:1: error: nested extension not supported here",
                     "5:1: error: bare expressions must not appear within "
                     "structs; use 'var' for a field or move this into a "
                     "method body"}));
}

TEST(StatementTest, FieldsAndTraitMembers) {
  // The string after `c` documents that field. It adds no operation and is not taken for a bare
  // expression, which would be an error in a struct body.
  Parsed fields = parseBody("var a: Int; var b: Int\n"
                            "var c: Int\n"
                            "\"doc of c\"\n",
                            Body::Struct);
  EXPECT_TRUE(fields.diagnostics.empty()) << fields.diagnostics.front();
  EXPECT_EQ(fields.ops,
            (Strings{"lit.struct.field", "lit.struct.field", "lit.struct.field"}));
  EXPECT_EQ(fields.members, (Strings{"a", "b", "c"}));

  // Only the `var` and the last line are wrong. Methods with a `...` body, with a doc string
  // before it, or with a real body on the header's line pass, and so does an associated type with
  // a default.
  Parsed trait = parseBody("var x: Int\n"
                           "def f(self): ...\n"
                           "def g(self):\n"
                           "    \"doc\"\n"
                           "    ...\n"
                           "def h(self, a: Dict[K, V]): return 1\n"
                           "comptime T: AnyType = Int\n"
                           "x + 1\n",
                           Body::Trait);
  EXPECT_EQ(trait.diagnostics,
            (Strings{"1:1: error: traits do not support 'var' fields; use "
                     "'comptime' to declare associated types",
                     "8:1: error: bare expressions must not appear within "
                     "traits; use 'comptime' for an associated type or move "
                     "this into a method body"}));
}

TEST(StatementTest, BlocksInFunctionBodies) {
  // The first statement sets the indentation of the block, here 4, even though it is not column 1.
  // The third line starts at column 7, is reported there and dropped; the `break` at the old
  // indentation is still parsed. `pass` leaves no operation, so `lit.break` stands alone.
  Parsed misaligned = parseBody("    pass\n"
                                "    pass\n"
                                "      pass\n"
                                "    break\n",
                                Body::Function);
  EXPECT_EQ(misaligned.diagnostics,
            (Strings{"3:7: error: statement indentation must match the rest "
                     "of the block; adjust to align"}));
  EXPECT_EQ(misaligned.ops, (Strings{"lit.break"}));

  // A second statement on the line without a `;` is reported at its first token, column 6, and
  // ends the block. Compare the wrong indentation above, after which parsing goes on.
  Parsed sameLine = parseBody("pass pass\n", Body::Function);
  EXPECT_EQ(sameLine.diagnostics,
            (Strings{"1:6: error: statements must start at the beginning of a "
                     "line"}));
  EXPECT_FALSE(sameLine.result);

  // A body on the header's line; `;` separates statements.
  Parsed semicolons = parseBody("continue; break;\nif c: pass; pass\n",
                                Body::Function);
  EXPECT_TRUE(semicolons.diagnostics.empty())
      << semicolons.diagnostics.front();
  // Without an emitter the `if` is built without its condition.
  EXPECT_EQ(semicolons.ops,
            (Strings{"lit.continue", "lit.break", "hlcf.elif"}));

  // The header is five characters long, so 1:6 is the place right after the colon, not the
  // unindented `pass` below it.
  Parsed emptyBody = parseBody("if c:\npass\n", Body::Function);
  EXPECT_EQ(emptyBody.diagnostics,
            (Strings{"1:6: error: body must not be empty; use 'pass' or check "
                     "that the lines below are indented"}));
  // A header at the very end of the input is accepted.
  EXPECT_TRUE(parseBody("if c:", Body::Function).diagnostics.empty());
}

TEST(StatementTest, Decorators) {
  // The error points at the decorator rather than at the `def`, and it is the only one for the two
  // lines.
  Parsed sameLine = parseBody("@dec def f(): pass\nx()\n", Body::Function);
  EXPECT_EQ(sameLine.diagnostics,
            (Strings{"1:1: error: decorators must be on their own line; add a "
                     "newline after the decorator"}));

  // The decorator is indented by four and the next line is not, so nothing in its block follows
  // it. Only the first diagnostic is compared.
  Parsed dangling = parseBody("    @dec\nx()\n", Body::File);
  EXPECT_EQ(dangling.diagnostics[0],
            "1:5: error: decorator must be followed by a definition on the "
            "next line; remove any blank lines between them");

  // `pass` takes no part in the checks below: the decorator in front of it vanishes without a
  // diagnostic.
  Parsed dropped = parseBody("@dec\npass\n", Body::Function);
  EXPECT_TRUE(dropped.diagnostics.empty());

  // Each error stands at the decorated statement, not at the decorator, and names the kind of
  // statement. All three appear because none of them ends the block.
  Parsed rejected = parseBody("@dec\nreturn\n@dec\nx()\n@dec\nvar y = 1\n",
                              Body::Function);
  EXPECT_EQ(rejected.diagnostics,
            (Strings{"2:1: error: 'return' statement does not support "
                     "decorators; remove the decorator",
                     "4:1: error: statement does not support decorators; "
                     "remove the decorator",
                     "6:1: error: 'var' statement in function body does not "
                     "support decorators; remove the decorator"}));

  // `@parameter` makes the `if` a compile-time one and only earns a warning, with `comptime ` as
  // the suggested text. The other decorator in the list is an error, placed at its name behind the
  // `@`, hence 1:2.
  Parsed parameter = parseBody("@always_inline\n@parameter\nif c:\n  pass\n",
                               Body::Function);
  EXPECT_EQ(parameter.diagnostics,
            (Strings{"1:2: error: 'if' statement does not support decorators; "
                     "remove the decorator",
                     "1:1: warning: '@parameter if' is deprecated; use "
                     "'comptime if' [fix-it 'comptime ']"}));

  // Here the statement is a compile-time one already. Column 10 is the `if`, behind the nine
  // characters of `comptime `.
  Parsed redundant = parseBody("@parameter\ncomptime if c:\n  pass\n",
                               Body::Function);
  EXPECT_EQ(redundant.diagnostics,
            (Strings{"2:10: error: @parameter decorator is redundant on "
                     "'comptime if'"}));

  // The scope decides: the same declaration is rejected with a decorator in a function and
  // accepted at file scope, as the last check shows.
  Parsed comptimeDecl = parseBody("@dec\ncomptime x = 1\n", Body::Function);
  EXPECT_EQ(comptimeDecl.diagnostics,
            (Strings{"2:10: error: 'comptime' statement in function body does "
                     "not support decorators; remove the decorator"}));
  EXPECT_TRUE(parseBody("@dec\ncomptime x = 1\n").diagnostics.empty());
}

TEST(StatementTest, ComptimeForms) {
  // Reported at the `def`, column 10. Unlike a misplaced statement this stops the block, so the
  // result is false.
  Parsed parsed = parseBody("comptime def f(): pass\n", Body::Function);
  EXPECT_EQ(parsed.diagnostics,
            (Strings{"1:10: error: 'comptime' cannot be used with 'def'"}));
  EXPECT_FALSE(parsed.result);

  // The old spellings still work. They give warnings with the replacement for the keyword, and
  // `alias` builds the same `lit.alias.decl` as `comptime`.
  Parsed deprecated = parseBody("alias A = 1\n__comptime_assert True\n",
                                Body::Function);
  EXPECT_EQ(deprecated.diagnostics,
            (Strings{"1:1: warning: 'alias' is deprecated; use 'comptime' "
                     "[fix-it 'comptime']",
                     "2:1: warning: '__comptime_assert' is deprecated; use "
                     "'comptime assert' [fix-it 'comptime assert']"}));
  EXPECT_EQ(deprecated.ops.front(), "lit.alias.decl");

  // Several names in one declaration need a value to take apart, so the `=` is required; its
  // absence is reported at the start of the statement.
  Parsed noEqual = parseBody("comptime a, b\n", Body::Function);
  EXPECT_EQ(noEqual.diagnostics,
            (Strings{"1:1: error: expected '=' after comptime declaration"}));
  // Inside a struct the list of names is refused even with a value, since each constant has to be
  // declared separately there.
  Parsed inStruct = parseBody("comptime a, b = f()\n", Body::Struct);
  EXPECT_EQ(inStruct.diagnostics,
            (Strings{"1:1: error: 'comptime' constants inside structs must be "
                     "declared separately; break this into individual "
                     "declarations"}));
}

TEST(StatementTest, OwnLineAndClauses) {
  // A `;` may be followed by a simple statement only. The compound `if` after it is reported at
  // its keyword, column 8.
  Parsed ownLine = parseBody("x = 1; if c: pass\n", Body::Function);
  EXPECT_EQ(ownLine.diagnostics,
            (Strings{"1:8: error: 'if' statement must be on its own line"}));

  // Runs through the clauses of each compound statement once, mixing bodies on the header's line
  // with indented ones. Without a lowering only the syntax counts, so an empty list of diagnostics
  // means that every clause was matched to its statement.
  Parsed clauses = parseBody("if a:\n"
                             "    pass\n"
                             "elif b: pass\n"
                             "else:\n"
                             "    pass\n"
                             "while c:\n"
                             "    pass\n"
                             "else: pass\n"
                             "for x in y:\n"
                             "    pass\n"
                             "try:\n"
                             "    pass\n"
                             "except e:\n"
                             "    pass\n"
                             "else:\n"
                             "    pass\n"
                             "finally:\n"
                             "    pass\n"
                             "with a as b, c:\n"
                             "    pass\n",
                             Body::Function);
  EXPECT_TRUE(clauses.diagnostics.empty()) << clauses.diagnostics.front();
}

// A source and the first diagnostic it must give, written as `Parsed` stores it.
struct SyntaxCase {
  const char *source;
  const char *diagnostic;
};

class StatementSyntaxTest : public ::testing::TestWithParam<SyntaxCase> {};

// Later diagnostics are not compared, as they depend on how much is parsed after the first. The
// `ASSERT` must come first, because `front()` needs a diagnostic to read.
TEST_P(StatementSyntaxTest, StopsTheBlock) {
  Parsed parsed = parseBody(GetParam().source, Body::Function);
  ASSERT_FALSE(parsed.diagnostics.empty()) << GetParam().source;
  EXPECT_EQ(parsed.diagnostics.front(), GetParam().diagnostic);
}

// When a line ends too early, the column is the one behind its last character: `if c` has four
// characters and fails at 1:5. When another token is in the way, the error stands at that token,
// as with `y` at 1:7 in `for x y:`. All the sources are function bodies, where imports are allowed
// too.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatementSyntaxTest,
    ::testing::Values(
        SyntaxCase{"if c\n    pass\n",
                   "1:5: error: expected ':' after 'if' expression"},
        SyntaxCase{"for x in y\n  pass\n",
                   "1:11: error: expected ':' after expression"},
        SyntaxCase{"for x y:\n  pass\n",
                   "1:7: error: expected 'in' after target identifier"},
        SyntaxCase{"while c\n  pass\n",
                   "1:8: error: expected ':' after expression"},
        SyntaxCase{"try:\n  pass\nx = 1\n",
                   "3:1: error: expected 'except' or 'finally' block"},
        SyntaxCase{"try:\n  pass\nfinally\n  pass\n",
                   "3:8: error: expected ':' after 'finally'"},
        SyntaxCase{"with a\n  pass\n",
                   "1:7: error: expected ':' or ',' after 'with' expression"},
        SyntaxCase{"try:\n  pass\nexcept f():\n  pass\n",
                   "3:9: error: expected a name or '_' to bind the error to"},
        SyntaxCase{"import a.\n", "1:10: error: expected module name"},
        SyntaxCase{"import a as def\n",
                   "1:13: error: expected name to bind import"},
        SyntaxCase{"from a import def\n",
                   "1:15: error: expected construct name to import"},
        SyntaxCase{"from a import (b, c\n",
                   "1:20: error: expected ')' after import list"},
        SyntaxCase{"from a b\n",
                   "1:8: error: expected 'import' after module name"},
        SyntaxCase{"def 1(): pass\n", "1:5: error: expected function name"},
        SyntaxCase{"__mlir_region r(1: U):\n  pass\n",
                   "1:17: error: expected an identifier"}));

TEST(StatementTest, Imports) {
  // Each imported name gets its own operation: `c`, `d`, `z`, `w` and `m` make five, and the
  // wildcard adds a sixth. The members list has five entries because a wildcard registers no name.
  // Relative module names start with dots, and the parenthesized list may end with a comma.
  Parsed parsed = parseBody("import a.b as c, d\n"
                            "from .x import (y as z, w,)\n"
                            "from ... import *\n"
                            "import ..pkg.mod as m\n");
  EXPECT_TRUE(parsed.diagnostics.empty()) << parsed.diagnostics.front();
  EXPECT_EQ(parsed.ops,
            (Strings{"lit.unresolved_import", "lit.unresolved_import",
                     "lit.unresolved_import", "lit.unresolved_import",
                     "lit.unresolved_wildcard_import",
                     "lit.unresolved_import"}));
  EXPECT_EQ(parsed.members, (Strings{"c", "d", "z", "w", "m"}));

  // An import in a struct body is an error that also ends the block, while the same line in a
  // function is accepted.
  Parsed misplaced = parseBody("import a\n", Body::Struct);
  EXPECT_EQ(misplaced.diagnostics,
            (Strings{"1:1: error: 'import' statements must be at module or "
                     "function scope; move this to a valid location"}));
  EXPECT_FALSE(misplaced.result);
  EXPECT_TRUE(parseBody("import a\n", Body::Function).diagnostics.empty());
}

TEST(StatementTest, StableImports) {
  // Five decorated imports, one error each, placed at what is wrong: the new name `d` of the
  // renamed import (2:23), the module of the wildcard import (4:6), the name of the decorator that
  // lacks its argument (5:2), the value `False` (7:19) and the name of a decorator that imports do
  // not take (9:2).
  Parsed stable = parseBody("@stable(recursive=True)\n"
                            "from a import b, c as d\n"
                            "@stable(recursive=True)\n"
                            "from e import *\n"
                            "@stable\n"
                            "from f import g\n"
                            "@stable(recursive=False)\n"
                            "from f import h\n"
                            "@always_inline\n"
                            "from f import i\n");
  EXPECT_EQ(stable.diagnostics,
            (Strings{"2:23: error: @stable(recursive=True) is not supported "
                     "on renamed imports ('import ... as ...')",
                     "4:6: error: @stable(recursive=True) is not supported on "
                     "wildcard imports",
                     "5:2: error: @stable on import requires 'recursive=True' "
                     "argument",
                     "7:19: error: 'recursive' argument to @stable must be "
                     "True",
                     "9:2: error: 'from' statement does not support "
                     "decorators; remove the decorator"}));
}

} // namespace

namespace {
// Source nested too deeply must end in one diagnostic instead of exhausting the stack of a
// recursive parser.
TEST(StatementTest, DeepBlocksAndWithItemsAreReported) {
  std::string blocks;
  // Level k is indented by k spaces, so each `while` is the body of the one before it. 400 levels
  // are well past the limit of 256.
  for (int depth = 0; depth < 400; ++depth)
    blocks += std::string(depth, ' ') + "while c:\n";
  blocks += std::string(400, ' ') + "pass\n";
  Parsed deep = parseBody(blocks, Body::Function);
  // Exactly one: the levels around the deepest one must not repeat the error while the parser
  // returns through them. It also guards the index below.
  ASSERT_EQ(deep.diagnostics.size(), 1u);
  EXPECT_NE(deep.diagnostics[0].find("nesting exceeds the limit of 256"),
            std::string::npos);

  // The items of one `with` nest as well, each inside the one before it, so a long flat list meets
  // the same limit without any indentation.
  std::string items = "with a";
  for (int i = 0; i < 100000; ++i)
    items += ", a";
  items += ":\n    pass\n";
  Parsed with = parseBody(items, Body::Function);
  ASSERT_EQ(with.diagnostics.size(), 1u);
  EXPECT_NE(with.diagnostics[0].find("nesting exceeds the limit of 256"),
            std::string::npos);
}
} // namespace

namespace {

/// Lowers conditions the way the tests need: `True` and `False` are
/// constants, `bad` fails with an error, any other expression is a run-time
/// value. At compile time a name stands for its first letter; `n` is a
/// run-time value. A condition named `probe` records the constraints its
/// scopes assume.
class FakeLowering : public ExpressionLowering {
public:
  mlir::FailureOr<Condition> emitCondition(mlir::OpBuilder &builder,
                                           DeclNode *scope,
                                           const ASTNode *condition) override {
    // Stays empty for a run-time condition. A value lets the parser warn about the condition and
    // make the excluded branches unreachable.
    std::optional<bool> constant;
    if (auto *literal = llvm::dyn_cast<BoolLiteralExpr>(condition))
      constant = literal->value;
    if (auto *ref = llvm::dyn_cast<DeclRefExpr>(condition)) {
      // Fails before anything is created and without a diagnostic, so the tests see only what the
      // parser itself does about the failure.
      if (ref->name == "bad")
        return mlir::failure();
      if (ref->name == "probe") {
        std::string assumed;
        // Walks from the innermost scope outwards and puts each scope's constraints in front of
        // those found so far, so the text reads from the outermost scope inwards. A branch that
        // assumes `!A` and then `B` gives `!A B` once the last space is trimmed.
        for (DeclNode *node = scope; node; node = node->getParent()) {
          std::string own;
          for (mlir::Attribute constraint : node->getScopeConstraints())
            own += llvm::cast<mlir::StringAttr>(constraint).str() + " ";
          assumed.insert(0, own);
        }
        probes.push_back(llvm::StringRef(assumed).rtrim().str());
      }
    }
    // Created for constants too, so every condition region that is reached shows a `test.cond` in
    // the shapes.
    mlir::OperationState state(builder.getUnknownLoc(), "test.cond");
    state.addTypes(V::HLCF::getScalarBoolType(builder.getContext()));
    return Condition{builder.create(state)->getResult(0), constant};
  }

  mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeCondition(DeclNode *scope,
                            const ASTNode *condition) override {
    // Kept for `makeBranchConstraint`, which is not given a context and therefore relies on a
    // condition having been evaluated first.
    context = scope->getSession().getContext();
    auto *ref = llvm::dyn_cast<DeclRefExpr>(condition);
    // A null attribute is a success that means the condition has no compile-time value; the parser
    // turns it into its own error. Anything that is not a plain name, such as `n > 0`, ends here
    // as well.
    if (!ref || ref->name == "n")
      return mlir::TypedAttr();
    mlir::Builder builder(context);
    // The name is reduced to the code of its first letter: `A` becomes 65.
    return mlir::TypedAttr(builder.getI64IntegerAttr(ref->name.front()));
  }

  mlir::Attribute makeBranchConstraint(mlir::TypedAttr condition,
                                       mlir::Location,
                                       bool negate) override {
    // Turns the number back into its letter: 65 gives `A`, or `!A` when negated. These strings are
    // what `probe` finds in the scopes.
    char letter = static_cast<char>(
        llvm::cast<mlir::IntegerAttr>(condition).getInt());
    return mlir::StringAttr::get(context, (negate ? "!" : "") +
                                              std::string(1, letter));
  }

  // Null until the first condition or assertion is evaluated.
  mlir::MLIRContext *context = nullptr;
  // One entry for each `probe` condition, in the order of emission; empty text where nothing is
  // assumed.
  Strings probes;
};

/// The region shapes of the statement ops of a function body.
struct Emitted {
  // `shapes` runs parallel to the `ops` in here: entry i describes the operation at index i of the
  // body.
  Parsed parsed;
  std::vector<Strings> shapes;
  /// The region shapes of the first op nested in the first statement op
  /// whose name is \p nested, when asked.
  Strings nested;
  Strings probes;
};

// Parses `text` as a function body with a lowering. Without `given` a plain `FakeLowering` is
// used; a test passes its own to set it up or to read its records afterwards.
Emitted emitBody(llvm::StringRef text, llvm::StringRef nested = {},
                 FakeLowering *given = nullptr) {
  FakeLowering own;
  FakeLowering &lowering = given ? *given : own;
  Emitted emitted;
  emitted.parsed = parseBody(text, Body::Function, &lowering,
                             [&](mlir::Operation *body) {
    // Copies the shapes here, since the operations do not outlive the parse.
    for (mlir::Operation &op : body->getRegion(0).front())
      emitted.shapes.push_back(regionShapes(&op));
    if (nested.empty())
      return;
    // By default the walk visits the operations in a region before the one that owns it, so with
    // nested matches the innermost is taken. The emptiness check keeps the first match.
    body->walk([&](mlir::Operation *op) {
      if (emitted.nested.empty() && op->getName().getStringRef() == nested)
        emitted.nested = regionShapes(op);
    });
  });
  emitted.probes = lowering.probes;
  return emitted;
}

TEST(StatementEmissionTest, IfChainRegions) {
  // An `hlcf.elif` has one region for `else`, followed by a condition and a body for each clause:
  // 1 + 2 * clauses. Two clauses give the five strings below, with the `else` body in front
  // although it comes last in the source.
  Emitted emitted = emitBody("if a:\n"
                             "    pass\n"
                             "elif x := f():\n"
                             "    break\n"
                             "else:\n"
                             "    continue\n"
                             "if b: break\n");
  EXPECT_TRUE(emitted.parsed.diagnostics.empty())
      << emitted.parsed.diagnostics.front();
  EXPECT_EQ(emitted.parsed.ops, (Strings{"hlcf.elif", "hlcf.elif"}));
  EXPECT_EQ(emitted.shapes[0],
            (Strings{"lit.continue hlcf.yield", "test.cond hlcf.elif.yield",
                     "hlcf.yield", "test.cond hlcf.elif.yield",
                     "lit.break hlcf.yield"}));
  // Without `else`, region 0 holds only its terminator.
  EXPECT_EQ(emitted.shapes[1],
            (Strings{"hlcf.yield", "test.cond hlcf.elif.yield",
                     "lit.break hlcf.yield"}));
}

TEST(StatementEmissionTest, LongIfChainRegions) {
  // Enough clauses that the chain is rebuilt while it grows: it still ends
  // with a condition and a body per clause, and a constant condition late
  // in it still empties the clauses after it.
  Emitted chain = emitBody("if a:\n    break\n"
                           "elif b:\n    continue\n"
                           "elif c:\n    break\n"
                           "elif d:\n    continue\n"
                           "elif True:\n    break\n"
                           "elif e:\n    continue\n"
                           "else:\n    break\n");
  EXPECT_EQ(chain.parsed.diagnostics,
            (Strings{"9:6: warning: 'if' condition always evaluates to "
                     "'True'; 'else' branch is unreachable"}));
  ASSERT_EQ(chain.shapes.size(), 1u);
  const char *cond = "test.cond hlcf.elif.yield";
  EXPECT_EQ(
      chain.shapes[0],
      (Strings{"zado.unreachable", cond, "lit.break hlcf.yield", cond,
               "lit.continue hlcf.yield", cond, "lit.break hlcf.yield", cond,
               "lit.continue hlcf.yield", cond, "lit.break hlcf.yield",
               "zado.unreachable", "zado.unreachable"}));

  // A condition that fails late leaves no region beyond its own.
  Emitted failed = emitBody("if a:\n    break\n"
                            "elif b:\n    break\n"
                            "elif c:\n    break\n"
                            "elif d:\n    break\n"
                            "elif bad:\n    break\n");
  EXPECT_FALSE(failed.parsed.result);
  ASSERT_EQ(failed.shapes.size(), 1u);
  // Five clauses, the failed one included, make 1 + 10 regions. Clause k, counted from 1, has its
  // condition at 2k - 1 and its body at 2k, so index 8 is the body of the fourth. Region 0 is
  // empty: after the failure no `else` code or terminator was added.
  EXPECT_EQ(failed.shapes[0].size(), 11u);
  EXPECT_EQ(failed.shapes[0][0], "");
  EXPECT_EQ(failed.shapes[0][8], "lit.break hlcf.yield");
}

/// `if c0:` followed by \p clauses `elif cK:` clauses, each with body \p body,
/// every line indented by \p indent spaces.
std::string elifChain(const char *keyword, unsigned clauses,
                      unsigned indent = 0, const char *body = "pass") {
  std::string margin(indent, ' ');
  std::string text = margin + keyword + " c0:\n" + margin + "    " + body + "\n";
  for (unsigned i = 1; i <= clauses; ++i)
    text += margin + "elif c" + std::to_string(i) + ":\n" + margin + "    " +
            body + "\n";
  return text;
}

TEST(StatementEmissionTest, ElifClausesAreBounded) {
  // Each `elif` nests the rest of its chain once lowered: clauses are
  // bounded across the chains around a point, and a chain gives its clauses
  // back when it ends.
  const std::string tooMany =
      "'elif' clauses nest deeper than the limit of 4096; split this code "
      "into smaller pieces";
  const char *keyword = "if";
  // The first `if` does not count, so exactly 4096 `elif` clauses are the most a chain can have.
  EXPECT_EQ(emitBody(elifChain(keyword, 4096)).parsed.diagnostics, Strings{});
  // 6000 clauses altogether, but one chain after the other: the first has given back its 3000
  // before the second starts.
  EXPECT_EQ(emitBody(elifChain(keyword, 3000) + elifChain(keyword, 3000))
                .parsed.diagnostics,
            Strings{});

  // A chain in the else of another counts the clauses around it.
  Parsed nested = emitBody(elifChain(keyword, 2000) + "else:\n" +
                           elifChain(keyword, 2100, 4))
                      .parsed;
  EXPECT_FALSE(nested.result);
  EXPECT_EQ(nested.diagnostics, (Strings{"8198:5: error: " + tooMany}));

  // Compile-time chains count the same way. (Each of their clauses assumes
  // every earlier condition false, which makes long ones slow to parse:
  // one case is enough.)
  for (const char *chain : {"if", "comptime if"}) {
    SCOPED_TRACE(chain);
    Parsed over = emitBody(elifChain(chain, 4097)).parsed;
    EXPECT_FALSE(over.result);
    EXPECT_EQ(over.diagnostics, (Strings{"8195:1: error: " + tooMany}));
  }
}

// One `if` chain with a constant condition, the single warning it gives and the region shapes that
// remain.
struct PruningCase {
  const char *source;
  const char *warning;
  Strings shapes;
};

class ConstantConditionTest : public ::testing::TestWithParam<PruningCase> {};

TEST_P(ConstantConditionTest, ExcludedBranchesBecomeUnreachable) {
  Emitted emitted = emitBody(GetParam().source);
  EXPECT_EQ(emitted.parsed.diagnostics, (Strings{GetParam().warning}));
  // Stops the test before the index below when the source did not leave exactly one operation.
  ASSERT_EQ(emitted.shapes.size(), 1u);
  EXPECT_EQ(emitted.shapes[0], GetParam().shapes);
}

// The shape of a condition region that was kept, for constant conditions too.
constexpr const char *kCond = "test.cond hlcf.elif.yield";

// The cases show which regions a constant removes. `True` excludes the `else` and every clause
// after it, conditions included. `False` excludes its own body alone, so the following `elif` and
// the way past the chain stay reachable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConstantConditionTest,
    ::testing::Values(
        PruningCase{"if True:\n    break\nelse:\n    continue\n",
                    "1:4: warning: 'if' condition always evaluates to "
                    "'True'; 'else' branch is unreachable",
                    {"zado.unreachable", kCond, "lit.break hlcf.yield"}},
        PruningCase{"if False:\n    break\nelif c:\n    continue\n",
                    "1:4: warning: 'if' condition always evaluates to "
                    "'False'; 'if' branch is unreachable",
                    {"hlcf.yield", kCond, "zado.unreachable", kCond,
                     "lit.continue hlcf.yield"}},
        PruningCase{"if c:\n    break\nelif True:\n    continue\n"
                    "elif d:\n    break\nelse:\n    continue\n",
                    "3:6: warning: 'if' condition always evaluates to "
                    "'True'; 'else' branch is unreachable",
                    {"zado.unreachable", kCond, "lit.break hlcf.yield", kCond,
                     "lit.continue hlcf.yield", "zado.unreachable",
                     "zado.unreachable"}}));

TEST(StatementEmissionTest, IfClausesAndFailures) {
  // An `else` left of the `if` belongs to the enclosing statement.
  Emitted nested = emitBody("if a:\n"
                            "    if b:\n"
                            "        break\n"
                            "else:\n"
                            "    continue\n");
  EXPECT_TRUE(nested.parsed.diagnostics.empty());
  EXPECT_EQ(nested.shapes[0][0], "lit.continue hlcf.yield");

  // A declaration of an excluded branch goes with its operation.
  Emitted pruned = emitBody("if True:\n    pass\nelse:\n    def g(): pass\n"
                            "    g()\n");
  EXPECT_EQ(pruned.parsed.diagnostics.size(), 1u);
  EXPECT_EQ(pruned.shapes[0][0], "zado.unreachable");

  // A failed condition stops the block.
  Emitted failed = emitBody("if bad:\n    pass\nbreak\n");
  EXPECT_FALSE(failed.parsed.result);
  EXPECT_EQ(failed.parsed.ops, (Strings{"hlcf.elif"}));
}

TEST(StatementEmissionTest, WhileLoops) {
  // A `lit.loop` has two regions, the loop itself and the `else` code. The condition is computed
  // inside the first one, so it runs again on each pass.
  Emitted loop = emitBody("while x := f():\n"
                          "    break\n"
                          "else:\n"
                          "    continue\n"
                          "while c: pass\n",
                          "hlcf.if");
  EXPECT_TRUE(loop.parsed.diagnostics.empty())
      << loop.parsed.diagnostics.front();
  EXPECT_EQ(loop.parsed.ops, (Strings{"lit.loop", "lit.loop"}));
  EXPECT_EQ(loop.shapes[0],
            (Strings{"test.cond hlcf.if lit.break lit.loop.continue",
                     "lit.continue lit.loop.yield"}));
  // The `hlcf.if` at the top of the loop lets the body run when its condition holds and otherwise
  // leaves through `lit.loop.break.else`, which goes on to the `else` region. The body follows the
  // `hlcf.if` instead of being nested in it.
  EXPECT_EQ(loop.nested, (Strings{"hlcf.yield", "lit.loop.break.else"}));
  EXPECT_EQ(loop.shapes[1][1], "lit.loop.yield");

  // A condition that cannot be emitted leaves the body unparsed; the block
  // goes on after it.
  Emitted failed =
      emitBody("while bad:\n    x y z\nelse:\n    x y z\nbreak\n");
  EXPECT_TRUE(failed.parsed.diagnostics.empty())
      << failed.parsed.diagnostics.front();
  EXPECT_EQ(failed.parsed.ops, (Strings{"lit.loop", "lit.break"}));
  EXPECT_EQ(failed.shapes[0], (Strings{"", ""}));
}

TEST(StatementEmissionTest, ComptimeIfChains) {
  // Each branch holds a `probe`, so that the assumptions in force inside it can be read back from
  // the lowering.
  Emitted chain = emitBody("comptime if A:\n"
                           "    if probe: pass\n"
                           "elif B:\n"
                           "    if probe: pass\n"
                           "else:\n"
                           "    if probe: pass\n",
                           "zado.param.if");
  EXPECT_TRUE(chain.parsed.diagnostics.empty())
      << chain.parsed.diagnostics.front();
  EXPECT_EQ(chain.parsed.ops, (Strings{"zado.param.if"}));
  // Unlike the flat `hlcf.elif`, this operation has two regions, and an `elif` becomes another
  // `zado.param.if` in the second one.
  EXPECT_EQ(chain.shapes[0], (Strings{"hlcf.elif zado.param.yield",
                                      "zado.param.if zado.param.yield"}));
  // Each branch assumes its condition and the negation of the earlier ones.
  EXPECT_EQ(chain.probes, (Strings{"A", "!A B", "!A !B"}));

  // The walk meets the innermost `zado.param.if` first.
  EXPECT_EQ(chain.nested, (Strings{"hlcf.elif zado.param.yield",
                                   "hlcf.elif zado.param.yield"}));
  // The innermost operation still gets an `else` region, holding only its terminator.
  Emitted noElse = emitBody("comptime if A:\n    pass\nelif B:\n    pass\n",
                            "zado.param.if");
  EXPECT_TRUE(noElse.parsed.diagnostics.empty());
  EXPECT_EQ(noElse.nested, (Strings{"zado.param.yield", "zado.param.yield"}));

  // Column 15 is the `>`, the location of the whole comparison. The error ends the block.
  Emitted runtime = emitBody("comptime if n > 0:\n    pass\n");
  EXPECT_EQ(runtime.parsed.diagnostics,
            (Strings{"1:15: error: 'comptime if' condition must be evaluable "
                     "at compile-time"}));
  EXPECT_FALSE(runtime.parsed.result);
}

//===----------------------------------------------------------------------===//
// Statements around values, errors and iteration
//===----------------------------------------------------------------------===//

mlir::Operation *createTestOp(mlir::OpBuilder &builder, llvm::StringRef name,
                              mlir::TypeRange types = {},
                              unsigned regions = 0) {
  // Builds an operation from its name alone, with no operands. Each requested region gets one
  // empty block without a terminator, ready to be filled by the caller.
  mlir::OperationState state(builder.getUnknownLoc(), name);
  state.addTypes(types);
  for (unsigned i = 0; i < regions; ++i)
    state.addRegion()->emplaceBlock();
  return builder.create(state);
}

/// Extends the condition lowering with values by name. Iterables: `xs`
/// gives an iterator with `__has_next__`, `rs` one whose `__next__` raises,
/// `objs` one without `__next__`, `bad` fails. Expression statements: `num`
/// is an i32, `fut` an awaitable i64, `none` None, `fn0` a function without
/// parameters, `fn1` one with a parameter, `raiser` a raising function whose
/// only input is its error; `dyn` fails a compile-time assertion.
class ValueLowering : public FakeLowering {
public:
  mlir::Type emitExpressionStatement(mlir::OpBuilder &builder, DeclNode *scope,
                                     const ASTNode *expr) override {
    mlir::MLIRContext *ctx = builder.getContext();
    // Leaves a trace in the body for each expression statement. The returned type is what the
    // parser goes by when it warns about an unused result.
    createTestOp(builder, "test.expr");
    if (auto *comprehension = llvm::dyn_cast<ComprehensionExpr>(expr)) {
      // The callback runs once, at the innermost point of the loops, with a builder placed there;
      // returning true reports success.
      bool emitted = emitComprehensionLoops(
          scope->getSession(), scope, scope, builder, *comprehension,
          [&](mlir::OpBuilder &inner, DeclNode *) {
            createTestOp(inner, "test.append");
            ++elements;
            return true;
          });
      if (emitted)
        createTestOp(builder, "test.after");
      return V::ZADO::NoneType::get(ctx);
    }
    auto *ref = llvm::dyn_cast<DeclRefExpr>(expr);
    // Any expression that is not a plain name counts as `num`, so a call also has an i32 result.
    llvm::StringRef name = ref ? ref->name : "num";
    mlir::Type none = V::ZADO::NoneType::get(ctx);
    mlir::Type i32 = builder.getI32Type();
    if (name == "fut")
      return builder.getI64Type();
    if (name == "none")
      return none;
    if (name == "fn0")
      return V::ZADO::FuncType::getFromInputsAndResults(ctx, {}, {none});
    if (name == "fn1")
      return V::ZADO::FuncType::getFromInputsAndResults(ctx, {i32}, {none});
    // Its one input is the slot for the error and not an argument of the caller. The parser should
    // therefore treat it like `fn0` and suggest `()`, which it does not do for `fn1`.
    if (name == "raiser")
      return V::ZADO::FuncType::getFromInputsAndResults(ctx, {i32}, {none})
          .withFlags(FuncTypeFlags::Throws);
    return i32;
  }

  mlir::FailureOr<mlir::Value> getErrorDestination(mlir::OpBuilder &builder,
                                                   DeclNode *,
                                                   llvm::SMLoc) override {
    // Searches outwards from the insertion point for the nearest receiver: the `try` around the
    // code or, failing that, the function.
    for (mlir::Region *region = builder.getInsertionBlock()->getParent();
         region; region = region->getParentRegion()) {
      mlir::Operation *op = region->getParentOp();
      // Only region 0, the `try` body, is covered by its handler. An error in the `except`, `else`
      // or `finally` code passes this `try` by and goes to the next one out. Operand 0 is the
      // error variable.
      if (isOpNamed(op, "lit.try") && region->getRegionNumber() == 0)
        return op->getOperand(0);
      if (!isOpNamed(op, "lit.fn"))
        continue;
      // A null value is a success that says nothing receives the error; the parser then rejects a
      // `raise` or leaves out the error path.
      if (!raising)
        return mlir::Value();
      // Created on first use and then shared, so that all errors leaving the function have one
      // destination. It is placed in front of the function, where it does not show up among the
      // body's operations.
      if (!functionError) {
        mlir::OpBuilder outside(op);
        functionError = createTestOp(outside, "test.fn_error",
                                     {outside.getI8Type()})->getResult(0);
      }
      return functionError;
    }
    return mlir::Value();
  }

  /// A raise gives an untyped error variable the type i8.
  static void refine(mlir::Value destination) {
    // The first raise decides the type and later ones leave it alone. Destinations that are not
    // variables, such as the one for the function, are not touched.
    if (isVarDecl(destination.getDefiningOp()) &&
        V::ZADO::hasUnresolvedType(destination))
      setVarDeclElementType(destination.getDefiningOp(),
                            mlir::IntegerType::get(destination.getContext(), 8));
  }

  mlir::LogicalResult emitRaisedValue(mlir::OpBuilder &builder, DeclNode *,
                                      const ASTNode *,
                                      mlir::Value destination) override {
    // Stands for writing the error to its destination; the `lit.raise` that follows it in the
    // shapes comes from the parser.
    createTestOp(builder, "test.store");
    refine(destination);
    return mlir::success();
  }

  mlir::LogicalResult passError(mlir::OpBuilder &builder, DeclNode *,
                                mlir::Value error, mlir::Value destination,
                                llvm::SMLoc) override {
    // Needs an error that comes from a variable declaration, whose name is recorded to tell which
    // error was passed on.
    passed.push_back(error.getDefiningOp()
                         ->getAttrOfType<mlir::StringAttr>("name")
                         .str());
    createTestOp(builder, "test.pass_error");
    refine(destination);
    return mlir::success();
  }

  mlir::Type lookupPreludeType(DeclNode *scope, llvm::StringRef name,
                               llvm::SMLoc) override {
    // A null type says the prelude has no such name. `Error` is an i16 and so differs from the i8
    // that a raise sets.
    if (!preludeHasError || name != "Error")
      return {};
    return mlir::IntegerType::get(scope->getSession().getContext(), 16);
  }

  mlir::LogicalResult emitIterator(mlir::OpBuilder &builder, DeclNode *,
                                   const ASTNode *iterable,
                                   mlir::Value iterVar) override {
    auto *ref = llvm::dyn_cast<DeclRefExpr>(iterable);
    if (!ref || ref->name == "bad")
      return mlir::failure();
    createTestOp(builder, "test.iter");
    // The width of the iterator's type carries its behavior to the hooks below: 64 bits for a
    // `__next__` that raises, 8 for no `__next__`, 32 for the ordinary case.
    unsigned width = ref->name == "rs" ? 64 : ref->name == "objs" ? 8 : 32;
    setVarDeclElementType(iterVar.getDefiningOp(),
                          builder.getIntegerType(width));
    return mlir::success();
  }

  mlir::FailureOr<IteratorNext> resolveIteratorNext(DeclNode *,
                                                    mlir::Type type,
                                                    llvm::SMLoc) override {
    // Reads back the width that `emitIterator` chose; no other state links the two calls.
    if (type.isInteger(8))
      return IteratorNext::Missing;
    return type.isInteger(64) ? IteratorNext::Raising
                              : IteratorNext::NonRaising;
  }

  mlir::FailureOr<mlir::Value> emitHasNext(mlir::OpBuilder &builder,
                                           DeclNode *, mlir::Value,
                                           llvm::SMLoc) override {
    return createTestOp(builder, "test.has_next",
                        {V::HLCF::getScalarBoolType(builder.getContext())})
        ->getResult(0);
  }

  mlir::LogicalResult
  emitNext(mlir::OpBuilder &builder, DeclNode *, mlir::Value,
           const ASTNode *,
           llvm::function_ref<void(mlir::OpBuilder &)> onError,
           mlir::Location) override {
    // `onError` is null when `__next__` cannot raise. Otherwise the call gets a region for its
    // error path and the parser fills it through the callback, so a test can look at that path
    // separately.
    if (!onError) {
      createTestOp(builder, "test.next");
      return mlir::success();
    }
    mlir::Operation *call = createTestOp(builder, "test.raising_next", {}, 1);
    mlir::OpBuilder errorPath(&call->getRegion(0).front(),
                              call->getRegion(0).front().end());
    onError(errorPath);
    return mlir::success();
  }

  mlir::FailureOr<Assertion> evaluateAssertion(DeclNode *scope,
                                               const ASTNode *condition,
                                               const ASTNode *) override {
    // An assertion is made into a constraint by `makeBranchConstraint`, which needs the context
    // from here.
    context = scope->getSession().getContext();
    if (auto *literal = llvm::dyn_cast<BoolLiteralExpr>(condition)) {
      // A literal gives a real boolean constant, which the parser can recognize as an assertion
      // that holds. A name gives a number instead, which it cannot decide, so the assertion stays
      // in the code.
      auto type = V::ZADO::SIMDType::getScalarBool(context);
      return Assertion{V::ZADO::SIMDAttr::getScalarInt(literal->value, type),
                       mlir::StringAttr::get(context, "")};
    }
    auto *ref = llvm::dyn_cast<DeclRefExpr>(condition);
    // This path reports its own error, unlike the silent failure for `bad`, so the parser must add
    // none.
    if (!ref || ref->name == "dyn") {
      scope->getSession().emitError(condition->getLoc(),
                                    "cannot use a dynamic value in 'comptime "
                                    "assert' expression");
      return mlir::failure();
    }
    mlir::Builder builder(context);
    return Assertion{builder.getI64IntegerAttr(ref->name.front()),
                     mlir::StringAttr::get(context, "")};
  }

  mlir::FailureOr<mlir::TypedAttr>
  evaluateComptimeIterator(DeclNode *scope,
                           const ASTNode *iterable) override {
    mlir::Builder builder(scope->getSession().getContext());
    auto *ref = llvm::dyn_cast<DeclRefExpr>(iterable);
    // `values` and anything but a plain name count as run-time sequences. `nostub` gives an i8
    // iterator, which `instantiateLoopStub` below refuses; every other name gives an i32.
    if (!ref || ref->name == "values") {
      scope->getSession().emitError(iterable->getLoc(),
                                    "cannot use a dynamic value in 'for' "
                                    "iterator expression");
      return mlir::failure();
    }
    return mlir::TypedAttr(mlir::IntegerAttr::get(
        builder.getIntegerType(ref->name == "nostub" ? 8 : 32), 0));
  }

  mlir::TypedAttr instantiateLoopStub(DeclNode *scope, llvm::StringRef name,
                                      mlir::Type iteratorType,
                                      llvm::SMLoc) override {
    if (iteratorType.isInteger(8))
      return {};
    // The stub is stood for by its running number, 1 for the first, and its name is recorded to
    // show which steps a loop asks for and in which order.
    stubs.push_back(name.str());
    return mlir::Builder(scope->getSession().getContext())
        .getI64IntegerAttr(stubs.size());
  }

  mlir::FailureOr<mlir::TypedAttr> callLoopStub(DeclNode *, mlir::TypedAttr stub,
                                                mlir::TypedAttr iterator,
                                                bool, llvm::SMLoc) override {
    // The iterator is the loop's parameter.
    if (!llvm::isa<V::ZADO::ParamDeclRefAttr>(iterator))
      return mlir::failure();
    return stub;
  }

  mlir::LogicalResult bindComptimeValue(DeclNode *, const ASTNode *,
                                        mlir::TypedAttr) override {
    return mlir::success();
  }

  mlir::LogicalResult emitContextManager(mlir::OpBuilder &builder, DeclNode *,
                                         const ASTNode *manager,
                                         mlir::Value variable) override {
    auto *ref = llvm::dyn_cast<DeclRefExpr>(manager);
    if (!ref || ref->name == "bad")
      return mlir::failure();
    createTestOp(builder, "test.manager");
    // The width again carries the behavior: `plain` (16 bits) has no `__exit__`, `cons` (8) has
    // one as well as an `__enter__` that consumes the manager, and any other name (32) has both
    // methods without consuming.
    unsigned width = ref->name == "plain" ? 16 : ref->name == "cons" ? 8 : 32;
    setVarDeclElementType(variable.getDefiningOp(),
                          builder.getIntegerType(width));
    return mlir::success();
  }

  bool typeHasMember(DeclNode *scope, mlir::Type type, llvm::StringRef name,
                     llvm::SMLoc loc) override {
    // Must agree with `resolveManagerMethod`, which finds `__exit__` for the same widths of
    // manager, 32 and 8.
    if (name == "__exit__")
      return type.isInteger(32) || type.isInteger(8);
    return ValueLowering::typeHasMemberDefault(type, name);
  }
  static bool typeHasMemberDefault(mlir::Type type, llvm::StringRef name) {
    // Makes the i64 of `fut` awaitable, which brings up the warning about `await`.
    return name == "__await__" && type.isInteger(64);
  }

  std::optional<ManagerMethod> resolveManagerMethod(DeclNode *,
                                                    mlir::Type managerType,
                                                    llvm::StringRef name,
                                                    bool withError,
                                                    llvm::SMLoc) override {
    // Answered before the 16-bit check, because `plain` does have an `__enter__`. The value 3 goes
    // with the managers that are handed over to it, 1 with the one that is only borrowed.
    if (name == "__enter__")
      return ManagerMethod{managerType.isInteger(32) ? 1u : 3u, {}};
    if (managerType.isInteger(16))
      return std::nullopt;
    // Set only when the method with an error argument is asked for. It is the i8 that `refine`
    // gives to error variables, so the two match.
    mlir::Type error;
    if (withError)
      error = mlir::IntegerType::get(managerType.getContext(), 8);
    return ManagerMethod{1u, error};
  }

  mlir::FailureOr<mlir::Value> emitEnter(mlir::OpBuilder &builder, DeclNode *,
                                         mlir::Value, bool handOver,
                                         const ASTNode *,
                                         llvm::SMLoc) override {
    // Recorded instead of being shown in the operation's name, as is done for `__exit__` below.
    handedOver.push_back(handOver);
    return createTestOp(builder, "test.enter", {builder.getI32Type()})
        ->getResult(0);
  }

  mlir::FailureOr<mlir::Value> emitExit(mlir::OpBuilder &builder, DeclNode *,
                                        mlir::Value, bool handOver,
                                        mlir::Value error,
                                        llvm::SMLoc) override {
    // A normal exit yields no value. An exit with an error yields a boolean that tells whether the
    // manager swallowed it, and the `hlcf.if` after it decides on that.
    if (!error) {
      createTestOp(builder, handOver ? "test.exit_taking" : "test.exit");
      return mlir::Value();
    }
    return createTestOp(builder, "test.exit_error",
                        {V::HLCF::getScalarBoolType(builder.getContext())})
        ->getResult(0);
  }

  mlir::FailureOr<mlir::Value> takeOwnedValue(mlir::OpBuilder &builder,
                                              DeclNode *, mlir::Value value,
                                              mlir::Location) override {
    createTestOp(builder, "test.own");
    return value;
  }

  // Whether the function around the statements may raise; `getErrorDestination` is the only
  // reader. Set it before parsing.
  bool raising = false;
  // Whether `lookupPreludeType` finds `Error`, the type for an error variable that no raise has
  // typed.
  bool preludeHasError = false;
  /// The stubs instantiated for `comptime for`, in order.
  Strings stubs;
  // Counts how often code for an element was emitted, not how many elements a loop would produce.
  unsigned elements = 0;
  /// Whether each `__enter__` call took the manager over.
  std::vector<bool> handedOver;
  // Null until an error first leaves the function.
  mlir::Value functionError;
  /// The names of the error variables whose errors were passed on.
  Strings passed;
};

/// The region shapes of the first op named \p name in the body.
Strings findShapes(mlir::Operation *body, llvm::StringRef name,
                   unsigned skip = 0) {
  Strings shapes;
  // Outer operations come before the ones they contain, the reverse of the walk in `emitBody`.
  // Skipping 0 therefore finds the outermost match and skipping 1 the next one in source order.
  // Without a match the result is empty.
  body->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *op) {
    if (op->getName().getStringRef() != name || !shapes.empty())
      return;
    // Runs for matching operations only, so `skip` counts matches. With 1, the first match lowers
    // it to 0 and the second is taken.
    if (skip-- == 0)
      shapes = regionShapes(op);
  });
  return shapes;
}

struct TryEmitted {
  Parsed parsed;
  // The first `lit.try` and, below, the second one met from the outside in. The second is empty
  // when the body has a single `try`.
  Strings tryShapes;
  Strings innerShapes;
  /// The error variable's name, kind and element type.
  std::string error;
  Strings passed;
};

// Parses a function body with a `ValueLowering` and reads back its `try` statements. `raising`
// says whether the function may pass errors on.
TryEmitted emitTry(llvm::StringRef text, bool raising = false,
                   bool preludeHasError = false) {
  ValueLowering lowering;
  lowering.raising = raising;
  lowering.preludeHasError = preludeHasError;
  TryEmitted emitted;
  emitted.parsed = parseBody(text, Body::Function, &lowering,
                             [&](mlir::Operation *body) {
    emitted.tryShapes = findShapes(body, "lit.try");
    emitted.innerShapes = findShapes(body, "lit.try", 1);
    body->walk([&](mlir::Operation *op) {
      // Keeps the first variable declaration the walk meets and ignores the rest. For a single
      // `try` that is its error variable.
      if (!isVarDecl(op) || !emitted.error.empty())
        return;
      std::string type;
      llvm::raw_string_ostream os(type);
      os << getVariableType(op->getResult(0));
      emitted.error = op->getAttrOfType<mlir::StringAttr>("name").str() +
                      " " + LIT::stringifyVarDeclKind(getVarDeclKind(op)).str() +
                      " " + type;
    });
  });
  emitted.passed = lowering.passed;
  return emitted;
}

TEST(StatementEmissionTest, TryExceptElse) {
  // The regions of a `lit.try` are, in order, the body, the `except`, the `else` and the `finally`
  // code; a clause that was not written leaves only a terminator.
  TryEmitted caught = emitTry("try:\n"
                              "    raise f()\n"
                              "except e:\n"
                              "    continue\n"
                              "else:\n"
                              "    break\n");
  EXPECT_TRUE(caught.parsed.diagnostics.empty())
      << caught.parsed.diagnostics.front();
  // The variable is declared in front of the `lit.try`, which takes it as its operand.
  EXPECT_EQ(caught.parsed.ops, (Strings{"lit.var.decl", "lit.try"}));
  EXPECT_EQ(caught.tryShapes,
            (Strings{"test.store lit.raise lit.try.yield",
                     "lit.continue lit.try.yield",
                     "lit.break lit.try.yield", "lit.try.yield"}));
  // `except e` has no type of its own; the i8 comes from the `raise` in the body through `refine`.
  EXPECT_EQ(caught.error, "e var i8");

  // The function must be raising here: a `raise` in the `except` region is not covered by its own
  // `try`, so the error needs a receiver further out.
  TryEmitted raising = emitTry("try:\n"
                               "    pass\n"
                               "except _:\n"
                               "    raise\n",
                               /*raising=*/true);
  EXPECT_TRUE(raising.parsed.diagnostics.empty())
      << raising.parsed.diagnostics.front();
  // The bare `raise` passes the caught error on.
  EXPECT_EQ(raising.tryShapes,
            (Strings{"lit.try.yield", "test.pass_error lit.raise lit.try.yield",
                     "lit.try.yield", "lit.try.yield"}));
  EXPECT_EQ(raising.passed, (Strings{"_"}));

  // Nothing raised in the body: the variable takes the prelude's Error.
  TryEmitted bare = emitTry("try:\n    pass\nexcept:\n    pass\n", false,
                            /*preludeHasError=*/true);
  // A clause without a name gets a variable made up by the parser, of kind `synth`. When the
  // prelude has no `Error`, the type stays unresolved, as the next check shows.
  EXPECT_EQ(bare.error, "__try_error__ synth i16");
  EXPECT_EQ(emitTry("try:\n    pass\nexcept:\n    pass\n").error,
            "__try_error__ synth !lit.unresolved");
}

TEST(StatementEmissionTest, TryErrors) {
  // `result` separates the two kinds of error: a broken clause structure stops the block, while a
  // `raise` without a receiver or a wrong name after `except` is reported and passed over.
  struct Case {
    const char *source;
    Strings diagnostics;
    bool result;
  } cases[] = {
      {"try:\n    pass\nbreak\n",
       {"3:1: error: expected 'except' or 'finally' block"}, false},
      {"try:\n    raise\nexcept:\n    pass\n",
       {"2:5: error: 'raise' must live within an 'except' block or a "
        "function marked 'raises'"},
       true},
      {"raise f()\n",
       {"1:1: error: 'raise' requires a surrounding 'try' block or the "
        "enclosing function to declare 'raises'"},
       true},
      // The clause is still parsed without a binding.
      {"try:\n    pass\nexcept f():\n    break\n",
       {"3:9: error: expected a name or '_' to bind the error to"}, true},
      {"try:\n    pass\nfinally\n    pass\n",
       {"3:8: error: expected ':' after 'finally'"}, false},
  };
  for (const Case &c : cases) {
    // The function is not raising, so only a surrounding `try` could receive an error.
    TryEmitted emitted = emitTry(c.source);
    EXPECT_EQ(emitted.parsed.diagnostics, c.diagnostics) << c.source;
    EXPECT_EQ(emitted.parsed.result, c.result) << c.source;
  }
}

TEST(StatementEmissionTest, Finally) {
  // Nothing receives an error: the except region is unreachable and the
  // finally code goes straight into its region.
  TryEmitted plain = emitTry("try:\n    pass\nfinally:\n    break\n");
  EXPECT_TRUE(plain.parsed.diagnostics.empty())
      << plain.parsed.diagnostics.front();
  // Without an `except` clause something must still fill region 1. As no error can be passed on,
  // that is `zado.unreachable`.
  EXPECT_EQ(plain.tryShapes,
            (Strings{"lit.try.yield", "zado.unreachable", "lit.try.yield",
                     "lit.break lit.try.yield"}));

  // In a raising function the body's error is passed on, and so is one
  // raised by the finally code, through a try of its own.
  TryEmitted raising = emitTry("try:\n    pass\nfinally:\n    raise f()\n",
                               /*raising=*/true);
  EXPECT_TRUE(raising.parsed.diagnostics.empty())
      << raising.parsed.diagnostics.front();
  // The `except` region passes the error on even though the body is only `pass`. The `finally`
  // code now sits in a second `try` with its own variable, inside region 3.
  EXPECT_EQ(raising.tryShapes,
            (Strings{"lit.try.yield", "test.pass_error lit.raise lit.try.yield",
                     "lit.try.yield", "lit.var.decl lit.try lit.try.yield"}));
  EXPECT_EQ(raising.innerShapes,
            (Strings{"test.store lit.raise lit.try.yield",
                     "test.pass_error lit.raise lit.try.yield",
                     "lit.try.yield", "lit.try.yield"}));
  // The error of the body comes first, then the one raised by the `finally` code, each under the
  // name of its own variable.
  EXPECT_EQ(raising.passed, (Strings{"__try_error__", "__finally_error__"}));

  // Finally code that raises nothing cannot fail.
  TryEmitted quiet = emitTry("try:\n    pass\nexcept:\n    pass\n"
                             "finally:\n    pass\n",
                             /*raising=*/true);
  // The inner `try` is there because the function is raising, but its `except` region is
  // unreachable, in contrast to the `finally` code above that raises.
  EXPECT_EQ(quiet.innerShapes,
            (Strings{"lit.try.yield", "zado.unreachable", "lit.try.yield",
                     "lit.try.yield"}));
}

TEST(StatementEmissionTest, ForLoops) {
  ValueLowering lowering;
  // The outer iterator cannot raise and the inner one can, so both ways of ending a loop show up
  // in one source.
  Emitted loop = emitBody("for x in xs:\n"
                          "    for y in rs:\n"
                          "        pass\n"
                          "else:\n"
                          "    continue\n",
                          "test.raising_next", &lowering);
  EXPECT_TRUE(loop.parsed.diagnostics.empty())
      << loop.parsed.diagnostics.front();
  EXPECT_EQ(loop.parsed.ops, (Strings{"lit.var.decl", "test.iter", "lit.loop"}));
  // Each loop declares its own iterator in front of it.
  EXPECT_EQ(loop.shapes[2],
            (Strings{"test.has_next hlcf.if test.next lit.var.decl test.iter "
                     "lit.loop lit.loop.continue",
                     "lit.continue lit.loop.yield"}));
  // A raising `__next__` ends the loop through its error path.
  EXPECT_EQ(loop.nested, (Strings{"lit.loop.break.else"}));

  ValueLowering failing;
  // `objs` has no `__next__`, `bad` fails without a word, and `x y z` would be a syntax error if a
  // skipped body were parsed after all. The two diagnostics are therefore the error for `objs` and
  // its note.
  Emitted missing = emitBody("for x in objs:\n"
                             "    x y z\n"
                             "else:\n"
                             "    x y z\n"
                             "for x in bad:\n"
                             "    x y z\n"
                             "break\n",
                             {}, &failing);
  ASSERT_EQ(missing.parsed.diagnostics.size(), 2u);
  EXPECT_EQ(missing.parsed.diagnostics[0],
            "1:10: error: '__mlir_type.i8' does not conform to 'Iterable'; add "
            "conformance to use in a 'for' loop");
  EXPECT_EQ(missing.parsed.diagnostics[1],
            "1:10: note: to conform to 'Iterable', add it to the struct "
            "declaration: 'struct Foo(Iterable):'");
  // The loops are skipped, `else` clause included; the block goes on.
  EXPECT_TRUE(missing.parsed.result);
  EXPECT_EQ(missing.parsed.ops.back(), "lit.break");
}

TEST(StatementEmissionTest, ExpressionStatements) {
  ValueLowering lowering;
  // Each line tries one kind of result. `none` gives no warning, and neither do the assignment and
  // the declaration, which are not bare expressions.
  Emitted emitted = emitBody("num\n"
                             "fut\n"
                             "none\n"
                             "fn0\n"
                             "raiser\n"
                             "fn1\n"
                             "x = num\n"
                             "x: Int\n",
                             {}, &lowering);
  EXPECT_EQ(emitted.parsed.diagnostics,
            (Strings{"1:1: warning: '__mlir_type.i32' value is unused; assign "
                     "to '_' to discard the result [fix-it '_ = ']",
                     "2:1: warning: '__mlir_type.i64' value is not awaited; use "
                     "'await' to get its result [fix-it 'await ']",
                     "4:1: warning: function is not called; add '()' after "
                     "name [fix-it '()']",
                     "5:1: warning: function is not called; add '()' after "
                     "name [fix-it '()']",
                     "6:1: warning: '__mlir_type.`!zado.func<(i32) -> "
                     "!zado.none>`' value is unused; assign to '_' to discard "
                     "the result [fix-it '_ = ']"}));
  // Eight statements leave eight operations: a warning does not remove the expression it is about.
  EXPECT_EQ(emitted.parsed.ops.size(), 8u);
}

TEST(StatementEmissionTest, ComptimeAssertions) {
  ValueLowering lowering;
  // The two `probe` conditions stand behind one assertion each and show what is assumed at that
  // point.
  Emitted emitted = emitBody("comptime assert True\n"
                             "if probe: pass\n"
                             "comptime assert A, \"msg\"\n"
                             "if probe: pass\n",
                             {}, &lowering);
  EXPECT_TRUE(emitted.parsed.diagnostics.empty())
      << emitted.parsed.diagnostics.front();
  // An assertion that holds emits nothing; a later one constrains what
  // follows it.
  EXPECT_EQ(emitted.parsed.ops,
            (Strings{"hlcf.elif", "zado.param.assert", "hlcf.elif"}));
  // The literal adds no constraint, so the first entry is empty; `A` becomes one for the
  // statements behind it in the same block.
  EXPECT_EQ(lowering.probes, (Strings{"", "A"}));

  ValueLowering failing;
  // Column 17 is the expression behind `comptime assert `. The error comes from the lowering and
  // is not repeated, and the `break` after it is not parsed.
  Emitted dynamic = emitBody("comptime assert dyn\nbreak\n", {}, &failing);
  EXPECT_EQ(dynamic.parsed.diagnostics,
            (Strings{"1:17: error: cannot use a dynamic value in 'comptime "
                     "assert' expression"}));
  EXPECT_FALSE(dynamic.parsed.result);
}

TEST(StatementEmissionTest, ComptimeForLoops) {
  ValueLowering lowering;
  // The same loop in its current and in its deprecated spelling; both must build a
  // `zado.param.for`, and only the second gives a warning.
  Emitted loop = emitBody("comptime for i in range3:\n"
                          "    break\n"
                          "else:\n"
                          "    continue\n"
                          "@parameter\n"
                          "for i in range3:\n"
                          "    pass\n",
                          "zado.param.if", &lowering);
  ASSERT_EQ(loop.parsed.diagnostics.size(), 1u);
  EXPECT_NE(loop.parsed.diagnostics[0].find("5:1: warning:"),
            std::string::npos);
  EXPECT_EQ(loop.parsed.ops,
            (Strings{"zado.param.for", "zado.param.for"}));
  // The body region is a `zado.param.if` with nothing to follow it, because both of its branches
  // leave the region; hence the `zado.unreachable`. The second region is the `else` code.
  EXPECT_EQ(loop.shapes[0], (Strings{"zado.param.if zado.unreachable",
                                     "lit.continue zado.param.yield"}));
  EXPECT_EQ(loop.shapes[1], (Strings{"zado.param.if zado.unreachable",
                                     "zado.param.yield"}));
  // With an element left, the first branch runs the body and continues with the next iterator.
  // Otherwise the second goes to the `else` region.
  EXPECT_EQ(loop.nested,
            (Strings{"lit.break zado.param.for.continue",
                     "zado.param.for.goto.else"}));
  // Both loops ask for stubs and add to the same list, so only the first three, those of the first
  // loop, are compared.
  EXPECT_EQ(llvm::ArrayRef(lowering.stubs).take_front(3),
            llvm::ArrayRef<std::string>({"paramfor_has_next",
                                         "paramfor_next_iter",
                                         "paramfor_next_value"}));

  // A run-time sequence or a missing loop step skips the loop and stops
  // the block.
  for (const char *source : {"comptime for x in values:\n    x y z\nbreak\n",
                             "comptime for x in nostub:\n    x y z\nbreak\n"}) {
    ValueLowering failing;
    Emitted skipped = emitBody(source, {}, &failing);
    EXPECT_FALSE(skipped.parsed.result) << source;
    EXPECT_TRUE(skipped.parsed.ops.empty()) << source;
    // At most one, since the two causes differ: `values` is reported by the lowering, while a
    // refused stub is not reported there. A second diagnostic would mean that `x y z` had been
    // parsed.
    EXPECT_LE(skipped.parsed.diagnostics.size(), 1u) << source;
  }
}

struct WithEmitted {
  Parsed parsed;
  /// The region shapes of the first, second and third `lit.try`.
  std::vector<Strings> tries;
  // The branches taken on the result of `__exit__(error)`: the first `hlcf.if` in the body,
  // counted from the outside in.
  Strings swallow;
  std::vector<bool> handedOver;
};

WithEmitted emitWith(llvm::StringRef text, bool raising = false) {
  ValueLowering lowering;
  lowering.raising = raising;
  WithEmitted emitted;
  emitted.parsed = parseBody(text, Body::Function, &lowering,
                             [&](mlir::Operation *body) {
    // Always three entries; those without a matching `lit.try` are empty, so the tests can index
    // them freely.
    for (unsigned i = 0; i < 3; ++i)
      emitted.tries.push_back(findShapes(body, "lit.try", i));
    emitted.swallow = findShapes(body, "hlcf.if");
  });
  emitted.handedOver = lowering.handedOver;
  return emitted;
}

TEST(StatementEmissionTest, WithStatements) {
  // Nothing receives an error: no error path, `__exit__()` after the body.
  WithEmitted plain = emitWith("with m as x:\n    break\n");
  EXPECT_TRUE(plain.parsed.diagnostics.empty())
      << plain.parsed.diagnostics.front();
  EXPECT_EQ(plain.parsed.ops,
            (Strings{"lit.var.decl", "test.manager", "test.enter",
                     "lit.var.decl", "lit.try"}));
  // The exit is in region 3, the `finally` place, which is also reached when the body leaves
  // through its `break`.
  EXPECT_EQ(plain.tries[0],
            (Strings{"lit.break lit.try.yield", "zado.unreachable",
                     "lit.try.yield", "test.exit_taking lit.try.yield"}));
  // `__enter__` borrows the manager; `__exit__` takes it over.
  EXPECT_EQ(plain.handedOver, (std::vector<bool>{false}));

  // In a raising function the error goes to `__exit__(error)`, which may
  // swallow it; the normal exit runs only when it has not been called.
  WithEmitted raising = emitWith("with m as x:\n    raise f()\n", true);
  EXPECT_TRUE(raising.parsed.diagnostics.empty())
      << raising.parsed.diagnostics.front();
  // The constant stored in front of the `try` starts the record of whether `__exit__` has been
  // called. Plain functions need no such record, as the list above shows.
  EXPECT_EQ(raising.parsed.ops,
            (Strings{"lit.var.decl", "test.manager", "test.enter",
                     "lit.var.decl", "lit.var.decl", "zado.param.constant",
                     "lit.ref.store", "lit.try"}));
  // Two more `try` operations sit inside this one: one in region 0 around the body, one in region
  // 3 around the normal exit. An error from either has a handler, and one that leaves the inner
  // `except` code goes to region 1 here.
  EXPECT_EQ(raising.tries[0],
            (Strings{"lit.var.decl lit.try lit.try.yield",
                     "test.pass_error lit.raise lit.try.yield", "lit.try.yield",
                     "lit.var.decl lit.try lit.try.yield"}));
  // The record is updated before `test.exit_error` runs. If that call raises itself, the normal
  // exit is still not run a second time.
  EXPECT_EQ(raising.tries[1],
            (Strings{"test.store lit.raise lit.try.yield",
                     "zado.param.constant lit.ref.store test.exit_error "
                     "hlcf.if lit.try.yield",
                     "lit.try.yield", "lit.try.yield"}));
  // A true result means the error was swallowed and the first branch does nothing; the second
  // passes the error on to the outer `try`.
  EXPECT_EQ(raising.swallow,
            (Strings{"hlcf.yield", "test.pass_error lit.raise hlcf.yield"}));
  // Loads the record and calls the normal exit only under the `hlcf.if`.
  EXPECT_EQ(raising.tries[2],
            (Strings{"lit.ref.load hlcf.if lit.try.yield", "zado.unreachable",
                     "lit.try.yield", "lit.try.yield"}));

  // A manager without `__exit__` is handed to a consuming `__enter__`,
  // whose result ends after the body.
  WithEmitted consumed = emitWith("with plain as p:\n    pass\n");
  EXPECT_TRUE(consumed.parsed.diagnostics.empty());
  EXPECT_EQ(consumed.handedOver, (std::vector<bool>{true}));
  // With no `__exit__` to call, the region takes ownership of the value and uses it there, which
  // keeps it alive until the body is done.
  EXPECT_EQ(consumed.tries[0][3], "test.own lit.ownership.use lit.try.yield");

  // The second item runs inside the first one's try.
  WithEmitted nested = emitWith("with m, plain:\n    pass\n");
  EXPECT_TRUE(nested.parsed.diagnostics.empty());
  // Everything the second item needs, its manager included, is created in region 0 of the first,
  // so an error while entering the second still reaches the exit of the first.
  EXPECT_EQ(nested.tries[0][0], "lit.var.decl test.manager test.enter "
                                "lit.var.decl lit.try lit.try.yield");
  EXPECT_EQ(nested.tries[0][3], "test.exit_taking lit.try.yield");

  // `cons` would give the manager away on entry and then have none left for `__exit__`, so the
  // pair is refused. The error does not end the block.
  WithEmitted consuming = emitWith("with cons:\n    pass\n");
  EXPECT_EQ(consuming.parsed.diagnostics,
            (Strings{"1:6: error: context manager of type 'i8' defines a "
                     "consuming __enter__ method as well as an __exit__ "
                     "method; either remove 'var' from its '__enter__' method "
                     "or remove the '__exit__' method"}));
  EXPECT_TRUE(consuming.parsed.result);

  WithEmitted unended = emitWith("with m\n    pass\n");
  EXPECT_EQ(unended.parsed.diagnostics,
            (Strings{"1:7: error: expected ':' or ',' after 'with' "
                     "expression"}));
  EXPECT_FALSE(unended.parsed.result);
}

TEST(StatementEmissionTest, ComprehensionLoops) {
  ValueLowering lowering;
  // The clauses nest from left to right: the loop over `xs` holds the condition, which holds the
  // loop over `rs`. `hlcf.elif` is asked for to see inside the condition.
  Emitted emitted = emitBody("[x for x in xs if c for y in rs]\n", "hlcf.elif",
                             &lowering);
  EXPECT_TRUE(emitted.parsed.diagnostics.empty())
      << emitted.parsed.diagnostics.front();
  // What the emitter adds after the loops follows them.
  EXPECT_EQ(emitted.parsed.ops,
            (Strings{"test.expr", "lit.var.decl", "test.iter", "lit.loop",
                     "test.after"}));
  // Index 3 is the outer loop. Its body is only the condition, as the inner loop has moved into
  // that.
  EXPECT_EQ(emitted.shapes[3][0],
            "test.has_next hlcf.if test.next hlcf.elif lit.loop.continue");
  // A failed condition reaches the bare `hlcf.yield` of region 0 and so goes on with the next
  // element.
  EXPECT_EQ(emitted.nested,
            (Strings{"hlcf.yield", "test.cond hlcf.elif.yield",
                     "lit.var.decl test.iter lit.loop hlcf.yield"}));
  // Two loops, but the element code is emitted once, in the innermost place.
  EXPECT_EQ(lowering.elements, 1u);
}

} // namespace

TEST(BlockTails, OnlyImportsSurviveAnUnreachableTail) {
  V::ZADO::test::SourceFixture source("pass\n");
  // The quoted `test.*` operations in the text below belong to no registered dialect, and parsing
  // them would fail otherwise.
  source.context.allowUnregisteredDialects();
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(
          R"(
            %0 = "test.value"() : () -> i32
            lit.unresolved_import @m as @n
            "test.use"(%0) : (i32) -> ()
            lit.unresolved_import @k as @k
          )",
          &source.context);
  ASSERT_TRUE(module);
  mlir::Block &block = *module->getBody();
  // `%0` still has a use when the block is cleared, so the removal has to cope with values that
  // depend on each other. The imports stand between the removed operations and must keep their
  // order.
  makeBlockUnreachable(*source.session, block,
                       mlir::UnknownLoc::get(&source.context));
  std::vector<std::string> names;
  for (mlir::Operation &op : block)
    names.push_back(op.getName().getStringRef().str());
  EXPECT_EQ(names, (std::vector<std::string>{"lit.unresolved_import",
                                             "lit.unresolved_import",
                                             "zado.unreachable"}));
  // Null is a valid argument and is no import.
  EXPECT_FALSE(isImportOp(nullptr));
  EXPECT_FALSE(isImportOp(&block.back()));
}

TEST(BlockTails, UnderscoreNames) {
  // Only the first character counts, and an empty name has none.
  EXPECT_FALSE(isUnderscoreName(""));
  EXPECT_TRUE(isUnderscoreName("_"));
  EXPECT_TRUE(isUnderscoreName("_private"));
  EXPECT_FALSE(isUnderscoreName("public_"));
}
