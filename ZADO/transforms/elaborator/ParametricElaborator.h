//===- ParametricElaborator.h - Elaborating with generators run directly -*- C++ -*-===//
//
// The second way to elaborate a module: compile-time calls do not wait for
// their callees to be instantiated, they run the callee's generator body in
// a frame interpreter that binds its parameters as it goes. Nothing waits
// for another instance, so calls are pointed at their instances' names at
// once and every instance completes on its own; failed instances are all
// reported once the work has drained. Everything that does not depend on
// how compile-time calls run (the operation handlers, unrolling, offload
// bundles, layout and names) is the instantiating elaborator's.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_PARAMETRICELABORATOR_H
#define ZADO_TRANSFORMS_ELABORATOR_PARAMETRICELABORATOR_H

#include "ZADO/interpreter/ParamFrameInterpreter.h"
#include "ZADO/transforms/elaborator/Elaborator.h"

#include <tuple>

namespace V::ZADO {

class ParametricElaborator;

/// Runs function and generator bodies at compile time, substituting the
/// parameters bound in its scopes into each operation before it runs. A
/// call opens a parameter frame whose scopes see only the callee's own
/// bindings; branches and loop bodies open scopes that see their frame's.
class ParametricInterpreter : public ParamFrameInterpreter {
public:
  /// Calls deeper than the elaboration's depth limit, counted from
  /// \p baseDepth (the depth of the run that started this one), fail.
  ParametricInterpreter(ParametricElaborator &elaborator, ElaborationTask &task,
                        uint64_t baseDepth, unsigned nesting);

  /// Where errors of substitution are reported until the next operation.
  void setLocation(mlir::Location loc) { location = loc; }
  /// The first error a substitution reported, taken out.
  std::optional<ElaborationError> takeSubstitutionError();
  uint64_t getBaseDepth() const { return baseDepth; }
  unsigned getNesting() const { return nesting; }
  /// Writes the bindings of the current scope to the error stream, one a
  /// line.
  void dumpParams();
  /// Whether the current scope started from a memo filed by an earlier
  /// scope of its region with the same parameter values.
  bool isScopeFromCache() const { return !scopes.empty() && scopes.back().fromCache; }

  // InterpreterBase.
  mlir::Region *lookupFunction(mlir::SymbolRefAttr callee) override;
  InterpretResult enterFunction(mlir::Region &body,
                                llvm::ArrayRef<mlir::Attribute> arguments) override;

  // FrameInterpreter.
  mlir::Type substituteType(mlir::Type type) override;
  mlir::Attribute substituteAttr(mlir::Attribute attr) override;
  void beforeOperation(mlir::Operation *op) override;
  bool bindParam(mlir::Attribute paramDecl, mlir::Attribute value) override;
  void enterScope(mlir::Operation *op, mlir::Region &region) override;
  void leaveScope() override;
  ErrorOr<ResolvedCallee> resolveCallee(mlir::SymbolRefAttr callee) override;
  ErrorOr<mlir::Type> getFuncTypeOfGenerator(mlir::SymbolRefAttr callee) override;
  InterpreterErrorOr<mlir::TypedAttr>
  evaluateCall(mlir::TypedAttr callee, llvm::ArrayRef<mlir::Attribute> paramValues,
               mlir::Location loc, llvm::ArrayRef<mlir::Attribute> arguments) override;
  InterpreterErrorOr<mlir::TypedAttr>
  evaluateCallWithResultSlot(mlir::TypedAttr callee,
                             llvm::ArrayRef<mlir::Attribute> paramValues,
                             mlir::Location loc,
                             llvm::ArrayRef<mlir::Attribute> arguments) override;

private:
  /// The bindings of one region being run, as an evaluation scope of the
  /// elaborator (which answers what only the elaboration knows).
  struct Scope {
    Scope(mlir::Operation *op, mlir::Region *region, size_t callLevel,
          const ElaboratorInterpreter &env)
        : op(op), region(region), callLevel(callLevel), env(env) {}

    mlir::Operation *op;
    mlir::Region *region;
    /// The number of parameter frames calls had opened when it was entered.
    size_t callLevel;
    ElaboratorInterpreter env;
    /// The parameter values of its call level when it was entered (null
    /// when there were none): with the region, they decide its bindings,
    /// so its memo is filed under the pair. Not filed when unset.
    mlir::Attribute valueKey;
    bool fileable = false;
    bool fromCache = false;
    /// Set once a binding made in the scope changed what it had been
    /// entered with; `entryMemo` is the memo as it stood until then.
    bool rebound = false;
    ParamBinder::Memo entryMemo;
  };
  void leaveScopesFrom(size_t level) override;
  /// The scope whose bindings the running operation sees; a fresh one for
  /// a call level that has none yet.
  ElaboratorInterpreter &currentEnv();
  InterpreterErrorOr<mlir::TypedAttr>
  runNested(mlir::TypedAttr callee, llvm::ArrayRef<mlir::Attribute> paramValues,
            mlir::Location loc, llvm::ArrayRef<mlir::Attribute> arguments,
            bool resultSlot);

  ParametricElaborator &elaborator;
  ElaborationTask &task;
  uint64_t baseDepth;
  /// How many runs enclose this one on the native stack.
  unsigned nesting;
  mlir::Location location;
  std::optional<ElaborationError> substitutionError;
  std::deque<Scope> scopes;
};

class ParametricElaborator : public Elaborator {
public:
  using Elaborator::Elaborator;

  bool elaborateModule(llvm::ArrayRef<GeneratorOp> roots) override;
  StepResult elaborateOperation(ElaborationTask &task, mlir::Operation *op) override;
  AttrResult instantiateStructType(ElaborationTask &task, mlir::Location loc,
                                   TypeGeneratorRefAttr ref) override;
  AttrResult instantiateSymbolRefs(ElaborationTask &task, mlir::Location loc,
                                   mlir::Attribute attr) override;
  AttrResult applyOperator(ElaborationTask &task, mlir::Location loc,
                           SymbolConstantAttr callee,
                           ParameterExprArrayAttr arguments,
                           bool resultSlot) override;
  EvalResult<mlir::Operation *>
  resolveComptimeCallee(ElaborationTask &task, mlir::Location loc,
                        SymbolConstantAttr callee) override;
  AttrResult callComptime(ElaborationTask &task, mlir::Location loc,
                          mlir::Operation *callee, SymbolConstantAttr constant,
                          llvm::ArrayRef<TypedAttr> arguments,
                          bool resultSlot) override;

  const char *hasNextInMemoryMessage(mlir::Operation *callee) override {
    return llvm::isa<GeneratorOp>(callee)
               ? "INTERNAL ERROR: paramfor_has_next should return a bool"
               : "INTERNAL ERROR: paramfor_has_next should have register result";
  }
  /// A generator run directly is taken as it is: a result that is not in
  /// memory fails the call.
  const char *nextNotInMemoryMessage(mlir::Operation *callee) override {
    return llvm::isa<GeneratorOp>(callee)
               ? nullptr
               : "INTERNAL ERROR: __next__ should have memory-only result";
  }

  /// Runs \p callee (a generator, with \p paramValues bound to its
  /// parameters, or a function) on \p arguments in an interpreter of its
  /// own, through the compile-time call cache under \p constant.
  AttrResult runComptimeCall(ElaborationTask &task, mlir::Location loc,
                             mlir::Operation *callee, SymbolConstantAttr constant,
                             llvm::ArrayRef<mlir::Attribute> paramValues,
                             llvm::ArrayRef<mlir::Attribute> arguments,
                             bool resultSlot, uint64_t baseDepth = 0,
                             unsigned nesting = 0);
  /// What a run calls for \p name: a generator of the module, else a
  /// registered function (or, while an instance's own body is still being
  /// elaborated, its generator and values).
  struct CalleeBody {
    mlir::Operation *op = nullptr;
    mlir::Region *body = nullptr;
    /// The values of the generator's parameters for an unfinished
    /// instance; empty otherwise.
    ParameterExprArrayAttr instanceParams;
  };
  std::optional<CalleeBody> lookupCalleeBody(mlir::StringAttr name);

  /// The substitutions of the interpreter's scopes by (parameter values,
  /// region): a copy of the memo filed under \p key, per thread first.
  using ScopeMemoKey = std::pair<mlir::Attribute, mlir::Region *>;
  std::optional<ParamBinder::Memo> lookupScopeMemo(const ScopeMemoKey &key);
  /// Files \p memo under \p key: it replaces this thread's copy, while the
  /// shared map keeps the first memo filed.
  void recordScopeMemo(const ScopeMemoKey &key, const ParamBinder::Memo &memo);

  /// How many compile-time runs may enclose one another on the stack.
  static constexpr unsigned kMaxNesting = 200;

private:
  StepResult evaluateParamApply(ElaborationTask &task, ParamApplyOp op);
  std::optional<StepResult> useCalleeInstance(ElaborationTask &task,
                                              mlir::Operation *op,
                                              Instance &instance) override;
  /// Runs every task that a value it waited for left suspended again until
  /// none is left; a round in which none of them finishes fails them.
  void drainRounds();

  // The compile-time call cache: (callee constant, arguments, callee) to
  // the result, per thread in front of the shared map.
  using CallKey = std::tuple<mlir::Attribute, mlir::Attribute, mlir::Operation *>;
  /// Files \p result under \p key; the result filed first.
  TypedAttr recordCallResult(const CallKey &key, TypedAttr result);

  SharedResultCache<CallKey, TypedAttr> callCache;

  using ScopeMemoCache = llvm::DenseMap<ScopeMemoKey, ParamBinder::Memo>;
  std::shared_mutex scopeMemoMutex;
  ScopeMemoCache scopeMemos;
  mlir::ThreadLocalCache<ScopeMemoCache> localScopeMemos;
};

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_ELABORATOR_PARAMETRICELABORATOR_H
