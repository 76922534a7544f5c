//===- LinkageNames.cpp - Output order and final function names -----------===//
//
// Parallel tasks finish in any order, so the elaborated module is laid out
// by what the instances are, not by when they were made: instances of one
// generator sorted by their printed parameter values. Then every function
// gets its final symbol name: its resolved linkage name (hashed with its
// signature when it asks to be mangled), cleaned and shortened on GPU
// targets, and every reference follows the renaming.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"
#include "ZADO/support/ir/IRUtils.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/support/ir/LegalSymbolNames.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/MapVector.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

void Elaborator::layOutModule() {
  Block *body = module.getBody();
  struct Entry {
    std::string key;
    Operation *op;
    Instance *instance;
  };
  llvm::MapVector<Operation *, SmallVector<Entry>> groups;
  // Setting a printer's state up costs as much as printing a key: every
  // key is printed with one, which prints each the way a fresh one would.
  std::optional<AsmState> printerState;
  for (Operation &op : *body)
    if (isa<GeneratorOpInterface>(op))
      groups[&op];
  for (auto &instance : instances) {
    Operation *op = instance->task.function;
    if (!op)
      continue;
    if (instance->task.hasFailed()) {
      op->erase();
      instance->task.function = nullptr;
      continue;
    }
    groups[instance->generator].push_back({std::string(), op, instance.get()});
  }
  for (auto &[generator, entries] : groups) {
    // Printing the values is most of the layout's cost, and a generator
    // without parameters, as most are, has one instance: there is nothing
    // to order then.
    if (entries.size() > 1) {
      if (!printerState)
        printerState.emplace(getContext());
      for (Entry &entry : entries) {
        llvm::raw_string_ostream os(entry.key);
        Attribute(entry.instance->params).print(os, *printerState);
      }
      llvm::sort(entries, [](const Entry &lhs, const Entry &rhs) {
        return StringRef(lhs.key).compare(rhs.key) < 0;
      });
    }
    for (Entry &entry : entries)
      body->push_back(entry.op);
  }
  // Functions made by compile-time code come last, by name: their order of
  // creation depends on the workers.
  llvm::sort(addedFunctions, [](Operation *lhs, Operation *rhs) {
    return SymbolTable::getSymbolName(lhs).getValue() <
           SymbolTable::getSymbolName(rhs).getValue();
  });
  for (Operation *function : addedFunctions) {
    if (function->getBlock())
      function->remove();
    body->push_back(function);
  }
  // The generators are done with: calls and struct types name their
  // instances. They leave the module now; the failure reports that follow
  // still read their parameter declarations, so they are destroyed with the
  // elaborator.
  for (auto &[generator, entries] : groups)
    if (generator->getBlock() == body) {
      generator->remove();
      removedGenerators.push_back(generator);
    }
}

StringAttr V::ZADO::computeLinkageName(StringAttr name, LinkageNameAttr linkage,
                                       bool sanitize, StringAttr symbolName,
                                       FunctionType type) {
  bool mangle = linkage.getMangle().getValue();
  if (sanitize)
    name = legalizeSymbolName(name, mangle ? std::nullopt : std::optional<size_t>(32),
                              /*escape=*/false);
  if (!mangle)
    return name;
  std::string typeText;
  llvm::raw_string_ostream os(typeText);
  type.print(os);
  return appendHashSuffix(name, symbolName.getValue(), typeText);
}

void Elaborator::applyLinkageNames() {
  MLIRContext *context = getContext();
  Block *body = module.getBody();

  // The new name of every function that gets one, decided first so that a
  // new name is checked against every name that stays.
  llvm::MapVector<FuncOp, StringAttr> newNames;
  for (auto func : module.getOps<FuncOp>()) {
    StringAttr newName;
    if (LinkageNameAttr linkage = func.getLinkageNameAttr()) {
      auto name = dyn_cast<StringAttr>(linkage.getName());
      if (!name) {
        std::string text;
        llvm::raw_string_ostream os(text);
        linkage.getName().print(os);
        mlir::emitError(func.getLoc()) << "unable to resolve `linkageName` '" << text
                         << "' to a string before renaming";
        failed = true;
        func.removeLinkageNameAttr();
        continue;
      }
      FunctionType type =
          cast<FuncType>(func.getFuncTypeGenerator().getResultType())
              .getFunctionType();
      newName = computeLinkageName(StringAttr::get(context, name.getValue()),
                                   linkage, sanitizeNames, func.getSymNameAttr(),
                                   type);
      func.removeLinkageNameAttr();
    }
    if (sanitizeNames && !newName)
      newName = legalizeSymbolName(func.getSymNameAttr(), 32, /*escape=*/true);
    if (newName && newName != func.getSymNameAttr())
      newNames[func] = newName;
  }

  // Names that stay: every symbol of the module that is not renamed.
  llvm::DenseMap<StringAttr, Operation *> symbols, claimed;
  for (Operation &op : *body)
    if (auto name = op.getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName())) {
      symbols.try_emplace(name, &op);
      if (auto func = dyn_cast<FuncOp>(op); !func || !newNames.count(func))
        claimed.try_emplace(name, &op);
    }

  llvm::DenseMap<Attribute, StringAttr> renames;
  for (auto [func, newName] : newNames) {
    auto [it, inserted] = claimed.try_emplace(newName, func);
    if (!inserted) {
      InFlightDiagnostic diag = mlir::emitError(func.getLoc())
                                << "duplicate functions named "
                                                 << newName;
      diag.attachNote(it->second->getLoc()) << "existing function here";
      failed = true;
      continue;
    }
    StringAttr oldName = func.getSymNameAttr();
    renames[FlatSymbolRefAttr::get(oldName)] = newName;
    func.setSymNameAttr(newName);
    DebugInfo::renameFunctionSubprogram(func, newName);
    if (sanitizeNames)
      continue;
    // The function that populates a closure's captures follows its function.
    auto oldCompanion =
        StringAttr::get(context, oldName.getValue() + "_populate_captures");
    if (Operation *companion = symbols.lookup(oldCompanion)) {
      auto newCompanion =
          StringAttr::get(context, newName.getValue() + "_populate_captures");
      renames[FlatSymbolRefAttr::get(oldCompanion)] = newCompanion;
      SymbolTable::setSymbolName(companion, newCompanion);
    }
  }
  if (renames.empty())
    return;

  auto makeReplacer = [&] {
    AttrTypeReplacer replacer;
    replacer.addReplacement([&](SymbolConstantAttr constant)
                                -> std::optional<std::pair<Attribute, WalkResult>> {
      StringAttr newName = renames.lookup(constant.getSymbol());
      if (!newName)
        return std::nullopt;
      return std::make_pair(
          SymbolConstantAttr::get(context, FlatSymbolRefAttr::get(newName),
                                  constant.getParamValues(), constant.getType()),
          WalkResult::advance());
    });
    return replacer;
  };
  // A reference to a renamed function can stand in any attribute or type of
  // any operation, so every one is rewritten. What an operation becomes
  // depends on it and the renames alone, so the module's operations are
  // rewritten on the context's threads, each worker with a replacer of its
  // own (its cache is the only state): the result is the same for any
  // number of workers. The one rule matches symbol constants whatever
  // attribute holds one, so an operation's attributes are taken in the order
  // it holds them; plain builtin elements stay as they are, and so do source
  // positions made of them (every inlined operation has a call site of its
  // own, which the replacer's memo would miss and walk for nothing).
  {
    AttrTypeReplacer replacer = makeReplacer();
    V::replaceElementsIn(replacer, module, /*replaceAttrs=*/true,
                         /*replaceLocs=*/true, /*replaceTypes=*/true,
                         V::isPlainSourcePosition, /*anyAttributeOrder=*/true);
  }
  SmallVector<Operation *> tops;
  for (Operation &op : *body)
    tops.push_back(&op);
  (void)V::forEachWithWorkerState<AttrTypeReplacer>(
      context, tops.size(), makeReplacer,
      [&](size_t index, AttrTypeReplacer &replacer) {
        V::recursivelyReplaceElementsIn(replacer, tops[index],
                                        /*replaceAttrs=*/true,
                                        /*replaceLocs=*/true,
                                        /*replaceTypes=*/true,
                                        V::isPlainSourcePosition,
                                        /*anyAttributeOrder=*/true);
      },
      /*held=*/nullptr,
      [&](size_t workers) {
        return V::orderLargeOperationsFirst(workers, tops);
      });
}
