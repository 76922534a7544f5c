//===- ProgramEntry.cpp - The exported `main` of a program ----------------===//
//
// A free function `main` is the program's entry. The symbol the linker and
// the JIT start is not the user's function but a C-convention `main` made
// from the standard library's prototype, whose body calls the library's
// wrapper specialised with the user's function: the wrapper owns what
// happens around the program (its exit status, an error leaving it).
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"

#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/overloads/TraitBinding.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/ImplicitLocOpBuilder.h"

using namespace V;
using namespace V::ZADO;

static constexpr llvm::StringLiteral startupModule = "std.builtin._startup";

/// The declaration \p name of the startup module \p module, completely
/// resolved; null when it is missing (reported) or failed (reported where
/// it failed).
static DeclNode *resolveStartupDecl(ParserSession &session, DeclNode *module,
                                    llvm::StringRef name, llvm::SMLoc loc) {
  LookupResult found = session.lookupNameInScope(
      name, loc, module, /*walkOuterScopes=*/false, /*resolveAllFound=*/true);
  if (found.kind == LookupResult::NotFound) {
    session.emitError(loc, "unable to resolve `Builtin.Startup` module when "
                           "exporting 'main'");
    return nullptr;
  }
  if (!found.found() || found.decls.empty())
    return nullptr;
  DeclNode *decl = found.decls.front();
  if (!session.getDeclResolver().resolveDecl(decl, DeclNode::Complete, loc) ||
      !llvm::isa<LIT::FnOp>(decl->getOp()))
    return nullptr;
  return decl;
}

void DeclResolver::exportMain(DeclNode *node) {
  auto fn = llvm::cast<LIT::FnOp>(node->getOp());
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  FuncType funcType = generator.getFuncType();
  const char *message = nullptr;
  unsigned implicitInputs = funcType.hasFlag(FuncTypeFlags::Throws) ? 2 : 0;
  if (!generator.getInputParams().empty())
    message = "'main()' does not accept parameters; remove the square "
              "brackets";
  else if (fn.getResultType() != session.getNoneType())
    message = "'main()' does not return a value; remove the return type";
  // The program starts synchronously: nothing could run an async main's
  // coroutine (its result slot would otherwise read as an argument).
  else if (funcType.hasFlag(FuncTypeFlags::Async))
    message = "'main()' cannot be async; remove 'async'";
  else if (fn.getFunctionType().getNumInputs() > implicitInputs)
    message = "'main()' does not accept arguments; remove them";
  else if (fn->getParentOfType<LIT::PackageOp>())
    message = "'main()' is not supported within packages";
  if (message) {
    session.emitError(node->getLoc(), message);
    return;
  }
  // A later explicit export of "main" is a re-export of this one.
  exportedNames.try_emplace("main", node->getLoc());

  // The startup module is imported whether or not the prelude is: without
  // the prelude, names are not looked up in it, but `main` is still
  // exported through the library's startup code.
  llvm::SMLoc loc = node->getLoc();
  mlir::MLIRContext *context = session.getContext();
  DeclNode *startup = session.importModuleFrom(startupModule, nullptr, loc);
  if (!startup || startup->isInvalid())
    return;
  DeclNode *prototype =
      resolveStartupDecl(session, startup, "__zelk_main_prototype", loc);
  if (!prototype)
    return;

  // The exported symbol: the prototype's signature in the C convention,
  // with a body of our own.
  auto prototypeFn = llvm::cast<LIT::FnOp>(prototype->getOp());
  mlir::Operation *module = node->getParent()->getOp();
  mlir::OpBuilder builder(context);
  builder.setInsertionPointToEnd(&module->getRegion(0).front());
  auto entry = llvm::cast<LIT::FnOp>(builder.clone(*prototypeFn));
  entry.setSymNameAttr(mlir::StringAttr::get(context, "main"));
  entry.setLinkageNameAttr(
      LinkageNameAttr::getFromString(context, "main", /*mangle=*/false));
  entry.setExportKind(ExportKind::exported);
  mlir::Block &body = entry.getBodyRegion().front();
  while (!body.empty())
    body.back().erase();
  FuncTypeGeneratorType prototypeType = prototypeFn.getFuncTypeGenerator();
  FuncType prototypeFuncType = prototypeType.getFuncType();
  entry.setFuncTypeGenerator(
      llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
          context, prototypeType.getInputParams(),
          prototypeFuncType.withFlags(prototypeFuncType.getFlags() |
                                      FuncTypeFlags::CABI),
          prototypeType.getPogList())));

  DeclNode *wrapper = resolveStartupDecl(session, startup,
                                         funcType.hasFlag(FuncTypeFlags::Throws)
                                             ? "__wrap_and_execute_raising_main"
                                             : "__wrap_and_execute_main",
                                         loc);
  if (!wrapper) {
    entry.erase();
    return;
  }

  // The wrapper bound to the user's function: a generator without
  // parameters of the wrapper's own function type.
  auto wrapperFn = llvm::cast<LIT::FnOp>(wrapper->getOp());
  FuncType wrapperType = wrapperFn.getFuncTypeGenerator().getFuncType();
  FuncType calleeFuncType =
      FuncType::get(wrapperType.getFunctionType(),
                    wrapperType.getArgConventions(), wrapperType.getFlags(),
                    wrapperType.getMetadata(), /*pogList=*/nullptr);
  auto calleeType = llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
      context, {}, calleeFuncType, PogListAttr::getEmpty(context)));
  mlir::TypedAttr userMain = SymbolConstantAttr::get(
      context, LIT::getQualifiedSymbolRef(fn), {}, generator);
  // A wrapper whose parameter is the closure trait of a function type takes
  // the function's closure.
  llvm::ArrayRef<mlir::Type> wrapperParams =
      wrapperFn.getFuncTypeGenerator().getInputParams();
  auto traits = wrapperParams.empty()
                    ? LIT::TraitType()
                    : llvm::dyn_cast<LIT::TraitType>(stripSugarFromParamType(
                          wrapperParams.front(), /*aliasesOnly=*/false));
  if (DeclNode *closureTrait =
          traits ? findClosureTraitDecl(session, traits) : nullptr) {
    // The closure is glue between the startup code and `main`: placed at
    // `main`'s name, its call into `main` would carry `main`'s own location
    // and read as `main` recursing in every compile-time failure under it.
    // It sits at the start of the declaration instead.
    llvm::SMLoc glueLoc = loc;
    if (node->hasSource()) {
      llvm::SMLoc start = node->getLexState().curToken.getLoc();
      if (start.isValid() && start.getPointer() < loc.getPointer())
        glueLoc = start;
    }
    mlir::Type closure =
        getFunctionClosureType(session, node, glueLoc, userMain, closureTrait);
    if (!closure) {
      session.emitError(loc, "cannot use 'main' as a closure of type ")
          .appendType(traits);
      entry.erase();
      return;
    }
    userMain = UpcastAttr::getFolded(traits, getTypeValueAttr(closure));
  }
  mlir::TypedAttr callee = SymbolConstantAttr::get(
      context, LIT::getQualifiedSymbolRef(wrapperFn), {userMain}, calleeType);

  mlir::ImplicitLocOpBuilder b(entry.getLoc(), context);
  b.setInsertionPointToEnd(&body);
  llvm::SmallVector<mlir::Value> operands(body.getArguments().begin(),
                                          body.getArguments().end());
  auto call = LIT::CallOp::create(b, calleeFuncType.getResults(), callee,
                                  /*origins=*/{}, operands);
  mlir::Value result;
  if (call->getNumResults() == 1) {
    result = call->getResult(0);
    mlir::Type declared = entry.getResultType();
    if (result.getType() != declared)
      result = RebindOp::create(b, declared, result);
  }
  emitFnReturnSequence(b, result, /*endFn=*/true);
}
