//===- LITBase.td - Shared definitions of lit attributes and types -*- tablegen -*-===//
//
// The dialect, its enumerations, the zado interfaces its values answer and
// the parameter kinds that the attribute and type definitions share.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_BASE_TD
#define LIT_BASE_TD

include "ZADO/dialects/lit/LITDialect.td"
include "ZADO/dialects/lit/LITEnums.td"
include "ZADO/dialects/zado/ZADOBase.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"

class LIT_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<LIT_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

class LIT_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<LIT_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

// A compile-time value: an attribute held with its typed view, compared and
// hashed by the attribute alone.
def LIT_TypedParam : AttrParameter<"::mlir::TypedAttr", "a typed value">;
def LIT_TypedArrayParam : OptionalArrayRefParameter<"::mlir::TypedAttr">;

// Classes whose rebuild from replaced sub-elements goes through a
// normalising builder (LITAttrModels.cpp), or that must not build from a
// replacement of the wrong kind.
defvar LIT_CheckedAttrRebuildDecl = [{
    static ::mlir::Attribute rebuildFromSubElements(
        ::mlir::Attribute attr, ::llvm::ArrayRef<::mlir::Attribute> attrs,
        ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractAttribute::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
}];
defvar LIT_CheckedTypeRebuildDecl = [{
    static ::mlir::Type rebuildFromSubElements(
        ::mlir::Type type, ::llvm::ArrayRef<::mlir::Attribute> attrs,
        ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractType::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
}];

#endif // LIT_BASE_TD
