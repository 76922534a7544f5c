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

#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/closures/ClosureSynthesis.h"
#include "ZADO/support/ir/IRUtils.h"

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOValueBuilders.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/members/MemberRewriters.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/signatures/Signatures.h"
#include "ZADO/frontend/types/TypeClassification.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "llvm/BinaryFormat/Dwarf.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SetVector.h"

using namespace V;
using namespace V::ZADO;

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
V::ZADO::collectEnclosingParamRefs(LIT::FnOp fn,
                                   llvm::ArrayRef<mlir::Type> capturedTypes) {
  llvm::SmallVector<ParamDeclAttr> enclosing;
  for (mlir::Operation *op = fn->getParentOp(); op; op = op->getParentOp()) {
    if (ParamDeclArrayAttr params = getDeclaredParams(op))
      enclosing.insert(enclosing.begin(), params.getValue().begin(),
                       params.getValue().end());
    // A compile-time region around the function declares its values like
    // parameters (a `comptime for` its variable).
    if (auto region = llvm::dyn_cast<DeclInterface>(op);
        region && llvm::isa<ZADODialect>(op->getDialect()))
      llvm::append_range(enclosing, region.getParamDecls());
    // So does an enclosing body its capturing functions and the
    // compile-time values it declares.
    if (auto outer = llvm::dyn_cast<LIT::FnOp>(op))
      outer.getBodyRegion().walk([&](mlir::Operation *inner) {
        if (fn->isAncestor(inner))
          return;
        if (auto value = llvm::dyn_cast<LIT::FnOp>(inner)) {
          if (ParamDeclAttr decl = value.getParamDeclAttr())
            enclosing.push_back(decl);
        } else if (auto declaring = llvm::dyn_cast<ParamOpInterface>(inner);
                   declaring && llvm::isa<ZADODialect>(inner->getDialect())) {
          declaring.walkParamDecls(
              [&](ParamDeclAttr decl) { enclosing.push_back(decl); });
        }
      });
  }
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
  // A captured value's type becomes a field of the closure's struct: a
  // parameter it names is needed even where the body names nothing of it
  // (a capture of a `T` it never reads, a `Holder[T]` of which it reads
  // only an `Int` field).
  for (mlir::Type type : capturedTypes)
    walker.walk(type);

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
    if (type.hasFlag(FuncTypeFlags::Capturing))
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
  bool capturing = funcType.hasFlag(FuncTypeFlags::Capturing);
  if (!capturing)
    capturing = llvm::any_of(added, [&](ParamDeclAttr param) {
      return needsCapturingType(param, resolver);
    });
  // A hoisted function that captures nothing keeps every flag but
  // capturing.
  FuncTypeFlags flags = capturing
                            ? funcType.getFlags() | FuncTypeFlags::Capturing
                            : funcType.getFlags() & ~FuncTypeFlags::Capturing;
  generator = llvm::cast<FuncTypeGeneratorType>(
      GeneratorType::get(context, generator.getInputParams(),
                         funcType.withFlags(flags), generator.getPogList()));

  // The symbol leaves the table of the op it was declared in before it
  // joins the file module's.
  mlir::SymbolRefAttr oldSymbol = LIT::getQualifiedSymbolRef(fn);
  mlir::Operation *oldTable = fn->getParentOp();
  if (oldTable && oldTable->hasTrait<mlir::OpTrait::SymbolTable>())
    session.getSymbolTables().getSymbolTable(oldTable).remove(fn);
  // Calling a capturing function value from the body marked what it
  // captured as used there; the function leaves the body those values live
  // in, and its calls in that body mark them instead (the parameter the
  // function is given is bound to the capturing function there).
  llvm::SmallVector<LIT::OwnershipUseOp> foreignUses;
  fn->walk([&](LIT::OwnershipUseOp use) {
    mlir::Operation *owner = use.getValue().getParentRegion()->getParentOp();
    if (!fn->isAncestor(owner))
      foreignUses.push_back(use);
  });
  for (LIT::OwnershipUseOp use : foreignUses)
    use.erase();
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
  for (DeclNode *scope = nested->getParent(); scope != fileNode;
       scope = scope->getParent())
    if (llvm::isa_and_nonnull<LIT::FnOp>(scope->getOp()))
      state->hoistedWithin[scope].push_back(hoisted);
  // What was declared inside the function is declared inside it where it
  // now lives.
  hoisted->takeOverFrom(nested);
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
  FuncType funcType = fn.getFuncTypeGenerator().getFuncType();
  // A capturing function reaches the enclosing values itself and stays
  // where it is, as a compile-time value of the function around it.
  if (funcType.hasFlag(FuncTypeFlags::Capturing)) {
    if (!resolveDecl(node, DeclNode::Complete, usePos))
      return false;
    return makeCapturingFunctionValue(node);
  }
  if (!syntax.entries.empty() || syntax.hasDefault) {
    if (funcType.hasFlag(FuncTypeFlags::CABI) && !syntax.entries.empty()) {
      session.emitError(node->getLoc(),
                        "a abi(\"C\") function cannot capture variables");
      node->markInvalid();
      return false;
    }
    ClosureBuilder &closures = session.getClosureBuilder();
    mlir::OpBuilder builder(fn);
    ExprEmitter emitter(node->getParent(), builder);
    // Every entry is resolved, so that each bad one is reported.
    bool resolved = true;
    for (const NestedCaptureSyntax::Entry &entry : syntax.entries)
      if (!closures.resolveCapture(
              node, entry.loc,
              mlir::StringAttr::get(session.getContext(), entry.name),
              CaptureConvention(entry.convention), emitter))
        resolved = false;
    if (syntax.hasDefault)
      closures.setDefaultCaptureConvention(
          node, CaptureConvention(syntax.defaultConvention));
    if (!resolved) {
      node->markInvalid();
      return false;
    }
    if (!resolveDecl(node, DeclNode::Complete, usePos))
      return false;
    return emitNestedFunctionClosure(node);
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
  return session.getClosureBuilder().hoistNestedFunction(
             node, collectEnclosingParamRefs(fn)) != nullptr;
}

bool ClosureBuilder::reportSelfReferences(DeclNode *nested,
                                          llvm::StringRef what) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(nested->getOp());
  mlir::SymbolRefAttr symbol = fn ? LIT::getQualifiedSymbolRef(fn)
                                  : mlir::SymbolRefAttr();
  if (!symbol)
    return false;
  llvm::StringRef name = fn.getSourceName().value_or("");
  bool reported = false;
  auto report = [&](mlir::Operation *root) {
    root->walk([&](mlir::Operation *op) {
      if (op == fn.getOperation())
        return;
      bool names = false;
      mlir::AttrTypeWalker walker;
      walker.addWalk([&](mlir::SymbolRefAttr ref) {
        names |= ref == symbol;
        return names ? mlir::WalkResult::interrupt()
                     : mlir::WalkResult::advance();
      });
      if (mlir::Attribute properties = op->getPropertiesAsAttribute())
        (void)walker.walk(properties);
      if (!names)
        (void)walker.walk(op->getDiscardableAttrDictionary());
      if (!names)
        return;
      session.emitError(op->getLoc(),
                        what + " '" + name + "' cannot " +
                            (llvm::isa<LIT::CallOp>(op) ? "call"
                                                        : "refer to") +
                            " itself");
      reported = true;
    });
  };
  report(fn);
  for (DeclNode *hoisted : state->hoistedWithin.lookup(nested))
    if (mlir::Operation *op = hoisted->getOp())
      report(op);
  return reported;
}

bool DeclResolver::emitNestedFunctionClosure(DeclNode *node) {
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp());
  if (!fn)
    return false;
  DeclNode *fileModule = findFileModuleDecl(node);
  // A body parsed on its own has no file module for the closure's types.
  if (!fileModule)
    return true;
  ClosureBuilder &closures = session.getClosureBuilder();
  // The closure replaces the function, so nothing in it may name the
  // function.
  if (closures.reportSelfReferences(node, "closure")) {
    node->markInvalid();
    return false;
  }
  llvm::SmallVector<CaptureRecord> captures = closures.getCaptures(node);
  // Moved captures make the closure copyable only when their values copy
  // implicitly; the other conventions were checked when resolved.
  bool copyable = llvm::all_of(captures, [&](const CaptureRecord &capture) {
    return capture.convention != CaptureConvention::Move ||
           conformsToImplicitlyCopyable(capture.value.getTypeInfo(),
                                        node->getLoc(), session);
  });
  llvm::SmallVector<mlir::Type> capturedTypes;
  for (const CaptureRecord &capture : captures)
    capturedTypes.push_back(capture.value.getType());
  mlir::Value closure =
      closures.emitClosureInit(fileModule, node, captures, copyable,
                               collectEnclosingParamRefs(fn, capturedTypes));
  if (!closure) {
    node->markInvalid();
    return false;
  }
  mlir::Operation *table = fn->getParentOp();
  if (table && table->hasTrait<mlir::OpTrait::SymbolTable>())
    session.getSymbolTables().getSymbolTable(table).remove(fn);
  (void)forgetOp(fn);
  fn.erase();
  node->setOp(nullptr);
  node->setSSAValue(closure, UValue::MutableMemory);
  return true;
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
                                         ExprEmitter &emitter,
                                         DeclNode **capture) {
  if (!emitter.hasIRBuilder() || !decl)
    return false;
  DeclNode *fnDecl = findEnclosingFnDecl(scope);
  auto fn = fnDecl ? llvm::dyn_cast<LIT::FnOp>(fnDecl->getOp()) : LIT::FnOp();
  if (!fn || !fn->getParentOfType<LIT::FnOp>() || fn.getParamDeclAttr() ||
      fn.getFuncTypeGenerator().getFuncType().hasFlag(FuncTypeFlags::Capturing))
    return false;
  // A capture the nested function already holds is its own value.
  for (DeclNode *node = scope; node; node = node->getParent()) {
    if (decl->getParent() == node)
      return false;
    if (node == fnDecl)
      break;
  }
  // Values of the function itself, and those of no function at all, are
  // reached directly.
  mlir::Operation *holder = getRuntimeValueHolder(decl);
  if (!holder || fn->isAncestor(holder) ||
      (!llvm::isa<LIT::FnOp>(holder) && !holder->getParentOfType<LIT::FnOp>()))
    return false;
  ParserSession &session = emitter.getSession();
  ClosureBuilder &closures = session.getClosureBuilder();
  if (capture && closures.getDefaultCaptureConvention(fnDecl) !=
                     CaptureConvention::Unspecified) {
    *capture = closures.captureImplicitly(
        fnDecl, mlir::StringAttr::get(session.getContext(), name), loc);
    return *capture == nullptr;
  }
  session.emitError(
      loc, "Could not infer capture convention of the captured value " + name);
  return true;
}

//===----------------------------------------------------------------------===//
// Closure emission
//===----------------------------------------------------------------------===//

namespace {
/// The closure flags of `!zado.closure` that the front end writes.
enum : uint32_t { kClosureNonEscaping = 1, kClosureRegisterPassable = 3 };
} // namespace

/// The "::"-joined symbol names of the ops from \p op outward, up to (not
/// including) the first op \p stop accepts.
static std::string
joinEnclosingSymbols(mlir::Operation *op,
                     llvm::function_ref<bool(mlir::Operation *)> stop) {
  llvm::SmallVector<llvm::StringRef> names;
  for (; op && !stop(op); op = op->getParentOp())
    if (auto name = op->getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()))
      names.push_back(name.getValue());
  std::string text;
  for (llvm::StringRef name : llvm::reverse(names)) {
    if (!text.empty())
      text += "::";
    text += name;
  }
  return text;
}

LIT::TypeConvention V::ZADO::combineCaptureConvention(
    LIT::TypeConvention running, LIT::TypeConvention capture) {
  using TC = LIT::TypeConvention;
  // A capture held only in memory keeps the whole closure in memory,
  // whichever captures came before it.
  if (running == TC::memory_only || capture == TC::memory_only)
    return TC::memory_only;
  if (running == TC::unspecified || capture == TC::unspecified)
    return TC::unspecified;
  return std::min(running, capture);
}

static void collectOriginParamUsesInType(mlir::Type type,
                                         OriginParamUses &uses);

void V::ZADO::collectOriginParamUses(mlir::Attribute attr,
                                     OriginParamUses &uses) {
  if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr);
      typed && llvm::isa<LIT::OriginType>(typed.getType())) {
    // An origin is one use; a union's members are not looked into.
    if (auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
            LIT::stripOriginCasts(typed))) {
      bool &isMutable = uses.try_emplace(ref.getName(), false).first->second;
      if (!LIT::originHasMutability(typed, false))
        isMutable = true;
    }
    return;
  }
  attr.walkImmediateSubElements(
      [&](mlir::Attribute sub) { collectOriginParamUses(sub, uses); },
      [&](mlir::Type sub) { collectOriginParamUsesInType(sub, uses); });
}

static void collectOriginParamUsesInType(mlir::Type type,
                                         OriginParamUses &uses) {
  type.walkImmediateSubElements(
      [&](mlir::Attribute sub) { V::ZADO::collectOriginParamUses(sub, uses); },
      [&](mlir::Type sub) { collectOriginParamUsesInType(sub, uses); });
}

mlir::TypedAttr V::ZADO::makeCapturedOriginsImmutable(
    mlir::TypedAttr value, const llvm::DenseSet<mlir::StringAttr> &demoted) {
  if (!value || demoted.empty())
    return value;
  mlir::MLIRContext *context = value.getContext();
  auto immutable = LIT::OriginType::get(context, false);
  mlir::AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](mlir::TypedAttr attr) -> std::optional<mlir::Attribute> {
        if (!llvm::isa<LIT::OriginType>(attr.getType()))
          return std::nullopt;
        auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(
            LIT::stripOriginCasts(attr));
        if (!ref || !demoted.contains(ref.getName()))
          return std::nullopt;
        return ParamDeclRefAttr::get(context, ref.getName(), immutable);
      });
  return llvm::dyn_cast_or_null<mlir::TypedAttr>(replacer.replace(value));
}

mlir::TypedAttr ClosureBuilder::buildCaptureStructGenerator(
    DeclNode *fileModule, llvm::SMLoc loc,
    llvm::MutableArrayRef<PreludeTraitRef> traits, mlir::SymbolRefAttr parent,
    llvm::StringRef enclosingPath, llvm::ArrayRef<ParamDeclRefAttr> callParams,
    llvm::ArrayRef<StructDefFieldAttr> capturedFields,
    llvm::ArrayRef<ParamDeclAttr> enclosingParams,
    llvm::ArrayRef<mlir::TypedAttr> siteValues, mlir::StringAttr sourceName,
    bool registerPassable) {
  mlir::MLIRContext *context = session.getContext();
  mlir::Location irLoc = session.getLoc(loc);
  llvm::SmallVector<StructDefFieldAttr> fields(capturedFields);
  llvm::SmallVector<ParamDeclAttr> params(enclosingParams);
  llvm::SmallVector<mlir::TypedAttr> values(siteValues);

  // An origin that no capture writes through is immutable in the struct,
  // so that the closure does not count as a writer of that place.
  OriginParamUses uses;
  {
    llvm::DenseSet<mlir::Attribute> seenTypes;
    for (StructDefFieldAttr field : fields)
      if (mlir::TypedAttr typeValue = field.getTypeValue();
          typeValue && seenTypes.insert(typeValue).second)
        collectOriginParamUses(typeValue, uses);
  }
  llvm::DenseSet<mlir::StringAttr> demoted;
  for (auto [param, value] : llvm::zip(params, values)) {
    auto originType = llvm::dyn_cast<LIT::OriginType>(param.getType());
    if (!originType || originType.hasMutability(false))
      continue;
    auto use = uses.find(param.getName());
    if (use != uses.end() && use->second)
      continue;
    param = ParamDeclAttr::get(context, param.getName(),
                               LIT::OriginType::get(context, false));
    if (!LIT::originHasMutability(value, false))
      value = LIT::castOriginMutability(value, false);
    demoted.insert(param.getName());
  }
  if (!demoted.empty())
    for (StructDefFieldAttr &field : fields)
      field = StructDefFieldAttr::get(
          context, field.getName(),
          makeCapturedOriginsImmutable(field.getTypeValue(), demoted));
  std::string instanceName = (enclosingPath + "::" + sourceName.getValue()).str();
  auto nameAttr = mlir::StringAttr::get(context, instanceName);
  llvm::SmallVector<mlir::StringAttr> paramNames;
  llvm::SmallVector<mlir::TypedAttr> paramRefs;
  for (ParamDeclAttr param : params) {
    paramNames.push_back(param.getName());
    paramRefs.push_back(
        ParamDeclRefAttr::get(context, param.getName(), param.getType()));
  }
  auto instance = StructInstanceType::get(
      context, nameAttr, paramNames, paramRefs, fields,
      mlir::BoolAttr::get(context, !registerPassable));
  llvm::SmallVector<mlir::SymbolRefAttr> symbols;
  for (PreludeTraitRef &trait : traits)
    if (mlir::SymbolRefAttr symbol = trait.getQualifiedSymbol(session, loc))
      if (!llvm::is_contained(symbols, symbol))
        symbols.push_back(symbol);
  auto metaType = LIT::TraitType::getWithConstraints(context, symbols, {});

  auto fileOp = llvm::cast<LIT::FileModuleOp>(fileModule->getOp());
  mlir::OpBuilder builder =
      mlir::OpBuilder::atBlockEnd(&fileOp.getBodyRegion().front());
  auto generator = StructGeneratorOp::create(builder, irLoc, instanceName,
                                             params, instance, metaType);
  if (generator.getBody().empty())
    generator.getBody().emplaceBlock();
  DeclResolver &resolver = session.getDeclResolver();
  resolver.registerSymbol(
      resolver.createResolvedDeclForSymbol(generator, nullptr, loc, fileModule));

  mlir::OpBuilder body =
      mlir::OpBuilder::atBlockEnd(&generator.getBody().front());
  for (PreludeTraitRef &trait : traits) {
    LIT::TraitDeclOp traitOp = trait.getTraitDecl(session, loc);
    if (!traitOp)
      continue;
    auto conformance = ConformanceOp::create(
        body, irLoc, trait.getQualifiedNameAttr(session, loc),
        LIT::getQualifiedSymbolRef(traitOp), traitOp.getImmediateParents(),
        getTrueConstraint(context));
    conformance.getBody().emplaceBlock();
    if (trait.kind == ClosureMemberKind::None)
      continue;
    LIT::FnOp requirement = trait.getMember(session, loc);
    auto bound = requirement
                     ? llvm::dyn_cast_or_null<FuncTypeGeneratorType>(
                           bindSelfInMethodType(requirement, instance, session))
                     : FuncTypeGeneratorType();
    if (!bound)
      continue;
    llvm::SmallVector<mlir::TypedAttr> unbound;
    for (mlir::Type type : bound.getInputParams())
      unbound.push_back(UnboundAttr::get(context, type));
    mlir::OpBuilder inner =
        mlir::OpBuilder::atBlockEnd(&conformance.getBody().front());
    auto method = ClosureMethodAttr::get(
        context, static_cast<ClosureMethod>(static_cast<uint32_t>(trait.kind)));
    mlir::TypedAttr witness = ClosureSymbolAttr::get(
        context, parent, sourceName, method, unbound, bound);
    WitnessOp::create(inner, irLoc, requirement.getSymNameAttr(), witness);
    // The call signature's outer parameters are the trait's aliases.
    if (trait.kind == ClosureMemberKind::Call)
      for (ParamDeclRefAttr param : callParams)
        WitnessOp::create(inner, irLoc, param.getName(), param);
  }

  auto reference = TypeGeneratorRefAttr::get(
      context, LIT::getQualifiedSymbolRef(generator), values, metaType);
  mlir::Type written = TypeValueType::getFromParam(reference);
  ParamBinder binder = session.makeParamBinder(params, values);
  llvm::SmallVector<mlir::Type> elements;
  for (StructDefFieldAttr field : fields) {
    mlir::TypedAttr value = binder.substituteTypedAttr(field.getTypeValue());
    if (auto type = llvm::dyn_cast_or_null<TypeParamAttr>(value))
      elements.push_back(type.getSugaredValue());
    else if (auto ref = llvm::dyn_cast_or_null<ParamDeclRefAttr>(value))
      elements.push_back(ParamType::getFromParam(ref));
    else if (value)
      elements.push_back(value.getType());
  }
  auto concrete = StructType::get(context, elements, !registerPassable,
                                  mlir::TypedAttr());
  // The value names the generator, so that witnesses are found through it;
  // the concrete struct is how values of it are laid out.
  return TypeParamAttr::getWithSugared(written, concrete, metaType);
}

/// The copy, move and destroy functions of an owned capture; null after a
/// report (a missing destructor is reported but still gives the triple).
static MemSymbolTripleAttr
buildCaptureMemSymbols(ParserSession &session, mlir::TypedAttr copy,
                       mlir::TypedAttr move, mlir::TypedAttr destroy,
                       bool isMove, const CaptureRecord &capture,
                       llvm::SMLoc loc) {
  llvm::StringRef name = capture.name.getValue();
  if (isMove && !move) {
    session.emitError(loc, "cannot capture " + name +
                               " by move because it is not movable.");
    return {};
  }
  if (!isMove && !copy) {
    session.emitError(loc, "cannot capture " + name +
                               " by copy because it is not copyable.");
    return {};
  }
  if (!destroy)
    session.emitError(loc, "cannot capture " + name +
                               " because it is not destructable.");
  mlir::MLIRContext *context = session.getContext();
  return MemSymbolTripleAttr::get(
      context, copy, move, destroy,
      isMove ? mlir::UnitAttr::get(context) : mlir::UnitAttr());
}

/// The witness of \p trait's member in the type parameter \p typeValue
/// stands for, typed by the member with `Self` bound to \p type; null when
/// the prelude has no such trait or member.
static mlir::TypedAttr buildPreludeWitness(ParserSession &session,
                                           PreludeTraitRef &trait,
                                           mlir::TypedAttr typeValue,
                                           mlir::Type type, llvm::SMLoc loc) {
  LIT::TraitDeclOp traitOp = trait.getTraitDecl(session, loc);
  LIT::FnOp member = traitOp ? trait.getMember(session, loc) : LIT::FnOp();
  if (!member)
    return {};
  mlir::Type bound = bindSelfInMethodType(member, type, session);
  if (!bound)
    return {};
  return GetWitnessAttr::get(session.getContext(), typeValue,
                             trait.getQualifiedNameAttr(session, loc),
                             member.getSymNameAttr(), bound);
}

/// The copy, move and destroy functions of an owned capture of a value of
/// the type parameter \p param: the witnesses of the traits its constraint
/// names; null after a report.
static MemSymbolTripleAttr
getParamCaptureSymbols(ParserSession &session, ClosureBuilder::State &state,
                       ParamType param, mlir::Type type, bool isMove,
                       const CaptureRecord &capture, llvm::SMLoc loc) {
  llvm::StringRef name = capture.name.getValue();
  auto ref = llvm::dyn_cast<ParamDeclRefAttr>(
      stripSugarAttr(param.getParam(), /*aliasesOnly=*/false));
  if (!ref) {
    session.emitError(loc, "cannot capture " + name +
                               " because its type is not a parameter "
                               "reference.");
    return {};
  }
  if (!llvm::isa<LIT::TraitType>(
          stripSugarFromParamType(ref.getType(), /*aliasesOnly=*/false))) {
    session.emitError(loc, "cannot capture " + name +
                               " because its type constraint is not a "
                               "trait.");
    return {};
  }
  mlir::TypedAttr move, destroy, copy;
  if (conformsToMovable(type, loc, session))
    move = buildPreludeWitness(session, state.movable, ref, type, loc);
  if (conformsToImplicitlyDeletable(type, loc, session))
    destroy = buildPreludeWitness(session, state.deletable, ref, type, loc);
  if (conformsToCopyable(type, loc, session))
    copy = buildPreludeWitness(session, state.copyable, ref, type, loc);
  return buildCaptureMemSymbols(session, copy, move, destroy, isMove, capture,
                                loc);
}

/// The attribute telling lowering how a closure holds one capture, with the
/// capture's register-passability; null after a report.
static std::optional<std::pair<mlir::Attribute, LIT::TypeConvention>>
getCaptureConvention(ParserSession &session, ClosureBuilder::State &state,
                     const CaptureRecord &capture, llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  mlir::Value value = capture.value.getSSAValueOrNull();
  auto ref = llvm::dyn_cast<LIT::RefType>(value.getType());
  using TC = LIT::TypeConvention;
  auto kindOf = [&](mlir::Type type) {
    switch (getRegisterPassableKind(type, loc, session)) {
    case 2: return TC::register_passable_trivial;
    case 1: return TC::register_passable;
    default: return TC::memory_only;
    }
  };
  switch (capture.convention) {
  case CaptureConvention::Mut:
  case CaptureConvention::Read:
  case CaptureConvention::Ref:
    if (ref)
      return std::make_pair(mlir::Attribute(ref.getOrigin()),
                            kindOf(ref.getElementType()));
    return std::make_pair(mlir::Attribute(mlir::UnitAttr::get(context)),
                          kindOf(value.getType()));
  case CaptureConvention::Trivial:
    return std::make_pair(mlir::Attribute(mlir::UnitAttr::get(context)),
                          TC::register_passable_trivial);
  default:
    break;
  }
  bool isMove = capture.convention == CaptureConvention::Move;
  mlir::Type type = ref ? ref.getElementType() : value.getType();
  mlir::Type stripped = stripSugarFromParamType(type, /*aliasesOnly=*/false);
  if (llvm::isa<LIT::TraitType>(stripped)) {
    session.emitError(loc, "cannot capture a value of trait type yet because "
                           "existentials are not implemented.");
    return std::nullopt;
  }
  if (auto param = llvm::dyn_cast<ParamType>(stripped)) {
    MemSymbolTripleAttr triple = getParamCaptureSymbols(
        session, state, param, type, isMove, capture, loc);
    if (!triple)
      return std::nullopt;
    return std::make_pair(mlir::Attribute(triple), kindOf(type));
  }
  auto structType = llvm::dyn_cast<LIT::StructType>(stripped);
  if (!structType)
    return std::make_pair(mlir::Attribute(mlir::UnitAttr::get(context)),
                          kindOf(type));
  DeclNode *decl = lookupDeclOfType(structType, session);
  auto structOp = decl ? llvm::dyn_cast_or_null<LIT::StructDeclOp>(decl->getOp())
                       : LIT::StructDeclOp();
  if (!structOp)
    return std::make_pair(mlir::Attribute(mlir::UnitAttr::get(context)),
                          kindOf(type));
  ParamBinder binder = session.makeParamBinder();
  auto bindToType = [&](mlir::TypedAttr function) -> mlir::TypedAttr {
    auto symbol = llvm::dyn_cast_or_null<SymbolConstantAttr>(function);
    if (!symbol)
      return {};
    DeclNode *fnDecl = session.getDeclResolver().lookupFunctionDeclBySymbol(
        symbol.getSymbol());
    auto fn = fnDecl ? llvm::dyn_cast_or_null<LIT::FnOp>(fnDecl->getOp())
                     : LIT::FnOp();
    if (!fn)
      return {};
    return LIT::buildFunctionRefAttr(
        fn, &binder,
        ParameterExprArrayAttr::get(context, structType.getParams()));
  };
  mlir::TypedAttr copy = bindToType(structOp.getCopyInitAttr());
  mlir::TypedAttr move = bindToType(structOp.getMoveInitAttr());
  mlir::TypedAttr destroy;
  for (DeclNode *member : decl->lookupMember(
           mlir::StringAttr::get(context, "__del__")))
    if (auto fn = session.getDeclResolver().resolveDecl(
                      member, DeclNode::SignatureResolved, loc)
                      ? llvm::dyn_cast_or_null<LIT::FnOp>(member->getOp())
                      : LIT::FnOp())
      destroy = LIT::buildFunctionRefAttr(
          fn, &binder,
          ParameterExprArrayAttr::get(context, structType.getParams()));
  MemSymbolTripleAttr triple = buildCaptureMemSymbols(
      session, copy, move, destroy, isMove, capture, loc);
  if (!triple)
    return std::nullopt;
  TC kind = TC::register_passable;
  switch (structOp.getConvention()) {
  case TC::register_passable_trivial: kind = TC::register_passable_trivial; break;
  case TC::memory_only: kind = TC::memory_only; break;
  default: break;
  }
  return std::make_pair(mlir::Attribute(triple), kind);
}

/// A free name for the closure of \p sourceName, whose symbol in
/// \p fileModule is \p enclosingPath "::" the name. Two closures of one name
/// in one function (in two branches) are two closures: the later one takes
/// a free name, or both would share one capture struct and one body.
static mlir::StringAttr pickClosureName(ParserSession &session,
                                        DeclNode *fileModule,
                                        llvm::StringRef enclosingPath,
                                        mlir::StringAttr sourceName) {
  mlir::StringAttr closureName = sourceName;
  mlir::Operation *fileOp = fileModule->getOp();
  if (!fileOp)
    return closureName;
  mlir::SymbolTable &table = session.getSymbolTables().getSymbolTable(fileOp);
  auto taken = [&](mlir::StringAttr name) {
    std::string symbol = enclosingPath.str() + "::" + name.getValue().str();
    return table.lookup(symbol) != nullptr;
  };
  for (unsigned n = 0; taken(closureName); ++n)
    closureName = mlir::StringAttr::get(
        session.getContext(), sourceName.getValue() + "_" + llvm::Twine(n));
  return closureName;
}

namespace {
/// What a closure's captures give its init op and its capture struct.
struct CaptureLayout {
  llvm::SmallVector<mlir::Value> operands;
  llvm::SmallVector<mlir::Attribute> types, names, conventions;
  llvm::SmallVector<StructDefFieldAttr> fields;
  /// The origins of the values the closure holds as its own (moved or
  /// copied in); they are no parameters of its capture struct.
  llvm::DenseSet<mlir::StringAttr> ownedOrigins;
  /// The register-passability of the captures together.
  LIT::TypeConvention passability =
      LIT::TypeConvention::register_passable_trivial;
};
} // namespace

/// The operands, field types and conventions of \p captures; none (nothing
/// reported) when a capture has no value or no convention.
static std::optional<CaptureLayout>
layOutCaptures(ParserSession &session, ClosureBuilder::State &state,
               llvm::ArrayRef<CaptureRecord> captures, llvm::SMLoc loc) {
  mlir::MLIRContext *context = session.getContext();
  DeclNode *anyDecl = session.lookupPreludeTrait("AnyType", loc);
  mlir::Type anyType =
      anyDecl ? mlir::Type(LIT::TraitType::getSingle(
                    LIT::getQualifiedSymbolRef(anyDecl->getOp())))
              : mlir::Type(TypeType::get(context));

  CaptureLayout layout;
  for (const CaptureRecord &capture : captures) {
    mlir::Value value = capture.value.getSSAValueOrNull();
    if (!value)
      return std::nullopt;
    auto entry = getCaptureConvention(session, state, capture, loc);
    if (!entry)
      return std::nullopt;
    mlir::Type type = value.getType();
    bool owned = capture.convention == CaptureConvention::Move ||
                 capture.convention == CaptureConvention::Var;
    if (auto ref = llvm::dyn_cast<LIT::RefType>(type); ref && owned) {
      type = ref.getElementType();
      mlir::TypedAttr origin = ref.getOrigin();
      if (auto cast = llvm::dyn_cast<LIT::OriginMutCastAttr>(origin))
        origin = cast.getOperand();
      if (auto named = llvm::dyn_cast<ParamDeclRefAttr>(origin))
        layout.ownedOrigins.insert(named.getName());
    }
    mlir::TypedAttr typeValue = TypeParamAttr::get(type, anyType);
    layout.operands.push_back(value);
    layout.types.push_back(typeValue);
    layout.names.push_back(capture.name);
    layout.conventions.push_back(entry->first);
    layout.fields.push_back(
        StructDefFieldAttr::get(context, capture.name, typeValue));
    if (capture.convention != CaptureConvention::Trivial)
      layout.passability =
          combineCaptureConvention(layout.passability, entry->second);
  }
  return layout;
}

/// The parameters of a closure's capture struct, with the values the
/// closure's site gives them: the enclosing parameters, each once, but
/// the origins of values the closure owns.
static void
collectCaptureStructParams(llvm::ArrayRef<ParamDeclRefAttr> enclosingParams,
                           const llvm::DenseSet<mlir::StringAttr> &ownedOrigins,
                           llvm::SmallVectorImpl<ParamDeclAttr> &params,
                           llvm::SmallVectorImpl<mlir::TypedAttr> &values) {
  llvm::DenseSet<mlir::StringAttr> seen;
  for (ParamDeclRefAttr ref : enclosingParams) {
    if (ownedOrigins.contains(ref.getName()) ||
        !seen.insert(ref.getName()).second)
      continue;
    params.push_back(
        ParamDeclAttr::get(ref.getContext(), ref.getName(), ref.getType()));
    values.push_back(ref);
  }
}

/// The outer parameters \p callGenerator names, each once.
static llvm::SetVector<ParamDeclRefAttr>
collectCallSignatureParams(FuncTypeGeneratorType callGenerator) {
  llvm::SetVector<ParamDeclRefAttr> callParams;
  mlir::AttrTypeWalker walker;
  walker.addWalk([&](ParamDeclRefAttr ref) {
    if (llvm::none_of(callParams, [&](ParamDeclRefAttr seen) {
          return seen.getName() == ref.getName();
        }))
      callParams.insert(ref);
  });
  walker.walk(callGenerator);
  return callParams;
}

namespace DI = V::DebugInfo;

/// The subprogram the location of \p fn carries, or null.
static DI::DISubprogramAttr getLocationSubprogram(LIT::FnOp fn) {
  auto fused = llvm::dyn_cast<mlir::FusedLoc>(fn.getLoc());
  return fused
             ? llvm::dyn_cast_or_null<DI::DISubprogramAttr>(fused.getMetadata())
             : DI::DISubprogramAttr();
}

/// With debug information the closure's body keeps a subprogram of its
/// own: \p oldScope, the nested function's, with \p closureType as its
/// first argument type.
static DI::DISubprogramAttr makeClosureSubprogram(DI::DISubprogramAttr oldScope,
                                                  mlir::Type closureType) {
  mlir::MLIRContext *context = oldScope.getContext();
  DI::DISubroutineType old = oldScope.getType();
  llvm::SmallVector<DI::DIType> arguments{
      DI::wrapInUnresolvedType(closureType)};
  if (old)
    llvm::append_range(arguments, old.getArgumentTypes());
  auto subroutine = DI::DISubroutineType::get(
      context,
      old ? old.getCallingConvention() : unsigned(llvm::dwarf::DW_CC_normal),
      arguments, old ? old.getResultTypes() : llvm::ArrayRef<DI::DIType>());
  return DI::DISubprogramAttr::get(
      context, oldScope.getCompileUnit(), oldScope.getScope(),
      oldScope.getSourceName(), oldScope.getLinkageName(), oldScope.getFile(),
      oldScope.getLine(), oldScope.getScopeLine(),
      oldScope.getSubprogramFlags(), subroutine);
}

/// Where the closure of \p fn is created: where the nested function stood,
/// in the enclosing function's scope.
static mlir::Location getClosureInitLoc(LIT::FnOp fn, mlir::Location irLoc) {
  mlir::FileLineColRange position = DI::findFileLineColLoc(irLoc);
  if (!position)
    return irLoc;
  if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(
          fn->getParentOfType<LIT::FnOp>().getLoc()))
    if (auto scope =
            llvm::dyn_cast_or_null<DI::DISubprogramAttr>(fused.getMetadata()))
      return mlir::FusedLoc::get(fn.getContext(), {position}, scope);
  return position;
}

/// Records on \p init the enclosing parameters it hoists, each once.
static void
setHoistedCaptures(LIT::ClosureInitOp init,
                   llvm::ArrayRef<ParamDeclRefAttr> enclosingParams) {
  if (enclosingParams.empty())
    return;
  mlir::MLIRContext *context = init.getContext();
  llvm::SmallVector<ParamDeclAttr> hoisted;
  for (ParamDeclRefAttr ref : enclosingParams) {
    auto decl = ParamDeclAttr::get(context, ref.getName(), ref.getType());
    if (!llvm::is_contained(hoisted, decl))
      hoisted.push_back(decl);
  }
  init.setHoistedCapturesAttr(ParamDeclArrayAttr::get(context, hoisted));
}

/// Moves the body of \p fn into \p init with its LLVM metadata and linkage
/// name; with \p newScope, the body's locations and the scopes of its local
/// variables move from \p oldScope to it.
static void moveBodyIntoClosure(LIT::ClosureInitOp init, LIT::FnOp fn,
                                DI::DISubprogramAttr oldScope,
                                DI::DISubprogramAttr newScope) {
  init.getBodyRegion().takeBody(fn.getBodyRegion());
  if (newScope) {
    init.setNestedFnScopeAttr(newScope);
    mlir::AttrTypeReplacer retarget;
    retarget.addReplacement(
        [&](DI::DISubprogramAttr scope) -> std::optional<mlir::Attribute> {
          if (scope == oldScope)
            return newScope;
          return std::nullopt;
        });
    // Locations and the scopes of local variables alike.
    for (mlir::Block &block : init.getBodyRegion())
      for (mlir::Operation &op : block)
        V::recursivelyReplaceElementsIn(retarget, &op, /*replaceAttrs=*/true,
                                              /*replaceLocs=*/true,
                                              /*replaceTypes=*/false);
    for (mlir::Block &block : init.getBodyRegion())
      for (mlir::BlockArgument argument : block.getArguments())
        argument.setLoc(
            llvm::cast<mlir::LocationAttr>(retarget.replace(argument.getLoc())));
  }
  if (!fn.getLLVMMetadataArray().empty())
    init.setLLVMMetadataArrayAttr(fn.getLLVMMetadataArrayAttr());
  if (!fn.getLLVMArgMetadataArray().empty())
    init.setLLVMArgMetadataArrayAttr(fn.getLLVMArgMetadataArrayAttr());
  if (fn.getLinkageNameAttr())
    init.setLinkageNameAttr(fn.getLinkageNameAttr());
}

/// Declares in \p scope the variable \p sourceName of the closure struct
/// \p closureStruct at \p captureStruct, and initialises it through the
/// struct's constructor from the closure value \p init makes (of origin
/// \p closureOriginRef); the variable, or null after a report.
static mlir::Value
emitClosureVariable(ParserSession &session, mlir::OpBuilder &builder,
                    mlir::Location irLoc, llvm::SMLoc loc, DeclNode *scope,
                    DeclNode *closureStruct, mlir::TypedAttr captureStruct,
                    LIT::ClosureInitOp init, ParamDeclRefAttr closureOriginRef,
                    mlir::StringAttr sourceName) {
  mlir::MLIRContext *context = session.getContext();
  auto resultType = llvm::cast<LIT::RefType>(init.getResult().getType());
  mlir::Type captureType = captureStruct.getType();
  if (auto typeParam = llvm::dyn_cast<TypeParamAttr>(captureStruct))
    captureType = typeParam.getSugaredValue();
  mlir::Value implRef = RebindOp::create(
      builder, irLoc, resultType.withElementType(captureType), init.getResult());
  LIT::OwnershipUseOp::create(builder, irLoc, init.getResult());

  auto structOp = llvm::cast<LIT::StructDeclOp>(closureStruct->getOp());
  mlir::TypedAttr values[] = {captureStruct,
                              LIT::OriginSetAttr::get(context, {})};
  LIT::StructType structType = structOp.getStructType(values);
  auto varOrigin =
      ParamDeclAttr::get(context, scope->makeNestedName(sourceName),
                         LIT::OriginType::get(context, true));
  auto varRef =
      ParamDeclRefAttr::get(context, varOrigin.getName(), varOrigin.getType());
  auto var = LIT::VarDeclOp::create(
      builder, irLoc, LIT::RefType::getWithAddressSpace(structType, varRef, 0),
      sourceName.getValue(), LIT::VarDeclKind::var, varOrigin);

  LIT::FnOp ctor;
  for (LIT::FnOp member : structOp.getFields().front().getOps<LIT::FnOp>())
    if (member.getSpecialFnKindValue() == 2)
      ctor = member;
  ParamBinder binder = session.makeParamBinder();
  mlir::TypedAttr callee =
      ctor ? LIT::buildFunctionRefAttr(
                 ctor, &binder, ParameterExprArrayAttr::get(context, values))
           : mlir::TypedAttr();
  if (!callee) {
    session.emitError(loc, "internal error: cannot initialise the closure of '" +
                               sourceName.getValue() + "'");
    return {};
  }
  mlir::TypedAttr origins[] = {closureOriginRef, varRef};
  mlir::Value args[] = {implRef, var.getResult()};
  LIT::CallOp::create(builder, irLoc, ctor.getFunctionType().getResults(),
                      callee, origins, args);
  return var.getResult();
}

mlir::Value ClosureBuilder::emitClosureInit(
    DeclNode *fileModule, DeclNode *nested,
    llvm::ArrayRef<CaptureRecord> captures, bool copyable,
    llvm::ArrayRef<ParamDeclRefAttr> enclosingParams) {
  mlir::MLIRContext *context = session.getContext();
  auto fn = llvm::cast<LIT::FnOp>(nested->getOp());
  llvm::SMLoc loc = nested->getLoc();
  mlir::StringAttr sourceName = fn.getSourceNameAttr();

  // The closure's identity: the path of the ops around it and its name.
  auto isModule = [](mlir::Operation *op) {
    return llvm::isa<mlir::ModuleOp>(op);
  };
  auto parent = mlir::FlatSymbolRefAttr::get(
      context, joinEnclosingSymbols(fn->getParentOp(), isModule));
  std::string enclosingPath =
      joinEnclosingSymbols(fn->getParentOp(), [](mlir::Operation *op) {
        return llvm::isa<LIT::FileModuleOp, mlir::ModuleOp>(op);
      });
  mlir::StringAttr closureName =
      pickClosureName(session, fileModule, enclosingPath, sourceName);

  std::optional<CaptureLayout> layout =
      layOutCaptures(session, *state, captures, loc);
  if (!layout)
    return {};
  LIT::TypeConvention passability = layout->passability;
  auto closureType = ClosureType::getForParamClosure(
      context, parent, closureName,
      passability == LIT::TypeConvention::memory_only
          ? kClosureNonEscaping
          : kClosureRegisterPassable);
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  FuncType funcType = generator.getFuncType();
  auto callGenerator = llvm::cast<FuncTypeGeneratorType>(GeneratorType::get(
      context, generator.getInputParams(),
      funcType.withFlags(funcType.getFlags() | FuncTypeFlags::Capturing),
      generator.getPogList()));

  DeclNode *closureStruct = getOrCreateClosureStruct(loc, generator, fileModule,
                                                     copyable, passability);
  DeclNode *traitDecl = getOrCreateFunctionTypeTrait(loc, generator);
  if (!closureStruct || !traitDecl)
    return {};
  auto traitOp = llvm::cast<LIT::TraitDeclOp>(traitDecl->getOp());
  llvm::SmallVector<PreludeTraitRef> traits = listClosureStructTraits(
      *state, traitOp, findTraitMember(traitOp, "__call__"), copyable,
      passability);

  DeclNode *scope = nested->getParent();
  // The closure value and the variable holding it are distinct places: one
  // origin name for both would make the variable's initialisation read
  // itself.
  auto closureOrigin =
      ParamDeclAttr::get(context,
                         scope->makeNestedName(mlir::StringAttr::get(
                             context, sourceName.getValue() + "*impl")),
                         LIT::OriginType::get(context, true));
  auto closureOriginRef = ParamDeclRefAttr::get(
      context, closureOrigin.getName(), closureOrigin.getType());
  auto resultType =
      LIT::RefType::getWithAddressSpace(closureType, closureOriginRef, 0);

  llvm::SmallVector<ParamDeclAttr> structParams;
  llvm::SmallVector<mlir::TypedAttr> structValues;
  collectCaptureStructParams(enclosingParams, layout->ownedOrigins,
                             structParams, structValues);
  llvm::SetVector<ParamDeclRefAttr> callParams =
      collectCallSignatureParams(callGenerator);
  mlir::TypedAttr captureStruct = buildCaptureStructGenerator(
      fileModule, loc, traits, parent, enclosingPath, callParams.getArrayRef(),
      layout->fields, structParams, structValues, closureName,
      passability != LIT::TypeConvention::memory_only);
  if (!captureStruct)
    return {};

  DI::DISubprogramAttr oldScope = getLocationSubprogram(fn);
  DI::DISubprogramAttr newScope =
      oldScope ? makeClosureSubprogram(oldScope, closureType)
               : DI::DISubprogramAttr();
  mlir::Location irLoc = getClosureInitLoc(fn, session.getLoc(loc));

  mlir::OpBuilder builder(fn);
  llvm::SmallVector<ParamDeclAttr> inputParams(fn.getParamDecls());
  auto init = LIT::ClosureInitOp::create(
      builder, irLoc, resultType, callGenerator, fn.getFunctionType(),
      builder.getArrayAttr(layout->conventions), layout->operands, inputParams,
      fn.getInlineLevel(), closureOrigin, captureStruct,
      builder.getArrayAttr(layout->types), builder.getArrayAttr(layout->names));
  setHoistedCaptures(init, enclosingParams);
  moveBodyIntoClosure(init, fn, oldScope, newScope);
  return emitClosureVariable(session, builder, irLoc, loc, scope, closureStruct,
                             captureStruct, init, closureOriginRef, sourceName);
}
