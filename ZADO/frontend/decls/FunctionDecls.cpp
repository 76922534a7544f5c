//===- FunctionDecls.cpp - Function declarations and bodies ---------------===//
//
// A `def` is resolved in two steps. Its signature level reads the header
// again, resolves the compile-time parameters and the signature in a scope
// of their own (so that a parameter name neither leaks into the enclosing
// scope nor collides with a sibling overload), and gives the `lit.fn` its
// function type, its parameters and an overload-unique symbol name; two
// declarations of one overload meet in the symbol table. Its complete level
// emits the body, whose arguments are already bound to the entry block.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/comptime/BuiltinEvaluator.h"
#include "ZADO/frontend/session/DebugScopes.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/signatures/FunctionSymbolNames.h"
#include "ZADO/frontend/parse/LiteralValues.h"
#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/frontend/session/ParserListener.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/members/SynthesizedFunctions.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/decls/SourceNames.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"

using namespace V;
using namespace V::ZADO;

/// Whether a decorator is `parameter`, plain or called.
static bool isParameterDecorator(const Decorator &decorator) {
  const ASTNode *expr = decorator.expr;
  if (auto *call = llvm::dyn_cast<CallExpr>(expr))
    expr = call->callee;
  auto *ref = llvm::dyn_cast<DeclRefExpr>(expr);
  return ref && ref->name == "parameter";
}

/// The nearest enclosing function op of \p op, or null.
static LIT::FnOp findEnclosingFn(mlir::Operation *op) {
  return op->getParentOfType<LIT::FnOp>();
}

/// Warns that a parametric `__call__` beside subscripts or dynamic members
/// cannot be called directly.
static void checkParametricCall(ParserSession &session, DeclNode *parent,
                                mlir::Operation *op,
                                const ParamListSyntax &params) {
  bool parametric = llvm::any_of(params.entries, [](const ParamSyntax &entry) {
    return entry.kwArgHandling != KwArgHandling::Inferred &&
           entry.vararg == VariadicKind::not_vararg;
  });
  if (!parametric)
    return;
  mlir::MLIRContext *context = session.getContext();
  const char *names[] = {"__getitem__", "__setitem__", "__getattr__"};
  bool any = llvm::any_of(names, [&](const char *name) {
    return !parent->lookupMember(mlir::StringAttr::get(context, name)).empty();
  });
  if (!any)
    return;
  ParserDiagnostic diagnostic = session.emitWarning(
      op->getLoc(), "parametric '__call__' method cannot be called directly "
                    "because '" +
                        getDeclName(parent->getOp()) +
                        "' defines '__getitem__', '__setitem__', or "
                        "'__getattr__'; consider using a different name for "
                        "this method");
  for (const char *name : names)
    for (DeclNode *member :
         parent->lookupMember(mlir::StringAttr::get(context, name)))
      diagnostic.attachNote(member->getLoc()) << name << " defined here";
}

/// Two declarations with one symbol name are the same overload, unless
/// some argument both have is keyword-only in the new one, or passed by
/// keyword in the earlier one, under different names.
static bool keptApartByKeywords(LIT::FnOp fn, LIT::FnOp previous) {
  auto pogs = [](LIT::FnOp op) -> llvm::ArrayRef<PogMetadataAttr> {
    PogListAttr list = op.getFuncTypeGenerator().getFuncType().getPogList();
    return list ? list.getPogs() : llvm::ArrayRef<PogMetadataAttr>();
  };
  for (auto [mine, theirs] : llvm::zip(pogs(fn), pogs(previous)))
    if ((mine.getPassingKind() == PassingKind::kw ||
         theirs.getPassingKind() == PassingKind::kw) &&
        mine.getName() != theirs.getName())
      return true;
  return false;
}

/// A parameter scope for the signature of the function of \p node, so that
/// the names made in it are scoped as the function's own (the function's
/// node takes them over). A method's signature sees the struct's
/// parameters under their names.
static DeclNode *openSignatureScope(DeclResolver &resolver, DeclNode *node,
                                    DeclNode *parent,
                                    DeclContext parentContext) {
  DeclNode *scope =
      resolver.createResolvedDecl(nullptr, {}, {}, node->getLoc(), parent);
  scope->markSignatureScope();
  if (parentContext != DeclContext::Struct)
    return scope;
  auto structOp = llvm::cast<LIT::StructDeclOp>(parent->getOp());
  auto signature = llvm::cast<LIT::TypeSignatureType>(structOp.getSignature());
  for (PogMetadataAttr pog : signature.getParamListAttrs().getPogs())
    if (llvm::ArrayRef<DeclNode *> members =
            parent->lookupMember(pog.getName());
        !members.empty())
      resolver.createResolvedDecl(nullptr, members.front()->getValue(),
                                  pog.getName(), members.front()->getLoc(),
                                  scope);
  return scope;
}

/// Refuses the capture list \p captures of a function that does not become
/// a closure; nothing happens when the list is empty.
static void refuseCaptureList(ParserSession &session, DeclNode *node,
                              FuncTypeFlags effects,
                              const CaptureListSyntax &captures) {
  if (captures.captures.empty() && !captures.hasDefaultConvention)
    return;
  if (bitEnumContainsAny(effects, FuncTypeFlags::CABI) &&
      !captures.captures.empty())
    session.emitError(node->getLoc(),
                      "a abi(\"C\") function cannot capture variables");
  else
    session.emitError(node->getLoc(),
                      "capturing nested functions cannot capture variables; "
                      "omit 'capturing' to form a closure");
  node->markInvalid();
}

/// Gives \p fn, named \p name in \p parent, what its resolved signature
/// says: its parameters (the implicit origins after the declared ones), its
/// type and generator, its symbol and source name and a named result.
static void setResolvedSignature(LIT::FnOp fn, mlir::StringAttr name,
                                 DeclNode *parent,
                                 FuncTypeGeneratorType generator,
                                 mlir::FunctionType functionType,
                                 const ResolvedParamList &paramList,
                                 ResolvedSignature &signature,
                                 const SignatureSyntax &signatureSyntax,
                                 SymbolTypeTexts &typeTexts) {
  llvm::SmallVector<ParamDeclAttr> allParams(paramList.paramDecls);
  llvm::append_range(allParams, signature.implicitOrigins);
  fn.setParamsAttr(ParamDeclArrayAttr::get(fn.getContext(), allParams));
  fn.setFunctionType(functionType);
  fn.setFuncTypeGenerator(generator);
  fn.setSymNameAttr(buildFnSymbolName(name, parent, generator, &typeTexts));
  fn.setSourceNameAttr(name);
  if (signatureSyntax.result.convention == ParamConvention::Out &&
      signatureSyntax.result.name)
    fn.setNamedResultAttr(signatureSyntax.result.name);
  // The placeholder's mark is found by its name among the function's few
  // discardable attributes: uniquing the name again costs more.
  for (mlir::NamedAttribute attr : fn->getDiscardableAttrs())
    if (attr.getName().getValue() == "sym_namex") {
      mlir::StringAttr mark = attr.getName();
      fn->removeDiscardableAttr(mark);
      break;
    }
}

/// Reports \p fn (of \p node) as a redefinition of \p earlier, the function
/// already under its symbol, when \p earlier is a member of its scope under
/// its name and no keyword sets the two apart. A nested function moved to
/// the file module keeps its symbol there but is no member of it under its
/// name: it overloads nothing, and the new function keeps the unique name
/// it was given.
static void checkRedefinition(ParserSession &session, DeclResolver &resolver,
                              DeclNode *node, LIT::FnOp fn, LIT::FnOp earlier,
                              mlir::StringAttr name) {
  DeclNode *earlierNode = resolver.lookupDeclForOp(earlier);
  DeclNode *earlierScope = earlierNode ? earlierNode->getParent() : nullptr;
  bool isMember =
      earlierScope &&
      llvm::is_contained(
          earlierScope->lookupMember(mlir::StringAttr::get(
              fn.getContext(), earlier.getSourceName().value_or(""))),
          earlierNode);
  if (!isMember || keptApartByKeywords(fn, earlier))
    return;
  bool sameResult =
      typesAreEquivalent(fn.getResultType(), earlier.getResultType());
  session.emitError(fn.getLoc(),
                    "redefinition of function " + name.getValue() +
                        (sameResult ? " with identical signature"
                                    : " cannot overload on return type only"))
          .attachNote(earlier.getLoc())
      << "previous definition here";
  node->markInvalid();
}

bool DeclResolver::resolveFnDecl(DeclNode *node, Lexer &lexer) {
  auto fn = llvm::cast<LIT::FnOp>(node->getOp());
  Parser parser(session, lexer, static_cast<uint64_t>(node->getLineLimit()),
                /*lineSensitive=*/false);
  llvm::SmallVector<Decorator, 2> decorators =
      parseDeclDecorators(parser, node);

  bool isAsync = false;
  if (parser.tok().is(Token::kw_async)) {
    isAsync = true;
    parser.consume();
  }
  if (parser.tok().is(Token::kw_fn))
    parser.emitError(parser.tok().getLoc(),
                     "'fn' has been removed; use 'def' instead")
        .addFixIt(FixIt::createTokenSubstitution(parser.tok().getLoc(), "def"));
  parser.consume();
  // The scan read the name already and gave it to the placeholder: taking
  // it from there spares uniquing its text again.
  mlir::StringAttr name = fn.getSourceNameAttr();
  if (!name || name.getValue() != parser.tok().spelling ||
      !llvm::isa<mlir::NoneType>(name.getType()))
    name = mlir::StringAttr::get(session.getContext(), parser.tok().spelling);
  llvm::SMLoc nameLoc;
  if (failed(parser.expectIdentifier("expected function name", &nameLoc,
                                     /*allowKeyword=*/true)))
    return false;

  DeclNode *parent = node->getParent();
  DeclContext parentContext =
      parent ? parent->getContext() : DeclContext::None;
  DeclNode *scope = openSignatureScope(*this, node, parent, parentContext);

  ParamListSyntax params;
  if (failed(parseParamList(params, parser, ParamListKind::DeclParams,
                            /*trailingWhereAllowed=*/true)))
    return false;
  if (name.getValue() == "__call__" && parentContext == DeclContext::Struct)
    checkParametricCall(session, parent, fn, params);

  SignatureSyntax signatureSyntax;
  if (isAsync) {
    signatureSyntax.effects |= FuncTypeFlags::Async;
    if (fn.getDefaultedTraitFn()) {
      session.emitError(fn.getLoc(), "async defaulted trait methods are not "
                                     "supported; remove the method or "
                                     "remove 'async'");
      return false;
    }
  }
  if (failed(parseArgsAndEffects(signatureSyntax, parser,
                                 ParamListKind::DefArgs)))
    return false;
  if (llvm::any_of(decorators, isParameterDecorator))
    signatureSyntax.effects |= FuncTypeFlags::Capturing;

  // A function nested in a function that does not capture its context by
  // reference may list what it captures.
  bool closureForm =
      findEnclosingFn(fn) &&
      !bitEnumContainsAny(signatureSyntax.effects, FuncTypeFlags::Capturing);
  CaptureListSyntax captures;
  if (failed(parseCaptureList(captures, parser)))
    return false;
  // Only a nested function that becomes a closure holds captures; one that
  // reaches its context by reference, or one that is not nested, cannot.
  if (!closureForm)
    refuseCaptureList(session, node, signatureSyntax.effects, captures);
  if (closureForm) {
    NestedCaptureSyntax &syntax = nestedCaptureSyntax[node];
    for (const CaptureListSyntax::Capture &capture : captures.captures)
      syntax.entries.push_back({capture.loc, capture.convention, capture.name});
    syntax.hasDefault = captures.hasDefaultConvention;
    syntax.defaultConvention = captures.defaultConvention;
  }

  if (failed(parseResult(signatureSyntax, parser)) ||
      failed(parseTrailingWhereClauses(params, parser)))
    return false;
  if (!params.whereClauses.empty() && parentContext == DeclContext::Trait) {
    session.emitError(fn.getLoc(),
                      "'where' clauses on trait methods are not supported");
    return false;
  }

  ResolvedParamList paramList;
  resolveParamList(paramList, params, scope);
  if (!paramList.isValid)
    return false;

  ResolvedSignature signature;
  resolveSignature(signature, paramList, signatureSyntax, nullptr, node, name);
  if (signature.sourceResultType == session.getTypeCheckErrorType() ||
      llvm::any_of(signatureSyntax.args,
                   [](const ParamSyntax &arg) { return arg.hasError; }))
    node->markInvalid();

  FunctionDecoratorContext decoratorContext{&session, node, fn, name,
                                            &signature, scope};
  // Decorators that no function decorator takes are left to the body.
  for (const Decorator &decorator : applyCommonDecorators(
           node, decorators,
           [&](const Decorator &decorator) {
             return dispatchFnDecorator(decoratorContext, decorator);
           },
           /*reportUnsupported=*/false))
    pendingBodyDecorators[node].push_back(decorator.expr);
  finishFnDecorators(decoratorContext);

  node->takeOverFrom(scope);
  checkSpecialMethodSignature(signature, node, name);

  if (failed(parser.expect(Token::colon, "expected ':' in function "
                                         "definition")))
    return false;

  mlir::FunctionType functionType;
  FuncTypeGeneratorType generator =
      signature.buildFuncTypeGenerator(&functionType);
  if (!generator)
    return false;

  setResolvedSignature(fn, name, parent, generator, functionType, paramList,
                       signature, signatureSyntax, session.symbolTypeTexts);
  if (mlir::Operation *previous = insertDeclOp(fn, node))
    checkRedefinition(session, *this, node, fn, llvm::cast<LIT::FnOp>(previous),
                      name);

  // Only a `main` declared in a module is the program's entry point; one
  // nested in a function or a member is an ordinary function.
  DeclContext owner = parentContext;
  if (name.getValue() == "main" &&
      (owner == DeclContext::FileModule || owner == DeclContext::Package))
    exportMain(node);
  attachFunctionSubprogram(session, fn);
  notifyFunctionDecl(session, node, nameLoc);
  return true;
}

/// Whether the operation before \p builder's insertion point already leaves
/// the function.
static bool endsInReturn(mlir::OpBuilder &builder) {
  mlir::Block *block = builder.getInsertionBlock();
  if (builder.getInsertionPoint() == block->begin())
    return false;
  mlir::Operation *last = &*std::prev(builder.getInsertionPoint());
  return isOpNamed(last, "lit.return") || isOpNamed(last, "lit.raise");
}

void V::ZADO::emitFnReturnSequence(LIT::FnOp fn, mlir::OpBuilder &builder,
                                   ParserSession &) {
  if (endsInReturn(builder) || fn.getFunctionType().getNumResults() != 1)
    return;
  mlir::ImplicitLocOpBuilder b(fn.getLoc(), builder);
  emitFnReturnSequence(b, {}, /*endFn=*/false);
}

/// A named result returned by value is a variable of the body, declared
/// before its statements; one returned through a by-reference slot is that
/// slot's argument, bound with the signature.
static void declareNamedResult(DeclNode *node) {
  auto fn = llvm::cast<LIT::FnOp>(node->getOp());
  mlir::StringAttr name = fn.getNamedResultAttr();
  if (!name || fn.getFuncTypeGenerator().getFuncType().hasByRefResult())
    return;
  mlir::Block &entry = fn.getBodyRegion().front();
  mlir::OpBuilder builder = mlir::OpBuilder::atBlockBegin(&entry);
  ExprEmitter emitter(node, builder);
  LIT::VarDeclKind kind = fn.getSpecialFnInfo().isInitializer()
                              ? LIT::VarDeclKind::initoutarg
                              : LIT::VarDeclKind::var;
  mlir::Operation *var = emitter.emitVarDecl(name.getValue(),
                                             fn.getResultType(), fn.getLoc(),
                                             kind);
  ParserSession &session = node->getSession();
  llvm::SMLoc loc = node->getLoc();
  DeclNode *result = session.getDeclResolver().createResolvedDecl(
      nullptr, {}, name, loc, node);
  result->setSSAValue(var->getResult(0), UValue::MutableMemory);
  notifySignature(session, result, name.getValue(), loc);
}

bool DeclResolver::resolveFnBody(DeclNode *node, Lexer &lexer) {
  node->setLevel(DeclNode::Complete);
  llvm::SmallVector<const ASTNode *, 2> bodyDecorators =
      pendingBodyDecorators.lookup(node);
  pendingBodyDecorators.erase(node);
  applyCompilerDecorators(node, bodyDecorators,
                          [](const ASTNode *) { return false; });
  auto fn = llvm::cast<LIT::FnOp>(node->getOp());
  DeclNode *parent = node->getParent();
  Parser parser(session, lexer);
  // Functions that only declare a signature write `...` as their body.
  if ((parent && parent->getContext() == DeclContext::Trait) ||
      fn.getExternal() || fn.getUnavailableInfoAttr()) {
    LexerState start = lexer.getState();
    std::optional<Token> docString;
    if (parser.tok().is(Token::string)) {
      docString = parser.tok();
      parser.consume();
      if (!parser.tok().startsLine()) {
        lexer.restoreState(start);
        docString.reset();
      }
    }
    if (parser.tok().is(Token::ellipsis)) {
      parser.consume();
      // A declared-only method keeps its doc string like one with a body.
      if (docString)
        setDeclDocString(fn, stringLiteralValue(docString->spelling),
                         session.getLocation(llvm::SMLoc::getFromPointer(
                             getStringBodyStart(docString->spelling))));
      mlir::Block &entry = fn.getBodyRegion().front();
      mlir::OpBuilder builder = mlir::OpBuilder::atBlockEnd(&entry);
      if (!entry.empty() && isOpNamed(&entry.back(), "lit.end_fn"))
        entry.back().erase();
      UnreachableOp::create(builder, fn.getLoc(),
                            /*isAfterUnreachableCall=*/false);
      return true;
    }
    if (fn.getUnavailableInfoAttr()) {
      session
          .emitError(parser.tok().getLoc(),
                     "unexpected function body in @unavailable function "
                     "declaration, use '...'")
          .attachNote(fn.getLoc())
          << "in '" << fn.getSourceName().value_or("") << "', declared here";
      return false;
    }
    if (fn.getDefaultedTraitFn() && parser.tok().is(Token::kw_pass) &&
        fn.getResultType() != session.getNoneType()) {
      llvm::SMLoc at = parser.tok().getLoc();
      session
          .emitError(at, "trait method with a return type must not use "
                         "'pass'; use '...' to declare the method as "
                         "required")
          .addFixIt(FixIt::createTokenSubstitution(at, "..."))
          .attachNote(fn.getLoc())
          << "in '" << fn.getSourceName().value_or("") << "', declared here";
      return false;
    }
    lexer.restoreState(start);
    parser = Parser(session, lexer);
  }
  // The body's locations are scoped in the function's own subprogram,
  // whatever scope was open where the function was asked for. What the
  // body already holds (the operation that ends it, made with the
  // function) was located in the scope open then, and moves in too.
  DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo();
  OpenDebugScope debugScope(
      debugInfo, debugInfo ? DebugInfo::getFunctionSubprogram(fn) : nullptr);
  if (debugScope.isOpen())
    for (mlir::Operation &op : fn.getBodyRegion().front())
      if (mlir::FileLineColRange range =
              DebugInfo::findFileLineColLoc(op.getLoc()))
        op.setLoc(debugInfo->getScopedLoc(range));
  declareNamedResult(node);
  if (!parseDeclBody(parser, node))
    return false;
  if (node->isInvalid() || (parent && parent->isInvalid()))
    return true;
  if (fn.getResultType() == session.getNoneType() || fn.getNamedResultAttr()) {
    mlir::Block &entry = fn.getBodyRegion().front();
    mlir::OpBuilder builder(session.getContext());
    if (!entry.empty() && isOpNamed(&entry.back(), "lit.end_fn"))
      builder.setInsertionPoint(&entry.back());
    else
      builder.setInsertionPointToEnd(&entry);
    // A named result is returned with the value the body left in it.
    if (!endsInReturn(builder) && fn.getFunctionType().getNumResults() == 1) {
      ExprEmitter emitter(node, builder);
      emitter.emitReturnFromFn(fn.getLoc(), {}, /*endFn=*/false);
    }
  }
  // A builtin body is checked once, where it is defined, so that its calls
  // can rely on it evaluating.
  if (fn.getInlineLevel() == InlineLevel::always_inline_builtin)
    checkBuiltinFunctionDefinition(session, fn);
  // The symbol of an external function is defined elsewhere; a body
  // written here would never run.
  if (fn.getExternal())
    session.emitError(node->getLoc(), "unexpected function body in extern "
                                      "function declaration, use `...`");
  return true;
}
