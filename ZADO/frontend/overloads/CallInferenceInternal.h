//===- CallInferenceInternal.h - What the inference steps share -*- C++ -*-===//
//
// The questions about a parameter list that the steps of call inference
// (explicit bindings, one operand, run-time arguments, variadics) all ask.
// Private to those files.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_CALLINFERENCEINTERNAL_H
#define ZADO_FRONTEND_CALLINFERENCEINTERNAL_H

#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/overloads/ParamInference.h"

namespace V::ZADO::callinference {

inline mlir::Type strip(mlir::Type type) {
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

inline PassingKind passingKindAt(PogListAttr list, unsigned index) {
  return list && index < list.getPogs().size() ? list.getPassingKindAt(index)
                                               : PassingKind::pos;
}

inline mlir::StringAttr nameAt(PogListAttr list, unsigned index) {
  return list && index < list.getPogs().size() ? list.getNameAt(index)
                                               : mlir::StringAttr();
}

/// A binder that stands each parameter of \p list for itself by name, so
/// that what a diagnostic quotes names the parameters as they are written;
/// a parameter without a name stays as it is.
inline ParamBinder makeParamNamer(PogListAttr list,
                                  llvm::ArrayRef<mlir::Type> types,
                                  mlir::MLIRContext *context) {
  llvm::SmallVector<mlir::TypedAttr, 4> names;
  for (auto [i, type] : llvm::enumerate(types)) {
    mlir::StringAttr name = nameAt(list, i);
    names.push_back(name ? mlir::TypedAttr(
                               ParamDeclRefAttr::get(context, name, type))
                         : mlir::TypedAttr());
  }
  return ParamBinder::initPositional(names);
}

/// The leading positional entries of \p list (\p count of them when the
/// list has no metadata): those before the first keyword-only or implicit
/// one, inferred ones not counted.
inline uint64_t countPositionalParams(PogListAttr list, unsigned count) {
  uint64_t positional = 0;
  for (unsigned i = 0; i != count; ++i) {
    PassingKind kind = passingKindAt(list, i);
    if (kind == PassingKind::kw || kind == PassingKind::implicit)
      break;
    if (kind != PassingKind::inferred)
      ++positional;
  }
  return positional;
}

/// The struct the library gives `None` values where a type parameter is
/// inferred from one, as a literal is inferred as the type it becomes (a
/// trait such as `TextConvertible` asks for a struct): the prelude's
/// `NoneType`; null without one, or while the library itself compiles.
mlir::Type getNoneStructType(ParserSession &session, llvm::SMLoc loc);

} // namespace V::ZADO::callinference

#endif // ZADO_FRONTEND_CALLINFERENCEINTERNAL_H
