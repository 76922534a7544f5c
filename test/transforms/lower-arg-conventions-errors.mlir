// RUN: zado-opt --allow-unregistered-dialect --split-input-file --verify-diagnostics --pass-pipeline='builtin.module(zado.func(lower-arg-conventions))' %s

// expected-error @+1 {{cannot unpack argument 2 that has LLVMArgMetadata}}
zado.func @meta(%a: i32, %b: i32, %p: !zado.struct<(i32, i64) isParamPack>) attributes {LLVMArgMetadata = [{}, {}, {llvm.noundef}]} {
  zado.return
}
