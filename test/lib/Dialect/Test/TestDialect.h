//===- TestDialect.h - The test dialect -------------------------*- C++ -*-===//

#ifndef ZELK_TEST_LIB_DIALECT_TEST_TESTDIALECT_H
#define ZELK_TEST_LIB_DIALECT_TEST_TESTDIALECT_H

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOEnumAttrs.h"

#include "mlir/Bytecode/BytecodeOpInterface.h"
#include "mlir/IR/OpDefinition.h"
#include "mlir/IR/OpImplementation.h"

#include "test/lib/Dialect/Test/TestDialect.h.inc"

#define GET_OP_CLASSES
#include "test/lib/Dialect/Test/TestOps.h.inc"

#endif // ZELK_TEST_LIB_DIALECT_TEST_TESTDIALECT_H
