//===- DebugInfoInterfaces.td - Interfaces of debuginfo ----*- tablegen -*-===//
//
// The attribute interface shared by the four kinds of conversion expression.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_INTERFACES_TD
#define ZADO_DIALECTS_DEBUGINFO_INTERFACES_TD

include "mlir/IR/BuiltinAttributeInterfaces.td"

//===----------------------------------------------------------------------===//

def DebugInfo_DIExprAttr : AttrInterface<"DIExprAttr", [TypedAttrInterface]> {
  let cppNamespace = "::V::DebugInfo";
  let description = [{
    A link of a conversion expression: how the value of a source variable is
    reached from the IR value that `debuginfo.value` binds to it.
  }];
}

#endif
