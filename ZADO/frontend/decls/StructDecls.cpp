//===- StructDecls.cpp - Struct declarations, bodies and fields -----------===//
//
// A struct resolves in two levels. Its signature level reads the header:
// the compile-time parameters, declared in a scope of their own so that the
// conformance list and `where` clauses can name them, and the traits it
// conforms to, each with its condition. That is all a use of the struct's
// type needs. Its complete level emits the body, gives each field its
// type, decides how values of the struct are passed, and records one
// conformance per trait.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/comptime/ConstraintEvaluation.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/members/ImplicitMembers.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/conformance/TraitDefaults.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/decls/SourceNames.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

// Turns the source of a struct into its op attributes, fields and conformance ops, in steps that
// must run in order. The signature step parses the header and leaves the parameters, self type and
// canonical trait on the op, and it parks decorators that need the fields in
// pendingBodyDecorators. The body step reads these back, resolves the field members, settles how
// values are passed and records the conformances. The field step gives a single field its type. A
// false result means that a step stopped early, whereas the body step may also return true for a
// struct it has marked invalid.
bool DeclResolver::resolveStructSignature(DeclNode *node, Lexer &lexer) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  // A header may run over several lines, so line sensitivity is off here, unlike in the parser of
  // a field. The node's line limit still bounds it.
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/false);
  // Decorators stand before the keyword, so they have to be parsed first for the consume below to
  // meet `struct`.
  llvm::SmallVector<Decorator, 2> decorators =
      parseDeclDecorators(parser, node);
  // A parameter scope, so that the names made in it are scoped as the
  // struct's own; the struct's node takes them over.
  DeclNode *scope =
      createResolvedDecl(nullptr, {}, {}, node->getLoc(), node->getParent());
  scope->markSignatureScope();
  parser.consume(); // `struct`, checked by the statement parser
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  if (failed(parser.parseIdentifier(
          name, "internal error: checked by stmt parser", &nameLoc)))
    return false;

  // The calls follow the order of the source: parameters, conformance list, trailing `where`
  // clauses, colon. Parameter parsing refuses a trailing `where` because those clauses come after
  // the conformance list, yet they are still collected into the same parameter syntax.
  ParamListSyntax params;
  llvm::SmallVector<ConformanceEntry, 2> entries;
  if (failed(parseParamList(params, parser, ParamListKind::DeclParams,
                            /*trailingWhereAllowed=*/false)) ||
      failed(parseConformanceList(parser, entries, /*whereAllowed=*/true)) ||
      failed(parseTrailingWhereClauses(params, parser)))
    return false;
  // The node may already have been marked invalid while its header was parsed; the colon is
  // checked first so that its error is still reported.
  if (failed(parser.expect(Token::colon, "expected ':' in struct definition")) ||
      node->isInvalid())
    return false;

  ResolvedParamList paramList;
  // Parameters must be resolved into the scope before the conformance entries and constraints,
  // whose conditions are looked up there.
  resolveParamList(paramList, params, scope);
  if (!paramList.isValid)
    return false;
  // The map keeps insertion order, so the trait list built from it follows the order of the
  // source, and a trait named twice takes up one entry.
  llvm::MapVector<mlir::SymbolRefAttr, ConstraintAttr> traits;
  if (!checkConformanceEntries(entries, scope, /*isTrait=*/false, traits,
                               node->getConformanceOriginMap(true)))
    return false;
  resolveSignatureConstraints(paramList);

  // Every struct is a type, and deletable unless it must be destroyed
  // explicitly; neither condition can be weakened.
  auto preludeTrait = [&](llvm::StringRef traitName) -> mlir::SymbolRefAttr {
    // A prelude trait that is not found gives a null reference, and the code below then leaves its
    // entry out.
    DeclNode *trait = session.lookupPreludeTrait(traitName, node->getLoc());
    return trait ? LIT::getQualifiedSymbolRef(trait->getOp())
                 : mlir::SymbolRefAttr();
  };
  // Assigning through the index replaces a condition the source may have given for this trait.
  if (mlir::SymbolRefAttr anyType = preludeTrait("AnyType"))
    traits[anyType] = getTrueConstraint(context);

  structOp.setParamsAttr(
      ParamDeclArrayAttr::get(context, paramList.paramDecls));
  // The checked form returns null when the parameters do not make a valid signature, in place of
  // asserting. Its error carries an unknown location.
  auto signature = LIT::TypeSignatureType::getChecked(
      [&] { return mlir::emitError(mlir::UnknownLoc::get(context)); },
      paramList.paramDecls, paramList.getPogList());
  if (!signature)
    return false;
  structOp.setSignature(signature);
  // The self type is the struct applied to references to its own parameters: a struct S with
  // parameters A and B gets S[A, B], not a version with concrete values.
  llvm::SmallVector<mlir::TypedAttr> ownParams;
  for (ParamDeclAttr decl : paramList.paramDecls)
    ownParams.push_back(
        ParamDeclRefAttr::get(context, decl.getName(), decl.getType()));
  node->setSelfType(structOp.getStructType(ownParams));
  // This is the starting value. The body step changes it when the struct conforms to one of the
  // passing traits.
  structOp.setConvention(LIT::TypeConvention::memory_only);
  // Decorators that need the fields are applied once the body is emitted.
  for (const Decorator &decorator : applyCommonDecorators(
           node, decorators,
           [&](const Decorator &decorator) {
             return applyStructSignatureDecorator(structOp, scope, decorator);
           },
           /*reportUnsupported=*/false))
    pendingBodyDecorators[node].push_back(decorator.expr);
  // From here on the parameters belong to the node, which is where field types and the body look
  // them up. The early exits above leave the node without them.
  node->takeOverFrom(scope);

  // There are three outcomes: no value means failure, an empty text means that the struct has no
  // explicit destroy message, and any other text is the message to store.
  std::optional<std::string> message =
      getExplicitDestroyMessage(decorators, structOp.getSymNameAttr(),
                                session);
  if (!message)
    return false;
  mlir::SymbolRefAttr deletable = preludeTrait("ImplicitlyDeletable");
  if (!message->empty()) {
    structOp.setLinearTypeErrorMsg(*message);
    // With an explicit destroy message, a conformance under a condition may stay as written, while
    // an unconditional one contradicts the decorator. A struct that does not list the trait passes
    // as well.
    auto it = deletable ? traits.find(deletable) : traits.end();
    if (it != traits.end() && isUnconditionalConstraint(it->second)) {
      session.emitError(node->getLoc(),
                        "@explicit_destroy cannot be combined with "
                        "unconditional conformance to 'ImplicitlyDeletable'; "
                        "use a where-clause for conditional conformance or "
                        "remove @explicit_destroy");
      node->markInvalid();
      return false;
    }
  } else if (deletable) {
    traits[deletable] = getTrueConstraint(context);
  }

  // The two lists run in parallel: the constraint at index i belongs to the trait at index i. The
  // body step pairs them in the same way.
  llvm::SmallVector<mlir::SymbolRefAttr, 6> symbols;
  llvm::SmallVector<ConstraintAttr, 6> constraints;
  for (auto [trait, constraint] : traits) {
    symbols.push_back(trait);
    constraints.push_back(constraint);
  }
  structOp.setCanonicalTrait(llvm::cast<LIT::TraitType>(getCanonicalTraitType(
      LIT::TraitType::getWithConstraints(context, symbols, constraints))));
  // The name lists the parameter types it finds in the signature attribute and is then memoised,
  // so it must not be asked for before setSignature.
  SourceNameBuilder names(session);
  if (DebugInfo::SourceNameAttr sourceName = names.getDeclSourceName(structOp))
    structOp.setSourceNameAttr(sourceName);
  // The listener is told last, when the op has all the attributes this step gives it.
  notifyStructDecl(session, node, nameLoc);
  return true;
}

// A false result leaves the field without a type, and the body step then treats the struct as
// having a failed field.
bool DeclResolver::resolveStructField(DeclNode *node, Lexer &lexer) {
  auto field = llvm::cast<LIT::StructFieldOp>(node->getOp());
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/true);
  llvm::SmallVector<Decorator, 2> decorators =
      parseDeclDecorators(parser, node);
  parser.consume(); // `var`, checked by the statement parser
  mlir::StringAttr name;
  llvm::SMLoc nameLoc;
  if (failed(parser.parseIdentifier(
          name, "internal error: checked by stmt parser", &nameLoc)))
    return false;
  // A field's type is not inferred, so anything but a colon after the name is an error.
  if (!parser.tok().is(Token::colon)) {
    session.emitError(node->getLoc(),
                      "struct field declaration must have a type");
    return false;
  }
  parser.consume();
  ASTNode *typeExpr;
  if (failed(parser.parseExpr(typeExpr, 3)))
    return false;
  // The type is resolved in the scope of the parent struct, so it can name the struct's
  // parameters. There is no builder, as a type expression has no place to emit code into.
  ExprEmitter emitter = ExprEmitter::withoutBuilder(
      node->getParent(), ExprContextKind::InTypeSpecification);
  mlir::Type type = emitter.resolveTypeExpr(typeExpr);
  if (!type)
    return false;
  // All sugar is stripped for this test, so a trait hidden behind an alias is refused too. The
  // type stored below keeps its sugar.
  if (llvm::isa<LIT::TraitType>(
          stripSugarFromParamType(type, /*aliasesOnly=*/false))) {
    ParserDiagnostic diagnostic = session.emitError(
        node->getLoc(), "struct fields do not support trait types; ");
    diagnostic.appendType(type)
        << " is a trait, use a concrete type or compile-time generic";
    return false;
  }
  field.setTypeAttr(mlir::TypeAttr::get(type));
  // A decorator is recognised as a plain name; one written as a call or any other expression gives
  // a null reference here and ends in the error below.
  for (const Decorator &decorator : decorators) {
    auto *ref = llvm::dyn_cast<DeclRefExpr>(decorator.expr);
    if (ref && ref->name == "__allow_legacy_any_origin_fields") {
      field.setAllowLegacyAnyOrigin(true);
      continue;
    }
    if (ref && ref->name == "doc_hidden") {
      field.setIsDocHidden(true);
      continue;
    }
    LocRange range = decorator.expr->getSourceRange();
    session.emitError(decorator.expr->getLoc(),
                      "decorators not supported on this statement")
        .addFixIt(FixIt::createRemoval(range));
  }
  // An unsupported decorator does not fail the field.
  notifyStructField(session, node, nameLoc);
  return true;
}

bool DeclResolver::resolveStructBody(DeclNode *node, Lexer &lexer) {
  auto structOp = llvm::cast<LIT::StructDeclOp>(node->getOp());
  mlir::MLIRContext *context = session.getContext();
  Parser parser(session, lexer);
  if (!parseDeclBody(parser, node))
    return false;
  checkDeclBodyEnd(node, lexer);
  // The level is raised before the fields are resolved, so a field type that leads back to this
  // struct finds it complete.
  node->setLevel(DeclNode::Complete);

  llvm::SmallVector<std::pair<LIT::StructFieldOp, DeclNode *>, 3> fields;
  bool fieldFailed = false;
  // Members are grouped by name, with a list per name. Methods and other members are passed over,
  // and a member without an op is tolerated.
  for (auto &[name, list] : node->getMembers())
    for (DeclNode *member : list)
      if (auto field =
              llvm::dyn_cast_or_null<LIT::StructFieldOp>(member->getOp())) {
        // A failing field does not end the loop, so the errors of the remaining fields are
        // reported in the same run.
        if (resolveDecl(member, DeclNode::SignatureResolved,
                        member->getLoc()))
          fields.push_back({field, member});
        else
          fieldFailed = true;
      }

  // This relies on the signature step, since the cast requires the canonical trait to be set.
  auto traits = llvm::cast<LIT::TraitType>(structOp.getCanonicalTrait());
  llvm::ArrayRef<ConstraintAttr> constraints = traits.getConstraints();
  for (auto [index, trait] : llvm::enumerate(traits.getTraits())) {
    // The constraint list may be shorter than the trait list; a trait past its end counts as
    // unconditional. The loop that creates the conformances follows the same rule.
    if (index >= constraints.size() ||
        isUnconditionalConstraint(constraints[index]))
      continue;
    // The last part of the symbol is compared, so the module path of the trait plays no role.
    llvm::StringRef leaf = trait.getLeafReference().getValue();
    const char *message = nullptr;
    if (leaf == "ImplicitlyDeletable" && !structOp.getLinearTypeErrorMsg())
      message = "conditional conformance to 'ImplicitlyDeletable' requires "
                "@explicit_destroy to provide the error message when the "
                "constraint is not satisfied";
    else if (leaf == "TrivialRegisterPassable")
      message = "conditional conformance to 'TrivialRegisterPassable' is not "
                "supported";
    if (!message)
      continue;
    // The error points at the condition itself, and the step ends before any conformance op has
    // been created.
    session.emitError(constraints[index].getLoc(), message);
    node->markInvalid();
    return false;
  }

  // How values travel follows the passing traits the struct lists.
  if (std::optional<ConstraintAttr> condition =
          findConformanceCondition(structOp, "RegisterPassable")) {
    // A null condition counts as unconditional. Under a real condition the convention stays as it
    // was and the constraint is recorded beside it, so the member check below does not run on
    // account of this trait.
    if (!*condition || isUnconditionalConstraint(*condition))
      structOp.setConvention(LIT::TypeConvention::register_passable);
    else
      structOp.setRegisterPassableConstraintAttr(*condition);
  }
  // This comes after RegisterPassable so that the stronger convention wins when a struct has both.
  // No condition needs to be looked at, because a conditional conformance was refused above.
  if (findConformanceCondition(structOp, "TrivialRegisterPassable"))
    structOp.setConvention(LIT::TypeConvention::register_passable_trivial);
  unsigned convention = unsigned(structOp.getConvention());
  if (convention != 0) {
    for (auto [field, member] : fields) {
      // Kinds and conventions are compared as numbers, a higher one being stricter. In a trivial
      // struct, at 2, a field of kind 1 is an error, while a struct at 1 accepts fields of kind 1
      // and 2.
      if (getRegisterPassableKind(field.getType(), member->getLoc(),
                                  session) >= convention)
        continue;
      llvm::StringRef prefix = convention == 2 ? "Trivial" : "";
      ParserDiagnostic diagnostic = session.emitError(
          node->getLoc(), "all members of '" + prefix +
                              "RegisterPassable' struct must themselves be '" +
                              prefix + "RegisterPassable'");
      diagnostic.attachNote(member->getLoc())
          << "'" << field.getName() << "' declared with type ";
      diagnostic.appendType(field.getType());
      node->markInvalid();
      // One offending field is enough to explain the error, so the others are not listed.
      break;
    }
  }
  // The lookup returns a copy, so the entry can be erased at once. Doing it before the validity
  // test means that an invalid struct leaves no entry behind either.
  llvm::SmallVector<const ASTNode *, 2> bodyDecorators =
      pendingBodyDecorators.lookup(node);
  pendingBodyDecorators.erase(node);
  // The body has been processed, so the step reports success; the invalid mark on the node is what
  // tells others of the errors.
  if (node->isInvalid())
    return true;

  // Conformances are appended to the block that holds the fields, after what the body has already
  // put there.
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&structOp.getFields().front());
  for (auto [index, trait] : llvm::enumerate(traits.getTraits())) {
    ConstraintAttr constraint = index < constraints.size()
                                    ? constraints[index]
                                    : getTrueConstraint(context);
    // A trait whose declaration is not found still gets its conformance op, with an empty parent
    // list and no default members.
    DeclNode *traitDecl = findDeclBySymbol(trait);
    V::SymbolRefArrayAttr parents = V::SymbolRefArrayAttr::get(context, {});
    if (traitDecl)
      if (auto traitOp =
              llvm::dyn_cast_or_null<LIT::TraitDeclOp>(traitDecl->getOp()))
        parents = traitOp.getImmediateParents();
    auto conformance = ConformanceOp::create(
        builder, structOp.getLoc(),
        mlir::StringAttr::get(context, stringifySymbolRef(trait)), trait,
        parents, constraint);
    // The body region starts out empty and needs a block before anything can be inserted into it.
    conformance.getBody().emplaceBlock();
    DeclNode *conformanceDecl = createResolvedDecl(
        conformance, {}, conformance.getSymNameAttr(), node->getLoc(), node);
    // The conformance stops at the signature level here, which leaves its completion to a later
    // request.
    conformanceDecl->setLevel(DeclNode::SignatureResolved);
    // A field whose type was refused leaves the struct without the members
    // its fields give it: checking its traits would report those members
    // missing after the error that explains why.
    if (fieldFailed) {
      conformanceDecl->setLevel(DeclNode::Complete);
      conformanceDecl->markInvalid();
    }
    // Default members are declared even when a field has failed, so uses of them can still be
    // found.
    if (traitDecl && !declareTraitDefaultMembers(node, traitDecl))
      return false;
  }
  // Lifecycle members and body decorators work from the fields, so both are left out when one of
  // them has no type.
  if (fieldFailed)
    return true;
  // Lifecycle members come before the decorators, which then run on a struct that already has them
  // and the defaults of its traits.
  synthesizeLifecycleMembers(node);
  applyCompilerDecorators(node, bodyDecorators,
                          [&](const ASTNode *decorator) {
                            return handleStructDecorator(node, decorator);
                          });
  return true;
}
