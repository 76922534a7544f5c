//===- ModuleImport.cpp - Modules known to a session and scope lookup -----===//
//
// An import names a module; the session finds it on the import path,
// creates its container op and declaration once, and answers every later
// import of the same name with the same entry. A module is only parsed when
// its declaration is resolved, so import cycles meet an existing entry. An
// import that fails is reported once under the full name that failed, and
// its placeholder stands for that name only.
//
// Scope lookups walk a chain of declarations, performing the wildcard
// imports and import placeholders they meet.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserSession.h"

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/parse/Lexer.h"
#include "ZADO/frontend/modules/ModuleImporter.h"
#include "ZADO/frontend/modules/ModuleSearch.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/modules/ReferencedDeclLoader.h"
#include "ZADO/support/cache/BuildInputs.h"
#include "ZADO/support/packages/PackageFiles.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "llvm/Support/FileSystem.h"
#include "llvm/Support/Path.h"
#include "llvm/Support/SourceMgr.h"

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Module entries and the shared state
//===----------------------------------------------------------------------===//

ModuleEntry::~ModuleEntry() = default;

ModuleEntry *ModuleEntry::addChild(mlir::StringAttr name,
                                   std::unique_ptr<ModuleEntry> entry) {
  ModuleEntry *child = entry.get();
  children.push_back(std::move(entry));
  if (name)
    childrenByName[name] = child;
  return child;
}

SharedParseState::SharedParseState(ParserSession &session)
    : parserConfig(session.getContext(), /*verifyAfterParse=*/false),
      paramEvaluator(session, symbolTables) {}

SharedParseState::~SharedParseState() {
  // The scratch block's placeholder arguments are not used by anything that
  // outlives the session.
  scratchBlock.dropAllUses();
}

DeclNode *ParserSession::getRootDecl() const { return shared->rootDecl; }
mlir::Block &ParserSession::getScratchBlock() { return shared->scratchBlock; }
mlir::SymbolTableCollection &ParserSession::getSymbolTables() {
  return shared->symbolTables;
}
mlir::Type ParserSession::getTypeCheckErrorType() const {
  return shared->typeCheckErrorType;
}
mlir::Type ParserSession::getNoneType() const { return shared->noneType; }
mlir::Attribute ParserSession::getNoneAttr() const { return shared->noneAttr; }
DeclParamEvalContext *ParserSession::getParamEvaluator() {
  return &shared->paramEvaluator;
}
ParamBinder ParserSession::makeParamBinder() {
  ParamBinder binder;
  binder.setEvaluator(getParamEvaluator());
  return binder;
}
ParamBinder
ParserSession::makeParamBinder(llvm::ArrayRef<ParamDeclAttr> decls,
                               llvm::ArrayRef<mlir::TypedAttr> values) {
  ParamBinder binder = ParamBinder::init(decls, values);
  binder.setEvaluator(getParamEvaluator());
  return binder;
}
llvm::ArrayRef<std::string> ParserSession::getImportPaths() const {
  return shared->importPaths;
}
llvm::ArrayRef<std::string> ParserSession::getLoadedFiles() const {
  return shared->loadedFiles;
}

ModuleEntry *ParserSession::getModuleEntry(DeclNode *decl) {
  return shared->entryByDecl.lookup(decl);
}

std::optional<std::string> ParserSession::getModulePath(DeclNode *decl) {
  if (ModuleEntry *entry = getModuleEntry(decl))
    return entry->path;
  return std::nullopt;
}

//===----------------------------------------------------------------------===//
// Symbols and declarations
//===----------------------------------------------------------------------===//

mlir::Operation *ParserSession::insertSymbolUnique(mlir::Operation *op) {
  // Symbol tables hold the direct children of their op.
  mlir::Operation *tableOp = op->getParentOp();
  if (!tableOp || !tableOp->hasTrait<mlir::OpTrait::SymbolTable>())
    return nullptr;
  mlir::SymbolTable &table = shared->symbolTables.getSymbolTable(tableOp);
  auto name = op->getAttrOfType<mlir::StringAttr>(
      mlir::SymbolTable::getSymbolAttrName());
  mlir::Operation *previous = table.lookup(name);
  if (!previous || previous == op)
    previous = nullptr;
  if (previous) {
    unsigned &counter = shared->uniqueNameCounters[{tableOp, name}];
    mlir::StringAttr fresh;
    do {
      fresh = mlir::StringAttr::get(context, name.getValue() + "_" +
                                                 llvm::Twine(counter++));
    } while (table.lookup(fresh));
    mlir::SymbolTable::setSymbolName(op, fresh);
  }
  // The table inserts where it likes; the op goes back to its place.
  mlir::Block *block = op->getBlock();
  mlir::Operation *next = op->getNextNode();
  table.insert(op);
  if (next)
    op->moveBefore(next);
  else
    op->moveBefore(block, block->end());
  return previous;
}

mlir::Operation *ParserSession::lookupSymbolIn(DeclNode *scope,
                                               mlir::StringAttr name) {
  mlir::Operation *op = scope->getOp();
  if (!op || !op->hasTrait<mlir::OpTrait::SymbolTable>())
    return nullptr;
  return shared->symbolTables.getSymbolTable(op).lookup(name);
}

void ParserSession::forgetErasedOp(mlir::Operation *op) {
  shared->symbolRefCache.erase(op);
  shared->sourceNames.erase(op);
  if (llvm::isa<mlir::SymbolOpInterface>(op) &&
      op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    if (mlir::Operation *tableOp =
            mlir::SymbolTable::getNearestSymbolTable(op->getParentOp()))
      shared->symbolTables.getSymbolTable(tableOp).remove(op);
}

void ParserSession::eraseDecl(DeclNode *decl) {
  mlir::Operation *op = decl->getOp();
  if (!op)
    return;
  forgetErasedOp(op);
  op->erase();
  decl->setOp(nullptr);
}

void ParserSession::setAttachedDecls(DeclNode *decl,
                                     llvm::ArrayRef<DeclNode *> attached) {
  if (attached.empty())
    return;
  shared->attachedDecls[decl].assign(attached.begin(), attached.end());
}

llvm::ArrayRef<DeclNode *> ParserSession::getAttachedDecls(DeclNode *decl) {
  auto it = shared->attachedDecls.find(decl);
  if (it == shared->attachedDecls.end())
    return {};
  return it->second;
}

bool ParserSession::scopeHasMember(DeclNode *scope, llvm::StringRef name,
                                   llvm::SMLoc loc) {
  return lookupNameInScope(name, loc, scope, /*walkOuterScopes=*/false,
                           /*resolveAllFound=*/true)
      .found();
}

//===----------------------------------------------------------------------===//
// The root scope
//===----------------------------------------------------------------------===//

void ParserSession::initRootModule(DeclNode *root) {
  shared->rootDecl = root;
  if (shared->rootEntry)
    shared->entryByDecl.erase(shared->rootEntry->decl);
  shared->rootEntry = std::make_unique<ModuleEntry>(root, "");
  shared->entryByDecl[root] = shared->rootEntry.get();
  shared->entryByOp[nullptr] = shared->rootEntry.get();

  DeclNode *builtins = declResolver->createResolvedDecl(
      root->getOp(), {}, {}, root->getLoc(), nullptr);
  registerMagicTypes(builtins);
  for (const auto &[name, list] : builtins->getMembers())
    for (DeclNode *member : list)
      root->appendMember(name, member);
  root->setLevel(DeclNode::Complete);
}

//===----------------------------------------------------------------------===//
// Finding and creating modules
//===----------------------------------------------------------------------===//


/// \p position moved by \p offset characters; null stays null.
static llvm::SMLoc advance(llvm::SMLoc position, size_t offset) {
  if (!position.isValid())
    return position;
  return llvm::SMLoc::getFromPointer(position.getPointer() + offset);
}

static std::string qualify(const ModuleEntry *parent, llvm::StringRef name) {
  if (parent->qualifiedName.empty())
    return name.str();
  return (parent->qualifiedName + "." + name).str();
}

static bool isPackage(DeclNode *decl) {
  return isOpNamed(decl->getOp(), "lit.package");
}

/// Whether the child \p entry of the root, found under \p name, is a
/// precompiled package renamed after it was made, found under the name it
/// was made with (children of the root are qualified by their bare names).
static bool isMadeAsAlias(ModuleEntry *entry, llvm::StringRef name) {
  return entry->reader && entry->qualifiedName != name;
}

ModuleEntry *ModuleImporter::importModule(llvm::StringRef name,
                                          DeclNode *scope,
                                          llvm::SMLoc importLoc) {
  importingScope = scope;
  // The generated wrapper modules carry dots in their one-component names.
  if (name.contains('.') && !name.contains(" wrapper"))
    return importDottedModule(name, scope, importLoc);
  return resolveModule(name, state.rootDecl, importLoc, importLoc);
}

ModuleEntry *ModuleImporter::importDottedModule(llvm::StringRef name,
                                                DeclNode *scope,
                                                llvm::SMLoc importLoc) {
  if (name.starts_with("."))
    return importRelative(name, scope, importLoc);
  // A module found under a dotted name is found by it again as long as the
  // packages on the way stay valid packages: every step finds the entry it
  // found before under its name first, and only a step that meets an
  // invalid package or no package stops the walk there.
  if (auto known = state.dottedImports.find(name);
      known != state.dottedImports.end() &&
      llvm::all_of(known->second.packages, [](ModuleEntry *package) {
        return !package->decl->isInvalid() && isPackage(package->decl);
      }))
    return known->second.module;
  auto [head, rest] = name.split('.');
  ModuleEntry *base = resolveModule(head, state.rootDecl, importLoc, importLoc);
  llvm::SmallVector<ModuleEntry *, 2> packages;
  ModuleEntry *module =
      resolveComponents(rest, base, importLoc,
                        advance(importLoc, head.size() + 1), &packages);
  // Failures are not kept: each import of one goes the whole way. Nor is
  // what a renamed package's own code reaches under the name it was made
  // with: that name is not the package's for anyone else.
  if (!module->decl->isInvalid() && !isMadeAsAlias(base, head))
    state.dottedImports[name] = {module, std::move(packages)};
  return module;
}

ModuleEntry *ModuleImporter::importRelative(llvm::StringRef name,
                                            DeclNode *scope,
                                            llvm::SMLoc importLoc) {
  // Relative failures are remembered per importing module.
  DeclNode *module = scope;
  while (module && !state.entryByDecl.count(module))
    module = module->getParent();
  std::string keyBase =
      (module ? state.entryByDecl.lookup(module)->qualifiedName : "") + ":";

  llvm::StringRef rest = name.drop_front();
  llvm::SMLoc diagLoc = advance(importLoc, 1);
  DeclNode *package = scope;
  while (package && !isPackage(package))
    package = package->getParent();
  if (!package)
    return recordImportFailure(diagLoc, keyBase + name.str(),
                               "cannot import relative to a top-level "
                               "package");
  while (rest.starts_with(".")) {
    rest = rest.drop_front();
    DeclNode *parent = package->getParent();
    if (!parent || !isPackage(parent))
      return recordImportFailure(diagLoc, keyBase + name.str(),
                                 "attempted relative import with no known "
                                 "parent package");
    package = parent;
  }
  ModuleEntry *base = state.entryByDecl.lookup(package);
  if (rest.empty())
    return base;
  return resolveComponents(rest, base, importLoc,
                           advance(importLoc, name.size() - rest.size()));
}

ModuleEntry *ModuleImporter::resolveComponents(
    llvm::StringRef rest, ModuleEntry *base, llvm::SMLoc importLoc,
    llvm::SMLoc restLoc, llvm::SmallVectorImpl<ModuleEntry *> *packages) {
  llvm::SmallVector<llvm::StringRef> components;
  rest.split(components, '.');
  llvm::StringRef last = components.pop_back_val();
  for (llvm::StringRef component : components) {
    llvm::SMLoc componentLoc =
        advance(restLoc, component.data() - rest.data());
    ModuleEntry *entry =
        resolveModule(component, base->decl, importLoc, componentLoc);
    // A component that failed was reported by the step that found it.
    if (entry->decl->isInvalid())
      return entry;
    if (!isPackage(entry->decl))
      return recordImportFailure(componentLoc, qualify(base, rest),
                                 "'" + component +
                                     "' does not refer to a nested package");
    if (packages)
      packages->push_back(entry);
    base = entry;
  }
  return resolveModule(last, base->decl, importLoc,
                       advance(restLoc, last.data() - rest.data()));
}

ModuleEntry *ModuleImporter::refuseMadeAsName(ModuleEntry *entry,
                                              mlir::StringAttr key,
                                              ModuleEntry *parentEntry,
                                              llvm::SMLoc importLoc,
                                              llvm::SMLoc diagLoc) {
  // A precompiled package renamed after it was made answers to the name it
  // was made with for its own code only. Anything else naming that name
  // while another module has it would silently get the renamed package.
  if (parentEntry->decl != state.rootDecl ||
      !isMadeAsAlias(entry, key.getValue()) ||
      session.resolvingPackage == entry)
    return nullptr;
  for (DeclNode *scope = importingScope; scope; scope = scope->getParent())
    if (state.entryByDecl.lookup(scope) == entry)
      return nullptr;
  if (!findModulePath(key, parentEntry, importLoc))
    return nullptr;
  return recordImportFailure(
      diagLoc, key.getValue(),
      "'" + key.getValue() + "' is the name the precompiled package '" +
          entry->qualifiedName + "' was made with, and another module has " +
          "it here; precompile '" + entry->qualifiedName +
          "' again under its own name");
}

ModuleEntry *ModuleImporter::resolveModule(llvm::StringRef name,
                                           DeclNode *parent,
                                           llvm::SMLoc importLoc,
                                           llvm::SMLoc diagLoc) {
  ModuleEntry *parentEntry = state.entryByDecl.lookup(parent);
  mlir::StringAttr key = mlir::StringAttr::get(session.getContext(), name);
  if (ModuleEntry *entry = parentEntry->childrenByName.lookup(key)) {
    if (ModuleEntry *refused =
            refuseMadeAsName(entry, key, parentEntry, importLoc, diagLoc))
      return refused;
    return entry;
  }
  std::string fullName = qualify(parentEntry, name);
  if (ModuleEntry *failed = state.failedImports.lookup(fullName))
    return failed;
  // Nothing is found inside a module whose own import failed.
  if (parent->isInvalid())
    return quietFailure(fullName);

  if (!resolver.resolveDecl(parent, DeclNode::Complete, importLoc))
    return recordImportFailure(diagLoc, fullName,
                               "failed to resolve parent package body");
  // A package's body may have registered the child meanwhile.
  if (ModuleEntry *entry = parentEntry->childrenByName.lookup(key))
    return entry;

  std::optional<std::string> path = findModulePath(name, parentEntry,
                                                   importLoc);
  if (!path)
    return recordImportFailure(diagLoc, fullName,
                               "unable to locate module '" + name + "'");
  BuildInputRecorder::notePathProbed(*path);
  if (llvm::sys::fs::is_directory(*path))
    return createPackageDirModule(
        key, *path, parentEntry,
        session.getFileLoc(getPackageInitPath(*path), 1, 1));
  llvm::StringRef file = *path;
  if (file.ends_with(".zelkc") || file.ends_with(".zelkpkg"))
    return loadPackageFile(importLoc, key, file, parentEntry);
  // The file being compiled, reached again through a package (an import
  // cycle back to it): the same module, known under this name as well.
  for (auto [bufferId, entry] : state.bufferModules) {
    llvm::StringRef identifier =
        session.sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier();
    if (llvm::sys::fs::equivalent(identifier, file)) {
      parentEntry->childrenByName[key] = entry;
      return entry;
    }
  }

  unsigned bufferId = state.openedSources.lookup(file);
  if (!bufferId) {
    // The import's own position may lie in this very file, opened earlier
    // to give a position (a package stands at line 1 of its __init__.zelk):
    // a file does not include itself, so its buffer then gets no include
    // position, and its diagnostics no include chain naming the file.
    llvm::SMLoc includeLoc = importLoc;
    if (unsigned own = importLoc.isValid()
                           ? session.sourceMgr.FindBufferContainingLoc(importLoc)
                           : 0) {
      llvm::StringRef identifier =
          session.sourceMgr.getMemoryBuffer(own)->getBufferIdentifier();
      if (llvm::sys::path::filename(identifier) ==
              llvm::sys::path::filename(file) &&
          llvm::sys::fs::equivalent(identifier, file))
        includeLoc = llvm::SMLoc();
    }
    std::string includedPath;
    bufferId = session.sourceMgr.AddIncludeFile(file.str(), includeLoc,
                                                includedPath);
    if (!bufferId)
      return recordImportFailure(diagLoc, fullName,
                                 "unable to resolve imported module '" +
                                     file + "'");
    state.loadedFiles.push_back(includedPath);
    state.openedSources.try_emplace(file, bufferId);
  }
  llvm::StringRef identifier =
      session.sourceMgr.getMemoryBuffer(bufferId)->getBufferIdentifier();
  return session.createSourceModule(key, bufferId, parentEntry,
                                    session.getFileLoc(identifier, 1, 1));
}

std::optional<std::string>
ModuleImporter::findModulePath(llvm::StringRef name, ModuleEntry *parent,
                               llvm::SMLoc importLoc) {
  bool ignorePrecompiled = session.ignoresPrecompiledModules();
  if (parent->decl != state.rootDecl) {
    if (!parent->path)
      return std::nullopt;
    return findModuleInDirectory(name, *parent->path, ignorePrecompiled);
  }
  llvm::StringRef importingFile;
  if (unsigned id = importLoc.isValid()
                        ? session.sourceMgr.FindBufferContainingLoc(importLoc)
                        : 0)
    importingFile = session.sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
  std::optional<std::string> found;
  forEachModuleSearchDir(
      state.importPaths, importingFile, session.sourceMgr.getIncludeDirs(),
      [&](llvm::StringRef dir) {
        // A package given as a search directory is not searched itself.
        if (isPackageDirectory(dir))
          return true;
        found = findModuleInDirectory(name, dir, ignorePrecompiled);
        return !found;
      });
  return found;
}

ModuleEntry *ModuleImporter::newFailure(llvm::StringRef key, llvm::SMLoc loc) {
  DeclNode *placeholder =
      resolver.createPoisonedDecl(key, loc, state.rootDecl);
  ModuleEntry *entry = state.rootEntry->addChild(
      {}, std::make_unique<ModuleEntry>(placeholder, key.str()));
  state.failedImports[key] = entry;
  state.entryByDecl[placeholder] = entry;
  return entry;
}

ModuleEntry *ModuleImporter::quietFailure(llvm::StringRef key) {
  if (ModuleEntry *failed = state.failedImports.lookup(key))
    return failed;
  return newFailure(key, llvm::SMLoc());
}

ModuleEntry *ModuleImporter::recordImportFailure(llvm::SMLoc diagLoc,
                                                 llvm::StringRef key,
                                                 const llvm::Twine &message) {
  if (ModuleEntry *failed = state.failedImports.lookup(key))
    return failed;
  session.emitError(diagLoc, message);
  return newFailure(key, diagLoc);
}

ModuleEntry *ModuleImporter::createPackageDirModule(mlir::StringAttr key,
                                                    llvm::StringRef dir,
                                                    ModuleEntry *parent,
                                                    mlir::Location loc) {
  mlir::Operation *parentOp = parent->decl->getOp();
  mlir::OpBuilder builder(session.getContext());
  builder.setInsertionPointToEnd(&parentOp->getRegion(0).front());
  mlir::Operation *op = createPackage(builder, loc, key.getValue());
  DeclNode *decl =
      resolver.createChildDecl(op, session.getSMLoc(loc), parent->decl);
  resolver.registerSymbol(decl);
  ModuleEntry *entry = parent->addChild(
      key, std::make_unique<ModuleEntry>(decl, qualify(parent, key.getValue()),
                                         dir.str()));
  state.entryByDecl[decl] = entry;
  state.entryByOp[op] = entry;
  return entry;
}

ModuleEntry *ParserSession::createSourceModule(mlir::StringAttr key,
                                               unsigned bufferId,
                                               ModuleEntry *parent,
                                               mlir::Location loc) {
  mlir::Operation *parentOp = parent->decl->getOp();
  mlir::OpBuilder builder(context);
  builder.setInsertionPointToEnd(&parentOp->getRegion(0).front());
  mlir::Operation *op = createFileModule(builder, loc, key.getValue());

  // The module's text is the whole buffer, up to just past its end.
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(bufferId);
  Lexer lexer(*this, buffer);
  LexerState end = lexer.getState();
  end.curPtr = buffer.getBufferEnd() + 1;
  DeclNode *decl = declResolver->createChildDecl(
      op, lexer.curToken.getLoc(), parent->decl, lexer.getState(),
      llvm::SMLoc::getFromPointer(end.curPtr));
  declResolver->registerSymbol(decl);
  ModuleEntry *entry = parent->addChild(
      key, std::make_unique<ModuleEntry>(decl, qualify(parent, key.getValue()),
                                         buffer.getBufferIdentifier().str()));
  shared->entryByDecl[decl] = entry;
  if (preludeEnabled)
    addImplicitStdImports(decl);
  return entry;
}

ModuleEntry *ParserSession::importModule(llvm::StringRef name, DeclNode *scope,
                                         llvm::SMLoc importLoc) {
  return ModuleImporter(*this).importModule(name, scope, importLoc);
}

DeclNode *ParserSession::importModuleFrom(llvm::StringRef name,
                                          mlir::Operation *moduleOp,
                                          llvm::SMLoc importLoc) {
  ModuleEntry *from = shared->entryByOp.lookup(moduleOp);
  if (!from)
    from = shared->rootEntry.get();
  return importModule(name, from->decl, importLoc)->decl;
}

DeclNode *ParserSession::createModuleForBuffer(llvm::StringRef name,
                                               unsigned bufferId) {
  const llvm::MemoryBuffer &buffer = *sourceMgr.getMemoryBuffer(bufferId);
  ModuleEntry *entry =
      createSourceModule(mlir::StringAttr::get(context, name), bufferId,
                         shared->rootEntry.get(),
                         getFileLoc(buffer.getBufferIdentifier(), 1, 1));
  shared->bufferModules.push_back({bufferId, entry});
  return entry->decl;
}

DeclNode *ParserSession::createPackageModule(llvm::StringRef dir,
                                             llvm::StringRef name) {
  return ModuleImporter(*this)
      .createPackageDirModule(mlir::StringAttr::get(context, name), dir,
                              shared->rootEntry.get(),
                              getFileLoc(getPackageInitPath(dir), 1, 1))
      ->decl;
}

DeclNode *ParserSession::loadPackageFileNamed(llvm::StringRef file,
                                              llvm::StringRef name) {
  return ModuleImporter(*this)
      .loadPackageFile(llvm::SMLoc(), mlir::StringAttr::get(context, name),
                       file, shared->rootEntry.get())
      ->decl;
}

//===----------------------------------------------------------------------===//
// Scope lookups
//===----------------------------------------------------------------------===//

llvm::ArrayRef<DeclNode *>
ParserSession::lookupMemberWithPendingImports(mlir::StringAttr name,
                                              DeclNode *scope) {
  llvm::ArrayRef<DeclNode *> found = scope->lookupMember(name);
  if (!found.empty())
    return found;
  bool isPrivate = name.getValue().starts_with("_");
  // Each import leaves the list before it runs: performing it may look
  // names up in this scope again.
  for (size_t i = 0; i < scope->getWildcardImports().size();) {
    if (isPrivate && !scope->getWildcardImports()[i].flag) {
      ++i;
      continue;
    }
    DeclNode::WildcardImport import = scope->removeWildcardImport(i);
    ++performedScopeImports;
    if (!declResolver->performPendingImport(scope, import))
      continue;
    found = scope->lookupMember(name);
    if (!found.empty())
      return found;
  }
  return {};
}

static bool holdsComptimeValue(DeclNode *decl) {
  return !decl->getOp() && decl->getValue();
}

/// One walk of the scope chain, without resolving anything found.
static LookupResult walkScopes(ParserSession &session, mlir::StringAttr name,
                               DeclNode *scope, bool walkOuterScopes) {
  LookupResult result;
  if (!walkOuterScopes) {
    llvm::ArrayRef<DeclNode *> found =
        session.lookupMemberWithPendingImports(name, scope);
    if (!found.empty()) {
      result.kind = LookupResult::Found;
      result.decls.assign(found.begin(), found.end());
    }
    return result;
  }
  llvm::ArrayRef<DeclNode *> memberHit;
  for (DeclNode *current = scope; current; current = current->getParent()) {
    llvm::ArrayRef<DeclNode *> found =
        session.lookupMemberWithPendingImports(name, current);
    if (found.empty())
      continue;
    DeclContext context = current->getContext();
    bool typeScope =
        context == DeclContext::Struct || context == DeclContext::Trait;
    // Members of enclosing types are not visible unqualified, except the
    // compile-time values (parameters) they bind.
    if (!typeScope || !current->getOp() || holdsComptimeValue(found.front())) {
      result.kind = LookupResult::Found;
      result.decls.assign(found.begin(), found.end());
      return result;
    }
    if (memberHit.empty())
      memberHit = found;
  }
  result.decls.assign(memberHit.begin(), memberHit.end());
  return result;
}

static bool isUnresolvedImport(DeclNode *decl) {
  return isOpNamed(decl->getOp(), "lit.unresolved_import");
}

LookupResult ParserSession::lookupNameInScope(llvm::StringRef name,
                                              llvm::SMLoc useLoc,
                                              DeclNode *scope,
                                              bool walkOuterScopes,
                                              bool resolveAllFound) {
  // Copied out of the table: a lookup made while this one resolves what it
  // found adds names to it.
  mlir::StringAttr &known = shared->lookupNames[name];
  if (!known)
    known = mlir::StringAttr::get(context, name);
  mlir::StringAttr key = known;
  return lookupNameInScope(key, useLoc, scope, walkOuterScopes,
                           resolveAllFound);
}

LookupResult ParserSession::lookupNameInScope(mlir::StringAttr key,
                                              llvm::SMLoc useLoc,
                                              DeclNode *scope,
                                              bool walkOuterScopes,
                                              bool resolveAllFound) {
  // Member tables are keyed by the plain string attribute; one carrying a
  // type is another attribute and would find nothing.
  if (!llvm::isa<mlir::NoneType>(key.getType()))
    return lookupNameInScope(key.getValue(), useLoc, scope, walkOuterScopes,
                             resolveAllFound);
  DeclNode *previousFirst = nullptr;
  while (true) {
    LookupResult failed;
    failed.kind = LookupResult::Failed;
    if (!declResolver->resolveDecl(scope, DeclNode::Complete, useLoc))
      return failed;
    unsigned importsBefore = performedScopeImports;
    LookupResult result = walkScopes(*this, key, scope, walkOuterScopes);
    if (!result.found())
      return result;
    DeclNode *first = result.decls.front();
    bool wasPlaceholder = isUnresolvedImport(first);
    bool resolvedAny = false;
    for (DeclNode *decl : result.decls) {
      if (!resolveAllFound && !isUnresolvedImport(decl))
        continue;
      // resolveDecl does nothing for a declaration already this far.
      resolvedAny |= decl->getLevel() < DeclNode::SignatureResolved;
      if (!declResolver->resolveDecl(decl, DeclNode::SignatureResolved, useLoc))
        return failed;
    }
    // A walk that performed no import only read the member tables; when
    // nothing was resolved after it either, a second walk reads the same
    // tables and finds the same declarations.
    if (!resolvedAny && importsBefore == performedScopeImports)
      return result;
    // Resolving a placeholder replaces it in the member tables.
    LookupResult again = walkScopes(*this, key, scope, walkOuterScopes);
    // An import of an import: look again, as long as that makes progress.
    if (!wasPlaceholder || !again.found() || again.decls.front() == first ||
        again.decls.front() == previousFirst)
      return again;
    previousFirst = first;
  }
}

mlir::StringAttr
ParserSession::getExtensionListName(mlir::StringAttr typeName) {
  mlir::StringAttr &name = extensionListNames[typeName];
  if (!name)
    name = mlir::StringAttr::get(context, "extension:" + typeName.getValue());
  return name;
}

LookupResult ParserSession::lookupNameInAllScopes(mlir::StringAttr key,
                                                  DeclNode *scope,
                                                  bool placeholderFlag) {
  bool isPrivate = key.getValue().starts_with("_");
  auto collect = [&] {
    LookupResult result;
    llvm::SmallVector<DeclNode *, 4> members;
    for (DeclNode *current = scope; current; current = current->getParent()) {
      for (size_t i = 0; i < current->getWildcardImports().size();) {
        if (isPrivate && !current->getWildcardImports()[i].flag) {
          ++i;
          continue;
        }
        (void)declResolver->performPendingImport(
            current, current->removeWildcardImport(i));
      }
      llvm::ArrayRef<DeclNode *> found = current->lookupMember(key);
      if (found.empty())
        continue;
      if (current->getContext() == DeclContext::Struct &&
          !holdsComptimeValue(found.front()))
        members.append(found.begin(), found.end());
      else
        result.decls.append(found.begin(), found.end());
    }
    if (!result.decls.empty())
      result.kind = LookupResult::Found;
    else
      result.decls = std::move(members);
    return result;
  };
  LookupResult result = collect();
  while (result.found()) {
    bool resolvedAny = false;
    for (DeclNode *decl : result.decls) {
      if (!isUnresolvedImport(decl) ||
          decl->getLevel() != DeclNode::Unresolved)
        continue;
      resolvedAny = true;
      if (!declResolver->resolveImportPlaceholder(decl, placeholderFlag)) {
        LookupResult failed;
        failed.kind = LookupResult::Failed;
        return failed;
      }
      decl->setLevel(DeclNode::Complete);
    }
    if (!resolvedAny)
      break;
    result = collect();
  }
  return result;
}

//===----------------------------------------------------------------------===//
// Builtin names
//===----------------------------------------------------------------------===//

void ParserSession::registerMagicTypes(DeclNode *scope) {
  shared->noneType = NoneType::get(context);
  shared->noneAttr = NoneAttr::get(context);
  // Source reaches inline MLIR through these names; each stands for its
  // magic type, and member access on it reads MLIR syntax.
  mlir::Type typeOfTypes = NonStructTypeType::get(context);
  std::pair<llvm::StringRef, mlir::Type> magicNames[] = {
      {"__mlir_attr", LIT::MagicMLIRAttrType::get(context)},
      {"__mlir_deferred_attr", LIT::MagicMLIRDeferredAttrType::get(context)},
      {"__mlir_deferred_type", LIT::MagicMLIRDeferredTypeType::get(context)},
      {"__mlir_op", LIT::MagicMLIROpType::get(context)},
      {"__mlir_type", LIT::MagicMLIRTypeType::get(context)},
  };
  for (auto [name, type] : magicNames)
    declResolver->createNamedResolvedDecl(
        nullptr, TypeParamAttr::get(type, typeOfTypes), name, scope->getLoc(),
        scope);
}
