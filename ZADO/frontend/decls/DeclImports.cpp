//===- DeclImports.cpp - Binding declarations and imports into scopes -----===//
//
// Several declarations share a name only in the ways the language allows:
// functions form overload sets, a struct shares its name with its extensions
// and with imports that may bring more of them; anything else is a
// redefinition, reported once at the newer declaration.
//
// Imports are recorded as placeholders when a file is read and performed on
// first use. Performing one asks the session for the module (finding and
// loading it is the session's) and binds what it brings: the module itself,
// the declarations of one name, or every public name, always together with
// the module's extensions. A package's own body is the list of the modules
// in its directory, each a lazily performed import, and the names of its
// `__init__` module.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/frontend/statements/BlockTails.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/support/cache/BuildInputs.h"
#include "ZADO/support/packages/PackageFiles.h"

#include "mlir/IR/Builders.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"

#include <cstring>

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Kinds of members
//===----------------------------------------------------------------------===//

static bool isModuleOp(mlir::Operation *op) {
  return isOpNamed(op, "lit.file_module") || isOpNamed(op, "lit.package");
}

static bool isPlaceholder(DeclNode *node) {
  return isOpNamed(node->getOp(), "lit.unresolved_import");
}

/// Whether \p scope lists each of \p decls under \p name already, beside
/// no placeholder: importing them under it again leaves the list as it is.
static bool listsEachAlready(DeclNode *scope, mlir::StringAttr name,
                             llvm::ArrayRef<DeclNode *> decls) {
  DeclNode::MemberList *entries = scope->findMemberList(name);
  if (!entries || llvm::any_of(*entries, isPlaceholder))
    return false;
  return llvm::all_of(decls, [&](DeclNode *decl) {
    return llvm::is_contained(*entries, decl);
  });
}

static bool isFunction(DeclNode *node) {
  return isOpNamed(node->getOp(), "lit.fn");
}

/// A declaration an import of a name may bind: anything but a submodule.
static bool isImportableDecl(DeclNode *node) {
  return !isModuleOp(node->getOp());
}

/// As isImportableDecl, and a placeholder only when it imports a name.
static bool isImportableDeclOrNamedImport(DeclNode *node) {
  if (isPlaceholder(node))
    return static_cast<bool>(node->getOp()->getAttr("declName"));
  return isImportableDecl(node);
}

/// Structs the compiler made for closures are not imported by name.
static bool isClosureStruct(DeclNode *node) {
  mlir::Operation *op = node->getOp();
  return isOpNamed(op, "lit.struct.decl") && op->hasAttr("synthetic") &&
         op->hasAttr("definesClosure");
}

/// Every node is a struct, an extension or a placeholder, and at most one a
/// struct: such a list may share one name.
static bool canShareStructName(llvm::ArrayRef<DeclNode *> first,
                               llvm::ArrayRef<DeclNode *> second = {}) {
  unsigned structs = 0;
  for (llvm::ArrayRef<DeclNode *> list : {first, second})
    for (DeclNode *node : list) {
      mlir::Operation *op = node->getOp();
      if (isOpNamed(op, "lit.struct.decl"))
        ++structs;
      else if (!isOpNamed(op, "lit.extension.decl") && !isPlaceholder(node))
        return false;
    }
  return structs <= 1;
}

static mlir::StringAttr getStringProperty(mlir::Operation *op,
                                          llvm::StringRef name) {
  return op->getAttrOfType<mlir::StringAttr>(name);
}

/// Where a location attribute of \p op points in a loaded buffer, else
/// \p fallback.
static llvm::SMLoc getPropertyLoc(ParserSession &session, mlir::Operation *op,
                                  llvm::StringRef name, llvm::SMLoc fallback) {
  if (auto loc = op->getAttrOfType<mlir::LocationAttr>(name))
    if (llvm::SMLoc position = session.getSMLoc(loc); position.isValid())
      return position;
  return fallback;
}

/// The nearest `lit.package` around \p op, itself included.
static mlir::Operation *getEnclosingPackage(mlir::Operation *op) {
  for (; op; op = op->getParentOp())
    if (isOpNamed(op, "lit.package"))
      return op;
  return nullptr;
}

/// Quotes \p name as the messages of redefinitions do.
static void appendQuoted(ParserDiagnostic &diagnostic, mlir::StringAttr name) {
  diagnostic.appendQuotedName(name);
}

//===----------------------------------------------------------------------===//
// Binding declarations under a name
//===----------------------------------------------------------------------===//

static bool isStruct(DeclNode *node) {
  return isOpNamed(node->getOp(), "lit.struct.decl");
}

static bool isExtension(DeclNode *node) {
  return isOpNamed(node->getOp(), "lit.extension.decl");
}

void DeclResolver::addMember(DeclNode *node, mlir::StringAttr name) {
  DeclNode *parent = node->getParent();
  if (!parent)
    return;
  llvm::ArrayRef<DeclNode *> entries = parent->lookupMember(name);
  auto reject = [&](DeclNode *previous, const llvm::Twine &lead,
                    const char *note) {
    ParserDiagnostic diagnostic = session.emitError(node->getLoc(), lead);
    appendQuoted(diagnostic, name);
    diagnostic.attachNote(previous->getLoc()) << note;
    node->markInvalid();
    previous->markInvalid();
  };

  if (isFunction(node)) {
    // Functions join the overload set of their name; their ops enter the
    // symbol table once their signature gives them a unique name.
    auto other = llvm::find_if(entries, [](DeclNode *entry) {
      return !isFunction(entry);
    });
    if (other == entries.end()) {
      parent->appendMember(name, node);
      return;
    }
    reject(*other, "invalid redefinition of ",
           "cannot overload with this non-function definition");
    return;
  }

  if (isStruct(node) || isExtension(node)) {
    // A struct, its extensions and import placeholders may share a name.
    for (DeclNode *entry : entries) {
      if (!isStruct(entry) && !isExtension(entry) && !isPlaceholder(entry)) {
        reject(entry,
               llvm::Twine("cannot define ") +
                   (isStruct(node) ? "a struct" : "an extension") +
                   " here with name ",
               "conflicts with this previous declaration");
        return;
      }
      if (isPlaceholder(entry) && isStruct(node)) {
        reject(entry, "cannot define a struct here with name ",
               "conflicts with this previous declaration");
        return;
      }
      if (isStruct(entry) && isStruct(node)) {
        reject(entry, "invalid redefinition of ",
               "conflicts with this previous struct declaration");
        return;
      }
    }
    parent->appendMember(name, node);
    registerSymbol(node);
    return;
  }

  if (entries.empty()) {
    parent->appendMember(name, node);
    registerSymbol(node);
    return;
  }
  if (isPlaceholder(node)) {
    mlir::Operation *op = node->getOp();
    // The same import written twice binds once.
    for (DeclNode *entry : entries)
      if (isPlaceholder(entry) &&
          getStringProperty(entry->getOp(), "moduleName") ==
              getStringProperty(op, "moduleName") &&
          getStringProperty(entry->getOp(), "declName") ==
              getStringProperty(op, "declName"))
        return;
    if (canShareStructName({node}, entries)) {
      parent->appendMember(name, node);
      return;
    }
  }
  ParserDiagnostic diagnostic =
      session.emitError(node->getLoc(), "invalid redefinition of ");
  appendQuoted(diagnostic, name);
  diagnostic.attachNote(entries.back()->getLoc()) << "previous definition here";
  node->markInvalid();
  for (DeclNode *entry : entries)
    entry->markInvalid();
}

bool DeclResolver::addDeclsToScope(llvm::ArrayRef<DeclNode *> decls,
                                   mlir::StringAttr name, llvm::SMLoc loc,
                                   DeclNode *scope) {
  return addImportedDecls(decls, name, loc, scope, /*report=*/true, {}, {},
                          /*mergeCompatible=*/false);
}

void DeclResolver::recordExport(llvm::StringRef exportName, llvm::SMLoc loc) {
  auto [it, inserted] = exportedNames.try_emplace(exportName, loc);
  if (inserted)
    return;
  ParserDiagnostic diagnostic = session.emitError(loc, "invalid re-export of ");
  diagnostic << exportName;
  diagnostic.attachNote(it->second) << "previous export here";
}

/// The generator of \p op with the parameters of the declarations around it,
/// when \p op is a function whose signature has its type; null otherwise.
static FuncTypeGeneratorType getFullGenerator(mlir::Operation *op) {
  auto function = llvm::dyn_cast_or_null<LIT::FnOp>(op);
  if (!function)
    return {};
  auto generator = op->getAttrOfType<mlir::TypeAttr>("funcTypeGenerator");
  if (!generator || !llvm::isa<FuncTypeGeneratorType>(generator.getValue()))
    return {};
  return function.getFullFuncTypeGenerator();
}

/// The inputs that tell two overloads apart: not the result slot, not the
/// error slot of a raising function.
static llvm::ArrayRef<mlir::Type> getComparedInputs(FuncType type) {
  llvm::ArrayRef<mlir::Type> inputs = type.getInputs();
  llvm::ArrayRef<uint32_t> conventions = type.getArgConventions();
  if (!conventions.empty() && !inputs.empty() &&
      conventions.back() == static_cast<uint32_t>(ArgConvention::byref_result))
    inputs = inputs.drop_back();
  if (type.hasFlag(FuncTypeFlags::Throws) && !inputs.empty())
    inputs = inputs.drop_back();
  return inputs;
}

/// Whether \p member has the signature of the function \p op, by type
/// identity; a member whose signature does not resolve counts as the same,
/// so that it blocks rather than joins.
static bool isSameFnSignature(DeclNode *member, mlir::Operation *op,
                              DeclResolver &resolver, llvm::SMLoc loc) {
  if (!resolver.resolveDecl(member, DeclNode::SignatureResolved, loc))
    return true;
  FuncTypeGeneratorType lhs = getFullGenerator(member->getOp());
  FuncTypeGeneratorType rhs = getFullGenerator(op);
  // A header read without a typed signature cannot be compared.
  if (!lhs || !rhs)
    return false;
  return getComparedInputs(lhs.getFuncType()) ==
             getComparedInputs(rhs.getFuncType()) &&
         lhs.getInputParams() == rhs.getInputParams();
}

static bool anySameSignatureMember(llvm::ArrayRef<DeclNode *> members,
                                   mlir::Operation *op, DeclResolver &resolver,
                                   llvm::SMLoc loc) {
  return llvm::any_of(members, [&](DeclNode *member) {
    return isSameFnSignature(member, op, resolver, loc);
  });
}

/// The first function and the last other declaration of \p list, skipping
/// placeholders and \p excluded.
static std::pair<DeclNode *, DeclNode *>
findFunctionAndOtherDecl(llvm::ArrayRef<DeclNode *> list, DeclNode *excluded) {
  DeclNode *function = nullptr, *other = nullptr;
  for (DeclNode *node : list) {
    if (node == excluded || isPlaceholder(node))
      continue;
    if (isFunction(node)) {
      if (!function)
        function = node;
    } else {
      other = node;
    }
  }
  return {function, other};
}

bool DeclResolver::checkImportAmbiguity(llvm::ArrayRef<DeclNode *> decls,
                                        llvm::ArrayRef<DeclNode *> entries,
                                        mlir::StringAttr name, llvm::SMLoc loc,
                                        bool report) {
  auto [fnNew, otherNew] = findFunctionAndOtherDecl(decls, nullptr);
  auto [fnOld, otherOld] = findFunctionAndOtherDecl(entries, otherNew);
  DeclNode *existing = nullptr, *added = nullptr;
  if (otherNew && fnOld) {
    existing = fnOld;
    added = otherNew;
  } else if (fnNew && otherOld) {
    existing = otherOld;
    added = fnNew;
  } else if (otherNew && otherOld &&
             !canShareStructName({otherNew}, {otherOld})) {
    existing = otherOld;
    added = otherNew;
  } else {
    return true;
  }
  if (report) {
    ParserDiagnostic diagnostic = session.emitError(loc, "import of ");
    appendQuoted(diagnostic, name);
    diagnostic << " is ambiguous";
    diagnostic.attachNote(existing->getLoc());
    appendQuoted(diagnostic, name);
    diagnostic << " declared here";
    diagnostic.attachNote(added->getLoc());
    appendQuoted(diagnostic, name);
    diagnostic << " also declared here";
  }
  return false;
}

bool DeclResolver::addImportedDecls(llvm::ArrayRef<DeclNode *> decls,
                                    mlir::StringAttr name, llvm::SMLoc loc,
                                    DeclNode *scope, bool report,
                                    mlir::StringAttr moduleName,
                                    mlir::StringAttr declName,
                                    bool mergeCompatible) {
  // A scope that comes to see another extension (imported by its module's
  // name, through a wildcard import of a module's lists, or by name) may
  // find other conversions and conformances: the count of extension
  // changes grows. Listing again what the scope lists changes nothing, and
  // answers kept at the count still hold.
  if (name.getValue().starts_with("extension:") &&
      !listsEachAlready(scope, name, decls))
    ++extensionGeneration;
  DeclNode::MemberList *entries = scope->findMemberList(name);
  // A placeholder re-exported before it was performed is copied, and
  // performed in this scope when it is first used.
  if (isPlaceholder(decls.front())) {
    if (entries && !entries->empty())
      return true;
    DeclNode *source = decls.front();
    DeclNode *copy = allocate(source->getOp(), {}, source->getLoc(), scope,
                              source->getLexState(), source->getDeclEnd(), -1);
    scope->appendMember(name, copy);
    return !copy->isInvalid();
  }
  if (!entries || entries->empty()) {
    for (DeclNode *node : decls)
      scope->appendMember(name, node);
    return true;
  }
  auto merge = [&] {
    for (DeclNode *node : decls)
      if (!llvm::is_contained(*entries, node))
        entries->push_back(node);
  };
  if (moduleName) {
    // The placeholders of this import stand for what it brought.
    bool removed = false;
    for (size_t i = entries->size(); i-- > 0;) {
      DeclNode *entry = (*entries)[i];
      if (!isPlaceholder(entry))
        continue;
      mlir::Operation *op = entry->getOp();
      if (getStringProperty(op, "moduleName") != moduleName ||
          getStringProperty(op, "declName") != declName)
        continue;
      entry->setLevel(DeclNode::Complete);
      entries->erase(entries->begin() + i);
      removed = true;
    }
    if (removed) {
      if (!checkImportAmbiguity(decls, *entries, name, loc, report))
        return false;
      merge();
      return true;
    }
    if (mergeCompatible && canShareStructName(decls, *entries))
      merge();
    return true;
  }
  if (canShareStructName(decls, *entries)) {
    merge();
    return true;
  }
  // Overloads from different places join one set unless one of them has
  // the signature of a function already there.
  if (isFunction(decls.front()) && isFunction(entries->back()) &&
      llvm::none_of(decls, [&](DeclNode *node) {
        return anySameSignatureMember(*entries, node->getOp(), *this, loc);
      })) {
    entries->append(decls.begin(), decls.end());
    return true;
  }
  if (report) {
    ParserDiagnostic diagnostic =
        session.emitError(loc, "invalid redefinition of ");
    appendQuoted(diagnostic, name);
    diagnostic.attachNote(entries->back()->getLoc()) << "previous definition here";
    for (DeclNode *entry : *entries)
      entry->markInvalid();
  }
  return false;
}

//===----------------------------------------------------------------------===//
// The three kinds of import
//===----------------------------------------------------------------------===//

/// Tells the session's observer which module each component of the dotted
/// name \p name, written at \p loc, stands for: the last component is
/// \p module, each one before it the package enclosing the next. Names the
/// source does not hold at \p loc (imports the resolver makes itself) are
/// not reported.
static void notifyImportComponents(ParserSession &session, DeclNode *module,
                                   llvm::StringRef name, llvm::SMLoc loc) {
  ParserListener *listener = session.getListener();
  if (!listener || !loc.isValid() ||
      std::strncmp(loc.getPointer(), name.data(), name.size()) != 0)
    return;
  llvm::StringRef written = name.ltrim('.');
  const char *position = loc.getPointer() + (name.size() - written.size());
  llvm::SmallVector<llvm::StringRef> components;
  written.split(components, '.', -1, /*KeepEmpty=*/false);
  llvm::SmallVector<DeclNode *> decls(components.size());
  for (DeclNode *&decl : llvm::reverse(decls)) {
    decl = module;
    module = module ? module->getParent() : nullptr;
  }
  for (auto [component, decl] : llvm::zip_equal(components, decls)) {
    llvm::SMLoc at = llvm::SMLoc::getFromPointer(position);
    if (listener->acceptsPosition(at))
      listener->onImportComponent(decl, component, at);
    position += component.size() + 1;
  }
}

bool DeclResolver::importModuleDecl(DeclNode *scope,
                                    mlir::Operation *placeholder,
                                    mlir::Operation *package, llvm::SMLoc loc,
                                    llvm::SMLoc nameLoc) {
  mlir::StringAttr moduleName = getStringProperty(placeholder, "moduleName");
  mlir::StringAttr importName = getStringProperty(placeholder, "importName");
  DeclNode *module =
      session.importModuleFrom(moduleName.getValue(), package, loc);
  notifyImportComponents(session, module, moduleName.getValue(), loc);
  // The bound name refers to the module.
  notifyNamedReference(session, importName.getValue(), {module}, nullptr,
                       nameLoc);
  if (!addImportedDecls({module}, importName, nameLoc, scope, true,
                        moduleName, {}, false))
    return false;
  if (!moduleName.getValue().contains('.') || importName != moduleName)
    return true;

  // `import a.b.c` also binds `a`, with `b` and `c` inside, so that the
  // dotted name can be written as a member path.
  llvm::SmallVector<llvm::StringRef> components;
  moduleName.getValue().split(components, '.');
  mlir::OpBuilder builder(placeholder);
  DeclNode *current = scope;
  mlir::MLIRContext *context = session.getContext();
  for (auto [index, component] : llvm::enumerate(components)) {
    bool last = index + 1 == components.size();
    mlir::StringAttr name = mlir::StringAttr::get(context, component);
    DeclNode *existing = nullptr;
    for (DeclNode *member : current->lookupMember(name))
      if (isOpNamed(member->getOp(), "lit.import")) {
        existing = member;
        break;
      }
    if (!existing) {
      llvm::StringRef prefix = moduleName.getValue().take_front(
          component.end() - moduleName.getValue().begin());
      mlir::Operation *import = createImport(
          builder, placeholder->getLoc(), name,
          mlir::StringAttr::get(context, prefix), last, /*implicit=*/false);
      existing = createResolvedDecl(import, {}, name,
                                    session.getSMLoc(placeholder->getLoc()),
                                    current);
      current = existing;
      builder.setInsertionPointToEnd(&import->getRegion(0).front());
      continue;
    }
    mlir::Operation *import = existing->getOp();
    if (import->hasAttr("allowAll"))
      break;
    if (last) {
      import->setAttr("allowAll", mlir::UnitAttr::get(context));
      break;
    }
    current = existing;
    builder.setInsertionPointToEnd(&import->getRegion(0).front());
  }
  return true;
}

bool DeclResolver::importDeclFromModule(
    DeclNode *scope, mlir::Operation *package, mlir::StringAttr moduleName,
    mlir::StringAttr declName, mlir::StringAttr importName, llvm::SMLoc loc,
    llvm::SMLoc declNameLoc, llvm::SMLoc importNameLoc, bool lookupFlag) {
  DeclNode *module =
      session.importModuleFrom(moduleName.getValue(), package, loc);
  notifyImportComponents(session, module, moduleName.getValue(), loc);
  LookupResult result =
      session.lookupNameInScope(declName, declNameLoc, module,
                                /*walkOuterScopes=*/false, lookupFlag);
  if (result.kind == LookupResult::Failed)
    return false;
  if (result.kind == LookupResult::NotFound) {
    ParserDiagnostic diagnostic = session.emitError(
        declNameLoc,
        isOpNamed(module->getOp(), "lit.package") ? "package" : "module");
    diagnostic << " '" << getDeclName(module->getOp()) << "' does not contain '"
               << declName.getValue() << "'";
    return false;
  }
  llvm::SmallVector<DeclNode *, 4> decls = result.decls;
  if (llvm::none_of(decls, isImportableDecl)) {
    // A submodule of the name; what the package's `__init__` binds under it
    // is preferred.
    auto [init, ok] = resolvePackageInit(module, loc);
    if (!ok)
      return false;
    if (init) {
      llvm::SmallVector<DeclNode *, 4> initDecls =
          lookupNonModuleDecls(init, declName, declNameLoc, lookupFlag);
      if (!initDecls.empty())
        decls = std::move(initDecls);
    }
  }
  if (!addImportedDecls(decls, importName, importNameLoc, scope, true,
                        moduleName, declName, false))
    return false;
  return importExtensions(module, scope, moduleName, importNameLoc,
                          declNameLoc) &&
         importReachableExtensions(module, scope, importNameLoc);
}

bool DeclResolver::importAllFromModule(DeclNode *scope,
                                       mlir::StringAttr moduleName,
                                       bool includePrivate, llvm::SMLoc loc) {
  mlir::Operation *package = getEnclosingPackage(scope->getOp());
  DeclNode *module =
      session.importModuleFrom(moduleName.getValue(), package, loc);
  if (!resolveDecl(module, DeclNode::Complete, loc) ||
      !processPendingWildcardImports(module))
    return false;
  auto [init, ok] = resolvePackageInit(module, loc);
  if (!ok)
    return false;

  bool result = true;
  // Binding may add to the module's own table (its imports are performed);
  // the names present now are the ones imported.
  llvm::SmallVector<std::pair<mlir::StringAttr, DeclNode::MemberList>> members(
      module->getMembers().begin(), module->getMembers().end());
  for (auto &[name, list] : members) {
    if (list.empty() ||
        (!includePrivate && isUnderscoreName(name.getValue())))
      continue;
    llvm::SmallVector<DeclNode *, 4> collected;
    for (DeclNode *node : list)
      if (!isClosureStruct(node))
        collected.push_back(node);
    if (collected.empty())
      continue;
    if (init && llvm::none_of(collected, isImportableDeclOrNamedImport)) {
      llvm::SmallVector<DeclNode *, 4> initDecls =
          lookupNonModuleDecls(init, name, loc, /*lookupFlag=*/true);
      llvm::erase_if(initDecls, isClosureStruct);
      if (!initDecls.empty())
        collected = std::move(initDecls);
    }
    if (!addImportedDecls(collected, name, loc, scope, true, moduleName, name,
                          false))
      result = false;
  }
  if (!importExtensions(module, scope, moduleName, loc, loc) ||
      !importReachableExtensions(module, scope, loc))
    return false;
  return result;
}

DeclNode *DeclResolver::findImportedFromPackage(mlir::Operation *package,
                                                mlir::StringAttr name) {
  DeclNode *found = importedFromPackage.lookup({package, name});
  // The importer finds a module under a dotted name again only while the
  // packages on its way stay valid; otherwise it goes the whole way and
  // stops at the first invalid one.
  for (DeclNode *step = found; step; step = step->getParent())
    if (step->isInvalid())
      return nullptr;
  return found;
}

DeclResolver::ReachableModules
DeclResolver::getReachableModules(DeclNode *module, llvm::SMLoc loc) {
  if (auto found = reachableModules.find(module);
      found != reachableModules.end())
    return found->second;
  ReachableModules reached;
  bool complete = true;
  llvm::SmallPtrSet<DeclNode *, 32> seen{module};
  llvm::SmallVector<DeclNode *, 32> work{module};
  if (auto [init, ok] = resolvePackageInit(module, loc);
      init && seen.insert(init).second)
    work.push_back(init);
  while (!work.empty()) {
    DeclNode *current = work.pop_back_val();
    mlir::Operation *op = current->getOp();
    if (!op || op->getNumRegions() != 1)
      continue;
    // The import statements stay in the IR once performed. A copy: the
    // imports below may read more modules and grow the table.
    ImportStatements imports;
    if (auto cached = precompiledImportStatements.find(op);
        cached != precompiledImportStatements.end()) {
      imports = cached->second;
    } else if (mlir::ArrayAttr listed = session.getUnreadNameImports(current)) {
      for (mlir::Attribute entry : listed) {
        auto statement = llvm::dyn_cast<mlir::ArrayAttr>(entry);
        if (!statement || statement.size() != 2)
          continue;
        auto position =
            llvm::dyn_cast<mlir::LocationAttr>(statement.getValue()[0]);
        auto sourceName =
            llvm::dyn_cast<mlir::StringAttr>(statement.getValue()[1]);
        if (position && sourceName)
          imports.push_back({position, sourceName});
      }
      precompiledImportStatements[op] = imports;
    } else if (op->getRegion(0).empty()) {
      continue;
    } else {
      for (mlir::Operation &child : op->getRegion(0).front())
        if ((isOpNamed(&child, "lit.unresolved_import") &&
             child.getAttr("declName")) ||
            isOpNamed(&child, "lit.unresolved_wildcard_import"))
          if (mlir::StringAttr sourceName =
                  getStringProperty(&child, "moduleName"))
            imports.push_back({child.getLoc(), sourceName});
      if (current->isLoaded())
        precompiledImportStatements[op] = imports;
    }
    mlir::Operation *package = getEnclosingPackage(op);
    for (auto [position, sourceName] : imports) {
      DeclNode *source = findImportedFromPackage(package, sourceName);
      if (!source) {
        // A module that cannot be loaded is reported at the statement that
        // names it, not at the import that led here.
        llvm::SMLoc importLoc = loc;
        if (llvm::SMLoc statementLoc =
                session.getSMLoc(mlir::Location(position));
            statementLoc.isValid())
          importLoc = statementLoc;
        source = session.importModuleFrom(sourceName.getValue(), package,
                                          importLoc);
        if (source && !source->isInvalid())
          importedFromPackage[{package, sourceName}] = source;
      }
      if (!source || seen.contains(source))
        continue;
      // A module still being resolved is loaded by the import that is on
      // its way; the statement that names one that fails to load reports
      // it.
      if (isResolving(source)) {
        complete = false;
        continue;
      }
      seen.insert(source);
      // A module whose file lists what it imports names from is passed
      // unread: reading it would only declare its members.
      if (session.getUnreadNameImports(source)) {
        reached.push_back({source, sourceName});
        work.push_back(source);
        continue;
      }
      if (!resolveDecl(source, DeclNode::Complete, loc))
        continue;
      reached.push_back({source, sourceName});
      work.push_back(source);
      // A package's names are its initializer's.
      auto [init, ok] = resolvePackageInit(source, loc);
      if (init && seen.insert(init).second) {
        reached.push_back({init, sourceName});
        work.push_back(init);
      }
    }
  }
  if (complete)
    reachableModules[module] = reached;
  return reached;
}

bool DeclResolver::importReachableExtensions(DeclNode *module,
                                             DeclNode *scope,
                                             llvm::SMLoc loc) {
  // An extension is visible wherever a name of its module is imported, and
  // a module re-exports what it imports; names are imported lazily, when
  // first used, so an import of names from `module` (one name or all of
  // them) brings at once the extensions of the modules `module` takes names
  // from, and of those they take names from, in turn.
  // Otherwise which extensions a program saw would hang on what it happened
  // to name first: through the prelude, `Int`'s `/`, declared beside
  // `Float64`, was missing until a use of `Float64` had performed its
  // import.
  bool result = true;
  for (auto [source, sourceName] : getReachableModules(module, loc)) {
    // A module still unread declares no extension, and has imported none:
    // none of its imports has been performed.
    if (session.getUnreadNameImports(source))
      continue;
    if (!importExtensions(source, scope, sourceName, loc, loc))
      result = false;
  }
  return result;
}

/// The name an extension is also listed under, "extension:" followed by its
/// target's name; null for a declaration that extends no struct.
static mlir::StringAttr getExtensionTargetKey(ParserSession &session,
                                              DeclNode *extension) {
  mlir::Operation *op = extension->getOp();
  if (!isOpNamed(op, "lit.extension.decl"))
    return {};
  // Written in source the target is the name of the struct; resolved, or
  // read from a package file, it is the struct's qualified symbol.
  // Lookups name an extension by the struct's own name, the leaf.
  auto target = op->getAttrOfType<mlir::SymbolRefAttr>("targetStruct");
  if (!target)
    return {};
  return session.getExtensionListName(target.getLeafReference());
}

bool DeclResolver::importExtensions(DeclNode *module, DeclNode *scope,
                                    mlir::StringAttr moduleName,
                                    llvm::SMLoc pos, llvm::SMLoc lookupPos) {
  mlir::StringAttr key = getExtensionsKey();
  LookupResult result = session.lookupNameInScope(key, lookupPos, module,
                                                  /*walkOuterScopes=*/false,
                                                  /*resolveAllFound=*/false);
  if (!result.found() || result.decls.empty())
    return true;
  if (!addImportedDecls(result.decls, key, pos, scope, true, moduleName, key,
                        true)) {
    session.emitError(pos, "failed to import extensions from module '")
        << moduleName.getValue() << "'";
    return false;
  }
  for (DeclNode *extension : result.decls) {
    mlir::StringAttr targetKey = getExtensionTargetKey(session, extension);
    if (!targetKey)
      continue;
    llvm::StringRef targetName =
        targetKey.getValue().drop_front(llvm::StringRef("extension:").size());
    if (!addImportedDecls({extension}, targetKey, pos, scope, true,
                          moduleName, key, true)) {
      session.emitError(pos, "failed to import extension for '")
          << targetName << "' from module '" << moduleName.getValue() << "'";
      return false;
    }
  }
  return true;
}

std::pair<DeclNode *, bool>
DeclResolver::resolvePackageInit(DeclNode *module, llvm::SMLoc loc) {
  if (!isOpNamed(module->getOp(), "lit.package"))
    return {nullptr, true};
  LookupResult result = session.lookupNameInScope(
      "__init__", loc, module, /*walkOuterScopes=*/false,
      /*resolveAllFound=*/false);
  if (!result.found() || result.decls.empty())
    return {nullptr, true};
  DeclNode *init = result.decls.front();
  return {init, resolveDecl(init, DeclNode::Complete, loc)};
}

llvm::SmallVector<DeclNode *, 4>
DeclResolver::lookupNonModuleDecls(DeclNode *scope, mlir::StringAttr name,
                                   llvm::SMLoc loc, bool lookupFlag) {
  LookupResult result =
      session.lookupNameInScope(name, loc, scope,
                                /*walkOuterScopes=*/false, lookupFlag);
  llvm::SmallVector<DeclNode *, 4> decls;
  if (result.found())
    for (DeclNode *node : result.decls)
      if (!isModuleOp(node->getOp()))
        decls.push_back(node);
  return decls;
}

//===----------------------------------------------------------------------===//
// Placeholders and pending imports
//===----------------------------------------------------------------------===//

bool DeclResolver::resolveImportPlaceholder(DeclNode *node, bool lookupFlag) {
  mlir::Operation *op = node->getOp();
  mlir::Operation *package = getEnclosingPackage(op->getParentOp());
  DeclNode *scope = node->getParent();
  llvm::SMLoc nameLoc =
      getPropertyLoc(session, op, "importNameLoc", node->getLoc());
  mlir::StringAttr declName = getStringProperty(op, "declName");
  if (!declName)
    return importModuleDecl(scope, op, package, node->getLoc(), nameLoc);
  llvm::SMLoc declNameLoc =
      getPropertyLoc(session, op, "declNameLoc", node->getLoc());
  return importDeclFromModule(scope, package,
                              getStringProperty(op, "moduleName"), declName,
                              getStringProperty(op, "importName"),
                              node->getLoc(), declNameLoc, nameLoc, lookupFlag);
}

bool DeclResolver::performPendingImport(
    DeclNode *scope, const DeclNode::WildcardImport &import) {
  return importAllFromModule(scope, import.module, import.flag, import.loc);
}

bool DeclResolver::processPendingWildcardImports(DeclNode *scope) {
  while (!scope->getWildcardImports().empty())
    if (!performPendingImport(scope, scope->removeWildcardImport(0)))
      return false;
  return true;
}

//===----------------------------------------------------------------------===//
// Package bodies
//===----------------------------------------------------------------------===//

bool DeclResolver::resolvePackageBody(DeclNode *package) {
  package->setLevel(DeclNode::Complete);
  mlir::Operation *op = package->getOp();
  std::optional<std::string> dir = session.getModulePath(package);
  if (dir) {
    BuildInputRecorder::notePathProbed(*dir);
    BuildInputRecorder::noteDirectoryListed(*dir);
  }
  if (!dir || !llvm::sys::fs::is_directory(*dir)) {
    session.emitError(op->getLoc(), "unable to locate package directory");
    return false;
  }

  // A sub-directory that is this package or one that encloses it (through a
  // link) would nest packages without end: it is no sub-package.
  llvm::SmallVector<std::string, 4> enclosing;
  for (DeclNode *scope = package; scope; scope = scope->getParent()) {
    if (!isOpNamed(scope->getOp(), "lit.package"))
      continue;
    llvm::SmallString<256> real;
    if (std::optional<std::string> path = session.getModulePath(scope))
      if (!llvm::sys::fs::real_path(*path, real))
        enclosing.push_back(std::string(real));
  }
  llvm::SmallVector<std::string, 8> names;
  std::error_code error;
  for (llvm::sys::fs::directory_iterator it(*dir, error), end;
       !error && it != end; it.increment(error)) {
    llvm::StringRef path = it->path();
    if (llvm::sys::path::extension(path) == ".zelk") {
      names.push_back(llvm::sys::path::stem(path).str());
      continue;
    }
    if (!isPackageDirectory(path))
      continue;
    llvm::SmallString<256> real;
    if (!llvm::sys::fs::real_path(path, real) &&
        llvm::is_contained(enclosing, std::string(real)))
      continue;
    names.push_back(llvm::sys::path::stem(path).str());
  }
  llvm::sort(names);

  mlir::MLIRContext *context = session.getContext();
  mlir::OpBuilder builder(context);
  builder.setInsertionPointToEnd(&op->getRegion(0).front());
  mlir::Location loc = op->getLoc();
  for (const std::string &name : names) {
    mlir::StringAttr nameAttr = mlir::StringAttr::get(context, name);
    mlir::Operation *import = createUnresolvedImport(
        builder, loc, mlir::StringAttr::get(context, "." + name), nameAttr,
        std::nullopt, {}, std::nullopt);
    createDecl(import, package->getLoc(), nameAttr, package, -1, LexerState(),
               LexerState());
  }
  mlir::StringAttr init = mlir::StringAttr::get(context, ".__init__");
  createUnresolvedWildcardImport(builder, loc, init, /*fullImport=*/true);
  package->addWildcardImport(init, /*flag=*/true, package->getLoc());

  LookupResult result = session.lookupNameInScope(
      "__init__", package->getLoc(), package, /*walkOuterScopes=*/false,
      /*resolveAllFound=*/true);
  if (result.found() && !result.decls.empty() &&
      !resolveDecl(result.decls.front(), DeclNode::Complete,
                   package->getLoc()))
    return false;
  return true;
}
