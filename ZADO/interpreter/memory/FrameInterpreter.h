//===- FrameInterpreter.h - The walking interpreter's interface -*- C++ -*-===//
//
// The frame interpreters walk operations directly and keep one map from SSA
// values to their values per call frame. Their bodies may still hold
// parameter expressions, so besides InterpreterBase's operations handlers
// can ask a frame interpreter to substitute the bound parameter values into
// a type or an attribute. The elaborator's parametric interpreter implements
// those; the run loop lives in FrameInterpreterImpl.
//
// Parametric code also binds parameters as it runs: a call opens a parameter
// frame for its callee's values, branches and loop bodies add groups of
// values and scopes of bindings, and compile-time loops keep their iteration
// state per call frame. The handlers of the parameter operations steer that
// through the operations below; what a binding means is the elaborator's.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERPRETER_MEMORY_FRAMEINTERPRETER_H
#define ZADO_INTERPRETER_MEMORY_FRAMEINTERPRETER_H

#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "llvm/ADT/DenseMap.h"

namespace V {

/// The iteration state of one compile-time loop in one call frame.
struct LoopState {
  /// The iterator value the loop tests when it runs next; null when the
  /// loop starts afresh from its initial value.
  mlir::Attribute current;
  /// The carried values the last `continue` gave.
  llvm::SmallVector<mlir::Attribute, 6> values;
  /// The iterator value the last step produced.
  mlir::Attribute next;
};
using LoopStateMap = llvm::DenseMap<mlir::Operation *, LoopState>;

/// What a callee symbol names: the body to run and, for a generator, the
/// operation whose parameters the call binds (null for a plain function).
struct ResolvedCallee {
  mlir::Region *body = nullptr;
  mlir::Operation *generator = nullptr;
};

class FrameInterpreter : public InterpreterBase {
public:
  /// Calls deeper than \p maxCallDepth frames are refused.
  FrameInterpreter(uint32_t maxCallDepth, TargetInfoAttr target);
  FrameInterpreter(uint32_t maxCallDepth, mlir::MLIRContext *context,
                   TargetInfoAttr target);
  ~FrameInterpreter() override;

  uint32_t getMaxCallDepth() const { return maxCallDepth; }
  using InterpreterBase::evaluateCall;
  /// Whether the operation being interpreted needs its parameters
  /// substituted; beforeOperation sets it.
  bool needsSubstitution() const { return substituteParams; }

  /// Reads through a memory reference without resetting the memory.
  ErrorOr<mlir::TypedAttr> loadFromPointer(mlir::Attribute reference,
                                           mlir::Type type) override;
  /// Runs the function whose body is \p body with \p arguments and a pointer
  /// of \p pointerType to a fresh slot for a value of \p resultType, and
  /// gives what the function wrote there; the memory is reset afterwards.
  InterpreterErrorOr<mlir::TypedAttr>
  callIntoMemory(mlir::Region &body, llvm::ArrayRef<mlir::Attribute> arguments,
                 mlir::Type pointerType, mlir::Type resultType) {
    return callWithResultSlot(body, arguments, pointerType, resultType);
  }

  /// \p values become the results of \p op, which then counts as the last
  /// operation run; returns the operation that runs next.
  virtual mlir::Operation *resumeAfter(mlir::Operation *op,
                                       llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// \p type, \p attr with the bound parameter values substituted; unchanged
  /// when the current operation needs no substitution.
  virtual mlir::Type substituteType(mlir::Type type) = 0;
  virtual mlir::Attribute substituteAttr(mlir::Attribute attr) = 0;
  virtual mlir::TypedAttr substituteTypedAttr(mlir::TypedAttr attr) = 0;
  /// Called before each operation is interpreted; decides whether it needs
  /// substitution.
  virtual void beforeOperation(mlir::Operation *op) = 0;

  //===--------------------------------------------------------------------===//
  // Moving execution
  //===--------------------------------------------------------------------===//

  /// \p values become the results of \p op, which runs again next.
  virtual void restartOp(mlir::Operation *op,
                         llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// The loop states of the innermost call frame: a recursive call running
  /// the same loop has its own.
  virtual LoopStateMap &getLoopStates() = 0;

  //===--------------------------------------------------------------------===//
  // Parameter values, groups and scopes
  //===--------------------------------------------------------------------===//

  /// Opens a new parameter frame when \p newFrame is set, then appends a
  /// group of \p values tagged \p tag (null: untagged).
  virtual void pushParamGroup(llvm::ArrayRef<mlir::Attribute> values,
                              bool newFrame, mlir::Operation *tag) = 0;
  /// With \p wholeFrame, drops the innermost parameter frame; else drops
  /// groups from the innermost one down to and including the group tagged
  /// \p tag, or exactly one group when \p tag is null.
  virtual void popParamGroups(bool wholeFrame, mlir::Operation *tag) = 0;
  /// Appends \p values to the innermost group, or opens a group tagged
  /// \p tag when there is none.
  virtual void appendParams(llvm::ArrayRef<mlir::Attribute> values,
                            mlir::Operation *tag) = 0;
  /// Binds the name of the parameter declaration \p paramDecl to \p value
  /// in the innermost scope; true when that replaced an earlier binding of
  /// the name.
  virtual bool bindParam(mlir::Attribute paramDecl, mlir::Attribute value) = 0;
  /// Binds the declared parameters of \p generator, in order, to \p values
  /// (as many as both have); nothing when \p generator is null.
  virtual void bindGeneratorParams(mlir::Operation *generator,
                                   llvm::ArrayRef<mlir::Attribute> values) = 0;
  /// Told after bindParam replaced a binding.
  virtual void onParamRebound() {}
  /// Enters a new innermost scope of bindings for \p region of \p op
  /// (\p op may be null for a plain function's body).
  virtual void enterScope(mlir::Operation *op, mlir::Region &region) = 0;
  /// Leaves the innermost scope.
  virtual void leaveScope() = 0;
  /// \p value substituted and simplified; null when that fails.
  virtual mlir::TypedAttr evaluateTypedAttr(mlir::TypedAttr value) = 0;

  //===--------------------------------------------------------------------===//
  // Callees and nested evaluations
  //===--------------------------------------------------------------------===//

  /// The body and generator that \p callee names. By default the function
  /// lookupFunction finds, without generator.
  virtual ErrorOr<ResolvedCallee> resolveCallee(mlir::SymbolRefAttr callee);
  /// The function type that the generator or function \p callee names
  /// produces.
  virtual ErrorOr<mlir::Type> getFuncTypeOfGenerator(mlir::SymbolRefAttr callee) = 0;
  /// Runs the function that the symbol constant \p callee names, with
  /// \p paramValues bound to its parameters, to completion on \p arguments
  /// in a run of its own, and gives its result.
  virtual InterpreterErrorOr<mlir::TypedAttr>
  evaluateCall(mlir::TypedAttr callee, llvm::ArrayRef<mlir::Attribute> paramValues,
               mlir::Location loc, llvm::ArrayRef<mlir::Attribute> arguments) = 0;
  /// As evaluateCall, for a function that writes its result through a
  /// pointer to a fresh slot passed as its last argument.
  virtual InterpreterErrorOr<mlir::TypedAttr>
  evaluateCallWithResultSlot(mlir::TypedAttr callee,
                             llvm::ArrayRef<mlir::Attribute> paramValues,
                             mlir::Location loc,
                             llvm::ArrayRef<mlir::Attribute> arguments) = 0;

protected:
  uint32_t maxCallDepth;
  bool substituteParams = true;
};

} // namespace V

#endif // ZADO_INTERPRETER_MEMORY_FRAMEINTERPRETER_H
