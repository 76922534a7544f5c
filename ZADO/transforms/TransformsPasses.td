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

#endif // ZADO_TRANSFORMS_TRANSFORMSPASSES_TD
