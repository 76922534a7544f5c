//===- ExtensionDecls.cpp - Extensions of structs -------------------------===//
//
// An extension adds members and conformances to a struct declared
// elsewhere. Its members stay in its own table; the front end finds them
// through the struct the extension names, which the header records. A
// member may share a struct member's name only as another overload of a
// method.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSignature.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/conformance/TraitDefaults.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

// Resolves an extension in two steps that share state through the extension op and its node. The
// header step finds the struct, copies its parameters, signature and self type, and records the
// listed traits. The body step starts from the struct symbol recorded there, parses the members,
// rejects clashes with the struct's own, and then adds a conformance for each listed trait the
// struct lacks. The header must therefore succeed in finding the struct before the body can do
// anything.
bool DeclResolver::resolveExtensionDecl(DeclNode *node, Lexer &lexer) {
  auto extension = llvm::cast<LIT::ExtensionDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/false);
  (void)parseDeclDecorators(parser, node);
  parser.consume(); // the keyword, checked by the statement parser
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  if (failed(parser.parseIdentifier(
          name, "internal error: checked by extension parser", &nameLoc)))
    return false;

  DeclNode *parent = node->getParent();
  // The search starts in the scope that holds the extension and walks outwards. Candidates are not
  // resolved here; only the struct picked below is.
  LookupResult found = session.lookupNameInScope(name, nameLoc, parent,
                                                 /*walkOuterScopes=*/true,
                                                 /*resolveAllFound=*/false);
  DeclNode *structDecl = nullptr;
  if (found.found())
    for (DeclNode *decl : found.decls)
      if (llvm::isa_and_nonnull<LIT::StructDeclOp>(decl->getOp())) {
        // The first struct wins; other kinds of declaration under the same name are passed over.
        structDecl = decl;
        break;
      }
  if (!structDecl) {
    session.emitError(nameLoc, "can't find a struct named '" +
                                   name.getValue() + "'");
    return false;
  }
  // The self type, parameters and signature copied below are read from the struct, so its own
  // header has to be resolved first.
  if (!resolveDecl(structDecl, DeclNode::SignatureResolved, nameLoc))
    return false;
  auto structOp = llvm::cast<LIT::StructDeclOp>(structDecl->getOp());
  // The body step finds the struct again through this symbol. If the header fails before this
  // point, the symbol is not set here.
  extension.setTargetStructAttr(LIT::getQualifiedSymbolRef(structOp));
  node->setSelfType(structDecl->getSelfType());
  // The extension is written in terms of the struct's parameters.
  extension.setParamsAttr(structOp.getParamsAttr());
  extension.setSignature(
      llvm::cast<LIT::TypeSignatureType>(structOp.getSignature()));

  llvm::SmallVector<ConformanceEntry, 2> entries;
  // A MapVector iterates in insertion order, so `listed` and what is built from it come out in a
  // stable order, with one entry per trait symbol.
  llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> traits;
  DeclNode *scope = createResolvedDecl(nullptr, {}, {}, node->getLoc(), parent);
  if (failed(parseConformanceList(parser, entries, /*whereAllowed=*/false)) ||
      !checkConformanceEntries(entries, scope, /*isTrait=*/false, traits,
                               structDecl->getConformanceOriginMap(true)))
    return false;
  // Conformance entries are checked in a scope node of their own, so an error marked there has to
  // be carried over to the extension.
  if (scope->isInvalid())
    node->markInvalid();
  llvm::SmallVector<mlir::SymbolRefAttr, 6> listed;
  for (auto &[trait, constraint] : traits)
    listed.push_back(trait);
  llvm::SmallVector<mlir::SymbolRefAttr> parents =
      getImmediateParents(*this, listed);
  extension.setImmediateParentsAttr(V::SymbolRefArrayAttr::get(context, parents));
  // With no traits listed the canonical trait is left unset, which the body step takes as having
  // no conformances to add.
  if (!listed.empty())
    extension.setCanonicalTrait(llvm::cast<LIT::TraitType>(
        getCanonicalTraitType(
            LIT::TraitType::getWithConstraints(context, listed, {}))));
  notifyTraitDecl(session, node, nameLoc);

  // Catching '[' before the ':' check lets the error explain that the struct's parameters already
  // apply and point at the struct.
  if (parser.tok().is(Token::l_square)) {
    parser.consume();
    session
        .emitError(parser.tok().getLoc(),
                   "cannot specify parameter declarations on extensions")
        .attachNote(structDecl->getLoc())
        << "extension already assumes these parameter declarations";
    return false;
  }
  return succeeded(
      parser.expect(Token::colon, "expected ':' in extension definition"));
}

bool DeclResolver::resolveExtensionBody(DeclNode *node, Lexer &lexer) {
  auto extension = llvm::cast<LIT::ExtensionDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  mlir::SymbolRefAttr target = extension.getTargetStructAttr();
  DeclNode *structDecl = target ? findDeclBySymbol(target) : nullptr;
  auto structOp = structDecl
                      ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(
                            structDecl->getOp())
                      : LIT::StructDeclOp();
  // Without its struct there is nothing to extend; the header reported why.
  if (!structOp)
    return false;

  // The struct's parameters are declared as members of the extension before its body is parsed, so
  // that the body can refer to them by display name.
  for (ParamDeclAttr param : structOp.getParams().getValue())
    createResolvedDecl(
        nullptr,
        ParamDeclRefAttr::get(context, param.getName(), param.getType()),
        mlir::StringAttr::get(context, getDisplayName(param.getName(),
                                                      /*lastComponent=*/false)),
        node->getLoc(), node);

  Parser parser(session, lexer);
  if (!parseDeclBody(parser, node))
    return false;
  checkDeclBodyEnd(node, lexer);

  // Members must not take the name of a struct member, except methods,
  // which add overloads.
  for (auto &[name, list] : node->getMembers()) {
    DeclNode *first = list.front();
    // These are the parameters declared above, not members written in the body; the struct can
    // hold the same names without a conflict.
    if (llvm::isa_and_nonnull<ParamDeclRefAttr>(first->getValue()))
      continue;
    llvm::ArrayRef<DeclNode *> existing = structDecl->lookupMember(name);
    if (existing.empty())
      continue;
    bool isMethod = llvm::isa_and_nonnull<LIT::FnOp>(first->getOp());
    bool structMethod =
        llvm::isa_and_nonnull<LIT::FnOp>(existing.front()->getOp());
    if (isMethod && structMethod)
      continue;
    // Each declaration under the name gets its own error. If the struct has a field `size` and the
    // extension two methods `size`, both methods are reported and marked invalid. Checking stops
    // at the first conflicting name, before a conformance is created.
    for (DeclNode *member : list) {
      session
          .emitError(member->getLoc(),
                     "invalid redefinition of '" + name.getValue() + "'")
          .attachNote(existing.front()->getLoc())
          << "extension " << (isMethod ? "method" : "declaration")
          << " conflicts with struct "
          << (structMethod ? "method" : "declaration");
      member->markInvalid();
    }
    return false;
  }

  // An unset canonical trait becomes a null type here, which `dyn_cast_or_null` accepts and turns
  // into a null `added`.
  auto added = llvm::dyn_cast_or_null<LIT::TraitType>(
      extension.getCanonicalTraitAttr()
          ? extension.getCanonicalTraitAttr().getValue()
          : mlir::Type());
  if (!added)
    return true;
  auto own = llvm::cast<LIT::TraitType>(structOp.getCanonicalTrait());
  // Inserting at the block's end places the conformances after what the block already holds, in
  // the order the loop visits the traits.
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&extension.getFields().front());
  for (mlir::SymbolRefAttr trait : added.getTraits()) {
    // A trait the struct already has needs no second conformance: if the struct has A and B and
    // the extension adds B and C, just C gets one.
    if (llvm::is_contained(own.getTraits(), trait))
      continue;
    // The parent list stays empty when the trait's declaration can't be found.
    V::SymbolRefArrayAttr parents = V::SymbolRefArrayAttr::get(context, {});
    if (DeclNode *traitDecl = findDeclBySymbol(trait))
      if (auto traitOp =
              llvm::dyn_cast_or_null<LIT::TraitDeclOp>(traitDecl->getOp()))
        parents = traitOp.getImmediateParents();
    auto conformance = ConformanceOp::create(
        builder, extension.getLoc(),
        mlir::StringAttr::get(context, stringifySymbolRef(trait)), trait,
        parents, getTrueConstraint(context));
    conformance.getBody().emplaceBlock();
    DeclNode *decl = createResolvedDecl(
        conformance, {}, conformance.getSymNameAttr(), node->getLoc(), node);
    // The conformance has no source text to resolve, so its level is set directly.
    decl->setLevel(DeclNode::SignatureResolved);
    // The trait's defaults are the extension's members, as a struct's own
    // conformance makes them the struct's.
    if (DeclNode *traitDecl = findDeclBySymbol(trait))
      if (!declareTraitDefaultMembers(node, traitDecl))
        return false;
  }
  return true;
}
