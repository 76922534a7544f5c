//===- ZADOElaborationOps.td - Operations elaboration resolves -*- tablegen -*-===//
//
// Operations that stand for something only elaboration can settle: an
// operation whose creation waits for concrete parameters, an assertion that
// code is reachable only under a condition, a request to compile a function
// for an accelerator, and the question whether code runs in the
// compile-time interpreter.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_ELABORATION_OPS_TD
#define ZADO_ELABORATION_OPS_TD

include "ZADO/dialects/zado/ZADOOpBase.td"
include "mlir/Interfaces/InferTypeOpInterface.td"

def ZADO_DeferredOp : ZADO_Op<"deferred"> {
  let summary = "an operation whose creation waits for concrete parameters";
  let arguments = (ins StrAttr:$opName, DictionaryAttr:$opAttrs,
                       OptionalAttr<AnyAttr>:$opProperties,
                       Variadic<ZADO_AnyNonTokenType>:$operands);
  let results = (outs Variadic<ZADO_AnyNonTokenType>:$results);
  let assemblyFormat = [{
    $opName (`(` $operands^ `:` type($operands) `)`)? $opAttrs attr-dict
    (`:` type($results)^)? (`properties` $opProperties^)?
  }];
}

def ZADO_CodeGenReachableOp : ZADO_Op<"codegen.reachable", [
    ZADO_InterpreterDelegate]> {
  let summary = "code that generated code may reach only under a condition";
  let arguments = (ins ZADO_TypedI1Attr:$cond, ZADO_TypedStringAttr:$message);
  let assemblyFormat = [{
    ` ` `<` custom<I1ParamExpr>($cond) `>` `,` custom<StringParamExpr>($message)
    attr-dict
  }];
  let hasCanonicalizeMethod = 1;
}

def ZADO_CompileOffloadOp : ZADO_Op<"compile_offload"> {
  let summary = "a request to compile a function for an accelerator target";
  let arguments = (ins ZADO_TypedTargetAttr:$target_type,
                       ZADO_TypedIndexAttr:$emission_kind,
                       ZADO_TypedStringAttr:$emission_option,
                       ZADO_TypedStringAttr:$emission_link_option,
                       ZADO_TypedNonTokenAttr:$func,
                       OptionalAttr<ZADO_TypedIndexAttr>:$kernelID);
  let results = (outs ZADO_AnyNonTokenType:$result);
  let assemblyFormat = [{
    `<` custom<TargetExpr>($target_type) `,`
    custom<IndexParamExpr>($emission_kind) `,`
    custom<StringParamExpr>($emission_option) `,`
    custom<StringParamExpr>($emission_link_option) `,`
    custom<TypeValueExpr>($func) attr-dict `>` `:` type($result)
  }];
}

def ZADO_IsRunInComptimeInterpreterOp
    : ZADO_Op<"is_run_in_comptime_interpreter", [
        ZADO_InterpreterDelegate,
        DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "whether the code runs in the compile-time interpreter";
  let results = (outs ZADO_ScalarBoolType:$result);
  let assemblyFormat = "attr-dict `:` type($result)";
}

#endif // ZADO_ELABORATION_OPS_TD
