//===- ImplicitConversion.h - Compile-time values of a wider type -*- C++ -*-===//
//
// A compile-time value is often acceptable where another type is expected:
// a struct type where any type is expected, a reference whose origin is
// narrower than the expected one, a function literal where a function type
// is expected. These checks decide it without emitting or reporting, before
// any costlier binding is tried, and rewrite an accepted value.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_IMPLICITCONVERSION_H
#define ZADO_FRONTEND_IMPLICITCONVERSION_H

#include "mlir/IR/BuiltinAttributeInterfaces.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ParserDiagnostic;
class ParserSession;

/// Whether a compile-time value of \p type may stand where \p expected is
/// expected.
bool canImplicitlyConvertParam(mlir::Type type, mlir::Type expected,
                               ParserSession &session);
/// Whether a function of type \p type captures only within the capture
/// origins that the function type \p expected names; true when either is
/// no function type or either side's origins are not known yet.
bool functionCapturesWithin(mlir::Type type, mlir::Type expected);
/// Whether a function of type \p type writes only through the capture
/// origins that the function type \p declared, as written before its
/// parameters are bound, does not name as immutable; \p substitute binds
/// them. Binding an origin parameter into a capture set drops the
/// parameter's mutability, so the declared form decides. \p writes are the
/// origins the function writes, when known; else every mutable origin it
/// captures counts as written. True when either is no function type or
/// names no origins.
bool functionWritesWithin(
    mlir::Type type, mlir::Type declared,
    llvm::function_ref<mlir::Type(mlir::Type)> substitute,
    std::optional<llvm::ArrayRef<mlir::TypedAttr>> writes);
/// Attaches to \p diagnostic, at \p loc, why a function of type \p type
/// cannot stand where the function type \p expected is asked for when the
/// two differ in 'capturing' or 'async', which no conversion adds or drops
/// (the printed types differ by one word, easy to miss); nothing when
/// either is no function type or both agree. \p compileTime: the value is
/// bound to a compile-time parameter, where a 'capturing' function can go.
void noteFunctionEffectMismatch(ParserDiagnostic &diagnostic, mlir::Type type,
                                mlir::Type expected, llvm::SMLoc loc,
                                bool compileTime);
/// Attaches to \p diagnostic, at \p loc, that a struct value of type
/// \p type (a closure, which conforms to the trait its function type
/// stands for) cannot be a run-time value of the trait type \p expected,
/// nor of the struct a function type stands for at run time; the two may
/// print alike. \p argument: the value is passed to a parameter, which a
/// compile-time parameter of that type can take.
void noteRuntimeTraitValue(ParserDiagnostic &diagnostic, mlir::Type type,
                           mlir::Type expected, llvm::SMLoc loc, bool argument,
                           ParserSession &session);
/// Attaches to \p diagnostic, at \p loc, that run-time values of a trait
/// or function type are not supported, and for an \p argument that a
/// compile-time parameter can take one.
void attachRuntimeTraitNote(ParserDiagnostic &diagnostic, llvm::SMLoc loc,
                            bool argument);
/// Attaches to \p diagnostic, at \p loc, why a function of type \p type
/// cannot be passed to an argument whose type \p expected is a parameter
/// bounded by a function type (printed as \p shown), and what to write
/// instead.
void noteFunctionForClosureParam(ParserDiagnostic &diagnostic, mlir::Type type,
                                 mlir::Type expected, mlir::Type shown,
                                 llvm::SMLoc loc, ParserSession &session);
/// Whether \p value is a function (or closure) converted to a function
/// type: the type value of its closure struct, bound to the function
/// type's trait, which exists only at compile time.
bool isFunctionAsFunctionTypeValue(mlir::TypedAttr value,
                                   ParserSession &session);
/// Whether \p type is a closure and \p expected a function type, which
/// both print as the signature: messages then say which is which.
bool isClosureMeetingFunctionType(mlir::Type type, mlir::Type expected,
                                  ParserSession &session);
/// Appends \p type to \p diagnostic, as "closure 'T'" when \p closure.
void appendClosureOrType(ParserDiagnostic &diagnostic, mlir::Type type,
                         bool closure);
/// Appends \p type to \p diagnostic, as "function type 'T'" when
/// \p function.
void appendFunctionOrType(ParserDiagnostic &diagnostic, mlir::Type type,
                          bool function);
/// \p value rewritten to \p target, for a value whose type
/// canImplicitlyConvertParam accepted.
mlir::TypedAttr convertParamValue(mlir::TypedAttr value, mlir::Type target);
/// Whether the values of \p type denote types.
bool isTypeDenotingType(mlir::Type type);
/// The type value with its upcasts (resp. downcasts) and type-parameter
/// wrappers removed; the argument itself when there are none.
mlir::TypedAttr stripUpcasts(mlir::TypedAttr value);
mlir::TypedAttr stripDowncasts(mlir::TypedAttr value);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_IMPLICITCONVERSION_H
