//===- ZADOContextualEval.h - Answers that depend on where they are asked -===//
//
// What the evaluations of the reflection and list attributes (their
// `evaluate` methods, in ZADOContextualEval.cpp) share with other code.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H
#define ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include <optional>

namespace V::ZADO {

/// The types the fields of an instantiated struct denote, in order.
::llvm::SmallVector<Type> getStructInstanceFieldTypes(StructInstanceType type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOCONTEXTUALEVAL_H
