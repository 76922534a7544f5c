//===- POPMemoryOps.td - Memory, allocation and atomic operations -*- tablegen -*-===//
//
// Loads, stores and copies through pointers; heap and stack allocation and
// the lifetime markers of stack memory; atomic read-modify-write,
// compare-and-exchange and fences.
//
//===----------------------------------------------------------------------===//

#ifndef POP_MEMORY_OPS_TD
#define POP_MEMORY_OPS_TD

include "ZADO/dialects/pop/POPOpBase.td"

def POP_PointerElementMatches : PredOpTrait<"pointer element type",
    CPred<"::V::ZADO::POP::pointerElementMatches(&$_op)">>;

defvar POP_NotAtomic = "::V::ZADO::POP::AtomicOrdering::not_atomic";

def POP_LoadOp : POP_Op<"load", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate,
    POP_PointerElementMatches]> {
  let summary = "reads a value through a pointer";
  let arguments = (ins POP_AnyPointer:$ptr,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment,
                       OptionalAttr<ZADO_TypedI1Attr>:$isVolatile,
                       OptionalAttr<ZADO_TypedI1Attr>:$isInvariant,
                       OptionalAttr<ZADO_TypedI1Attr>:$isNonTemporal,
                       DefaultValuedAttr<POP_AtomicOrderingAttrConstraint,
                                         POP_NotAtomic>:$ordering,
                       OptionalAttr<ZADO_TypedStringAttr>:$syncscope);
  let results = (outs POP_AnyNonToken:$result);
  let assemblyFormat = [{
    (`volatile` `<` custom<FlagExpr>($isVolatile)^ `>`)?
    (`invariant` `<` custom<FlagExpr>($isInvariant)^ `>`)?
    (`nontemporal` `<` custom<FlagExpr>($isNonTemporal)^ `>`)?
    (`atomic` (`syncscope` `(` custom<StringExpr>($syncscope)^ `)`)?
     custom<Keyword>($ordering)^)?
    $ptr (`align` `<` custom<IndexExpr>($alignment)^ `>`)? attr-dict `:`
    custom<PointerType>(type($ptr))
  }];
  let hasVerifier = 1;
  let hasFolder = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
    bool isAtomic() { return getOrdering() != ::V::ZADO::POP::AtomicOrdering::not_atomic; }
  }];
}

def POP_StoreOp : POP_Op<"store", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate,
    POP_PointerElementMatches]> {
  let summary = "writes a value through a pointer";
  let arguments = (ins POP_AnyNonToken:$value, POP_AnyPointer:$ptr,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment,
                       OptionalAttr<ZADO_TypedI1Attr>:$isVolatile,
                       OptionalAttr<ZADO_TypedI1Attr>:$isNonTemporal,
                       DefaultValuedAttr<POP_AtomicOrderingAttrConstraint,
                                         POP_NotAtomic>:$ordering,
                       OptionalAttr<ZADO_TypedStringAttr>:$syncscope);
  let assemblyFormat = [{
    (`volatile` `<` custom<FlagExpr>($isVolatile)^ `>`)?
    (`nontemporal` `<` custom<FlagExpr>($isNonTemporal)^ `>`)?
    (`atomic` (`syncscope` `(` custom<StringExpr>($syncscope)^ `)`)?
     custom<Keyword>($ordering)^)?
    $value `,` $ptr (`align` `<` custom<IndexExpr>($alignment)^ `>`)? attr-dict `:`
    custom<StoredPointerType>(type($ptr), type($value))
  }];
  let hasVerifier = 1;
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
    bool isAtomic() { return getOrdering() != ::V::ZADO::POP::AtomicOrdering::not_atomic; }
  }];
}

def POP_MemcpyOp : POP_Op<"memcpy", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate]> {
  let summary = "copies bytes from one pointer to another";
  let arguments = (ins POP_AnyPointer:$dst, POP_AnyPointer:$src, Index:$len,
                       OptionalAttr<ZADO_TypedI1Attr>:$isVolatile);
  let assemblyFormat = [{
    (`volatile` `<` custom<FlagExpr>($isVolatile)^ `>`)?
    $dst `,` $src `,` $len attr-dict `:`
    qualified(type($src)) `->` qualified(type($dst))
  }];
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

//===----------------------------------------------------------------------===//
// Allocation
//===----------------------------------------------------------------------===//

def POP_AlignedAllocOp : POP_Op<"aligned_alloc", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate]> {
  let summary = "heap memory of a size and an alignment";
  let arguments = (ins Index:$alignment, Index:$size);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = "$alignment `,` $size attr-dict `:` type($result)";
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_AlignedFreeOp : POP_Op<"aligned_free", [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate]> {
  let summary = "releases heap memory";
  let arguments = (ins POP_AnyPointer:$ptr);
  let assemblyFormat = "$ptr attr-dict `:` type($ptr)";
  let hasCanonicalizeMethod = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_StackAllocationOp : POP_Op<"stack_allocation", [
    POP_BytecodeDelegate, DeclareOpInterfaceMethods<MemoryEffectsOpInterface>]> {
  let summary = "stack memory for a number of elements";
  let arguments = (ins ZADO_TypedIndexAttr:$count,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment,
                       UnitAttr:$markedLifetimes);
  let results = (outs POP_AnyPointer:$result);
  let assemblyFormat = [{
    custom<IndexExpr>($count) `x` custom<PointeeType>(type($result))
    (`align` custom<IndexExpr>($alignment)^)? (`marked` $markedLifetimes^)? attr-dict
  }];
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

class POP_LifetimeOp<string mnemonic> : POP_Op<mnemonic, [
    DeclareOpInterfaceMethods<MemoryEffectsOpInterface>, POP_InterpreterDelegate]> {
  let arguments = (ins Variadic<POP_AnyPointer>:$ptrs);
  let assemblyFormat = "attr-dict `(` $ptrs `)` (`:` type($ptrs)^)?";
  let hasVerifier = 1;
  let extraClassDeclaration = [{
    ::V::InterpreterOpHandlers getInterpreterHandlers();
  }];
}

def POP_StackAllocLifetimeStartOp : POP_LifetimeOp<"stack_alloc.lifetime.start"> {
  let summary = "the lifetimes of stack allocations begin";
}
def POP_StackAllocLifetimeEndOp : POP_LifetimeOp<"stack_alloc.lifetime.end"> {
  let summary = "the lifetimes of stack allocations end";
}

//===----------------------------------------------------------------------===//
// Atomics
//===----------------------------------------------------------------------===//

def POP_ExchangeResult : Type<CPred<"::V::ZADO::POP::isExchangeResultType($_self)">,
    "a resolved ZADO struct type with any integer or pointer followed by a boolean">;

// Every ordering and operator is valid here; what LLVM cannot express is
// refused where the operations are lowered to it.
def POP_AtomicCmpXchgOp : POP_Op<"atomic.cmpxchg", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>,
    PredOpTrait<"pointer element type",
        CPred<"::V::ZADO::POP::pointerElementMatches(&$_op)">>,
    PredOpTrait<"an ZADO struct type with any integer or pointer followed by a boolean",
        CPred<"$result.getType() == ::V::ZADO::POP::getExchangeResultType($ptr.getType())">>]> {
  let summary = "atomic compare-and-exchange";
  let arguments = (ins POP_PointerToIntegralScalar:$ptr, POP_IntegralScalar:$cmp,
                       POP_IntegralScalar:$val,
                       POP_AtomicOrderingAttrConstraint:$success_ordering,
                       POP_AtomicOrderingAttrConstraint:$failure_ordering,
                       OptionalAttr<ZADO_TypedStringAttr>:$syncscope,
                       OptionalAttr<ZADO_TypedIndexAttr>:$alignment,
                       UnitAttr:$weak);
  let results = (outs POP_ExchangeResult:$result);
  let assemblyFormat = [{
    (`weak` $weak^)? $ptr `,` $cmp `,` $val
    (`syncscope` `(` custom<StringExpr>($syncscope)^ `)`)?
    custom<Keyword>($success_ordering) custom<Keyword>($failure_ordering)
    (`align` custom<IndexExpr>($alignment)^)? attr-dict `:`
    custom<ExchangePointerType>(type($ptr), type($cmp), type($val))
  }];
}

def POP_AtomicRMWOp : POP_Op<"atomic.rmw", [
    DeclareOpInterfaceMethods<InferTypeOpInterface>, POP_PointerElementMatches]> {
  let summary = "atomic read-modify-write";
  let arguments = (ins POP_PointerToArithScalar:$ptr, POP_ArithScalar:$val,
                       POP_AtomicBinOpAttrConstraint:$bin_op,
                       POP_AtomicOrderingAttrConstraint:$ordering,
                       OptionalAttr<ZADO_TypedStringAttr>:$syncscope);
  let results = (outs POP_ArithScalar:$result);
  let assemblyFormat = [{
    custom<Keyword>($bin_op) `(` $ptr `,` $val `)`
    (`syncscope` `(` custom<StringExpr>($syncscope)^ `)`)?
    custom<Keyword>($ordering) attr-dict `:`
    custom<RMWPointerType>(type($ptr), type($val))
  }];
}

def POP_FenceOp : POP_Op<"fence"> {
  let summary = "a memory fence";
  let arguments = (ins POP_AtomicOrderingAttrConstraint:$ordering,
                       OptionalAttr<StrAttr>:$syncscope);
  let assemblyFormat = [{
    (`syncscope` `(` $syncscope^ `)`)? custom<Keyword>($ordering) attr-dict
  }];
  let hasVerifier = 1;
}

#endif // POP_MEMORY_OPS_TD
