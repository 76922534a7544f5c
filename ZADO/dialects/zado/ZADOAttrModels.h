//===- ZADOAttrModels.h - Parameter-value behaviour of zado attributes ----===//
//
// Which zado attributes are parameter values, when they are concrete, how they
// are ordered and which of them depend on their evaluation context: the tests
// the rest of the compiler asks of any attribute or type.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOATTRMODELS_H
#define ZADO_DIALECTS_ZADO_ZADOATTRMODELS_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/STLFunctionalExtras.h"

#include <optional>

namespace V {
class TargetInfoAttr;
} // namespace V

namespace V::ZADO {

/// Whether `attr` no longer depends on unresolved parameters: the kind's own
/// answer where it is a parameter value; builtin integers, floats and strings
/// are concrete, a type attribute when its type depends on no parameter;
/// anything else is not.
bool isConcreteParameterValue(Attribute attr);

/// Whether `type` holds a reference by name, a positional reference that
/// reaches outside the type, or a value whose answer depends on its
/// evaluation context.
bool typeDependsOnParams(Type type);

/// The canonical order of parameter values: symbolic before concrete,
/// operator expressions first, then by kind name, then by the kind's own
/// order. Sugar does not take part.
bool paramValueLess(Attribute lhs, Attribute rhs);
/// The order of two attributes of one kind by their immediate sub-elements.
bool compareAttrsStructurally(Attribute lhs, Attribute rhs);
/// The order of two types of one kind by their immediate sub-elements.
bool compareTypesStructurally(Type lhs, Type rhs);

/// Reports a failure of a compile-time computation.
using FailureReporter = ::llvm::function_ref<void(const ::llvm::Twine &)>;
/// Answers a size or alignment in bytes of a type, or nothing.
using TypeLayoutQuery = ::llvm::function_ref<std::optional<uint64_t>(Type)>;

/// The byte offset of field `index` of a struct laid out naturally with
/// `fieldTypes`: every earlier field placed at its alignment and taking its
/// allocation size, then the field's own alignment. Nothing, after a report,
/// when the index is out of range or a layout is unknown.
std::optional<uint64_t> computeStructFieldOffset(::llvm::ArrayRef<Type> fieldTypes,
                                                 int64_t index,
                                                 TypeLayoutQuery alignmentOf,
                                                 TypeLayoutQuery allocSizeOf,
                                                 FailureReporter report);
/// The same with the layouts of a target description.
std::optional<uint64_t> computeStructFieldOffset(::llvm::ArrayRef<Type> fieldTypes,
                                                 int64_t index,
                                                 const ::V::TargetInfoAttr &target,
                                                 FailureReporter report);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOATTRMODELS_H
