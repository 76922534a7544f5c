//===- DataLayoutInterface.td - Type sizes and alignments for a target ----===//
//
// Types whose values occupy memory answer their size and ABI alignment for a
// target description. The builtin scalar types get models from the V dialect;
// the zado, pop and co types carry their own.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_DATALAYOUTINTERFACE_TD
#define ZADO_INTERFACES_DATALAYOUTINTERFACE_TD

include "mlir/IR/OpBase.td"

def V_DataLayoutInterface : TypeInterface<"DataLayoutInterface"> {
  let cppNamespace = "::V";
  let description = [{
    The size and ABI alignment, in bytes, of a type's values for a target.
    Empty answers mean the type has no layout on that target; every alignment
    given is a power of two.
  }];
  let methods = [
    InterfaceMethod<"The size in bytes of a value of this type on the target.",
      "std::optional<uint64_t>", "getByteSize",
      (ins "const ::V::TargetInfoAttr &":$target)>,
    InterfaceMethod<"The ABI alignment in bytes of this type on the target.",
      "std::optional<uint64_t>", "getAlignment",
      (ins "const ::V::TargetInfoAttr &":$target)>,
    InterfaceMethod<[{
        The size and the ABI alignment at once, as the two methods above
        give them. A model whose two answers come from one computation (an
        aggregate's, from its fields) gives both from one.
      }],
      "::V::TypeLayout", "getByteSizeAndAlignment",
      (ins "const ::V::TargetInfoAttr &":$target), [{}], [{
        auto layout = ::llvm::cast<::V::DataLayoutInterface>($_type);
        return {layout.getByteSize(target), layout.getAlignment(target)};
      }]>,
  ];
}

#endif // ZADO_INTERFACES_DATALAYOUTINTERFACE_TD
