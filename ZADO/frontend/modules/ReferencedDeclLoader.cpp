//===- ReferencedDeclLoader.cpp - What imported declarations name --------===//

#include "ZADO/frontend/modules/ReferencedDeclLoader.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"


using namespace V::ZADO;

/// The member \p name of \p container, resolved to \p level; null when
/// absent or when it does not resolve. The container's pending wildcard
/// imports are performed when it has no member of that name, and a member
/// that stands for an import (a package lists its modules so) is the
/// declaration imported.
static DeclNode *lookupMemberDecl(ParserSession &session, DeclNode *container,
                                  mlir::StringAttr name, DeclNode::Level level,
                                  llvm::SMLoc at) {
  DeclNode *decl = nullptr;
  if (container == session.getRootDecl()) {
    llvm::ArrayRef<DeclNode *> found =
        session.lookupMemberWithPendingImports(name, container);
    decl = found.empty() ? nullptr : found.front();
  } else {
    // The name is the string attribute the member tables are keyed by: it
    // is looked up as it is, not made again from its text.
    LookupResult found = session.lookupNameInScope(
        name, at, container, /*walkOuterScopes=*/false,
        /*resolveAllFound=*/false);
    decl = found.found() && !found.decls.empty() ? found.decls.front()
                                                 : nullptr;
  }
  if (!decl || !session.getDeclResolver().resolveDecl(decl, level, at))
    return nullptr;
  return decl;
}

DeclNode *ReferencedDeclLoader::findContainer(mlir::SymbolRefAttr ref) {
  // A reference met before finds its container without the reference
  // without its leaf being made (uniqued) again.
  if (DeclNode *cached = containerByRef.lookup(ref))
    return cached;
  auto key = mlir::SymbolRefAttr::get(ref.getRootReference(),
                                      ref.getNestedReferences().drop_back());
  if (DeclNode *cached = pathCache.lookup(key)) {
    containerByRef[ref] = cached;
    return cached;
  }
  DeclNode *root = session.getRootDecl();
  if (!root)
    return nullptr;
  ModuleEntry *module =
      session.importModule(ref.getRootReference().getValue(), root, location);
  DeclNode *container = module ? module->decl : nullptr;
  if (!container || container->isInvalid() ||
      !session.getDeclResolver().resolveDecl(container, DeclNode::Complete,
                                             location))
    return nullptr;
  for (mlir::FlatSymbolRefAttr nested :
       ref.getNestedReferences().drop_back()) {
    container = lookupMemberDecl(session, container, nested.getAttr(),
                                 DeclNode::Complete, location);
    if (!container)
      return nullptr;
  }
  pathCache[key] = container;
  containerByRef[ref] = container;
  return container;
}

DeclNode *ReferencedDeclLoader::findBySymbolName(DeclNode *container,
                                              mlir::SymbolRefAttr ref) {
  DeclResolver &resolver = session.getDeclResolver();
  if (DeclNode *decl = resolver.findDeclBySymbol(ref))
    return decl;
  // A function's symbol comes from its signature, so the members of a
  // scope read from source are known by it once their signatures are
  // resolved; once per scope.
  if (!container->isLoaded() && membersResolved.insert(container).second) {
    llvm::SmallVector<DeclNode *> members;
    for (const auto &entry : container->getMembers())
      llvm::append_range(members, entry.second);
    for (DeclNode *member : members)
      (void)resolver.resolveDecl(member, DeclNode::SignatureResolved,
                                 location);
    if (DeclNode *decl = resolver.findDeclBySymbol(ref))
      return decl;
  }
  // A precompiled scope holds its members' ops already: the op of that
  // symbol is the declaration's.
  mlir::Operation *scope = container->getOp();
  if (!scope || scope->getNumRegions() != 1 || scope->getRegion(0).empty())
    return nullptr;
  mlir::Operation *op =
      session.getSharedState().symbolTables.lookupSymbolIn(
          scope, ref.getLeafReference());
  return op ? resolver.lookupDeclForOp(op) : nullptr;
}

DeclNode *ReferencedDeclLoader::lookupDeclBySymbolRef(mlir::SymbolRefAttr ref) {
  if (!ref)
    return nullptr;
  DeclNode *container = ref.getNestedReferences().empty()
                            ? session.getRootDecl()
                            : findContainer(ref);
  if (!container)
    return nullptr;
  if (DeclNode *decl = lookupMemberDecl(session, container,
                                        ref.getLeafReference(),
                                        DeclNode::SignatureResolved, location))
    return decl;
  // Not a declaration's source name: a symbol such as an overload's.
  DeclNode *decl = findBySymbolName(container, ref);
  if (!decl || !session.getDeclResolver().resolveDecl(
                   decl, DeclNode::SignatureResolved, location))
    return nullptr;
  return decl;
}

bool ReferencedDeclLoader::checkTypeDirect(mlir::Type type) {
  if (isStructMetaType(type))
    return lookupDeclBySymbolRef(
        llvm::cast<LIT::MetaType>(stripSugarFromParamType(
                                      type, /*aliasesOnly=*/false))
            .getStructSymbol());
  if (auto structType = llvm::dyn_cast<LIT::StructType>(type))
    return lookupDeclBySymbolRef(structType.getSymbol());
  if (auto traits = llvm::dyn_cast<LIT::TraitType>(type))
    return llvm::all_of(traits.getTraits(), [&](mlir::SymbolRefAttr trait) {
      return lookupDeclBySymbolRef(trait) != nullptr;
    });
  return true;
}

/// The symbol of the function \p attr names; null for an attribute that
/// names none itself.
static mlir::SymbolRefAttr getNamedFunction(mlir::Attribute attr) {
  if (auto constant = llvm::dyn_cast<SymbolConstantAttr>(attr))
    return constant.getSymbol();
  if (auto function = llvm::dyn_cast<FuncSymbolAttr>(attr))
    return function.getSymbol();
  return {};
}

bool ReferencedDeclLoader::checkAttrDirect(mlir::Attribute attr) {
  mlir::SymbolRefAttr symbol = getNamedFunction(attr);
  if (!symbol)
    return true;
  DeclNode *decl = lookupDeclBySymbolRef(symbol);
  if (!decl)
    return false;
  // Modules and type declarations are complete enough once found; a
  // function is needed whole.
  if (llvm::isa_and_nonnull<LIT::FileModuleOp, LIT::PackageOp,
                            LIT::StructDeclOp, LIT::TraitDeclOp>(decl->getOp()))
    return true;
  // A function that is being resolved is whole once that ends: a body that
  // names a function which waits for it (recursion) is no cycle.
  DeclResolver &resolver = session.getDeclResolver();
  if (resolver.isResolving(decl))
    return true;
  return resolver.resolveDecl(decl, DeclNode::Complete, location);
}

/// Elements that cannot name a declaration, whatever they hold: the plain
/// builtin attributes (source positions, integers, floats, units, plain
/// strings) and builtin integer, index and none types. Their check finds
/// nothing to look up and always holds, so it is neither walked nor kept.
static bool namesNoDecl(mlir::Attribute attr) {
  return V::isPlainBuiltinElement(attr);
}
static bool namesNoDecl(mlir::Type type) {
  return llvm::isa<mlir::IntegerType, mlir::IndexType, mlir::NoneType>(type);
}

static bool isPlainString(mlir::StringAttr string) {
  return llvm::isa<mlir::NoneType>(string.getType());
}

/// Attributes that name no declaration either, though not plain builtin
/// ones, asked only of an attribute not known otherwise: a symbol reference
/// made of plain strings (what it names is looked up through the symbol
/// constant or the type that holds it, never for the reference alone) and a
/// doc string of a plain string at a plain position. The functions of every
/// body hold some of each.
LLVM_ATTRIBUTE_NOINLINE static bool
namesNoDeclThoughComposite(mlir::Attribute attr) {
  if (auto ref = llvm::dyn_cast<mlir::SymbolRefAttr>(attr))
    return isPlainString(ref.getRootReference()) &&
           llvm::all_of(ref.getNestedReferences(),
                        [](mlir::FlatSymbolRefAttr nested) {
                          return isPlainString(nested.getAttr());
                        });
  if (auto doc = llvm::dyn_cast<LIT::DocStringAttr>(attr))
    return isPlainString(doc.getString()) &&
           (!doc.getLocation() ||
            V::isPlainBuiltinElement(doc.getLocation()));
  return false;
}
static bool namesNoDeclThoughComposite(mlir::Type) { return false; }

template <typename ElementT>
bool ReferencedDeclLoader::isKnownToResolve(ElementT element) {
  if (!element)
    return true;
  const void *key = element.getAsOpaquePointer();
  if (knownLately.contains(key))
    return true;
  if (!namesNoDecl(element) && !typeFacts.count(key) &&
      !namesNoDeclThoughComposite(element))
    return false;
  knownLately.note(key);
  return true;
}

template <typename ElementT>
bool ReferencedDeclLoader::checkMemoised(ElementT element) {
  if (isKnownToResolve(element))
    return true;
  if (!checkDirect(element))
    return false;
  bool resolves = true;
  element.walkImmediateSubElements(
      [&](mlir::Attribute sub) { resolves = resolves && checkMemoised(sub); },
      [&](mlir::Type sub) { resolves = resolves && checkMemoised(sub); });
  if (resolves)
    typeFacts.insert(element.getAsOpaquePointer());
  return resolves;
}

bool ReferencedDeclLoader::checkAttr(mlir::Attribute attr) {
  return checkMemoised(attr);
}

bool ReferencedDeclLoader::checkType(mlir::Type type) {
  return checkMemoised(type);
}

bool ReferencedDeclLoader::checkSignatureOnly(mlir::Attribute attr) {
  if (isKnownToResolve(attr))
    return true;
  if (mlir::SymbolRefAttr symbol = getNamedFunction(attr))
    if (!lookupDeclBySymbolRef(symbol))
      return false;
  bool resolves = true;
  attr.walkImmediateSubElements(
      [&](mlir::Attribute sub) { resolves = resolves && checkMemoised(sub); },
      [&](mlir::Type sub) { resolves = resolves && checkMemoised(sub); });
  return resolves;
}

bool ReferencedDeclLoader::gatherUnknownAttrs(
    mlir::Operation *op, llvm::SmallVectorImpl<mlir::NamedAttribute> &unknown) {
  if (V::hasUnnamedProperties(op))
    return false;
  for (mlir::NamedAttribute attr : op->getRawDictionaryAttrs().getValue())
    if (!isKnownToResolve(attr.getValue()))
      unknown.push_back(attr);
  // Without properties, the dictionary holds every attribute, by name.
  mlir::OperationName opName = op->getName();
  if (op->getPropertiesStorageSize() == 0 || !opName.isRegistered())
    return true;
  llvm::ArrayRef<mlir::StringAttr> names = opName.getAttributeNames();
  llvm::SmallVector<mlir::Attribute, 32> values;
  if (!inherentReader.read(op, values)) {
    for (mlir::StringAttr name : names) {
      std::optional<mlir::Attribute> value =
          opName.getInherentAttr(op, name.getValue());
      if (value && *value && !isKnownToResolve(*value))
        unknown.push_back(mlir::NamedAttribute(name, *value));
    }
  } else {
    // The writer of the properties meets each inherent attribute once, in
    // the order the operation lists their names. Each one not known is
    // asked for under the name of its place: when all of them are found
    // there, every place that holds such a value has its name (a value held
    // under two names is met twice), whatever order the writer keeps for
    // the rest; otherwise they are sorted with the rest.
    for (auto [name, value] : llvm::zip_equal(names, values)) {
      if (!value || isKnownToResolve(value))
        continue;
      std::optional<mlir::Attribute> named =
          opName.getInherentAttr(op, name.getValue());
      if (!named || *named != value)
        return false;
      unknown.push_back(mlir::NamedAttribute(name, value));
    }
  }
  // By name, as the dictionary would list them all.
  for (size_t i = 1, e = unknown.size(); i < e; ++i)
    for (size_t j = i; j > 0 && unknown[j].getName().getValue() <
                                    unknown[j - 1].getName().getValue();
         --j)
      std::swap(unknown[j], unknown[j - 1]);
  return true;
}

bool ReferencedDeclLoader::checkAttrsOf(
    mlir::Operation *op, llvm::ArrayRef<mlir::Attribute> signaturesOnly) {
  // What a check resolves, imports and reports follows the order of the
  // attributes by name. The check of an attribute known to resolve answers
  // at once and does nothing else, and what is known stays known: only
  // those not known are checked, in their order by name, without gathering
  // and sorting them all (most operations of a body read from a package
  // name only types and attributes met before). An operation whose
  // attributes cannot be told apart so takes them all, sorted.
  llvm::SmallVector<mlir::NamedAttribute, 8> attrs;
  if (!gatherUnknownAttrs(op, attrs)) {
    attrs.clear();
    V::getOrderedAttributes(op, attrs);
  }
  bool resolves = true;
  for (mlir::NamedAttribute attr : attrs)
    resolves = resolves &&
               (llvm::is_contained(signaturesOnly, attr.getValue())
                    ? checkSignatureOnly(attr.getValue())
                    : checkAttr(attr.getValue()));
  return resolves;
}

ReferencedDeclLoader &ParserSession::getReferencedDeclLoader() {
  std::unique_ptr<ReferencedDeclLoader> &resolver =
      getSharedState().referencedDeclLoader;
  if (!resolver)
    resolver = std::make_unique<ReferencedDeclLoader>(*this);
  return *resolver;
}
