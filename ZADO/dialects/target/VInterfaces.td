//===- VInterfaces.td - Interfaces of the target description dialect -----===//
//
// Attributes that stand for a block of memory placed at an alignment report
// that block's size and alignment, whatever form the bytes take.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_TARGET_VINTERFACES_TD
#define ZADO_DIALECTS_TARGET_VINTERFACES_TD

include "mlir/IR/OpBase.td"

def V_HasAlignedBytesInterface : AttrInterface<"HasAlignedBytesInterface"> {
  let cppNamespace = "::V";
  let description = [{
    An attribute that stands for a block of raw memory: its size in bytes and
    the alignment the block requires.
  }];
  let methods = [
    InterfaceMethod<"The size and alignment of the memory block.",
      "::V::AlignedBytesType", "getAlignedBytesType">,
  ];
}

#endif // ZADO_DIALECTS_TARGET_VINTERFACES_TD
