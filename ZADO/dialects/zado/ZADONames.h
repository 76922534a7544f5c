//===- ZADONames.h - Names of specialisations, values and DTypes -*- C++ -*-===//
//
// The names the elaborator gives generator specialisations and compile-time
// parameters in debug information, the names of DTypes in debug types, and
// two structural helpers of the zado passes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADONAMES_H
#define ZADO_DIALECTS_ZADO_ZADONAMES_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/Support/raw_ostream.h"

#include <optional>
#include <string>

namespace mlir {
class AsmState;
} // namespace mlir

namespace V::ZADO {

class GeneratorOpInterface;

/// The symbol name of `generator` specialised for `values`, bound to its
/// leading parameters: "name,P=value,Q=value", with '@' escaped. A `state`
/// made for the context prints what MLIR prints of the values, as the fresh
/// one each print would otherwise make.
///
/// `texts`, when given with `state`, keeps the escaped text of each value
/// (a list's, and each of its elements') printed with `state` for the next
/// names: a pack's elements recur in the name of every instance that takes
/// the pack. It is only for this function's use.
using ParamNameTexts = ::llvm::DenseMap<::mlir::Attribute, std::string>;
std::string buildSpecializationName(GeneratorOpInterface generator,
                                    ::llvm::ArrayRef<TypedAttr> values,
                                    ::mlir::AsmState *state = nullptr,
                                    ParamNameTexts *texts = nullptr);
/// A parameter value as a specialisation name shows it (unescaped).
void printParamValueForName(TypedAttr value, ::llvm::raw_ostream &os,
                            ::mlir::AsmState *state = nullptr);
/// The short name of a parameter value in debug information.
void printCompactParamName(TypedAttr value, ::llvm::raw_ostream &os);

/// The C name of a DType, when C has one ("int32_t", "void *", ...).
std::optional<std::string> getDTypeCName(DType dtype);
/// "zado.dtype." and the DType's keyword.
std::string getDTypeZADOName(DType dtype);

/// Whether an operation that is not a structured control-flow node lies
/// between `outer`'s parent and `inner`.
bool hasNonControlFlowBetween(::mlir::Operation *outer,
                              ::mlir::Operation *inner);
/// Calls `callback` on every operation nested in `op` through single-block
/// regions, and on `op`, children first; regions go from last to first.
void walkSingleBlockRegionsPostOrder(
    ::mlir::Operation *op, ::llvm::function_ref<void(::mlir::Operation *)> callback);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADONAMES_H
