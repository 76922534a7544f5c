//===- POPOpBase.td - Shared definitions of pop operations -*- tablegen -*-===//
//
// The operation class, the type and attribute constraints and the traits
// that the pop operation families share. Each family has its own TableGen
// file and generated translation unit. The constraint descriptions are the
// texts the verifiers print.
//
//===----------------------------------------------------------------------===//

#ifndef POP_OP_BASE_TD
#define POP_OP_BASE_TD

include "ZADO/dialects/pop/POPDialect.td"
include "ZADO/dialects/zado/ZADOOpBase.td"
include "ZADO/interfaces/ComputeInterfaces.td"
include "ZADO/interfaces/InterpreterInterfaces.td"
include "mlir/IR/OpBase.td"
include "mlir/Interfaces/InferTypeOpInterface.td"
include "mlir/Interfaces/SideEffectInterfaces.td"

class POP_Op<string mnemonic, list<Trait> traits = []>
    : Op<POP_Dialect, mnemonic, traits>;

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

// A `!zado.simd` (or, with `scalar`, a `!zado.simd` of constant size 1)
// whose DType belongs to the classes of `dtypes` (POPOpSupport.h).
class POP_SIMDOf<string dtypes, string description, bit scalar = 0>
    : Type<CPred<"::V::ZADO::POP::isSIMDOf($_self, " # dtypes # ", " #
                 !if(scalar, "true", "false") # ")">,
           description, "::V::ZADO::SIMDType">;

def POP_AnyNumeric : POP_SIMDOf<"::V::ZADO::POP::kAnyNumericDTypes",
    "SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype">;
def POP_Arith : POP_SIMDOf<"::V::ZADO::POP::kArithDTypes",
    "SIMD type whose element type is either unbound, index, uindex, integer or float dtype">;
def POP_Integral : POP_SIMDOf<"::V::ZADO::POP::kIntegralDTypes",
    "SIMD type whose element type is either unbound, index, uindex, or integral dtype">;
def POP_Bitcastable : POP_SIMDOf<"::V::ZADO::POP::kBitcastDTypes",
    "SIMD type whose element type is either unbound, boolean, integral, or float dtype">;
def POP_Castable : POP_SIMDOf<"::V::ZADO::POP::kAnyNumericDTypes",
    "SIMD type whose element type is either unbound, boolean, index, uindex, integral, or float dtype">;
def POP_BoolSIMD : POP_SIMDOf<"::V::ZADO::POP::kBoolDType", "!zado.simd<N, bool>">;
def POP_BoolScalar : POP_SIMDOf<"::V::ZADO::POP::kBoolDType", "!zado.scalar<bool>", 1>,
    BuildableType<"::V::ZADO::POP::getScalarBoolType($_builder.getContext())">;
def POP_AnyScalar : POP_SIMDOf<"::V::ZADO::POP::kAnyDType", "SIMD with size 1", 1>;
def POP_AnySIMD : POP_SIMDOf<"::V::ZADO::POP::kAnyDType", "parameterized SIMD vector type">;
def POP_IntegralScalar : POP_SIMDOf<"::V::ZADO::POP::kIntegralDTypes",
    "whose type is unbound, index, or integral dtype", 1>;
def POP_ArithScalar : POP_SIMDOf<"::V::ZADO::POP::kArithDTypes",
    "whose type is an arithmetic dtype", 1>;

// A `!zado.pointer` whose element type satisfies `pointee`.
class POP_PointerTo<Type pointee, string description>
    : Type<And<[CPred<"::llvm::isa<::V::ZADO::PointerType>($_self)">,
                SubstLeaves<"$_self",
                    "::llvm::cast<::V::ZADO::PointerType>($_self).getElementType()",
                    pointee.predicate>]>,
           description, "::V::ZADO::PointerType">;

def POP_AnyPointer : Type<CPred<"::llvm::isa<::V::ZADO::PointerType>($_self)">,
    "parameterized pointer type", "::V::ZADO::PointerType">;
def POP_PointerToIntegralScalar
    : POP_PointerTo<POP_IntegralScalar, "pointer to whose type is unbound, index, or integral dtype">;
def POP_PointerToArithScalar
    : POP_PointerTo<POP_ArithScalar, "pointer to whose type is an arithmetic dtype">;
def POP_UnsignedScalar : POP_SIMDOf<"::V::ZADO::POP::kUnsignedDTypes", "", 1>;
def POP_PointerToUnsignedScalar : POP_PointerTo<POP_UnsignedScalar, "pointer to uint scalar">;
def POP_SI8Scalar : Type<CPred<"::V::ZADO::POP::isSIMDOfDType($_self, 0x87, true)">, "">;
def POP_PointerToSI8 : POP_PointerTo<POP_SI8Scalar, "pointer to !zado.scalar<si8>">;

def POP_ArrayTypeConstraint : Type<CPred<"::llvm::isa<::V::ZADO::POP::ArrayType>($_self)">,
    "parameterized array type", "::V::ZADO::POP::ArrayType">;
def POP_KnownSizeArray
    : Type<CPred<"::V::ZADO::POP::isKnownSizeArray($_self)">, "array with known size",
           "::V::ZADO::POP::ArrayType">;
def POP_UnionTypeConstraint : Type<CPred<"::llvm::isa<::V::ZADO::POP::UnionType>($_self)">,
    "a parameterized union type", "::V::ZADO::POP::UnionType">;
def POP_PointerToArray : POP_PointerTo<POP_ArrayTypeConstraint, "pointer to parameterized array type">;
def POP_PointerToUnion : POP_PointerTo<POP_UnionTypeConstraint, "pointer to a parameterized union type">;
def POP_PointerToVariant : POP_PointerTo<ZADO_VariantTypeConstraint, "pointer to A parametric variant type.">;

def POP_AnyNonToken : Type<CPred<"!::V::ZADO::isTokenType($_self)">, "any non-token type">;

//===----------------------------------------------------------------------===//
// Attributes
//===----------------------------------------------------------------------===//

def POP_CmpPredicateAttr
    : ZADO_AttrOf<"::V::ZADO::CmpPredicateAttr", "cmp comparison predicate"> {
  let returnType = "::V::ZADO::CmpPredicate";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = "::V::ZADO::CmpPredicateAttr::get($_builder.getContext(), $0)";
}

def POP_FastmathFlagsAttrConstraint
    : ZADO_AttrOf<"::V::ZADO::POP::FastmathFlagsAttr", "fastmath flags"> {
  let returnType = "::V::ZADO::POP::FastmathFlags";
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall =
      "::V::ZADO::POP::FastmathFlagsAttr::get($_builder.getContext(), $0)";
}

class POP_EnumAttrConstraint<string cppClass, string enumClass, string description>
    : ZADO_AttrOf<cppClass, description> {
  let returnType = enumClass;
  let convertFromStorage = "$_self.getValue()";
  let constBuilderCall = cppClass # "::get($_builder.getContext(), $0)";
}

def POP_AtomicOrderingAttrConstraint
    : POP_EnumAttrConstraint<"::V::ZADO::POP::AtomicOrderingAttr",
                             "::V::ZADO::POP::AtomicOrdering",
                             "pop.atomic_cmp_xchg atomic ordering">;
def POP_AtomicBinOpAttrConstraint
    : POP_EnumAttrConstraint<"::V::ZADO::POP::AtomicBinOpAttr",
                             "::V::ZADO::POP::AtomicBinOp", "pop.atomic.rmw operator">;
def POP_GlobalAllocAddressSpaceAttrConstraint
    : POP_EnumAttrConstraint<"::V::ZADO::POP::GlobalAllocAddressSpaceAttr",
                             "::V::ZADO::POP::GlobalAllocAddressSpace",
                             "pop.global_alloc address space">;

def POP_TypedArrayAttr : ZADO_TypedAttrOf<POP_ArrayTypeConstraint>;

//===----------------------------------------------------------------------===//
// Traits
//===----------------------------------------------------------------------===//

// The operation folds through `unifiedFold`, the same function that its
// interpreter handlers and its expression attribute evaluate with.
def POP_UnifiedFolding : NativeOpTrait<"UnifiedFoldingOpTrait"> {
  let cppNamespace = "::V::ZADO::POP";
}

// Interpreted through handlers of its own.
def POP_InterpreterDelegate
    : TraitList<[InterpreterDelegateOpInterface, BytecodeInterpreterOpInterface]>;
// Interpreted through prepared state and handlers of its own.
def POP_BytecodeDelegate
    : TraitList<[BytecodeDelegateOpInterface, BytecodeInterpreterOpInterface]>;

def POP_Speculatable
    : TraitList<[ConditionallySpeculatable, AlwaysSpeculatableImplTrait]>;
def POP_NoEffects : DeclareOpInterfaceMethods<MemoryEffectsOpInterface>;

// Declarations an operation with a unified folder adds to its class.
defvar POP_UnifiedFoldDecl = [{
  /// The fold of the operation and of its interpretation: a constant, an
  /// operand, or nothing. `operandValues` is empty when the interpreter
  /// asks.
  static ::V::ZADO::FoldResult unifiedFold(::mlir::Operation *op,
                                           ::V::TargetInfoAttr target,
                                           ::llvm::ArrayRef<::mlir::Attribute> operands,
                                           ::mlir::ValueRange operandValues);
  ::V::InterpreterOpHandlers getInterpreterHandlers() {
    return ::V::ZADO::POP::getUnifiedFoldHandlers<
        std::remove_pointer_t<decltype(this)>>();
  }
}];

// The compute kind of an arithmetic operation.
class POP_ComputeKindDecl<string kind> {
  code decl = [{
    ::V::ZADO::ComputeKind getComputeKind() {
      return ::V::ZADO::ComputeKind::}] # kind # [{;
    }
  }];
}

#endif // POP_OP_BASE_TD
