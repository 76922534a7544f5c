//===- ComptimeMembers.cpp - Named compile-time values --------------------===//
//
// `comptime name[params]: Type = value` declares a compile-time value at
// file level, in a struct, a trait or a function body. It resolves once
// something names it: its type and value are evaluated in a scope of their
// own that holds the parameters. A member with parameters (or with only a
// `where` clause) is a generator over them, so each use binds the
// parameters like a call. A trait may leave the value out: conforming
// structs provide it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/parse/LiteralValues.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/statements/StatementParser.h"

using namespace V;
using namespace V::ZADO;

bool DeclResolver::resolveComptimeMember(DeclNode *node, Lexer &lexer) {
  auto alias = llvm::cast<LIT::AliasDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  // The member ends with its line: a decorator on the next line belongs to
  // the next declaration, not to an `@` operator continuing the value.
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/true);
  llvm::SmallVector<Decorator, 2> decorators =
      parseDeclDecorators(parser, node);
  // In a function body the decorators belong to the statement.
  if (!llvm::isa_and_nonnull<LIT::FnOp>(
          node->getParent() ? node->getParent()->getOp() : nullptr))
    (void)applyCommonDecorators(node, decorators, {},
                                /*reportUnsupported=*/true);
  if (!parser.tok().isAny({Token::kw_comptime, Token::kw_alias})) {
    session.emitError(parser.tok().getLoc(),
                      "internal error: checked by stmt parser");
    return false;
  }
  parser.consume();
  llvm::SMLoc nameLoc = parser.tok().getLoc();
  mlir::StringAttr name;
  if (failed(parser.parseIdentifier(name,
                                    "internal error: checked by stmt parser")))
    return false;

  ParamListSyntax params;
  ASTNode *typeExpr = nullptr;
  if (failed(parseParamList(params, parser, ParamListKind::DeclParams,
                            /*trailingWhereAllowed=*/false)))
    return false;
  if (parser.tok().is(Token::colon)) {
    parser.consume();
    if (failed(parser.parseExpr(typeExpr, 3)))
      return false;
  }
  if (failed(parseTrailingWhereClauses(params, parser)))
    return false;

  DeclNode *scope =
      createResolvedDecl(nullptr, {}, {}, node->getLoc(), node->getParent());
  ResolvedParamList paramList;
  resolveParamList(paramList, params, scope);
  if (!paramList.isValid)
    return false;
  resolveSignatureConstraints(paramList);

  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(scope, ExprContextKind::InTypeSpecification);
  mlir::Type type;
  if (typeExpr && !(type = emitter.resolveTypeExpr(typeExpr,
                                                   /*allowParametric=*/true)))
    return false;

  mlir::TypedAttr value;
  mlir::Operation *owner = node->getParent() ? node->getParent()->getOp()
                                             : nullptr;
  if (parser.tok().is(Token::equal)) {
    parser.consume();
    ASTNode *valueExpr;
    if (failed(parser.parseExpr(valueExpr, 3)))
      return false;
    value = emitter.emitExprAsComptimeValue(
        valueExpr, ExprContextKind::InComptimeInitializer, type);
    if (value && type && value.getType() != type) {
      UValue converted = UValue::param(value);
      value = emitter.probeConversion(
          converted, valueExpr, ExprContextKind::InComptimeInitializer, type);
    }
    if (!value)
      return false;
    if (!type)
      type = value.getType();
  } else if (llvm::isa_and_nonnull<LIT::TraitDeclOp>(owner)) {
    // An associated value that conforming structs provide.
    if (!type) {
      session.emitError(nameLoc,
                        "comptime value without an initializer must have a "
                        "type");
      return false;
    }
  } else {
    session.emitError(nameLoc, "only traits may contain a comptime member "
                               "without an initializer");
    return false;
  }

  if (!paramList.paramDecls.empty() || !paramList.bodyConstraints.empty()) {
    // Uses bind the parameters; inside, they are positions of the
    // generator's own scope.
    ParamSubstituter substituter(paramList.paramDecls);
    llvm::SmallVector<mlir::Type> inputs;
    for (ParamDeclAttr decl : paramList.paramDecls)
      inputs.push_back(substituter.substitute(decl.getType()));
    PogListAttr pogs = substituter.substitute(paramList.getPogList());
    mlir::Type result = substituter.substitute(type);
    if (!pogs || !result || llvm::is_contained(inputs, mlir::Type()))
      return false;
    if (value) {
      mlir::TypedAttr body = substituter.substitute(value);
      if (!body)
        return false;
      value = GeneratorAttr::getRaw(body, inputs, pogs);
    }
    type = GeneratorType::get(context, inputs, result, pogs);
  }

  if (value)
    alias.setValueAttr(value);
  alias.setParamDeclAttr(
      ParamDeclAttr::get(context, alias.getParamDecl().getName(), type));
  node->takeOverFrom(scope);
  // A string on the line after the member is its doc string.
  if (parser.tok().is(Token::string)) {
    llvm::StringRef spelling = parser.tok().spelling;
    setDeclDocString(alias, stringLiteralValue(spelling),
                     session.getLocation(llvm::SMLoc::getFromPointer(
                         getStringBodyStart(spelling))));
    parser.consume();
  }
  if (!checkParentTraitMember(node, alias) || node->isInvalid())
    return false;
  notifyComptimeMember(session, node, nameLoc);
  return true;
}

bool DeclResolver::checkParentTraitMember(DeclNode *node,
                                          LIT::AliasDeclOp alias) {
  auto parentRef = alias->getAttrOfType<mlir::SymbolRefAttr>("parentTraitRef");
  if (!parentRef)
    return true;
  alias->removeAttr("parentTraitRef");
  if (node->isInvalid())
    return false;
  DeclNode *parentTrait = findDeclBySymbol(parentRef);
  if (!parentTrait)
    return false;
  ParamDeclAttr decl = alias.getParamDecl();
  // The member's name without the nesting mark of its declaration.
  llvm::StringRef name = decl.getName().getValue().split('`').first;
  llvm::ArrayRef<DeclNode *> found = parentTrait->lookupMember(
      mlir::StringAttr::get(session.getContext(), name));
  if (found.empty())
    return true;
  DeclNode *parentMember = found.front();
  if (!resolveDecl(parentMember, DeclNode::SignatureResolved,
                   parentMember->getLoc()))
    return false;
  auto parentAlias =
      llvm::dyn_cast_or_null<LIT::AliasDeclOp>(parentMember->getOp());
  if (!parentAlias)
    return true;
  // A value of this member's type must pass where the parent's is expected.
  mlir::Type expected = parentAlias.getParamDecl().getType();
  DeclNode *scope = node->getParent();
  llvm::SMLoc loc = scope ? scope->getLoc() : node->getLoc();
  auto *site = session.create<SyntheticExpr>(UValue(), LocRange(loc, loc));
  auto reference =
      ParamDeclRefAttr::get(session.getContext(), decl.getName(),
                            decl.getType());
  if (bindCompileTimeArgument(reference, site, expected, scope ? scope : node,
                              session))
    return true;
  ParserDiagnostic diagnostic = session.emitError(
      alias.getLoc(), "invalid redefinition of '" + name.str() +
                          "': cannot convert ");
  diagnostic.appendType(decl.getType());
  diagnostic << " to parent trait's member's type ";
  diagnostic.appendType(expected);
  diagnostic.attachNote(parentMember->getLoc())
      << "parent trait's member defined here";
  return false;
}
