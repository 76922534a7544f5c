//===- TestLowering.h - Test passes of the lowering ------------*- C++ -*-===//
//
// Passes that exercise the lowering's shared pieces on their own, so that
// lit tests can reach them before a pass of the pipeline uses them.
//
//===----------------------------------------------------------------------===//

#ifndef ZELK_TEST_LIB_LOWERING_TESTLOWERING_H
#define ZELK_TEST_LIB_LOWERING_TESTLOWERING_H

namespace V::test {

/// `test-c-abi-calls`: every `llvm.call` marked `test.c_abi` becomes a C
/// convention call, and its callee's declaration takes the lowered type.
void registerTestCABICallsPass();
/// `test-lower-constants`: every `zado.param.constant` in an `llvm.func`
/// becomes the lowering of its value.
void registerTestLowerConstantsPass();

} // namespace V::test

#endif // ZELK_TEST_LIB_LOWERING_TESTLOWERING_H
