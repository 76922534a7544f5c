//===- ZADOBuiltinParamModels.h - Builtin and interpreter parameter values -*- C++ -*-===//
//
// Integer, float, string and type attributes of MLIR, and the interpreter's
// pointers, memory references and stores, travel as compile-time values too;
// they answer the parameter-value interface through external models.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOBUILTINPARAMMODELS_H
#define ZADO_DIALECTS_ZADO_ZADOBUILTINPARAMMODELS_H

namespace mlir {
class MLIRContext;
} // namespace mlir

namespace V::ZADO {

/// Attaches the parameter-value models of the builtin and interpreter
/// attributes; the interpreter dialect must be loaded.
void registerBuiltinParameterAttrModels(::mlir::MLIRContext *context);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOBUILTINPARAMMODELS_H
