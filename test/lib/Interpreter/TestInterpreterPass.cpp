//===- TestInterpreterPass.cpp - Evaluate marked functions ----------------===//
//
// `test-interpreter` evaluates each function (a func.func, or a zado function
// or generator) that carries the argument list "test.interpret" (an array of
// attributes) with the chosen interpreter and reports its results as a
// remark, or its error with every nested note, so that lit tests check the
// interpreters through -verify-diagnostics. With
// "test.result_type" the function writes its result through a pointer to a
// fresh slot, passed as its last argument.
//
//===----------------------------------------------------------------------===//

#include "test/lib/Interpreter/TestInterpreters.h"

#include "ZADO/dialects/target/TargetInfo.h"

#include "mlir/Dialect/Func/IR/FuncOps.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Pass/Pass.h"
#include "mlir/Pass/PassRegistry.h"

using namespace mlir;
using namespace V;

namespace {
// Diagnostics have no nested notes, so the tree is flattened depth first onto the one diagnostic.
// Notes A, with a note A1 of its own, and B come out as A, A1, B.
void attachNotes(InFlightDiagnostic &diagnostic, const InterpreterError &error) {
  for (const InterpreterError &note : error.notes) {
    diagnostic.attachNote(note.location) << note.getMessageText();
    attachNotes(diagnostic, note);
  }
}

struct TestInterpreterPass
    : PassWrapper<TestInterpreterPass, OperationPass<ModuleOp>> {
  // A class in an anonymous namespace needs an explicit type ID, as MLIR cannot derive a unique
  // one from its name.
  MLIR_DEFINE_EXPLICIT_INTERNAL_INLINE_TYPE_ID(TestInterpreterPass)

  TestInterpreterPass() = default;
  // Options cannot be copied, so the copy constructor leaves them to their initializers; MLIR
  // copies the option values separately when it clones a pass.
  TestInterpreterPass(const TestInterpreterPass &other) : PassWrapper(other) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    // Dialects a pass may create attributes of have to be loaded before it runs, since loading
    // them during a pass is not allowed.
    registry.insert<InterpreterDialect>();
  }
  StringRef getArgument() const final { return "test-interpreter"; }
  StringRef getDescription() const final {
    return "Evaluate the functions marked with test.interpret";
  }

  // A plain string, checked only in runOnOperation, so a wrong name is reported when the pass runs
  // and not when the options are parsed.
  Option<std::string> engine{*this, "engine",
                             llvm::cl::desc("The interpreter: comptime or frame"),
                             llvm::cl::init("comptime")};
  Option<unsigned> maxCallDepth{*this, "max-call-depth",
                                llvm::cl::desc("Calls deeper than this are refused"),
                                llvm::cl::init(100)};
  Option<uint64_t> operationBudget{
      *this, "operation-budget",
      llvm::cl::desc("Operations one evaluation may run"),
      llvm::cl::init(InterpreterBase::kDefaultOperationBudget)};
  Option<uint64_t> ownedBytesLimit{
      *this, "owned-bytes-limit",
      llvm::cl::desc("Bytes the owned blobs of one evaluation may take"),
      llvm::cl::init(InterpreterBase::kDefaultOwnedBytesLimit)};

  // One interpreter serves all functions of the module, in their order. A failed evaluation emits
  // an error and goes on to the next function; only an unknown engine fails the pass.
  void runOnOperation() override {
    ModuleOp module = getOperation();
    TargetInfoAttr target = getModuleTargetInfo(module);
    std::unique_ptr<InterpreterBase> interpreter;
    if (engine == "frame") {
      interpreter = std::make_unique<test::TestFrameInterpreter>(module, maxCallDepth, target);
    } else if (engine == "comptime") {
      // Kept under its own type until the call depth is set on it; the frame interpreter takes the
      // depth in its constructor instead.
      auto comptime = std::make_unique<test::TestComptimeInterpreter>(module, target);
      comptime->setMaxCallDepth(maxCallDepth);
      interpreter = std::move(comptime);
    } else {
      module.emitError() << "unknown interpreter '" << engine << "'";
      return signalPassFailure();
    }
    // Set after the choice of engine, so that these two limits apply to either one.
    interpreter->setOperationBudget(operationBudget);
    interpreter->setOwnedBytesLimit(ownedBytesLimit);

    for (Operation &function : module.getOps()) {
      auto arguments = function.getAttrOfType<ArrayAttr>("test.interpret");
      auto name = function.getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
      // An operation without a symbol name gets no lookup and a null body, and is skipped below
      // like one without the argument list.
      Region *body =
          name ? test::lookupTestFunction(module, FlatSymbolRefAttr::get(name)) : nullptr;
      if (!arguments || !body)
        continue;
      SmallVector<Attribute> results;
      // The two kinds of call return different types; both are reduced to either an error or a
      // list of results, so the reporting below is shared.
      std::optional<InterpreterError> error;
      if (auto resultType = function.getAttrOfType<TypeAttr>("test.result_type")) {
        InterpreterErrorOr<TypedAttr> value =
            callIntoMemory(*interpreter, *body, arguments.getValue(),
                           resultType.getValue());
        if (value.failed())
          error = value.takeError();
        else
          results.push_back(*value);
      } else {
        auto values = interpreter->evaluateCall(*body, arguments.getValue());
        if (values.failed())
          error = values.takeError();
        else
          results = std::move(*values);
      }
      if (error) {
        // The location is that of the error and may lie inside a called function. The diagnostic
        // is emitted when the variable goes out of scope, so the notes have to be attached before
        // that.
        InFlightDiagnostic diagnostic = mlir::emitError(error->location)
                                        << error->getMessageText();
        attachNotes(diagnostic, *error);
        continue;
      }
      InFlightDiagnostic remark = function.emitRemark("results: ");
      // Results are separated by commas, so the i32 values 3 and 4 read "results: 3 : i32, 4 :
      // i32". With no results, only the prefix remains.
      llvm::interleaveComma(results, remark, [&](Attribute value) { remark << value; });
    }
  }

  /// Calls through a result slot whose pointer type is that of the body's
  /// last argument.
  static InterpreterErrorOr<TypedAttr> callIntoMemory(InterpreterBase &interpreter,
                                                      Region &body,
                                                      ArrayRef<Attribute> arguments,
                                                      Type resultType) {
    // runOnOperation creates only the two engines, so whatever is not a ComptimeInterpreter is
    // cast to FrameInterpreter unchecked. A third engine needs its own case here.
    if (auto *comptime = dynamic_cast<ComptimeInterpreter *>(&interpreter))
      return comptime->callIntoMemory(body, arguments, resultType);
    // Stays null when the body has no block or its entry block has no arguments, because back() on
    // an empty list is invalid.
    Type pointerType;
    if (!body.empty() && body.front().getNumArguments() != 0)
      pointerType = body.front().getArguments().back().getType();
    return static_cast<FrameInterpreter &>(interpreter)
        .callIntoMemory(body, arguments, pointerType, resultType);
  }
};
} // namespace

// Constructing the temporary is what registers the pass; it does not have to be kept.
void V::test::registerTestInterpreterPass() { PassRegistration<TestInterpreterPass>(); }
