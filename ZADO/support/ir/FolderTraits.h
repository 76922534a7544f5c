//===- FolderTraits.h - Whether an operation class can fold -----*- C++ -*-===//
//
// Asked of an operation class at compile time: whether it, or one of its
// traits, has a folder. A pass that would otherwise try to fold every
// operation it meets can skip those of classes that cannot fold: the
// attempt gathers the constants among the operands first, and costs more
// than the rest of what such a pass does to the operation.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_SUPPORT_IR_FOLDERTRAITS_H
#define ZADO_SUPPORT_IR_FOLDERTRAITS_H

#include "mlir/IR/OpDefinition.h"
#include "llvm/ADT/STLExtras.h"

#include <type_traits>
#include <utility>

namespace V {
namespace folder_traits_detail {

template <typename T>
using FoldOfAdaptor =
    decltype(std::declval<T>().fold(std::declval<typename T::FoldAdaptor>()));
template <typename T>
using FoldOfAdaptorToResults = decltype(std::declval<T>().fold(
    std::declval<typename T::FoldAdaptor>(),
    std::declval<llvm::SmallVectorImpl<mlir::OpFoldResult> &>()));
template <typename T>
using FoldOfAttributes = decltype(std::declval<T>().fold(
    std::declval<llvm::ArrayRef<mlir::Attribute>>()));
template <typename T>
using FoldOfAttributesToResults = decltype(std::declval<T>().fold(
    std::declval<llvm::ArrayRef<mlir::Attribute>>(),
    std::declval<llvm::SmallVectorImpl<mlir::OpFoldResult> &>()));

/// Whether a trait other than commutativity folds: commutativity's fold
/// only moves constant operands behind the others, which a caller that
/// cares about operand order checks on its own.
template <typename ConcreteOp, template <typename> class... Traits>
constexpr bool anyTraitFolds(mlir::Op<ConcreteOp, Traits...> *) {
  return ((!std::is_same_v<Traits<ConcreteOp>,
                           mlir::OpTrait::IsCommutative<ConcreteOp>> &&
           mlir::op_definition_impl::detect_has_any_fold_trait<
               Traits<ConcreteOp>>::value) ||
          ...);
}

} // namespace folder_traits_detail

/// Whether the operation class, or one of its traits but commutativity, has
/// a folder.
template <typename OpT>
constexpr bool hasFolder() {
  using namespace folder_traits_detail;
  return llvm::is_detected<FoldOfAdaptor, OpT>::value ||
         llvm::is_detected<FoldOfAdaptorToResults, OpT>::value ||
         llvm::is_detected<FoldOfAttributes, OpT>::value ||
         llvm::is_detected<FoldOfAttributesToResults, OpT>::value ||
         anyTraitFolds(static_cast<OpT *>(nullptr));
}

} // namespace V

#endif // ZADO_SUPPORT_IR_FOLDERTRAITS_H
