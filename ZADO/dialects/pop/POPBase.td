//===- POPBase.td - Shared definitions of pop attributes and types -*- tablegen -*-===//
//
// The dialect, its enumerations and the parameter kinds that the attribute
// and type families share. Each family has its own .td file and generated
// translation unit, so that they compile in parallel.
//
//===----------------------------------------------------------------------===//

#ifndef POP_BASE_TD
#define POP_BASE_TD

include "ZADO/dialects/pop/POPDialect.td"
include "ZADO/dialects/pop/POPEnums.td"
include "ZADO/dialects/zado/ZADOInterfaces.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

class POP_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<POP_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

class POP_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<POP_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

// A compile-time value together with its typed view; compared and hashed by
// the attribute alone.
def POP_TypedParam : AttrParameter<"::mlir::TypedAttr", "">;
def POP_TypedArrayParam : OptionalArrayRefParameter<"::mlir::TypedAttr">;
// The attribute's own type, written after it in text.
def POP_AnySelfType : AttributeSelfTypeParameter<"", "::mlir::Type">;
class POP_SelfTypeOf<string cppType> : AttributeSelfTypeParameter<"", cppType>;

// The attribute families hand-write their syntax (their parameters read as
// parameter expressions, and their builders fold) and are rebuilt after a
// sub-element replacement through their builders, so that an expression
// whose operands become constants folds at that moment.
class POP_ExprAttr<string name, string attrMnemonic, list<Trait> traits = []>
    : POP_Attr<name, attrMnemonic, traits> {
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
}

defvar POP_RebuildDecl = [{
    static ::mlir::Attribute
    rebuildFromSubElements(::mlir::Attribute attr,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs,
                           ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractAttribute::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
}];

#endif // POP_BASE_TD
