//===- PackageLoading.cpp - Precompiled modules in a session --------------===//
//
// A precompiled file holds a package as MLIR bytecode. It is read lazily:
// the package op is grafted into the importing parent, the function thunks
// it carries go into the root module once per session, and everything else
// stays in the reader until a declaration that needs it is resolved. After
// the parse, what nothing resolved is dropped unread.
//
// A file that cannot be used is one diagnostic, and leaves nothing behind:
// it is read into a block of its own and only grafted once everything that
// has to be read at import has been read.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserSession.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/closures/FunctionThunks.h"
#include "ZADO/frontend/modules/ModuleImporter.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/modules/ReferencedDeclLoader.h"
#include "ZADO/frontend/session/ParseEntry.h"
#include "ZADO/interpreter/DialectRegistry.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/support/packages/PrecompiledFile.h"

#include "mlir/Bytecode/BytecodeReader.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Parser/Parser.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SaveAndRestore.h"
#include "llvm/Support/SourceMgr.h"

using namespace V;
using namespace V::ZADO;

static bool neverMaterialize(mlir::Operation *) { return false; }
static bool alwaysMaterialize(mlir::Operation *) { return true; }

namespace {
/// What a load has read so far; dropped unless the load is committed.
struct StagedLoad {
  ~StagedLoad() {
    if (!staging)
      return;
    // The reader forgets (and erases) what it holds lazily before the rest
    // of what was read goes. A reader whose read failed holds nothing.
    if (reader && read)
      (void)reader->finalize(neverMaterialize);
    reader.reset();
    staging->clear();
  }

  std::unique_ptr<mlir::BytecodeReader> reader;
  bool read = false;
  std::unique_ptr<mlir::Block> staging = std::make_unique<mlir::Block>();
};
} // namespace

/// Whether \p reader still holds \p op lazily. It defers only the regions
/// of operations that have some: one without regions (most of a body) is
/// never held, and the reader's table is not searched for it.
static bool isHeldLazily(mlir::BytecodeReader &reader, mlir::Operation *op) {
  return op->getNumRegions() != 0 && reader.isMaterializable(op);
}

/// Materialises \p op when the reader still holds it lazily.
static mlir::LogicalResult materializeIfLazy(mlir::BytecodeReader &reader,
                                             mlir::Operation *op,
                                             bool nested = false) {
  if (!isHeldLazily(reader, op))
    return mlir::success();
  // The reader keeps the callback: it must name a function, not a
  // temporary.
  if (nested)
    return reader.materialize(op, alwaysMaterialize);
  return reader.materialize(op, neverMaterialize);
}

/// Reports nothing while it lives and keeps the text of the first error in
/// \p reason.
struct FirstErrorCapture : mlir::ScopedDiagnosticHandler {
  FirstErrorCapture(mlir::MLIRContext *context,
                    std::optional<std::string> &reason)
      : mlir::ScopedDiagnosticHandler(
            context, [&reason](mlir::Diagnostic &diagnostic) {
              if (!reason &&
                  diagnostic.getSeverity() == mlir::DiagnosticSeverity::Error)
                reason = diagnostic.str();
              return mlir::success();
            }) {}
};

/// Checks the invariants of \p op and of every op inside it that \p reader
/// has read (one it still holds lazily has no body yet: it is checked once
/// it is read), without reporting: the first error's text, or nothing.
static std::optional<std::string> verifyRead(mlir::BytecodeReader &reader,
                                             mlir::Operation *op) {
  std::optional<std::string> reason;
  FirstErrorCapture capture(op->getContext(), reason);
  bool failed = false;
  op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
    // An op still held lazily has no body yet, but its own attributes are
    // read and used before it is: those are checked now.
    if (nested != op && isHeldLazily(reader, nested)) {
      if (std::optional<mlir::RegisteredOperationName> name =
              nested->getRegisteredInfo()) {
        // Its discardable and inherent attributes, as getAttrDictionary
        // would give them, without uniquing a dictionary of them (and one
        // of its properties) for each declaration read.
        llvm::SmallVector<mlir::NamedAttribute, 16> ordered;
        V::getOrderedAttributes(nested, ordered);
        mlir::NamedAttrList attributes(ordered);
        if (mlir::failed(name->verifyInherentAttrs(
                attributes, [&] { return nested->emitOpError(); }))) {
          failed = true;
          return mlir::WalkResult::interrupt();
        }
      }
      return mlir::WalkResult::skip();
    }
    if (mlir::failed(mlir::verify(nested, /*verifyRecursively=*/false))) {
      failed = true;
      return mlir::WalkResult::interrupt();
    }
    return mlir::WalkResult::advance();
  });
  if (!failed)
    return std::nullopt;
  return reason ? *reason : std::string("it does not verify");
}

/// Reads \p op when the reader still holds it (everything inside it with
/// \p nested), then, with \p verify, checks what was read: nothing read from
/// a file reaches the compiler unverified, unless its writer verified it
/// whole before writing it. The reader's or the verifier's first error when
/// either fails, which the caller reports in place of the reader's own.
static std::optional<std::string>
readVerified(mlir::BytecodeReader &reader, mlir::Operation *op, bool nested,
             bool verify,
             llvm::function_ref<void(mlir::Operation *)> beforeVerify) {
  std::optional<std::string> reason;
  {
    FirstErrorCapture capture(op->getContext(), reason);
    if (mlir::failed(materializeIfLazy(reader, op, nested)))
      return reason ? *reason : std::string("it cannot be read");
  }
  beforeVerify(op);
  if (!verify)
    return std::nullopt;
  return verifyRead(reader, op);
}

ModuleEntry *ModuleImporter::loadPackageFile(llvm::SMLoc importLoc,
                                             mlir::StringAttr key,
                                             llvm::StringRef file,
                                             ModuleEntry *parent) {
  std::string fullName =
      parent->qualifiedName.empty()
          ? key.getValue().str()
          : (parent->qualifiedName + "." + key.getValue()).str();
  session.notePackageFileRead(file);
  std::optional<PrefetchedPackage> prefetched;
  if (state.stdPrefetch)
    prefetched = state.stdPrefetch->take(file);
  llvm::ErrorOr<PackageFileContents> contents =
      prefetched ? llvm::ErrorOr<PackageFileContents>(
                       std::move(prefetched->contents))
                 : readPackageFile(file);
  if (!contents)
    return recordImportFailure(importLoc, fullName,
                               "unable to open package file '" + file + "'");
  // The installed standard library names no accelerator's operation or
  // attribute; another package may, in ways its bytecode does not load
  // (an operation's name held as an attribute, a metadata key).
  if (!contents->installedStd)
    loadAcceleratorDialects(*session.getContext());

  auto sourceMgr = std::make_shared<llvm::SourceMgr>();
  llvm::MemoryBufferRef fileRef = contents->buffer->getMemBufferRef();
  sourceMgr->AddNewSourceBuffer(std::move(contents->buffer), llvm::SMLoc());
  bool skipChecks =
      session.getCompilationOptions()->ignoreIncompatiblePrecompiledFileErrors;
  ErrorOr<PrecompiledPayload> payload =
      prefetched ? loadPrecompiledFile(fileRef, std::move(prefetched->opened),
                                       skipChecks, contents->installedStd)
                 : loadPrecompiledFile(fileRef, skipChecks,
                                       contents->installedStd);
  if (payload.isError())
    return recordImportFailure(importLoc, fullName, payload.getMessage());
  llvm::MemoryBufferRef bytecode(payload->payload, payload->bufferName);
  if (payload->decompressedBuffer) {
    bytecode = payload->decompressedBuffer->getMemBufferRef();
    sourceMgr->AddNewSourceBuffer(std::move(payload->decompressedBuffer),
                                  llvm::SMLoc());
  }

  StagedLoad load;
  load.reader = std::make_unique<mlir::BytecodeReader>(bytecode,
                                                       state.parserConfig,
                                                       /*lazyLoad=*/true,
                                                       sourceMgr);
  load.read = mlir::succeeded(
      load.reader->readTopLevel(load.staging.get(), neverMaterialize));
  if (!load.read || load.staging->empty())
    return recordImportFailure(importLoc, fullName,
                               "unable to load package '" + file + "'");
  state.loadedFiles.push_back(file.str());

  mlir::Operation *topLevelOp = &load.staging->front();
  if (mlir::failed(materializeIfLazy(*load.reader, topLevelOp)))
    return recordImportFailure(importLoc, fullName,
                               "failed to materialize top-level module");
  auto malformed = [&](const std::string &reason) {
    return recordImportFailure(importLoc, fullName,
                               "malformed precompiled package '" + file +
                                   "': " + reason);
  };
  bool verify = session.verifiesPrecompiledFiles();
  // What the writer verified whole before writing it needs no second check.
  bool verifyOps = verify && !payload->verifiedWhenWritten;
  if (std::optional<std::string> reason =
          verifyOps ? verifyRead(*load.reader, topLevelOp) : std::nullopt)
    return malformed(*reason);
  mlir::Block *topBody = topLevelOp->getNumRegions() == 1 &&
                                 !topLevelOp->getRegion(0).empty()
                             ? &topLevelOp->getRegion(0).front()
                             : nullptr;
  // The package's own body may still be held lazily.
  if (!topBody || topBody->empty() || topBody->front().getNumRegions() != 1)
    return recordImportFailure(importLoc, fullName,
                               "unable to load package '" + file + "'");
  mlir::Operation *package = &topBody->front();
  // A file renamed after it was precompiled is imported under its new name,
  // but its code still names the package by the name it was made with: that
  // name must find this package, not another module or none.
  auto madeAs = package->getAttrOfType<mlir::StringAttr>(
      mlir::SymbolTable::getSymbolAttrName());
  bool renamed = parent->decl == state.rootDecl && madeAs && madeAs != key;
  if (renamed && parent->childrenByName.count(madeAs))
    return recordImportFailure(
        importLoc, fullName,
        "precompiled package '" + file + "' was made as '" +
            madeAs.getValue() + "', the name of another module here; " +
            "precompile it again under the name '" + key.getValue() + "'");

  // The thunks this file is the first to carry; each key is moved once per
  // session.
  llvm::SmallVector<mlir::Operation *> thunks;
  llvm::SmallPtrSet<mlir::Attribute, 4> newKeys;
  for (mlir::Operation &op : *topBody) {
    if (!isOpNamed(&op, "lit.fn"))
      continue;
    mlir::Attribute thunkKey = op.getAttr("thunkKey");
    if (!thunkKey || state.thunksByKey.count(thunkKey) ||
        !newKeys.insert(thunkKey).second)
      continue;
    if (mlir::failed(materializeIfLazy(*load.reader, &op)))
      return recordImportFailure(importLoc, fullName,
                                 "failed to materialize function thunk");
    if (std::optional<std::string> reason =
            verifyOps ? verifyRead(*load.reader, &op) : std::nullopt)
      return malformed(*reason);
    // The session finds a thunk by its key and declares the thunks it makes
    // under names made from the key: a thunk whose name is not its key's
    // would stand in for another, or take the name of one made later. The
    // thunks of a file this build wrote and verified were named from their
    // keys by the same session code, and their names are not made again
    // (each costs printing the key's types).
    auto name = op.getAttrOfType<mlir::StringAttr>("sourceName");
    if (verifyOps &&
        (!name || name.getValue() !=
                      getConversionThunkName(
                          llvm::dyn_cast<mlir::ArrayAttr>(thunkKey), session)))
      return malformed("function thunk '" +
                       (name ? name.getValue() : llvm::StringRef()).str() +
                       "' does not match its key");
    thunks.push_back(&op);
  }

  // The closure traits this file carries: adopted unless the session has
  // one for the same function type already.
  llvm::SmallVector<mlir::Operation *> closureTraits;
  for (mlir::Operation &op : *topBody) {
    if (isOpNamed(&op, "lit.trait.decl") && op.hasAttr("closureSignature"))
      closureTraits.push_back(&op);
  }
  for (mlir::Operation *trait : closureTraits) {
    if (mlir::failed(materializeIfLazy(*load.reader, trait)))
      return recordImportFailure(importLoc, fullName,
                                 "failed to materialize closure trait");
    // Adoption reads the trait's required properties and its members'
    // directly; a damaged file must not get that far.
    if (std::optional<std::string> reason =
            verifyOps ? verifyRead(*load.reader, trait) : std::nullopt)
      return malformed(*reason);
    session.getClosureBuilder().adoptImportedClosureTrait(trait);
  }

  // Everything needed at import is read: graft.
  mlir::Operation *parentOp = parent->decl->getOp();
  package->moveBefore(&parentOp->getRegion(0).front(),
                      parentOp->getRegion(0).front().end());
  DeclNode *root = state.rootDecl;
  mlir::Block &rootBody = root->getOp()->getRegion(0).front();
  for (mlir::Operation *thunk : thunks) {
    state.thunksByKey[thunk->getAttr("thunkKey")] = thunk;
    thunk->moveBefore(&rootBody, rootBody.end());
    auto name = thunk->getAttrOfType<mlir::StringAttr>("sourceName");
    DeclNode *decl =
        resolver.createResolvedOpDecl(thunk, name, root, DeclNode::Complete);
    resolver.registerSymbol(decl);
  }

  // The package stands where it was imported, not at its recorded source
  // location: that names the file the package was compiled from, which
  // may be gone or stale, and the position of its dependencies' imports
  // picks the directory searched ahead of -I.
  DeclNode *decl = resolver.createChildDecl(package, importLoc, parent->decl);
  decl->setLevel(DeclNode::SignatureResolved);
  decl->markLoaded();
  resolver.registerSymbol(decl);

  auto entry = std::make_unique<ModuleEntry>(decl, fullName);
  entry->reader = std::move(load.reader);
  entry->staging = std::move(load.staging);
  entry->topLevelOp = topLevelOp;
  entry->sourceMgr = std::move(sourceMgr);
  entry->importLoc = importLoc;
  entry->verifiedWhenWritten = payload->verifiedWhenWritten;
  ModuleEntry *added = parent->addChild(key, std::move(entry));
  state.entryByDecl[decl] = added;
  state.entryByOp[package] = added;
  if (renamed)
    parent->childrenByName[madeAs] = added;
  return added;
}

//===----------------------------------------------------------------------===//
// Declarations of precompiled modules
//===----------------------------------------------------------------------===//

/// The entry of the precompiled file \p decl was read from: the nearest
/// module around it that has a reader.
static ModuleEntry *findPrecompiledEntry(ParserSession &session,
                                         DeclNode *decl) {
  for (; decl; decl = decl->getParent()) {
    DeclContext context = decl->getContext();
    if (context != DeclContext::FileModule && context != DeclContext::Package)
      continue;
    if (ModuleEntry *entry = session.getModuleEntry(decl))
      if (entry->reader)
        return entry;
  }
  return nullptr;
}

//===----------------------------------------------------------------------===//
// Modules left unread
//===----------------------------------------------------------------------===//

/// On a file module that reading would only declare the members of, its
/// imports of names in the order of its statements, as (location, module
/// name) pairs.
static constexpr llvm::StringLiteral kNameImportsAttr = "nameImports";

/// Whether reading \p op, a member of a file module, only declares it, to be
/// resolved when first needed; an extension, a wildcard import, a closure's
/// struct or anything walked when its module is read does more.
static bool isDeclaredOnly(mlir::Operation &op) {
  if (llvm::isa<LIT::StructDeclOp>(op))
    return !op.hasAttr("definesClosure");
  return llvm::isa<LIT::FnOp, LIT::ImportOp, LIT::UnresolvedImportOp,
                   LIT::TraitDeclOp, LIT::AliasDeclOp>(op);
}

void V::ZADO::noteUnreadNameImports(mlir::Operation *package) {
  mlir::MLIRContext *context = package->getContext();
  package->walk([&](LIT::FileModuleOp module) {
    mlir::Region &body = module->getRegion(0);
    if (body.empty() || !llvm::all_of(body.front(), isDeclaredOnly))
      return;
    llvm::SmallVector<mlir::Attribute> imports;
    for (auto import : body.front().getOps<LIT::UnresolvedImportOp>())
      if (import.getDeclNameAttr())
        imports.push_back(mlir::ArrayAttr::get(
            context, {mlir::LocationAttr(import.getLoc()),
                      import.getModuleNameAttr()}));
    module->setAttr(kNameImportsAttr, mlir::ArrayAttr::get(context, imports));
  });
}

mlir::ArrayAttr ParserSession::getUnreadNameImports(DeclNode *module) {
  mlir::Operation *op = module->getOp();
  if (!module->isLoaded() || module->getLevel() == DeclNode::Complete ||
      !isOpNamed(op, "lit.file_module"))
    return {};
  auto imports = op->getAttrOfType<mlir::ArrayAttr>(kNameImportsAttr);
  if (!imports)
    return {};
  // The list stands in for the module's body only in a file that needs no
  // verifying: of any other, the body is read and checked.
  ModuleEntry *entry = findPrecompiledEntry(*this, module);
  if (!entry || !entry->verifiedWhenWritten || entry->damaged ||
      !isHeldLazily(*entry->reader, op))
    return {};
  return imports;
}

namespace {
/// Reads what a precompiled declaration needs from its file, each op
/// verified once read. The first failure of a file is reported, naming the
/// file; nothing more is read from it after that, and every declaration that
/// needs more of it fails.
class PrecompiledReads {
public:
  PrecompiledReads(ParserSession &session, ModuleEntry *entry)
      : session(session), entry(entry) {}

  /// False when the file is known to be damaged.
  bool usable() const { return !entry || !entry->damaged; }

  /// Reads \p op (everything in it with \p nested) if the file still holds
  /// it; false after reporting why it cannot be used.
  bool read(mlir::Operation *op, bool nested = false) {
    if (!entry)
      return true;
    if (entry->damaged)
      return false;
    if (!isHeldLazily(*entry->reader, op))
      return true;
    if (!session.verifiesPrecompiledFiles())
      return mlir::succeeded(materializeIfLazy(*entry->reader, op, nested));
    // Structs whose fields a body accesses are loaded first whether or not
    // it is verified, so that declarations resolve in the same order.
    std::optional<std::string> reason = readVerified(
        *entry->reader, op, nested, !entry->verifiedWhenWritten,
        [&](mlir::Operation *read) { loadAccessedStructs(read); });
    if (!reason)
      return true;
    entry->damaged = true;
    llvm::StringRef file =
        entry->sourceMgr->getMemoryBuffer(1)->getBufferIdentifier();
    session.emitError(entry->importLoc, "malformed precompiled package '" +
                                            file + "': " + *reason);
    return false;
  }

private:
  /// The checks of a field access look into the struct's declaration: a
  /// struct whose fields \p op (or an op read with it) accesses is read
  /// first, wherever the file keeps it (a function of one module may read
  /// the fields of a struct of another that nothing has needed whole yet).
  void loadAccessedStructs(mlir::Operation *op) {
    llvm::SmallPtrSet<mlir::Attribute, 4> seen;
    op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
      if (nested != op && isHeldLazily(*entry->reader, nested))
        return mlir::WalkResult::skip();
      mlir::Type accessed;
      if (auto extract = llvm::dyn_cast<LIT::StructExtractOp>(nested))
        accessed = extract.getStructValue().getType();
      else if (auto insert = llvm::dyn_cast<LIT::StructInsertOp>(nested))
        accessed = insert.getType();
      else if (auto ger = llvm::dyn_cast<LIT::RefStructGEROp>(nested))
        accessed = ger.getContainer().getType().getElementType();
      auto structType = llvm::dyn_cast_or_null<LIT::StructType>(accessed);
      if (!structType || !seen.insert(structType.getSymbol()).second)
        return mlir::WalkResult::advance();
      // One that cannot be found or read is left to the check, which
      // reports it.
      if (DeclNode *decl = session.getReferencedDeclLoader()
                               .lookupDeclBySymbolRef(structType.getSymbol()))
        (void)session.getDeclResolver().resolveDecl(
            decl, DeclNode::Complete, entry->importLoc);
      return mlir::WalkResult::advance();
    });
  }

  ParserSession &session;
  ModuleEntry *entry;
};
} // namespace

static bool isScopeDeclOp(mlir::Operation *op) {
  switch (getDeclContext(op)) {
  case DeclContext::FileModule:
  case DeclContext::Package:
  case DeclContext::Struct:
  case DeclContext::Trait:
  case DeclContext::Extension:
    return true;
  default:
    return false;
  }
}

namespace {
/// Gives the loader a position for the declarations it imports and
/// resolves while one declaration is walked; the previous one comes back.
class LoaderPosition {
public:
  LoaderPosition(ReferencedDeclLoader &loader, llvm::SMLoc position)
      : loader(loader), saved(loader.getLocation()) {
    loader.setLocation(position);
  }
  ~LoaderPosition() { loader.setLocation(saved); }

private:
  ReferencedDeclLoader &loader;
  llvm::SMLoc saved;
};
} // namespace

/// Loads what \p op names through its types and attributes: block argument
/// types, operand and result types, the attribute dictionary. A reference
/// that cannot be followed is no error here; whoever uses it reports.
static void loadOpReferences(ReferencedDeclLoader &loader, mlir::Operation *op) {
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::BlockArgument argument : block.getArguments())
        (void)loader.checkType(argument.getType());
  for (mlir::Type type : op->getOperandTypes())
    (void)loader.checkType(type);
  for (mlir::Type type : op->getResultTypes())
    (void)loader.checkType(type);
  (void)loader.checkAttrsOf(op);
}

/// Materialises the lazily held ops of \p op and everything in it, and
/// loads what each of them names: a body read from a file names the
/// declarations it uses by symbol only, and nothing else in the session may
/// ever look them up.
static mlir::LogicalResult walkPrecompiledOps(PrecompiledReads &reads,
                                              ReferencedDeclLoader &loader,
                                              mlir::Operation *op) {
  mlir::WalkResult result =
      op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
        if (!reads.read(nested))
          return mlir::WalkResult::interrupt();
        loadOpReferences(loader, nested);
        return mlir::WalkResult::advance();
      });
  return mlir::failure(result.wasInterrupted());
}

/// The type the declarations inside \p structOp see as `Self`: the struct
/// over its own parameters, as resolving its header from source gives it.
/// Null for a struct without a usable signature.
static mlir::Type getOwnStructType(LIT::StructDeclOp structOp) {
  ParamDeclArrayAttr params = structOp.getParamsAttr();
  if (!params ||
      !llvm::isa_and_nonnull<LIT::TypeSignatureType>(structOp.getSignature()))
    return {};
  llvm::SmallVector<mlir::TypedAttr> own;
  for (ParamDeclAttr param : params.getValue())
    own.push_back(ParamDeclRefAttr::get(structOp.getContext(), param.getName(),
                                        param.getType()));
  return structOp.getStructType(own);
}

/// Loads the struct a precompiled extension extends and gives the extension
/// the struct's `Self`. Its members are looked up and called through that
/// struct: an extension whose target is missing or cannot be loaded is
/// malformed, and reported, not left to fail where it is used.
static bool loadExtensionTarget(ParserSession &session, DeclNode *decl,
                                LIT::ExtensionDeclOp extension) {
  mlir::SymbolRefAttr target = extension.getTargetStructAttr();
  if (!target) {
    session.emitError(extension.getLoc(),
                      "malformed precompiled extension without a target "
                      "struct");
    return false;
  }
  // The meta type names the struct alone; checking it imports the modules
  // of its path and resolves the struct's signature.
  mlir::Type meta = LIT::MetaType::get(LIT::StructType::get(
      target, {}, LIT::TypeSignatureType::getEmpty(session.getContext())));
  (void)session.getReferencedDeclLoader().checkType(meta);
  DeclNode *structDecl = session.getDeclResolver().findDeclBySymbol(target);
  if (!structDecl || structDecl->isInvalid()) {
    std::string name;
    llvm::raw_string_ostream(name) << target;
    session.emitError(extension.getLoc(),
                      "malformed precompiled extension: its target struct '" +
                          name + "' cannot be loaded");
    return false;
  }
  auto structOp =
      llvm::dyn_cast_or_null<LIT::StructDeclOp>(structDecl->getOp());
  decl->setSelfType(structOp ? getOwnStructType(structOp) : mlir::Type());
  return true;
}

/// Loads what the signature of the precompiled declaration \p op names. A
/// property a damaged file lacks names nothing.
static void loadSignatureReferences(ReferencedDeclLoader &loader,
                                    mlir::Operation *op) {
  auto checkTypeAttr = [&](mlir::TypeAttr attr) {
    if (attr)
      (void)loader.checkType(attr.getValue());
  };
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op)) {
    (void)loader.checkAttrsOf(fn);
  } else if (auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(op)) {
    (void)loader.checkAttr(structDecl.getParamsAttr());
    checkTypeAttr(structDecl.getCanonicalTraitAttr());
  } else if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(op)) {
    checkTypeAttr(trait.getCanonicalTraitAttr());
  } else if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(op)) {
    if (ParamDeclAttr decl = alias.getParamDeclAttr())
      (void)loader.checkType(decl.getType());
    if (mlir::Attribute value = alias.getValueAttr())
      (void)loader.checkAttr(value);
  } else if (auto field = llvm::dyn_cast<LIT::StructFieldOp>(op)) {
    checkTypeAttr(field.getTypeAttr());
  }
}

/// Declares the module or package \p nested of the precompiled \p decl, a
/// child of its module entry.
static void declarePrecompiledModule(ParserSession &session, DeclNode *decl,
                                     mlir::Operation &nested,
                                     mlir::StringAttr symName) {
  DeclNode *module = session.getDeclResolver().createResolvedOpDecl(
      &nested, symName, decl, DeclNode::Unresolved);
  ModuleEntry *parentEntry = session.getModuleEntry(decl);
  if (!parentEntry)
    return;
  std::string qualified = (parentEntry->qualifiedName + "." +
                           (symName ? symName.getValue() : llvm::StringRef()))
                              .str();
  ModuleEntry *entry = parentEntry->addChild(
      symName, std::make_unique<ModuleEntry>(module, qualified));
  SharedParseState &shared = session.getSharedState();
  shared.entryByDecl[module] = entry;
  if (nested.getName().getStringRef() == "lit.package")
    shared.entryByOp[&nested] = entry;
}

/// Declares the precompiled struct \p structOp in \p decl as one from
/// source is: `Self` is the struct over its own parameters, and each
/// parameter is a member (`v.size` of a `Vec[size]`).
static void declarePrecompiledStruct(DeclResolver &resolver, DeclNode *decl,
                                     LIT::StructDeclOp structOp,
                                     mlir::StringAttr symName) {
  mlir::MLIRContext *context = structOp.getContext();
  mlir::Operation &nested = *structOp;
  DeclNode *node = resolver.createResolvedOpDecl(&nested, symName, decl,
                                                 DeclNode::Unresolved);
  node->setSelfType(getOwnStructType(structOp));
  if (ParamDeclArrayAttr params = structOp.getParamsAttr())
    for (ParamDeclAttr param : params.getValue())
      resolver.createResolvedDecl(
          nullptr,
          ParamDeclRefAttr::get(context, param.getName(), param.getType()),
          mlir::StringAttr::get(context,
                                getDisplayName(param.getName().getValue(),
                                               /*lastComponent=*/false)),
          node->getLoc(), node);
}

/// Declares \p nested, an op of the precompiled scope \p decl just read,
/// as a member of it, reading a struct generator whole; an op that is no
/// member goes to \p others, to be walked after. False after a report.
static bool
declarePrecompiledMember(ParserSession &session, DeclNode *decl,
                         mlir::Operation &nested, PrecompiledReads &reads,
                         llvm::SmallVectorImpl<mlir::Operation *> &others) {
  mlir::MLIRContext *context = session.getContext();
  DeclResolver &resolver = session.getDeclResolver();
  llvm::StringRef kind = nested.getName().getStringRef();
  auto symName = nested.getAttrOfType<mlir::StringAttr>("sym_name");
  if (kind == "lit.fn") {
    resolver.createResolvedOpDecl(
        &nested, nested.getAttrOfType<mlir::StringAttr>("sourceName"), decl,
        DeclNode::Unresolved);
  } else if (kind == "lit.import" || kind == "lit.unresolved_import") {
    auto bound = nested.getAttrOfType<mlir::StringAttr>(
        kind == "lit.import" ? "sym_name" : "importName");
    resolver.createResolvedOpDecl(&nested, bound, decl, DeclNode::Unresolved);
  } else if (kind == "lit.unresolved_wildcard_import") {
    if (auto module = nested.getAttrOfType<mlir::StringAttr>("moduleName"))
      decl->addWildcardImport(module, nested.hasAttr("fullImport"),
                              decl->getLoc());
  } else if (kind == "zado.struct.generator") {
    if (!reads.read(&nested, /*nested=*/true))
      return false;
  } else if (kind == "lit.extension.decl") {
    // The target is qualified by the modules it lives in; lookups
    // name an extension by the struct's own name, as in source.
    auto target = nested.getAttrOfType<mlir::SymbolRefAttr>("targetStruct");
    if (!target) {
      session.emitError(nested.getLoc(), "malformed precompiled extension "
                                         "without a target struct");
      return false;
    }
    mlir::StringAttr name =
        session.getExtensionListName(target.getLeafReference());
    DeclNode *extension = resolver.createResolvedOpDecl(&nested, name, decl,
                                                        DeclNode::Unresolved);
    resolver.addExtension(decl, extension);
  } else if (kind == "lit.file_module" || kind == "lit.package") {
    declarePrecompiledModule(session, decl, nested, symName);
  } else if (kind == "zado.conformance") {
    resolver.createResolvedOpDecl(&nested, symName, decl,
                                  DeclNode::SignatureResolved);
  } else if (kind == "lit.struct.decl" && nested.hasAttr("definesClosure")) {
    // A closure's struct is named by the bodies that form the closure,
    // never looked up: it is read whole, with its members.
    resolver.createResolvedOpDecl(&nested, symName, decl, DeclNode::Complete);
    others.push_back(&nested);
  } else if (auto structOp = llvm::dyn_cast<LIT::StructDeclOp>(nested)) {
    declarePrecompiledStruct(resolver, decl, structOp, symName);
  } else if (auto trait = llvm::dyn_cast<LIT::TraitDeclOp>(nested)) {
    // Inside the trait, and for the structs that conform to it,
    // `Self` is the type bound to its own parameter.
    DeclNode *node = resolver.createResolvedOpDecl(&nested, symName, decl,
                                                   DeclNode::Unresolved);
    if (ParamDeclArrayAttr params = trait.getParamsAttr();
        params && !params.getValue().empty()) {
      ParamDeclAttr self = params.getValue().front();
      node->setSelfType(ParamType::getFromParam(
          ParamDeclRefAttr::get(context, self.getName(), self.getType())));
    }
  } else if (auto alias = llvm::dyn_cast<LIT::AliasDeclOp>(nested)) {
    // A comptime member has no symbol: it is known by the name of
    // the parameter it declares.
    resolver.createResolvedOpDecl(&nested,
                                  alias.getParamDeclAttr() ? alias.getNameAttr()
                                                           : mlir::StringAttr(),
                                  decl, DeclNode::Unresolved);
  } else if (kind == "lit.struct.field") {
    // A field is known by its name, as when its struct is read from
    // source.
    resolver.createResolvedOpDecl(
        &nested, nested.getAttrOfType<mlir::StringAttr>("name"), decl,
        DeclNode::Unresolved);
  } else {
    others.push_back(&nested);
  }
  return true;
}

/// Where what resolving the precompiled \p decl imports is reported: its own
/// recorded position when that file is still there, else the import of
/// \p file, the file it was read from.
static llvm::SMLoc getPrecompiledPosition(DeclNode *decl, ModuleEntry *file) {
  if (decl->getLoc().isValid())
    return decl->getLoc();
  return file ? file->importLoc : llvm::SMLoc();
}

bool ParserSession::resolvePrecompiledDecl(DeclNode *decl, unsigned level) {
  mlir::Operation *op = decl->getOp();
  ReferencedDeclLoader &loader = getReferencedDeclLoader();
  ModuleEntry *file = findPrecompiledEntry(*this, decl);
  llvm::SMLoc at = getPrecompiledPosition(decl, file);
  LoaderPosition position(loader, at);
  llvm::SaveAndRestore resolving(resolvingPackage, file);
  if (decl->getLevel() == DeclNode::Unresolved) {
    decl->setLevel(DeclNode::SignatureResolved);
    if (isOpNamed(op, "lit.unresolved_import") &&
        !declResolver->resolveImportPlaceholder(decl, /*lookupFlag=*/true))
      return false;
    // A function is known by its overload's symbol, as one resolved from
    // source is once its signature is: printers and evaluators find it so.
    if (isOpNamed(op, "lit.fn"))
      (void)declResolver->insertDeclOp(op, decl);
    if (op)
      loadSignatureReferences(loader, op);
    if (auto extension = llvm::dyn_cast_or_null<LIT::ExtensionDeclOp>(op))
      if (!loadExtensionTarget(*this, decl, extension))
        return false;
  }
  if (level < DeclNode::Complete || decl->getLevel() == DeclNode::Complete)
    return true;
  decl->setLevel(DeclNode::Complete);
  if (!op)
    return true;

  PrecompiledReads reads(*this, file);
  if (!reads.usable())
    return false;
  if (!isScopeDeclOp(op))
    return mlir::succeeded(walkPrecompiledOps(reads, loader, op));

  // The packages a package was compiled against are named by the
  // symbols of its link dependencies.
  if (auto package = llvm::dyn_cast<LIT::PackageOp>(op))
    if (ZADO::LinkDependencyArrayAttr dependencies =
            package.getDependenciesAttr())
      for (mlir::FlatSymbolRefAttr name : dependencies.getValue()) {
        DeclNode *module =
            importModule(name.getValue(), shared->rootDecl, at)->decl;
        if (!declResolver->resolveDecl(module, DeclNode::Complete, at))
          return false;
      }
  if (!reads.read(op))
    return false;
  // The module read lists its members itself.
  if (isOpNamed(op, "lit.file_module"))
    op->removeDiscardableAttr(kNameImportsAttr);
  shared->symbolTables.invalidateSymbolTable(op);

  llvm::SmallVector<mlir::Operation *> others;
  for (mlir::Region &region : op->getRegions())
    for (mlir::Block &block : region)
      for (mlir::Operation &nested : block)
        if (!declarePrecompiledMember(*this, decl, nested, reads, others))
          return false;
  for (mlir::Operation *other : others)
    if (mlir::failed(walkPrecompiledOps(reads, loader, other)))
      return false;
  // A struct's move and copy initialisers are members like any other: read
  // whole once something keeps them, as the struct does when it stays,
  // not whenever the struct is read (a struct an overload only considered
  // is read whole, and dropped).
  llvm::SmallVector<mlir::Attribute, 2> initializers;
  if (auto structOp = llvm::dyn_cast<LIT::StructDeclOp>(op))
    for (mlir::Attribute init :
         {mlir::Attribute(structOp.getMoveInitAttr()),
          mlir::Attribute(structOp.getCopyInitAttr())})
      if (init)
        initializers.push_back(init);
  (void)loader.checkAttrsOf(op, initializers);
  return true;
}

bool ParserSession::readPrecompiledConformance(DeclNode *decl) {
  mlir::Operation *op = decl->getOp();
  ReferencedDeclLoader &loader = getReferencedDeclLoader();
  ModuleEntry *entry = findPrecompiledEntry(*this, decl);
  LoaderPosition position(loader, getPrecompiledPosition(decl, entry));
  llvm::SaveAndRestore resolving(resolvingPackage, entry);
  PrecompiledReads reads(*this, entry);
  if (!reads.usable())
    return false;
  mlir::WalkResult result =
      op->walk<mlir::WalkOrder::PreOrder>([&](mlir::Operation *nested) {
        return reads.read(nested) ? mlir::WalkResult::advance()
                                  : mlir::WalkResult::interrupt();
      });
  if (result.wasInterrupted())
    return false;
  loadOpReferences(loader, op);
  return true;
}

bool ParserSession::dropUnusedPrecompiledCode() {
  llvm::SmallVector<ModuleEntry *> precompiled;
  for (auto &[decl, entry] : shared->entryByDecl)
    if (entry && entry->reader)
      precompiled.push_back(entry);
  if (precompiled.empty())
    return true;

  llvm::SmallVector<mlir::Operation *> unused;
  mlir::BoolAttr unusedValue = mlir::BoolAttr::get(context, false);
  for (DeclNode *decl : declResolver->getAllDecls()) {
    if (!decl->isLoaded() || decl->getLevel() == DeclNode::Complete ||
        !decl->getOp())
      continue;
    bool heldLazily = llvm::any_of(precompiled, [&](ModuleEntry *entry) {
      return entry->reader->isMaterializable(decl->getOp());
    });
    // A declaration whose signature was resolved but that nothing kept
    // still waits in the reader, which erases it.
    if (decl->getLevel() != DeclNode::Unresolved && !heldLazily)
      continue;
    if (!heldLazily)
      unused.push_back(decl->getOp());
    decl->setOp(nullptr);
    decl->setValue(unusedValue);
  }
  bool ok = true;
  for (ModuleEntry *entry : precompiled) {
    if (mlir::failed(entry->reader->finalize(neverMaterialize))) {
      ok = false;
      break;
    }
    entry->reader.reset();
    entry->topLevelOp = nullptr;
    entry->staging.reset();
  }
  // Nested declarations come after their parents: erase innermost first.
  for (mlir::Operation *op : llvm::reverse(unused))
    op->erase();
  return ok;
}
