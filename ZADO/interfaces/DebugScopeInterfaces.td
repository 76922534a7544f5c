//===- DebugScopeInterfaces.td - Debug scopes of operations -*- tablegen -*-===//
//
// How function-like and declaration operations of every dialect expose the
// debug scope that their location carries. The scope lives only in the
// location; these interfaces read it and verify its shape.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_DEBUGSCOPEINTERFACES_TD
#define ZADO_INTERFACES_DEBUGSCOPEINTERFACES_TD

include "mlir/IR/OpBase.td"

def ScopedLocation : OpInterface<"ScopedLocation"> {
  let cppNamespace = "::V::DebugInfo";
  let description = [{
    An operation whose location may carry a debug scope.
  }];
  let methods = [
    InterfaceMethod<"The operation's debug scope, or null.",
      "::V::DebugInfo::DIScopeAttr", "getDebugScope">
  ];
}

def SubprogramScoped : OpInterface<"SubprogramScoped", [ScopedLocation]> {
  let cppNamespace = "::V::DebugInfo";
  let description = [{
    A function-like operation: its location carries its subprogram, and every
    operation of its body is scoped by that subprogram.
  }];
  let methods = [
    InterfaceMethod<"The region the subprogram scope covers: the body.",
      "::mlir::Region *", "getScopeRegion", (ins), [{}], [{
        return &$_op->getRegion(0);
      }]>,
    InterfaceMethod<"The operation's subprogram, or null.",
      "::V::DebugInfo::DISubprogramAttr", "getSubprogram">
  ];
  let verify = [{
    return ::V::DebugInfo::verifySubprogramScopedLocation($_op);
  }];
}

def InlinedSubprogramScoped
    : OpInterface<"InlinedSubprogramScoped", [ScopedLocation, SubprogramScoped]> {
  let cppNamespace = "::V::DebugInfo";
  let description = [{
    An operation that stands for the body of an inlined call; its location
    carries a call-site marker.
  }];
}

#endif
