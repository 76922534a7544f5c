//===- TypeInfoUser.cpp - A separately loaded library asking for type ids ===//
//
// Carries its own copy of the type-info code, as a runtime library would;
// only the table behind the shared accessor is common.

#include "ZADO/support/ir/TypeInfo.h"

extern "C" __attribute__((visibility("default"))) uint16_t
zelkTestLookupTypeInfoId(const char *name) {
  return V::lookupTypeInfoId(name, V::destroyInPlace<int>);
}
