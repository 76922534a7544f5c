//===- ZADOBase.td - Shared definitions of zado attributes and types -*- tablegen -*-===//
//
// The dialect, its interfaces and enumerations, and the parameter kinds that
// the attribute and type definitions share. Each attribute family lives in its
// own .td file with its own generated .cpp, so that the families compile in
// parallel.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_BASE_TD
#define ZADO_BASE_TD

include "ZADO/dialects/zado/ZADODialect.td"
include "ZADO/dialects/zado/ZADOInterfaces.td"
include "ZADO/dialects/zado/ZADOEnums.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"

def ZADO_TypedAttrParameter
    : AttrParameter<"::mlir::TypedAttr", "a typed parameter value">;

class ZADO_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<ZADO_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

// A typed parameter value, written in full with its own trailing type.
def ZADO_TypedParam : AttrParameter<"TypedAttr", "">;
def ZADO_OptTypedParam : OptionalParameter<"TypedAttr">;
def ZADO_TypedArrayParam : OptionalArrayRefParameter<"TypedAttr">;

// The attribute's own type: required of any kind, optional (builtin none when
// absent), or required of one class.
def ZADO_AnySelfType : AttributeSelfTypeParameter<"", "Type">;
def ZADO_OptSelfType : AttributeSelfTypeParameter<"">;
class ZADO_SelfTypeOf<string cppType> : AttributeSelfTypeParameter<"", cppType>;

// Declarations of a class whose rebuild from new sub-elements goes through
// its folding builder (defined in ZADORebuild.cpp) instead of the uniquer.
defvar ZADO_FoldingRebuildDecl = [{
    static ::mlir::Attribute rebuildFromSubElements(
        ::mlir::Attribute attr, ::llvm::ArrayRef<::mlir::Attribute> attrs,
        ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractAttribute::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
}];

#endif // ZADO_BASE_TD
