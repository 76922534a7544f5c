//===- ElaboratorPasses.td - The elaboration pass ----------*- tablegen -*-===//
//
// The module pass that turns parametric generators into concrete functions.
// Its options travel as one record (the generated options struct) from the
// pipeline builder through the pass to the elaborator.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_ELABORATOR_ELABORATORPASSES_TD
#define ZADO_TRANSFORMS_ELABORATOR_ELABORATORPASSES_TD

include "mlir/Pass/PassBase.td"

def ElaborateGenerators : Pass<"elaborate-generators", "::mlir::ModuleOp"> {
  let summary = "elaborate generators into fully concrete funcs";
  let dependentDialects = [
    "::V::ZADO::ZADODialect", "::V::DebugInfo::DebugInfoDialect",
    "::V::HLCF::HLCFDialect", "::V::VDialect", "::mlir::LLVM::LLVMDialect",
    "::mlir::index::IndexDialect", "::mlir::ub::UBDialect"];
  let options = [
    Option<"razDepth", "raz-depth", "uint32_t", "4294967295u",
           "The maximum elaborator instantiation depth.">,
    Option<"elaborateDebugInfo", "elaborate-debuginfo", "bool", "false",
           "If true, parameter references in debuginfo will be concretized.">,
    Option<"optimizeInterpret", "optimize-interpret", "bool", "false",
           "Whether to optimize interpreter functions.">,
    Option<"useParametricInterpret", "use-parametric-interpret", "bool", "false",
           "If true, use interpreter that interprets parametric functions.">,
    Option<"errorIncludePrelude", "error-include-prelude", "bool", "false",
           "If true, elaboration error will include prelude locations from "
           "zelk _startup modules.">,
    Option<"errorVerbose", "error-verbose", "::V::ElaborationErrorVerbosity",
           "::V::ElaborationErrorVerbosity::SimpleParams",
           "CompilationOptions::kNoParams: don't include any concrete "
           "parameter values; CompilationOptions::kSimpleParams: elaboration "
           "error will include concretized parameter values at call expansion "
           "site which are of simple types;CompilationOptions::kAllParams: "
           "elaboration error will include all concretized parameter values "
           "as mlir attributes at call expansion site instead of just values "
           "with simple types.",
           [{::llvm::cl::values(
             clEnumValN(::V::ElaborationErrorVerbosity::NoParams, "no-params",
                        "show no concrete parameter values"),
             clEnumValN(::V::ElaborationErrorVerbosity::SimpleParams,
                        "simple-params",
                        "show only simple concrete parameter values (string, "
                        "integer, float, boolean) "),
             clEnumValN(::V::ElaborationErrorVerbosity::AllParams, "all-params",
                        "show all concrete parameter values"))}]>,
    Option<"loopUnrollingWarnThreshold", "loop-unrolling-warn-threshold",
           "uint32_t", "65536",
           "Threshold to warn if a loop is unrolled for too many times, "
           "default value is 65536, set to 0 to disable the warning.">,
  ];
}

#endif // ZADO_TRANSFORMS_ELABORATOR_ELABORATORPASSES_TD
