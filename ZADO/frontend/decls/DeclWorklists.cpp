//===- DeclWorklists.cpp - Completing modules and the session -------------===//
//
// After a file is parsed its declarations are completed breadth-first from
// the module, and then whatever else the session holds: declarations of
// imported modules that were only partly resolved by their uses. Kinds that
// are resolved on demand are completed only when something needed their
// signature; with them never touched, their operations are dropped, so that
// code nothing used costs nothing later.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/modules/ModuleCleanup.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/StringSwitch.h"

#include <deque>
#include <optional>

using namespace V;
using namespace V::ZADO;

bool V::ZADO::isOnDemandDeclKind(mlir::Operation *op) {
  if (!op)
    return false;
  return llvm::StringSwitch<bool>(op->getName().getStringRef())
      .Case("lit.fn", true)
      .Case("lit.file_module", true)
      .Case("lit.package", true)
      .Case("lit.import", true)
      .Case("lit.unresolved_import", true)
      .Case("lit.unresolved_wildcard_import", true)
      .Case("lit.struct.decl", true)
      .Case("lit.trait.decl", true)
      .Case("lit.alias.decl", true)
      .Default(false);
}

void DeclResolver::eraseOpWithDecls(mlir::Operation *op, bool markInvalid) {
  auto &sourceNames = session.getSharedState().sourceNames;
  op->walk<mlir::WalkOrder::PostOrder>([&](mlir::Operation *nested) {
    if (DeclNode *decl = forgetOp(nested); decl && markInvalid)
      decl->markInvalid();
    sourceNames.erase(nested);
  });
  op->dropAllUses();
  op->erase();
}

void DeclResolver::resolveQueue(DeclNode *root, bool module) {
  std::deque<DeclNode *> queue{root};
  while (!queue.empty()) {
    DeclNode *node = queue.front();
    queue.pop_front();
    bool noValue = !node->getOp() && !node->getValue();
    if (!module && noValue)
      continue;
    (void)resolveDecl(node, DeclNode::Complete, node->getLoc());
    if (module && noValue)
      continue;
    // The doc strings of the tree being completed are checked, each once,
    // with its body read; declarations it only uses (an imported library)
    // are not.
    if (module)
      if (auto checker = session.getSharedState().docStringChecker)
        checker(*node);
    // A package's imports are performed before its members are visited.
    if (module && isOpNamed(node->getOp(), "lit.package"))
      for (const auto &entry : node->getMembers())
        if (!entry.second.empty() &&
            isOpNamed(entry.second.front()->getOp(), "lit.unresolved_import"))
          (void)resolveDecl(entry.second.front(), DeclNode::Complete,
                            node->getLoc());
    // Only what a node declares itself is visited through it, not what it
    // imported or lists under a second name.
    for (const auto &entry : node->getMembers())
      for (DeclNode *member : entry.second)
        if (member->getParent() == node)
          queue.push_back(member);
  }
}

void DeclResolver::resolveModule(DeclNode *module, bool dropUnresolved,
                                 mlir::Operation *prunedModule) {
  resolveQueue(module, /*module=*/true);
  if (!session.hadErrors())
    resolveRemainingDecls(module->getOp(), prunedModule);
  if (!dropUnresolved)
    return;
  // Index-based: erasing forgets ops but creates no nodes.
  for (size_t i = 0; i < allDecls.size(); ++i) {
    DeclNode *node = allDecls[i];
    mlir::Operation *op = node->getOp();
    if (!op || !node->hasSource() || node->isLoaded() ||
        node->getLevel() != DeclNode::Unresolved ||
        isOpNamed(op, "lit.unresolved_import"))
      continue;
    eraseOpWithDecls(op, /*markInvalid=*/false);
  }
}

void DeclResolver::resolveSubtree(DeclNode *node) {
  resolveQueue(node, /*module=*/false);
}

bool DeclResolver::completeKeptWitnesses(
    KeptWitnessSearch &search, llvm::SmallVectorImpl<DeclNode *> &waiting,
    llvm::SmallVectorImpl<DeclNode *> &waitingDecls) {
  auto notWaiting = [](DeclNode *node) {
    return node->getLevel() != DeclNode::SignatureResolved;
  };
  llvm::erase_if(waiting, notWaiting);
  llvm::erase_if(waitingDecls, notWaiting);
  if (waiting.empty() && waitingDecls.empty())
    return false;
  search.update(*completedOps);
  completedOps->clear();
  llvm::SmallVector<DeclNode *> released;
  llvm::erase_if(waiting, [&](DeclNode *node) {
    if (!search.keepsWitnessesOf(node->getOp()))
      return false;
    released.push_back(node);
    return true;
  });
  llvm::erase_if(waitingDecls, [&](DeclNode *node) {
    if (!search.reaches(node->getOp()))
      return false;
    released.push_back(node);
    return true;
  });
  for (DeclNode *node : released)
    (void)resolveDecl(node, DeclNode::Complete, node->getLoc());
  return !released.empty();
}

void DeclResolver::resolveRemainingDecls(mlir::Operation *main,
                                         mlir::Operation *prunedModule) {
  if (DeclNode *deletable = session.lookupPreludeTrait(
          "ImplicitlyDeletable", llvm::SMLoc()))
    resolveSubtree(deletable);

  // A precompiled conformance's witnesses, and what they name, are loaded
  // only once the cleanup after the parse would keep them: that cleanup
  // drops the witnesses of the conformances of other modules' structs whose
  // trait the program does not use, and a precompiled library holds many.
  // The conformance itself is read at once; conformance tests read it. Code
  // from source, which may still report errors, is completed whole. A kept
  // conformance loads all its witnesses, though the cleanup keeps only those
  // a witness lookup names: the others are few and small, and loading each
  // on its own once named cost the steps of the search more than it saved.
  llvm::SmallVector<DeclNode *> waitingWitnesses;
  // Likewise a precompiled function or struct whose signature was needed
  // (an overload considered, a type named in a signature) is read whole
  // only once that cleanup would keep it: it was checked when its package
  // was compiled, and many such declarations are named only by code the
  // cleanup drops. Only a member of a module, of a struct or of an
  // extension waits: the cleanup keeps or drops those one by one, while a
  // trait that stays keeps all its members.
  llvm::SmallVector<DeclNode *> waitingDecls;
  llvm::SmallPtrSet<DeclNode *, 32> waitsForUse;
  llvm::SmallVector<mlir::Operation *> completed;
  std::optional<KeptWitnessSearch> search;
  if (prunedModule) {
    search.emplace(main, llvm::cast<mlir::ModuleOp>(prunedModule),
                   /*closureTraits=*/true);
    setCompletedOps(&completed);
  }
  auto waitForUse = [&](DeclNode *node) {
    mlir::Operation *op = node->getOp();
    if (!search || !node->isLoaded() ||
        node->getLevel() != DeclNode::SignatureResolved ||
        !(isOpNamed(op, "lit.fn") || isOpNamed(op, "lit.struct.decl")))
      return false;
    DeclNode *parent = node->getParent();
    mlir::Operation *scope = parent ? parent->getOp() : nullptr;
    if (!llvm::isa_and_nonnull<LIT::FileModuleOp, LIT::PackageOp,
                               LIT::StructDeclOp, LIT::ExtensionDeclOp>(
            scope))
      return false;
    if (waitsForUse.insert(node).second)
      waitingDecls.push_back(node);
    return true;
  };
  llvm::SetVector<DeclNode *> deferred;
  size_t next = 0;
  do {
    // The vector grows while declarations are resolved; walk to its end.
    for (; next < allDecls.size(); ++next) {
      DeclNode *node = allDecls[next];
      mlir::Operation *op = node->getOp();
      if (node->getLevel() == DeclNode::Unresolved && op &&
          isOnDemandDeclKind(op)) {
        deferred.insert(node);
        continue;
      }
      if (prunedModule && node->isLoaded() &&
          node->getLevel() == DeclNode::SignatureResolved &&
          isOpNamed(op, "zado.conformance")) {
        if (session.readPrecompiledConformance(node)) {
          waitingWitnesses.push_back(node);
          completed.push_back(op);
        } else
          node->markInvalid();
        continue;
      }
      if (waitForUse(node))
        continue;
      (void)resolveDecl(node, DeclNode::Complete, node->getLoc());
    }
    // Complete what something needed the signature of, until a pass finds
    // nothing more; completing one may need the signature of another.
    bool progress = true;
    while (progress) {
      progress = false;
      for (DeclNode *node : deferred) {
        if (node->getLevel() != DeclNode::SignatureResolved ||
            waitForUse(node))
          continue;
        (void)resolveDecl(node, DeclNode::Complete, node->getLoc());
        progress = true;
      }
    }
    // Each conformance released may use more traits, through what its
    // witnesses name, and so release more.
  } while (next < allDecls.size() ||
           (search && completeKeptWitnesses(*search, waitingWitnesses,
                                             waitingDecls)));
  setCompletedOps(nullptr);
}
