//===- POPTypes.td - The pop types -------------------------*- tablegen -*-===//
//
// Fixed-length arrays and untagged unions whose shapes may still be
// parameter expressions, and the types of exact integer and float literals.
//
//===----------------------------------------------------------------------===//

#ifndef POP_TYPES_TD
#define POP_TYPES_TD

include "ZADO/dialects/pop/POPBase.td"
include "ZADO/interfaces/DataLayoutInterface.td"
include "ZADO/interfaces/MemoryableTypeInterface.td"

// An array's length: an `index` expression.
def POP_ArraySizeParameter : AttrOrTypeParameter<"::mlir::TypedAttr", ""> {
  let parser = [{ [&]() -> ::mlir::FailureOr<::mlir::TypedAttr> {
    ::mlir::TypedAttr size;
    if (::V::ZADO::parseParamExprAtCurrentLoc($_parser, size) || !size)
      return ::mlir::failure();
    return size;
  }() }];
  let printer = [{ ::V::ZADO::printParamExprAttr($_printer, $_self) }];
}

// An element type: a type or a type-valued expression.
def POP_ElementTypeParameter : AttrOrTypeParameter<"::mlir::Type", ""> {
  let parser = [{ [&]() -> ::mlir::FailureOr<::mlir::Type> {
    ::mlir::Type type;
    if (::V::ZADO::parseTypeOrTypeParam($_parser, type) || !type)
      return ::mlir::failure();
    return type;
  }() }];
  let printer = [{ ::V::ZADO::printTypeOrTypeParam($_printer, $_self) }];
}

def POP_ArrayType : POP_Type<"Array", "array", [
    DeclareTypeInterfaceMethods<V_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<V_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "a fixed-length array whose length may be an expression";
  let parameters = (ins POP_ArraySizeParameter:$size,
                        POP_ElementTypeParameter:$elementType);
  let assemblyFormat = "`<` $size `,` $elementType `>`";
  let genVerifyDecl = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$size,
                                        "::mlir::Type":$elementType), [{
      return $_get(size.getContext(), size, elementType);
    }]>,
    // The size becomes an `index` constant.
    TypeBuilderWithInferredContext<(ins "int64_t":$size,
                                        "::mlir::Type":$elementType)>,
  ];
  let extraClassDeclaration = [{
    /// The size when it is an integer constant, sign-extended.
    std::optional<int64_t> getConstantSize() const;
    static ::mlir::Type
    rebuildFromSubElements(::mlir::Type type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs,
                           ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractType::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
  }];
}

def POP_UnionType : POP_Type<"Union", "union", [
    DeclareTypeInterfaceMethods<V_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<V_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "an untagged union over a list of element types";
  let parameters = (ins "::mlir::TypedAttr":$elements);
  let hasCustomAssemblyFormat = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    TypeBuilderWithInferredContext<(ins "::mlir::TypedAttr":$elements), [{
      return $_get(elements.getContext(), elements);
    }]>,
    // The element types become a literal list of type values.
    TypeBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$types)>,
  ];
  let extraClassDeclaration = [{
    /// Whether the element list is a literal list.
    bool hasKnownElements() const;
    /// The element types of a literal list, in order; empty otherwise.
    ::llvm::SmallVector<::mlir::Type> getElementTypes() const;
    static ::mlir::Type
    rebuildFromSubElements(::mlir::Type type,
                           ::llvm::ArrayRef<::mlir::Attribute> attrs,
                           ::llvm::ArrayRef<::mlir::Type> types);
    static ::mlir::AbstractType::ReplaceImmediateSubElementsFn
    getReplaceImmediateSubElementsFn() { return rebuildFromSubElements; }
  }];
}

def POP_IntLiteralType : POP_Type<"IntLiteral", "int_literal", [
    DeclareTypeInterfaceMethods<V_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<V_MemoryableTypeInterface>,
    DeclareTypeInterfaceMethods<ZADO_ParameterTypeInterface,
      ["printParamValue", "parseParamValue"]>]> {
  let summary = "the type of exact integer literals";
}

def POP_FloatLiteralType : POP_Type<"FloatLiteral", "float_literal", [
    DeclareTypeInterfaceMethods<V_DataLayoutInterface>,
    DeclareTypeInterfaceMethods<V_MemoryableTypeInterface>]> {
  let summary = "the type of exact float literals";
}

#endif // POP_TYPES_TD
