//===- PointerElementTypes.h - Pointee types for typed-pointer AIR -*- C++ -*-===//
//
// Modules stay in opaque-pointer IR through every Metal pass; AIR, however,
// is written with typed pointers. These functions choose the pointee type of
// every pointer-valued value and of the pointer parameters of functions, from
// how the values are used and from the "arg_eltypes" metadata that linked
// bitcode libraries carry.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_METAL_POINTERELEMENTTYPES_H
#define ZADO_CODEGEN_METAL_POINTERELEMENTTYPES_H

#include "llvm/ADT/MapVector.h"
#include "llvm/Support/Error.h"

namespace llvm {
class Function;
class FunctionType;
class Module;
class TypedPointerType;
class Value;
} // namespace llvm

namespace V::ZADO {

/// Each pointer-valued global, function, argument or instruction to the typed
/// pointer that stands for its type in AIR. Kept in insertion order so that
/// everything derived from walking it (the AIR type table) is deterministic.
using PointerElementTypeMap =
    llvm::MapVector<const llvm::Value *, llvm::TypedPointerType *>;

/// \p F's type with typed pointer parameters where \p F says what they point
/// to: a fixed signature for the pointer-taking intrinsics that have one, else
/// its "arg_eltypes" metadata. Malformed metadata is an error.
llvm::Expected<llvm::FunctionType *>
getTypedFunctionType(const llvm::Function &F);

/// The pointee types of every pointer value of \p M in its present state.
llvm::Expected<PointerElementTypeMap>
computePointerElementTypes(const llvm::Module &M);

/// The same for callers that have no error path: a malformed module ends the
/// compilation through LLVM's fatal-error path with the error's message.
PointerElementTypeMap computePointerElementTypesOrDie(const llvm::Module &M);

} // namespace V::ZADO

#endif // ZADO_CODEGEN_METAL_POINTERELEMENTTYPES_H
