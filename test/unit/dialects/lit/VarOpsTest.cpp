//===- VarOpsTest.cpp - Variables built with their origin -----------------===//

#include "LITTestBase.h"

#include "ZADO/dialects/lit/LITOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Verifier.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

using VarOpsTest = zelk_test::LITTestBase;

// Builds one variable in a fresh module and checks that its reference type names the origin given
// at creation. The same operation is then run through a table of kinds and names to see which
// count as synthetic and which deserve an unused warning.
TEST_F(VarOpsTest, VarDeclDeclaresItsOrigin) {
  Location loc = UnknownLoc::get(&context);
  OwningOpRef<ModuleOp> module = ModuleOp::create(loc);
  OpBuilder builder(module->getBodyRegion());
  auto var = VarDeclOp::create(builder, loc, builder.getI32Type(), "x",
                               VarDeclKind::var, "o");
  EXPECT_EQ(str(var.getType()), "!lit.ref<i32, mut o>");
  EXPECT_EQ(var.getParamDecl().getName().getValue(), "o");
  EXPECT_TRUE(succeeded(verify(*module)));
  // Changing the element type has to rebuild the reference type while keeping its mutability and
  // origin `o`.
  var.setElementType(builder.getI64Type());
  EXPECT_EQ(str(var.getType()), "!lit.ref<i64, mut o>");

  struct Case {
    VarDeclKind kind;
    const char *name;
    bool synthetic, warn;
  } cases[] = {
      {VarDeclKind::var, "x", false, true},
      {VarDeclKind::var, "", false, true},
      {VarDeclKind::var, "_x", false, false},
      {VarDeclKind::synth, "__try_error__", true, false},
      {VarDeclKind::arg, "a", false, false},
      {VarDeclKind::initoutarg, "self", false, false},
      {VarDeclKind::imp, "__dtor_tmp__", false, false},
      {VarDeclKind::bind, "b", false, true},
  };
  // Every row sets both kind and name, so nothing carries over from the row before.
  for (const Case &c : cases) {
    var.setKind(c.kind);
    var.setName(c.name);
    EXPECT_EQ(cast<ASTDeclInterface>(var.getOperation()).isSynthetic(),
              c.synthetic)
        << c.name;
    // A leading underscore silences the warning for a `var`, while an empty name does not.
    EXPECT_EQ(var.shouldWarnIfUnused(), c.warn) << c.name;
  }
}

} // namespace
