//===- ModuleCleanup.cpp - Pruning the parsed module ----------------------===//
//
// After a successful parse the module holds the main module and every
// module imported on the way, with all their declarations. Imports and
// aliases that only served name lookup go, and so does every declaration the
// main module cannot reach through symbol references; a package being
// precompiled keeps everything. A struct of another module keeps the
// witnesses of a conformance only when the program uses its trait and can
// ask that struct for it, and of those only the ones a witness lookup
// names; the parse runs the same search by steps while it completes
// declarations, so that it reads only the conformances whose witnesses
// will stay. Then the uses of every value are put into one canonical order, so
// that the module does not depend on the order in which lazily resolved
// declarations were emitted.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/modules/ModuleCleanup.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/ir/KindSlots.h"
#include "ZADO/support/ir/InlineWalk.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SetVector.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

using namespace V;
using namespace V::ZADO;

static bool isOp(mlir::Operation *op, llvm::StringRef name) {
  return op->getName().getStringRef() == name;
}

/// A declaration that a reference can name: a symbol with a "sym_name".
static bool isNamedSymbol(mlir::Operation *op) {
  return bool(LIT::getNamedSymbolName(op));
}

/// A defaulted method of the traits whose methods survive even when nothing
/// names them: the move constructor of Movable, the destructor of
/// ImplicitlyDeletable.
static bool isKeptTraitDefault(mlir::Operation *op) {
  if (!isOp(op, "lit.fn") || op->getNumRegions() != 1 ||
      op->getRegion(0).empty())
    return false;
  mlir::Operation *trait = op->getParentOp();
  if (!trait || !isOp(trait, "lit.trait.decl"))
    return false;
  auto traitName = llvm::dyn_cast_or_null<mlir::StringAttr>(
      trait->getAttr("sym_name"));
  auto kind =
      llvm::dyn_cast_or_null<mlir::IntegerAttr>(op->getAttr("specialFnKind"));
  if (!traitName || !kind)
    return false;
  constexpr int64_t kMoveConstructor = 4, kDestructor = 5;
  return (traitName.getValue() == "Movable" &&
          kind.getInt() == kMoveConstructor) ||
         (traitName.getValue() == "ImplicitlyDeletable" &&
          kind.getInt() == kDestructor);
}

/// The traits that the compiler itself asks a struct's witnesses for, by
/// name, after the front end: to copy, move and destroy values, to pass them
/// in registers, and to iterate at compile time. No IR names them there.
static bool isTraitTheCompilerAsksFor(llvm::StringRef name) {
  static constexpr llvm::StringLiteral kNames[] = {"AnyType",
                                                   "Copyable",
                                                   "ImplicitlyCopyable",
                                                   "Movable",
                                                   "ImplicitlyDeletable",
                                                   "RegisterPassable",
                                                   "TrivialRegisterPassable",
                                                   "_ComptimeIterator"};
  return llvm::is_contained(kNames, name);
}

namespace {
class Cleanup {
public:
  /// With \p witnessed, a trial: nothing is erased, and the conformances
  /// whose witnesses would stay are collected there, by steps.
  Cleanup(mlir::Operation *main, mlir::ModuleOp module, bool closureTraits,
          llvm::SmallPtrSetImpl<mlir::Operation *> *witnessed = nullptr)
      : main(main), module(module), closureTraits(closureTraits),
        witnessed(witnessed), names(module.getContext()) {}

  void run() {
    eraseLookupOnlyOperations();
    markRoots();
    drain();
    sweep();
  }

  /// One step of a trial, on the module as it is now: \p grown are the
  /// operations that were completed since the last step, or read whole.
  /// What an earlier step reached stays reached; a reference it could not
  /// follow then is followed again, and a live operation that grew is
  /// examined again.
  void step(llvm::ArrayRef<mlir::Operation *> grown) {
    // Scopes may have gained symbols since the tables were built.
    symbolTables.emplace();
    lookupOnly.clear();
    extensions.clear();
    eraseLookupOnlyOperations();
    if (stepped) {
      auto retried = std::move(unreached);
      unreached.clear();
      for (auto [ref, usesTraits] : retried)
        reach(ref, usesTraits);
      auto retriedTypeValues = std::move(unreachedTypeValues);
      unreachedTypeValues.clear();
      for (mlir::TypedAttr value : retriedTypeValues)
        seeKinded(value);
      llvm::SmallVector<mlir::Operation *> structs;
      for (mlir::Operation *op : live)
        if (is(op, names.structDecl))
          structs.push_back(op);
      for (mlir::Operation *op : structs)
        markExtensionsLive(op);
      for (mlir::Operation *op : grown)
        if (live.contains(op))
          worklist.push_back(op);
    }
    stepped = true;
    markRoots();
    drain();
  }

  /// Whether what has been examined so far reaches \p op.
  bool isLive(mlir::Operation *op) const { return live.contains(op); }

private:
  /// Visits each distinct attribute and type reachable from what it is
  /// given once, the sub-elements of an element before the element, as
  /// mlir::AttrTypeWalker does in post-order, and shows the cleanup each
  /// attribute. Its table holds elements alone, and it calls the cleanup
  /// directly: that walker's table, keyed by element and order, and its
  /// callbacks behind std::function cost about as much as the walk itself.
  /// It passes over an element it walked lately without asking its table:
  /// the operations of a body mostly repeat the types and attributes of
  /// those before them.
  class ElementWalker {
  public:
    /// With \p uses, what it walks uses the traits it names; without, it
    /// only declares them.
    ElementWalker(Cleanup &cleanup, bool uses) : cleanup(cleanup), uses(uses) {
      visited.reserve(kExpectedElements);
    }

    void walk(mlir::Attribute attr) { visit(attr); }
    void walk(mlir::Type type) { visit(type); }

  private:
    /// Elements that hold nothing the cleanup looks at and of which it
    /// looks at nothing (their values have no kind of a type value): they
    /// are neither walked nor kept in the table, which positions, plain
    /// strings and numbers would fill.
    static bool isPlain(mlir::Attribute attr) {
      return !attr || V::isPlainBuiltinElement(attr);
    }
    static bool isPlain(mlir::Type type) {
      return !type || llvm::isa<mlir::IntegerType, mlir::IndexType,
                                mlir::NoneType>(type);
    }
    /// Whether \p element is to be visited now: it is not plain and was not
    /// visited before. What was met lately is known without the table, and
    /// before the question whether it is plain.
    template <typename ElementT> bool isFirstVisit(ElementT element) {
      const void *key = element.getAsOpaquePointer();
      if (recent.contains(key) || isPlain(element))
        return false;
      recent.note(key);
      return visited.insert(key).second;
    }
    template <typename ElementT> void visitSubElements(ElementT element) {
      element.walkImmediateSubElements(
          [this](mlir::Attribute sub) { visit(sub); },
          [this](mlir::Type sub) { visit(sub); });
    }
    void visit(mlir::Type type) {
      if (isFirstVisit(type))
        visitSubElements(type);
    }
    void visit(mlir::Attribute attr) {
      if (!isFirstVisit(attr))
        return;
      visitSubElements(attr);
      cleanup.see(attr, uses);
    }

    /// A small program's cleanup meets some thousands of elements: the
    /// table starts at that size instead of growing to it by rehashing.
    static constexpr unsigned kExpectedElements = 2048;
    Cleanup &cleanup;
    bool uses;
    V::RecentElements recent;
    llvm::DenseSet<const void *> visited;
  };

  /// What an attribute met by a walker gives: a value's kind, then the
  /// trait a witness lookup uses, then what a reference names.
  void see(mlir::Attribute attr, bool uses) {
    if (auto value = llvm::dyn_cast<mlir::TypedAttr>(attr))
      seeKinded(value, uses);
    if (uses)
      if (auto witness = llvm::dyn_cast<GetWitnessAttr>(attr)) {
        useTrait(witness.getTraitName());
        checkWitnessKind(witness);
        lookUpWitness(witness.getTraitName(), witness.getWitnessName());
      }
    if (auto ref = llvm::dyn_cast<mlir::SymbolRefAttr>(attr))
      reach(ref, uses);
  }

  void drain() {
    while (!worklist.empty())
      examine(worklist.pop_back_val());
  }

  void markRoots() {
    // Every declaration of the main module is a root; so is every
    // declaration of a package being precompiled, whose bodies name the
    // session's function thunks at the module's top level: those must be
    // reached to go into the file beside the package.
    auto markRoot = [&](mlir::Operation *op) {
      if (isLookupOnly(op))
        return mlir::WalkResult::skip();
      if (isNamedDecl(op))
        markLive(op);
      return mlir::WalkResult::advance();
    };
    V::walkInLine<mlir::WalkOrder::PreOrder>(main, markRoot);
    if (is(main, names.package)) {
      markLive(main);
      // The package keeps its functions' bodies, whose closures name the
      // module-level closure traits: they go with it.
      if (closureTraits)
        for (mlir::Operation &op : *module.getBody())
          if (is(&op, names.traitDecl) && op.getAttr("closureSignature"))
            markLive(&op);
    }
  }

  void markLive(mlir::Operation *op) {
    if (live.insert(op).second)
      worklist.push_back(op);
  }

  /// Everything a reference names, at every level of a nested reference;
  /// with \p usesTraits, a trait it names is used.
  void reach(mlir::SymbolRefAttr ref, bool usesTraits) {
    llvm::SmallVector<mlir::Operation *, 4> symbols;
    if (!resolve(ref, symbols)) {
      // What it names may be read later in a trial.
      if (witnessed)
        unreached.push_back({ref, usesTraits});
      return;
    }
    for (mlir::Operation *symbol : symbols)
      markLive(symbol);
    if (usesTraits && is(symbols.back(), names.traitDecl))
      useTrait(symbols.back());
  }

  /// The operation at every level of \p ref, looked up from the module;
  /// false when one cannot be found.
  bool resolve(mlir::SymbolRefAttr ref,
               llvm::SmallVectorImpl<mlir::Operation *> &symbols) {
    mlir::Operation *scope = module;
    auto step = [&](mlir::StringAttr name) {
      // A scope without a body (a declaration given none) names nothing; a
      // table of it would be read from a block that is not there.
      if (!isSymbolTable(scope) || scope->getNumRegions() != 1 ||
          scope->getRegion(0).empty())
        return false;
      scope = symbolTables->lookupSymbolIn(scope, name);
      if (!scope || lookupOnly.contains(scope))
        return false;
      symbols.push_back(scope);
      return true;
    };
    if (!step(ref.getRootReference()))
      return false;
    for (mlir::FlatSymbolRefAttr nested : ref.getNestedReferences())
      if (!step(nested.getAttr()))
        return false;
    return true;
  }

  //===--------------------------------------------------------------------===//
  // Conformances of the structs of other modules
  //===--------------------------------------------------------------------===//
  //
  // A conformance's witnesses are asked for only where its trait is used:
  // by a witness lookup that names the trait, or by code that names the
  // trait itself (a bound, a conformance test, a trait value). Until then a
  // live struct keeps the conformance, whose condition conformance tests
  // read, but not its witnesses and the methods only they name.
  //
  // A witness lookup asks the struct a type value stands for, under the
  // traits of the value's kind: the struct's witnesses of a used trait are
  // asked for only once the struct is written as a type value whose kind
  // holds that trait, or one refining it. Type values keep their kind as
  // they are passed on, and every other way to give one a kind (a
  // conformance test and what its facts allow, a downcast, a rebind, a
  // value of a computed kind) is an attribute of that kind: each such
  // attribute lets every struct be asked for the traits of its kind, and
  // one whose kind is not known here for every trait.

  /// The trait of \p op when it is a conformance whose witnesses are asked
  /// for by the program alone: one of a struct of another module, to a trait
  /// the compiler does not ask for itself; null for any other.
  mlir::Operation *getTraitAskedByProgram(mlir::Operation *op) {
    if (!is(op, names.conformance) || main->isAncestor(op))
      return nullptr;
    auto traitRef =
        llvm::dyn_cast_or_null<mlir::SymbolRefAttr>(op->getAttr("traitRef"));
    if (!traitRef || !op->getAttr("sym_name"))
      return nullptr;
    mlir::Operation *trait = lookupTrait(traitRef);
    if (!trait || trait->getAttr("closureSignature") ||
        isTraitTheCompilerAsksFor(traitRef.getLeafReference().getValue()))
      return nullptr;
    return trait;
  }

  /// Whether the conformance \p op waits for its trait to be used: one of a
  /// struct of another module, to a trait the compiler does not ask for
  /// itself, not yet used.
  bool defersWitnesses(mlir::Operation *op) {
    if (released.contains(op))
      return false;
    mlir::Operation *trait = getTraitAskedByProgram(op);
    if (!trait)
      return false;
    auto name = op->getAttrOfType<mlir::StringAttr>("sym_name");
    if (!name)
      return false;
    if (!usedTraitNames.contains(name) && !usedTraits.contains(trait)) {
      waitingByName[name].push_back(op);
      waitingByTrait[trait].push_back(op);
      return true;
    }
    mlir::Operation *owner = ownerStruct(op);
    if (!owner || everyTraitAsked || askedTraits.contains(trait) ||
        askedTraitNames.contains(name) ||
        askedForEveryTrait.contains(owner) ||
        askedPairs.contains({owner, trait}))
      return false;
    auto &waiting = waitingForKind[{owner, trait}];
    if (waiting.empty()) {
      waitingTraitsOf[owner].push_back(trait);
      waitingStructsOf[trait].push_back(owner);
    }
    waiting.push_back(op);
    return true;
  }

  /// The struct whose conformance \p op is: its parent, or the struct the
  /// extension that holds it extends; null for any other.
  mlir::Operation *ownerStruct(mlir::Operation *op) {
    mlir::Operation *parent = op->getParentOp();
    if (parent && is(parent, names.structDecl))
      return parent;
    if (parent && is(parent, names.extensionDecl))
      if (auto target = llvm::dyn_cast_or_null<mlir::SymbolRefAttr>(
              parent->getAttr("targetStruct")))
        return lookupStruct(target);
    return nullptr;
  }

  mlir::Operation *lookupStruct(mlir::SymbolRefAttr ref) {
    llvm::SmallVector<mlir::Operation *, 4> symbols;
    if (!resolve(ref, symbols) || !is(symbols.back(), names.structDecl))
      return nullptr;
    return symbols.back();
  }

  /// Adds \p ref's trait and those it refines to \p traits; false when it
  /// cannot be found.
  bool addTraitWithRefined(mlir::SymbolRefAttr ref,
                           llvm::SmallVectorImpl<mlir::Operation *> &traits) {
    mlir::Operation *trait = lookupTrait(ref);
    if (!trait)
      return false;
    auto add = [&](mlir::Operation *each) {
      if (!llvm::is_contained(traits, each))
        traits.push_back(each);
    };
    add(trait);
    if (mlir::Attribute canonical = trait->getAttr("canonicalTrait"))
      canonical.walk([&](mlir::SymbolRefAttr refined) {
        if (mlir::Operation *each = lookupTrait(refined))
          add(each);
      });
    return true;
  }

  /// The traits, with those they refine, that values of kind \p kind may be
  /// asked for; false when that is not known here.
  bool getKindTraits(mlir::Type kind,
                     llvm::SmallVectorImpl<mlir::Operation *> &traits) {
    if (auto list = llvm::dyn_cast<ParamListType>(kind))
      kind = list.getElementType();
    if (llvm::isa<TypeType, NonStructTypeType>(kind))
      return true;
    if (auto any = llvm::dyn_cast<LIT::AnyTraitType>(kind))
      kind = any.getTraitType();
    auto trait = llvm::dyn_cast<LIT::TraitType>(kind);
    // A conditional trait's facts are not read here.
    if (!trait || !trait.getConstraints().empty())
      return false;
    // Only answers found are kept: a trait a trial cannot find yet may be
    // read later.
    auto known = kindTraits.find(trait);
    if (known == kindTraits.end()) {
      llvm::SmallVector<mlir::Operation *, 8> found;
      for (mlir::SymbolRefAttr ref : trait.getTraits())
        if (!addTraitWithRefined(ref, found))
          return false;
      known = kindTraits.try_emplace(trait, std::move(found)).first;
    }
    llvm::append_range(traits, known->second);
    return true;
  }

  /// Whether \p kind is the kind of type values: a trait composition or a
  /// struct's own kind, or a list of them.
  static bool isKind(mlir::Type kind) {
    if (auto list = llvm::dyn_cast<ParamListType>(kind))
      kind = list.getElementType();
    return llvm::isa<TypeType, NonStructTypeType, LIT::TraitType,
                     LIT::AnyTraitType, LIT::MetaType>(kind);
  }

  void seeKinded(mlir::TypedAttr value, bool uses = true) {
    // A list and its elements, a parameter and a list's element pass on
    // the kinds of the values they hold or are given, which are seen where
    // those are written.
    if (llvm::isa<ParamListAttr, ParamDeclRefAttr, ParamIndexRefAttr,
                  ParamListGetAttr>(value))
      return;
    if (auto test = llvm::dyn_cast<TypeConformsToTraitAttr>(value)) {
      // The facts of a conformance test let its type value be asked for
      // the traits it tests. Only where the test is used: the condition of
      // a conditional conformance, which a declaration holds, gives its
      // facts to the witnesses of that conformance alone, and each of
      // those restates the condition in its own signature, which is seen
      // once the witness is kept.
      if (!uses)
        return;
      llvm::SmallVector<mlir::Operation *, 8> traits;
      for (mlir::SymbolRefAttr ref : test.getTraitSymbols())
        if (!addTraitWithRefined(ref, traits))
          return askForEveryTrait();
      for (mlir::Operation *trait : traits)
        askForTrait(trait);
      return;
    }
    mlir::Type kind = value.getType();
    if (auto computed = llvm::dyn_cast<ParamType>(kind)) {
      // A value of the struct a type value stands for is no type value; a
      // value of a computed type whose kind is not a struct's may be one,
      // of any kind.
      mlir::Type denoted = computed.getParam().getType();
      if (llvm::isa<LIT::TraitType, LIT::MetaType>(denoted))
        return;
      return askForEveryTrait();
    }
    if (!isKind(kind))
      return;
    // A struct written as a type value: its value is what a witness lookup
    // reads, its sugar names the struct as written.
    if (auto typeValue = llvm::dyn_cast<TypeParamAttr>(value))
      if (llvm::isa<LIT::StructType>(typeValue.getValue())) {
        for (mlir::Type type :
             {typeValue.getValue(), typeValue.getSugaredValue()})
          if (auto structType = llvm::dyn_cast<LIT::StructType>(type)) {
            if (mlir::Operation *owner = lookupStruct(structType.getSymbol()))
              askStruct(owner, kind);
            else if (witnessed)
              unreachedTypeValues.push_back(value);
          }
        return;
      }
    // Any other attribute of a kind gives a value that kind however it was
    // made; a struct's own kind names the struct.
    if (auto meta = llvm::dyn_cast<LIT::MetaType>(kind)) {
      meta.walk([&](LIT::StructType structType) {
        if (mlir::Operation *owner = lookupStruct(structType.getSymbol()))
          askStructForEveryTrait(owner);
        else if (witnessed)
          unreachedTypeValues.push_back(value);
      });
      return;
    }
    llvm::SmallVector<mlir::Operation *, 8> traits;
    if (!getKindTraits(kind, traits))
      return askForEveryTrait();
    for (mlir::Operation *trait : traits)
      askForTrait(trait);
  }

  /// A witness lookup whose type value's kind does not hold its trait asks
  /// every struct for the trait.
  void checkWitnessKind(GetWitnessAttr witness) {
    mlir::StringAttr name = witness.getTraitName();
    if (askedTraitNames.contains(name))
      return;
    llvm::SmallVector<mlir::Operation *, 8> traits;
    if (getKindTraits(witness.getTypeValue().getType(), traits))
      for (mlir::Operation *trait : traits)
        if (mlir::SymbolRefAttr ref = LIT::getQualifiedSymbolRef(trait))
          if (V::stringifySymbolRef(ref) == name.getValue())
            return;
    askedTraitNames.insert(name);
    for (auto &[trait, owners] : waitingStructsOf)
      if (auto ref = LIT::getQualifiedSymbolRef(trait);
          ref && V::stringifySymbolRef(ref) == name.getValue()) {
        askForTrait(trait);
        break;
      }
  }

  /// \p owner written as a type value of kind \p kind.
  void askStruct(mlir::Operation *owner, mlir::Type kind) {
    llvm::SmallVector<mlir::Operation *, 8> traits;
    if (!getKindTraits(kind, traits))
      return askStructForEveryTrait(owner);
    for (mlir::Operation *trait : traits)
      if (askedPairs.insert({owner, trait}).second)
        releaseWaitingForKind(owner, trait);
  }
  void askStructForEveryTrait(mlir::Operation *owner) {
    if (askedForEveryTrait.insert(owner).second)
      for (mlir::Operation *trait : waitingTraitsOf.lookup(owner))
        releaseWaitingForKind(owner, trait);
  }
  void askForTrait(mlir::Operation *trait) {
    if (askedTraits.insert(trait).second)
      for (mlir::Operation *owner : waitingStructsOf.lookup(trait))
        releaseWaitingForKind(owner, trait);
  }
  void askForEveryTrait() {
    if (everyTraitAsked)
      return;
    everyTraitAsked = true;
    llvm::SmallVector<std::pair<mlir::Operation *, mlir::Operation *>> pairs;
    for (auto &entry : waitingForKind)
      pairs.push_back(entry.first);
    for (auto [owner, trait] : pairs)
      releaseWaitingForKind(owner, trait);
  }
  void releaseWaitingForKind(mlir::Operation *owner, mlir::Operation *trait) {
    auto it = waitingForKind.find({owner, trait});
    if (it == waitingForKind.end())
      return;
    llvm::SmallVector<mlir::Operation *, 2> conformances =
        std::move(it->second);
    waitingForKind.erase(it);
    for (mlir::Operation *conformance : conformances)
      if (released.insert(conformance).second)
        worklist.push_back(conformance);
  }

  void useTrait(mlir::StringAttr name) {
    if (usedTraitNames.insert(name).second)
      release(waitingByName.lookup(name));
  }
  /// A trait used uses the traits it refines: its canonical trait lists
  /// them with itself.
  void useTrait(mlir::Operation *trait) {
    if (!usedTraits.insert(trait).second)
      return;
    release(waitingByTrait.lookup(trait));
    if (mlir::Attribute canonical = trait->getAttr("canonicalTrait"))
      canonical.walk([&](mlir::SymbolRefAttr ref) {
        if (mlir::Operation *refined = lookupTrait(ref))
          useTrait(refined);
      });
  }

  /// The trait \p ref names, or null.
  mlir::Operation *lookupTrait(mlir::SymbolRefAttr ref) {
    llvm::SmallVector<mlir::Operation *, 4> symbols;
    if (!resolve(ref, symbols) || !is(symbols.back(), names.traitDecl))
      return nullptr;
    return symbols.back();
  }

  /// A witness of a conformance the program alone asks for is asked for by
  /// name, by a witness lookup of its trait that names it: the others of the
  /// conformance, and the methods only they name, stay out until one does.
  /// The lookups name the trait by its conformances' symbol.
  bool isWitnessLookedUp(mlir::Operation *conformance,
                         mlir::Operation *witness) {
    auto trait = conformance->getAttrOfType<mlir::StringAttr>("sym_name");
    auto name = witness->getAttrOfType<mlir::StringAttr>("sym_name");
    if (!trait || !name || lookedUpWitnesses.contains({trait, name}))
      return true;
    waitingWitnesses[{trait, name}].push_back(witness);
    return false;
  }
  void lookUpWitness(mlir::StringAttr trait, mlir::StringAttr name) {
    if (!lookedUpWitnesses.insert({trait, name}).second)
      return;
    auto it = waitingWitnesses.find({trait, name});
    if (it == waitingWitnesses.end())
      return;
    llvm::SmallVector<mlir::Operation *, 2> witnesses = std::move(it->second);
    waitingWitnesses.erase(it);
    for (mlir::Operation *witness : witnesses)
      markLive(witness);
  }

  /// The conformances of a trait just used, examined again: each now
  /// waits for its struct to be asked for the trait, unless it has been.
  void release(llvm::ArrayRef<mlir::Operation *> conformances) {
    for (mlir::Operation *conformance : conformances)
      if (!released.contains(conformance) &&
          traitUsedFor.insert(conformance).second)
        worklist.push_back(conformance);
  }

  void eraseLookupOnlyOperations() {
    llvm::SmallVector<mlir::Operation *> erased;
    auto collect = [&](mlir::Operation *op) {
      if (is(op, names.extensionDecl))
        if (auto target = llvm::dyn_cast_or_null<mlir::SymbolRefAttr>(
                op->getAttr("targetStruct")))
          extensions[target].push_back(op);
      if (op == main) {
        if (!is(op, names.package))
          collectMainImports(op, erased);
        return mlir::WalkResult::skip();
      }
      if (isImportOp(op) || is(op, names.aliasDecl)) {
        erased.push_back(op);
        return mlir::WalkResult::skip();
      }
      // Imports nested in the functions and traits of other modules stay.
      if (is(op, names.fn) || is(op, names.traitDecl))
        return mlir::WalkResult::skip();
      return mlir::WalkResult::advance();
    };
    V::walkInLine<mlir::WalkOrder::PreOrder>(module, collect);
    // A trial run leaves them in place, but as gone: nothing reaches them.
    if (witnessed) {
      lookupOnly.insert(erased.begin(), erased.end());
      return;
    }
    for (mlir::Operation *op : erased)
      op->erase();
  }

  /// In the main module, every import goes; aliases stay.
  void collectMainImports(mlir::Operation *mainOp,
                          llvm::SmallVectorImpl<mlir::Operation *> &erased) {
    auto collectNested = [&](mlir::Operation *nested) {
      if (is(nested, names.import))
        erased.push_back(nested);
    };
    auto collect = [&](mlir::Operation *op) {
      if (isImportOp(op)) {
        erased.push_back(op);
        return mlir::WalkResult::skip();
      }
      if (is(op, names.structDecl) || is(op, names.fn) ||
          is(op, names.traitDecl) || is(op, names.extensionDecl)) {
        V::walkInLine<mlir::WalkOrder::PostOrder>(op, collectNested);
        return mlir::WalkResult::skip();
      }
      return mlir::WalkResult::advance();
    };
    for (mlir::Region &region : mainOp->getRegions())
      for (mlir::Block &block : region)
        for (mlir::Operation &op : llvm::make_early_inc_range(block))
          V::walkInLine<mlir::WalkOrder::PreOrder>(&op, collect);
  }

  /// What an operation is, as far as the names of the attributes that only
  /// list declared traits go.
  enum class TraitListing { None, Struct, ExtensionOrTrait, Conformance };
  TraitListing getTraitListing(mlir::Operation *op) const {
    mlir::StringAttr name = op->getName().getIdentifier();
    if (name == names.structDecl)
      return TraitListing::Struct;
    if (name == names.extensionDecl || name == names.traitDecl)
      return TraitListing::ExtensionOrTrait;
    if (name == names.conformance)
      return TraitListing::Conformance;
    return TraitListing::None;
  }

  /// Whether \p name, an attribute of an operation that lists traits as
  /// \p listing says, only lists the traits that a struct, an extension, a
  /// conformance or a trait is declared with (its own, those it refines,
  /// those a trait's member comes from): naming them there uses none.
  static bool declaresTraits(TraitListing listing, mlir::StringAttr name) {
    llvm::StringRef attr = name.getValue();
    if (attr == "inheritedFrom")
      return true;
    switch (listing) {
    case TraitListing::Struct:
      return attr == "canonicalTrait";
    case TraitListing::ExtensionOrTrait:
      return attr == "canonicalTrait" || attr == "immediateParents";
    case TraitListing::Conformance:
      return attr == "traitRef" || attr == "immediateParents";
    case TraitListing::None:
      return false;
    }
    return false;
  }

  /// Walks \p op with \p uses, but what only declares traits with the
  /// declaration walker.
  void walkAttributesAndTypes(mlir::Operation *op, ElementWalker &uses) {
    // Every attribute, the properties among them, one by one: the
    // dictionary of an operation with properties is made afresh on each
    // request. What is reached is a closure, the same whatever order the
    // attributes are visited in, so they are taken unsorted.
    TraitListing listing = getTraitListing(op);
    llvm::SmallVector<mlir::Attribute, 32> inherent;
    if (listing != TraitListing::None ||
        !inherentReader.read(op, inherent))
      V::forEachAttributeInAnyOrder(
          op, [&](mlir::StringAttr name, mlir::Attribute value) {
            (declaresTraits(listing, name) ? declarationWalker : uses)
                .walk(value);
            return true;
          });
    else
      walkAttributesUnnamed(op, inherent, uses);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          uses.walk(argument.getType());
    for (mlir::Type type : op->getResultTypes())
      uses.walk(type);
  }

  /// walkAttributesAndTypes' walk of the attributes of \p op, which lists
  /// no traits, with its inherent ones \p inherent read already. Only the
  /// attribute named "inheritedFrom" declares traits there: that one name's
  /// attribute is asked for by name and walked as declaring them, once (an
  /// equal attribute under another name is the same element).
  void walkAttributesUnnamed(mlir::Operation *op,
                             llvm::ArrayRef<mlir::Attribute> inherent,
                             ElementWalker &uses) {
    for (mlir::NamedAttribute attr : op->getRawDictionaryAttrs())
      (declaresTraits(TraitListing::None, attr.getName()) ? declarationWalker
                                                           : uses)
          .walk(attr.getValue());
    mlir::Attribute inherited;
    if (inheritsKinds.get(op->getName(), [&] {
          return llvm::is_contained(op->getName().getAttributeNames(),
                                    names.inheritedFrom);
        }))
      inherited = op->getName()
                      .getInherentAttr(op, names.inheritedFrom.getValue())
                      .value_or(mlir::Attribute());
    for (mlir::Attribute value : inherent) {
      if (!value)
        continue;
      if (value == inherited) {
        declarationWalker.walk(value);
        inherited = {};
        continue;
      }
      uses.walk(value);
    }
  }

  void examine(mlir::Operation *x) {
    if (defersWitnesses(x)) {
      // What the conformance itself names stays: its trait, its parents,
      // the declarations its condition names.
      walkAttributesAndTypes(x, declarationWalker);
      return;
    }
    if (witnessed && is(x, names.conformance))
      witnessed->insert(x);
    // A trait of another module names itself and what it refines in its
    // own parameters, members and default bodies: none of that uses a trait.
    // A member that a witness or a call names is examined on its own.
    bool declaresOnly = is(x, names.traitDecl) && !main->isAncestor(x);
    bool witnessesByName = getTraitAskedByProgram(x) != nullptr;
    markExtensionsLive(x);
    if (closureTraits && is(x, names.traitDecl) &&
        x->getAttr("closureSignature")) {
      auto markFn = [&](mlir::Operation *op) {
        if (is(op, names.fn))
          markLive(op);
      };
      V::walkInLine<mlir::WalkOrder::PostOrder>(x, markFn);
    }

    auto examineNested = [&](mlir::Operation *y) {
      if (y != x) {
        if (isLookupOnly(y))
          return mlir::WalkResult::skip();
        if (witnessesByName && is(y, names.witness) &&
            !isWitnessLookedUp(x, y))
          return mlir::WalkResult::skip();
        if ((is(y, names.fn) &&
             llvm::cast<LIT::FnOp>(y).getProperties().paramDecl) ||
            is(y, names.conformance) || is(y, names.witness))
          markLive(y);
        // Skipping matters only for what has regions; most operations have
        // none, and asking for the trait searches the operation's list.
        if (y->getNumRegions() != 0 && isSymbolTable(y))
          return mlir::WalkResult::skip();
      }
      walkAttributesAndTypes(y, declaresOnly ? declarationWalker : walker);
      return mlir::WalkResult::advance();
    };
    V::walkInLine<mlir::WalkOrder::PreOrder>(x, examineNested);
  }

  void markExtensionsLive(mlir::Operation *x) {
    if (is(x, names.structDecl))
      if (mlir::SymbolRefAttr ref = LIT::getQualifiedSymbolRef(x)) {
        auto it = extensions.find(ref);
        if (it != extensions.end())
          for (mlir::Operation *extension : it->second)
            markLive(extension);
      }
  }

  void sweep() {
    llvm::SmallVector<mlir::Operation *> erased;
    auto collect = [&](mlir::Operation *op) {
      if (op == main && is(op, names.package))
        return mlir::WalkResult::skip();
      if (!isNamedDecl(op))
        return is(op, names.fn) ? mlir::WalkResult::skip()
                                  : mlir::WalkResult::advance();
      if (live.contains(op))
        return is(op, names.fn) ? mlir::WalkResult::skip()
                                  : mlir::WalkResult::advance();
      if (!isKeptTraitDefault(op))
        erased.push_back(op);
      return mlir::WalkResult::skip();
    };
    V::walkInLine<mlir::WalkOrder::PreOrder>(module, collect);
    for (mlir::Operation *op : erased)
      op->erase();
  }

  /// The names of the operations the walks tell apart. An operation's name
  /// is a string attribute of the context, the one that its spelling gives:
  /// the walks, which ask each operation they meet what it is, compare it
  /// with these instead of comparing the spellings.
  struct OpNames {
    explicit OpNames(mlir::MLIRContext *context)
        : fn(get(context, "lit.fn")),
          structDecl(get(context, "lit.struct.decl")),
          traitDecl(get(context, "lit.trait.decl")),
          extensionDecl(get(context, "lit.extension.decl")),
          aliasDecl(get(context, "lit.alias.decl")),
          package(get(context, "lit.package")),
          import(get(context, "lit.import")),
          unresolvedImport(get(context, "lit.unresolved_import")),
          unresolvedWildcardImport(
              get(context, "lit.unresolved_wildcard_import")),
          conformance(get(context, "zado.conformance")),
          witness(get(context, "zado.witness")),
          inheritedFrom(get(context, "inheritedFrom")) {}
    static mlir::StringAttr get(mlir::MLIRContext *context,
                                llvm::StringRef name) {
      return mlir::StringAttr::get(context, name);
    }
    mlir::StringAttr fn, structDecl, traitDecl, extensionDecl, aliasDecl,
        package, import, unresolvedImport, unresolvedWildcardImport,
        conformance, witness;
    /// The attribute whose reference only declares a trait member's
    /// origin, under any operation.
    mlir::StringAttr inheritedFrom;
  };
  static bool is(mlir::Operation *op, mlir::StringAttr name) {
    return op->getName().getIdentifier() == name;
  }
  bool isImportOp(mlir::Operation *op) const {
    mlir::StringAttr name = op->getName().getIdentifier();
    return name == names.import || name == names.unresolvedImport ||
           name == names.unresolvedWildcardImport;
  }
  /// Whether \p op's kind is a symbol table, asked of each kind once: the
  /// trait is searched for in the kind's list of traits, which is long for
  /// the declarations and scopes met most here.
  bool isSymbolTable(mlir::Operation *op) {
    return symbolTableKinds.get(op->getName(), [&] {
      return op->hasTrait<mlir::OpTrait::SymbolTable>();
    });
  }
  /// isNamedSymbol, with whether an operation of \p op's kind can be a
  /// symbol at all asked once per kind: the walks over every body meet
  /// mostly operations that cannot, and asking each for the symbol
  /// interface searches its kind's list of interfaces. Whether one of a
  /// kind that can is a symbol (it has a name) is still asked of each.
  bool isNamedDecl(mlir::Operation *op) {
    mlir::OperationName kind = op->getName();
    return symbolKinds.get(kind,
                           [&] {
                             mlir::Dialect *dialect = kind.getDialect();
                             return !kind.isRegistered() ||
                                    kind.hasInterface<
                                        mlir::SymbolOpInterface>() ||
                                    (dialect &&
                                     dialect->getRegisteredInterfaceForOp<
                                         mlir::SymbolOpInterface>(kind));
                           }) &&
           isNamedSymbol(op);
  }
  /// Whether a trial takes \p op as erased. Only imports and aliases are,
  /// which the name tells before the set is searched.
  bool isLookupOnly(mlir::Operation *op) const {
    return (isImportOp(op) || is(op, names.aliasDecl)) &&
           lookupOnly.contains(op);
  }

  mlir::Operation *main;
  mlir::ModuleOp module;
  bool closureTraits;
  llvm::SmallPtrSetImpl<mlir::Operation *> *witnessed;
  OpNames names;
  /// In a trial, the imports and aliases a real run erases first; the
  /// references not followed yet; whether a step was taken.
  llvm::SmallPtrSet<mlir::Operation *, 16> lookupOnly;
  /// isSymbolTable's answers, by operation kind: a slot for each of the
  /// kinds met lately is cheaper to ask than a map, for every operation of
  /// every body examined.
  V::KindSlots<bool> symbolTableKinds;
  /// Whether an operation of a kind can be a symbol, by operation kind.
  V::KindSlots<bool> symbolKinds;
  /// Whether a kind has an inherent "inheritedFrom", by operation kind: the
  /// walk of the attributes asks it of every operation it meets.
  V::KindSlots<bool> inheritsKinds;
  std::vector<std::pair<mlir::SymbolRefAttr, bool>> unreached;
  bool stepped = false;
  llvm::DenseMap<mlir::Attribute, llvm::SmallVector<mlir::Operation *, 1>>
      extensions;
  llvm::SmallPtrSet<mlir::Operation *, 32> live;
  llvm::SmallVector<mlir::Operation *, 64> worklist;
  /// One walker for the whole run: it visits each distinct attribute and
  /// type once.
  ElementWalker walker{*this, /*uses=*/true};
  V::InherentAttributeReader inherentReader;
  /// The walker of what only declares traits: it keeps what it names
  /// without using the traits. Its own visited cache lets the main walker
  /// still see a use of an element that a declaration holds too.
  ElementWalker declarationWalker{*this, /*uses=*/false};
  /// The traits used so far, by declaration and by the name witness lookups
  /// give; the conformances waiting for each, and those no longer waiting.
  llvm::SmallPtrSet<mlir::Operation *, 16> usedTraits;
  llvm::DenseSet<mlir::StringAttr> usedTraitNames;
  /// The witnesses looked up, as (trait, witness) names, and the witnesses
  /// of conformances the program alone asks for that wait for a lookup.
  llvm::DenseSet<std::pair<mlir::StringAttr, mlir::StringAttr>>
      lookedUpWitnesses;
  llvm::DenseMap<std::pair<mlir::StringAttr, mlir::StringAttr>,
                 llvm::SmallVector<mlir::Operation *, 2>>
      waitingWitnesses;
  llvm::DenseMap<mlir::Operation *, llvm::SmallVector<mlir::Operation *, 4>>
      waitingByTrait;
  llvm::DenseMap<mlir::StringAttr, llvm::SmallVector<mlir::Operation *, 4>>
      waitingByName;
  llvm::SmallPtrSet<mlir::Operation *, 16> released;
  llvm::SmallPtrSet<mlir::Operation *, 16> traitUsedFor;
  /// What structs may be asked for: a trait of a struct, every trait of a
  /// struct, a trait of every struct, or everything; the conformances
  /// waiting for each struct and trait, with their index both ways.
  llvm::DenseSet<std::pair<mlir::Operation *, mlir::Operation *>> askedPairs;
  llvm::SmallPtrSet<mlir::Operation *, 16> askedForEveryTrait;
  llvm::SmallPtrSet<mlir::Operation *, 16> askedTraits;
  bool everyTraitAsked = false;
  llvm::DenseSet<mlir::StringAttr> askedTraitNames;
  llvm::DenseMap<mlir::Type, llvm::SmallVector<mlir::Operation *, 8>>
      kindTraits;
  llvm::DenseMap<std::pair<mlir::Operation *, mlir::Operation *>,
                 llvm::SmallVector<mlir::Operation *, 2>>
      waitingForKind;
  llvm::DenseMap<mlir::Operation *, llvm::SmallVector<mlir::Operation *, 4>>
      waitingTraitsOf, waitingStructsOf;
  /// In a trial, type values whose struct was not found yet.
  std::vector<mlir::TypedAttr> unreachedTypeValues;
  /// The symbol tables of the module and of the scopes in it, each built on
  /// its first lookup: nothing is erased between the first reference reached
  /// and the sweep (a lookup without them reads every symbol of a scope up
  /// to the one it wants, for each reference of every live declaration).
  std::optional<mlir::SymbolTableCollection> symbolTables{std::in_place};
};
} // namespace

void V::ZADO::cleanupModule(mlir::Operation *main, mlir::ModuleOp module,
                            bool closureTraits) {
  Cleanup(main, module, closureTraits).run();
}

class V::ZADO::KeptWitnessSearch::Impl : public Cleanup {
public:
  using Cleanup::Cleanup;
};

V::ZADO::KeptWitnessSearch::KeptWitnessSearch(mlir::Operation *main,
                                              mlir::ModuleOp module,
                                              bool closureTraits)
    : impl(std::make_unique<Impl>(main, module, closureTraits, &kept)) {}

V::ZADO::KeptWitnessSearch::~KeptWitnessSearch() = default;

bool V::ZADO::KeptWitnessSearch::reaches(mlir::Operation *op) const {
  return impl->isLive(op);
}

void V::ZADO::KeptWitnessSearch::update(
    llvm::ArrayRef<mlir::Operation *> grown) {
  impl->step(grown);
}

void V::ZADO::normalizeUseLists(mlir::ModuleOp module) {
  llvm::DenseMap<mlir::Operation *, uint32_t> indices;
  uint32_t counter = 0;
  auto order = [&](mlir::Value value) {
    if (value.use_empty() || value.hasOneUse())
      return;
    llvm::SmallVector<uint64_t, 8> keys;
    for (mlir::OpOperand &use : value.getUses())
      keys.push_back((uint64_t(indices.lookup(use.getOwner())) << 32) |
                     use.getOperandNumber());
    // The order that creating the uses in program order gives: MLIR puts a
    // new use at the head of the list.
    if (std::is_sorted(keys.begin(), keys.end(), std::greater<uint64_t>()))
      return;
    llvm::SmallVector<unsigned, 8> sorted(keys.size());
    for (unsigned i = 0; i < sorted.size(); ++i)
      sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(), [&](unsigned a, unsigned b) {
      return keys[a] > keys[b];
    });
    llvm::SmallVector<unsigned, 8> positions(keys.size());
    for (unsigned position = 0; position < sorted.size(); ++position)
      positions[sorted[position]] = position;
    value.shuffleUseList(positions);
  };
  // An operation is numbered before what it holds, and the uses of the
  // values its regions define are ordered once all of them are numbered. A
  // walk of its own: through MLIR's, each operation would be a call behind
  // a function_ref, and one with regions a call per region besides.
  // Only the users of a value of several uses are ever looked up: an
  // operation is numbered as every one with operands is, but kept in the
  // table only when one of its operands has another use (a use list is
  // shuffled, never its operands changed, so that stays true).
  auto visit = [&](auto &self, mlir::Operation *op) -> void {
    if (op->getNumOperands()) {
      uint32_t index = counter++;
      if (llvm::any_of(op->getOperands(),
                       [](mlir::Value value) { return !value.hasOneUse(); }))
        indices[op] = index;
    }
    if (op->getNumRegions() == 0)
      return;
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::Operation &nested : block)
          self(self, &nested);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region) {
        for (mlir::BlockArgument argument : block.getArguments())
          order(argument);
        for (mlir::Operation &nested : block)
          for (mlir::Value result : nested.getResults())
            order(result);
      }
  };
  visit(visit, module.getOperation());
}
