//===- POPSIMDAttrs.td - SIMD expression attributes --------*- tablegen -*-===//
//
// Element-wise operations, comparisons and reductions over compile-time SIMD
// values, and the array view of a variadic list. Their builders fold
// constant operands with the same lane rules as the operations, or rewrite
// the expression into a zado operator expression; what remains is an
// instance that evaluates once its operands are known.
//
//===----------------------------------------------------------------------===//

#ifndef POP_SIMD_ATTRS_TD
#define POP_SIMD_ATTRS_TD

include "ZADO/dialects/pop/POPBase.td"

class POP_SIMDUnaryAttr<string name, string attrMnemonic, list<Trait> traits = []>
    : POP_ExprAttr<name, attrMnemonic,
        !listconcat([TypedAttrInterface, ZADO_ParameterAttr], traits)> {
  let parameters = (ins POP_TypedParam:$operand);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const { return getOperand().getType(); }
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr operand);
  }];
}

class POP_SIMDBinaryAttr<string name, string attrMnemonic,
                         list<Trait> traits = []>
    : POP_ExprAttr<name, attrMnemonic,
        !listconcat([TypedAttrInterface, ZADO_ParameterAttr], traits)> {
  let parameters = (ins AttrParameter<"::mlir::TypedAttr", "">:$lhs,
                        AttrParameter<"::mlir::TypedAttr", "">:$rhs);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const { return getLhs().getType(); }
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr lhs, ::mlir::TypedAttr rhs);
  }];
}

defvar POP_ContextEval =
    DeclareAttrInterfaceMethods<ZADO_ContextuallyEvaluatedAttrInterface,
                                ["evaluate"]>;

def POP_SIMDNegAttr : POP_SIMDUnaryAttr<"SIMDNeg", "simd_neg">;
def POP_SIMDFloorAttr : POP_SIMDUnaryAttr<"SIMDFloor", "simd_floor">;
def POP_SIMDCeilAttr : POP_SIMDUnaryAttr<"SIMDCeil", "simd_ceil">;
def POP_SIMDTruncAttr : POP_SIMDUnaryAttr<"SIMDTrunc", "simd_trunc">;
def POP_SIMDAbsAttr : POP_SIMDUnaryAttr<"SIMDAbs", "simd_abs", [POP_ContextEval]>;
def POP_SIMDRoundAttr : POP_SIMDUnaryAttr<"SIMDRound", "simd_round">;

// These eight always build a zado operator expression: no instance of them
// exists, although they are registered with a mnemonic and a bytecode code.
def POP_SIMDAndAttr : POP_SIMDBinaryAttr<"SIMDAnd", "simd_and">;
def POP_SIMDXorAttr : POP_SIMDBinaryAttr<"SIMDXor", "simd_xor">;
def POP_SIMDOrAttr : POP_SIMDBinaryAttr<"SIMDOr", "simd_or">;
def POP_SIMDAddAttr : POP_SIMDBinaryAttr<"SIMDAdd", "simd_add">;
def POP_SIMDSubAttr : POP_SIMDBinaryAttr<"SIMDSub", "simd_sub">;
def POP_SIMDMulAttr : POP_SIMDBinaryAttr<"SIMDMul", "simd_mul">;
def POP_SIMDDivAttr : POP_SIMDBinaryAttr<"SIMDDiv", "simd_div",
                                         [POP_ContextEval]>;
def POP_SIMDFloorDivAttr : POP_SIMDBinaryAttr<"SIMDFloorDiv", "simd_floordiv",
                                              [POP_ContextEval]>;

def POP_SIMDShlAttr : POP_ExprAttr<"SIMDShl", "simd_shl",
    [TypedAttrInterface, ZADO_ParameterAttr, POP_ContextEval]> {
  let parameters = (ins POP_TypedParam:$val, POP_TypedParam:$shft);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const { return getVal().getType(); }
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr val, ::mlir::TypedAttr shft);
  }];
}

def POP_SIMDShrAttr : POP_ExprAttr<"SIMDShr", "simd_shr",
    [TypedAttrInterface, ZADO_ParameterAttr, POP_ContextEval]> {
  let parameters = (ins POP_TypedParam:$val, POP_TypedParam:$shft);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const { return getVal().getType(); }
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr val, ::mlir::TypedAttr shft);
  }];
}

def POP_SIMDCmpAttr : POP_ExprAttr<"SIMDCmp", "simd_cmp",
    [TypedAttrInterface, ZADO_ParameterAttr, POP_ContextEval]> {
  let parameters = (ins "NormalizedCmpPredicate":$cc, POP_TypedParam:$lhs,
                        POP_TypedParam:$rhs, POP_AnySelfType:$type);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 NormalizedCmpPredicate cc, ::mlir::TypedAttr lhs,
                                 ::mlir::TypedAttr rhs, ::mlir::Type type);
  }];
}

class POP_SIMDReduceAttr<string name, string attrMnemonic>
    : POP_ExprAttr<name, attrMnemonic, [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$vector, POP_AnySelfType:$type);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr vector, ::mlir::Type type);
  }];
}

def POP_SIMDReduceOrAttr : POP_SIMDReduceAttr<"SIMDReduceOr", "simd_reduce_or">;
def POP_SIMDReduceAndAttr : POP_SIMDReduceAttr<"SIMDReduceAnd", "simd_reduce_and">;

def POP_VariadicToArrayAttr : POP_ExprAttr<"VariadicToArray", "variadic_to_array",
    [TypedAttrInterface, ZADO_ParameterAttr]> {
  let parameters = (ins POP_TypedParam:$variadic);
  let genVerifyDecl = 1;
  let extraClassDeclaration = POP_RebuildDecl # [{
    ::mlir::Type getType() const;
    static ::mlir::TypedAttr get(::mlir::MLIRContext *context,
                                 ::mlir::TypedAttr variadic);
    /// `get` after checking that `variadic` is a parameter list.
    static ::mlir::TypedAttr
    getChecked(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
               ::mlir::MLIRContext *context, ::mlir::TypedAttr variadic);
  }];
}

#endif // POP_SIMD_ATTRS_TD
