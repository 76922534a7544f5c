//===- ApplyInliner.cpp - Trivial compile-time applications ---------------===//
//
// Parameter expressions apply compile-time functions by name. When the
// generator applied only returns its argument, stores it into its result
// slot, or returns a constant, the application is replaced by its result
// everywhere in the module, so that elaboration need not interpret it. The
// generator stays, with its `inlinedForm` telling what it computes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Matchers.h"
#include "llvm/ADT/MapVector.h"

namespace V::ZADO {
#define GEN_PASS_DEF_APPLYINLINER
#include "ZADO/transforms/InterproceduralPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;

namespace {

// `storeToResultSlot` is an identity whose argument arrives through memory: the body stores it in
// the slot and returns none. The rewrite treats it like `identity`.
enum class TrivialApplyKind : uint8_t { identity, storeToResultSlot, constant };

struct TrivialGeneratorInfo {
  // Set for `constant` and null for the other two kinds, whose result is the argument of each
  // application. It is written in terms of the generator's own parameters, so it must be bound to
  // the callee's values before use.
  TypedAttr value;
  TrivialApplyKind kind;
  GeneratorOp generator;
};

// A block argument has no defining op and so gives false, which makes it fine to call this on
// whatever a body returns.
bool isNoneConstant(Value value) {
  Attribute constant;
  return value.getDefiningOp() &&
         value.getDefiningOp()->hasTrait<OpTrait::ConstantLike>() &&
         matchPattern(value, m_Constant(&constant)) && isa<NoneAttr>(constant);
}

/// The shape of a generator body that is trivial to apply, if any.
std::optional<TrivialGeneratorInfo> classify(GeneratorOp generator) {
  Region &body = generator->getRegion(0);
  if (body.empty())
    return std::nullopt;
  // The entry block alone is examined. It has to end in a return of one value, so later blocks
  // cannot run.
  Block &entry = body.front();
  auto ret = dyn_cast_or_null<ReturnOp>(entry.empty() ? nullptr : &entry.back());
  if (!ret || ret->getNumOperands() != 1)
    return std::nullopt;
  // Debug info ops are left out so that they do not hide a trivial body. The final return is
  // counted: an identity has 1 op, a constant 2 and a store into the result slot 3.
  SmallVector<Operation *, 4> ops;
  for (Operation &op : entry)
    if (!isa_and_nonnull<V::DebugInfo::DebugInfoDialect>(op.getDialect()))
      ops.push_back(&op);
  FuncType type = generator.getFuncTypeGenerator().getFuncType();
  ArrayRef<Type> inputs = type.getInputs();
  Value returned = ret->getOperand(0);
  if (inputs.size() == 1 && ops.size() == 1 &&
      returned == entry.getArgument(0))
    return TrivialGeneratorInfo{{}, TrivialApplyKind::identity, generator};
  if (inputs.empty() && ops.size() == 2)
    if (auto constant = dyn_cast<ParamConstantOp>(ops[0]))
      if (returned == constant->getResult(0))
        return TrivialGeneratorInfo{constant.getValue(), TrivialApplyKind::constant,
                                    generator};
  // Here the inputs are the value and then its result slot. The store and the none constant may
  // come in either order, so the one that does not define the returned value is tested as the
  // store.
  ArrayRef<uint32_t> conventions = type.getArgConventions();
  if (inputs.size() == 2 && conventions.size() == 2 &&
      conventions[1] == uint32_t(ArgConvention::byref_result) &&
      ops.size() == 3 && isNoneConstant(returned) &&
      (returned.getDefiningOp() == ops[0] || returned.getDefiningOp() == ops[1])) {
    Operation *other = returned.getDefiningOp() == ops[0] ? ops[1] : ops[0];
    auto store = dyn_cast<POP::StoreOp>(other);
    if (store && store->getOperand(0) == entry.getArgument(0) &&
        store->getOperand(1) == entry.getArgument(1))
      return TrivialGeneratorInfo{{}, TrivialApplyKind::storeToResultSlot,
                                  generator};
  }
  return std::nullopt;
}

// Classifies the module's generators, replaces matching applications in attributes, types and
// locations, and then records on each generator that was applied what it computes.
struct ApplyInliner : V::ZADO::impl::ApplyInlinerBase<ApplyInliner> {
  void runOnOperation() override {
    ModuleOp module = getOperation();
    // Keyed by the names of generators directly under the module, to be looked up by the root of a
    // callee's symbol.
    DenseMap<StringAttr, TrivialGeneratorInfo> trivial;
    for (GeneratorOp generator : module.getOps<GeneratorOp>())
      if (std::optional<TrivialGeneratorInfo> info = classify(generator))
        trivial.try_emplace(generator.getSymNameAttr(), *info);
    // Nothing has been touched yet, so earlier analyses still hold.
    if (trivial.empty())
      return markAllAnalysesPreserved();

    // Set after the walk: the walk may be rewriting the very generator.
    llvm::MapVector<Operation *, TypedAttr> inlinedForms;
    AttrTypeReplacer replacer;
    replacer.addReplacement(
        [&](ParamOperatorAttr expr) -> std::optional<std::pair<Attribute, WalkResult>> {
          if (expr.getOpcode() != POC::apply &&
              expr.getOpcode() != POC::apply_result_slot)
            return std::nullopt;
          // Operand 0 is the function applied and its arguments follow. An application of
          // something other than a known symbol is left as it is.
          ArrayRef<TypedAttr> operands = expr.getOperands();
          auto callee = dyn_cast_or_null<SymbolConstantAttr>(
              operands.empty() ? TypedAttr() : operands.front());
          if (!callee)
            return std::nullopt;
          auto found = trivial.find(callee.getSymbol().getRootReference());
          if (found == trivial.end())
            return std::nullopt;
          const TrivialGeneratorInfo &info = found->second;
          GeneratorOp generator = info.generator;
          if (info.kind == TrivialApplyKind::constant) {
            // The constant may mention the generator's parameters. If it is a parameter N and the
            // callee gives N the value 4, this application becomes 4. A null result leaves the
            // application in place.
            ParamBinder binder = ParamBinder::init(
                generator.getInputParams().getValue(), callee.getParamValues());
            Attribute result = binder.substituteAttr(info.value, 0);
            if (!result)
              return std::nullopt;
            // The form keeps the unbound value, so applications with different parameter values
            // record the same one.
            inlinedForms[generator] = info.value;
            return std::make_pair(result, WalkResult::advance());
          }
          // An identity applied into a result slot has no argument to give.
          if (operands.size() < 2)
            return std::nullopt;
          ArrayRef<Type> params = generator.getFunctionType().getInputs();
          // The form is a generator attribute over the input types whose body refers to its first
          // parameter. `front()` has an element to give, since both kinds that get here were
          // classified with at least one input.
          inlinedForms[generator] = GeneratorAttr::get(
              &getContext(),
              cast<TypedAttr>(ParamIndexRefAttr::get(&getContext(), 0, 0,
                                                     params.front())),
              params, {});
          // Operand 1 is the first argument, just after the callee. Advancing lets the replacer go
          // on into the elements of what is returned here.
          return std::make_pair(Attribute(operands[1]), WalkResult::advance());
        });
    // The rule matches applications: plain builtin elements stay as they
    // are.
    V::recursivelyReplaceElementsIn(replacer, module, /*replaceAttrs=*/true,
                                    /*replaceLocs=*/true,
                                    /*replaceTypes=*/true,
                                    V::isPlainBuiltinElement);
    for (auto &[generator, form] : inlinedForms)
      cast<GeneratorOp>(generator).setInlinedFormAttr(form);
  }
};
} // namespace

std::unique_ptr<Pass> V::ZADO::createApplyInlinerPass() {
  return std::make_unique<ApplyInliner>();
}
