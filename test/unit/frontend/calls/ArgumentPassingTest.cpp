//===- ArgumentPassingTest.cpp - Error slots of raising calls -------------===//
//
// Where a raising call's error goes: the enclosing function's error
// argument, a catching `try`'s variable, a fresh slot for the never type,
// or an error when nothing can catch it or the error types differ.
//
//===----------------------------------------------------------------------===//

#include "FrontendTestSupport.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/frontend/calls/ArgumentPassing.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/statements/LITBuilders.h"

#include "mlir/IR/BuiltinOps.h"
#include "gtest/gtest.h"

using namespace V::ZADO;
using V::ZADO::test::SourceFixture;

namespace {

struct ArgumentPassingTest : SourceFixture, ::testing::Test {
  ArgumentPassingTest() : SourceFixture("def f():\n    g()\n") {
    module = mlir::ModuleOp::create(builder.getUnknownLoc());
    builder.setInsertionPointToEnd(module->getBody());
    mlir::Operation *file =
        createFileModule(builder, builder.getUnknownLoc(), "m");
    root = session->getDeclResolver().createResolvedDecl(file, {}, {},
                                                         llvm::SMLoc(), nullptr);
    builder.setInsertionPointToEnd(&file->getRegion(0).front());
  }

  mlir::Type i32() { return builder.getI32Type(); }
  mlir::Type refTo(mlir::Type type) {
    return LIT::RefType::getWithMutability(type, true, 0);
  }
  /// A function raising \p errorType (none: not raising), with its node.
  std::pair<LIT::FnOp, DeclNode *> function(mlir::Type errorType) {
    llvm::SmallVector<mlir::Type> inputs;
    llvm::SmallVector<uint32_t> conventions;
    if (errorType) {
      inputs.push_back(refTo(errorType));
      conventions.push_back(uint32_t(ArgConvention::byref_error));
    }
    auto functionType = mlir::FunctionType::get(&context, inputs, {});
    GeneratorType generator = GeneratorType::getForFuncType(
        {}, functionType, conventions,
        errorType ? FuncTypeFlags::Throws : FuncTypeFlags::None,
        LIT::FnMetadataAttr::get(&context, 0, {}, false),
        PogListAttr::getEmpty(&context), PogListAttr::getEmpty(&context));
    auto fn = LIT::FnOp::createFromGenerator(
        builder, session->getLoc(find("f(")), builder.getStringAttr("f"),
        builder.getStringAttr("f"), generator);
    mlir::Region &body = fn.getBodyRegion();
    if (body.empty())
      body.emplaceBlock();
    for (mlir::Type input : inputs)
      body.front().addArgument(input, builder.getUnknownLoc());
    DeclNode *node = session->getDeclResolver().createResolvedDecl(
        fn, {}, builder.getStringAttr("f"), find("f("), root);
    return {fn, node};
  }
  ExprEmitter emitterAt(DeclNode *owner, mlir::Block &block) {
    mlir::OpBuilder at(&context);
    at.setInsertionPointToEnd(&block);
    return ExprEmitter(owner, at);
  }

  mlir::OpBuilder builder{&context};
  mlir::OwningOpRef<mlir::ModuleOp> module;
  DeclNode *root;
  DeclRefExpr call{llvm::StringRef(find("g").getPointer(), 1), false};
};

TEST_F(ArgumentPassingTest, ARaisingFunctionPassesItsOwnSlot) {
  auto [fn, node] = function(i32());
  mlir::Block &body = fn.getBodyRegion().front();
  ExprEmitter emitter = emitterAt(node, body);
  EXPECT_EQ(prepareErrorSlot(emitter, &call, refTo(i32())), body.getArgument(0));
  EXPECT_TRUE(diagnostics.empty());
  // Another error type is refused with both types named.
  EXPECT_FALSE(prepareErrorSlot(emitter, &call, refTo(builder.getI64Type())));
  EXPECT_EQ(diagnostics, (std::vector<std::string>{
                             "2:5: error: cannot call function that may raise "
                             "'__mlir_type.i64' in context that supports an "
                             "error type of '__mlir_type.i32'"}));
}

TEST_F(ArgumentPassingTest, NothingCatchesOutsideARaisingFunction) {
  auto [fn, node] = function({});
  ExprEmitter emitter = emitterAt(node, fn.getBodyRegion().front());
  EXPECT_FALSE(prepareErrorSlot(emitter, &call, refTo(i32())));
  EXPECT_EQ(diagnostics,
            (std::vector<std::string>{
                "2:5: error: cannot call function that may raise in a context "
                "that cannot raise",
                "2:5: note: try surrounding the call in a 'try' block",
                "1:5: note: or mark surrounding function as 'raises'"}));
}

TEST_F(ArgumentPassingTest, NeverAndOpenErrorTypes) {
  auto [fn, node] = function({});
  mlir::Block &body = fn.getBodyRegion().front();
  ExprEmitter emitter = emitterAt(node, body);
  // The never type needs no raising context.
  mlir::Value never =
      prepareErrorSlot(emitter, &call, refTo(NeverType::get(&context)));
  ASSERT_TRUE(never);
  EXPECT_EQ(never.getDefiningOp()->getAttrOfType<mlir::StringAttr>("name"),
            builder.getStringAttr("__never_error__"));

  // A function whose error type is still open takes the first callee's.
  auto [open, openNode] = function(LIT::UnresolvedType::get(&context));
  mlir::Block &openBody = open.getBodyRegion().front();
  ExprEmitter inOpen = emitterAt(openNode, openBody);
  mlir::Value slot = prepareErrorSlot(inOpen, &call, refTo(i32()));
  ASSERT_EQ(slot, openBody.getArgument(0));
  EXPECT_EQ(llvm::cast<LIT::RefType>(slot.getType()).getElementType(), i32());
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ArgumentPassingTest, ATryCatchesUnlessItsHandlerIsUnreachable) {
  auto [fn, node] = function({});
  mlir::Block &body = fn.getBodyRegion().front();
  ExprEmitter outer = emitterAt(node, body);
  mlir::Value error =
      outer.emitVarDecl("err", i32(), builder.getUnknownLoc(),
                        VarDeclKind::synth)
          ->getResult(0);
  mlir::OpBuilder at = mlir::OpBuilder::atBlockEnd(&body);
  auto catching = LIT::TryOp::create(at, at.getUnknownLoc(), error, false);
  auto passing = LIT::TryOp::create(at, at.getUnknownLoc(), error, false);
  for (LIT::TryOp tryOp : {catching, passing}) {
    tryOp.getTryRegion().emplaceBlock();
    tryOp.getExceptRegion().emplaceBlock();
  }
  mlir::OpBuilder handler =
      mlir::OpBuilder::atBlockEnd(&passing.getExceptRegion().front());
  UnreachableOp::create(handler, handler.getUnknownLoc(), false);

  EXPECT_EQ(getCurrentErrorSlot(&catching.getTryRegion().front()), error);
  // Raised in the handler, or in a try whose handler never returns,
  // nothing in this non-raising function catches.
  EXPECT_FALSE(getCurrentErrorSlot(&catching.getExceptRegion().front()));
  EXPECT_FALSE(getCurrentErrorSlot(&passing.getTryRegion().front()));
  ExprEmitter inTry = emitterAt(node, catching.getTryRegion().front());
  EXPECT_EQ(prepareErrorSlot(inTry, &call, refTo(i32())), error);
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ArgumentPassingTest, ABodyWithoutTheErrorArgumentHasNoSlot) {
  // The function type places the error argument where the body, still
  // being built, has no argument yet: there is no slot, and no read past
  // the body's arguments.
  auto [fn, node] = function(i32());
  mlir::Block &body = fn.getBodyRegion().front();
  body.eraseArgument(0);
  EXPECT_FALSE(getCurrentErrorSlot(&body));
  ExprEmitter emitter = emitterAt(node, body);
  EXPECT_FALSE(prepareErrorSlot(emitter, &call, refTo(i32())));
}

//===----------------------------------------------------------------------===//
// Passing by convention
//===----------------------------------------------------------------------===//

/// The name of the op defining \p value, or "" for a block argument.
std::string definedBy(mlir::Value value) {
  mlir::Operation *op = value ? value.getDefiningOp() : nullptr;
  if (!op)
    return "";
  std::string result = op->getName().getStringRef().str();
  if (auto name = op->getAttrOfType<mlir::StringAttr>("name"))
    result += ":" + name.getValue().str();
  return result;
}

TEST_F(ArgumentPassingTest, ArgumentsArePassedByTheirConvention) {
  auto [fn, node] = function({});
  mlir::Block &body = fn.getBodyRegion().front();
  ExprEmitter emitter = emitterAt(node, body);
  CallContext callContext{emitter, &call, session->getLoc(find("g")), {}};
  auto pass = [&](const UValue &value, ArgConvention convention,
                  mlir::Type inputType = {}) {
    return prepareCallArgument(callContext, value, &call, false,
                               uint32_t(convention), inputType);
  };
  mlir::Value var = emitter.emitVarDecl("v", i32(), builder.getUnknownLoc(),
                                        VarDeclKind::var)
                        ->getResult(0);
  UValue variable = UValue::ssa(UValue::MutableMemory, var);
  UValue constant = UValue::param(builder.getI32IntegerAttr(7));

  // read: a register value is passed as it is, anything else is loaded.
  mlir::Value loaded = pass(constant, ArgConvention::read);
  EXPECT_EQ(definedBy(loaded), "zado.param.constant");
  EXPECT_EQ(pass(UValue::ssa(UValue::OwnedRegister, loaded),
                 ArgConvention::read),
            loaded);
  // read_mem: an immutable view of the variable.
  EXPECT_EQ(definedBy(pass(variable, ArgConvention::read_mem)),
            "lit.ref.immut");
  // owned_in_mem: a temporary the callee takes over.
  EXPECT_EQ(definedBy(pass(constant, ArgConvention::owned_in_mem)),
            "lit.var.decl:anonymous*");
  // mut and ref: the variable itself, with nothing to write back.
  EXPECT_EQ(pass(variable, ArgConvention::mut, var.getType()), var);
  EXPECT_EQ(pass(variable, ArgConvention::ref), var);
  EXPECT_TRUE(callContext.writebacks.empty());
  // A result slot without a destination is a temporary of its own.
  EXPECT_EQ(definedBy(pass(UValue(), ArgConvention::byref_result,
                           refTo(i32()))),
            "lit.var.decl:__call_result_tmp__");
  EXPECT_TRUE(diagnostics.empty());
}

TEST_F(ArgumentPassingTest, MemoryOutsideTheDefaultAddressSpaceIsCopied) {
  auto [fn, node] = function({});
  mlir::Block &body = fn.getBodyRegion().front();
  ExprEmitter emitter = emitterAt(node, body);
  CallContext callContext{emitter, &call, session->getLoc(find("g")), {}};
  auto structOp = LIT::StructDeclOp::create(builder, builder.getUnknownLoc(),
                                            builder.getStringAttr("S"));
  auto inSpace1 = [&](mlir::Type type) {
    return UValue::ssa(
        UValue::BorrowedMemory,
        body.addArgument(LIT::RefType::getWithMutability(type, false, 1),
                         builder.getUnknownLoc()));
  };
  // Plain bits are copied into a temporary in the default address space.
  mlir::Value copied =
      prepareCallArgument(callContext, inSpace1(i32()), &call, false,
                          uint32_t(ArgConvention::read_mem), {});
  ASSERT_TRUE(copied);
  EXPECT_TRUE(llvm::cast<LIT::RefType>(copied.getType())
                  .getElementType() == i32());
  EXPECT_TRUE(diagnostics.empty());
  // A declared type without a trivial copy is refused.
  EXPECT_FALSE(prepareCallArgument(callContext,
                                   inSpace1(structOp.getStructType()), &call,
                                   false, uint32_t(ArgConvention::read_mem),
                                   {}));
  EXPECT_EQ(diagnostics,
            (std::vector<std::string>{
                "2:5: error: non-implicitly trivially copyable value cannot "
                "be copied from a non-default address space"}));
}

} // namespace
