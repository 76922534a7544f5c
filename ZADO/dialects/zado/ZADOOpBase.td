//===- ZADOOpBase.td - Shared definitions of zado operations -*- tablegen -*-===//
//
// The operation class and the attribute and type constraints that the zado
// operation families share. Each family has its own TableGen file and
// generated translation unit, so that the families compile in parallel; the
// constraint descriptions here are the texts the verifiers print.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_OP_BASE_TD
#define ZADO_OP_BASE_TD

include "ZADO/dialects/zado/ZADOBase.td"
include "ZADO/dialects/zado/ZADOOpInterfaces.td"
include "ZADO/interfaces/FunctionLikeInterface.td"
include "ZADO/interfaces/InterpreterDelegateInterfaces.td"
include "ZADO/interfaces/InterpreterInterfaces.td"
include "mlir/IR/OpBase.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class ZADO_Op<string mnemonic, list<Trait> traits = []>
    : Op<ZADO_Dialect, mnemonic, traits>;

// Operations that the compile-time interpreters run through hooks of their
// own: a run hook per interpreter, or prepared state with prepare hooks too.
def ZADO_InterpreterDelegate : TraitList<[InterpreterDelegateOpInterface,
    DeclareOpInterfaceMethods<BytecodeInterpreterOpInterface>]>;
def ZADO_BytecodeDelegate : TraitList<[BytecodeDelegateOpInterface,
    DeclareOpInterfaceMethods<BytecodeInterpreterOpInterface>]>;

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

def ZADO_AnyNonTokenType
    : Type<CPred<"!::V::ZADO::isTokenType($_self)">, "any non-token type">;

def ZADO_FuncTypeGeneratorType
    : Type<CPred<"::V::ZADO::GeneratorType::isFuncTypeGenerator($_self)">,
           "ZADO GeneratorType wrapping a FuncType",
           "::V::ZADO::FuncTypeGeneratorType">;

def ZADO_StringTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::StringType>($_self)">,
           "String type for parameters", "::V::ZADO::StringType">;

def ZADO_TargetTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::TargetType>($_self)">,
           "The type of a target.", "::V::ZADO::TargetType">;

def ZADO_ScalarBoolType
    : Type<CPred<"::V::ZADO::isScalarBoolSIMD($_self)">, "!zado.scalar<bool>">;

def ZADO_StructTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::StructType>($_self)">,
           "parameterized struct type", "::V::ZADO::StructType">;

def ZADO_PointerTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::PointerType>($_self)">,
           "parameterized pointer type", "::V::ZADO::PointerType">;

def ZADO_VariantTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::VariantType>($_self)">,
           "A parametric variant type.", "::V::ZADO::VariantType">;

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

def ZADO_TypedAttrConstraint
    : Attr<CPred<"::llvm::isa<::mlir::TypedAttr>($_self)">, "TypedAttr instance"> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

// A typed attribute whose type satisfies `type`.
class ZADO_TypedAttrOf<Type type>
    : Attr<And<[CPred<"::llvm::isa<::mlir::TypedAttr>($_self)">,
                SubstLeaves<"$_self",
                            "::llvm::cast<::mlir::TypedAttr>($_self).getType()",
                            type.predicate>]>,
           "TypedAttr instance " # type.summary> {
  let storageType = "::mlir::TypedAttr";
  let returnType = "::mlir::TypedAttr";
  let convertFromStorage = "$_self";
}

def ZADO_TypedIndexAttr : ZADO_TypedAttrOf<Index>;
def ZADO_TypedI1Attr : ZADO_TypedAttrOf<I1>;
def ZADO_TypedStringAttr : ZADO_TypedAttrOf<ZADO_StringTypeConstraint>;
def ZADO_TypedTargetAttr : ZADO_TypedAttrOf<ZADO_TargetTypeConstraint>;
def ZADO_TypedScalarBoolAttr : ZADO_TypedAttrOf<ZADO_ScalarBoolType>;
def ZADO_TypedNonTokenAttr : ZADO_TypedAttrOf<ZADO_AnyNonTokenType>;
def ZADO_TypedFuncGeneratorAttr : ZADO_TypedAttrOf<ZADO_FuncTypeGeneratorType>;

def ZADO_FuncGeneratorTypeAttr : TypeAttrOf<ZADO_FuncTypeGeneratorType>;
def ZADO_FunctionTypeAttr : TypeAttrOf<FunctionType>;

// An attribute of one zado class, with the description the verifier prints.
class ZADO_AttrOf<string cppClass, string description>
    : Attr<CPred<"::llvm::isa<" # cppClass # ">($_self)">, description> {
  let storageType = cppClass;
  let returnType = cppClass;
  let convertFromStorage = "$_self";
}

def ZADO_ParamDeclAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::ParamDeclAttr", "Parameter declaration">;
def ZADO_ParamDeclArrayAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::ParamDeclArrayAttr", "">;
def ZADO_ParameterExprArrayAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::ParameterExprArrayAttr", "">;
def ZADO_DecoratorsAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::DecoratorsAttr",
                  "Compile-time decorator invocations."> {
  let returnType = "::llvm::ArrayRef<::mlir::TypedAttr>";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::DecoratorsAttr::get($_builder.getContext(), $0)";
}
def ZADO_InlineLevelAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::InlineLevelAttr",
                  "Whether and how to inline this function"> {
  let returnType = "::V::ZADO::InlineLevel";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::InlineLevelAttr::get($_builder.getContext(), $0)";
}
def ZADO_ExportKindAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::ExportKindAttr",
                  "Defines the export semantics of a symbol."> {
  let returnType = "::V::ZADO::ExportKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::ExportKindAttr::get($_builder.getContext(), $0)";
}
def ZADO_LinkageNameAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::LinkageNameAttr",
                  "Linkage name with an optional mangle flag.">;
def ZADO_PogListAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::PogListAttr",
                  "Argument or parameter list metadata.">;
def ZADO_TailKindAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::TailKindAttr", "Defines the tail call type."> {
  let returnType = "::V::ZADO::TailKind";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::TailKindAttr::get($_builder.getContext(), $0)";
}
def ZADO_SymbolConstantAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::SymbolConstantAttr",
                  "zado.func or zado.generator reference">;
def ZADO_ConstraintAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::ConstraintAttr",
                  "A constraint with proposition and location">;
def ZADO_StringArrayAttrConstraint : ZADO_AttrOf<"::V::StringArrayAttr", ""> {
  let returnType = "::llvm::ArrayRef<::mlir::StringAttr>";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = "::V::StringArrayAttr::get($_builder.getContext(), $0)";
}
def ZADO_SymbolRefArrayAttrConstraint
    : ZADO_AttrOf<"::V::SymbolRefArrayAttr", ""> {
  let constBuilderCall = "$0";
}

#endif // ZADO_OP_BASE_TD
