//===- BranchMerging.h - One type for two values that meet -----*- C++ -*-===//
//
// The arms of a conditional expression and the elements of a collection
// literal need one common type; these choose it and convert both values.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_BRANCHMERGING_H
#define ZADO_FRONTEND_BRANCHMERGING_H

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/frontend/emit/UValue.h"

#include "llvm/ADT/STLFunctionalExtras.h"
#include "llvm/Support/SMLoc.h"

#include <optional>

namespace V::ZADO {

class ASTNode;
class ExprEmitter;

/// A `__merge_with__` method chosen for a value, with the type it gives.
struct MergeMethod {
  mlir::TypedAttr callee;
  mlir::Type resultType;
};

/// The `__merge_with__` of \p type that \p value (written at \p node) can
/// call with \p other as its `other_type`; empty when none resolves.
MergeMethod lookupMergeWith(ExprEmitter &emitter, const UValue &value,
                            const ASTNode *node, mlir::Type type,
                            mlir::Type other);

/// Replaces \p left and \p right by values of one common type; false when
/// there is none (reported at \p errorLoc when one is given) or a
/// conversion failed. \p selectArm (true: left) is told before code of an
/// arm is emitted.
bool mergeBranchValues(ExprEmitter &emitter,
                       std::optional<llvm::SMLoc> errorLoc, UValue &left,
                       const ASTNode *leftNode, UValue &right,
                       const ASTNode *rightNode,
                       llvm::function_ref<void(bool)> selectArm,
                       mlir::Type expected);

/// The reference both \p a and \p b can be seen through: the union of
/// their origins, mutable only when both are; null when their element
/// types or address spaces differ.
LIT::RefType mergeRefTypes(LIT::RefType a, LIT::RefType b);

} // namespace V::ZADO

#endif // ZADO_FRONTEND_BRANCHMERGING_H
