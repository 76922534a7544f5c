//===- LITFuncTypes.h - Function types of the lit dialect -----------------===//
//
// A lit function type is a zado function type whose metadata is a
// `#lit.fn_metadata`, usually wrapped in a function-type generator. These
// helpers read its metadata and its result, error and variadic types, bind a
// call's implicit origins into it, turn named origin parameters into implicit
// origin references, and extend a generator by the parameters of enclosing
// declarations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_LIT_LITFUNCTYPES_H
#define ZADO_DIALECTS_LIT_LITFUNCTYPES_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

namespace V::ZADO {
class ZADOCallOpInterface;
} // namespace V::ZADO

namespace V::ZADO::LIT {

class CallOp;
class CallIndirectOp;

/// Conventions 0 (`read`) and 2 (`owned`) pass the value itself; every other
/// convention passes a reference.
inline bool passesValue(uint32_t convention) {
  return convention == uint32_t(ArgConvention::read) ||
         convention == uint32_t(ArgConvention::owned);
}

/// Conventions whose argument is memory the caller lends for the call:
/// `read_mem`, `owned_in_mem`, `deinit_mem`, `mut` and the two slots. Their
/// origin is what the callee's implicit origins bind.
inline bool lendsMemory(uint32_t convention) {
  switch (ArgConvention(convention)) {
  case ArgConvention::read_mem:
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
  case ArgConvention::mut:
  case ArgConvention::byref_result:
  case ArgConvention::byref_error:
    return true;
  default:
    return false;
  }
}

/// The check a function type with lit metadata runs: one convention per
/// input, a `byref_result` argument only last, a `!lit.ref` for every
/// argument passed by reference.
::llvm::LogicalResult
verifyFnSignature(::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError,
                  ::mlir::FunctionType functionType,
                  ::llvm::ArrayRef<uint32_t> conventions);

/// The lit metadata of a function type; null when it has none.
FnMetadataAttr getFnMetadata(FuncType type);
TypedAttr getFuncTypeCaptureOrigins(FuncType type);
uint64_t getFuncTypeNumImplicitOriginDecls(FuncType type);
bool isFuncTypeNestedOriginExclusivityCheckingDisabled(FuncType type);
/// The function type with other capture origins (null: the empty set).
FuncType withFuncTypeCaptureOrigins(FuncType type, TypedAttr captureOrigins);

/// The type the function produces: the referenced type of a trailing
/// `byref_result` argument, else the first result.
Type getFnResultType(FuncType type);
/// The type a raising function raises, or null.
Type getFnErrorType(FuncType type);
/// The value type of variadic argument `index`, or null.
Type getFuncTypeVariadicArgType(FuncType type, unsigned index);
/// For an argument of `convention`: the referenced type of a reference
/// argument, else the argument type itself.
Type getValueTypeForConvention(Type argType, uint32_t convention);

/// The builtin function type of `type` with its implicit origins bound to
/// `origins`; null after reporting each out-of-range reference.
::mlir::FunctionType
bindImplicitOrigins(FuncType type, ::llvm::ArrayRef<TypedAttr> origins,
                    ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError);
/// The same, under the name the call checks use.
inline ::mlir::FunctionType matchCalleeSignature(
    FuncType type, ::llvm::ArrayRef<TypedAttr> origins,
    ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError) {
  return bindImplicitOrigins(type, origins, emitError);
}
/// `type` with references to `decls` by name turned into implicit origin
/// references of the function scope one level inside it.
Type abstractImplicitOriginDecls(Type type,
                                 ::llvm::ArrayRef<ParamDeclAttr> decls);

/// The generator extended by parameters of enclosing declarations: `decls`
/// come first, as inferred parameters named `names` (or their own names),
/// with `defaults` and `constraints` per parameter and `bodyConstraints`
/// added; every reference to the generator's own parameters is renumbered.
FuncTypeGeneratorType substituteFuncTypeParams(
    FuncTypeGeneratorType generator, ::llvm::ArrayRef<ParamDeclAttr> decls,
    ::llvm::ArrayRef<StringAttr> names = {},
    ::llvm::ArrayRef<TypedAttr> defaults = {},
    ::llvm::ArrayRef<::llvm::SmallVector<ConstraintAttr>> constraints = {},
    ::llvm::ArrayRef<ConstraintAttr> bodyConstraints = {});
/// The generator extended by `decls` alone, with `shifted` the substituter
/// of `decls` one list deeper (`ParamSubstituter(decls, decls.size())`):
/// a caller that extends many generators by one list keeps it, and what its
/// memo holds, from one to the next.
FuncTypeGeneratorType substituteFuncTypeParams(
    FuncTypeGeneratorType generator, ::llvm::ArrayRef<ParamDeclAttr> decls,
    ParamSubstituter &shifted);

/// The generator with another capture set in its function type.
FuncTypeGeneratorType withCaptureOrigins(FuncTypeGeneratorType generator,
                                         TypedAttr captureOrigins);

/// The view of a generator whose result is a function literal type.
bool isFuncLiteralGenerator(Type type);
FuncLiteralType getFuncLiteralType(GeneratorType generator);

/// The result type a call produces: the referenced type of the last input
/// of a `byref_result` callee, else `firstResult`.
Type getCalleeResultType(GeneratorType callee, bool isFuncLiteral,
                         ::mlir::TypeRange inputs, Type firstResult);
/// The callee type of a call operation, or null: the type of the callee
/// attribute of a call through the call interface, the type of the function
/// operand of a `lit.call_indirect`.
Type getCalleeType(::mlir::Operation *op);
/// The same for a call whose kind the caller already knows, without asking
/// the operation for its interface.
Type getCalleeType(ZADOCallOpInterface call);
Type getCalleeType(CallOp call);
Type getCalleeType(CallIndirectOp call);

/// Replaces the implicit origin references of one function by the origins a
/// call binds. References of nested functions (one scope deeper) are left.
class ImplicitOriginSubstituter : public ParamRefRewriter {
public:
  ImplicitOriginSubstituter(
      ::llvm::ArrayRef<TypedAttr> origins,
      ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError)
      : origins(origins), emitError(emitError) {}
  bool hasFailed() const { return failed; }

protected:
  Attribute replaceParamRef(Attribute attr, uint64_t depth) override;

private:
  ::llvm::ArrayRef<TypedAttr> origins;
  ::llvm::function_ref<::mlir::InFlightDiagnostic()> emitError;
  bool failed = false;
};

/// Turns references to named origin declarations into implicit origin
/// references, at the depth counted from `baseDepth` scopes inside.
class ImplicitOriginAbstractor : public ParamRefRewriter {
public:
  ImplicitOriginAbstractor(::llvm::ArrayRef<ParamDeclAttr> decls,
                           uint64_t baseDepth);
  Attribute abstractAttr(Attribute attr, uint64_t depth) {
    return substituteAttr(attr, depth);
  }
  Type abstractType(Type type, uint64_t depth) {
    return substituteType(type, depth);
  }

protected:
  Attribute replaceParamRef(Attribute attr, uint64_t depth) override;

private:
  ::llvm::DenseMap<StringAttr, uint64_t> indices;
  uint64_t baseDepth;
};

/// The field of a struct value: the entry of a constant, else a symbolic
/// extraction of `type`.
TypedAttr getStructExtract(TypedAttr structValue, StringAttr field, Type type);

} // namespace V::ZADO::LIT

#endif // ZADO_DIALECTS_LIT_LITFUNCTYPES_H
