//===- LLVMOptionLock.cpp - The lock over LLVM's process-wide options -----===//

#include "ZADO/codegen/pipeline/LLVMOptionLock.h"

std::shared_mutex &V::ZADO::getLLVMOptionMutex() {
  static std::shared_mutex mutex;
  return mutex;
}
