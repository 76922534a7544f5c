//===- ZADOSymbolGraph.cpp - Symbols a module still needs -----------------===//
//
// Both walks follow only flat symbol references: a nested reference names a
// symbol inside another, so its root is not looked up as a whole, while its
// nested parts, being flat references themselves, are followed like any
// other.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOSymbolGraph.h"

#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/InlineWalk.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/IRMapping.h"
#include "llvm/ADT/SmallPtrSet.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// Gives `visitType` an operation's result types and the argument types of
/// its regions' entry blocks.
template <typename TypeFn>
static void visitOperationTypes(Operation *op, TypeFn visitType) {
  // By index: the result range's iterator calls out of line for each step.
  for (unsigned i = 0, e = op->getNumResults(); i != e; ++i)
    visitType(op->getResult(i).getType());
  for (Region &region : op->getRegions())
    if (!region.empty())
      for (Type type : region.front().getArgumentTypes())
        visitType(type);
}

/// Gives `visitAttr` and `visitType` everything an operation carries: each
/// of its attributes with the properties, in the dictionary's order without
/// making the dictionary, and its types (visitOperationTypes).
template <typename AttrFn, typename TypeFn>
static void visitOperationElements(Operation *op, AttrFn visitAttr,
                                   TypeFn visitType) {
  llvm::SmallVector<NamedAttribute, 8> attrs;
  V::getOrderedAttributes(op, attrs);
  for (NamedAttribute attr : attrs)
    visitAttr(attr.getValue());
  visitOperationTypes(op, visitType);
}

//===----------------------------------------------------------------------===//
// Live symbols
//===----------------------------------------------------------------------===//

namespace {
/// The search for flat symbol references in attributes and types, each
/// element once. It follows what an element holds as MLIR's walker does
/// (walkImmediateSubElements), without the walker's own second memo and its
/// call through a callback for every element.
struct LiveSymbolSearch {
  DenseSet<const void *> &met;
  llvm::function_ref<void(StringAttr)> markLive;
  /// An element met lately needs no look: it is in the set, is being
  /// looked into, or holds nothing a symbol reference can be in.
  RecentElements recent;

  void visit(Attribute attr) {
    if (!recent.metLately(attr.getAsOpaquePointer()))
      look(attr);
  }

  void visit(Type type) {
    if (!recent.metLately(type.getAsOpaquePointer()))
      look(type);
  }

  /// An operation's location. A plain source position names no symbol;
  /// inlined code has a call site of its own at every operation, which the
  /// set of elements met would take in one by one.
  void visitLocation(Location loc) {
    // Most operations' own location is a bare file range, asked for first.
    if (isa<FileLineColRange>(loc))
      return;
    if (!recent.metLately(loc.getAsOpaquePointer()) &&
        !V::isPlainSourcePosition(loc))
      look(loc);
  }

private:
  void look(Attribute attr) {
    // The kinds hold nothing a symbol reference can be in: a number's type
    // is a builtin integer or float type; a string's type is not among its
    // elements; a source position holds only its file name.
    if (isa<IntegerAttr, FloatAttr, StringAttr, UnitAttr, FileLineColRange,
            UnknownLoc>(attr))
      return;
    // The leaves of a nested reference are flat references of their own,
    // but they name symbols inside another symbol, not top-level ones. A
    // reference needs no place in the set: marking a name live twice is
    // marking it once.
    if (auto ref = dyn_cast<SymbolRefAttr>(attr)) {
      if (ref.getNestedReferences().empty())
        markLive(ref.getRootReference());
      return;
    }
    if (!met.insert(attr.getAsOpaquePointer()).second)
      return;
    // A function's constant, the reference met most, gives its elements
    // directly: the same ones the generic walk gives, without its call
    // through the kind's walker for each.
    if (auto constant = dyn_cast<SymbolConstantAttr>(attr)) {
      if (SymbolRefAttr symbol = constant.getSymbol())
        visit(symbol);
      for (TypedAttr value : constant.getParamValues())
        if (value)
          visit(value);
      if (Type type = constant.getType())
        visit(type);
      return;
    }
    attr.walkImmediateSubElements([this](Attribute sub) { visit(sub); },
                                  [this](Type sub) { visit(sub); });
  }

  void look(Type type) {
    if (isa<IndexType, IntegerType>(type))
      return;
    if (!met.insert(type.getAsOpaquePointer()).second)
      return;
    type.walkImmediateSubElements([this](Attribute sub) { visit(sub); },
                                  [this](Type sub) { visit(sub); });
  }
};
} // namespace

DenseSet<StringAttr> V::ZADO::computeLiveSymbols(SymbolTable &symbolTable,
                                                 Operation *module) {
  // A name enters the worklist only when it first enters the live set, so
  // the worklist needs no set of its own.
  DenseSet<StringAttr> live;
  SmallVector<StringAttr> worklist;
  auto addRoot = [&](ExportKind kind, StringAttr name) {
    if (kind != ExportKind::not_exported && live.insert(name).second)
      worklist.push_back(name);
  };
  for (Operation &op : module->getRegion(0).getOps()) {
    // Nearly every top-level operation is a function or a generator: asked
    // directly, neither is searched for in its kind's list of interfaces.
    if (auto func = dyn_cast<FuncOp>(op))
      addRoot(func.getExportKind(), func.getSymNameAttr());
    else if (auto generator = dyn_cast<GeneratorOp>(op))
      addRoot(generator.getExportKind(), generator.getSymNameAttr());
    else if (auto exported = dyn_cast<ExportInterface>(op))
      addRoot(exported.getExportKind(), exported.getSymNameAttr());
  }

  // Each element is looked at once, with all it holds: an element met
  // again, at this operation or at an earlier one, gives nothing new. The
  // set of elements met serves the elements inside others too, which repeat
  // far more than whole attributes do. An element of a kind that holds no
  // symbol reference (a number, a string, a source position: most
  // operations' own locations) is not looked into at all.
  DenseSet<const void *> met;
  auto markLive = [&](StringAttr name) {
    if (live.insert(name).second)
      worklist.push_back(name);
  };
  LiveSymbolSearch search{met, markLive};
  auto walkAttr = [&](Attribute attr) { search.visit(attr); };
  auto walkType = [&](Type type) { search.visit(type); };
  // An operation whose properties equal those of the last one of its kind
  // looked into holds the same inherent attributes: it is not looked into
  // again.
  LastPropertiesOfKind lastLookedInto;
  InherentAttributeReader inherentReader;
  while (!worklist.empty()) {
    StringAttr name = worklist.pop_back_val();
    Operation *symbol = symbolTable.lookup(name);
    if (!symbol)
      continue;
    // The live set is the closure of the exported symbols under
    // reference, which does not depend on the order the elements are met
    // in: the attributes need not be sorted by name first.
    // Every operation of every live symbol is visited, each run of the
    // pass: the visitor is called in line rather than through the walk's
    // callback.
    auto visitOp = [&](Operation *op) {
      // The discardable attributes as their dictionary, one element that
      // repeats from operation to operation.
      DictionaryAttr discardable = op->getRawDictionaryAttrs();
      if (!discardable.empty())
        walkAttr(discardable);
      // Calls and constants, the kinds whose properties differ most from
      // one operation to the next, give their attributes straight from
      // their properties, with neither the comparison with the last one of
      // their kind nor the reading through the properties' writer.
      if (auto call = dyn_cast<CallOp>(op)) {
        const CallOp::Properties &properties = call.getProperties();
        if (properties.callee)
          walkAttr(properties.callee);
        if (properties.tailKind)
          walkAttr(properties.tailKind);
      } else if (auto constant = dyn_cast<ParamConstantOp>(op)) {
        if (Attribute value = constant.getProperties().value)
          walkAttr(value);
      } else if (op->getPropertiesStorageSize() != 0) {
        OperationName opName = op->getName();
        if (!opName.isRegistered()) {
          // An unregistered operation keeps its properties as one
          // attribute, which it lists under no name.
          if (Attribute properties = op->getPropertiesAsAttribute())
            walkAttr(properties);
        } else if (!lastLookedInto.equalsLast(op)) {
          V::forEachInherentAttributeValue(
              op,
              [&](Attribute value) {
                walkAttr(value);
                return true;
              },
              &inherentReader);
        }
      }
      visitOperationTypes(op, walkType);
      search.visitLocation(op->getLoc());
    };
    V::walkInLine<WalkOrder::PostOrder>(symbol, visitOp);
  }
  return live;
}

//===----------------------------------------------------------------------===//
// Extraction into a new module
//===----------------------------------------------------------------------===//

namespace {
/// Copies the symbols an operation references, transitively, from the
/// source module into the new one; each attribute and type is looked at once.
class SymbolExtractor {
public:
  SymbolExtractor(SymbolTable &sourceTable, SymbolTable &targetTable)
      : sourceTable(sourceTable), targetTable(targetTable) {}

  /// Copies what `root` references and what those copies reference.
  void collectFrom(Operation *root) {
    SmallVector<Operation *> worklist = {root};
    while (!worklist.empty()) {
      Operation *next = worklist.pop_back_val();
      next->walk([&](Operation *op) { collect(op, worklist); });
    }
  }

private:
  void collect(Operation *op, SmallVectorImpl<Operation *> &worklist) {
    visitOperationElements(
        op, [&](Attribute attr) { follow(attr, worklist); },
        [&](Type type) { followType(type, worklist); });
  }

  template <typename ElementT>
  void examine(ElementT element, SmallVectorImpl<Operation *> &worklist) {
    element.walkImmediateSubElements(
        [&](Attribute sub) { follow(sub, worklist); },
        [&](Type sub) { followType(sub, worklist); });
  }

  void followType(Type type, SmallVectorImpl<Operation *> &worklist) {
    if (visited.insert(type.getAsOpaquePointer()).second)
      examine(type, worklist);
  }

  void follow(Attribute attr, SmallVectorImpl<Operation *> &worklist) {
    if (!visited.insert(attr.getAsOpaquePointer()).second)
      return;
    // Decorators name the functions that transformed this one at compile
    // time; the copy does not need them.
    if (isa<DecoratorsAttr>(attr))
      return;
    auto ref = dyn_cast<SymbolRefAttr>(attr);
    if (!ref || !ref.getNestedReferences().empty())
      return examine(attr, worklist);
    Operation *symbol = sourceTable.lookup(ref.getRootReference());
    if (!symbol)
      return;
    IRMapping dependencyMapping;
    Operation *copy = symbol->clone(dependencyMapping);
    targetTable.insert(copy);
    worklist.push_back(copy);
  }

  SymbolTable &sourceTable;
  SymbolTable &targetTable;
  llvm::DenseSet<const void *> visited;
};
} // namespace

OwningOpRef<ModuleOp> V::ZADO::extractSymbolsToModule(
    ModuleOp source, ArrayRef<std::pair<StringAttr, ExportKind>> roots,
    IRMapping &mapping, bool internalise) {
  OwningOpRef<ModuleOp> result = ModuleOp::create(source.getLoc());
  (*result)->setAttrs(source->getAttrDictionary());
  SymbolTable sourceTable(source);
  SymbolTable targetTable(*result);
  SymbolExtractor extractor(sourceTable, targetTable);

  llvm::SmallPtrSet<Operation *, 8> rootCopies;
  for (auto [name, kind] : roots) {
    Operation *symbol = sourceTable.lookup(name);
    assert(symbol && isa<ExportInterface>(symbol) &&
           "extraction roots are exportable symbols of the source module");
    extractor.collectFrom(symbol);
    // A root that references itself, or that an earlier root references,
    // was copied as a dependency already.
    Operation *copy = targetTable.lookup(name);
    if (!copy) {
      copy = symbol->clone(mapping);
      targetTable.insert(copy);
    }
    mapping.map(symbol, copy);
    ExportKind sourceKind = cast<ExportInterface>(symbol).getExportKind();
    cast<ExportInterface>(copy).setExportKind(
        sourceKind == ExportKind::exported ? ExportKind::exported : kind);
    rootCopies.insert(copy);
  }

  if (internalise) {
    (*result)->walk([&](ExportInterface exported) {
      if (!rootCopies.contains(exported) &&
          exported.getExportKind() == ExportKind::exported)
        exported.setExportKind(ExportKind::not_exported);
    });
  }
  return result;
}
