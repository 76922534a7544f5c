//===- InliningTest.cpp - A body inlined in place or through a scope ------===//
//
// Inlining a call whose callee ends in its only return, straight in front of
// the call, must leave what inlining into a scope and dissolving it leaves:
// the same operations and attributes, and the same use lists, which later
// passes follow; with the locations updated, the same locations as well.
//
//===----------------------------------------------------------------------===//

#include "HLCFTestBase.h"

#include "ZADO/dialects/zado/ZADOInlining.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/IRMapping.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/IR/SymbolTable.h"

#include <string>

using namespace mlir;
using namespace V::ZADO;

namespace {

class InliningTest : public hlcf_test::HLCFTest {
protected:
  /// Every call of `caller` whose callee ends in its only return is inlined,
  /// in place or into a scope that is then dissolved; with
  /// `updateLocations`, the copies take call-site locations.
  void inlineCalls(ModuleOp root, bool inPlace, bool updateLocations = false) {
    SymbolTable symbols(root);
    auto caller = symbols.lookup<FuncOp>("caller");
    SmallVector<CallOp> calls;
    caller.walk([&](CallOp call) { calls.push_back(call); });
    for (CallOp call : calls) {
      auto callee = symbols.lookup<FuncOp>(
          call.getCalleeAttr().getSymbol().getRootReference());
      Region &body = callee.getBodyRegion();
      ASSERT_TRUE(endsInOnlyReturn(body));
      IRMapping mapping;
      if (inPlace && !updateLocations) {
        ASSERT_TRUE(canInlineCallInPlace(call, body));
        inlineCallInPlace(mapping, call, body);
        continue;
      }
      if (inPlace) {
        ASSERT_TRUE(canInlineCallInPlace(call, body));
        IRRewriter rewriter(call.getContext());
        rewriter.setInsertionPoint(call);
        Operation *before = call->getPrevNode();
        copyBodyInPlace(rewriter, mapping, call, call->getOperands(), body);
        SmallVector<Value> values;
        for (Value value : body.front().getTerminator()->getOperands())
          values.push_back(mapping.lookupOrDefault(value));
        updateInlinedOps(before ? before->getNextNode()
                                : &call->getBlock()->front(),
                         call, call.getLoc());
        replaceCallInPlace(call, values);
        continue;
      }
      InlinedCall inlined =
          inlineCallIntoScope(mapping, call, body, InlineMode::Clone);
      ASSERT_TRUE(inlined.canDissolve);
      finishInlinedScope(inlined.scope, std::nullopt, updateLocations,
                         /*canDissolve=*/true);
    }
  }

  /// The caller as text, each value followed by its users in use-list order.
  std::string describe(ModuleOp root) {
    auto caller = SymbolTable(root).lookup<FuncOp>("caller");
    std::string text;
    llvm::raw_string_ostream os(text);
    caller->print(os, OpPrintingFlags().enableDebugInfo());
    DenseMap<Operation *, unsigned> position;
    caller.walk([&](Operation *op) { position[op] = position.size(); });
    auto listUses = [&](Value value) {
      os << "\n" << position.size();
      for (OpOperand &use : value.getUses())
        os << " " << position.lookup(use.getOwner()) << "#"
           << use.getOperandNumber();
    };
    caller.walk([&](Operation *op) {
      for (Region &region : op->getRegions())
        for (Block &block : region)
          for (BlockArgument argument : block.getArguments())
            listUses(argument);
      for (Value result : op->getResults())
        listUses(result);
    });
    return text;
  }
};

// Results used several times, a body that returns its argument, one value
// returned twice, a tail call, a source location whose inline count moves,
// a nested region and a nested function, whose return stays its own.
constexpr StringLiteral kCallsToInline = R"mlir(
    zado.func export @caller(%a: i32, %b: i32) -> i32 {
      %x = zado.call @twice(%a, %b) : (i32, i32) -> i32
      %y:2 = zado.call @pair(%x) : (i32) -> (i32, i32)
      %z = zado.call @same(%y#1) : (i32) -> i32
      "test.use"(%x, %y#0, %x, %z, %y#1, %a) : (i32, i32, i32, i32, i32, i32) -> ()
      %w = zado.call @same(%x) : (i32) -> i32
      "test.use"(%w, %z, %w) : (i32, i32, i32) -> ()
      zado.return %w : i32
    }
    zado.func @twice(%p: i32, %q: i32) -> i32 {
      %l:3 = zado.source_loc[-1]
      %r = "test.add"(%p, %q, %p) : (i32, i32, i32) -> i32
      %t = zado.call tail @same(%r) : (i32) -> i32
      "test.region"(%t) ({
        "test.inner"(%p, %t) : (i32, i32) -> ()
      }) : (i32) -> ()
      zado.return %t : i32
    }
    zado.func @pair(%p: i32) -> (i32, i32) {
      %n = "test.nested"() ({
        builtin.module {
          zado.func @local(%v: i32) -> i32 {
            zado.return %v : i32
          }
        }
      }) : () -> i32
      "test.use"(%p, %n) : (i32, i32) -> ()
      zado.return %p, %p : i32, i32
    }
    zado.func @same(%p: i32) -> i32 {
      zado.return %p : i32
    }
  )mlir";

TEST_F(InliningTest, InPlaceMatchesDissolvedScope) {
  ModuleOp scoped = parse(kCallsToInline);
  OwningOpRef<ModuleOp> inPlace = scoped.clone();
  inlineCalls(scoped, /*inPlace=*/false);
  inlineCalls(*inPlace, /*inPlace=*/true);
  std::string expected = describe(scoped);
  EXPECT_EQ(describe(*inPlace), expected);
  // Inlining happened: no call of the caller's is left but the one that
  // came in with @twice.
  EXPECT_NE(expected.find("zado.call @same"), std::string::npos);
  EXPECT_EQ(expected.find("zado.call @pair"), std::string::npos);
  EXPECT_EQ(expected.find("hlcf.loop"), std::string::npos);
}

TEST_F(InliningTest, InPlaceWithLocationsMatchesDissolvedScope) {
  ModuleOp scoped = parse(kCallsToInline);
  OwningOpRef<ModuleOp> inPlace = scoped.clone();
  inlineCalls(scoped, /*inPlace=*/false, /*updateLocations=*/true);
  inlineCalls(*inPlace, /*inPlace=*/true, /*updateLocations=*/true);
  std::string expected = describe(scoped);
  EXPECT_EQ(describe(*inPlace), expected);
  // The copies took the locations of the calls they stand for.
  EXPECT_NE(expected.find("callsite("), std::string::npos);
  EXPECT_EQ(expected.find("hlcf.loop"), std::string::npos);
}

TEST_F(InliningTest, OnlyBodiesEndingInTheirOnlyReturn) {
  ModuleOp root = parse(R"mlir(
    zado.func @one(%c: !zado.scalar<bool>) {
      "test.op"() : () -> ()
      zado.return
    }
    zado.func @two(%c: !zado.scalar<bool>) {
      hlcf.if %c { zado.return } else { hlcf.yield }
      zado.return
    }
    zado.func @nested() {
      "test.nested"() ({
        builtin.module {
          zado.func @local() {
            zado.return
          }
        }
      }) : () -> ()
      zado.return
    }
  )mlir");
  SymbolTable symbols(root);
  auto body = [&](StringRef name) -> Region & {
    return symbols.lookup<FuncOp>(name).getBodyRegion();
  };
  EXPECT_TRUE(endsInOnlyReturn(body("one")));
  EXPECT_FALSE(endsInOnlyReturn(body("two")));
  EXPECT_TRUE(endsInOnlyReturn(body("nested")));
}

} // namespace
