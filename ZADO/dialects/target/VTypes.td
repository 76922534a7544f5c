//===- VTypes.td - Types of the target description dialect ---------------===//
//
// A fixed-size one-dimensional array over any element type, and the type of
// an aligned block of bytes; both are shaped so they can type elements
// attributes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VTYPES_TD
#define ZADO_DIALECTS_TARGET_VTYPES_TD

include "ZADO/dialects/target/VDialect.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinTypeInterfaces.td"

class V_Type<string name, string typeMnemonic, list<Trait> traits = []>
    : TypeDef<V_Dialect, name, traits> {
  let mnemonic = typeMnemonic;
}

def V_ArrayType : V_Type<"Array", "array", [ShapedTypeInterface]> {
  let parameters = (ins "int64_t":$size, "Type":$elementType);
  // The size is written as MLIR writes a one-dimensional shape: "4x".
  let assemblyFormat = "`<` custom<ArraySize>($size) `` $elementType `>`";
  let builders = [
    TypeBuilderWithInferredContext<(ins "int64_t":$size,
                                        "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), size, elementType);
    }]>,
  ];
  let skipDefaultBuilders = 1;
  let genVerifyDecl = 1;
  let extraClassDeclaration = [{
    ::mlir::ShapedType cloneWith(std::optional<::llvm::ArrayRef<int64_t>> shape,
                                 ::mlir::Type elementType) const;
    bool hasRank() const { return true; }
    ::llvm::ArrayRef<int64_t> getShape() const;
  }];
}

def V_AlignedBytesType : V_Type<"AlignedBytes", "aligned_bytes",
                                [ShapedTypeInterface]> {
  let parameters = (ins "uint64_t":$size, "uint64_t":$align);
  let assemblyFormat = "`<` $size `,` `align` $align `>`";
  let extraClassDeclaration = [{
    ::mlir::ShapedType cloneWith(std::optional<::llvm::ArrayRef<int64_t>> shape,
                                 ::mlir::Type elementType) const {
      return *this;
    }
    ::mlir::Type getElementType() const;
    bool hasRank() const { return true; }
    ::llvm::ArrayRef<int64_t> getShape() const;
  }];
}

#endif // ZADO_DIALECTS_TARGET_VTYPES_TD
