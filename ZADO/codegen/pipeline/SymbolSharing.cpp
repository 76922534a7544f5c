//===- SymbolSharing.cpp - One symbol per name across split units ---------===//

#include "ZADO/codegen/pipeline/SymbolSharing.h"

#include "llvm/CodeGen/MachineFunction.h"
#include "llvm/MC/MCContext.h"
#include "llvm/MC/MCSymbol.h"

using namespace llvm;
using namespace V::ZADO;

void SplitUnitList::addGeneratedUnit(std::shared_ptr<MCContext> context) {
  std::lock_guard<std::mutex> lock(mutex);
  contexts.push_back(std::move(context));
}

bool SplitUnitList::allUnitsGenerated() const {
  std::lock_guard<std::mutex> lock(mutex);
  return contexts.size() >= unitCount;
}

MCSymbolTableEntry &V::ZADO::getMCSymbolTableEntry(StringRef name,
                                                   MCContext &context) {
  // LLVM 22 keeps the context's own find-or-create of an entry private; its
  // symbol table is public read-only, and the context itself is not const,
  // so the entry is made here the way the context makes it.
  auto &symbols = const_cast<MCContext::SymbolTable &>(context.getSymbols());
  return *symbols.try_emplace(name, MCSymbolTableValue{}).first;
}

char SymbolSharingPass::ID = 0;

SymbolSharingPass::SymbolSharingPass(std::shared_ptr<SplitUnitList> units)
    : MachineFunctionPass(ID), units(std::move(units)) {}

bool SymbolSharingPass::runOnMachineFunction(MachineFunction &function) {
  shareUndefinedSymbols(function.getContext());
  return false;
}

void SymbolSharingPass::shareUndefinedSymbols(MCContext &own) {
  // Another unit's pass may be writing into this unit's table at the same
  // time, so the own table is read under the lock too.
  std::lock_guard<std::mutex> lock(units->getMutex());
  for (const MCSymbolTableEntry &entry : own.getSymbols()) {
    MCSymbol *symbol = entry.second.Symbol;
    // A symbol with a fragment is defined here (a variable counts when its
    // value lies in a fragment); only references are shared.
    if (!symbol || symbol->getFragment())
      continue;
    if (!handledNames.insert(entry.first()).second)
      continue;
    for (const std::shared_ptr<MCContext> &other : units->getContexts()) {
      if (other.get() == &own)
        continue;
      MCSymbolTableEntry &target = getMCSymbolTableEntry(entry.first(), *other);
      if (target.second.Symbol)
        continue;
      target.second = entry.second;
    }
  }
}
