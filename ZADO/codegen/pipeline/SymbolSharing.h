//===- SymbolSharing.h - One symbol per name across split units -----------===//
//
// When a module is split into units that are code-generated separately, each
// unit has its own MC context and symbol table. Printed into one object, a
// name that one unit references and another defines must be one symbol, so
// the symbol-sharing pass enters each unit's undefined symbols into the
// symbol tables of the other units.
//
// Writing into another unit's context is safe only when that unit is not
// generating code, and the shared symbol belongs to the context that created
// it. The list therefore accepts units only once their code is generated,
// is written only under its lock, and keeps every context alive for as long
// as anyone (the pass included) holds the list.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_CODEGEN_PIPELINE_SYMBOLSHARING_H
#define ZADO_CODEGEN_PIPELINE_SYMBOLSHARING_H

#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/CodeGen/MachineFunctionPass.h"
#include "llvm/MC/MCSymbolTableEntry.h"

#include <memory>
#include <mutex>

namespace llvm {
class MCContext;
} // namespace llvm

namespace V::ZADO {

/// The units of one split code generation, each by its MC context.
class SplitUnitList {
public:
  /// A list for a split into \p unitCount units, none generated yet.
  explicit SplitUnitList(size_t unitCount) : unitCount(unitCount) {}

  /// Enters a unit whose machine code is complete. Thread-safe.
  void addGeneratedUnit(std::shared_ptr<llvm::MCContext> context);
  /// Whether every unit of the split has been entered.
  bool allUnitsGenerated() const;

  /// The lock under which the units' symbol tables are read and written.
  std::mutex &getMutex() const { return mutex; }
  /// The contexts entered so far; read them under the lock.
  llvm::ArrayRef<std::shared_ptr<llvm::MCContext>> getContexts() const {
    return contexts;
  }

private:
  size_t unitCount;
  mutable std::mutex mutex;
  llvm::SmallVector<std::shared_ptr<llvm::MCContext>, 8> contexts;
};

/// \p context's symbol-table entry for \p name, created blank (no symbol,
/// unique-suffix number 0, unused) when the name is absent.
llvm::MCSymbolTableEntry &getMCSymbolTableEntry(llvm::StringRef name,
                                                llvm::MCContext &context);

/// Runs after the printer on every machine function of a split unit and
/// shares the undefined symbols of the function's context with the other
/// units. The machine function itself is never changed.
class SymbolSharingPass : public llvm::MachineFunctionPass {
public:
  static char ID;

  explicit SymbolSharingPass(std::shared_ptr<SplitUnitList> units);

  bool runOnMachineFunction(llvm::MachineFunction &function) override;

  /// Enters every undefined symbol of \p own, not handled before, into the
  /// other units' contexts that have no symbol of that name yet.
  void shareUndefinedSymbols(llvm::MCContext &own);

  /// The names already shared, pointing into the symbol tables they were
  /// found in.
  const llvm::DenseSet<llvm::StringRef> &getHandledNames() const {
    return handledNames;
  }

private:
  std::shared_ptr<SplitUnitList> units;
  llvm::DenseSet<llvm::StringRef> handledNames;
};

} // namespace V::ZADO

#endif // ZADO_CODEGEN_PIPELINE_SYMBOLSHARING_H
