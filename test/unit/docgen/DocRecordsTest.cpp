//===- DocRecordsTest.cpp - Declaration lines and texts of records --------===//
//
// The records' declaration lines and Markdown texts, which no JSON member
// shows, and the walk's records of arguments and parameters, which no
// member list reaches.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocRecords.h"
#include "ZADO/docgen/DocSession.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/MLIRContext.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "gtest/gtest.h"

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::docgen;

namespace {

/// A documentation session over one source file written to a temporary
/// folder.
class DocRecordsTest : public ::testing::Test {
protected:
  void load(llvm::StringRef source) {
    llvm::SmallString<128> dir;
    ASSERT_FALSE(llvm::sys::fs::createUniqueDirectory("docgen", dir));
    folder = dir.str().str();
    llvm::SmallString<128> file(dir);
    llvm::sys::path::append(file, "m.zelk");
    {
      std::error_code error;
      llvm::raw_fd_ostream os(file, error);
      ASSERT_FALSE(error);
      os << source;
    }
    loadCompilerDialects(context);
    sourceMgr.setDiagHandler(
        [](const llvm::SMDiagnostic &diagnostic, void *context) {
          static_cast<DocRecordsTest *>(context)->diagnostics.push_back(
              diagnostic.getMessage().str());
        },
        this);
    compilation.extraSearchPaths.push_back(ZELK_TEST_IMPORT_PATH);
    ParserSessionOptions options;
    options.mlirContext = &context;
    options.compilationOptions = &compilation;
    options.preludeEnabled = true;
    session = DocSession::create(sourceMgr, options, "");
    module = session->loadInput(file.str().str());
    ASSERT_TRUE(module);
    ASSERT_FALSE(session->hadErrors()) << llvm::join(diagnostics, "\n");
  }

  void TearDown() override {
    session.reset();
    if (!folder.empty())
      llvm::sys::fs::remove_directories(folder);
  }

  /// The first node of \p name among \p owner's members (the module's
  /// when \p owner is null).
  DeclNode *member(llvm::StringRef name, DeclNode *owner = nullptr,
                   unsigned overload = 0) {
    owner = owner ? owner : module;
    for (const auto &[key, nodes] : owner->getMembers())
      if (key.getValue() == name && overload < nodes.size())
        return nodes[overload];
    return nullptr;
  }

  std::unique_ptr<DocRecord> record(DeclNode *node) {
    return buildDocRecord(*session, node);
  }
  std::string signature(DeclNode *node) {
    std::unique_ptr<DocRecord> built = record(node);
    return built ? built->getSignature(*session) : "<none>";
  }
  std::string docText(DeclNode *node) {
    std::unique_ptr<DocRecord> built = record(node);
    return built ? built->getDocText() : "<none>";
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  CompilationOptions compilation =
      CompilationOptions::getHostDefaults("");
  std::unique_ptr<DocSession> session;
  DeclNode *module = nullptr;
  std::string folder;
  std::vector<std::string> diagnostics;
};

static constexpr llvm::StringLiteral kSource = R"zelk("""Shapes and helpers.

Used by the tests.
"""
from std.builtin.int import Int
from std.builtin.error import Error
from std.builtin.value import AnyType, Copyable, Movable


trait Shape:
    """Something with an area."""

    def area(self) -> Int:
        """The area."""
        ...


struct Box[T: AnyType](Copyable, Movable, Shape):
    """A box.

    Parameters:
        T: The element type.

    Constraints:
        None.

    More about boxes.
    """

    var size: Int
    """How big it is."""

    def __init__(out self, size: Int):
        """Makes one."""
        self.size = size

    def area(self) -> Int:
        """The area.

        Returns:
            Its size.
        """
        return self.size


def risky(x: Int, y: Int) raises -> Int:
    """Might fail.

    Args:
        x: The first.
        y: The second.

    Returns:
        The first.

    Raises:
        An error, sometimes.

    Constraints:
        None at all.

    Afterwards.
    """
    return x


async def later(x: Int) raises -> Int:
    """Later."""
    return x


def pick[T: AnyType, f: def (x: Int) -> Int](v: Int) -> Int:
    """Applies f."""
    return f(v)


def quiet(x: Int):
    """Quiet.

    Args:
        x: The value.
    Returns:
        Ignored.

    Raises:
        Never.
    """
    pass


comptime Pair[T: AnyType] = Box[T]
"""Two of them.

Parameters:
    T: What is paired.
"""

comptime Count = Int
)zelk";

TEST_F(DocRecordsTest, DeclarationLines) {
  load(kSource);
  DeclNode *box = member("Box");
  ASSERT_TRUE(box);
  struct Case {
    DeclNode *node;
    const char *line;
  } cases[] = {
      {module, ""},
      {member("Shape"), "trait Shape"},
      // The traits the struct declares follow its line; the raises mark
      // stands after the arguments, which the JSON signature leaves out.
      {box, "struct Box[T: AnyType]\n# Traits: AnyType, Copyable, "
            "ImplicitlyDeletable, Movable, Shape"},
      {member("size", box), "var size: Int"},
      {member("__init__", box), "def __init__(out self, size: Int)"},
      {member("area", box), "def area(self) -> Int"},
      {member("risky"), "def risky(x: Int, y: Int) raises -> Int"},
      {member("later"), "async def later(x: Int) raises -> Int"},
      {member("Pair"), "comptime Pair[T: AnyType]: Box = Box[T]"},
      {member("Count"), "comptime Count = Int"},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.node) << c.line;
    EXPECT_EQ(signature(c.node), c.line);
  }
}

TEST_F(DocRecordsTest, DocTexts) {
  load(kSource);
  DeclNode *box = member("Box");
  ASSERT_TRUE(box);
  struct Case {
    DeclNode *node;
    const char *text;
  } cases[] = {
      {module, "Shapes and helpers.\n\nUsed by the tests.\n"},
      {member("size", box), "How big it is.\n"},
      {box, "A box.\n\nMore about boxes.\n"
            "\n#### Parameters:\n&nbsp;&nbsp;T: The element type.\n"
            "\n#### Constraints:\n&nbsp;&nbsp;None.\n\n"},
      {member("area", box), "The area.\n"
                            "\n#### Returns:\n&nbsp;&nbsp;Its size.\n"},
      // Entries are joined by a backslash line; sections follow in a fixed
      // order, the description last.
      {member("risky"),
       "Might fail.\n"
       "\n#### Args:\n&nbsp;&nbsp;x: The first.\n\\\n&nbsp;&nbsp;y: The "
       "second.\n"
       // A text section keeps a line feed for the empty line after it.
       "\n#### Returns:\n&nbsp;&nbsp;The first.\n\n"
       "\n#### Constraints:\n&nbsp;&nbsp;None at all.\n\n"
       "\n#### Raises:\n&nbsp;&nbsp;An error, sometimes.\n\n"
       "\nAfterwards.\n"},
      // A header right below an entry section is one of its entries; the
      // sections a function without result or error does not take lose
      // their header and join the description.
      {member("quiet"), "Quiet.\n\n#### Args:\n&nbsp;&nbsp;x: The value.\n"
                        "\n    Never.\n"},
      {member("Pair"), "Two of them.\n"
                       "\n#### Parameters:\n&nbsp;&nbsp;T: What is paired.\n"},
      {member("Count"), ""},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(c.node) << c.text;
    EXPECT_EQ(docText(c.node), c.text);
  }
}

TEST_F(DocRecordsTest, ArgumentsAndParametersOfTheirOwner) {
  load(kSource);
  DeclNode *risky = member("risky");
  DeclNode *pick = member("pick");
  DeclNode *box = member("Box");
  ASSERT_TRUE(risky && pick && box);

  // A run-time argument is its function's argument record, with the
  // description its doc string gives.
  std::unique_ptr<DocRecord> y = record(member("y", risky));
  ASSERT_TRUE(y);
  EXPECT_EQ(y->kind, DocKind::Argument);
  EXPECT_EQ(y->getSignature(*session), "y: Int");
  EXPECT_EQ(y->getDocText(), "The second.\n");

  // Compile-time parameters of a function and of a struct.
  std::unique_ptr<DocRecord> t = record(member("T", pick));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, DocKind::Parameter);
  EXPECT_EQ(t->getSignature(*session), "T: AnyType");
  std::unique_ptr<DocRecord> boxT = record(member("T", box));
  ASSERT_TRUE(boxT);
  EXPECT_EQ(boxT->kind, DocKind::Parameter);
  EXPECT_EQ(boxT->getDocText(), "The element type.\n");

  // A parameter of function type is documented as a function without a
  // name, from its type alone.
  std::unique_ptr<DocRecord> f = record(member("f", pick));
  ASSERT_TRUE(f);
  EXPECT_EQ(f->kind, DocKind::Function);
  EXPECT_EQ(f->name, "");
  EXPECT_EQ(f->getSignature(*session), "def (x: Int) -> Int");
  llvm::json::Object object = f->toJSON(*session);
  EXPECT_EQ(object.getString("name"), "");
  EXPECT_EQ(object.getBoolean("isStatic"), false);
}

TEST(DocLinksTest, PathsFromModulePathsAndBase) {
  struct Case {
    const char *modulePath, *name;
    bool anchor;
    const char *base, *link;
  } cases[] = {
      {"std.collections.list", "List", false, "", "/std/collections/list/List"},
      {"pkg.util", "Small", true, "docs", "/docs/pkg/util/#small"},
      {"pkg.__init__", "Node", false, "", "/pkg/Node"},
      // The standard library ignores the base path; its modules named index
      // get a trailing underscore.
      {"std.algorithm.index", "f", false, "docs", "/std/algorithm/index_/f"},
      {"lib", "Box", false, "docs.api", "/docs/api/lib/Box"},
      {"lib", "Box", false, "/root", "//root/lib/Box"},
      {"__init__", "Box", false, "docs", "/docs/Box"},
      {"lib", "", false, "", ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(buildDocLink(c.modulePath, c.name, c.anchor, c.base), c.link)
        << c.modulePath << " " << c.name;
  EXPECT_EQ(getPackageNameForDirectory("/a/mylib"), "mylib");
  EXPECT_EQ(getPackageNameForDirectory("/a/mylib/src"), "mylib");
}

} // namespace
