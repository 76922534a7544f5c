//===- Elaborator.h - Instantiating generators in parallel tasks -*- C++ -*-===//
//
// The elaborator turns the root generators of a module into concrete
// functions. Each instantiation of a generator with concrete parameter
// values is an instance; its body is walked by one task, which evaluates the
// compile-time parts of the body in its scope's bindings and rewrites each
// operation into its concrete form. Tasks run on the CPU device's workers
// (or one at a time on the driver's thread when the MLIR context is not
// threaded); a task that needs an unfinished instance waits for it by
// returning, and is posted again when that instance completes.
//
// Shared state and its guards: the instance table (its mutex), each instance
// (its mutex), the function table (a reader/writer lock), the driver's
// mailbox (its mutex). No code holds two of them at once. Call sites are
// kept by the calling task, which only one run at a time touches, and
// gathered by callee once the work has drained.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_ELABORATOR_H
#define ZADO_TRANSFORMS_ELABORATOR_ELABORATOR_H

#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOEvalContext.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/interpreter/ComptimeInterpreter.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/InlineWalk.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/async/AsyncValue.h"
#include "ZADO/support/async/HandOffQueue.h"
#include "ZADO/support/diagnostics/ElaborationError.h"
#include "ZADO/transforms/elaborator/OffloadRequests.h"
#include "ZADO/transforms/elaborator/PerThreadMapCopy.h"
#include "ZADO/transforms/elaborator/SharedResultCache.h"
#include "ZADO/transforms/elaborator/Pipelines.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/Support/ThreadLocalCache.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/FunctionExtras.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/ADT/SetVector.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <shared_mutex>

namespace mlir {
class IRMapping;
class PassManager;
} // namespace mlir

namespace V {
namespace VLRT {
class CPUDevice;
class WorkQueue;
} // namespace VLRT

namespace ZADO {

class Elaborator;
struct ElaborationTask;
struct Instance;

/// An evaluation result: an error, or a value; a null value without an error
/// means that the value waits for an instance still being elaborated (the
/// task is already registered as its waiter).
template <typename T> struct EvalResult {
  std::optional<ElaborationError> error;
  T value = nullptr;

  EvalResult(T value) : value(value) {}
  EvalResult(ElaborationError error) : error(std::move(error)) {}
  bool isError() const { return error.has_value(); }
};
using AttrResult = EvalResult<mlir::Attribute>;
using TypeResult = EvalResult<mlir::Type>;

/// What one worker learnt lately of what it made concrete, for the next
/// operations it visits: the bodies of a program repeat their kinds of
/// operations and their types and attributes far more than they hold new
/// ones. Every answer kept depends on the element or the kind alone.
class ConcretizationScratch {
public:
  /// Whether no substitution can change \p element (canSubstitutionChange
  /// is false); an element found so sits in a slot of its own among 1024,
  /// chosen by its address, which is cheaper to ask than the dialect's memo.
  template <typename ElementT> bool leavesAlone(ElementT element) {
    const void *key = element.getAsOpaquePointer();
    if (unchangeable.contains(key))
      return true;
    if (canSubstitutionChange(element))
      return false;
    unchangeable.note(key);
    return true;
  }

  /// How the body walk treats an operation, by its kind.
  enum class Handler : uint8_t {
    Concretize,
    ParamDeclare,
    ParamConstant,
    ParamMaterialize,
    Rebind,
    ParamAssert,
    ParamIf,
    ParamFor,
    CompileOffload,
    Deferred,
    GeneratorUser,
    DebugValue,
  };
  /// What the walk knows of a kind: its handler and, for a generator user,
  /// the kind's model of the interface, which a cast would search for
  /// among the kind's interfaces again for every operation.
  struct KindInfo {
    Handler handler = Handler::Concretize;
    const GeneratorUserOpInterface::Concept *generatorUser = nullptr;
  };
  KindSlots<KindInfo> kinds;
  /// Whether operations of a kind are generators, for the targets of calls.
  KindSlots<bool> generatorKinds;
  InherentAttributeReader reader;
  /// The signature attribute of an instance function, by the generated
  /// function type and the generator's function type it is made of.
  llvm::DenseMap<std::pair<const void *, const void *>, mlir::TypeAttr>
      instanceFuncTypes;
  /// The instances this thread found in the elaboration's index, in front
  /// of it: an entry never changes once made, and the runs of a program's
  /// functions ask for the same few callees, each taking the index's lock
  /// from every worker. Kept here, a running task reaches it without the
  /// thread-local search.
  llvm::DenseMap<std::tuple<mlir::Attribute, mlir::Operation *>, Instance *>
      knownInstances;

private:
  RecentElementSlots<1024> unchangeable;
};

/// The parameter bindings of one compile-time scope and the evaluation
/// context that answers the questions parameter values ask while they are
/// substituted. Copied into every nested scope, so that bindings made inside
/// a scope stay invisible outside it.
class ElaboratorInterpreter : public ParamEvalContext {
public:
  ElaboratorInterpreter(Elaborator &elaborator, ElaborationTask &task);
  ElaboratorInterpreter(const ElaboratorInterpreter &other);

  /// Binds \p decl (by its name), replacing an earlier binding; true when
  /// that changed what the name is bound to.
  bool bindParam(ParamDeclAttr decl, TypedAttr value);
  bool isBound(ParamDeclAttr decl) const {
    return bindings.count(decl.getName());
  }
  const llvm::DenseMap<mlir::StringAttr, TypedAttr> &getBindings() const {
    return bindings;
  }

  /// From now on the substitutions of one evaluation are kept for the next
  /// ones (and for copies of this scope), until a binding changes or an
  /// evaluation fails.
  void keepMemo() {
    if (!memo)
      memo.emplace();
  }
  /// The kept substitutions; null when this scope keeps none.
  ParamBinder::Memo *getMemo() { return memo ? &*memo : nullptr; }

  AttrResult concretizeAttr(mlir::Location loc, mlir::Attribute attr);
  TypeResult concretizeType(mlir::Location loc, mlir::Type type);

  // ParamEvalContext.
  /// Answers what only the elaboration knows; see ContextualEvaluation.cpp.
  std::optional<mlir::Attribute> evaluate(TypedAttr value) override;
  bool shouldReportErrors() override { return true; }
  void reportError(const llvm::Twine &message) override;
  mlir::Operation *lookupGenerator(SymbolRefAttr symbol) override;
  /// Also answers struct instance references, with the instance once it
  /// is complete.
  std::optional<StructGeneratorRecord>
  lookupStructGenerator(mlir::Attribute attr) override;
  /// The conformance named \p name among the struct's own entries.
  mlir::Operation *lookupConformance(mlir::StringAttr name,
                                     mlir::Operation *place) override;
  V::TargetInfoAttr getTargetInfo() override;

private:
  std::optional<mlir::Attribute> evaluateOperator(ParamOperatorAttr op);
  /// The operators that read the environment, cast a function value to
  /// another function type, or join two strings; nothing while they cannot
  /// be answered or once their error is kept.
  std::optional<mlir::Attribute> evaluateGetEnvOperator(ParamOperatorAttr op);
  std::optional<mlir::Attribute> evaluateRebindOperator(ParamOperatorAttr op);
  std::optional<mlir::Attribute>
  evaluateStrConcatOperator(ParamOperatorAttr op);
  /// The reflection queries about names and types; see Reflection.cpp.
  std::optional<mlir::Attribute> evaluateReflection(TypedAttr value);
  /// The final name \p function would get; null while it cannot be told,
  /// failure once the reason is kept. \p builtin names the asking builtin.
  mlir::FailureOr<mlir::StringAttr> resolveLinkageName(mlir::Attribute function,
                                                       bool sanitize,
                                                       llvm::StringRef builtin);
  /// The callee that \p generator forwards to when it is a transparent
  /// thunk; null when it is none or the callee is not known.
  mlir::FailureOr<SymbolConstantAttr>
  resolveTransparentThunk(GeneratorOp generator, SymbolConstantAttr function);
  /// `compile_assembly`: \p request's function compiled for a target by the
  /// offload services; see CompileBuiltins.cpp.
  std::optional<mlir::Attribute> compileAssembly(CompileAssemblyAttr request);
  /// The function that fills an offload closure's captures, declared here
  /// and given its body once the offload bundle is compiled.
  std::optional<mlir::Attribute> populateCaptures(CompileOffloadClosureAttr closure);
  /// `data_to_str`: the text of a string slice joined with the texts of a
  /// list of slices, all held in interpreter memory.
  std::optional<mlir::Attribute> dataToStr(ParamOperatorAttr op);
  /// The text of the string slice \p slice; failure once reported.
  mlir::FailureOr<mlir::StringAttr> readStringSlice(TypedAttr slice);
  /// Writes \p ref as the source names it: dotted, with its values.
  void printTypeName(llvm::raw_ostream &os, TypeInstanceRefAttr ref,
                     bool qualified);
  void printParamValue(llvm::raw_ostream &os, TypedAttr value, bool qualified);
  /// The generator of the instance \p symbol names; null when none does.
  mlir::Operation *lookupInstanceOp(SymbolRefAttr symbol);
  /// Keeps \p error as the error of the running evaluation.
  void fail(ElaborationError error);
  /// The hook's answer for \p result: its value, null while waiting, or
  /// nothing once its error is kept.
  std::optional<mlir::Attribute> answer(AttrResult result);

  /// Runs \p substitute with a binder of this scope; a message reported
  /// meanwhile becomes the error of the result.
  template <typename T>
  EvalResult<T> evaluate(mlir::Location loc,
                         llvm::function_ref<T(ParamBinder &)> substitute);

  Elaborator &elaborator;
  ElaborationTask &task;
  llvm::DenseMap<mlir::StringAttr, TypedAttr> bindings;
  std::optional<ParamBinder::Memo> memo;
  mlir::Location location;
  std::optional<std::string> capturedMessage;
  friend class Elaborator;
  std::optional<ElaborationError> capturedError;
  /// Set when a value of the running evaluation waits for an instance.
  bool waiting = false;
};

/// Whether an element, met at a parameter depth, refers to a positional
/// parameter bound nowhere inside it.
using FreeParamRefMemo =
    llvm::DenseMap<std::pair<uint64_t, const void *>, bool>;

/// The empty attributes every instance function starts with, and the name
/// of its kind, made once.
struct InstanceFunctionAttrs {
  mlir::DictionaryAttr dictionary;
  mlir::ArrayAttr array;
  StringArrayAttr captures;
  mlir::OperationName funcName;
};

/// forEachInherentAttributeValue for the kinds most of a body is made of,
/// calls and constants, whose properties are read straight: each holds a
/// value of its own, so a reader's memo of the last properties of a kind
/// seldom serves, and reading through the bytecode writer costs more than
/// the visit. Gives \p visit each value that is set, stops at the first for
/// which it returns false and returns false then; nothing for an operation
/// of another kind.
template <typename VisitFn>
std::optional<bool> forEachCallOrConstantAttributeValue(mlir::Operation *op,
                                                        VisitFn visit) {
  auto visitSet = [&](mlir::Attribute value) { return !value || visit(value); };
  if (auto call = llvm::dyn_cast<CallOp>(op)) {
    const CallOp::Properties &properties = call.getProperties();
    return visitSet(properties.callee) && visitSet(properties.tailKind);
  }
  if (auto constant = llvm::dyn_cast<ParamConstantOp>(op))
    return visitSet(constant.getProperties().value);
  return std::nullopt;
}

/// The result of visiting one operation.
enum class StepResult { Restart = 0, Suspend = 1, Next = 2, Stop = 3 };

/// One compile-time scope being walked.
struct ElaborationFrame {
  /// Operations still to visit; the next is at the back.
  llvm::SmallVector<mlir::Operation *> worklist;
  /// Called with the task once the worklist is empty; false stops the walk.
  llvm::unique_function<bool(ElaborationTask &)> onComplete;
  ElaboratorInterpreter env;

  explicit ElaborationFrame(ElaboratorInterpreter env) : env(std::move(env)) {}
};

/// What the scope walk of a generator learnt of one compile-time scope of
/// an instance's body, carried over to the instance's copy of it.
struct RegionIndexEntry {
  /// The operations of the scope in body order, those of nested regions
  /// that are no scopes of their own included.
  llvm::SmallVector<mlir::Operation *> ops;
  /// The operations that define the scope's parameters, in the order they
  /// are evaluated (each after those its definition refers to).
  llvm::SmallVector<mlir::Operation *> definitions;
};

/// The work of one instance: the walk of its body and its completion.
struct ElaborationTask {
  explicit ElaborationTask(Instance &instance) : instance(instance) {}

  /// Stores \p error (a later error replaces an earlier one) and marks the
  /// task failed.
  void reportError(ElaborationError error);
  bool hasFailed() const { return failed.load(); }

  Instance &instance;
  /// The concrete `zado.func` or `zado.struct.instance`; null until the
  /// instance has been specialised.
  mlir::Operation *function = nullptr;
  llvm::SmallVector<std::unique_ptr<ElaborationFrame>, 2> frames;
  /// The function body and every compile-time scope nested in it (loop
  /// copies included), by region; empty when the generator's scope walk
  /// failed.
  llvm::DenseMap<mlir::Region *, RegionIndexEntry> regionIndex;
  std::optional<ElaborationError> error;
  std::atomic<bool> failed{false};

  /// Calls to instances that were not finished when the call was rewritten:
  /// their failures are reported at the call sites when this task completes.
  llvm::SmallVector<std::pair<mlir::Location, Instance *>> deferred;
  /// The calls of `deferred` into this task's recursion group, checked once
  /// the whole group is done.
  llvm::SmallVector<std::pair<mlir::Location, Instance *>> groupDeferred;
  /// Set while the task's debug information is made concrete: that cannot
  /// wait, so instances its evaluations ask for register no waiter.
  bool concretizingDebugInfo = false;
  /// The calls this task made to instances, each with its place in the
  /// order of every task's calls (the order the callers of an instance are
  /// reported in). Kept here rather than with the callee: the few instances
  /// that every function calls (an integer's operators) would otherwise take
  /// one lock per call from every worker.
  struct CallSite {
    uint64_t order;
    Instance *callee;
    mlir::Location loc;
  };
  llvm::SmallVector<CallSite, 2> callSites;
  /// The instance a compile-time evaluation of this task waits for.
  Instance *awaited = nullptr;
  std::optional<mlir::Location> awaitedAt;
  /// One for the task's own walk plus one per unfinished deferred callee.
  std::atomic<int64_t> pending{1};
  /// The recursion group the task completes with, when it is in one.
  std::shared_ptr<struct RecursionGroup> group;
  std::atomic<bool> walkFinished{false};
  /// Held by the run of the task: a waiter may post the task again before
  /// the run that suspended it has returned.
  std::mutex runMutex;
  /// The body is long enough to be walked on the driver's thread when that
  /// thread is free (set before the task is first posted).
  bool runsOnDriver = false;
  /// The scratch of the worker running the task; null between runs.
  ConcretizationScratch *scratch = nullptr;
};

/// What an evaluation leaves the visit of an operation: `Stop` once its
/// error has been reported to \p task, `Suspend` while it waits for another
/// instance, nothing when it has a value.
template <typename T>
std::optional<StepResult> checkEvaluation(ElaborationTask &task,
                                          EvalResult<T> &result) {
  if (result.isError()) {
    task.reportError(std::move(*result.error));
    return StepResult::Stop;
  }
  if (!result.value)
    return StepResult::Suspend;
  return std::nullopt;
}

/// Gives the locations and debug variables of every operation of \p block
/// (and of those nested in them) their values in the task's current scope.
/// A value that is not available is an error here; false once the task has
/// failed.
bool concretizeDebugInfo(ElaborationTask &task, mlir::Block &block);
/// The same for \p op itself and everything nested in it.
bool concretizeDebugInfo(ElaborationTask &task, mlir::Operation *op);

/// Evaluates \p types in the task's current scope into \p concrete; like
/// `checkEvaluation`, nothing when every type has a value.
std::optional<StepResult> concretizeTypes(ElaborationTask &task,
                                          mlir::Location loc,
                                          mlir::TypeRange types,
                                          llvm::SmallVectorImpl<mlir::Type> &concrete);

/// The callers of one instance and where each calls it, in the order first
/// seen.
using CallerSites =
    llvm::SmallMapVector<Instance *, llvm::SmallVector<mlir::Location, 1>, 2>;

/// One instantiation of a generator with concrete parameter values.
struct Instance {
  enum class State { Open, Done, Cancelled };

  Instance(mlir::Operation *generator, ParameterExprArrayAttr params,
           unsigned depth, mlir::StringAttr name)
      : Instance(generator, params, depth, mlir::FlatSymbolRefAttr::get(name)) {}
  /// With the reference to the instance's name already at hand.
  Instance(mlir::Operation *generator, ParameterExprArrayAttr params,
           unsigned depth, mlir::FlatSymbolRefAttr ref)
      : generator(generator), params(params), depth(depth),
        name(ref.getAttr()), ref(ref), task(*this) {}

  GeneratorOpInterface getGenerator() const {
    return llvm::cast<GeneratorOpInterface>(generator);
  }
  bool isClosed() {
    if (getSettledState() != State::Open)
      return true;
    std::lock_guard<std::mutex> lock(mutex);
    return state != State::Open;
  }
  /// Done or Cancelled once the started instance has closed, else Open;
  /// read without the lock: a closed instance never changes again, and
  /// every function calls the same few instances (an integer's operators),
  /// whose lock the workers would otherwise pass between them call by call.
  State getSettledState() const {
    return settled.load(std::memory_order_acquire);
  }
  /// Closes the instance in \p closed (lock held, or before any task runs).
  void settle(State closed) {
    state = closed;
    settled.store(closed, std::memory_order_release);
  }

  mlir::Operation *const generator;
  const ParameterExprArrayAttr params;
  const unsigned depth;
  const mlir::StringAttr name;
  /// The reference to \p name that calls and function values of the
  /// instance are rewritten to, made once for all of them.
  const mlir::FlatSymbolRefAttr ref;
  /// The last function constant of \p ref that a generator user was pointed
  /// at (a SymbolConstantAttr without values, as an opaque pointer; null
  /// before the first): most users of an instance take the same type.
  std::atomic<const void *> concreteConstant{nullptr};
  ElaborationTask task;

  std::mutex mutex;
  bool started = false;
  State state = State::Open;
  /// `state` once the started instance closed; the cancellation of open
  /// instances after the last round leaves it Open.
  std::atomic<State> settled{State::Open};
  /// Continuations run once the instance closes.
  llvm::SmallVector<llvm::unique_function<void()>, 1> waiters;
  /// Who calls the instance, gathered from the callers' call sites by
  /// gatherCallers once no task runs. Kept with the instance: most have one
  /// or two callers, and a table of all instances' callers would hold a
  /// bucket for each and grow by powers of two.
  CallerSites callers;
};

/// A set of instances that call each other at run time and complete
/// together once every call out of the group has finished.
struct RecursionGroup {
  std::atomic<int64_t> remaining{0};
  llvm::SmallVector<Instance *> members;
};

/// Outcome of `specializeGenerator`.
enum class SpecializeResult { Pending = 1, Complete = 2, Cancelled = 3 };

/// The interpreter's prepared form of one function that compile-time code
/// runs, shared by every worker and prepared once.
struct InterpretedFunction {
  ~InterpretedFunction();

  std::mutex mutex;
  std::atomic<bool> ready{false};
  std::unique_ptr<ComptimeProgram> program;
  /// The optimised copy the program was prepared from, outside the module.
  mlir::Operation *optimisedCopy = nullptr;
};

/// The passes that shrink the copy of a function before compile-time code
/// interprets it. Building them gathers every canonicalization pattern of the
/// context, which cost more than running them on the small functions that
/// compile-time code calls, so each pipeline built is kept for the next copy:
/// there are as many as workers ever ran one at the same time. A pipeline
/// keeps nothing of one run for the next (a context that loaded more since
/// gets its patterns gathered anew), so what a copy becomes does not depend on
/// which pipeline ran it.
///
/// The second canonicalization is skipped when it would find the copy as the
/// first left it at a fixed point: the first converged and the copy holds
/// nothing for the promotion between them to change (no stack allocation, no
/// region of several blocks). Most compile-time callees are such small
/// functions, and a canonicalization of one costs more than the rest of its
/// preparation.
class InterpretationPipelines {
public:
  InterpretationPipelines();
  ~InterpretationPipelines();

  /// Canonicalises and promotes memory in \p copy, a detached copy of a
  /// function; a failing pass leaves the copy as far as it got.
  void run(mlir::Operation *copy);

private:
  struct Pipeline;
  std::mutex mutex;
  std::vector<std::unique_ptr<Pipeline>> idle;
};

/// While it lives, takes the diagnostics of the context (only those the
/// constructing thread emits, when asked), so that they can be shown later
/// or not at all.
class DiagnosticCollector {
public:
  DiagnosticCollector(mlir::MLIRContext *context, bool thisThreadOnly);
  ~DiagnosticCollector();

  /// The collected diagnostics, in the order they were emitted.
  std::vector<mlir::Diagnostic> &getDiagnostics() { return diagnostics; }
  /// The text of the last one; nothing when there is none.
  std::optional<std::string> getLast() const;

private:
  mlir::MLIRContext *context;
  std::vector<mlir::Diagnostic> diagnostics;
  mlir::DiagnosticEngine::HandlerID handler;
};

/// A kernel of the offload bundle: one function instance, with every
/// emission kind requested for it.
struct OffloadKernelEntry {
  GeneratorOp generator;
  /// The instance with its struct references made generator references.
  SymbolConstantAttr symbol;
  mlir::StringAttr name;
  uint64_t id = 0;
  llvm::SmallSet<EmitAs, 4> kinds;
};

/// The kernels of one target that share the pair of emission option texts.
struct OffloadOptionGroup {
  /// The key the requests and the results file the group under.
  mlir::StringAttr key;
  mlir::StringAttr option, linkOption;
  /// Symbols the group's device module starts from, in first-seen order:
  /// 1 for a kernel's generator, 0 for a symbol a kernel's values name.
  llvm::MapVector<mlir::StringAttr, unsigned> symbols;
  /// By the rewritten instance symbol; ids are positions.
  llvm::MapVector<mlir::Attribute, OffloadKernelEntry> kernels;
};

/// The option groups of one target, by their pair of texts.
using OffloadTargetGroup =
    llvm::MapVector<std::pair<mlir::StringAttr, mlir::StringAttr>,
                    OffloadOptionGroup>;

class Elaborator : public ComptimeInterpreterOwner {
public:
  Elaborator(mlir::ModuleOp module, mlir::SymbolTable &symbolTable,
             TargetInfoAttr targetInfo, const CompilationOptions &options,
             const ElaborateGeneratorsOptions &passOptions,
             OffloadCallbacks callbacks);
  ~Elaborator() override;

  /// Elaborates the module from \p roots; false when an error was reported.
  virtual bool elaborateModule(llvm::ArrayRef<GeneratorOp> roots);

  /// The cache of the parameter-scope walker that the passes share; the
  /// workers that walk generator scopes each get a copy of it.
  void setParameterCollector(ParamScopeWalkCache &cache);
  /// Scope summaries of generators of the module made by a walk of their
  /// bodies as they are now (GeneratorScopeSummariesAnalysis), taken instead
  /// of walking those generators again.
  void adoptGeneratorScopes(
      llvm::DenseMap<mlir::Operation *, std::unique_ptr<ParamScopeSummary>>
          &&scopes);
  /// What the scope walk learnt of \p generator's body; null for an
  /// operation that is no generator of the module, or whose walk failed.
  const ParamScopeSummary *getGeneratorScope(mlir::Operation *generator) const {
    auto it = generatorScopes.find(generator);
    return it == generatorScopes.end() ? nullptr : it->second.get();
  }

  // Shared tables.
  /// \p nameRef, when given, is a flat reference to what the instance's name
  /// would be (a caller's reference to a generator that takes no values).
  /// \p scratch, when given, is this thread's (a running task's).
  Instance *getOrCreateInstance(ParameterExprArrayAttr params,
                                mlir::Operation *generator, unsigned depth,
                                mlir::FlatSymbolRefAttr nameRef = {},
                                ConcretizationScratch *scratch = nullptr);
  /// The task of the function or instance registered under \p name.
  ElaborationTask *lookupFunction(mlir::StringAttr name);
  mlir::Operation *lookupSymbol(mlir::StringAttr name) {
    return symbolTable.lookup(name);
  }

  // Scheduling.
  void post(ElaborationTask &task);
  /// Runs \p work on a worker (or later on the driver's thread); with
  /// \p onDriver, on the driver's thread when that waits for the round.
  void postWork(llvm::unique_function<void()> work, bool onDriver = false);
  /// The operations of a generator's body from which its instance is
  /// walked on the driver's thread when that is free. The driver's thread
  /// ran the passes before this one over every body, and its caches (the
  /// context's per-thread caches of attributes and types among them) hold
  /// what a body's walk looks up; a worker meets all of it for the first
  /// time. A program's main can take longer to walk than all its callees.
  static constexpr size_t kDriverBodyOps = 1024;
  /// How much work a run posts before it hands that to the device.
  static constexpr size_t kPostBatchSize = 8;
  void runTask(ElaborationTask &task);

  // Specialisation and calls.
  SpecializeResult specializeGenerator(ElaborationTask *requester,
                                       Instance &instance, mlir::Location loc,
                                       bool wait);
  /// Creates \p instance's concrete operation and its task's first frame;
  /// the task's first run does this.
  void startInstance(Instance &instance);
  /// Makes \p requester wait for \p instance; false when it has closed.
  bool addWaiter(Instance &instance, llvm::unique_function<void()> waiter);
  /// Notes that \p caller, whose task is running, calls \p callee at \p loc.
  void recordCallSite(Instance &callee, Instance &caller, mlir::Location loc);
  /// Fills every instance's callers from the recorded call sites; nothing
  /// may run then.
  void gatherCallers();

  // Body elaboration.
  bool walkTaskFrames(ElaborationTask &task);
  virtual StepResult elaborateOperation(ElaborationTask &task, mlir::Operation *op);
  void completeTask(ElaborationTask &task);
  /// Lowers the task's pending count; the last reference finishes it.
  void releasePending(ElaborationTask &task);
  /// Finishes the task (or its recursion group) once nothing is pending.
  void finishPending(ElaborationTask &task);

  // Compile-time calls.
  /// The prepared program of the function whose body is \p body.
  InterpreterErrorOr<const ComptimeProgram *> getProgram(mlir::Region &body) override;
  /// The body of the finished function named \p name; null when there is
  /// none or it is not finished.
  mlir::Region *getCalleeRegion(mlir::StringAttr name);
  /// The same, from the function table.
  mlir::Region *findFinishedBody(mlir::StringAttr name);
  /// Runs \p function on \p arguments and gives its first result.
  AttrResult evaluateComptimeCall(mlir::Location loc, mlir::Operation *function,
                                  llvm::ArrayRef<TypedAttr> arguments);
  /// Runs \p function, which writes its result through a pointer passed as
  /// its last argument, on \p arguments and gives what it wrote.
  AttrResult evaluateComptimeCallWithResultSlot(mlir::Location loc,
                                                mlir::Operation *function,
                                                llvm::ArrayRef<TypedAttr> arguments);

  // Interpreter memory seen by parameter values. Each service runs in an
  // interpreter of its own whose memory is released before it returns.
  /// The value of \p type that the memory reference \p reference points to.
  ErrorOr<mlir::TypedAttr> loadFromMemory(mlir::Attribute reference,
                                          mlir::Type type);
  /// A self-contained pointer of \p type to the bytes of \p text followed
  /// by a zero byte (no bytes for the empty string) in constant memory.
  ErrorOr<mlir::TypedAttr> getStringAddress(mlir::StringAttr text,
                                            mlir::Type type);
  /// The \p length bytes that the memory reference \p data points to.
  ErrorOr<std::string> readMemoryBytes(MemRefAttr data, uint64_t length);
  /// The concrete function \p callee names, specialised and elaborated
  /// first when it names a generator; null while \p task waits for it.
  EvalResult<mlir::Operation *> requireFunction(ElaborationTask &task,
                                                mlir::Location loc,
                                                SymbolConstantAttr callee);
  /// Runs \p function at compile time on \p arguments (evaluated
  /// parameter values), through the per-thread and shared result caches;
  /// \p resultSlot for a function that writes its result through a pointer.
  AttrResult applyAtCompileTime(ElaborationTask &task, mlir::Location loc,
                                mlir::Operation *function,
                                mlir::Attribute arguments, bool resultSlot);
  /// Shows on the error stream that \p function (may be null) gave \p first
  /// and then \p second for \p operands.
  static void reportConflictingResults(TypedAttr first, TypedAttr second,
                                       mlir::Attribute operands,
                                       mlir::Operation *function);
  /// The instance of the struct generator \p ref names, with its values;
  /// null when \p ref names no struct generator.
  Instance *getStructInstance(ElaborationTask &task, TypeGeneratorRefAttr ref);
  /// \p attr with every reference to a parameterless generator replaced by
  /// its instance's; \p visit sees each instance first and stops the
  /// replacement by returning false (the rest then stays as it is).
  mlir::Attribute replaceGeneratorRefs(ElaborationTask &task, mlir::Attribute attr,
                                       llvm::function_ref<bool(Instance &)> visit);
  /// The reference to the instance of the struct generator \p ref names
  /// with its values; the instance completes later when it is not ready.
  virtual AttrResult instantiateStructType(ElaborationTask &task,
                                           mlir::Location loc,
                                           TypeGeneratorRefAttr ref);
  /// The `zado.struct.instance` \p ref names; null while it is not
  /// complete (\p task then waits for it when \p wait is set).
  EvalResult<mlir::Operation *> concretizeStructType(ElaborationTask &task,
                                                     mlir::Location loc,
                                                     TypeInstanceRefAttr ref,
                                                     bool wait);
  /// \p attr with every reference to a parameterless generator replaced by
  /// its instance's function; null while one of them is unfinished (the
  /// task then waits for it).
  virtual AttrResult instantiateSymbolRefs(ElaborationTask &task,
                                           mlir::Location loc,
                                           mlir::Attribute attr);
  /// The value of `apply` (or `apply_result_slot` with \p resultSlot) of
  /// \p callee to \p arguments in a parameter expression; null while
  /// \p task waits for the callee.
  virtual AttrResult applyOperator(ElaborationTask &task, mlir::Location loc,
                                   SymbolConstantAttr callee,
                                   ParameterExprArrayAttr arguments,
                                   bool resultSlot);
  /// What compile-time code calls for \p callee (a protocol function of a
  /// compile-time loop): the finished function it names; null while
  /// \p task waits for it.
  virtual EvalResult<mlir::Operation *>
  resolveComptimeCallee(ElaborationTask &task, mlir::Location loc,
                        SymbolConstantAttr callee);
  /// Runs \p callee, resolved from \p constant, at compile time on
  /// \p arguments; \p resultSlot for a function that writes its result
  /// through a pointer passed last.
  /// The error of a compile-time loop whose has-next function \p callee
  /// returns through memory.
  virtual const char *hasNextInMemoryMessage(mlir::Operation *callee) {
    return "INTERNAL ERROR: paramfor_has_next should return a bool";
  }
  /// The error of a compile-time loop whose next-iterator function \p callee
  /// does not return through memory; null when that is not checked.
  virtual const char *nextNotInMemoryMessage(mlir::Operation *callee) {
    return "INTERNAL ERROR: iterator should have memory-only result";
  }
  virtual AttrResult callComptime(ElaborationTask &task, mlir::Location loc,
                                  mlir::Operation *callee,
                                  SymbolConstantAttr constant,
                                  llvm::ArrayRef<TypedAttr> arguments,
                                  bool resultSlot);

  mlir::MLIRContext *getContext() { return module.getContext(); }
  TargetInfoAttr getTargetInfo() { return targetInfo; }
  const CompilationOptions &getCompilationOptions() const { return options; }
  /// The compile-time environment of `-D` defines.
  mlir::Attribute getEnvironment() { return module->getAttr("zado.env"); }
  const ElaborateGeneratorsOptions &getPassOptions() const { return passOptions; }

protected:
  friend class ElaboratorInterpreter;

  /// Prepares the elaboration (the generators' scopes, the module's
  /// functions) and asks for the instance of every root, in root order.
  llvm::SmallVector<Instance *> instantiateRoots(llvm::ArrayRef<GeneratorOp> roots);
  /// Makes the module's concrete functions known to calls and compile-time
  /// code.
  void registerExistingFunctions();
  /// Walks the parameter scope of every generator of the module once, in
  /// parallel, before any task runs: the walk marks nested scopes isolated,
  /// so it must not run while tasks copy or interpret the bodies.
  void computeGeneratorScopes();
  /// What follows the instantiation of every root: the offload bundle, the
  /// layout, the names, what run-time code may not see and the codegen
  /// reachability check; false once an error was reported.
  bool finishElaboration(llvm::ArrayRef<Instance *> roots);
  /// The part of `finishElaboration` after the offload bundle: the module
  /// receives the concrete code, its names and checks.
  bool assembleModule(llvm::ArrayRef<Instance *> roots);

  StepResult elaborateParamDeclare(ElaborationTask &task, ParamDeclareOp op);
  StepResult elaborateParamValue(ElaborationTask &task, mlir::Operation *op,
                                 TypedAttr value);
  StepResult elaborateRebind(ElaborationTask &task, RebindOp op);
  StepResult elaborateParamAssert(ElaborationTask &task, ParamAssertOp op);
  StepResult elaborateParamIf(ElaborationTask &task, ParamIfOp op);
  StepResult unrollParamFor(ElaborationTask &task, ParamForOp op);
  StepResult elaborateDeferredOp(ElaborationTask &task, DeferredOp op);
  StepResult elaborateGeneratorUser(ElaborationTask &task, mlir::Operation *op,
                                    GeneratorUserOpInterface user);
  /// What a generator user refers to: the function constant its reference
  /// evaluates to, and that constant's type with its values bound.
  struct GeneratorUserCallee {
    SymbolConstantAttr callee;
    GeneratorType type;
  };
  /// Evaluates the reference of \p user into \p result; the step the visit
  /// ends with when it ends here (an error, a wait, or a reference to no
  /// function, whose operation is concretised as it is).
  std::optional<StepResult> resolveGeneratorUser(ElaborationTask &task,
                                                 mlir::Operation *op,
                                                 GeneratorUserOpInterface user,
                                                 GeneratorUserCallee &result);
  /// Lowers a call of a lifecycle witness of the stub struct that stands for
  /// an MLIR type or a plain function bound to a trait: such a value is a
  /// value of the type it wraps, which moves, copies and is destroyed
  /// trivially. Nothing when \p call is no such call.
  std::optional<StepResult> lowerStubWitnessCall(ElaborationTask &task,
                                                 CallParamOp call,
                                                 GetWitnessAttr witness);
  /// The instance of the generator \p callee names, with its values, one
  /// level below \p task's; null when it names no generator, a failure once
  /// the depth limit was crossed (reported to the task).
  mlir::FailureOr<Instance *> getCalleeInstance(ElaborationTask &task,
                                                SymbolConstantAttr callee);
  /// What a generator user \p op does with the instance it refers to
  /// before it is pointed at it (the instance is asked for; an application
  /// runs it); the step the visit ends with when it ends there.
  virtual std::optional<StepResult> useCalleeInstance(ElaborationTask &task,
                                                      mlir::Operation *op,
                                                      Instance &instance);
  /// Points \p user at the concrete function \p calleeRef names (the
  /// function of \p callee, when it is an instance's) and concretises the
  /// operation it became.
  StepResult rewriteGeneratorUser(ElaborationTask &task, mlir::Operation *op,
                                  GeneratorUserOpInterface user,
                                  mlir::FlatSymbolRefAttr calleeRef,
                                  GeneratorType calleeType, Instance *callee);
  StepResult concretizeOperation(ElaborationTask &task, mlir::Operation *op);
  StepResult applyParamAtCompileTime(ElaborationTask &task, ParamApplyOp op,
                                     mlir::Operation *function);
  /// Makes \p task complete only after \p callee, whose reference at \p loc
  /// was written before it finished; its failure is then reported there.
  void deferCallee(ElaborationTask &task, mlir::Location loc, Instance &callee);
  /// The error of a call at \p loc to \p callee when the callee failed.
  std::optional<ElaborationError> getCallExpansionError(mlir::Location loc,
                                                        Instance &callee);
  /// Evaluates and stores the types of \p op's results; `Next` on success.
  StepResult concretizeResultTypes(ElaborationTask &task, mlir::Operation *op);
  /// Completes the task once its walk and its deferred callees are done.
  void finishTask(ElaborationTask &task);
  void closeInstance(Instance &instance, Instance::State state);

  using WorkBatch = llvm::SmallVector<llvm::unique_function<void()>, 8>;
  /// Queues \p batch as one piece of work that runs it in order.
  void enqueueBatch(WorkBatch batch);
  void runBatch(WorkBatch batch);
  /// The work handed to the driver, if any (nothing when the batch is
  /// empty); the driver no longer waits for more.
  WorkBatch takeDriverWork();
  void drain();
  /// Treats the first cyclic wait among the unfinished instances; false
  /// when there is none.
  bool resolveInstantiationCycles(llvm::ArrayRef<Instance *> roots);
  void emitError(ElaborationError error,
                 llvm::StringRef heading = "call expansion failed");
  /// Reports \p error at the end of every chain of calls that led to
  /// \p instance (a root, or an instance only compile-time code reached).
  void reportCallExpansionFailure(Instance *instance, ElaborationError error,
                                  llvm::DenseSet<Instance *> &visited);
  /// Reports the false `zado.codegen.reachable` markers of the functions
  /// the module reaches; false when there was one. \p anyFalseMarker is
  /// whether any function holds one, when that is known already.
  bool checkCodegenReachability(llvm::ArrayRef<Instance *> roots,
                                std::optional<bool> anyFalseMarker);
  /// Replaces what only compile-time code may see in run-time code: the
  /// interpreter question, and offload requests by their results. Gives
  /// whether any function holds a false `zado.codegen.reachable` marker,
  /// which its walk looks for too.
  std::optional<bool> finishRuntimeCode();
  void layOutModule();
  void applyLinkageNames();

  // Offload compilation; see OffloadBundles.cpp.
  StepResult elaborateCompileOffload(ElaborationTask &task, CompileOffloadOp op);
  /// The generator \p op offloads and the instance symbol naming it.
  std::optional<ElaborationError>
  resolveCompileOffloadFunc(CompileOffloadOp op, SymbolConstantAttr &callee,
                            GeneratorOp &generator);
  /// Adds the kernels of the collected requests to the bundle; the first
  /// error stops it.
  std::optional<ElaborationError> bundleCompileOffloads();
  std::optional<ElaborationError> addToOffloadBundle(CompileOffloadOp op);
  /// \p kernel with its struct instance references made generator
  /// references; the symbols it names join \p group's symbol list.
  SymbolConstantAttr rewriteKernelSymbol(OffloadOptionGroup &group,
                                         SymbolConstantAttr kernel);
  /// Bundles and compiles the offload requests; false once an error has
  /// been reported.
  bool compileOffloadBundle();
  /// Gives the capture functions declared by compile-time code the bodies
  /// the offload compilation produced.
  void placeOffloadFunctionBodies();
  /// Replaces an offload request with what its compilation produced.
  void applyCompileOffloadResult(CompileOffloadOp op);
  /// Reports \p error under \p heading, counted against the error limit.
  void reportGrouped(llvm::StringRef heading, ElaborationError error);

  /// Takes \p function, made by compile-time code, into the module at
  /// layout and gives the function registered under its name: a function
  /// whose name is already taken is erased and the existing one given.
  mlir::Operation *registerGeneratedFunction(mlir::Operation *function);

  mlir::ModuleOp module;
  mlir::SymbolTable &symbolTable;
  TargetInfoAttr targetInfo;
  const CompilationOptions &options;
  ElaborateGeneratorsOptions passOptions;
  OffloadCallbacks callbacks;
  /// The values of an instance of a generator without parameters.
  ParameterExprArrayAttr noParams;
  InstanceFunctionAttrs emptyFunctionAttrs;
  bool sanitizeNames = false;
  /// Whether an instance that is its generator's only one takes the
  /// generator's body instead of a copy. It may when nothing reads a
  /// generator's body once its instance started: not when compile-time
  /// calls run generators (the parametric interpreter), nor when a
  /// compile-offload request may copy generators into a device module.
  bool lendsGeneratorBodies = false;
  bool failed = false;
  int errorCount = 0;

  // Scheduling: outstanding runs (plus the driver's own reference), whose
  // last wakes the driver; serial mode keeps its own queue.
  VLRT::CPUDevice *device = nullptr;
  std::atomic<int64_t> outstanding{1};
  std::deque<llvm::unique_function<void()>> serialQueue;
  /// The batches queued on the device and not taken yet, shared with the
  /// calls that take them from the device's queue: a call may run after
  /// the elaborator is gone, when the driver took every batch.
  std::shared_ptr<VLRT::HandOffQueue<WorkBatch>> batchQueue;
  /// Where the driver waits for the end of a round, and work handed to it
  /// meanwhile.
  struct DriverMailbox {
    std::mutex mutex;
    llvm::unique_function<void()> work;
    /// The driver sleeps and takes work; cleared by the hand-off.
    bool waiting = false;
    /// The queue the driver sleeps in: its own pool's when it is a worker,
    /// else the device's.
    VLRT::WorkQueue *queue = nullptr;
    /// What the driver's wait tests under the queue's lock.
    std::atomic<bool> hasWork{false};
    std::atomic<bool> roundDone{false};
  } mailbox;

  std::mutex instanceMutex;
  llvm::DenseMap<std::tuple<mlir::Attribute, mlir::Operation *>, unsigned>
      instanceIndex;
  std::vector<std::unique_ptr<Instance>> instances;

  std::shared_mutex functionMutex;
  llvm::DenseMap<mlir::StringAttr, ElaborationTask *> functionTable;
  /// Tasks of the functions that were concrete before elaboration.
  std::vector<std::unique_ptr<Instance>> existingFunctions;

  /// Offload requests in the order their tasks collected them, the bundle
  /// made from them once every task has finished, and its results.
  std::mutex offloadMutex;
  llvm::SetVector<mlir::Operation *> compileOffloads;
  llvm::MapVector<TargetInfoAttr, OffloadTargetGroup> offloadBundle;
  OffloadBundleResults offloadResults;
  /// Functions made by compile-time builtins, laid out after the instances.
  llvm::SmallVector<mlir::Operation *, 6> addedFunctions;

  ParamScopeWalkCache ownCollector;
  ParamScopeWalkCache *collector = &ownCollector;
  llvm::DenseMap<mlir::Operation *, std::unique_ptr<ParamScopeSummary>>
      generatorScopes;

  /// Generators taken out of the module by the layout.
  llvm::SmallVector<mlir::Operation *> removedGenerators;

  std::shared_mutex registryMutex;
  llvm::DenseMap<mlir::Region *, std::shared_ptr<InterpretedFunction>> registry;
  InterpretationPipelines interpretationPipelines;

  /// Results of compile-time applications by (function, arguments).
  using ApplicationKey = std::pair<mlir::Operation *, mlir::Attribute>;
  SharedResultCache<ApplicationKey, TypedAttr> applications;

  /// Bodies of finished functions by name, per thread in front of the
  /// function table: only finished ones are kept, and they do not change.
  mlir::ThreadLocalCache<llvm::DenseMap<mlir::StringAttr, mlir::Region *>>
      localCallees;

  /// What the free-parameter test learnt, per thread, for the whole
  /// elaboration: elements live as long as the context.
  mlir::ThreadLocalCache<FreeParamRefMemo> freeParamRefs;

public:
  /// The scratch of the worker running \p task (this thread's when the
  /// task is not running).
  ConcretizationScratch &getScratch(ElaborationTask &task) {
    return task.scratch ? *task.scratch : scratches.get();
  }

protected:
  mlir::ThreadLocalCache<ConcretizationScratch> scratches;

  /// The printer state instance names are printed with, one per thread,
  /// made when a first name needs it, and the texts of list elements it
  /// printed.
  struct NamePrinter {
    explicit NamePrinter(mlir::MLIRContext *context) : state(context) {}
    mlir::AsmState state;
    llvm::DenseMap<mlir::Attribute, std::string> texts;
  };
  NamePrinter &getNamePrinter();
  mlir::ThreadLocalCache<std::unique_ptr<NamePrinter>> namePrinters;

  /// How many call sites were recorded: the next one's order.
  std::atomic<uint64_t> callSiteCount{0};
};

/// The final name of a function that asks for \p name through \p linkage:
/// cleaned on GPU targets (\p sanitize), hashed with the signature when the
/// linkage name asks to be mangled.
mlir::StringAttr computeLinkageName(mlir::StringAttr name,
                                    LinkageNameAttr linkage, bool sanitize,
                                    mlir::StringAttr symbolName,
                                    mlir::FunctionType type);

/// Whether \p value is a constant whose every element is one; nothing when
/// it is no constant.
std::optional<bool> decideCondition(mlir::Attribute value);

/// The worklist of a scope: the operations of \p region and of its nested
/// regions (not those of nested compile-time scopes), next at the back;
/// the definitions of the scope's parameters come first, wherever they
/// stand, in the order \p task's region index gives them. Returns how many
/// definitions were added (they are the last entries).
size_t buildRegionWorklist(ElaborationTask &task, mlir::Region &region,
                           llvm::SmallVectorImpl<mlir::Operation *> &worklist);
/// Adds to \p task's region index the entries of the compile-time scopes
/// nested in \p source for their copies made through \p mapping.
void copyRegionIndexEntries(ElaborationTask &task, mlir::Region &source,
                            const mlir::IRMapping &mapping);

/// Where specialisation leaves a generator's LLVM metadata until the body
/// walk turns it into dictionaries.
constexpr llvm::StringLiteral kLLVMMetadataArrayAttr =
    "zado.elaborator.llvm_metadata_array";
constexpr llvm::StringLiteral kLLVMArgMetadataArrayAttr =
    "zado.elaborator.llvm_arg_metadata_array";

} // namespace ZADO
} // namespace V

#endif // ZADO_TRANSFORMS_ELABORATOR_ELABORATOR_H
