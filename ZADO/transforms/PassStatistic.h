//===- PassStatistic.h - Declared pass statistics ---------------*- C++ -*-===//
//
// The passes name their statistics (the name and description belong to
// their declaration) but keep no value: counting would cost shared state
// between the copies that run on functions in parallel, and no report of
// the compiler lists them. Setting one is accepted and forgotten.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_TRANSFORMS_PASSSTATISTIC_H
#define ZADO_TRANSFORMS_PASSSTATISTIC_H

#include "llvm/ADT/StringRef.h"

namespace V::ZADO {

class PassStatistic {
public:
  constexpr PassStatistic(llvm::StringRef name, llvm::StringRef description)
      : name(name), description(description) {}

  llvm::StringRef getName() const { return name; }
  llvm::StringRef getDescription() const { return description; }

  PassStatistic &operator=(unsigned) { return *this; }
  operator unsigned() const { return 0; }

private:
  llvm::StringRef name;
  llvm::StringRef description;
};

} // namespace V::ZADO

#endif // ZADO_TRANSFORMS_PASSSTATISTIC_H
