//===- InheritedMembers.cpp - Members that traits pass on -----------------===//
//
// A refining trait lists the members that the traits it refines declare:
// their nodes hold the declaring trait's own op and have no text of their
// own. Resolving such a node decides what it becomes here: a method the
// inheriting declaration writes itself wins and the inherited one is
// dropped; anything else becomes a copy in the inheriting declaration, with
// the declaring trait's `Self` replaced by the inheriting declaration's,
// recording where it came from. A copied method keeps its signature only:
// its body never runs. (A struct's defaults are settled by its conformance
// checks instead.)
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/frontend/members/ImplicitMembers.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

mlir::SymbolRefAttr V::ZADO::getDeclaringSymbol(mlir::Operation *member) {
  mlir::Operation *parent = member ? member->getParentOp() : nullptr;
  return parent ? LIT::getQualifiedSymbolRef(parent) : mlir::SymbolRefAttr();
}

bool V::ZADO::isInheritedMember(mlir::Operation *member) {
  if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(member))
    return bool(fn.getInheritedFrom());
  if (auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(member))
    return bool(alias.getInheritedFrom());
  return false;
}

/// Gives \p fn an entry block whose arguments have its input types.
static mlir::Block *addFunctionEntryBlock(LIT::FnOp fn) {
  mlir::Region &body = fn.getBodyRegion();
  mlir::Block *block = new mlir::Block();
  body.push_back(block);
  for (mlir::Type input : fn.getFunctionType().getInputs())
    block->addArgument(input, fn.getLoc());
  return block;
}

/// The replacer of an inherited member: the declaring trait's `Self` value
/// becomes the inheriting declaration's.
static ParamValueReplacer makeSelfReplacer(DeclNode *trait,
                                           DeclNode *inheritor) {
  return ParamValueReplacer(getTypeValueAttr(trait->getSelfType()),
                            getTypeValueAttr(inheritor->getSelfType()));
}

/// The body block of a struct, trait or extension.
static mlir::Block &getDeclBody(mlir::Operation *decl) {
  return decl->getRegion(0).front();
}

/// The declaring trait's node for the member \p op and the member's own
/// node there.
static std::pair<DeclNode *, DeclNode *>
findDeclaringMember(DeclResolver &resolver, mlir::Operation *op) {
  mlir::SymbolRefAttr traitRef = getDeclaringSymbol(op);
  DeclNode *trait = traitRef ? resolver.findDeclBySymbol(traitRef) : nullptr;
  // The first node made for an op is the one of its own declaration.
  DeclNode *member = resolver.lookupDeclForOp(op);
  if (!trait || !member || member->getParent() != trait)
    return {nullptr, nullptr};
  return {trait, member};
}

bool DeclResolver::resolveInheritedMethod(DeclNode *node) {
  auto fn = llvm::cast<LIT::FnOp>(node->getOp());
  DeclNode *parent = node->getParent();
  if (!parent || !parent->getOp())
    return false;
  if (!llvm::isa_and_nonnull<LIT::TraitDeclOp>(fn->getParentOp()))
    return true;
  auto [trait, declared] = findDeclaringMember(*this, fn);
  if (!trait ||
      !resolveDecl(declared, DeclNode::SignatureResolved, declared->getLoc()))
    return false;

  // A method the inheriting declaration writes with the same symbol wins.
  mlir::SymbolRefAttr parentRef = LIT::getQualifiedSymbolRef(parent->getOp());
  mlir::StringAttr name =
      mlir::StringAttr::get(session.getContext(), getDeclName(fn));
  for (DeclNode *own : llvm::to_vector(parent->lookupMember(name))) {
    if (own == node || !own->getOp() || isInheritedMember(own->getOp()) ||
        getDeclaringSymbol(own->getOp()) != parentRef)
      continue;
    if (!resolveDecl(own, DeclNode::SignatureResolved, own->getLoc()))
      return false;
    if (own->getOp()->getAttr(mlir::SymbolTable::getSymbolAttrName()) ==
        fn.getSymNameAttr()) {
      node->setOp(nullptr);
      node->setLevel(DeclNode::Complete);
      return true;
    }
  }
  if (!resolveDecl(declared, DeclNode::Complete, declared->getLoc()))
    return false;

  auto copy = llvm::cast<LIT::FnOp>(fn->cloneWithoutRegions());
  mlir::Block *entry = addFunctionEntryBlock(copy);
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(entry);
  ZADO::UnreachableOp::create(builder, copy.getLoc(), mlir::BoolAttr());
  ParamValueReplacer replacer = makeSelfReplacer(trait, parent);
  if (FuncTypeGeneratorType generator = copy.getFuncTypeGenerator())
    if (auto replaced = llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
            replacer.replaceInType(generator)))
      copy.setFuncTypeGenerator(replaced);
  if (mlir::FunctionType type = copy.getFunctionType())
    if (auto replaced = llvm::dyn_cast_or_null<mlir::FunctionType>(
            replacer.replaceInType(type)))
      copy.setFunctionType(replaced);
  for (mlir::BlockArgument argument : entry->getArguments())
    if (mlir::Type replaced = replacer.replaceInType(argument.getType()))
      argument.setType(replaced);
  copy.setInheritedFromAttr(LIT::getQualifiedSymbolRef(trait->getOp()));
  getDeclBody(parent->getOp()).push_back(copy);
  node->setOp(copy);
  declsByOp.try_emplace(copy, node);
  insertDeclOp(copy, node);
  node->setLevel(DeclNode::Complete);
  return true;
}

bool DeclResolver::resolveInheritedComptimeMember(DeclNode *node) {
  auto alias = llvm::cast<LIT::AliasDeclOp>(node->getOp());
  DeclNode *parent = node->getParent();
  if (!parent || !parent->getOp())
    return false;
  // Triviality members of a struct are computed from its members.
  if (resolveTrivialityAlias(node))
    return !node->isInvalid();
  if (!llvm::isa_and_nonnull<LIT::TraitDeclOp>(alias->getParentOp()))
    return true;
  auto [trait, declared] = findDeclaringMember(*this, alias);
  if (!trait || !resolveDecl(declared, DeclNode::Complete, declared->getLoc()))
    return false;
  auto copy = llvm::cast<LIT::AliasDeclOp>(alias->clone());
  ParamValueReplacer replacer = makeSelfReplacer(trait, parent);
  ParamDeclAttr decl = alias.getParamDecl();
  mlir::Type type = replacer.replaceInType(decl.getType());
  copy.setParamDeclAttr(ParamDeclAttr::get(
      session.getContext(), decl.getName(), type ? type : decl.getType()));
  if (mlir::TypedAttr value = alias.getValueAttr()) {
    if (auto replaced = llvm::dyn_cast_or_null<mlir::TypedAttr>(
            replacer.replaceInAttr(value)))
      value = replaced;
    copy.setValueAttr(value);
  }
  copy.setInheritedFromAttr(LIT::getQualifiedSymbolRef(trait->getOp()));
  getDeclBody(parent->getOp()).push_back(copy);
  node->setOp(copy);
  declsByOp.try_emplace(copy, node);
  node->setLevel(DeclNode::Complete);
  return true;
}
