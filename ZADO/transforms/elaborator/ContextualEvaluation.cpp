//===- ContextualEvaluation.cpp - What only the elaborator can evaluate ---===//
//
// Parameter expressions ask their evaluation context before they evaluate
// themselves. The elaborator's context answers what needs the elaboration:
// struct types are instantiated, compile-time calls run in the interpreter,
// target and environment queries read the elaboration's settings, and the
// reflection queries read the instantiated generators. An answer is a value,
// nothing (the expression evaluates itself), or null once a failure has been
// reported or while the task waits for another instance.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOCompareFold.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "llvm/TargetParser/Host.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// Whether \p value refers to a positional parameter that nothing inside it
/// binds: such an expression stays symbolic. The answer for an element at a
/// depth depends on the element alone, so the memo serves every evaluation.
class FreeParamRefFinder {
public:
  explicit FreeParamRefFinder(FreeParamRefMemo &memo) : memo(memo) {}

  // A bare positional reference is free whatever its depth, since nothing encloses it here.
  // Otherwise the search starts among the children, at depth 1 if the value is itself a parameter
  // scope, so that references to its own parameters count as bound.
  bool find(Attribute value) {
    if (isa<ParamIndexRefAttr>(value))
      return true;
    return visitChildren(value, isa<ParameterScopeAttrInterface>(value) ? 1 : 0);
  }

private:
  // The walk callbacks cannot stop the walk, so once one child has a free reference, the test of
  // `found` keeps the remaining children from being searched.
  bool visitChildren(Attribute attr, uint64_t depth) {
    bool found = false;
    attr.walkImmediateSubElements(
        [&](Attribute sub) { found = found || visit(sub, depth); },
        [&](Type sub) { found = found || visit(sub, depth); });
    return found;
  }

  bool visit(Attribute attr, uint64_t depth) {
    if (!attr || isParamFreeAttrKind(attr))
      return false;
    // `depth` counts the scopes entered so far, and a reference is free when it points past all of
    // them. Under two scopes, references of depth 0 and 1 are bound and one of depth 2 is free.
    if (auto ref = dyn_cast<ParamIndexRefAttr>(attr))
      return ref.getDepth() >= depth;
    // The depth belongs in the key because the same uniqued element can be bound under two scopes
    // and free under one. The pointer can stand for the element because MLIR uniques attributes in
    // their context.
    auto key = std::make_pair(depth, attr.getAsOpaquePointer());
    if (auto it = memo.find(key); it != memo.end())
      return it->second;
    bool found = visitChildren(
        attr, depth + (isa<ParameterScopeAttrInterface>(attr) ? 1 : 0));
    // Stored by a fresh look-up rather than through the iterator above: the recursion adds entries
    // to the same map and may have moved its storage.
    memo[key] = found;
    return found;
  }

  // Types follow the same steps as attributes and share the memo with them. There is no reference
  // case, because positional references are attributes and are met among a type's children.
  bool visit(Type type, uint64_t depth) {
    if (!type || isParamFreeTypeKind(type))
      return false;
    auto key = std::make_pair(depth, type.getAsOpaquePointer());
    if (auto it = memo.find(key); it != memo.end())
      return it->second;
    uint64_t inner = depth + (isa<ParameterScopeTypeInterface>(type) ? 1 : 0);
    bool found = false;
    type.walkImmediateSubElements(
        [&](Attribute sub) { found = found || visit(sub, inner); },
        [&](Type sub) { found = found || visit(sub, inner); });
    memo[key] = found;
    return found;
  }

  // Borrowed from the caller, so it must outlive the finder; `evaluate` makes a new finder for
  // each value around a longer-lived memo.
  FreeParamRefMemo &memo;
};
} // namespace

// Keeps one error: a later failure replaces the one stored before it.
void ElaboratorInterpreter::fail(ElaborationError error) {
  capturedError = std::move(error);
}

// Turns an elaborator result into the context's protocol. An error is captured and gives nullopt,
// which looks the same as "no answer", so only the captured error tells the two apart. A null
// value without an error means the task must wait: it sets `waiting` and is returned as an engaged
// optional holding a null attribute.
std::optional<Attribute> ElaboratorInterpreter::answer(AttrResult result) {
  if (result.isError()) {
    fail(std::move(*result.error));
    return std::nullopt;
  }
  if (!result.value)
    waiting = true;
  return result.value;
}

// The order of the tests matters: the cheap test for parameter-free kinds comes first, then the
// search for free references, and only closed values reach the steps that instantiate types or run
// code. What no step answers goes to the base context at the end.
std::optional<Attribute> ElaboratorInterpreter::evaluate(TypedAttr value) {
  if (!value || isParamFreeAttrKind(value))
    return std::nullopt;
  // Returning the value itself, not nullopt, settles it as its own answer. With nullopt the
  // expression would go on to evaluate itself although a parameter is still unbound.
  if (FreeParamRefFinder(elaborator.freeParamRefs.get()).find(value))
    return Attribute(value);
  if (auto ref = dyn_cast<TypeGeneratorRefAttr>(value)) {
    AttrResult instance = elaborator.instantiateStructType(task, location, ref);
    if (instance.isError()) {
      fail(std::move(*instance.error));
      return std::nullopt;
    }
    return instance.value;
  }
  if (auto castAttr = dyn_cast<POP::CastAttr>(value)) {
    // Index lanes convert at the target's index width.
    Attribute folded = POP::castSIMDConstant(
        stripSugar(castAttr.getArg()), castAttr.getType(), castAttr.getArg().getType(),
        POP::getIndexBitWidth(elaborator.getTargetInfo()));
    if (!folded) {
      fail(ElaborationError(location, "Unable to evaluate #pop.cast attribute"));
      return std::nullopt;
    }
    return folded;
  }
  // An operator without an answer here is not finished: it falls through to the reflection queries
  // and then to the base context.
  if (auto op = dyn_cast<ParamOperatorAttr>(value))
    if (std::optional<Attribute> result = evaluateOperator(op))
      return result;
  if (auto request = dyn_cast<CompileAssemblyAttr>(value))
    return compileAssembly(request);
  if (auto closure = dyn_cast<CompileOffloadClosureAttr>(value))
    return populateCaptures(closure);
  if (std::optional<Attribute> result = evaluateReflection(value))
    return result;
  return ParamEvalContext::evaluate(value);
}

// Accepts a generator reference or an instance reference. What does not lead to an instance is
// left to the base context; for the rest, the record is filled from the task registered under the
// instance's symbol.
std::optional<StructGeneratorRecord>
ElaboratorInterpreter::lookupStructGenerator(Attribute attr) {
  auto ref = dyn_cast_or_null<TypeInstanceRefAttr>(
      getTypeGeneratorRefOrInstance(dyn_cast_or_null<TypedAttr>(attr)));
  if (!ref)
    return ParamEvalContext::lookupStructGenerator(attr);
  // An instance still being completed answers through its generator and
  // values; queries never wait for it.
  EvalResult<Operation *> instance =
      elaborator.concretizeStructType(task, location, ref, /*wait=*/false);
  if (instance.isError()) {
    fail(std::move(*instance.error));
    return std::nullopt;
  }
  ElaborationTask *entry =
      elaborator.lookupFunction(ref.getSymbol().getRootReference());
  // The generator and parameter values come from the task's instance, which holds them
  // independently of the concretized operation stored last.
  StructGeneratorRecord record;
  record.op = entry->instance.generator;
  record.decl = dyn_cast<StructDeclInterface>(record.op);
  record.paramValues.assign(entry->instance.params.getValue().begin(),
                            entry->instance.params.getValue().end());
  record.instance = instance.value;
  return record;
}

/// Operand \p index when it is a string constant.
static StringAttr stringOperand(ArrayRef<TypedAttr> operands, unsigned index) {
  // An index past the end gives null just as a non-string operand does, so callers need a single
  // test for both.
  if (index >= operands.size())
    return {};
  return dyn_cast_or_null<StringAttr>(stripSugarAttr(operands[index]));
}

/// The operators whose fold depends on the target's index width: the
/// shifts, the divisions and the comparisons of SIMD values.
static std::optional<Attribute> foldOperatorForTarget(ParamEvalContext &context,
                                                      ParamOperatorAttr op) {
  // Each fold gets the target from `interpretOpByFolding` and sees both operands without sugar.
  // Fewer than two operands, or a fold without a result, gives no answer rather than an error.
  ArrayRef<TypedAttr> operands = op.getOperands();
  auto foldForTarget =
      [&](llvm::function_ref<Attribute(TargetInfoAttr, TypedAttr, TypedAttr)>
              fold) -> std::optional<Attribute> {
    if (operands.size() < 2)
      return std::nullopt;
    TypedAttr lhs = stripSugar(operands[0]), rhs = stripSugar(operands[1]);
    std::optional<TypedAttr> folded = interpretOpByFolding(
        context, [&](TargetInfoAttr target) { return fold(target, lhs, rhs); });
    if (!folded)
      return std::nullopt;
    return Attribute(*folded);
  };
  auto foldDivision = [&](POP::DivisionLaneOp lane) {
    return foldForTarget(
        [&](TargetInfoAttr target, TypedAttr lhs, TypedAttr rhs) {
          return Attribute(POP::foldDivision(lane, lhs, rhs, target));
        });
  };
  auto foldCompare = [&](CmpPredicate predicate) {
    return foldForTarget(
        [&](TargetInfoAttr target, TypedAttr lhs, TypedAttr rhs) {
          // There are no SSA operands behind these attributes, hence the empty value range. Only a
          // constant outcome counts; other kinds of fold result become null.
          FoldResult result =
              foldCompareSIMD(predicate, target, {lhs, rhs}, ValueRange());
          return result.kind == FoldResult::Kind::Constant ? result.attr
                                                           : Attribute();
        });
  };
  switch (op.getOpcode()) {
  case POC::shl:
    return foldDivision(POP::DivisionLaneOp::Shl);
  case POC::shr:
    return foldDivision(POP::DivisionLaneOp::Shr);
  // The three division opcodes share one lane operation, so the opcode's signedness is not passed
  // on to the fold.
  case POC::div:
  case POC::div_s:
  case POC::div_u:
    return foldDivision(POP::DivisionLaneOp::Div);
  case POC::floor_div_s:
    return foldDivision(POP::DivisionLaneOp::FloorDiv);
  case POC::eq:
    // The emptiness test must come first because the type test reads operand 0 before
    // `foldForTarget` checks the count. Equality of values that are not SIMD gets no answer here.
    if (operands.empty() || !isa<SIMDType>(operands[0].getType()))
      return std::nullopt;
    return foldCompare(CmpPredicate::eq);
  case POC::lt:
    return foldCompare(CmpPredicate::lt);
  case POC::le:
    return foldCompare(CmpPredicate::le);
  default:
    return std::nullopt;
  }
}

std::optional<Attribute>
ElaboratorInterpreter::evaluateOperator(ParamOperatorAttr op) {
  MLIRContext *context = op.getContext();
  ArrayRef<TypedAttr> operands = op.getOperands();
  switch (op.getOpcode()) {
  // These labels must match the cases of `foldOperatorForTarget`: an opcode added in only one of
  // the two switches never reaches a fold there.
  case POC::shl:
  case POC::shr:
  case POC::div:
  case POC::div_s:
  case POC::div_u:
  case POC::floor_div_s:
  case POC::eq:
  case POC::lt:
  case POC::le:
    return foldOperatorForTarget(*this, op);
  case POC::current_target:
    return Attribute(TargetParamAttr::get(context, elaborator.getTargetInfo()));
  case POC::accelerator_arch:
    return Attribute(StringAttr::get(
        elaborator.getCompilationOptions().targetAccelerator, op.getType()));
  case POC::cross_compilation:
    // The comparison is between strings: the result is false only when the target's triple is
    // spelled exactly like that of the running compiler process.
    return Attribute(BoolAttr::get(
        context, elaborator.getTargetInfo().getTriple().str() !=
                     llvm::sys::getProcessTriple()));
  case POC::get_env:
    return evaluateGetEnvOperator(op);
  case POC::apply:
  case POC::apply_result_slot: {
    // Operand 0 is the callee and the rest are its arguments. An empty operand list or a callee
    // that does not resolve to a symbol leaves the expression unanswered.
    if (operands.empty())
      return std::nullopt;
    SymbolConstantAttr callee = resolveCalleeReference(operands.front());
    if (!callee)
      return std::nullopt;
    // The uniqued array also serves as part of the key under which `applyAtCompileTime` files
    // results, so equal argument lists for one function find the same entry.
    auto arguments =
        ParameterExprArrayAttr::get(context, operands.drop_front());
    // A callee that is not finished yet comes back as null without an error, which `answer`
    // records as waiting.
    return answer(elaborator.applyOperator(
        task, location, callee, arguments,
        /*resultSlot=*/op.getOpcode() == POC::apply_result_slot));
  }
  case POC::rebind:
    return evaluateRebindOperator(op);
  case POC::attr_to_str: {
    if (operands.empty())
      return std::nullopt;
    std::string text;
    llvm::raw_string_ostream os(text);
    // Prints the operand as it stands, sugar included, unlike the neighbouring operators that
    // strip it first.
    operands.front().print(os);
    return Attribute(StringAttr::get(text, op.getType()));
  }
  case POC::load_from_mem: {
    if (operands.empty())
      return std::nullopt;
    // An operand that is not a memory reference is no error here, only no answer; a failing load
    // is reported.
    auto reference = dyn_cast<MemRefAttr>(stripSugarAttr(operands.front()));
    if (!reference)
      return std::nullopt;
    ErrorOr<TypedAttr> value = elaborator.loadFromMemory(reference, op.getType());
    if (value.isError()) {
      fail(ElaborationError(location, value.takeError()));
      return std::nullopt;
    }
    return Attribute(*value);
  }
  case POC::data_to_str:
    return dataToStr(op);
  case POC::string_address: {
    StringAttr text = stringOperand(operands, 0);
    // Stricter than the memory load above: an operand that is missing or not a string constant is
    // reported as an error.
    if (!text) {
      fail(ElaborationError(location, "argument is not a concrete string"));
      return std::nullopt;
    }
    ErrorOr<TypedAttr> pointer = elaborator.getStringAddress(text, op.getType());
    if (pointer.isError()) {
      fail(ElaborationError(location, pointer.takeError()));
      return std::nullopt;
    }
    return Attribute(*pointer);
  }
  case POC::str_concat:
    return evaluateStrConcatOperator(op);
  default:
    return std::nullopt;
  }
}

std::optional<Attribute>
ElaboratorInterpreter::evaluateGetEnvOperator(ParamOperatorAttr op) {
  MLIRContext *context = op.getContext();
  ArrayRef<TypedAttr> operands = op.getOperands();
  StringAttr name = stringOperand(operands, 0);
  if (!name) {
    fail(ElaborationError(location,
                          "'get_env' name did not narrow to a constant"));
    return std::nullopt;
  }
  // With no environment set, an empty one stands in, so `evaluateGetEnv` handles a missing name
  // the same way in both cases.
  auto env = dyn_cast_or_null<EnvAttr>(elaborator.getEnvironment());
  if (!env)
    env = EnvAttr::get(context, DictionaryAttr::get(context));
  V::ErrorOr<TypedAttr> result =
      evaluateGetEnv(env, name.getValue(), op.getType());
  if (result.isError()) {
    fail(ElaborationError(location, result.takeError()));
    return std::nullopt;
  }
  return Attribute(*result);
}

// For a matching function value only the type changes; symbol and parameter values are kept. Apart
// from that and an empty operand list, each path ends in the mismatch error.
std::optional<Attribute>
ElaboratorInterpreter::evaluateRebindOperator(ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.empty())
    return std::nullopt;
  // A function value whose type differs from the one wanted only in how
  // its arguments are named or may be passed is that function.
  if (auto function =
          dyn_cast<SymbolConstantAttr>(stripSugarAttr(operands.front())))
    if (auto target = dyn_cast<FuncTypeGeneratorType>(op.getType()))
      if (isSameTypeIgnoringArgumentDescriptions(function.getType(), target))
        return Attribute(
            SymbolConstantAttr::get(op.getContext(), function.getSymbol(),
                                    function.getParamValues(), target));
  std::string message;
  llvm::raw_string_ostream os(message);
  os << "error: rebind input type '" << operands.front().getType()
     << "' does not match result type '" << op.getType() << "'";
  fail(ElaborationError(location, ErrorOrSuccess(message)));
  return std::nullopt;
}

std::optional<Attribute>
ElaboratorInterpreter::evaluateStrConcatOperator(ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.size() != 2)
    return std::nullopt;
  StringAttr parts[2];
  // An operand that is not yet a string gets one evaluation through this same context, so
  // concatenations can nest: if the first operand evaluates to "ab" and the second is "c", the
  // result is "abc".
  for (unsigned i = 0; i < 2; ++i) {
    parts[i] = stringOperand(operands, i);
    if (!parts[i] &&
        isa<ContextuallyEvaluatedAttrInterface>(Attribute(operands[i])))
      if (std::optional<Attribute> evaluated =
              evaluateParamAttr(*this, operands[i]))
        parts[i] = dyn_cast_or_null<StringAttr>(*evaluated);
    // Also reached when the evaluation gave null, for instance while waiting; the concatenation
    // then stays unanswered and no error is added here.
    if (!parts[i])
      return std::nullopt;
  }
  SmallString<64> joined(parts[0].getValue());
  joined += parts[1].getValue();
  return Attribute(StringAttr::get(joined, op.getType()));
}
