//===- ModuleOpsTest.cpp - Builders and views of module operations --------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

// Creates module-level lit operations through their builders and checks the regions, flags and doc
// strings they end up with. Every test gets a fresh builtin module that owns what is built, and
// the builder starts in its body, so new operations land there until a test moves the insertion
// point.
class ModuleOpsTest : public zelk_test::LITTestBase {
protected:
  // The initialisers depend on the order of the fields: `module` must exist before `builder` takes
  // its region. `loc` is set last, so it cannot be used here.
  ModuleOpsTest()
      : module(ModuleOp::create(UnknownLoc::get(&context))),
        builder(module->getBodyRegion()) {}

  OwningOpRef<ModuleOp> module;
  OpBuilder builder;
  Location loc = UnknownLoc::get(&context);
};

// The front end fills the bodies that the builders make.
TEST_F(ModuleOpsTest, BuiltWithOneEmptyBlock) {
  auto package = PackageOp::create(builder, loc, builder.getStringAttr("p"));
  // Everything created from here on goes inside the package, which is why the loop over its block
  // meets the file and all the imports.
  builder.setInsertionPointToEnd(&package.getBodyRegion().front());
  auto file = FileModuleOp::create(builder, loc, builder.getStringAttr("m"));
  auto import = ImportOp::create(builder, loc, builder.getStringAttr("a"),
                                 builder.getStringAttr("a"), false);
  auto wildcard = UnresolvedWildcardImportOp::create(
      builder, loc, builder.getStringAttr("p.__init__"), true);
  auto unresolved = UnresolvedImportOp::create(
      builder, loc, builder.getStringAttr("a.b"), builder.getStringAttr("c"),
      StringAttr(), LocationAttr(), LocationAttr(), BoolAttr());
  for (Operation *op : {package.getOperation(), file.getOperation(),
                        import.getOperation()})
    EXPECT_TRUE(llvm::hasSingleElement(op->getRegion(0))) << op->getName().getStringRef().str();
  EXPECT_FALSE(import.getAllowAll());
  import.setAllowAll(true);
  EXPECT_TRUE(import.getAllowAll());
  EXPECT_TRUE(wildcard.getFullImport());
  // A placeholder made without the flag holds false.
  EXPECT_FALSE(unresolved.getIsLeafBinding());
  EXPECT_TRUE(succeeded(verify(*module)));

  for (Operation &member : package.getBodyRegion().front())
    EXPECT_TRUE(isPackageMemberOp(&member)) << member.getName().getStringRef().str();
  EXPECT_FALSE(isPackageMemberOp(module->getOperation()));
}

TEST_F(ModuleOpsTest, DocStringIsTakenOnce) {
  auto file = FileModuleOp::create(builder, loc, builder.getStringAttr("m"));
  // `decl` and `file` are two views of one operation, so a doc string set through one is read
  // through the other.
  auto decl = cast<ASTDeclInterface>(file.getOperation());
  EXPECT_EQ(decl.getDeclName().getValue(), "m");
  EXPECT_FALSE(decl.isSynthetic());
  auto doc = attr<DocStringAttr>("#lit.doc.string<\"text\">");
  decl.setDocStringAttr(doc);
  EXPECT_EQ(file.getDocStringAttr(), doc);
  // Removal returns the attribute and clears it, so a second removal returns null.
  EXPECT_EQ(decl.removeDocString(), doc);
  EXPECT_FALSE(file.getDocStringAttr());
  EXPECT_FALSE(decl.removeDocString());
  EXPECT_TRUE(cast<DeclInterface>(file.getOperation()).getParamDecls().empty());
}

} // namespace
