//===- POPCastOps.td - Casts and pointer operations ---------*- tablegen -*-===//
//
// Conversions between SIMD DTypes and to and from builtin MLIR values and
// DType codes, bit reinterpretations, and the pointer operations that do not
// touch memory. None of them has a memory effect.
//
//===----------------------------------------------------------------------===//

#ifndef POP_CAST_OPS_TD
#define POP_CAST_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"
include "mlir/Interfaces/CastInterfaces.td"

def POP_DTypeTypeConstraint
    : Type<CPred<"::llvm::isa<::V::ZADO::DTypeType>($_self)">, "8-bit integer DType type",
           "::V::ZADO::DTypeType">,
      BuildableType<"::V::ZADO::DTypeType::get($_builder.getContext())">;

def POP_PointerLike : Type<CPred<"::V::ZADO::POP::isPointerLike($_self)">,
    "Type specified by a parameter expression (type domain) or parameterized "
    "pointer type or ZADO GeneratorType wrapping a FuncType">;

def POP_CastOp : POP_Op<"cast", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<CastOpInterface>]> {
  let summary = "lane-wise conversion to another DType";
  let arguments = (ins POP_Castable:$input, UnitAttr:$fast);
  let results = (outs POP_Castable:$result);
  let assemblyFormat = [{
    (`fast` $fast^)? $input attr-dict `:` qualified(type($input)) `to`
    qualified(type($result))
  }];
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_BitcastOp : POP_Op<"bitcast", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "the bits of a SIMD value as another SIMD type";
  let arguments = (ins POP_Bitcastable:$input);
  let results = (outs POP_Bitcastable:$result);
  let assemblyFormat =
      "$input attr-dict `:` qualified(type($input)) `to` qualified(type($result))";
  let hasFolder = 1;
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_CastToBuiltinOp : POP_Op<"cast_to_builtin", [POP_Speculatable, POP_NoEffects]> {
  let summary = "a SIMD value as a builtin MLIR value";
  let arguments = (ins POP_AnySIMD:$input);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat =
      "$input attr-dict `:` qualified(type($input)) `to` qualified(type($result))";
  let hasFolder = 1;
  let hasVerifier = 1;
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$input), [{
      $_state.addOperands(input);
      $_state.addTypes(resultType);
    }]>,
  ];
}

def POP_CastFromBuiltinOp : POP_Op<"cast_from_builtin", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate]> {
  let summary = "a builtin MLIR value as a SIMD value";
  let arguments = (ins POP_AnyNonToken:$input);
  let results = (outs POP_AnySIMD:$result);
  let assemblyFormat =
      "$input attr-dict `:` qualified(type($input)) `to` qualified(type($result))";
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

def POP_DTypeToUI8 : POP_Op<"dtype.to_ui8", [
    POP_Speculatable, POP_NoEffects, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the one-byte code of a DType";
  let arguments = (ins POP_DTypeTypeConstraint:$input);
  let results = (outs UI8:$result);
  let assemblyFormat = "$input attr-dict";
  let hasFolder = 1;
}

def POP_DTypeFromUI8 : POP_Op<"dtype.from_ui8", [
    POP_Speculatable, POP_NoEffects, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the DType of a one-byte code";
  let arguments = (ins UI8:$input);
  let results = (outs POP_DTypeTypeConstraint:$result);
  let assemblyFormat = "$input attr-dict";
  let hasFolder = 1;
}

def POP_PointerBitcastOp : POP_Op<"pointer.bitcast", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<CastOpInterface>]> {
  let summary = "a pointer as a pointer of another type";
  let arguments = (ins POP_PointerLike:$input);
  let results = (outs POP_PointerLike:$result);
  let assemblyFormat =
      "$input attr-dict `:` qualified(type($input)) `to` qualified(type($result))";
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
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

def POP_PointerToIndexOp : POP_Op<"pointer_to_index", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<CastOpInterface>]> {
  let summary = "the address a pointer holds";
  let arguments = (ins POP_AnyPointer:$input);
  let results = (outs Index:$result);
  let assemblyFormat = "$input attr-dict `:` type($input)";
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_NoAliasPointerCastOp : POP_Op<"noalias_pointer_cast", [
    POP_Speculatable, POP_NoEffects, DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["in", "out"]>]> {
  let summary = "a pointer that aliases no other pointer";
  let arguments = (ins POP_AnyPointer:$in);
  let results = (outs POP_AnyPointer:$out);
  let assemblyFormat = "$in attr-dict `:` type($in)";
}

def POP_OffsetOp : POP_Op<"offset", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    AllTypesMatch<["result", "ptr"]>]> {
  let summary = "the address a number of elements past a pointer";
  let arguments = (ins POP_AnyPointer:$ptr, Index:$index);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = "$ptr `[` $index `]` attr-dict `:` qualified(type($ptr))";
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

#endif // POP_CAST_OPS_TD
