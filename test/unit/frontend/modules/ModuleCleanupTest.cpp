//===- ModuleCleanupTest.cpp - Pruning and use-list order -----------------===//

#include "ZADO/frontend/modules/ModuleCleanup.h"
#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/config/Context.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

#include "gtest/gtest.h"

using namespace V::ZADO;

namespace {

class ModuleCleanupTest : public ::testing::Test {
protected:
  ModuleCleanupTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<mlir::func::FuncDialect>();
  }
  mlir::OwningOpRef<mlir::ModuleOp> parse(llvm::StringRef text) {
    return mlir::parseSourceString<mlir::ModuleOp>(text, &context);
  }
  /// The symbol names left in the module, in order.
  std::vector<std::string> symbols(mlir::ModuleOp module) {
    std::vector<std::string> names;
    module->walk([&](mlir::Operation *op) {
      if (auto name = op->getAttrOfType<mlir::StringAttr>("sym_name"))
        names.push_back(name.getValue().str());
      else if (op->getName().getStringRef().starts_with("lit."))
        names.push_back(op->getName().getStringRef().str());
    });
    return names;
  }
  mlir::MLIRContext context;
};

TEST_F(ModuleCleanupTest, KeepsWhatTheMainModuleReaches) {
  auto module = parse(R"mlir(
    "lit.file_module"() ({
      func.func private @main() attributes {uses = @other::@used}
      "lit.unresolved_import"() {moduleName = "other"} : () -> ()
      "lit.alias.decl"() {paramDecl = "A"} : () -> ()
    }) {sym_name = "main"} : () -> ()
    module @other {
      func.func private @used() attributes {uses = @other::@transitive}
      func.func private @transitive()
      func.func private @unused()
      "lit.alias.decl"() {paramDecl = "B"} : () -> ()
      "lit.unresolved_import"() {moduleName = "x"} : () -> ()
    }
  )mlir");
  ASSERT_TRUE(module);
  mlir::Operation *main = &module->getBody()->front();
  cleanupModule(main, *module, true);
  // The alias of the main module stays, those of other modules and every
  // import go; of the other module only what main reaches stays.
  EXPECT_EQ(symbols(*module),
            (std::vector<std::string>{"main", "lit.alias.decl", "main", "used",
                                      "transitive", "other"}));
}

// A reference through a scope that has no body (a declaration given none)
// names nothing, as a reference to a missing symbol: the pruning reads no
// block that is not there, and keeps nothing for the reference.
TEST_F(ModuleCleanupTest, ReferenceThroughAScopeWithoutABody) {
  auto module = parse(R"mlir(
    "lit.file_module"() ({
      func.func private @main() attributes {uses = @other::@hollow::@inner}
    }) {sym_name = "main"} : () -> ()
    module @other {
      module @hollow {
      }
    }
  )mlir");
  ASSERT_TRUE(module);
  auto other = llvm::cast<mlir::ModuleOp>(module->getBody()->back());
  auto hollow = llvm::cast<mlir::ModuleOp>(other.getBody()->front());
  hollow.getBodyRegion().front().erase();
  mlir::Operation *main = &module->getBody()->front();
  cleanupModule(main, *module, true);
  EXPECT_EQ(symbols(*module), (std::vector<std::string>{"main", "main"}));
}

TEST_F(ModuleCleanupTest, UseListsFollowProgramOrder) {
  auto module = parse(R"mlir(
    func.func @f() {
      %0 = "test.def"() : () -> i32
      "test.first"(%0) : (i32) -> ()
      "test.second"(%0, %0) : (i32, i32) -> ()
      return
    }
  )mlir");
  ASSERT_TRUE(module);
  auto function = llvm::cast<mlir::func::FuncOp>(module->getBody()->front());
  mlir::Value value = function.getBody().front().front().getResult(0);
  auto order = [&] {
    std::vector<std::string> uses;
    for (mlir::OpOperand &use : value.getUses())
      uses.push_back(use.getOwner()->getName().getStringRef().str() + "#" +
                     std::to_string(use.getOperandNumber()));
    return uses;
  };
  std::vector<std::string> canonical{"test.second#1", "test.second#0",
                                     "test.first#0"};
  normalizeUseLists(*module);
  EXPECT_EQ(order(), canonical);
  // Uses made out of order are put back into it.
  value.shuffleUseList({2, 0, 1});
  EXPECT_NE(order(), canonical);
  normalizeUseLists(*module);
  EXPECT_EQ(order(), canonical);
}

// A main buffer without a name still gives its file module one.
TEST_F(ModuleCleanupTest, UnnamedMainBufferIsTheInputModule) {
  llvm::SourceMgr sourceMgr;
  sourceMgr.AddNewSourceBuffer(
      llvm::MemoryBuffer::getMemBufferCopy("def f():\n    pass\n", ""),
      llvm::SMLoc());
  V::Context processContext;
  V::CompilationOptions options(3, V::DebugLevel::None, std::nullopt, 0, "",
                                "", "", "", 20, false, 1, 4294967295u,
                                V::kDebugInfoLangZelk, "");
  ParseRequest request;
  request.context = &context;
  request.options = &options;
  request.useBuiltins = false;
  mlir::OwningOpRef<mlir::ModuleOp> module =
      parseSourceModule(processContext, sourceMgr, request);
  ASSERT_TRUE(module);
  mlir::Operation &file = module->getBody()->front();
  EXPECT_EQ(file.getName().getStringRef(), "lit.file_module");
  EXPECT_EQ(file.getAttrOfType<mlir::StringAttr>("sym_name").getValue(),
            "<input>");
}

} // namespace
