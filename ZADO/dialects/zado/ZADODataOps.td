//===- ZADODataOps.td - Struct, variant and body operations -*- tablegen -*-===//
//
// The operations on struct values and pointers to struct fields, on
// variants, the re-typing of a value, the terminators of function bodies and
// the source location of a call level.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DATA_OPS_TD
#define ZADO_DATA_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/ControlFlowInterfaces.td"
include "mlir/Interfaces/ControlFlowInterfaces.td"
include "mlir/Interfaces/InferTypeOpInterface.td"

//===----------------------------------------------------------------------===//
// Struct values
//===----------------------------------------------------------------------===//

def ZADO_StructCreateOp : ZADO_Op<"struct.create", [
    Pure, ZADO_InterpreterDelegate,
    PredOpTrait<"operand types match struct element types",
                CPred<"::V::ZADO::detail::elementsMatchStruct($_op)">>]> {
  let summary = "a struct value of its element values";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$elements);
  let results = (outs ZADO_StructTypeConstraint:$result);
  let assemblyFormat = [{
    `(` $elements `)` attr-dict `:` custom<StructOfElements>(type($result),
                                                             type($elements))
  }];
  let hasFolder = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::ValueRange":$elements), [{
      $_state.addOperands(elements);
      $_state.addTypes(resultType);
    }]>,
  ];
}

def ZADO_StructExtractOp : ZADO_Op<"struct.extract", [
    Pure, ZADO_InterpreterDelegate, InferTypeOpAdaptor]> {
  let summary = "one element of a struct value";
  let arguments = (ins ZADO_StructTypeConstraint:$container,
                       ZADO_TypedIndexAttr:$index);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = [{
    $container `[` custom<IndexParamExpr>($index) `]` attr-dict `:`
    type($container)
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$container,
                   "::mlir::TypedAttr":$index), [{
      $_state.addOperands(container);
      $_state.getOrAddProperties<Properties>().index = index;
      $_state.addTypes(resultType);
    }]>,
    OpBuilder<(ins "::mlir::Value":$container, "::mlir::TypedAttr":$index)>,
  ];
}

def ZADO_StructReplaceOp : ZADO_Op<"struct.replace", [
    Pure, ZADO_InterpreterDelegate,
    AllTypesMatch<["container", "result"]>]> {
  let summary = "a struct value with one element replaced";
  let arguments = (ins ZADO_AnyNonTokenType:$value,
                       ZADO_StructTypeConstraint:$container, IndexAttr:$index);
  let results = (outs ZADO_StructTypeConstraint:$result);
  let assemblyFormat = [{
    $value `,` $container `[` $index `]` attr-dict `:`
    custom<ReplacedStruct>(type($container), type($value), ref($index))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$value, "::mlir::Value":$container,
                   "uint64_t":$index)>,
  ];
}

def ZADO_StructGEPOp : ZADO_Op<"struct.gep", [
    Pure, ZADO_InterpreterDelegate]> {
  let summary = "the address of one field of the struct a pointer points to";
  let arguments = (ins ZADO_PointerTypeConstraint:$pointer,
                       ZADO_TypedIndexAttr:$index);
  let results = (outs ZADO_PointerTypeConstraint:$result);
  let assemblyFormat = [{
    $pointer `[` custom<IndexParamExpr>($index) `]` attr-dict `:`
    custom<FieldPointerTypes>(type($pointer), type($result), ref($index))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$pointer, "uint64_t":$index)>,
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$pointer,
                   "::mlir::TypedAttr":$index), [{
      $_state.addOperands(pointer);
      $_state.getOrAddProperties<Properties>().index = index;
      $_state.addTypes(resultType);
    }]>,
  ];
}

def ZADO_StructLoadIndirectOp : ZADO_Op<"struct.load_indirect", [
    Pure, ZADO_InterpreterDelegate, InferTypeOpAdaptor]> {
  let summary = "the struct of the values a struct of pointers points to";
  let arguments = (ins ZADO_StructTypeConstraint:$container);
  let results = (outs ZADO_StructTypeConstraint:$result);
  let assemblyFormat = "$container attr-dict `:` type($container)";
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

def ZADO_VariantCreateOp : ZADO_Op<"variant.create", [
    Pure, ZADO_InterpreterDelegate]> {
  let summary = "a variant holding one alternative";
  let arguments = (ins ZADO_AnyNonTokenType:$input, IndexAttr:$index);
  let results = (outs ZADO_VariantTypeConstraint:$result);
  // The directive prints nothing: the blank written before it ends the text,
  // as the printed form has always ended.
  let assemblyFormat = [{
    $input `,` $index attr-dict `:` type($result)
    custom<VariantAlternative>(type($input), ref(type($result)), ref($index))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$input,
                   "uint32_t":$index)>,
  ];
  let extraClassDeclaration = [{
    /// The alternative's number, sign-extended.
    int64_t getIndexValue() { return getIndex().getSExtValue(); }
  }];
}

def ZADO_VariantGetOp : ZADO_Op<"variant.get", [
    Pure, ZADO_InterpreterDelegate, InferTypeOpAdaptor]> {
  let summary = "the value of one alternative of a variant";
  let arguments = (ins ZADO_VariantTypeConstraint:$input, IndexAttr:$index);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = "$input `,` $index attr-dict `:` type($input)";
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$input, "uint32_t":$index)>,
  ];
  let extraClassDeclaration = [{
    int64_t getIndexValue() { return getIndex().getSExtValue(); }
  }];
}

def ZADO_VariantIsOp : ZADO_Op<"variant.is", [
    Pure, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "whether a variant holds one alternative";
  let arguments = (ins ZADO_VariantTypeConstraint:$input, IndexAttr:$index);
  let results = (outs ZADO_ScalarBoolType:$result);
  let assemblyFormat = "$input `,` $index attr-dict `:` type($input)";
  let hasVerifier = 1;
  let hasFolder = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$input, "uint32_t":$index)>,
  ];
  let extraClassDeclaration = [{
    int64_t getIndexValue() { return getIndex().getSExtValue(); }
  }];
}

//===----------------------------------------------------------------------===//
// Rebinding, returns and unreachable ends
//===----------------------------------------------------------------------===//

def ZADO_RebindOp : ZADO_Op<"rebind", [Pure, ZADO_InterpreterDelegate]> {
  let summary = "a value presented under another type";
  let arguments = (ins ZADO_AnyNonTokenType:$input);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = [{
    $input attr-dict `:` type($input) `to` type($result)
  }];
  let hasFolder = 1;
}

def ZADO_ReturnOp : ZADO_Op<"return", [
    Terminator, ReturnLike, ZADO_InterpreterDelegate,
    DeclareOpInterfaceMethods<ControlFlowTerminator, ["getSuccessors"]>]> {
  let summary = "returns the results of the enclosing function";
  let arguments = (ins Variadic<ZADO_AnyNonTokenType>:$operands);
  let assemblyFormat = "attr-dict ($operands^ `:` type($operands))?";
  let hasVerifier = 1;
  let builders = [OpBuilder<(ins), [{
    build($_builder, $_state, ::mlir::ValueRange());
  }]>];
}

def ZADO_UnreachableOp : ZADO_Op<"unreachable", [
    Terminator,
    DeclareOpInterfaceMethods<ControlFlowTerminator, ["getSuccessors"]>]> {
  let summary = "the end of a block that control never reaches";
  let arguments = (ins OptionalAttr<BoolAttr>:$isAfterUnreachableCall);
  let hasCustomAssemblyFormat = 1;
  let builders = [
    OpBuilder<(ins "bool":$isAfterUnreachableCall), [{
      $_state.getOrAddProperties<Properties>().isAfterUnreachableCall =
          $_builder.getBoolAttr(isAfterUnreachableCall);
    }]>,
  ];
}

//===----------------------------------------------------------------------===//
// Source locations
//===----------------------------------------------------------------------===//

def ZADO_SourceLocOp : ZADO_Op<"source_loc", [
    Pure, ZADO_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "the source location of a call level";
  let arguments = (ins ZADO_TypedIndexAttr:$inlineCount);
  let results = (outs Index:$line, Index:$col,
                      ZADO_StringTypeConstraint:$fileName);
  let assemblyFormat = "`[` custom<IndexParamExpr>($inlineCount) `]` attr-dict";
  let hasFolder = 1;
}

#endif // ZADO_DATA_OPS_TD
