//===- TestZADOPasses.h - Test passes over zado helpers ---------*- C++ -*-===//

#ifndef TEST_LIB_ZADO_TESTZADOPASSES_H
#define TEST_LIB_ZADO_TESTZADOPASSES_H

namespace V::test {
void registerTestZADOPasses();
} // namespace V::test

#endif // TEST_LIB_ZADO_TESTZADOPASSES_H
