//===- Closures.cpp - Nested functions and their captures -----------------===//
//
// A nested function is settled once its header is resolved: one that lists
// captures or a default capture convention becomes a closure; any other is
// emitted where it is declared and then moved to the end of its file module,
// where it is a plain function. The compile-time parameters of enclosing
// declarations that it mentions become its leading parameters, and its name
// inside the enclosing function denotes it with those bound to the
// enclosing function's own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/Closures.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/frontend/DeclResolver.h"
#include "ZADO/frontend/EmitterOps.h"
#include "ZADO/frontend/ExprEmitter.h"
#include "ZADO/frontend/ExprNodes.h"
#include "ZADO/frontend/ParserSession.h"
#include "ZADO/frontend/SharedParseState.h"
#include "ZADO/frontend/SignatureSyntax.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

using namespace V;
using namespace V::ZADO;

/// Function-type flags a hoisted function keeps: raises, async, a result
/// returned by reference and the C calling convention.
static constexpr uint16_t kHoistedFlagMask = 0x223;

//===----------------------------------------------------------------------===//
// Enclosing parameters
//===----------------------------------------------------------------------===//

/// The parameter declarations of \p op when it is a function or a struct.
static ParamDeclArrayAttr getDeclaredParams(mlir::Operation *op) {
  if (auto fn = llvm::dyn_cast<LIT::FnOp>(op))
    return fn.getParamsAttr();
  if (auto structOp = llvm::dyn_cast<LIT::StructDeclOp>(op))
    return structOp.getParamsAttr();
  return {};
}

llvm::SmallVector<ParamDeclRefAttr>
V::ZADO::collectEnclosingParamRefs(LIT::FnOp fn) {
  llvm::SmallVector<ParamDeclAttr> enclosing;
  for (mlir::Operation *op = fn->getParentOp(); op; op = op->getParentOp())
    if (ParamDeclArrayAttr params = getDeclaredParams(op))
      enclosing.insert(enclosing.begin(), params.getValue().begin(),
                       params.getValue().end());
  if (enclosing.empty())
    return {};
  llvm::DenseSet<mlir::StringAttr> names;
  for (ParamDeclAttr decl : enclosing)
    names.insert(decl.getName());

  llvm::DenseSet<mlir::StringAttr> used;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](ParamDeclRefAttr ref) {
    if (names.contains(ref.getName()))
      used.insert(ref.getName());
  });
  fn->walk([&](mlir::Operation *op) {
    if (mlir::Attribute properties = op->getPropertiesAsAttribute())
      walker.walk(properties);
    walker.walk(op->getDiscardableAttrDictionary());
    for (mlir::Type type : op->getResultTypes())
      walker.walk(type);
    for (mlir::Region &region : op->getRegions())
      for (mlir::Block &block : region)
        for (mlir::BlockArgument argument : block.getArguments())
          walker.walk(argument.getType());
  });

  llvm::SmallVector<ParamDeclRefAttr> refs;
  for (ParamDeclAttr decl : enclosing)
    if (used.erase(decl.getName()))
      refs.push_back(ParamDeclRefAttr::get(fn.getContext(), decl.getName(),
                                           decl.getType()));
  return refs;
}

//===----------------------------------------------------------------------===//
// Hoisting
//===----------------------------------------------------------------------===//

/// Whether a function taking \p param must capture: its type holds a
/// capturing function type or names a closure trait.
static bool needsCapturingType(ParamDeclAttr param, DeclResolver &resolver) {
  bool found = false;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](FuncType type) {
    if (type.getFlags() & EffectCapturing)
      found = true;
  });
  walker.addWalk([&](mlir::SymbolRefAttr symbol) {
    DeclNode *decl = resolver.findDeclBySymbol(symbol);
    auto trait =
        decl ? llvm::dyn_cast_or_null<LIT::TraitDeclOp>(decl->getOp())
             : LIT::TraitDeclOp();
    if (trait && trait.getDefinesClosure())
      found = true;
  });
  walker.walk(param.getType());
  return found;
}

DeclNode *ClosureBuilder::hoistNestedFunction(
    DeclNode *nested, llvm::ArrayRef<ParamDeclRefAttr> enclosingParams) {
  auto fn = llvm::cast<LIT::FnOp>(nested->getOp());
  mlir::MLIRContext *context = fn.getContext();
  DeclResolver &resolver = session.getDeclResolver();

  DeclNode *fileNode = nested->getParent();
  while (fileNode && !llvm::isa_and_nonnull<LIT::FileModuleOp>(
                         fileNode->getOp()))
    fileNode = fileNode->getParent();
  if (!fileNode)
    return nullptr;
  auto fileModule = llvm::cast<LIT::FileModuleOp>(fileNode->getOp());

  llvm::SmallVector<ParamDeclAttr> added;
  for (ParamDeclRefAttr ref : enclosingParams)
    added.push_back(ParamDeclAttr::get(context, ref.getName(), ref.getType()));
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  if (!added.empty())
    generator = LIT::substituteFuncTypeParams(generator, added);
  if (!generator)
    return nullptr;

  FuncType funcType = generator.getFuncType();
  bool capturing = funcType.getFlags() & EffectCapturing;
  if (!capturing)
    capturing = llvm::any_of(added, [&](ParamDeclAttr param) {
      return needsCapturingType(param, resolver);
    });
  uint16_t flags = capturing ? funcType.getFlags() | EffectCapturing
                             : funcType.getFlags() & kHoistedFlagMask;
  generator = llvm::cast<FuncTypeGeneratorType>(
      GeneratorType::get(context, generator.getInputParams(),
                         funcType.withFlags(flags), generator.getPogList()));

  // The symbol leaves the table of the op it was declared in before it
  // joins the file module's.
  mlir::SymbolRefAttr oldSymbol = LIT::getQualifiedSymbolRef(fn);
  mlir::Operation *oldTable = fn->getParentOp();
  if (oldTable && oldTable->hasTrait<mlir::OpTrait::SymbolTable>())
    session.getSymbolTables().getSymbolTable(oldTable).remove(fn);
  mlir::Block &body = fileModule.getBodyRegion().front();
  fn->moveBefore(&body, body.end());
  fn.setSymNameAttr(fileNode->makeNestedName(fn.getSymNameAttr()));
  fn.setFuncTypeGenerator(generator);
  if (!added.empty()) {
    llvm::SmallVector<ParamDeclAttr> params(added);
    if (ParamDeclArrayAttr own = fn.getParamsAttr())
      llvm::append_range(params, own.getValue());
    fn.setParamsAttr(ParamDeclArrayAttr::get(context, params));
  }
  fn.setNoDocRequired(true);

  DeclNode *hoisted = resolver.createResolvedDeclForSymbol(
      fn, nullptr, nested->getLoc(), fileNode);
  resolver.registerSymbol(hoisted);
  (void)resolver.insertDeclOp(fn, hoisted);

  // A call of the function from its own body named it where it was.
  if (mlir::SymbolRefAttr newSymbol = LIT::getQualifiedSymbolRef(fn);
      oldSymbol && newSymbol && oldSymbol != newSymbol) {
    mlir::AttrTypeReplacer replacer;
    replacer.addReplacement([&](mlir::SymbolRefAttr symbol)
                                -> std::optional<mlir::Attribute> {
      if (symbol == oldSymbol)
        return newSymbol;
      return std::nullopt;
    });
    fn->walk([&](mlir::Operation *op) {
      if (mlir::Attribute properties = op->getPropertiesAsAttribute())
        (void)op->setPropertiesFromAttribute(replacer.replace(properties),
                                             nullptr);
      replacer.replaceElementsIn(op, /*replaceAttrs=*/false,
                                 /*replaceLocs=*/false,
                                 /*replaceTypes=*/true);
    });
  }

  if (added.empty())
    return hoisted;
  // Inside the enclosing function the name passes the enclosing parameters
  // on; the function's own stay open.
  llvm::SmallVector<mlir::TypedAttr> values;
  for (ParamDeclRefAttr ref : enclosingParams)
    values.push_back(ref);
  ParamBinder binder = session.makeParamBinder();
  mlir::TypedAttr ref = LIT::buildFunctionRefAttr(
      fn, &binder, ParameterExprArrayAttr::get(context, values));
  nested->setOp(nullptr);
  nested->setValue(ref);
  return hoisted;
}

//===----------------------------------------------------------------------===//
// Resolution of nested functions
//===----------------------------------------------------------------------===//

bool DeclResolver::resolveNestedFunction(DeclNode *node, llvm::SMLoc usePos) {
  if (!resolveDecl(node, DeclNode::SignatureResolved, usePos))
    return false;
  NestedCaptureSyntax syntax = nestedCaptureSyntax.lookup(node);
  nestedCaptureSyntax.erase(node);
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp());
  if (!fn)
    return resolveDecl(node, DeclNode::Complete, usePos);
  uint16_t flags = fn.getFuncTypeGenerator().getFuncType().getFlags();
  // A capturing function reaches the enclosing values itself and stays
  // where it is.
  if (flags & EffectCapturing)
    return resolveDecl(node, DeclNode::Complete, usePos);
  if (syntax.hasEntries || syntax.hasDefault) {
    if ((flags & EffectCABI) && syntax.hasEntries)
      session.emitError(node->getLoc(),
                        "a abi(\"C\") function cannot capture variables");
    else
      session.emitError(node->getLoc(),
                        "internal error: this build of zelk cannot emit "
                        "closures yet");
    node->markInvalid();
    return false;
  }
  if (!resolveDecl(node, DeclNode::Complete, usePos))
    return false;
  fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp());
  // A body parsed on its own has no file module to move the function to.
  if (!fn || !fn->getParentOfType<LIT::FileModuleOp>())
    return true;
  // Compile-time declarations of the body are resolved on demand; the
  // parameters they mention must be known before the function moves.
  for (size_t i = 0; i < allDecls.size(); ++i) {
    DeclNode *inner = allDecls[i];
    if (inner->getLevel() == DeclNode::Unresolved && inner->getOp() &&
        fn->isProperAncestor(inner->getOp()))
      (void)resolveDecl(inner, DeclNode::SignatureResolved, inner->getLoc());
  }
  ClosureBuilder builder(session);
  return builder.hoistNestedFunction(node, collectEnclosingParamRefs(fn)) !=
         nullptr;
}

//===----------------------------------------------------------------------===//
// Uses of enclosing values
//===----------------------------------------------------------------------===//

/// The op a run-time value declaration lives in: its variable, or the op
/// whose region holds its value; null for other declarations.
static mlir::Operation *getRuntimeValueHolder(DeclNode *decl) {
  if (isVarDecl(decl->getOp()))
    return decl->getOp();
  if (mlir::Value value = decl->getSSAValue())
    if (mlir::Region *region = value.getParentRegion())
      return region->getParentOp();
  return nullptr;
}

bool V::ZADO::reportUncapturedOuterValue(DeclNode *decl, DeclNode *scope,
                                         llvm::StringRef name, llvm::SMLoc loc,
                                         ExprEmitter &emitter) {
  if (!emitter.hasIRBuilder() || !decl)
    return false;
  DeclNode *fnDecl = findEnclosingFnDecl(scope);
  auto fn = fnDecl ? llvm::dyn_cast<LIT::FnOp>(fnDecl->getOp()) : LIT::FnOp();
  if (!fn || !fn->getParentOfType<LIT::FnOp>() || fn.getParamDeclAttr() ||
      (fn.getFuncTypeGenerator().getFuncType().getFlags() & EffectCapturing))
    return false;
  // Values of the function itself, and those of no function at all, are
  // reached directly.
  mlir::Operation *holder = getRuntimeValueHolder(decl);
  if (!holder || fn->isAncestor(holder) ||
      (!llvm::isa<LIT::FnOp>(holder) && !holder->getParentOfType<LIT::FnOp>()))
    return false;
  emitter.getSession().emitError(
      loc, "Could not infer capture convention of the captured value " + name);
  return true;
}
