//===- TransformsPasses.td - The zado function passes -----*- tablegen -*-===//
//
// The passes that optimise zado code within one function or one module. The
// pipelines create them through their create functions; zado-opt registers
// them by argument. Their statistics are declared by name only (see
// PassStatistic.h), so none is generated here.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_TRANSFORMSPASSES_TD
#define ZADO_TRANSFORMS_TRANSFORMSPASSES_TD

include "mlir/Pass/PassBase.td"

def Mem2Reg : Pass<"mem-2-reg"> {
  let summary = "Optimization pass that promotes memory to registers";
  let constructor = "::V::ZADO::createMem2RegPass()";
}

def Canonicalizer : Pass<"canonicalizer"> {
  let summary = "Canonicalize operations.";
  let constructor = "::V::ZADO::createCanonicalizerPass()";
  let dependentDialects = [
    "::V::ZADO::ZADODialect", "::V::DebugInfo::DebugInfoDialect",
    "::V::HLCF::HLCFDialect", "::V::VDialect", "::mlir::LLVM::LLVMDialect",
    "::mlir::index::IndexDialect", "::mlir::ub::UBDialect"
  ];
}

def HoistTrivialInvariants : Pass<"hoist-trivial-invariants"> {
  let summary = "Hoist trivial invariant operations out of regions";
  let constructor = "::V::ZADO::createHoistTrivialInvariantsPass()";
}

def SROA : Pass<"sroa"> {
  let summary = "Scalar replacement of aggregates";
  let constructor = "::V::ZADO::createSROAPass()";
  let options = [
    Option<"maxNumElements", "raz-num-elements", "unsigned", "256",
           "The maximum number of elements to decompose">
  ];
}

def SCCP : Pass<"sccp"> {
  let summary = "ZADO sparse conditional constant propagation pass";
  let constructor = "::V::ZADO::createSCCPPass()";
  let dependentDialects = ["::V::HLCF::HLCFDialect"];
}

def SimplifyCF : Pass<"simplify-cf", "::V::ZADO::FuncOp"> {
  let summary = "Simplify control flow constructs";
  let constructor = "::V::ZADO::createSimplifyCFPass()";
}

def LoopUnrolling : Pass<"loop-unrolling", "::V::ZADO::FuncOp"> {
  let summary = "unroll loops";
  let constructor = "::V::ZADO::createLoopUnrollingPass()";
  let dependentDialects = ["::V::HLCF::HLCFDialect"];
  let options = [
    Option<"optimizationLevel", "optimization-level", "unsigned", "3",
           "The compilation optimization level.">
  ];
}

def StackReuse : Pass<"stack-reuse", "::V::ZADO::FuncOp"> {
  let summary = "Elide redundant stack values.";
  let constructor = "::V::ZADO::createStackReusePass()";
}

def ArgPromotion : Pass<"arg-promotion", "::mlir::ModuleOp"> {
  let summary = "promotion of in-memory arguments";
  let constructor = "::V::ZADO::createArgPromotionPass()";
  let dependentDialects = ["::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"memToRegSizeLimit", "mem-to-reg-size-limit", "uint32_t", "256",
           "The maximum argument size to promote, in bytes.">
  ];
}

def LowerSemanticCF : Pass<"lower-semantic-cf", "::mlir::ModuleOp"> {
  let summary = "Lower lexical terminators and prune unreachable code.";
  let constructor = "::V::ZADO::createLowerSemanticCFPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect", "::V::HLCF::HLCFDialect"];
}

def CheckLifetimes : Pass<"check-lifetimes"> {
  let summary = "Check and lower value lifetime invariants.";
  let constructor = "::V::ZADO::createCheckLifetimesPass()";
  let options = [
    Option<"extendTrivialDebugLifetimes", "extend-trivial-debug-lifetimes",
           "bool", "false",
           "At -O0, suppress debuginfo.kill markers for variables whose type "
           "has no destructor, keeping them visible in the debugger through "
           "the end of their lexical scope.">
  ];
}

def LowerLIT : Pass<"lower-lit", "::mlir::ModuleOp"> {
  let summary = "Lower the `lit` dialects to the `zado` dialect.";
  let constructor = "::V::ZADO::createLowerLITPass()";
  let dependentDialects = ["::V::ZADO::ZADODialect", "::V::HLCF::HLCFDialect",
                           "::V::ZADO::POP::POPDialect"];
  let options = [
    Option<"debugInfoLanguage", "debug-info-language", "::V::ZADO::DebugInfoLang",
           "::V::ZADO::DebugInfoLang::Zelk",
           "The DWARF language to specify in the debug info, either `C` or "
           "`Zelk`. Defaults to `Zelk`.",
           [{::llvm::cl::values(
               clEnumValN(::V::ZADO::DebugInfoLang::C, "C", "C language."),
               clEnumValN(::V::ZADO::DebugInfoLang::Zelk, "Zelk",
                          "Zelk language"))}]>
  ];
}

#endif // ZADO_TRANSFORMS_TRANSFORMSPASSES_TD
