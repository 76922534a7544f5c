//===- InterproceduralPasses.td - zado module passes ------*- tablegen -*-===//
//
// The passes that work across the functions of a module: inlining, removal
// of dead symbols, arguments and duplicates, promise resolution, attribute
// inference and the checks before lowering. The pipelines create them
// through their create functions; zado-opt registers them by argument.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_INTERPROCEDURALPASSES_TD
#define ZADO_TRANSFORMS_INTERPROCEDURALPASSES_TD

include "mlir/Pass/PassBase.td"

def EliminateDeadSymbols : Pass<"eliminate-dead-symbols", "::mlir::ModuleOp"> {
  let summary = "remove dead symbols.";
  let constructor = "::V::ZADO::createEliminateDeadSymbolsPass()";
  let dependentDialects = ["::V::VDialect", "::V::ZADO::ZADODialect"];
  let statistics = [
    Statistic<"numErased", "num-erased", "the number of dead symbols removed">
  ];
}

def ZADOVerifierPass : Pass<"zado-verifier"> {
  let summary = "Verify correctness of the IR";
  let constructor = "::V::ZADO::createZADOVerifierPass()";
}

def InferFunctionAttrs : Pass<"infer-function-attrs", "::mlir::ModuleOp"> {
  let summary = "Infer function attributes";
  let constructor = "::V::ZADO::createInferFunctionAttrsPass()";
}

def EliminateDuplicateFunctions
    : Pass<"eliminate-duplicate-functions", "::mlir::ModuleOp"> {
  let summary = "deduplicate functions.";
  let constructor = "::V::ZADO::createEliminateDuplicateFunctionsPass()";
  let dependentDialects = ["::V::VDialect", "::V::ZADO::ZADODialect"];
  let statistics = [
    Statistic<"numDeduped", "num-deduped", "the number of deduplicated functions">
  ];
}

def DeadArgumentElimination
    : Pass<"dead-argument-elimination", "::mlir::ModuleOp"> {
  let summary = "ZADO dead argument elimination`";
  let constructor = "::V::ZADO::createDeadArgumentEliminationPass()";
  let dependentDialects = ["::V::VDialect"];
}

def ResolveCompilerPromises
    : Pass<"resolve-compiler-promises", "::mlir::ModuleOp"> {
  let summary = "reverse callgraph specialization to resolve promises";
  let constructor = "::V::ZADO::createResolveCompilerPromisesPass()";
  let dependentDialects = ["::V::VDialect", "::mlir::index::IndexDialect",
                           "::mlir::ub::UBDialect"];
}

def AutomaticInline : Pass<"automatic-inline", "::mlir::ModuleOp"> {
  let summary = "ZADO automatic inliner pass";
  let options = [
    Option<"updateDebugInfo", "update-debug-info",
           "::V::ZADO::DebugInfoUpdateMode",
           "::V::ZADO::DebugInfoUpdateMode::deferred",
           "How to update debug info of inlined functions.",
           [{::llvm::cl::values(
             clEnumValN(::V::ZADO::DebugInfoUpdateMode::immediate, "immediate",
                        "Update immediately."),
             clEnumValN(::V::ZADO::DebugInfoUpdateMode::deferred, "deferred",
                        "Update at the end of the pass."),
             clEnumValN(::V::ZADO::DebugInfoUpdateMode::never, "never",
                        "Do not update debug info."))}]>,
    Option<"optimizationLevel", "optimization-level", "unsigned", "1",
           "Specify the compilation optimization level.">,
    Option<"funcPipeline", "func-pipeline", "std::string", "",
           "Specify the inner pipeline to use on functions.">
  ];
}

def ReorderParamOps : Pass<"reorder-param-ops", "::mlir::ModuleOp"> {
  let summary = "Reorder Param Operations.";
  let dependentDialects = ["::V::VDialect", "::V::ZADO::ZADODialect"];
}

def VerifyParameters : Pass<"verify-parameters", "::mlir::ModuleOp"> {
  let summary = "Run the parameter verifier.";
  let constructor = "::V::ZADO::createVerifyParametersPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect"];
  let options = [
    Option<"simplify", "simplify", "bool", "false",
           "If true, parameter simplification will run after verification.">
  ];
}

def ApplyInliner : Pass<"apply-inliner", "::mlir::ModuleOp"> {
  let summary = "Inline trivial 'apply' operators in parameter expressions.";
  let constructor = "::V::ZADO::createApplyInlinerPass()";
}

def InlineParametric : Pass<"inline-param", "::mlir::ModuleOp"> {
  let summary = "Process concrete 'always_inline' operations and heuristics";
  let constructor = "::V::ZADO::createInlineParametricPass()";
  let dependentDialects = ["::V::VDialect", "::V::HLCF::HLCFDialect"];
  let options = [
    Option<"nodebugOnly", "nodebug-only", "bool", "false",
           "If true, only `always_inline_no_debug` functions are inlined.">,
    Option<"optimizationLevel", "optimization-level", "unsigned", "1",
           "Specify the compilation optimization level.">,
    Option<"updateDebugInfo", "update-debug-info", "bool", "true",
           "If true, debug info of inlined functions are updated accordingly.">
  ];
}

def LiftAndFoldApply : Pass<"lift-and-fold-apply", "::mlir::ModuleOp"> {
  let summary = "Lift apply operators and fold them if possible.";
  let constructor = "::V::ZADO::createLiftAndFoldApplyPass()";
  let statistics = [
    Statistic<"numDedupedApplies", "num-deduped-applies",
              "the number of 'apply' operators deduplicated">
  ];
}

def RemoveUnusedParams : Pass<"remove-unused-params", "::mlir::ModuleOp"> {
  let summary = "Rewrites functions to remove unused args & params";
  let constructor = "::V::ZADO::createRemoveUnusedParamsPass()";
  // The copy's debug information names removed arguments and parameters
  // with values of these dialects, which the input need not have loaded.
  let dependentDialects = ["::V::DebugInfo::DebugInfoDialect",
                           "::V::InterpreterDialect"];
}

#endif // ZADO_TRANSFORMS_INTERPROCEDURALPASSES_TD
