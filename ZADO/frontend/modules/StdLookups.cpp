//===- StdLookups.cpp - What the front end needs of the standard library --===//
//
// Literals, operators, conditions, assertions and raising statements are
// written in terms of declarations of `std`: every source module imports
// `std` and the members of `std.prelude`, and the compiler finds its builtin
// traits, types and functions by name in fixed modules. The modules are
// always imported from the root, so repeated lookups meet the same entries.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/session/ParserSession.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/statements/LITBuilders.h"

#include "mlir/IR/Builders.h"

using namespace V;
using namespace V::ZADO;

void ParserSession::addImplicitStdImports(DeclNode *file) {
  SharedParseState &state = *shared;
  llvm::SMLoc loc = file->getLoc();
  if (state.preludeImports.empty()) {
    size_t failuresBefore = state.failedImports.size();
    ModuleEntry *std = importModule("std", state.rootDecl, loc);
    state.stdEntry = std;
    // Reported once, with the failure that explains it.
    if (std->decl->isInvalid() &&
        state.failedImports.size() != failuresBefore)
      emitError(std->decl->getLoc(),
                "'std' is required for all normal zelk compiles.\n"
                "If you see this either:\n"
                "- Your zelk installation is broken and needs to be "
                "reinstalled or\n"
                "- You are a 'std' developer and are intentionally avoiding "
                "a pre-built 'std'");
    if (!declResolver->resolveDecl(std->decl, DeclNode::Complete, loc))
      return;
    DeclNode *prelude = importModule("std.prelude", state.rootDecl, loc)->decl;
    if (!declResolver->resolveDecl(prelude, DeclNode::Complete, loc))
      return;
    for (const auto &entry : prelude->getMembers())
      state.preludeImports.push_back(mlir::StringAttr::get(
          context, "std.prelude." + entry.first.getValue()));
  }

  mlir::OpBuilder builder(context);
  builder.setInsertionPointToEnd(&file->getOp()->getRegion(0).front());
  mlir::StringAttr std = mlir::StringAttr::get(context, "std");
  mlir::Operation *import =
      createImport(builder, getLoc(loc), std, std, /*allowAll=*/false,
                   /*implicit=*/true);
  declResolver->createResolvedDecl(import, {}, std, loc, file);
  // Prelude names starting with '_' stay private to the prelude.
  for (mlir::StringAttr name : state.preludeImports)
    file->addWildcardImport(name, /*flag=*/false, loc);
}

llvm::SmallVector<DeclNode *, 4>
ParserSession::lookupBuiltinFunction(DeclNode *module, llvm::StringRef name,
                                     llvm::SMLoc loc) {
  LookupResult result = lookupNameInScope(name, loc, module,
                                          /*walkOuterScopes=*/false,
                                          /*resolveAllFound=*/true);
  if (!result.found() || result.decls.empty()) {
    emitError(loc, "internal error: could not find builtin function '")
        << name << "'";
    return {};
  }
  if (!isOpNamed(result.decls.front()->getOp(), "lit.fn")) {
    emitError(loc, "internal error: builtin '")
        << name << "' does not refer to a function";
    return {};
  }
  return result.decls;
}

llvm::SmallVector<DeclNode *, 4>
ParserSession::lookupBuiltinFunctionIn(llvm::StringRef module,
                                       llvm::StringRef name, llvm::SMLoc loc) {
  return lookupBuiltinFunction(
      importModule(module, shared->rootDecl, loc)->decl, name, loc);
}

/// The trait \p name found from \p scope, or null (nothing is reported).
static DeclNode *findTrait(ParserSession &session, DeclNode *scope,
                           llvm::StringRef name, bool walkOuterScopes,
                           llvm::SMLoc loc) {
  LookupResult result =
      session.lookupNameInScope(name, loc, scope, walkOuterScopes,
                                /*resolveAllFound=*/false);
  if (!result.found())
    return nullptr;
  for (DeclNode *decl : result.decls)
    if (isOpNamed(decl->getOp(), "lit.trait.decl"))
      return decl;
  return nullptr;
}

std::pair<DeclNode *, mlir::SymbolRefAttr>
ParserSession::lookupPreludeTraitSymbol(llvm::StringRef name,
                                        llvm::SMLoc loc) {
  // A session without a module tree has no library to import.
  if (!preludeEnabled || !shared->rootDecl)
    return {};
  // A trait found stays the answer: the prelude's names are bound when its
  // module is read, and a trait's symbol is made unique when it is
  // declared, before any lookup can find it. A name not found (yet) is
  // looked up again, so that a lookup made while the library is still
  // being read sees what is declared later.
  auto it = preludeTraits.find(name);
  if (it != preludeTraits.end())
    return it->second;
  DeclNode *trait =
      findTrait(*this, importModule("std.prelude", shared->rootDecl, loc)->decl,
                name, /*walkOuterScopes=*/true, loc);
  if (!trait)
    return {};
  std::pair<DeclNode *, mlir::SymbolRefAttr> found{
      trait, LIT::getQualifiedSymbolRef(trait->getOp())};
  preludeTraits[name] = found;
  return found;
}

mlir::SymbolRefAttr
ParserSession::lookupPreludeTraitSymbol(llvm::StringRef name, llvm::SMLoc loc,
                                        mlir::SymbolRefAttr &kept) {
  if (!preludeEnabled || !shared->rootDecl)
    return {};
  if (!kept)
    kept = lookupPreludeTraitSymbol(name, loc).second;
  return kept;
}

DeclNode *ParserSession::lookupBuiltinTraitIn(llvm::StringRef module,
                                              llvm::StringRef name,
                                              llvm::SMLoc loc) {
  if (!preludeEnabled || !shared->rootDecl)
    return nullptr;
  return findTrait(*this, importModule(module, shared->rootDecl, loc)->decl,
                   name, /*walkOuterScopes=*/false, loc);
}

DeclNode *ParserSession::lookupDevicePassableDecl(llvm::SMLoc loc) {
  DeclNode *module =
      importModule("std.builtin.device_passable", shared->rootDecl, loc)->decl;
  LookupResult result = lookupNameInScope("DevicePassable", loc, module,
                                          /*walkOuterScopes=*/true,
                                          /*resolveAllFound=*/true);
  if (result.kind == LookupResult::Failed)
    return nullptr;
  if (!result.found() || result.decls.empty()) {
    emitError(loc, "could not find a 'DevicePassable' type");
    return nullptr;
  }
  return result.decls.front();
}

//===----------------------------------------------------------------------===//
// Types by name
//===----------------------------------------------------------------------===//

/// Whether values of \p type are types: struct meta types, the type of
/// non-struct types, and parameters or generators producing those.
static bool isTypeOfTypes(mlir::Type type) {
  if (llvm::isa_and_nonnull<LIT::MetaType, NonStructTypeType>(type))
    return true;
  if (auto param = llvm::dyn_cast_or_null<ParamType>(type)) {
    mlir::Type paramType = param.getParam().getType();
    return llvm::isa<LIT::MetaType, LIT::AnyTraitType>(paramType);
  }
  if (auto generator = llvm::dyn_cast_or_null<GeneratorType>(type))
    return isTypeOfTypes(generator.getGeneratedType());
  return false;
}

DeclNode *ParserSession::lookupTypeDecl(llvm::StringRef name, DeclNode *scope,
                                        llvm::SMLoc loc) {
  LookupResult result = lookupNameInScope(name, loc, scope,
                                          /*walkOuterScopes=*/true,
                                          /*resolveAllFound=*/true);
  if (result.kind == LookupResult::Failed)
    return nullptr;
  if (!result.found() || result.decls.empty()) {
    emitError(loc, "could not find an '") << name << "' type";
    return nullptr;
  }
  DeclNode *decl = result.decls.front();
  if (llvm::isa_and_nonnull<LIT::StructDeclOp>(decl->getOp()))
    return decl;
  if (auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(decl->getOp()))
    if (isTypeOfTypes(alias.getParamDecl().getType()))
      return decl;
  ParserDiagnostic diagnostic = emitError(loc, "'");
  diagnostic << name << "' doesn't resolve to a type";
  diagnostic.attachNote(decl->getLoc()) << "'" << name << "' declared here";
  return nullptr;
}

mlir::Type ParserSession::lookupTypeInModule(llvm::StringRef name,
                                             DeclNode *scope, llvm::SMLoc loc) {
  mlir::Type poison = LIT::TypeCheckErrorType::get(context);
  DeclNode *decl = lookupTypeDecl(name, scope, loc);
  if (!decl)
    return poison;
  // A struct's type is known once its signature is.
  auto structDecl = llvm::dyn_cast<LIT::StructDeclOp>(decl->getOp());
  if (!declResolver->resolveDecl(decl,
                                 structDecl ? DeclNode::SignatureResolved
                                            : DeclNode::Complete,
                                 loc))
    return poison;
  if (structDecl)
    return checkStructSignature(structDecl, loc, *this)
               ? mlir::Type(structDecl.getStructType())
               : poison;
  auto alias = llvm::cast<LIT::AliasDeclOp>(decl->getOp());
  mlir::Type type = attrToType(alias.getValueAttr());
  return type ? type : poison;
}

mlir::Type ParserSession::lookupPreludeType(llvm::StringRef name,
                                            DeclNode *fallback,
                                            llvm::SMLoc loc) {
  if (!preludeEnabled || !shared->rootDecl)
    return lookupTypeInModule(name, fallback, loc);
  // A type found stays the answer, as a prelude trait does: the prelude's
  // names are bound when its module is read, and the type of a struct or
  // an alias is fixed once its signature or value is resolved, which
  // finding it did. A name that fails is looked up (and reported) again.
  auto it = preludeTypes.find(name);
  if (it != preludeTypes.end())
    return it->second;
  DeclNode *scope = importModule("std.prelude", shared->rootDecl, loc)->decl;
  mlir::Type type = lookupTypeInModule(name, scope, loc);
  if (!llvm::isa<LIT::TypeCheckErrorType>(type))
    preludeTypes[name] = type;
  return type;
}

bool ParserSession::typeHasMember(mlir::Type type, llvm::StringRef name,
                                  llvm::SMLoc loc) {
  DeclNode *decl = lookupDeclOfType(type, *this);
  if (!decl)
    return false;
  return lookupNameInScope(name, loc, decl, /*walkOuterScopes=*/false,
                           /*resolveAllFound=*/true)
      .found();
}
