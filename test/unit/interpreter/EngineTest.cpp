//===- EngineTest.cpp - What both interpreter families do alike -----------===//
//
// Behaviour that the lit tests cannot show: the depth limit at 100 frames,
// the call operations a handler sees, the extra data of compiled operations
// and the frame interpreter's scratch buffer, the state an evaluation leaves
// behind, and bodies that are not the function's own. Every test runs on both
// interpreters.
//
//===----------------------------------------------------------------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/MLIRContext.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "mlir/Parser/Parser.h"

#include <gtest/gtest.h>

using namespace mlir;
using namespace V;

namespace {

/// What the probe handlers saw.
struct Probe {
  Operation *callOps[3] = {};
  uint8_t extraByte = 0;
  unsigned compiles = 0;
};
Probe probe;

/// `llvm.mlir.zero` records the call operations above its frame.
InterpretResult seeCalls(Operation *, ArrayRef<Attribute>, const void *,
                         InterpreterBase &interpreter) {
  for (uint64_t level = 0; level < 3; ++level)
    probe.callOps[level] = interpreter.getCallOp(level);
  return InterpretResult::success();
}
struct CallProbe
    : BytecodeInterpreterOpInterface::ExternalModel<CallProbe, LLVM::ZeroOp> {
  InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    InterpreterOpHandlers handlers;
    handlers.execute = handlers.executeInFrame = seeCalls;
    return handlers;
  }
};

/// `llvm.mlir.undef` keeps 100 bytes of extra data, filled by its compile or
/// prepare handler and read by its run handler.
ErrorOrSuccess fill(Operation *, void *data, TargetInfoAttr) {
  ++probe.compiles;
  static_cast<uint8_t *>(data)[99] = 0x5a;
  return ErrorOrSuccess::success();
}
ErrorOrSuccess prepare(Operation *op, void *scratch, TargetInfoAttr target,
                       ArrayRef<Attribute>, InterpreterBase &) {
  return fill(op, scratch, target);
}
InterpretResult readBack(Operation *, ArrayRef<Attribute>, const void *data,
                         InterpreterBase &) {
  probe.extraByte = static_cast<const uint8_t *>(data)[99];
  return InterpretResult::success();
}
struct DataProbe
    : BytecodeInterpreterOpInterface::ExternalModel<DataProbe, LLVM::UndefOp> {
  InterpreterOpHandlers getInterpreterHandlers(Operation *) const {
    InterpreterOpHandlers handlers;
    handlers.extraDataSize = 100;
    handlers.compile = fill;
    handlers.execute = handlers.executeInFrame = readBack;
    handlers.prepareInFrame = prepare;
    return handlers;
  }
};

/// Folds of llvm.inttoptr that answer in ways an interpreter must survive:
/// in place, without results, or with a value that is not an operand.
struct AwkwardFolds : DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;
  LogicalResult fold(Operation *op, ArrayRef<Attribute>,
                     SmallVectorImpl<OpFoldResult> &results) const final {
    if (!isa<LLVM::IntToPtrOp>(op))
      return failure();
    if (op->hasAttr("test.in_place"))
      return success();
    if (op->hasAttr("test.to_argument"))
      results.push_back(OpFoldResult(op->getParentRegion()->getArgument(0)));
    return success(!results.empty());
  }
};

enum class Engine { Comptime, Frame };

class EngineTest : public ::testing::TestWithParam<Engine> {
protected:
  EngineTest() : context(makeRegistry()) {
    context.allowUnregisteredDialects();
    probe = Probe();
  }
  static DialectRegistry makeRegistry() {
    DialectRegistry registry;
    registerCompilerDialects(registry);
    test::registerTestInterpreterModels(registry);
    registry.addExtension(+[](MLIRContext *context, LLVM::LLVMDialect *) {
      LLVM::ZeroOp::attachInterface<CallProbe>(*context);
      LLVM::UndefOp::attachInterface<DataProbe>(*context);
    });
    registry.addExtension(+[](MLIRContext *, LLVM::LLVMDialect *dialect) {
      dialect->addInterfaces<AwkwardFolds>();
    });
    return registry;
  }

  /// Parses \p source and makes the interpreter of the test's engine for it.
  InterpreterBase &load(StringRef source, uint32_t maxCallDepth = 100) {
    module = parseSourceString<ModuleOp>(source, ParserConfig(&context));
    EXPECT_TRUE(module);
    TargetInfoAttr target = getModuleTargetInfo(*module);
    if (GetParam() == Engine::Frame) {
      interpreter =
          std::make_unique<test::TestFrameInterpreter>(*module, maxCallDepth, target);
    } else {
      auto comptime = std::make_unique<test::TestComptimeInterpreter>(*module, target);
      comptime->setMaxCallDepth(maxCallDepth);
      interpreter = std::move(comptime);
    }
    return *interpreter;
  }
  Region &body(StringRef name) {
    return cast<func::FuncOp>(SymbolTable::lookupSymbolIn(*module, name)).getBody();
  }
  Operation *callIn(StringRef name) {
    Operation *call = nullptr;
    body(name).walk([&](func::CallOp op) { call = op; });
    return call;
  }
  /// Runs \p name on \p arguments: the error's notes in order, or "ok".
  std::vector<std::string> evaluate(StringRef name, ArrayRef<Attribute> arguments = {}) {
    auto results = interpreter->evaluateCall(body(name), arguments);
    if (results.succeeded())
      return {"ok"};
    std::vector<std::string> chain;
    const InterpreterError *error = &results.getError();
    for (;;) {
      chain.push_back(error->getMessageText().str());
      if (error->notes.empty())
        break;
      EXPECT_EQ(error->notes.size(), 1u);
      error = &error->notes.front();
    }
    return chain;
  }

  MLIRContext context;
  OwningOpRef<ModuleOp> module;
  std::unique_ptr<InterpreterBase> interpreter;
};

TEST_P(EngineTest, RecursionStopsAtTheDepthLimit) {
  load(R"mlir(
    func.func @r() {
      func.call @r() : () -> ()
      return
    }
  )mlir");
  std::vector<std::string> chain = evaluate("r");
  // 100 frames: the outermost, then a call and a function per frame below.
  ASSERT_EQ(chain.size(), 1 + 2 * 99 + 2u);
  EXPECT_EQ(chain.front(), "failed to interpret function @r");
  EXPECT_EQ(chain[1], "failed to evaluate call");
  EXPECT_EQ(chain[chain.size() - 2], "failed to interpret operation func.call{callee: @r}()");
  EXPECT_EQ(chain.back(), "interpreter is 101 levels deep - infinite recursion?");
  // The next evaluation starts from no frame at all.
  EXPECT_EQ(interpreter->getCallOp(0), nullptr);
}

TEST_P(EngineTest, HandlersSeeTheCallsAboveThem) {
  load(R"mlir(
    func.func @outer() {
      func.call @inner() : () -> ()
      return
    }
    func.func @inner() {
      %p = llvm.mlir.zero : !llvm.ptr
      return
    }
  )mlir");
  ASSERT_EQ(evaluate("outer"), std::vector<std::string>{"ok"});
  EXPECT_EQ(probe.callOps[0], callIn("outer"));
  EXPECT_EQ(probe.callOps[1], nullptr);
  // In the outermost frame no call is above the handler.
  ASSERT_EQ(evaluate("inner"), std::vector<std::string>{"ok"});
  EXPECT_EQ(probe.callOps[0], nullptr);
}

TEST_P(EngineTest, ExtraDataIsFilledBeforeTheRun) {
  load(R"mlir(
    func.func @f() {
      %u = llvm.mlir.undef : i64
      %v = llvm.mlir.undef : i64
      return
    }
  )mlir");
  ASSERT_EQ(evaluate("f"), std::vector<std::string>{"ok"});
  ASSERT_EQ(evaluate("f"), std::vector<std::string>{"ok"});
  EXPECT_EQ(probe.extraByte, 0x5a);
  if (GetParam() == Engine::Frame) {
    // Prepared before each run, in a scratch buffer of a power of two.
    EXPECT_EQ(probe.compiles, 4u);
    EXPECT_EQ(static_cast<test::TestFrameInterpreter &>(*interpreter).getScratchCapacity(),
              128u);
  } else {
    // Compiled once per operation.
    EXPECT_EQ(probe.compiles, 2u);
  }
}

TEST_P(EngineTest, EveryEvaluationStartsAfresh) {
  InterpreterBase &engine = load(R"mlir(
    module attributes {V.target_info = #V.target<triple = "x86_64-unknown-linux-gnu", arch = "", data_layout = "e-p:64:64-i64:64">} {
      func.func @count(%n: index) {
        %c0 = index.constant 0
        %c1 = index.constant 1
        %r = scf.while (%i = %c0) : (index) -> index {
          %lt = index.cmp slt(%i, %n)
          scf.condition(%lt) %i : index
        } do {
        ^bb0(%i: index):
          %next = index.add %i, %c1
          scf.yield %next : index
        }
        return
      }
      func.func @fail() {
        %c = llvm.mlir.constant(1 : i64) : i64
        %p = llvm.alloca %c x i64 : (i64) -> !llvm.ptr
        %c0 = index.constant 0
        %d = index.divs %c0, %c0
        return
      }
    }
  )mlir");
  // Each run of 100 iterations takes about 400 operations: two fit the
  // budget one after the other, but not one of twice the length.
  engine.setOperationBudget(500);
  Attribute hundred = IntegerAttr::get(IndexType::get(&context), 100);
  EXPECT_EQ(evaluate("count", {hundred}), std::vector<std::string>{"ok"});
  EXPECT_EQ(evaluate("count", {hundred}), std::vector<std::string>{"ok"});
  Attribute twoHundred = IntegerAttr::get(IndexType::get(&context), 200);
  EXPECT_EQ(evaluate("count", {twoHundred}).back(),
            "interpreter exceeded its budget of 500 operations - infinite loop?");

  // A failed evaluation leaves no memory and no frame behind.
  EXPECT_EQ(evaluate("fail").back(), "`index.divs` failed due to division by zero");
  EXPECT_TRUE(engine.getSpace(MemoryKind::stack).blobs.empty());
  EXPECT_EQ(engine.getOwnedBytes(), 0u);
  EXPECT_EQ(engine.getCallOp(0), nullptr);
}

TEST_P(EngineTest, FoldsThatGiveNoConstantAreErrors) {
  load(R"mlir(
    func.func @in_place() {
      %c = llvm.mlir.constant(8 : i64) : i64
      %p = llvm.inttoptr %c {test.in_place} : i64 to !llvm.ptr
      return
    }
    func.func @to_argument(%a: !llvm.ptr) -> !llvm.ptr {
      %c = llvm.mlir.constant(8 : i64) : i64
      %p = llvm.inttoptr %c {test.to_argument} : i64 to !llvm.ptr
      return %p : !llvm.ptr
    }
  )mlir");
  EXPECT_EQ(evaluate("in_place").back(),
            "failed to fold operation llvm.inttoptr{test.in_place: unit}(8 : i64)");
  Attribute argument = StringAttr::get(&context, "argument");
  auto results = interpreter->evaluateCall(body("to_argument"), {argument});
  if (GetParam() == Engine::Frame) {
    // The walking interpreter knows every value of the frame.
    ASSERT_TRUE(results.succeeded());
    EXPECT_EQ(results->front(), argument);
  } else {
    // The compiled program only knows the operation's own operands.
    ASSERT_TRUE(results.failed());
    EXPECT_EQ(results.getError().notes.at(0).getMessageText(),
              "INTERNAL ERROR: operation 'llvm.inttoptr' folder returned a relative "
              "value in the interpreter");
  }
}

TEST_P(EngineTest, OperandsFromOutsideTheBodyAreRefused) {
  load(R"mlir(
    func.func @f() {
      %c = index.constant 1
      "test.body"() ({
        %d = index.add %c, %c
        "test.done"() : () -> ()
      }) : () -> ()
      return
    }
  )mlir");
  Region *inner = nullptr;
  body("f").walk([&](Operation *op) {
    if (op->getName().getStringRef() == "test.body")
      inner = &op->getRegion(0);
  });
  ASSERT_TRUE(inner);
  auto results = interpreter->evaluateCall(*inner, {});
  ASSERT_TRUE(results.failed());
  EXPECT_EQ(results.getError().notes.at(0).getMessageText(),
            "operand #0 is defined outside the interpreted function");
}

INSTANTIATE_TEST_SUITE_P(BothEngines, EngineTest,
                         ::testing::Values(Engine::Comptime, Engine::Frame),
                         [](const ::testing::TestParamInfo<Engine> &info) {
                           return info.param == Engine::Frame ? "Frame" : "Comptime";
                         });

} // namespace
