//===- POPAggregateOps.td - Array, union and variant operations -*- tablegen -*-===//
//
// Fixed-size arrays built, read and updated as values and addressed in
// memory; union values wrapped and unwrapped; pointers into unions and
// variants. None of them touches memory.
//
//===----------------------------------------------------------------------===//

#ifndef POP_AGGREGATE_OPS_TD
#define POP_AGGREGATE_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"

def POP_ValuesMatchElement : PredOpTrait<"value type matches array element type",
    CPred<"::V::ZADO::POP::valuesMatchArrayElement(&$_op)">>;

//===----------------------------------------------------------------------===//
// Arrays
//===----------------------------------------------------------------------===//

def POP_ArrayCreateOp : POP_Op<"array.create", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate, POP_ValuesMatchElement]> {
  let summary = "an array value of one value per element";
  let arguments = (ins Variadic<POP_AnyNonToken>:$elements);
  let results = (outs POP_KnownSizeArray:$result);
  let hasCustomAssemblyFormat = 1;
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::ValueRange":$elements), [{
      build($_builder, $_state,
            ::V::ZADO::POP::ArrayType::get(int64_t(elements.size()),
                                           elements.front().getType()),
            elements);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_ArrayRepeatOp : POP_Op<"array.repeat", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate, POP_ValuesMatchElement]> {
  let summary = "an array value that cycles through its operands";
  let arguments = (ins Variadic<POP_AnyNonToken>:$elements);
  let results = (outs POP_ArrayTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_ArrayGetOp : POP_Op<"array.get", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, POP_ValuesMatchElement]> {
  let summary = "the element at a constant position";
  let arguments = (ins ZADO_TypedIndexAttr:$index, POP_ArrayTypeConstraint:$array);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat =
      "$array `[` custom<IndexExpr>($index) `]` attr-dict `:` qualified(type($array))";
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Value":$array, "::mlir::TypedAttr":$index), [{
      $_state.addOperands(array);
      $_state.getOrAddProperties<Properties>().index = index;
      $_state.addTypes(::llvm::cast<::V::ZADO::POP::ArrayType>(array.getType())
                           .getElementType());
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_ArrayReplaceOp : POP_Op<"array.replace", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["array", "result"]>, POP_ValuesMatchElement]> {
  let summary = "an array value with one element replaced";
  let arguments = (ins ZADO_TypedIndexAttr:$index, POP_AnyNonToken:$value,
                       POP_ArrayTypeConstraint:$array);
  let results = (outs POP_ArrayTypeConstraint:$result);
  let assemblyFormat = [{
    $value `,` $array `[` custom<IndexExpr>($index) `]` attr-dict `:`
    custom<ArrayWithElement>(type($array), type($value))
  }];
  let hasFolder = 1;
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_ArrayGEPOp : POP_Op<"array.gep", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    PredOpTrait<"pointer to array element type",
        CPred<"$result.getType() == ::V::ZADO::POP::getArrayElementPointer($array.getType())">>]> {
  let summary = "the address of an element of an array in memory";
  let arguments = (ins POP_PointerToArray:$array, Index:$index);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = "$array `[` $index `]` attr-dict `:` type($array)";
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

//===----------------------------------------------------------------------===//
// Unions and variants
//===----------------------------------------------------------------------===//

def POP_UnionWrapOp : POP_Op<"union.wrap", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "a union value holding a value of one of its element types";
  let arguments = (ins POP_AnyNonToken:$input);
  let results = (outs POP_UnionTypeConstraint:$result);
  let assemblyFormat = "$input attr-dict `:` qualified(type($input)) `as` type($result)";
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$input), [{
      $_state.addOperands(input);
      $_state.addTypes(resultType);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_UnionUnwrapOp : POP_Op<"union.unwrap", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "a union value read as one of its element types";
  let arguments = (ins POP_UnionTypeConstraint:$input);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat = "$input attr-dict `:` type($input) `as` qualified(type($result))";
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$input), [{
      $_state.addOperands(input);
      $_state.addTypes(resultType);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_UnionBitcastOp : POP_Op<"union.bitcast", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "a pointer to a union as a pointer to one of its element types";
  let arguments = (ins POP_PointerToUnion:$input);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = "$input attr-dict `:` type($input) `as` type($result)";
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$input), [{
      $_state.addOperands(input);
      $_state.addTypes(resultType);
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_VariantBitcastOp : POP_Op<"variant.bitcast", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "a pointer to a variant as a pointer to one alternative";
  let arguments = (ins ZADO_TypedIndexAttr:$index, POP_PointerToVariant:$input);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = [{
    $input `,` `<` custom<IndexExpr>($index) `>` attr-dict `:` type($input) `as`
    type($result)
  }];
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_VariantDiscrGEPOp : POP_Op<"variant.discr_gep", [
    POP_Speculatable, POP_NoEffects, POP_BytecodeDelegate]> {
  let summary = "a pointer to the discriminant of a variant";
  let arguments = (ins POP_PointerToVariant:$input);
  let results = (outs POP_PointerToUnsignedScalar:$result);
  let assemblyFormat = "$input attr-dict `:` type($input) `as` type($result)";
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

#endif // POP_AGGREGATE_OPS_TD
