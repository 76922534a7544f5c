//===- VAttributes.td - Attributes of the target description dialect -----===//
//
// The syntax is declared where it is ODS-shaped: lists in brackets, the
// device references and specifications, signatures and the target
// description's struct of named values. Array data and aligned bytes, whose
// values are read by their element type or checked as text only, are
// written by hand (ArrayElements.cpp, VAttributes.cpp). Record names show in
// the generated parse errors ("failed to parse V_DeviceRefAttr parameter").
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VATTRIBUTES_TD
#define ZADO_DIALECTS_TARGET_VATTRIBUTES_TD

include "ZADO/dialects/target/VDialect.td"
include "ZADO/dialects/target/VInterfaces.td"
include "mlir/IR/AttrTypeBase.td"
include "mlir/IR/BuiltinAttributeInterfaces.td"

class V_Attr<string name, string attrMnemonic, list<Trait> traits = []>
    : AttrDef<V_Dialect, name, traits> {
  let mnemonic = attrMnemonic;
}

/// A list written as its elements separated by commas, possibly none; the
/// brackets around it belong to the attribute's format.
class V_ListParameter<string element> : ArrayRefParameter<element> {
  let parser = "::V::parseOptionalList<" # element # ">($_parser)";
  let printer = "::V::printList($_printer, $_self)";
}

/// Raw bytes copied into the context at a 16-byte boundary, enough for the
/// natural alignment of every scalar element kind.
def V_AlignedRawBytes : AttrParameter<"::llvm::ArrayRef<char>", "raw bytes"> {
  let allocator = [{
    $_dst = ::V::detail::copyBytesAligned($_allocator, $_self, 16);
  }];
}

//===----------------------------------------------------------------------===//
// Lists
//===----------------------------------------------------------------------===//

def StringArrayAttr : V_Attr<"StringArray", "strings"> {
  let parameters = (ins V_ListParameter<"StringAttr">:$value);
  let assemblyFormat = "`[` $value `]`";
}

def V_SymbolRefArrayAttr : V_Attr<"SymbolRefArray", "symbols"> {
  let parameters = (ins V_ListParameter<"SymbolRefAttr">:$value);
  let assemblyFormat = "`[` $value `]`";
}

def V_TypeArrayAttr : V_Attr<"TypeArray", "type.array"> {
  let parameters = (ins V_ListParameter<"Type">:$value);
  let assemblyFormat = "`[` $value `]`";
}

//===----------------------------------------------------------------------===//
// Array data
//===----------------------------------------------------------------------===//

def V_PrimitiveArrayAttr : V_Attr<"PrimitiveArray", "primitives_array"> {
  let parameters = (ins "::mlir::Type":$elementType, V_AlignedRawBytes:$data);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::llvm::ArrayRef<char>":$data,
                                        "::mlir::Type":$elementType), [{
      return $_get(elementType.getContext(), elementType, data);
    }]>,
  ];
  let skipDefaultBuilders = 1;
  let genVerifyDecl = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    ::llvm::ArrayRef<char> getRawData() const { return getData(); }
    /// The number of whole elements held.
    uint64_t getNumElements() const;
  }];
}

def V_ArrayElementsAttr : V_Attr<"ArrayElements", "dense_array", [
    TypedAttrInterface, ElementsAttrInterface,
    DeclareAttrInterfaceMethods<V_HasAlignedBytesInterface>]> {
  let parameters = (ins "::V::PrimitiveArrayAttr":$data,
                        AttributeSelfTypeParameter<"", "::mlir::ShapedType">:$type);
  let builders = [
    AttrBuilderWithInferredContext<(ins "::mlir::ShapedType":$type,
                                        "::llvm::ArrayRef<char>":$rawData)>,
    AttrBuilderWithInferredContext<(ins "::mlir::ShapedType":$type,
                                        "::llvm::ArrayRef<::llvm::APInt>":$values)>,
    AttrBuilderWithInferredContext<(ins "::mlir::ShapedType":$type,
                                        "::llvm::ArrayRef<::llvm::APFloat>":$values)>,
    AttrBuilderWithInferredContext<(ins "::mlir::ShapedType":$type,
                                        "::llvm::ArrayRef<int64_t>":$values)>,
    AttrBuilder<(ins "::V::PrimitiveArrayAttr":$data,
                     "::mlir::ShapedType":$type), [{
      return $_get($_ctxt, data, type);
    }]>,
  ];
  let skipDefaultBuilders = 1;
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    using ContiguousIterableTypesT = std::tuple<>;
    using NonContiguousIterableTypesT = std::tuple<::mlir::Attribute>;
    auto try_value_begin_impl(OverloadToken<::mlir::Attribute>) const {
      ArrayElementsAttr attr = *this;
      auto it = ::llvm::map_range(::llvm::seq<uint64_t>(0, getNumElements()),
                                  [attr](uint64_t index) {
                                    return attr.getElementAttr(index);
                                  }).begin();
      return ::mlir::FailureOr<decltype(it)>(std::move(it));
    }
    /// The number of elements of the shaped type.
    uint64_t getNumElements() const;
    /// Element \p index as an IntegerAttr or FloatAttr of the element type.
    ::mlir::Attribute getElementAttr(uint64_t index) const;
    /// The element values of an integer element type, in order.
    ::llvm::SmallVector<::llvm::APInt> getIntValues() const;
    /// The element values of a float element type, in order.
    ::llvm::SmallVector<::llvm::APFloat> getFloatValues() const;
  }];
}

def V_AlignedBytesAttr : V_Attr<"AlignedBytes", "aligned_bytes", [
    TypedAttrInterface, ElementsAttrInterface,
    DeclareAttrInterfaceMethods<V_HasAlignedBytesInterface>]> {
  let parameters = (ins
    AttrParameter<"::llvm::ArrayRef<char>", "raw bytes">:$data,
    "uint64_t":$align);
  // The bytes are placed at their own alignment, so the storage is written
  // by hand.
  let genStorageClass = 0;
  let storageClass = "AlignedBytesAttrStorage";
  let storageNamespace = "detail";
  let genVerifyDecl = 1;
  // The alignment must be a power of two in text only (the stored format
  // carries any), so the syntax is written by hand.
  let hasCustomAssemblyFormat = 1;
  let extraClassDeclaration = [{
    using ContiguousIterableTypesT = std::tuple<unsigned char>;
    using NonContiguousIterableTypesT = std::tuple<>;
    ::mlir::FailureOr<const unsigned char *>
    try_value_begin_impl(OverloadToken<unsigned char>) const {
      return reinterpret_cast<const unsigned char *>(getData().data());
    }
    ::mlir::ShapedType getType() const;
    uint64_t getNumElements() const { return getData().size(); }
  }];
}

def V_MultiLineStringAttr : V_Attr<"MultiLineString", "multiline"> {
  let parameters = (ins V_ListParameter<"StringAttr">:$value);
  let assemblyFormat = "`[` $value `]`";
}

//===----------------------------------------------------------------------===//
// Target description
//===----------------------------------------------------------------------===//

/// A target triple, written as its normalised string.
def V_TripleParameter : AttrParameter<"llvm::Triple", "a target triple"> {
  let parser = "::V::parseTripleParameter($_parser)";
  let printer = "$_printer.printString(::llvm::Triple::normalize($_self.str()))";
}

/// A data layout, written as its LLVM layout string; a string that does not
/// parse as one is reported with the layout's own message.
def V_DataLayoutParameter
    : AttrParameter<"DataLayout", "a data layout", "const ::V::DataLayout &"> {
  let parser = "::V::parseDataLayoutParameter($_parser)";
  let printer = "$_printer.printString($_self.getLayoutString())";
  let defaultValue = "DataLayout()";
}

/// A relocation model, written as its name in quotes.
def V_RelocationModelParameter
    : AttrParameter<"llvm::Reloc::Model", "a relocation model"> {
  let parser = "::V::parseRelocationModelParameter($_parser)";
  let printer = "$_printer << '\"' << ::V::stringifyRelocationModel($_self) << '\"'";
  let defaultValue = "llvm::Reloc::Static";
}

def V_TargetInfoAttr : V_Attr<"TargetInfo", "target"> {
  let parameters = (ins
    V_TripleParameter:$triple,
    StringRefParameter<>:$arch,
    StringRefParameter<"", [{""}]>:$features,
    V_DataLayoutParameter:$data_layout,
    V_RelocationModelParameter:$relocation_model,
    DefaultValuedParameter<"int64_t", "0">:$simd_bit_width,
    OptionalParameter<"std::optional<int64_t>">:$index_bit_width,
    StringRefParameter<"", [{""}]>:$tune_cpu,
    StringRefParameter<"", [{""}]>:$accelerator_arch);
  let assemblyFormat = "`<` struct(params) `>`";
  let genStorageClass = 0;
  let storageClass = "TargetInfoAttrStorage";
  let storageNamespace = "detail";
  let extraClassDeclaration = [{
    /// The width of the index type: index_bit_width when present, else the
    /// pointer size of address space 0.
    int64_t getEffectiveIndexBitWidth() const;
  }];
}

//===----------------------------------------------------------------------===//
// Devices and signatures
//===----------------------------------------------------------------------===//

def V_DeviceRefAttr : V_Attr<"DeviceRef", "device_ref"> {
  let parameters = (ins StringRefParameter<>:$label, "DeviceId":$id);
  let assemblyFormat = "`<` $label `,` $id `>`";
}

def V_DeviceSpecAttr : V_Attr<"DeviceSpec", "device_spec"> {
  let parameters = (ins "::V::DeviceRefAttr":$ref, "::V::TargetInfoAttr":$target);
  let assemblyFormat = "`<` struct(params) `>`";
}

def V_DeviceSpecCollectionAttr
    : V_Attr<"DeviceSpecCollection", "device_spec_collection"> {
  let parameters = (ins "::V::DeviceRefAttr":$host,
                        ArrayRefParameter<"::V::DeviceSpecAttr">:$devices);
  // The devices are written by their bodies; the collection is checked by the
  // parser only: builders and sub-element replacement accept any collection.
  let assemblyFormat = [{
    `<` `host` `=` $host `,` `devices` `=` custom<DeviceSpecs>($devices, ref($host)) `>`
  }];
  let extraClassDeclaration = [{
    static ::llvm::LogicalResult
    verify(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
           ::V::DeviceRefAttr host, ::llvm::ArrayRef<::V::DeviceSpecAttr> devices);
  }];
}

def V_InOutSignatureAttr : V_Attr<"InOutSignature", "inout_sig"> {
  let parameters = (ins StringRefParameter<>:$signature);
  let assemblyFormat = "`<` $signature `>`";
  let genVerifyDecl = 1;
}

#endif // ZADO_DIALECTS_TARGET_VATTRIBUTES_TD
