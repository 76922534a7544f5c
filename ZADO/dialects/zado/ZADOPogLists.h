//===- ZADOPogLists.h - Pog lists in their usual shapes --------*- C++ -*-===//
//
// Builders of the pog lists of function types and generators in the shapes
// the front end and the elaborator need, and whole-list queries. They sit
// beside the attribute rather than in it so that adding one does not touch
// the header every zado file includes.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPOGLISTS_H
#define ZADO_DIALECTS_ZADO_ZADOPOGLISTS_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO::pog_list {

/// `count` anonymous pogs (no name, positional or keyword, no default).
PogListAttr getAnonymous(::mlir::MLIRContext *context, size_t count);
PogListAttr getAnonymousWithConstraints(::mlir::MLIRContext *context,
                                        size_t count,
                                        ::llvm::ArrayRef<ConstraintAttr> bodyConstraints);
PogListAttr getFromPogs(::mlir::MLIRContext *context,
                        ::llvm::ArrayRef<PogMetadataAttr> pogs);
/// One plain pog per position both lists have.
PogListAttr getFromNamesAndKinds(::mlir::MLIRContext *context,
                                 ::llvm::ArrayRef<::mlir::StringAttr> names,
                                 ::llvm::ArrayRef<PassingKind> passingKinds);
/// The same body constraints and convention over other pogs.
PogListAttr withPogs(PogListAttr list, ::llvm::ArrayRef<PogMetadataAttr> pogs);
/// `names` as leading inferred pogs, with their defaults and constraints
/// where given, and `bodyConstraints` before the list's own.
PogListAttr prependInferred(PogListAttr list,
                            ::llvm::ArrayRef<::mlir::StringAttr> names,
                            ::llvm::ArrayRef<::mlir::TypedAttr> defaults,
                            ::llvm::ArrayRef<::llvm::SmallVector<ConstraintAttr>> constraints,
                            ::llvm::ArrayRef<ConstraintAttr> bodyConstraints);
PogListAttr prependInferredNames(PogListAttr list,
                                 ::llvm::ArrayRef<::mlir::StringAttr> names);
/// Whether some pog is variadic; whether some pog takes keyword varargs.
bool hasVariadic(PogListAttr list);
bool hasKwVariadic(PogListAttr list);

} // namespace V::ZADO::pog_list

#endif // ZADO_DIALECTS_ZADO_ZADOPOGLISTS_H
