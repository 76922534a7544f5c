//===- COOps.td - Operations of co -------------------------*- tablegen -*-===//
//
// The fourteen coroutine operations: inline coroutines (co.execute), calls
// that start a coroutine or run it at once, the operations that act on a
// handle, and suspension points. Their memory effects say what generic
// transformations may move or erase: creating a handle allocates, reading
// results reads it, releasing frees it; awaiting, resuming and suspending
// declare nothing and so may do anything.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_CO_OPS_TD
#define ZADO_DIALECTS_CO_OPS_TD

include "ZADO/dialects/co/COTypes.td"
include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/DebugScopeInterfaces.td"
include "mlir/IR/OpAsmInterface.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

// The result types of a coroutine. The constraint has no description: its
// message ends after "failed to satisfy constraint: ".
def CO_TypesAttr : ZADO_AttrOf<"::V::TypeArrayAttr", ""> {
  let returnType = "::llvm::ArrayRef<::mlir::Type>";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = "::V::TypeArrayAttr::get($_builder.getContext(), $0)";
}

// A pointer written in full in the syntax (the operation's own type list).
def CO_PointerType
    : Type<CPred<"::llvm::isa<::V::ZADO::PointerType>($_self)">,
           "parameterized pointer type">;

//===----------------------------------------------------------------------===//
// Coroutines and calls
//===----------------------------------------------------------------------===//

def CO_ExecuteOp : CO_Op<"execute", [
    SingleBlock,
    DeclareOpInterfaceMethods<ScopedLocation>,
    DeclareOpInterfaceMethods<SubprogramScoped>,
    DeclareOpInterfaceMethods<FunctionLike>,
    InlinedSubprogramScoped,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "an inline coroutine; yields its handle";
  let description = [{
    The body runs as a coroutine of its own and returns like the body of an
    async function. Its entry block takes the coroutine's by-reference
    slots: none, the result slot, or the error slot then the result slot.
  }];
  let arguments = (ins CO_TypesAttr:$types);
  let results = (outs Res<CO_CoroutineType, "", [MemAlloc]>:$handle);
  let regions = (region SizedRegion<1>:$bodyRegion);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
  let skipDefaultBuilders = 1;
  let builders = [
    OpBuilder<(ins "::llvm::ArrayRef<::mlir::Type>":$types), [{
      $_state.getOrAddProperties<Properties>().types =
          ::V::TypeArrayAttr::get($_builder.getContext(), types);
      $_state.addRegion();
      $_state.addTypes(::V::ZADO::CO::CoroutineType::get($_builder.getContext()));
    }]>
  ];
}

// The syntax of both calls: the callee right after the name, the operands
// in parentheses; the types come from the callee.
class CO_CallOp<string mnemonic, list<Trait> traits = []>
    : CO_Op<mnemonic, !listconcat(traits, [
        DeclareOpInterfaceMethods<ZADO_ZADOCallOpInterface>,
        DeclareOpInterfaceMethods<ZADO_GeneratorUserOpInterface,
                                  ["getGenerator", "replaceGenerator"]>])> {
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

def CO_InvokeOp : CO_CallOp<"invoke", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "starts a coroutine of an async function; yields its handle";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       Variadic<ZADO_AnyNonTokenType>:$args);
  let results = (outs CO_CoroutineType:$handle);
}

def CO_HotInvokeOp : CO_CallOp<"hot_invoke"> {
  let summary = "calls an async function and awaits it at once";
  let arguments = (ins ZADO_TypedFuncGeneratorAttr:$callee,
                       Variadic<ZADO_AnyNonTokenType>:$args);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
}

//===----------------------------------------------------------------------===//
// Handles
//===----------------------------------------------------------------------===//

def CO_AwaitOp : CO_Op<"await"> {
  let summary = "waits for a coroutine, yields its results and releases it";
  let arguments = (ins CO_CoroutineType:$handle,
                       Variadic<ZADO_AnyNonTokenType>:$slots);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let assemblyFormat = "operands attr-dict `:` functional-type(operands, results)";
  let hasCanonicalizeMethod = 1;
}

def CO_DestroyOp : CO_Op<"destroy"> {
  let summary = "releases a coroutine and frees its frame";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemFree]>:$handle);
  let assemblyFormat = "$handle attr-dict";
}

def CO_GetByRefErrorAndResultOp : CO_Op<"get_byref_error_result", [
    DeclareOpInterfaceMethods<OpAsmOpInterface, ["getAsmResultNames"]>]> {
  let summary = "the pointers to a coroutine's result slot and error slot";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemRead]>:$handle);
  let results = (outs CO_PointerType:$result, Optional<CO_PointerType>:$error);
  let hasCustomAssemblyFormat = 1;
}

def CO_GetCallbackPtrOp : CO_Op<"get_callback_ptr", [Pure]> {
  let summary = "a pointer to a coroutine's continuation record";
  let arguments = (ins CO_CoroutineType:$handle);
  let results = (outs ZADO_PointerTypeConstraint:$ptr);
  let assemblyFormat = "$handle attr-dict `:` type($ptr)";
}

def CO_GetResultsOp : CO_Op<"get_results"> {
  let summary = "the values that a completed coroutine produced";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemRead]>:$handle);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let assemblyFormat = "$handle attr-dict (`:` type($results)^)?";
}

def CO_HandleOp : CO_Op<"handle", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the handle of the coroutine that the enclosing function creates";
  let arguments = (ins CO_TypesAttr:$types);
  let results = (outs CO_CoroutineType:$handle);
  let assemblyFormat = [{
    attr-dict custom<TypesClause>($types)
  }];
  let hasVerifier = 1;
}

def CO_ResumeOp : CO_Op<"resume"> {
  let summary = "the function that resumes a coroutine";
  let arguments = (ins CO_CoroutineType:$handle);
  let results = (outs ZADO_FuncTypeGeneratorType:$resumeFn);
  let assemblyFormat = "$handle attr-dict `:` type($resumeFn)";
}

def CO_SetByRefErrorAndResultOp : CO_Op<"set_byref_error_result"> {
  let summary = "records the pointers to a coroutine's result and error slots";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemWrite]>:$handle,
                       CO_PointerType:$resultSlot,
                       Optional<CO_PointerType>:$errorSlot);
  let hasCustomAssemblyFormat = 1;
}

def CO_SetResultsOp : CO_Op<"set_results"> {
  let summary = "stores a coroutine's result values";
  let arguments = (ins Arg<CO_CoroutineType, "", [MemWrite]>:$handle,
                       Variadic<ZADO_AnyNonTokenType>:$values);
  let assemblyFormat = "$handle `(` $values `)` attr-dict (`:` type($values)^)?";
}

//===----------------------------------------------------------------------===//
// Suspension points
//===----------------------------------------------------------------------===//

def CO_SuspendEndOp : CO_Op<"suspend.end", [
    HasParent<"SuspendOp">, Pure, Terminator]> {
  let summary = "ends the body of a co.suspend";
  let assemblyFormat = "attr-dict";
}

def CO_SuspendOp : CO_Op<"suspend", [
    DeclareOpInterfaceMethods<OpAsmOpInterface,
                              ["getAsmResultNames", "getAsmBlockArgumentNames"]>]> {
  let summary = "a suspension point: the body runs while the coroutine "
                "suspends, with the coroutine's own handle";
  let regions = (region AnyRegion:$body);
  let hasCustomAssemblyFormat = 1;
  let hasVerifier = 1;
}

#endif // ZADO_DIALECTS_CO_OPS_TD
