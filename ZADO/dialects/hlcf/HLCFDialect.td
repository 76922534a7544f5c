//===- HLCFDialect.td - The hlcf dialect -------------------*- tablegen -*-===//
//
// Structured control flow of every function, from the lowering of lit until
// lower-control-flow: conditionals, condition chains, loops and the
// terminators that leave or re-enter them.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_HLCF_DIALECT_TD
#define ZADO_DIALECTS_HLCF_DIALECT_TD

include "mlir/IR/DialectBase.td"
include "mlir/IR/OpBase.td"

def HLCF_Dialect : Dialect {
  let name = "hlcf";
  let cppNamespace = "::V::HLCF";
  let summary = "Structured control flow of Zelk programs.";
  let description = [{
    Control flow is a tree of nodes and terminators described by the
    ControlFlowNode and ControlFlowTerminator interfaces; no operation of the
    dialect folds, constant conditions are removed by canonicalisation.
  }];
  // Conditions are zado scalars and constants are zado parameter constants:
  // neither can be built before zado is loaded.
  let dependentDialects = ["::V::ZADO::ZADODialect"];
  let hasConstantMaterializer = 1;
  let useDefaultAttributePrinterParser = 1;
  let extraClassDeclaration = [{
    void registerAttributes();
  }];
}

class HLCF_Op<string mnemonic, list<Trait> traits = []>
    : Op<HLCF_Dialect, mnemonic, traits>;

def HLCF_NonTokenType
    : Type<CPred<"!::V::ZADO::isTokenType($_self)">,
           "any non-token type">;

// The condition of every branch: a zado SIMD of size 1 and DType bool.
def HLCF_ScalarBoolType
    : Type<CPred<"::V::ZADO::isScalarBoolSIMD($_self)">, "!zado.scalar<bool>">,
      BuildableType<"::V::HLCF::getScalarBoolType($_builder.getContext())">;

// The bounds and induction values of hlcf.for.
def HLCF_BoundType
    : Type<CPred<"::V::HLCF::isLoopBoundType($_self)">,
           "index or !zado.scalar<signed integer> type">;

#endif // ZADO_DIALECTS_HLCF_DIALECT_TD
