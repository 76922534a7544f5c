//===- LITOpBase.td - Shared definitions of lit operations -*- tablegen -*-===//
//
// The operation class and the constraints that the lit operation families
// share, over those of zado. Each family has its own TableGen file and
// generated translation unit, so that the families compile in parallel; the
// constraint descriptions are the texts the verifiers print.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_OP_BASE_TD
#define LIT_OP_BASE_TD

include "ZADO/dialects/lit/LITDialect.td"
include "ZADO/dialects/lit/LITOpInterfaces.td"
include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/ControlFlowInterfaces.td"
include "ZADO/interfaces/DebugScopeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "mlir/IR/RegionKindInterface.td"
include "mlir/IR/SymbolInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"

class LIT_Op<string mnemonic, list<Trait> traits = []>
    : Op<LIT_Dialect, mnemonic, traits>;

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

def LIT_RefTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::LIT::RefType>($_self)">,
           "pointer type that tracks an origin", "::V::ZADO::LIT::RefType">;
def LIT_RefPackTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::LIT::RefPackType>($_self)">,
           "a parameterized pack of by-ref values",
           "::V::ZADO::LIT::RefPackType">;
def LIT_StructTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::LIT::StructType>($_self)">,
           "Reference to a type declaration.", "::V::ZADO::LIT::StructType">;
def LIT_FnTypeGeneratorType
    : Type<CPred<"::V::ZADO::GeneratorType::isFuncTypeGenerator($_self)">,
           "LIT function type generator type",
           "::V::ZADO::FuncTypeGeneratorType">;
def LIT_ScalarIndexType
    : Type<CPred<"::V::ZADO::LIT::isScalarIndexSIMD($_self)">,
           "!zado.scalar<index>", "::V::ZADO::SIMDType">;
def LIT_CoroutineType
    : Type<CPred<"::llvm::isa<::V::ZADO::CO::CoroutineType>($_self)">,
           "A coroutine handle.", "::V::ZADO::CO::CoroutineType">;

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

def LIT_TypedFnGeneratorAttr : ZADO_TypedAttrOf<LIT_FnTypeGeneratorType>;
def LIT_FnGeneratorTypeAttr : TypeAttrOf<LIT_FnTypeGeneratorType>;
def LIT_TraitTypeAttr
    : TypeAttrOf<Type<CPred<"::llvm::isa<::V::ZADO::LIT::TraitType>($_self)">,
                      "Type of a trait value.", "::V::ZADO::LIT::TraitType">>;
def LIT_SignatureTypeAttr
    : TypeAttrOf<Type<CPred<"::llvm::isa<::V::ZADO::LIT::TypeSignatureType>($_self)">,
                      "type parameter signature",
                      "::V::ZADO::LIT::TypeSignatureType">>;

def LIT_DocStringAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::DocStringAttr",
                  "A source documentation string">;
def LIT_DeprecationInfoAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::DeprecationInfoAttr",
                  "Deprecation information for a declaration">;
def LIT_UnavailableInfoAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::UnavailableInfoAttr",
                  "Unavailability information for a declaration">;
def LIT_DenseResourceElementsArrayAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::DenseResourceElementsArrayAttr", "">;
def LIT_ImplicitConversionKindAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::ImplicitConversionKindAttr",
                  "implicit conversion kind"> {
  let returnType = "::V::ZADO::LIT::ImplicitConversionKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::LIT::ImplicitConversionKindAttr::get($_builder.getContext(), $0)";
}
def LIT_VarDeclKindAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LIT::VarDeclKindAttr", "origin of a VarDeclOp"> {
  let returnType = "::V::ZADO::LIT::VarDeclKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::LIT::VarDeclKindAttr::get($_builder.getContext(), $0)";
}
def LIT_SourceNameAttrConstraint
    : ZADO_AttrOf<"::V::DebugInfo::SourceNameAttr",
                  "full source name information about a symbol">;
def LIT_LocationAttrConstraint : ZADO_AttrOf<"::mlir::LocationAttr", "">;
def LIT_LinkDependencyArrayAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LinkDependencyArrayAttr",
                  "List of references to link dependencies.">;

#endif // LIT_OP_BASE_TD
