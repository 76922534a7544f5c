//===- POPVectorOps.td - SIMD vector operations -------------*- tablegen -*-===//
//
// Operations on whole SIMD values: bitwise operations, lane extraction and
// insertion, reductions, lane-wise selection, shuffles and splats. None of
// them touches memory.
//
//===----------------------------------------------------------------------===//

#ifndef POP_VECTOR_OPS_TD
#define POP_VECTOR_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"

// `type` is the one-lane SIMD type of the DType of `simd`'s type.
class POP_ScalarOfDType<string type, string simd, string description>
    : PredOpTrait<description,
          CPred<"$" # type # ".getType() == ::V::ZADO::POP::getScalarOf($" # simd #
                ".getType())">>;

class POP_BitwiseOp<string mnemonic, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits, [POP_Speculatable, POP_NoEffects,
        Commutative, SameOperandsAndResultType, InferTypeOpInterface])> {
  let arguments = (ins POP_AnyNumeric:$lhs, POP_AnyNumeric:$rhs);
  let results = (outs POP_AnyNumeric:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` type($result)";
  let hasFolder = 1;
}

def POP_SIMDAndOp : POP_BitwiseOp<"simd.and", [Idempotent]> {
  let summary = "lane-wise and";
}
def POP_SIMDOrOp : POP_BitwiseOp<"simd.or", [Idempotent]> {
  let summary = "lane-wise or";
}
def POP_SIMDXOrOp : POP_BitwiseOp<"simd.xor", []> {
  let summary = "lane-wise exclusive or";
}

def POP_SIMDExtractElementOp : POP_Op<"simd.extractelement", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    POP_ScalarOfDType<"result", "vector",
                      "result type matches dtype of the vector operand">]> {
  let summary = "the lane at a dynamic position, as a one-lane value";
  let arguments = (ins POP_AnySIMD:$vector, Index:$index);
  let results = (outs POP_AnyScalar:$result);
  let assemblyFormat = "$vector `[` $index `]` attr-dict `:` qualified(type($vector))";
  let hasFolder = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_SIMDInsertElementOp : POP_Op<"simd.insertelement", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    POP_ScalarOfDType<"value", "vector",
                      "value type matches dtype of the vector operand">,
    AllTypesMatch<["result", "vector"]>]> {
  let summary = "a vector with the lane at a dynamic position replaced";
  let arguments = (ins POP_AnySIMD:$vector, POP_AnyScalar:$value, Index:$index);
  let results = (outs POP_AnySIMD:$result);
  let assemblyFormat = [{
    $value `,` $vector `[` $index `]` attr-dict `:`
    custom<TypeWithScalar>(type($vector), type($value))
  }];
  let hasFolder = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

class POP_ReduceOp<string mnemonic> : POP_Op<mnemonic, [
    POP_Speculatable, POP_NoEffects,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    POP_ScalarOfDType<"result", "vector",
                      "result type matches dtype of the vector operand">]> {
  let arguments = (ins POP_AnySIMD:$vector);
  let results = (outs POP_AnyScalar:$result);
  let assemblyFormat = "$vector attr-dict `:` qualified(type($vector))";
  let hasFolder = 1;
}

def POP_SIMDReduceAndOp : POP_ReduceOp<"simd.reduce_and"> {
  let summary = "the and of all lanes";
}
def POP_SIMDReduceOrOp : POP_ReduceOp<"simd.reduce_or"> {
  let summary = "the or of all lanes";
}

def POP_SIMDSelectOp : POP_Op<"simd.select", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["trueValue", "falseValue", "result"]>,
    PredOpTrait<"bool of same branch type",
        CPred<"$condition.getType() == ::V::ZADO::POP::getBoolOfSameSize($result.getType())">>]> {
  let summary = "lane-wise choice between two values under a bool condition";
  let arguments = (ins POP_BoolSIMD:$condition, POP_AnySIMD:$trueValue,
                       POP_AnySIMD:$falseValue);
  let results = (outs POP_AnySIMD:$result);
  let assemblyFormat = [{
    $condition `,` $trueValue `,` $falseValue attr-dict `:` type($trueValue)
    `` custom<ConditionType>(type($condition), ref(type($trueValue)))
  }];
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_SIMDShuffleOp : POP_Op<"simd.shuffle", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    AllTypesMatch<["lhs", "rhs"]>]> {
  let summary = "lanes of two values, picked by a constant mask";
  let arguments = (ins POP_TypedArrayAttr:$mask, POP_AnySIMD:$lhs, POP_AnySIMD:$rhs);
  let results = (outs POP_AnySIMD:$result);
  let assemblyFormat = [{
    type($lhs) $lhs `,` $rhs `->` type($result) custom<Mask>($mask) attr-dict
  }];
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_SIMDSplatOp : POP_Op<"simd.splat", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    POP_ScalarOfDType<"scalar", "result",
                      "scalar type matches dtype of the result operand">]> {
  let summary = "a value whose every lane is a one-lane operand";
  let arguments = (ins POP_AnyScalar:$scalar);
  let results = (outs POP_AnySIMD:$result);
  let assemblyFormat = [{
    $scalar attr-dict `:` custom<TypeWithScalar>(type($result), type($scalar))
  }];
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

#endif // POP_VECTOR_OPS_TD
