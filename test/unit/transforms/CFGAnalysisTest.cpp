//===- CFGAnalysisTest.cpp - Predecessors and control-flow trees ----------===//
//
// Which operations the analysis lists as predecessors of each point, and how
// the tree indexes nodes and the targets of terminators. Operations are told
// apart by a `tag` attribute.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/CFGAnalysis.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V::HLCF;

namespace {

class CFGAnalysisTest : public ::testing::Test {
protected:
  CFGAnalysisTest() {
    context.allowUnregisteredDialects();
    context.loadDialect<HLCFDialect>();
  }

  bool parse(StringRef text) {
    module = parseSourceString<ModuleOp>(text, &context);
    EXPECT_TRUE(module) << text.str();
    return bool(module);
  }

  Operation *tagged(StringRef tag) {
    Operation *found = nullptr;
    module->walk([&](Operation *op) {
      if (auto attr = op->getAttrOfType<StringAttr>("tag"))
        if (attr.getValue() == tag)
          found = op;
    });
    EXPECT_TRUE(found) << "no operation tagged " << tag.str();
    return found;
  }

  static std::string name(Operation *op) {
    if (auto attr = op->getAttrOfType<StringAttr>("tag"))
      return attr.str();
    return op->getName().getStringRef().str();
  }

  /// The predecessors of a point by tag; "<none>" without an entry.
  std::vector<std::string> preds(const CFGAnalysis &analysis, StringRef node,
                                 std::optional<unsigned> region) {
    const CFGAnalysis::PredecessorList *list = analysis.getPredecessors(
        {cast<ControlFlowNode>(tagged(node)), region});
    if (!list)
      return {"<none>"};
    std::vector<std::string> names;
    for (Operation *op : *list)
      names.push_back(name(op));
    return names;
  }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
};

using Names = std::vector<std::string>;

TEST_F(CFGAnalysisTest, PredecessorsOfEveryPoint) {
  ASSERT_TRUE(parse(R"(
    zado.func @f(%c: !zado.scalar<bool>) {
      %t = zado.param.constant: !zado.scalar<bool> = <true>
      hlcf.loop {
        hlcf.if %c { hlcf.break {tag = "brk"} } else { hlcf.yield {tag = "y"} } {tag = "if"}
        hlcf.if %t { zado.unreachable } else { hlcf.yield {tag = "y2"} } {tag = "known"}
        "test.wrap"() ({
          hlcf.if %c { hlcf.yield {tag = "y3"} } else { hlcf.yield {tag = "y4"} } {tag = "wrapped"}
          "test.end"() : () -> ()
        }) : () -> ()
        hlcf.continue {tag = "cont"}
      } {tag = "loop"}
      zado.return
    }
  )"));
  CFGAnalysis analysis(module->getOperation());
  // A break inside the if leaves the loop, not the if.
  EXPECT_EQ(preds(analysis, "loop", 0), (Names{"cont", "loop"}));
  EXPECT_EQ(preds(analysis, "loop", std::nullopt), (Names{"brk"}));
  EXPECT_EQ(preds(analysis, "loop", 1), (Names{"<none>"}));
  EXPECT_EQ(preds(analysis, "if", 0), (Names{"if"}));
  EXPECT_EQ(preds(analysis, "if", 1), (Names{"if"}));
  EXPECT_EQ(preds(analysis, "if", std::nullopt), (Names{"y"}));
  // A constant condition is never passed to the queries; an unreachable has
  // no successor.
  EXPECT_EQ(preds(analysis, "known", 0), (Names{"known"}));
  EXPECT_EQ(preds(analysis, "known", 1), (Names{"known"}));
  EXPECT_EQ(preds(analysis, "known", std::nullopt), (Names{"y2"}));
  // The walk enters regions of any operation.
  EXPECT_EQ(preds(analysis, "wrapped", std::nullopt), (Names{"y3", "y4"}));
}

TEST_F(CFGAnalysisTest, AnchorWithoutNodesIsEmpty) {
  ASSERT_TRUE(parse(R"(
    zado.func @f() { zado.return }
    zado.func @g(%c: !zado.scalar<bool>) {
      hlcf.if %c { hlcf.yield } else { hlcf.yield } {tag = "if"}
      zado.return
    }
  )"));
  CFGAnalysis analysis(&module->getBody()->front());
  EXPECT_EQ(preds(analysis, "if", std::nullopt), (Names{"<none>"}));
}

TEST_F(CFGAnalysisTest, TreeIndexesNodesAndTargets) {
  ASSERT_TRUE(parse(R"(
    zado.func @f(%c: !zado.scalar<bool>) {
      hlcf.loop "outer" {
        hlcf.if %c { hlcf.break {tag = "brk"} } else { hlcf.yield {tag = "y"} } {tag = "if"}
        "test.wrap"() ({
          hlcf.if %c { hlcf.yield } else { hlcf.yield }
          "test.end"() : () -> ()
        }) : () -> ()
        hlcf.if %c { zado.return } else { hlcf.yield {tag = "y2"} } {tag = "ret"}
        hlcf.loop {
          hlcf.break {tag = "out"} "outer"
        } {tag = "inner"}
        hlcf.continue {tag = "cont"}
      } {tag = "loop"}
      zado.return
    }
  )"));
  auto describe = [&](const ControlFlowTree &tree) {
    Names lines;
    for (ControlFlowNode node : tree.nodes)
      lines.push_back(name(node));
    for (const ControlFlowTree::TerminatorEntry &entry : tree.terminators) {
      std::string line = name(entry.terminator) + "->" +
                         (entry.target ? std::to_string(*entry.target) : "?");
      for (const ControlFlowSuccessor &successor : entry.successors)
        line += successor.region ? " r" + std::to_string(*successor.region)
                                 : std::string(" exit");
      lines.push_back(line);
    }
    return lines;
  };
  // The wrapped if is not in the tree; the return has no entry; the labelled
  // break of the inner loop targets the root.
  EXPECT_EQ(describe(buildControlFlowTree(cast<ControlFlowNode>(tagged("loop")))),
            (Names{"loop", "if", "ret", "inner", "cont->0 r0", "brk->0 exit",
                   "y->1 exit", "y2->2 exit", "out->0 exit"}));
  // From the if, the break's loop is not on the path.
  EXPECT_EQ(describe(buildControlFlowTree(cast<ControlFlowNode>(tagged("if")))),
            (Names{"if", "brk->? exit", "y->0 exit"}));
}

} // namespace
