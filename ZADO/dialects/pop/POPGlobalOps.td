//===- POPGlobalOps.td - Globals, external symbols and strings -*- tablegen -*-===//
//
// Storage outside any function frame: module globals, constant globals,
// external symbols and the compiler's own named cells; and the bytes and
// length of compile-time strings.
//
//===----------------------------------------------------------------------===//

#ifndef POP_GLOBAL_OPS_TD
#define POP_GLOBAL_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"

def POP_StringType : Type<CPred<"::llvm::isa<::V::ZADO::StringType>($_self)">,
    "String type for parameters", "::V::ZADO::StringType">,
    BuildableType<"::V::ZADO::StringType::get($_builder.getContext())">;

def POP_GlobalAllocOp : POP_Op<"global_alloc", [
    POP_Speculatable, DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    POP_BytecodeDelegate]> {
  let summary = "module storage for a number of elements, optionally initialised";
  let arguments = (ins ZADO_TypedStringAttr:$name, ZADO_TypedIndexAttr:$count,
                       DefaultValuedAttr<POP_GlobalAllocAddressSpaceAttrConstraint,
                           "::V::ZADO::POP::GlobalAllocAddressSpace::ignore">:$memoryType,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment,
                       OptionalAttr<ZADO_TypedAttrConstraint>:$initializer);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = [{
    custom<StringExpr>($name) custom<IndexExpr>($count) `x`
    custom<PointeeType>(type($result)) (`align` custom<IndexExpr>($alignment)^)?
    custom<Initializer>($initializer, ref(type($result))) attr-dict
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_GlobalConstantOp : POP_Op<"global_constant", [
    InferTypeOpAdaptor, POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    PredOpTrait<"pointer element type",
        CPred<"::llvm::cast<::V::ZADO::PointerType>($result.getType()).getElementType() == "
              "$value.getType()">>]> {
  let summary = "the address of a constant in read-only module storage";
  let arguments = (ins ZADO_TypedAttrConstraint:$value,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = [{
    `` custom<ConstantValue>($value) (`align` custom<IndexExpr>($alignment)^)?
    attr-dict
  }];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_ExternPointerSymbolOp : POP_Op<"extern_ptr_symbol", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "the address of an external global symbol";
  let arguments = (ins ZADO_TypedIndexAttr:$alignment, ZADO_TypedStringAttr:$name);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = [{
    custom<StringExpr>($name) `alignment` `<` custom<IndexExpr>($alignment) `>`
    attr-dict `:` type($result)
  }];
}

// A compiler global is read as memory: a load must not move across, or be
// merged over, a store to the same cell.
def POP_CompilerGlobalLoadOp : POP_Op<"compiler.global_load", [
    POP_Speculatable, DeclareOpInterfaceMethods<MemoryEffectsOpInterface>,
    POP_InterpreterDelegate]> {
  let summary = "reads a compiler global";
  let arguments = (ins StrAttr:$name);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat = "$name attr-dict `:` type($result)";
  let builders = [
    OpBuilder<(ins "::mlir::Type":$resultType, "::mlir::StringAttr":$name), [{
      $_state.addTypes(resultType);
      $_state.getOrAddProperties<Properties>().name = name;
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_CompilerGlobalStoreOp : POP_Op<"compiler.global_store", [POP_InterpreterDelegate]> {
  let summary = "writes a compiler global";
  let arguments = (ins StrAttr:$name, POP_AnyNonToken:$operand);
  let assemblyFormat = "$name `,` $operand `:` type($operand) attr-dict";
  let builders = [
    OpBuilder<(ins "::mlir::StringAttr":$name, "::mlir::Value":$operand), [{
      $_state.addOperands(operand);
      $_state.getOrAddProperties<Properties>().name = name;
    }]>,
  ];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_StringAddressOp : POP_Op<"string.address", [
    POP_Speculatable, POP_NoEffects, POP_InterpreterDelegate,
    DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "a pointer to the bytes of a string";
  let arguments = (ins POP_StringType:$operand);
  let results = (outs POP_PointerToSI8:$result);
  let assemblyFormat = "$operand attr-dict";
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_StringSizeOp : POP_Op<"string.size", [
    POP_Speculatable, POP_NoEffects, DeclareOpInterfaceMethods<InferTypeOpInterface>]> {
  let summary = "the length of a string";
  let arguments = (ins POP_StringType:$operand);
  let results = (outs Index:$result);
  let assemblyFormat = "$operand attr-dict";
  let hasFolder = 1;
}

#endif // POP_GLOBAL_OPS_TD
