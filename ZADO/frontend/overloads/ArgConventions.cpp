//===- ArgConventions.cpp - Which argument conventions fit which ----------===//

#include "ZADO/frontend/overloads/ArgConventions.h"

using namespace V::ZADO;
using namespace V::ZADO::argconv;

bool V::ZADO::isArgConventionCompatible(uint32_t expected, uint32_t actual) {
  // Consuming the argument in memory is the same whether it is destroyed in
  // place or not.
  if (expected == DeinitMem)
    expected = OwnedInMem;
  if (actual == DeinitMem)
    actual = OwnedInMem;
  bool actualReads = actual == Read || actual == ReadMem;
  switch (expected) {
  case OwnedInMem:
  case Mut:
  case Ref:
  case MutRef:
  case ByRefError:
    return actualReads || actual == expected;
  case Read:
  case ReadMem:
    return actualReads;
  case Owned:
  case ByRefResult:
    return true;
  default:
    return true;
  }
}

bool V::ZADO::isArgConventionAdaptable(uint32_t expected, uint32_t actual) {
  if (isArgConventionCompatible(expected, actual))
    return true;
  return (expected == OwnedInMem || expected == DeinitMem) && actual == Mut;
}
