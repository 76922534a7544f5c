//===- POPArithOps.td - Element-wise arithmetic operations -*- tablegen -*-===//
//
// Arithmetic, shifts, minimum and maximum, fused multiply-add, comparison
// and selection on SIMD values, and the logical operations on i1. None of
// them touches memory; all infer their result type.
//
//===----------------------------------------------------------------------===//

#ifndef POP_ARITH_OPS_TD
#define POP_ARITH_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"

class POP_UnaryOp<string mnemonic, Type type, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits,
                                   [SameOperandsAndResultType, InferTypeOpInterface])> {
  let arguments = (ins type:$input);
  let results = (outs type:$result);
  let assemblyFormat = "$input attr-dict `:` qualified(type($result))";
}

class POP_BinaryOp<string mnemonic, Type operand, Type result, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits,
                                   [SameOperandsAndResultType, InferTypeOpInterface])> {
  let arguments = (ins operand:$lhs, operand:$rhs);
  let results = (outs result:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict `:` qualified(type($result))";
}

class POP_LogicalOp<string mnemonic, list<Trait> traits>
    : POP_Op<mnemonic, !listconcat(traits,
                                   [SameOperandsAndResultType, InferTypeOpInterface])> {
  let arguments = (ins I1:$lhs, I1:$rhs);
  let results = (outs I1:$result);
  let assemblyFormat = "$lhs `,` $rhs attr-dict";
  let hasFolder = 1;
}

//===----------------------------------------------------------------------===//
// Unary
//===----------------------------------------------------------------------===//

def POP_AbsOp : POP_UnaryOp<"abs", POP_AnyNumeric, [
    POP_NoEffects, POP_UnifiedFolding, POP_InterpreterDelegate, POP_Speculatable]> {
  let summary = "absolute value of each lane";
  let extraClassDeclaration = POP_UnifiedFoldDecl;
}

def POP_CeilOp : POP_UnaryOp<"ceil", POP_AnyNumeric, [POP_Speculatable, POP_NoEffects]> {
  let summary = "each float lane rounded up to an integral value";
  let hasFolder = 1;
}

def POP_FloorOp : POP_UnaryOp<"floor", POP_AnyNumeric, [POP_Speculatable, POP_NoEffects]> {
  let summary = "each float lane rounded down to an integral value";
  let hasFolder = 1;
}

def POP_NegOp : POP_UnaryOp<"neg", POP_Arith, [POP_Speculatable, POP_NoEffects]> {
  let summary = "negation of each lane";
  let hasFolder = 1;
}

def POP_RoundOp : POP_UnaryOp<"round", POP_AnyNumeric, [
    POP_NoEffects, POP_InterpreterDelegate, POP_Speculatable]> {
  let summary = "each float lane rounded to the nearest integral value, ties to even";
  let hasFolder = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_TruncOp : POP_UnaryOp<"trunc", POP_AnyNumeric, [POP_Speculatable, POP_NoEffects]> {
  let summary = "each float lane rounded toward zero to an integral value";
  let hasFolder = 1;
}

//===----------------------------------------------------------------------===//
// Binary
//===----------------------------------------------------------------------===//

def POP_AddOp : POP_BinaryOp<"add", POP_Arith, POP_Arith, [
    Commutative, POP_Speculatable, POP_NoEffects, ZADO_ComputeOpInterface]> {
  let summary = "wrapping or floating-point sum of each lane pair";
  let hasFolder = 1;
  let extraClassDeclaration = POP_ComputeKindDecl<"Addition">.decl;
}

def POP_SubOp : POP_BinaryOp<"sub", POP_Arith, POP_Arith, [
    POP_Speculatable, POP_NoEffects, ZADO_ComputeOpInterface]> {
  let summary = "wrapping or floating-point difference of each lane pair";
  let hasFolder = 1;
  let extraClassDeclaration = POP_ComputeKindDecl<"Addition">.decl;
}

def POP_MulOp : POP_BinaryOp<"mul", POP_Arith, POP_Arith, [
    Commutative, POP_Speculatable, POP_NoEffects, ZADO_ComputeOpInterface]> {
  let summary = "wrapping or floating-point product of each lane pair";
  let arguments = (ins POP_Arith:$lhs, POP_Arith:$rhs,
                       DefaultValuedAttr<POP_FastmathFlagsAttrConstraint,
                           "::V::ZADO::POP::FastmathFlags::contract">:$fastmathFlags);
  let hasFolder = 1;
  let extraClassDeclaration = POP_ComputeKindDecl<"Multiplication">.decl;
}

def POP_DivOp : POP_BinaryOp<"div", POP_Arith, POP_Arith, [
    POP_NoEffects, POP_UnifiedFolding, POP_InterpreterDelegate,
    ZADO_ComputeOpInterface]> {
  let summary = "quotient of each lane pair, truncated for integers";
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration =
      POP_UnifiedFoldDecl # POP_ComputeKindDecl<"Division">.decl;
}

def POP_FloorDivOp : POP_BinaryOp<"floordiv", POP_Arith, POP_Arith, [
    POP_NoEffects, POP_UnifiedFolding, POP_InterpreterDelegate,
    ZADO_ComputeOpInterface]> {
  let summary = "quotient of each lane pair, rounded toward negative infinity";
  let extraClassDeclaration =
      POP_UnifiedFoldDecl # POP_ComputeKindDecl<"Division">.decl;
}

def POP_RemOp : POP_BinaryOp<"rem", POP_Arith, POP_Arith, [
    POP_NoEffects, POP_InterpreterDelegate, ZADO_ComputeOpInterface]> {
  let summary = "remainder of the truncating division of each lane pair";
  let hasFolder = 1;
  let extraClassDeclaration = POP_ComputeKindDecl<"Division">.decl # [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_RazOp : POP_BinaryOp<"raz", POP_AnyNumeric, POP_AnyNumeric, [
    Commutative, POP_Speculatable, POP_NoEffects]> {
  let summary = "larger of each lane pair; NaN wins";
  let hasFolder = 1;
}

def POP_MinOp : POP_BinaryOp<"min", POP_AnyNumeric, POP_AnyNumeric, [
    Commutative, POP_Speculatable, POP_NoEffects]> {
  let summary = "smaller of each lane pair; NaN wins";
  let hasFolder = 1;
}

def POP_ShlOp : POP_BinaryOp<"shl", POP_Integral, POP_Arith, [
    POP_Speculatable, POP_NoEffects, POP_UnifiedFolding, POP_InterpreterDelegate]> {
  let summary = "each lane shifted left";
  let extraClassDeclaration = POP_UnifiedFoldDecl;
}

def POP_ShrOp : POP_BinaryOp<"shr", POP_Integral, POP_Arith, [
    POP_Speculatable, POP_NoEffects, POP_UnifiedFolding, POP_InterpreterDelegate]> {
  let summary = "each lane shifted right: arithmetic for signed lanes";
  let extraClassDeclaration = POP_UnifiedFoldDecl;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$lhs,
                   "::mlir::Value":$rhs), [{
      $_state.addOperands({lhs, rhs});
      $_state.addTypes(resultType);
    }]>,
  ];
}

def POP_FMAOp : POP_Op<"fma", [
    ZADO_ComputeOpInterface, POP_Speculatable, POP_NoEffects,
    SameOperandsAndResultType, InferTypeOpInterface]> {
  let summary = "fused a * b + c of each lane triple";
  let arguments = (ins POP_Arith:$a, POP_Arith:$b, POP_Arith:$c,
                       DefaultValuedAttr<POP_FastmathFlagsAttrConstraint,
                           "::V::ZADO::POP::FastmathFlags::none">:$fastmathFlags);
  let results = (outs POP_Arith:$result);
  let assemblyFormat = "$a `,` $b `,` $c attr-dict `:` qualified(type($result))";
  let hasFolder = 1;
  let extraClassDeclaration = POP_ComputeKindDecl<"MultiplyAdd">.decl;
}

//===----------------------------------------------------------------------===//
// Logical operations on i1
//===----------------------------------------------------------------------===//

def POP_AndOp : POP_LogicalOp<"and", [
    Idempotent, POP_Speculatable, POP_NoEffects, Commutative]> {
  let summary = "logical and";
}
def POP_OrOp : POP_LogicalOp<"or", [
    Idempotent, POP_Speculatable, POP_NoEffects, Commutative]> {
  let summary = "logical or";
}
def POP_XOrOp : POP_LogicalOp<"xor", [POP_Speculatable, POP_NoEffects, Commutative]> {
  let summary = "logical exclusive or";
}

//===----------------------------------------------------------------------===//
// Comparison and selection
//===----------------------------------------------------------------------===//

def POP_CmpOp : POP_Op<"cmp", [
    POP_Speculatable, POP_NoEffects, SameTypeOperands,
    DeclareOpInterfaceMethods<InferTypeOpInterface>, InferTypeOpAdaptor,
    POP_UnifiedFolding, POP_InterpreterDelegate, ZADO_ComputeOpInterface]> {
  let summary = "lane-wise comparison, giving one bool lane per lane pair";
  let arguments = (ins POP_CmpPredicateAttr:$pred, POP_AnyNumeric:$lhs,
                       POP_AnyNumeric:$rhs);
  let results = (outs POP_BoolSIMD:$result);
  let assemblyFormat =
      "custom<Predicate>($pred) `(` $lhs `,` $rhs `)` attr-dict `:` type($lhs)";
  let extraClassDeclaration =
      POP_UnifiedFoldDecl # POP_ComputeKindDecl<"Comparison">.decl;
  let builders = [
    OpBuilder<(ins "::V::ZADO::CmpPredicate":$pred, "::mlir::Value":$lhs,
                   "::mlir::Value":$rhs), [{
      build($_builder, $_state,
            ::V::ZADO::CmpPredicateAttr::get($_builder.getContext(), pred), lhs, rhs);
    }]>,
  ];
}

def POP_SelectOp : POP_Op<"select", [
    POP_Speculatable, POP_NoEffects,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["trueValue", "falseValue", "result"]>]> {
  let summary = "one of two values, chosen by a scalar bool";
  let arguments = (ins POP_BoolScalar:$condition, POP_AnyNonToken:$trueValue,
                       POP_AnyNonToken:$falseValue);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat =
      "$condition `,` $trueValue `,` $falseValue attr-dict `:` type($result)";
  let hasFolder = 1;
  let hasCanonicalizer = 1;
}

#endif // POP_ARITH_OPS_TD
