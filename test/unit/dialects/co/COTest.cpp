//===- COTest.cpp - The co dialect seen by other code ---------------------===//
//
// What textual IR cannot show of co: the layout of a handle, the codes of
// the co section of bytecode, the scopes that call inlining asks the calls
// for, the memory effects, and that only co.await canonicalises.
//
//===----------------------------------------------------------------------===//

#include "test/unit/dialects/target/BytecodeStream.h"
#include "test/unit/interpreter/TestInterpreter.h"

#include "ZADO/dialects/co/COOps.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::ZADO::CO;
using namespace zelk::test;

namespace {

// Checks the co dialect from C++ by parsing small modules, picking ops out of them and querying
// the interfaces that other code would use. Tests call parse first and then find, which walks the
// module that the fixture keeps. Diagnostics go to `messages` instead of the error stream, so that
// tests can compare their text. The module is declared after the context and so is destroyed
// before it, as MLIR requires.
class COTest : public ::testing::Test {
protected:
  COTest()
      : handler(&context, [this](Diagnostic &diagnostic) {
          messages.push_back(diagnostic.str());
          return success();
        }) {
    // Lets the parser accept ops such as "test.f" and "test.ret", which belong to no loaded
    // dialect and serve as neutral surroundings for the co ops.
    context.allowUnregisteredDialects();
    context.loadDialect<CODialect>();
  }

  // The parser wraps top-level ops in a module, so the snippets need not spell one. A second call
  // would destroy the earlier module and leave ops found in it dangling.
  ModuleOp parse(StringRef text) {
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return module.get();
  }
  // Returns the n-th OpT, counted from zero, or a null op if there are too few. The walk is
  // post-order, so a nested op counts before the op around it. With n = 1 the first match lowers n
  // to 0 and the second is taken; after that `!found` stops the count from going on.
  template <typename OpT> OpT find(unsigned n = 0) {
    OpT found;
    module->walk([&](OpT op) {
      if (!found && n-- == 0)
        found = op;
    });
    return found;
  }
  const BytecodeDialectInterface *bytecode() {
    return context.getLoadedDialect<CODialect>()
        ->getRegisteredInterface<BytecodeDialectInterface>();
  }

  MLIRContext context;
  ScopedDiagnosticHandler handler;
  std::vector<std::string> messages;
  OwningOpRef<ModuleOp> module;
};

TEST_F(COTest, HandlesAreLaidOutLikePointers) {
  Type handle = CoroutineType::get(&context);
  // Types are uniqued in the context, so two requests for the handle type compare equal.
  EXPECT_EQ(handle, CoroutineType::get(&context));
  struct Case {
    unsigned pointerBits;
    uint64_t size, alignment;
  } cases[] = {{32, 4, 4}, {20, 3, 4}, {64, 8, 8}};
  for (const Case &c : cases) {
    V::TargetInfoAttr target = V::testing::makeTarget(context, c.pointerBits);
    EXPECT_EQ(V::getTypeByteSize(target, handle), c.size) << c.pointerBits;
    EXPECT_EQ(V::getTypeAlignment(target, handle), c.alignment) << c.pointerBits;
  }
  // A layout that names no pointers gives those of LLVM's default layout.
  auto parsed = V::DataLayout::parse("e");
  // The result is dereferenced below, so a failed parse has to end the test here.
  ASSERT_TRUE(parsed.hasValue());
  auto target = V::TargetInfoAttr::get(
      &context, llvm::Triple("x86_64-unknown-linux-gnu"), "", "",
      std::move(*parsed), llvm::Reloc::Static, 0, std::nullopt, "", "");
  EXPECT_EQ(V::getTypeByteSize(target, handle), 8u);
  EXPECT_EQ(V::getTypeAlignment(target, handle), 8u);
}

TEST_F(COTest, TheHandleIsTypeCodeZero) {
  RecordingWriter writer;
  ASSERT_TRUE(succeeded(bytecode()->writeType(CoroutineType::get(&context), writer)));
  // The record is the type code alone, with no fields after it.
  EXPECT_EQ(writer.items, std::vector<BytecodeItem>{uint64_t(0)});
  ScriptedReader reader(&context, writer.items);
  EXPECT_EQ(bytecode()->readType(reader), CoroutineType::get(&context));

  ScriptedReader unknown(&context, {uint64_t(1)});
  EXPECT_FALSE(bytecode()->readType(unknown));
  EXPECT_EQ(messages.back(), "unknown attribute code: 1");
  // The code that reads as the handle type is no attribute: the two kinds are read by separate
  // methods, and co has no attribute to offer for it.
  ScriptedReader attribute(&context, {uint64_t(0)});
  EXPECT_FALSE(bytecode()->readAttribute(attribute));
  EXPECT_EQ(messages.back(), "unknown attribute");
  // Other dialects' types and every attribute are not co's to write.
  RecordingWriter other;
  EXPECT_TRUE(failed(bytecode()->writeType(IndexType::get(&context), other)));
  EXPECT_TRUE(failed(
      bytecode()->writeAttribute(UnitAttr::get(&context), other)));
  // MLIR falls back to the textual form when an interface declines to write something, so a
  // refusal must not leave part of a record behind.
  EXPECT_TRUE(other.items.empty());
}

TEST_F(COTest, CallsGiveTheScopeTheirCalleeIsInlinedInto) {
  parse(R"(
    "test.f"() ({
    ^bb0(%a: i32, %p: !zado.pointer<i32>):
      %h = co.invoke[!zado.generator<(i32, !zado.pointer<i32> byref_result) async -> (i32, f32)>: @g](%a)
      co.hot_invoke[!zado.generator<(i32, !zado.pointer<i32> byref_result) async -> ()>: @g](%a, %p)
      "test.ret"() : () -> ()
    }) : () -> ()
  )");
  IRRewriter rewriter(&context);
  auto invoke = find<InvokeOp>();
  // The scope is created through the rewriter, so its insertion point has to be set beforehand;
  // here that is directly before the call.
  rewriter.setInsertionPoint(invoke);
  V::ZADO::InlinedScope executeScope =
      cast<V::ZADO::ZADOCallOpInterface>(invoke.getOperation())
          .createInlinedScope(rewriter);
  auto execute = dyn_cast_or_null<ExecuteOp>(executeScope.scope);
  ASSERT_TRUE(execute);
  // The coroutine has the result types declared after the arrow, i32 and f32. The byref result
  // adds none.
  EXPECT_EQ(execute.getTypes(),
            ArrayRef<Type>({IntegerType::get(&context, 32),
                            Float32Type::get(&context)}));
  EXPECT_EQ(execute.getLoc(), invoke.getLoc());

  auto hot = find<HotInvokeOp>();
  rewriter.setInsertionPoint(hot);
  V::ZADO::InlinedScope loopScope =
      cast<V::ZADO::ZADOCallOpInterface>(hot.getOperation())
          .createInlinedScope(rewriter);
  auto loop = dyn_cast_or_null<V::HLCF::LoopOp>(loopScope.scope);
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop.getNumResults(), 0u);
  EXPECT_EQ(loop.getLabelAttr().getValue(), "inlined_cf_scope");
  // Each return of the inlined body becomes a break out of that loop.
  Block *body = rewriter.createBlock(&loop.getBody());
  Operation *ret = rewriter.create(
      OperationState(UnknownLoc::get(&context), "test.return"));
  // Replaces the return rather than adding to it: the block ends up with the break as its single
  // op. `ret` must not be used after this call.
  loopScope.rewriteTerminator(ret);
  auto brk = dyn_cast<V::HLCF::BreakOp>(body->back());
  ASSERT_TRUE(brk);
  EXPECT_EQ(brk.getLabelAttr(), loop.getLabelAttr());
  EXPECT_EQ(body->getOperations().size(), 1u);
}

TEST_F(COTest, CallsAreGeneratorUsers) {
  parse(R"(
    %h = co.invoke[!zado.generator<() async -> ()>: @g]()
  )");
  auto invoke = find<InvokeOp>();
  auto user = cast<V::ZADO::GeneratorUserOpInterface>(invoke.getOperation());
  EXPECT_EQ(user.getGenerator(), invoke.getCalleeAttr());
  EXPECT_TRUE(user.isAllowedPostElaboration());
  // Differs from the old callee in its symbol alone, @h for @g. The function type is taken over,
  // so the call's operands and results still fit.
  TypedAttr other = V::ZADO::SymbolConstantAttr::get(
      &context, FlatSymbolRefAttr::get(&context, "h"), {},
      cast<V::ZADO::FuncTypeGeneratorType>(invoke.getCalleeAttr().getType()));
  IRRewriter rewriter(&context);
  // The replacement happens in place, since the same operation comes back and references to
  // `invoke` stay valid.
  EXPECT_EQ(user.replaceGenerator(rewriter, other), invoke.getOperation());
  EXPECT_EQ(invoke.getCalleeAttr(), other);
  auto call = cast<V::ZADO::ZADOCallOpInterface>(invoke.getOperation());
  EXPECT_EQ(call.getCallee(), other);
  EXPECT_TRUE(call.getArgOperands().empty());
}

// The snippet holds one op of each kind in the table below, so find without an index is enough.
TEST_F(COTest, MemoryEffectsAndFolding) {
  parse(R"(
    "test.f"() ({
    ^bb0(%h: !co.routine, %p: !zado.pointer<i32>):
      %x = co.execute { "test.ret"() : () -> () }
      co.destroy %h
      %r = co.get_byref_error_result %h : !zado.pointer<i32>
      %c = co.get_callback_ptr %h : <i8>
      co.get_results %h
      co.set_byref_error_result %h(%p) : !co.routine, !zado.pointer<i32>
      co.set_results %h()
      co.await %h : (!co.routine) -> ()
      %f = co.resume %h : <(!co.routine) -> ()>
      co.suspend { co.suspend.end }
      "test.ret"() : () -> ()
    }) : () -> ()
  )");
  // Describes an op's memory effect as text. "undeclared" means that the op does not implement the
  // effect interface, so its effects are unknown; "none" means that it does and reports no effect.
  // " operand" and "write" are the fallbacks, so an effect attached to no value would also read as
  // " operand".
  auto effectOf = [](Operation *op) -> std::string {
    auto effects = dyn_cast<MemoryEffectOpInterface>(op);
    if (!effects)
      return "undeclared";
    SmallVector<MemoryEffects::EffectInstance> instances;
    effects.getEffects(instances);
    if (instances.empty())
      return "none";
    EXPECT_EQ(instances.size(), 1u);
    const MemoryEffects::EffectInstance &e = instances.front();
    EXPECT_EQ(e.getResource(), SideEffects::DefaultResource::get());
    Value on = e.getValue();
    std::string where = on && isa<OpResult>(on) ? " result" : " operand";
    if (isa<MemoryEffects::Allocate>(e.getEffect()))
      return "allocate" + where;
    if (isa<MemoryEffects::Free>(e.getEffect()))
      return "free" + where;
    if (isa<MemoryEffects::Read>(e.getEffect()))
      return "read" + where;
    return "write" + where;
  };
  struct Case {
    Operation *op;
    std::string effect;
  } cases[] = {
      {find<ExecuteOp>(), "allocate result"},
      {find<DestroyOp>(), "free operand"},
      {find<GetByRefErrorAndResultOp>(), "read operand"},
      {find<GetCallbackPtrOp>(), "none"},
      {find<GetResultsOp>(), "read operand"},
      {find<SetByRefErrorAndResultOp>(), "write operand"},
      {find<SetResultsOp>(), "write operand"},
      {find<SuspendEndOp>(), "none"},
      {find<AwaitOp>(), "undeclared"},
      {find<ResumeOp>(), "undeclared"},
      {find<SuspendOp>(), "undeclared"},
  };
  for (const Case &c : cases) {
    // A null entry means that find met no such op, and the lines below would dereference it.
    ASSERT_TRUE(c.op);
    EXPECT_EQ(effectOf(c.op), c.effect) << c.op->getName().getStringRef().str();
    SmallVector<OpFoldResult> folded;
    EXPECT_TRUE(failed(c.op->fold(folded)));
  }
  // Purity asks for more than the "none" above, because the op must also be safe to execute
  // speculatively.
  EXPECT_TRUE(isPure(find<GetCallbackPtrOp>()));

  // Only co.await has a canonicalisation pattern.
  for (RegisteredOperationName name : context.getRegisteredOperations()) {
    if (name.getDialectNamespace() != "co")
      continue;
    RewritePatternSet patterns(&context);
    name.getCanonicalizationPatterns(patterns, &context);
    EXPECT_EQ(patterns.getNativePatterns().size(),
              name.getStringRef() == "co.await" ? 1u : 0u)
        << name.getStringRef().str();
  }
}

TEST_F(COTest, FoldedConstantsStayInCoroutinesThatStartADebugScope) {
  context.loadDialect<V::DebugInfo::DebugInfoDialect>();
  parse(R"(
    #sp = #debuginfo.subprogram<subprogramFlags = Definition, sourceName = <"h">, scope = #debuginfo.file<"a" in "">> : !debuginfo.subroutine<() -> (): DW_CC_normal>
    %scoped = co.execute {
      "test.ret"() : () -> () loc(fused<#sp>["a":2:1])
    } loc(fused<#sp>["a":1:1])
    %plain = co.execute {
      co.suspend { co.suspend.end }
      "test.ret"() : () -> ()
    }
  )");
  auto *fold = context.getLoadedDialect<CODialect>()
                   ->getRegisteredInterface<DialectFoldInterface>();
  ASSERT_TRUE(fold);
  // True tells the folder to put constants into this region instead of hoisting them further out.
  // The first execute carries a subprogram in its fused location; the second has none, and neither
  // does the suspend inside it.
  EXPECT_TRUE(fold->shouldMaterializeInto(&find<ExecuteOp>(0).getBodyRegion()));
  EXPECT_FALSE(fold->shouldMaterializeInto(&find<ExecuteOp>(1).getBodyRegion()));
  EXPECT_FALSE(fold->shouldMaterializeInto(&find<SuspendOp>().getBody()));
}

} // namespace
