//===- LITOpInterfaces.td - Interfaces of lit declarations -*- tablegen -*-===//
//
// The views of a source-level declaration that the front end, the API
// stability checks and the documentation generator take: its name, whether
// the compiler made it, its documentation, and its stability decorations.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_OP_INTERFACES_TD
#define LIT_OP_INTERFACES_TD

include "mlir/IR/OpBase.td"

// The documentation and stability methods have the names of the properties
// that hold them, so that the operations' property accessors answer them.
def LIT_ASTDeclInterface : OpInterface<"ASTDeclInterface"> {
  let cppNamespace = "::V::ZADO::LIT";
  let description = "A declaration as the source wrote it.";
  let methods = [
    InterfaceMethod<"The declaration's name.",
      "::mlir::StringAttr", "getDeclName", (ins)>,
    InterfaceMethod<"Whether the compiler made the declaration.",
      "bool", "isSynthetic", (ins), "", "return false;">,
    InterfaceMethod<"The documentation string, or null.",
      "::V::ZADO::LIT::DocStringAttr", "getDocStringAttr", (ins), "",
      "return {};">,
    InterfaceMethod<"Stores a documentation string.",
      "void", "setDocStringAttr", (ins "::V::ZADO::LIT::DocStringAttr":$doc),
      "", "return;">,
    InterfaceMethod<"Takes the documentation string out: returns and clears it.",
      "::V::ZADO::LIT::DocStringAttr", "removeDocString", (ins), "", [{
        auto doc = $_op.getDocStringAttr();
        $_op.setDocStringAttr({});
        return doc;
      }]>,
    InterfaceMethod<"Stores the declaration's decorator list.",
      "void", "setDecoratorsAttr", (ins "::V::ZADO::DecoratorsAttr":$decorators),
      "", "return;">,
  ];
}

def LIT_StabilityDecoratorInterface
    : OpInterface<"StabilityDecoratorInterface", [LIT_ASTDeclInterface]> {
  let cppNamespace = "::V::ZADO::LIT";
  let description = [{
    The stability and availability decorations of a declaration, held in its
    properties of the same names.
  }];
  let methods = [
    InterfaceMethod<"Whether the declaration carries the stable-API decorator.",
      "bool", "getHasStableDecorator", (ins)>,
    InterfaceMethod<"Sets or clears the stable-API decorator.",
      "void", "setHasStableDecorator", (ins "bool":$value)>,
    InterfaceMethod<"The deprecation information, or null.",
      "::V::ZADO::LIT::DeprecationInfoAttr", "getDeprecationInfoAttr", (ins)>,
    InterfaceMethod<"Stores the deprecation information.",
      "void", "setDeprecationInfoAttr",
      (ins "::V::ZADO::LIT::DeprecationInfoAttr":$info)>,
    InterfaceMethod<"The unavailability information, or null.",
      "::V::ZADO::LIT::UnavailableInfoAttr", "getUnavailableInfoAttr", (ins)>,
    InterfaceMethod<"Stores the unavailability information.",
      "void", "setUnavailableInfoAttr",
      (ins "::V::ZADO::LIT::UnavailableInfoAttr":$info)>,
    InterfaceMethod<"The version the stable-API decorator names, or null.",
      "::mlir::StringAttr", "getStableSinceVersionAttr", (ins)>,
    InterfaceMethod<"Stores the version the stable-API decorator names.",
      "void", "setStableSinceVersionAttr", (ins "::mlir::StringAttr":$version)>,
  ];
}

#endif // LIT_OP_INTERFACES_TD
