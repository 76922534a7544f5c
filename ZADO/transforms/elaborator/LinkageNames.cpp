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
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/LegalSymbolNames.h"
#include "ZADO/support/ir/ParallelWork.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/ADT/MapVector.h"
#include "llvm/Support/StringSaver.h"

#include <cstring>

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// The printed parameter values of instances, by which the instances of a
/// generator are ordered, kept as pieces: the text of an array of values is
/// its opening, the text of each value, ", " between them and its closing,
/// and each value's text is printed once however many arrays hold it. The
/// instances of a generator that takes a pack all hold the whole pack:
/// printing it for every one of them cost the layout n times the pack's
/// text. Keys compare as their whole texts would.
class LayoutKeys {
public:
  explicit LayoutKeys(AsmState &state) : state(state) {}

  /// The pieces of `params`' text; empty when its text is not the one they
  /// make up, as checked on the first array of each generator's instances.
  SmallVector<StringRef> piecesOf(ParameterExprArrayAttr params, bool check) {
    if (!opening) {
      // The opening and closing are what an array of no values prints
      // around its brackets' inside.
      std::string empty =
          print(ParameterExprArrayAttr::get(params.getContext(), {}));
      size_t split = empty.find("[]");
      if (split == std::string::npos)
        return {};
      opening = empty.substr(0, split + 1);
      closing = empty.substr(split + 1);
    }
    SmallVector<StringRef> pieces;
    pieces.push_back(*opening);
    for (auto [index, value] : llvm::enumerate(params.getValue())) {
      if (index)
        pieces.push_back(", ");
      auto [it, inserted] = texts.try_emplace(value);
      if (inserted)
        it->second = saver.save(print(value));
      pieces.push_back(it->second);
    }
    pieces.push_back(closing);
    if (check) {
      std::string whole = print(params);
      std::string joined;
      for (StringRef piece : pieces)
        joined += piece;
      if (joined != whole)
        return {};
    }
    return pieces;
  }

  /// -1, 0 or 1 as the texts the pieces make up compare.
  static int compare(ArrayRef<StringRef> lhs, ArrayRef<StringRef> rhs) {
    size_t i = 0, j = 0, atLhs = 0, atRhs = 0;
    while (true) {
      while (i < lhs.size() && atLhs == lhs[i].size())
        ++i, atLhs = 0;
      while (j < rhs.size() && atRhs == rhs[j].size())
        ++j, atRhs = 0;
      if (i == lhs.size() || j == rhs.size())
        return (i == lhs.size() ? 0 : 1) - (j == rhs.size() ? 0 : 1);
      // The same value's text, met at the same place of both: equal.
      if (atLhs == 0 && atRhs == 0 && lhs[i].data() == rhs[j].data() &&
          lhs[i].size() == rhs[j].size()) {
        ++i, ++j;
        continue;
      }
      size_t length = std::min(lhs[i].size() - atLhs, rhs[j].size() - atRhs);
      if (int order = std::memcmp(lhs[i].data() + atLhs,
                                  rhs[j].data() + atRhs, length))
        return order < 0 ? -1 : 1;
      atLhs += length;
      atRhs += length;
    }
  }

  std::string print(Attribute attr) {
    std::string text;
    llvm::raw_string_ostream os(text);
    attr.print(os, state);
    return text;
  }

private:
  AsmState &state;
  std::optional<std::string> opening;
  std::string closing;
  // The texts stay where they are while the table grows: the pieces point
  // into them.
  llvm::BumpPtrAllocator storage;
  llvm::StringSaver saver{storage};
  llvm::DenseMap<Attribute, StringRef> texts;
};
} // namespace

void Elaborator::layOutModule() {
  Block *body = module.getBody();
  struct Entry {
    SmallVector<StringRef> key;
    std::string wholeKey;
    Operation *op;
    Instance *instance;
  };
  llvm::MapVector<Operation *, SmallVector<Entry>> groups;
  // Setting a printer's state up costs as much as printing a key: every
  // key is printed with one, which prints each the way a fresh one would.
  std::optional<AsmState> printerState;
  std::optional<LayoutKeys> keys;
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
    groups[instance->generator].push_back({{}, std::string(), op, instance.get()});
  }
  for (auto &[generator, entries] : groups) {
    // Printing the values is most of the layout's cost, and a generator
    // without parameters, as most are, has one instance: there is nothing
    // to order then.
    if (entries.size() > 1) {
      if (!printerState) {
        printerState.emplace(getContext());
        keys.emplace(*printerState);
      }
      bool inPieces = true;
      for (auto [index, entry] : llvm::enumerate(entries)) {
        entry.key = keys->piecesOf(entry.instance->params, index == 0);
        if (entry.key.empty()) {
          inPieces = false;
          break;
        }
      }
      if (inPieces) {
        llvm::sort(entries, [](const Entry &lhs, const Entry &rhs) {
          return LayoutKeys::compare(lhs.key, rhs.key) < 0;
        });
      } else {
        for (Entry &entry : entries)
          entry.wholeKey = keys->print(entry.instance->params);
        llvm::sort(entries, [](const Entry &lhs, const Entry &rhs) {
          return StringRef(lhs.wholeKey).compare(rhs.wholeKey) < 0;
        });
      }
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

namespace {
/// Whether an operation holds a symbol constant that names a renamed
/// function: in an attribute, a type or a location of its own (not of the
/// operations nested in it), where the renaming's replacer would find one.
/// It follows what an element holds as the replacer does
/// (walkImmediateSubElements) and remembers the answer for every element,
/// since operations repeat their elements far more than they hold new ones.
class RenamedReferenceFinder {
public:
  explicit RenamedReferenceFinder(
      const llvm::DenseMap<Attribute, StringAttr> &renames)
      : renames(&renames) {}

  bool holdsRenamed(Operation *op) {
    DictionaryAttr discardable = op->getRawDictionaryAttrs();
    if (!discardable.empty() && holds(discardable))
      return true;
    if (op->getPropertiesStorageSize() != 0 && holdsInherent(op))
      return true;
    for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
      if (holds(op->getResult(i).getType()))
        return true;
    if (holdsLocation(op->getLoc()))
      return true;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          if (holds(argument.getType()) || holdsLocation(argument.getLoc()))
            return true;
    return false;
  }

private:
  bool holdsInherent(Operation *op) {
    OperationName name = op->getName();
    // An unregistered operation keeps its properties as one attribute.
    if (!name.isRegistered())
      return holds(op->getPropertiesAsAttribute());
    // Equal properties hold the same inherent attributes. An operation that
    // held none keeps its properties; one that held some may be rewritten
    // since, and then only says yes to an operation that holds none.
    if (std::optional<bool> none = forEachCallOrConstantAttributeValue(
            op, [&](Attribute value) { return !holds(value); }))
      return !*none;
    const void *kind = name.getAsOpaquePointer();
    if (lastOfKind.equalsLast(op))
      return inherentOfKind.lookup(kind);
    bool found = !V::forEachInherentAttributeValue(
        op, [&](Attribute value) { return !holds(value); }, &reader);
    inherentOfKind[kind] = found;
    return found;
  }

  bool holdsLocation(Location loc) {
    return !V::isPlainSourcePosition(loc) && holds(Attribute(loc));
  }

  bool holds(Attribute attr) {
    const void *key = attr.getAsOpaquePointer();
    if (!attr || clean.contains(key) || V::isPlainBuiltinElement(attr))
      return false;
    if (auto it = memo.find(key); it != memo.end())
      return it->second;
    bool found = false;
    if (auto constant = dyn_cast<SymbolConstantAttr>(attr))
      found = renames->count(constant.getSymbol());
    if (!found)
      attr.walkImmediateSubElements(
          [&](Attribute sub) { found = found || holds(sub); },
          [&](Type sub) { found = found || holds(sub); });
    return remember(key, found);
  }

  bool holds(Type type) {
    const void *key = type.getAsOpaquePointer();
    if (!type || clean.contains(key) ||
        isa<IndexType, IntegerType, FloatType, mlir::NoneType>(type))
      return false;
    if (auto it = memo.find(key); it != memo.end())
      return it->second;
    bool found = false;
    type.walkImmediateSubElements(
        [&](Attribute sub) { found = found || holds(sub); },
        [&](Type sub) { found = found || holds(sub); });
    return remember(key, found);
  }

  bool remember(const void *key, bool found) {
    memo[key] = found;
    if (!found)
      clean.note(key);
    return found;
  }

  const llvm::DenseMap<Attribute, StringAttr> *renames;
  llvm::DenseMap<const void *, bool> memo;
  /// Elements met lately that hold no renamed reference: most of what
  /// neighbouring operations carry, asked without a lookup in the memo.
  V::RecentElements clean;
  V::LastPropertiesOfKind lastOfKind;
  llvm::DenseMap<const void *, bool> inherentOfKind;
  V::InherentAttributeReader reader;
};
} // namespace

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
  // The one rule below rewrites a symbol constant naming an old name, and
  // changes nothing else. Every symbol constant that an attribute or a type
  // of the module can hold was made in this context, and making one notes
  // its symbol: when no old name was ever noted, there is nothing to
  // rewrite. So it is in most programs, which rename only their
  // entry point, which nothing names.
  auto *dialect = context->getLoadedDialect<ZADODialect>();
  if (llvm::none_of(renames, [&](const auto &rename) {
        return dialect->isConstantSymbol(cast<SymbolRefAttr>(rename.first));
      }))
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
  // any operation. The one rule matches symbol constants whatever attribute
  // holds one, so an operation's attributes are taken in the order it holds
  // them; plain builtin elements stay as they are, and so do source
  // positions made of them (every inlined operation has a call site of its
  // own, which the replacer's memo would miss and walk for nothing).
  {
    AttrTypeReplacer replacer = makeReplacer();
    V::replaceElementsIn(replacer, module, /*replaceAttrs=*/true,
                         /*replaceLocs=*/true, /*replaceTypes=*/true,
                         V::isPlainSourcePosition, /*anyAttributeOrder=*/true);
  }
  // Nearly every operation holds no such reference (most programs rename
  // only their entry point, which nothing calls): each is first looked
  // into for one, which costs a fraction of asking the replacer to rebuild
  // its every element, and only those that hold one are rewritten, as the
  // rewrite of every operation would rewrite them. What an operation
  // becomes depends on it and the renames alone, so the module's operations
  // are looked into on the context's threads, each worker with a finder and
  // a replacer of its own (their memos are the only state): the result is
  // the same for any number of workers.
  struct WorkerState {
    RenamedReferenceFinder finder;
    std::optional<AttrTypeReplacer> replacer;
  };
  SmallVector<Operation *> tops;
  for (Operation &op : *body)
    tops.push_back(&op);
  (void)V::forEachWithWorkerState<WorkerState>(
      context, tops.size(),
      [&] { return WorkerState{RenamedReferenceFinder(renames), std::nullopt}; },
      [&](size_t index, WorkerState &state) {
        auto rename = [&](Operation *op) {
          if (!state.finder.holdsRenamed(op))
            return;
          if (!state.replacer)
            state.replacer.emplace(makeReplacer());
          V::replaceElementsIn(*state.replacer, op, /*replaceAttrs=*/true,
                               /*replaceLocs=*/true, /*replaceTypes=*/true,
                               V::isPlainSourcePosition,
                               /*anyAttributeOrder=*/true);
        };
        V::walkInLine<mlir::WalkOrder::PostOrder>(tops[index], rename);
      },
      /*held=*/nullptr,
      [&](size_t workers) {
        return V::orderLargeOperationsFirst(workers, tops);
      });
}
