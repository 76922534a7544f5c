//===- TraitCompositions.cpp - Members of trait compositions --------------===//
//
// A value bounded by several traits (`T: A & B`) has the members of every
// one of them. The composition has no declaration in source: its node is
// made on first use, and completing it gathers the members of the traits it
// combines, so that member lookup on such a value sees them all.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/DenseMap.h"

using namespace V;
using namespace V::ZADO;

bool DeclResolver::resolveTraitCompositionBody(mlir::Type traitType,
                                               DeclNode *node) {
  node->setLevel(DeclNode::Complete);
  auto traits = llvm::cast<LIT::TraitType>(traitType);
  // A composition is written in many places and declared in none: its
  // errors point at the use that completes it.
  llvm::SMLoc loc = node->getLoc();
  if (!loc.isValid())
    loc = resolutionStack.lookup(node);
  // The declared type of each comptime member taken so far, by name.
  llvm::DenseMap<mlir::StringAttr, mlir::Type> aliasTypes;
  for (mlir::SymbolRefAttr symbol : traits.getTraits()) {
    DeclNode *trait = findDeclBySymbol(symbol);
    if (!trait || !resolveDecl(trait, DeclNode::Complete, loc))
      return false;
    for (const auto &[name, members] : trait->getMembers()) {
      for (DeclNode *member : members) {
        if (!resolveDecl(member, DeclNode::SignatureResolved, loc))
          return false;
        mlir::Operation *op = member->getOp();
        // An inherited method its trait overrides was dropped.
        if (!op && !member->getValue())
          continue;
        // A member a more refined trait of the composition declares again
        // is taken from that trait.
        if (op && isRedeclaredByRefinement(*this, traits.getTraits(), {},
                                           symbol, name, op))
          continue;
        if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(op)) {
          // A method a trait only inherits comes from the trait that
          // declares it.
          if (!fn.getInheritedFrom())
            node->appendMember(name, member);
          continue;
        }
        if (auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(op)) {
          mlir::Type type = alias.getParamDecl().getType();
          auto [recorded, inserted] = aliasTypes.try_emplace(name, type);
          if (inserted) {
            node->appendMember(name, member);
            continue;
          }
          if (recorded->second == type)
            continue;
          if (llvm::isa<LIT::TraitType>(recorded->second) &&
              llvm::isa<LIT::TraitType>(type)) {
            node->appendMember(name, member);
            continue;
          }
          session.emitError(loc, "trait composition has conflicting types "
                                 "for '" +
                                     name.getValue() + "'");
          return false;
        }
        ParserDiagnostic diagnostic =
            session.emitError(loc, "unexpected decl in trait composition");
        diagnostic.attachNote(member->getLoc()) << " declared here";
        return false;
      }
    }
  }
  return true;
}
