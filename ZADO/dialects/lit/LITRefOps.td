//===- LITRefOps.td - References and reference packs ------*- tablegen -*-===//
//
// Loads, stores and narrowing through references, conversions between
// references and untracked zado pointers, packs of references, and the
// operations that move whole values between memory and SSA values. A
// reference's element type decides what flows through it, so most result
// and operand types follow from one written type.
//
//===----------------------------------------------------------------------===//

#ifndef LIT_REF_OPS_TD
#define LIT_REF_OPS_TD

include "ZADO/dialects/lit/LITOpBase.td"
include "mlir/Interfaces/SideEffectInterfaces.td"
include "mlir/IR/SymbolInterfaces.td"

class LIT_RefElementType<string ref, string value>
    : TypesMatchWith<"reference element type", ref, value,
                     "::llvm::cast<::V::ZADO::LIT::RefType>($_self).getElementType()">;
class LIT_RefAsPointer<string ref, string pointer>
    : TypesMatchWith<"reference as pointer type", ref, pointer,
                     "::llvm::cast<::V::ZADO::LIT::RefType>($_self).getPointerType()">;

// A pointer may spell its element type with other sugar than the reference
// made from it (a compile-time call remembered beside its folded value on
// one side only, an alias), so the two are compared as the types they stand
// for.
class LIT_RefAsPointerUpToSugar<string ref, string pointer>
    : TypesMatchWith<"reference as pointer type", ref, pointer,
                     "::llvm::cast<::V::ZADO::LIT::RefType>($_self).getPointerType()",
                     "::V::ZADO::isSameTypeIgnoringSugar">;

def LIT_TypedIndexAttr : ZADO_TypedAttrOf<Index>;

//===----------------------------------------------------------------------===//
// Access
//===----------------------------------------------------------------------===//

def LIT_RefLoadOp : LIT_Op<"ref.load", [
    LIT_RefElementType<"ref", "result">, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the value behind a reference";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = "$ref attr-dict `:` type($ref)";
}

def LIT_RefStoreOp : LIT_Op<"ref.store", [LIT_RefElementType<"dest", "value">]> {
  let summary = "writes a value through a reference";
  let arguments = (ins ZADO_AnyNonTokenType:$value, LIT_RefTypeConstraint:$dest);
  let assemblyFormat = "$value `,` $dest attr-dict `:` type($dest)";
}

def LIT_RefImmutOp : LIT_Op<"ref.immut", [
    TypesMatchWith<"reference as pointer type", "ref", "result",
                   "::llvm::cast<::V::ZADO::LIT::RefType>($_self).withMutability(false)">,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the same reference, read-only";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat = "$ref `:` type($ref) attr-dict";
  let hasFolder = 1;
}

def LIT_RefStructGEROp : LIT_Op<"ref.struct.ger", [
    Pure, DeclareOpInterfaceMethods<SymbolUserOpInterface>,
    ZADO_InterpreterDelegate]> {
  let summary = "a reference to one field of a referenced struct";
  let arguments = (ins LIT_RefTypeConstraint:$container,
                       OptionalAttr<StrAttr>:$field,
                       OptionalAttr<LIT_TypedIndexAttr>:$index);
  let results = (outs LIT_RefTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let hasCanonicalizer = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    // The field form for the field's declaration, a lit.struct.field.
    OpBuilder<(ins "::mlir::Value":$container, "::mlir::Operation *":$fieldDecl)>,
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$container,
                   "::mlir::TypedAttr":$index)>,
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::Value":$container,
                   "::mlir::StringAttr":$field)>
  ];
}

//===----------------------------------------------------------------------===//
// Conversions to and from zado pointers
//===----------------------------------------------------------------------===//

def LIT_RefToPointerOp : LIT_Op<"ref.to_pointer", [
    LIT_RefAsPointer<"ref", "result">, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the untracked pointer of a reference";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs ZADO_PointerTypeConstraint:$result);
  let assemblyFormat = "$ref `:` type($ref) attr-dict";
}

def LIT_RefFromPointerOp : LIT_Op<"ref.from_pointer", [
    LIT_RefAsPointerUpToSugar<"ref", "pointer">]> {
  let summary = "the memory of a pointer as a reference of a given origin";
  let arguments = (ins ZADO_PointerTypeConstraint:$pointer,
                       UnitAttr:$startUninit, UnitAttr:$endUninit);
  let results = (outs LIT_RefTypeConstraint:$ref);
  let assemblyFormat = [{
    $pointer (`start_uninit` $startUninit^)? (`end_uninit` $endUninit^)?
    `:` type($ref) `` custom<PointerOfRef>(type($pointer), ref(type($ref)))
    attr-dict
  }];
  let builders = [
    OpBuilder<(ins "::mlir::Value":$pointer, "::mlir::TypedAttr":$origin,
                   "bool":$startUninit, "bool":$endUninit)>
  ];
}

def LIT_RefFromPointerREPLOp : LIT_Op<"ref.from_pointer.repl", [
    LIT_RefAsPointer<"ref", "pointer">]> {
  let summary = "the memory of a named interactive-session value";
  let arguments = (ins ZADO_PointerTypeConstraint:$pointer, StrAttr:$name);
  let results = (outs LIT_RefTypeConstraint:$ref);
  let assemblyFormat = "$pointer `:` type($ref) attr-dict";
}

def LIT_RefToZadoPtrOp : LIT_Op<"ref.to_zado_ptr", [Pure]> {
  let summary = "a pointer in the same address space as a reference";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs ZADO_PointerTypeConstraint:$result);
  let assemblyFormat = "$ref attr-dict `:` type($ref) `->` type($result)";
  let hasVerifier = 1;
}

def LIT_RefFromZadoPtrOp : LIT_Op<"ref.from_zado_ptr", [Pure]> {
  let summary = "a reference in the same address space as a pointer";
  let arguments = (ins ZADO_PointerTypeConstraint:$pointer);
  let results = (outs LIT_RefTypeConstraint:$result);
  let assemblyFormat = "$pointer attr-dict `:` type($pointer) `->` type($result)";
  let hasVerifier = 1;
}

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

def LIT_RefPackCreateOp : LIT_Op<"ref.pack.create", [Pure]> {
  let summary = "a pack of references";
  let arguments = (ins Variadic<LIT_RefTypeConstraint>:$refs);
  let results = (outs LIT_RefPackTypeConstraint:$result);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

def LIT_RefPackExtractOp : LIT_Op<"ref.pack.extract", [
    Pure, InferTypeOpAdaptor]> {
  let summary = "one reference of a pack";
  let arguments = (ins LIT_RefPackTypeConstraint:$pack,
                       LIT_TypedIndexAttr:$index);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = [{
    $pack `[` custom<IndexParamExpr>($index) `]` attr-dict `:` type($pack)
  }];
}

def LIT_RefPackFromPointerPackOp : LIT_Op<"ref.pack.from_pointer_pack", [Pure]> {
  let summary = "a pack of references over a struct of pointers";
  let arguments = (ins ZADO_StructTypeConstraint:$pointers);
  let results = (outs LIT_RefPackTypeConstraint:$result);
  let assemblyFormat = "$pointers attr-dict `:` type($pointers) `->` type($result)";
}

//===----------------------------------------------------------------------===//
// Value movement
//===----------------------------------------------------------------------===//

def LIT_LoadConsumeOp : LIT_Op<"load.consume", [
    LIT_RefElementType<"ref", "result">, DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "the value behind a reference, which it consumes";
  let arguments = (ins LIT_RefTypeConstraint:$ref);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = "$ref attr-dict `:` qualified(type($ref))";
}

def LIT_MaterializeIntoOp : LIT_Op<"materialize_into", [
    PredOpTrait<"reference element type",
      CPred<"$value.getType() == ::llvm::cast<::V::ZADO::LIT::RefType>($dest.getType()).getElementType()">>]> {
  let summary = "writes a compile-time value through a reference";
  let arguments = (ins LIT_RefTypeConstraint:$dest, ZADO_TypedAttrConstraint:$value);
  let assemblyFormat = "$dest `[` $value `]` attr-dict `:` type($dest)";
}

def LIT_MemcpyOp : LIT_Op<"memcpy", [
    AllMatchSameOperatorTrait<["src", "dst"],
      "::llvm::cast<::V::ZADO::LIT::RefType>($_self.getType()).getElementType()",
      "element types">]> {
  let summary = "copies the value behind one reference into another";
  let arguments = (ins LIT_RefTypeConstraint:$src, LIT_RefTypeConstraint:$dst);
  let assemblyFormat = "$src `,` $dst attr-dict `:` type($src) `->` type($dst)";
}

#endif // LIT_REF_OPS_TD
