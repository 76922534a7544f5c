//===- ZADOTypeInterfaces.h - What zado types say about their values ------===//
//
// Questions about compile-time values that hold types.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOTYPEINTERFACES_H
#define ZADO_DIALECTS_ZADO_ZADOTYPEINTERFACES_H

#include "ZADO/dialects/zado/ZADODialect.h"

namespace V::ZADO {

/// The type of a compile-time value holding `type`: the type's own answer
/// (sugar removed from a parameter type first), else
/// `!zado.non_struct_type`.
Type getTypeOfTypeValue(Type type);

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOTYPEINTERFACES_H
