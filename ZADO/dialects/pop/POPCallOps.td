//===- POPCallOps.td - External calls, intrinsics and inline assembly -*- tablegen -*-===//
//
// The operations by which primitive code leaves the dialect: a call of an
// external C function, a call of an LLVM intrinsic, and target assembly.
//
//===----------------------------------------------------------------------===//

#ifndef POP_CALL_OPS_TD
#define POP_CALL_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"
include "mlir/IR/SymbolInterfaces.td"

def POP_DictArrayAttr : Attr<CPred<"::V::ZADO::POP::isDictionaryArray($_self)">,
    "Array of dictionary attributes"> {
  let storageType = "::mlir::ArrayAttr";
  let returnType = "::mlir::ArrayAttr";
  let convertFromStorage = "$_self";
}

def POP_ExternalCallOp : POP_Op<"external_call", [
    DeclareOpInterfaceMethods<SymbolUserOpInterface>, POP_InterpreterDelegate]> {
  let summary = "a call of an external C function";
  let arguments = (ins Variadic<POP_AnyNonToken>:$args,
                       ZADO_TypedStringAttr:$func,
                       OptionalAttr<TypeAttrOf<FunctionType>>:$fnType,
                       OptionalAttr<ArrayAttr>:$funcAttrs,
                       OptionalAttr<POP_DictArrayAttr>:$argAttrs,
                       OptionalAttr<DictionaryAttr>:$resAttrs,
                       OptionalAttr<AnyAttr>:$memory);
  let results = (outs Optional<POP_AnyNonToken>:$result);
  let assemblyFormat = [{
    custom<ExternalCallee>($func) `(` $args `)` ($fnType^)? attr-dict-with-keyword `:`
    functional-type($args, results)
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_CallLLVMIntrinsicOp : POP_Op<"call_llvm_intrinsic", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    DeclareOpInterfaceMethods<ConditionallySpeculatable>, POP_InterpreterDelegate]> {
  let summary = "a call of an LLVM intrinsic";
  let arguments = (ins Variadic<POP_AnyNonToken>:$args,
                       ZADO_TypedStringAttr:$intrin,
                       DefaultValuedAttr<POP_FastmathFlagsAttrConstraint,
                           "::V::ZADO::POP::FastmathFlags::none">:$fastmathFlags,
                       OptionalAttr<ZADO_TypedI1Attr>:$hasSideEffects);
  let results = (outs Optional<POP_AnyNonToken>:$result);
  let assemblyFormat = [{
    (`side_effecting` `<` custom<FlagExpr>($hasSideEffects)^ `>`)?
    custom<StringExpr>($intrin) `,` `(` $args `)` attr-dict `:`
    functional-type($args, results)
  }];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_InlineAsmOp : POP_Op<"inline_asm"> {
  let summary = "target assembly text";
  let arguments = (ins Variadic<POP_AnyNonToken>:$args,
                       ZADO_TypedStringAttr:$assembly,
                       ZADO_TypedStringAttr:$constraints,
                       OptionalAttr<ZADO_TypedI1Attr>:$hasSideEffects,
                       OptionalAttr<ZADO_TypedI1Attr>:$isStackAligned,
                       OptionalAttr<ArrayAttr>:$operandAttrs);
  let results = (outs Variadic<POP_AnyNonToken>:$results);
  let assemblyFormat = [{
    (`side_effecting` `<` custom<FlagExpr>($hasSideEffects)^ `>`)?
    (`stack_aligned` `<` custom<FlagExpr>($isStackAligned)^ `>`)?
    (`operand_attrs` `=` $operandAttrs^)? attr-dict
    custom<StringExpr>($assembly) `,` custom<StringExpr>($constraints) `,`
    `(` $args `)` `:` functional-type($args, results)
  }];
}

#endif // POP_CALL_OPS_TD
