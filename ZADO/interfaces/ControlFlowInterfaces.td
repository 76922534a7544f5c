//===- ControlFlowInterfaces.td - Structured control flow -*- tablegen -*-===//
//
// How every dialect of the compiler describes structured control flow: nodes
// are operations whose regions control enters, terminators end a block of
// such a region and pass control on. Verification, analyses, passes and the
// compile-time interpreter see control flow only through these two
// interfaces; function-like operations (FunctionLikeInterface.td) are the
// roots of the tree.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_INTERFACES_CONTROLFLOWINTERFACES_TD
#define ZADO_INTERFACES_CONTROLFLOWINTERFACES_TD

include "mlir/IR/OpBase.td"

def ControlFlowNode : OpInterface<"ControlFlowNode"> {
  let cppNamespace = "::V::HLCF";
  let description = [{
    An operation with regions that control enters. Control passes from the
    node into one of its regions or to its exit, the point right after the
    node, where the forwarded values become the node's results.
  }];
  let methods = [
    InterfaceMethod<[{
        Appends where control goes when the node is entered, each successor
        with the values forwarded from the node's operands. `constOperands`
        holds one entry per operand, null when the operand is not constant;
        known constants narrow the successors.
      }],
      "void", "getEntrySuccessors",
      (ins "::llvm::ArrayRef<::mlir::Attribute>":$constOperands,
           "::llvm::SmallVectorImpl<::V::HLCF::ControlFlowSuccessor> &":$successors)>,
    InterfaceMethod<[{
        The values that receive the forwarded values at a successor: the
        arguments of the entry block of `region`, or the node's results when
        `region` is absent (the exit).
      }],
      "::mlir::ValueRange", "getSuccessorInputs",
      (ins "std::optional<unsigned>":$region)>,
    InterfaceMethod<[{
        Adds `values` as operands that initialise new carried values.
      }],
      "void", "appendOperands", (ins "::mlir::ValueRange":$values), [{}], [{
        $_op->insertOperands($_op->getNumOperands(), values);
      }]>,
    InterfaceMethod<[{
        Adds a block argument for the carried value with position `index`
        (among the carried values being added) to `region`, and returns it.
      }],
      "::mlir::BlockArgument", "addRegionArgument",
      (ins "::mlir::Location":$loc, "::mlir::Type":$type, "unsigned":$index,
           "::mlir::Region &":$region), [{}], [{
        return region.front().addArgument(type, loc);
      }]>
  ];
  let verify = [{
    return ::V::HLCF::verifyNonEmptyRegions($_op);
  }];
}

def ControlFlowTerminator : OpInterface<"ControlFlowTerminator"> {
  let cppNamespace = "::V::HLCF";
  let description = [{
    An operation that ends a block of a control-flow node and passes control
    to a point of its target: the nearest enclosing operation that the
    terminator accepts, not necessarily its parent.
  }];
  let methods = [
    InterfaceMethod<[{
        Whether `op`, an operation enclosing the terminator, is its target.
      }],
      "bool", "isTarget", (ins "::mlir::Operation *":$op)>,
    InterfaceMethod<[{
        Appends where control goes from the terminator; region indices and
        the exit refer to the target node. `constOperands` holds one entry
        per operand, null when the operand is not constant.
      }],
      "void", "getSuccessors",
      (ins "::llvm::ArrayRef<::mlir::Attribute>":$constOperands,
           "::llvm::SmallVectorImpl<::V::HLCF::ControlFlowSuccessor> &":$successors)>,
    InterfaceMethod<[{
        Adds `values` as operands that forward new carried values.
      }],
      "void", "appendOperands", (ins "::mlir::ValueRange":$values), [{}], [{
        $_op->insertOperands($_op->getNumOperands(), values);
      }]>
  ];
  let verify = [{
    return ::V::HLCF::verifyControlFlowTerminator($_op);
  }];
}

#endif // ZADO_INTERFACES_CONTROLFLOWINTERFACES_TD
