//===- POPOps.cpp - Registration of the pop operation families -------------===//

#include "ZADO/dialects/pop/POPOps.h"

void V::ZADO::POP::registerPOPOperations(POPDialect *dialect) {}
