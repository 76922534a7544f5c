//===- LITBuilders.cpp - The lit operations statements create -------------===//
//
// Placeholders without a builder of their own are created by name with their
// properties as attributes; the others through their builders.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/statements/LITBuilders.h"
#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"

using namespace V;
using namespace V::ZADO;

// Creates the lit operations that statements ask for at the builder's insertion point and hands
// each back for the caller to fill or mark. Some are assembled by name from a list of attributes
// and a region count, others come from the typed LIT builders. Function placeholders have a third
// route: a prototype held by the caller is built once and then copied for each function. Two
// setters change operations that already exist, so they run after creation.
static mlir::Operation *create(mlir::OpBuilder &builder, mlir::Location loc,
                               llvm::StringRef name,
                               llvm::ArrayRef<mlir::NamedAttribute> attributes,
                               unsigned regions = 0) {
  mlir::OperationState state(loc, name);
  state.addAttributes(attributes);
  // Each region starts with one empty block, so a caller can insert into it at once. With the
  // default count of 0 the operation has no region at all.
  for (unsigned i = 0; i < regions; ++i)
    state.addRegion()->emplaceBlock();
  return builder.create(state);
}

mlir::Operation *V::ZADO::createFileModule(mlir::OpBuilder &builder,
                                           mlir::Location loc,
                                           llvm::StringRef name) {
  return create(builder, loc, "lit.file_module",
                {builder.getNamedAttr("sym_name", builder.getStringAttr(name))},
                1);
}

mlir::Operation *V::ZADO::createPackage(mlir::OpBuilder &builder,
                                        mlir::Location loc,
                                        llvm::StringRef name) {
  return create(builder, loc, "lit.package",
                {builder.getNamedAttr("sym_name", builder.getStringAttr(name))},
                1);
}

mlir::Operation *V::ZADO::createImport(mlir::OpBuilder &builder,
                                       mlir::Location loc,
                                       mlir::StringAttr name,
                                       mlir::StringAttr realModuleName,
                                       bool allowAll, bool implicit) {
  llvm::SmallVector<mlir::NamedAttribute> attributes{
      builder.getNamedAttr("sym_name", name),
      builder.getNamedAttr("realModuleName", realModuleName)};
  // A unit attribute carries its meaning by being present: false is expressed by leaving the
  // attribute out, never by storing a value.
  if (allowAll)
    attributes.push_back(
        builder.getNamedAttr("allowAll", builder.getUnitAttr()));
  if (implicit)
    attributes.push_back(
        builder.getNamedAttr("implicit", builder.getUnitAttr()));
  return create(builder, loc, "lit.import", attributes, 1);
}

mlir::Operation *
V::ZADO::createFunctionPlaceholder(mlir::OpBuilder &builder, mlir::Location loc,
                                   mlir::StringAttr sourceName) {
  // Until its signature is resolved the function takes and gives nothing,
  // and has no symbol name: overloads share their source name.
  mlir::MLIRContext *context = builder.getContext();
  // The flags are None, so asking a placeholder whether it throws would answer no. Code such as
  // isIteratorNextRaising therefore resolves the signature before it reads the flags.
  GeneratorType placeholder = GeneratorType::getForFuncType(
      {}, mlir::FunctionType::get(context, {}, {}), {}, FuncTypeFlags::None,
      LIT::FnMetadataAttr::get(context, 0, {}, false),
      PogListAttr::getEmpty(context), PogListAttr::getEmpty(context));
  auto function = LIT::FnOp::createFromGenerator(builder, loc, {}, sourceName,
                                                 placeholder);
  function->setAttr("sym_namex", builder.getStringAttr(""));
  // A second builder fills the body, which leaves the caller's insertion point where it was.
  mlir::OpBuilder body(context);
  body.setInsertionPointToEnd(&function.getBodyRegion().front());
  // This stays the single operation in the body: the prototype overload copies one end operation
  // and asserts that there is no other.
  create(body, loc, "lit.end_fn",
         {body.getNamedAttr("unresolved", body.getUnitAttr())});
  return function;
}

mlir::Operation *V::ZADO::createFunctionPlaceholder(
    mlir::OpBuilder &builder, mlir::Location loc, mlir::StringAttr sourceName,
    mlir::OwningOpRef<mlir::Operation *> &prototype) {
  // Copying the prototype's properties and body takes none of the lookups
  // of the uniqued attributes and types that building them takes. The copy
  // is made field by field: the prototype holds one block with one
  // operation, and a general clone's value and block maps would cost more
  // than the two operations.
  if (!prototype) {
    // A builder without an insertion point leaves the prototype outside any block, so the
    // OwningOpRef can own and later erase it. The first call returns a copy as well, never the
    // prototype. For names `f` and then `g`, the prototype keeps `f`, while the two copies carry
    // `f` and `g`.
    mlir::OpBuilder detached(builder.getContext());
    prototype = createFunctionPlaceholder(detached, loc, sourceName);
  }
  mlir::Operation *model = prototype.get();
  // The copy below carries over just this operation and no block arguments, so any change to the
  // body built by the other overload has to be matched here.
  mlir::Operation &modelEnd = model->getRegion(0).front().front();
  assert(model->getRegion(0).hasOneBlock() &&
         model->getRegion(0).front().getNumArguments() == 0 &&
         &modelEnd == &model->getRegion(0).front().back() &&
         "the placeholder's body is one block with its end alone");
  // Inherent attributes live in the properties storage and the rest in the raw dictionary, so both
  // are passed on. The new operation gets its own copy of the properties, and the location comes
  // from this call rather than from the prototype.
  mlir::Operation *function = mlir::Operation::create(
      loc, model->getName(), /*resultTypes=*/{}, /*operands=*/{},
      model->getRawDictionaryAttrs(), model->getPropertiesStorage(),
      /*successors=*/{}, /*numRegions=*/1);
  // The region takes ownership of the block, and the block takes ownership of the operation pushed
  // into it.
  auto *body = new mlir::Block();
  function->getRegion(0).push_back(body);
  body->push_back(mlir::Operation::create(
      loc, modelEnd.getName(), /*resultTypes=*/{}, /*operands=*/{},
      modelEnd.getRawDictionaryAttrs(), modelEnd.getPropertiesStorage(),
      /*successors=*/{}, /*numRegions=*/0));
  // The copied properties still hold the name from the call that made the prototype. It is
  // replaced before insertion, so a listener on the builder sees the final name.
  llvm::cast<LIT::FnOp>(function).setSourceNameAttr(sourceName);
  builder.insert(function);
  return function;
}

void V::ZADO::setDefaultedTraitFn(mlir::Operation *function) {
  // Marks this one operation. Attribute dictionaries are immutable and properties belong to a
  // single operation, so the prototype and its other copies stay unmarked.
  function->setAttr("defaultedTraitFn",
                    mlir::UnitAttr::get(function->getContext()));
}

mlir::Operation *V::ZADO::createStructDecl(mlir::OpBuilder &builder,
                                           mlir::Location loc,
                                           mlir::StringAttr name) {
  return LIT::StructDeclOp::create(builder, loc, name);
}

mlir::Operation *V::ZADO::createTraitDecl(mlir::OpBuilder &builder,
                                          mlir::Location loc,
                                          mlir::StringAttr name) {
  return LIT::TraitDeclOp::create(builder, loc, name);
}

mlir::Operation *V::ZADO::createExtensionDecl(mlir::OpBuilder &builder,
                                              mlir::Location loc,
                                              mlir::StringAttr target) {
  // For a target `Foo` the symbol name is "extension:Foo" and targetStruct refers to `@Foo`. Two
  // extensions of one struct get equal symbol names here, so the name alone doesn't tell them
  // apart.
  return create(
      builder, loc, "lit.extension.decl",
      {builder.getNamedAttr("sym_name", builder.getStringAttr(
                                            "extension:" + target.getValue())),
       builder.getNamedAttr("targetStruct",
                            mlir::FlatSymbolRefAttr::get(target))},
      1);
}

mlir::Operation *V::ZADO::createStructField(mlir::OpBuilder &builder,
                                            mlir::Location loc,
                                            mlir::StringAttr name) {
  // The type is known once the field is resolved.
  return LIT::StructFieldOp::create(
      builder, loc, name.getValue(),
      LIT::UnresolvedType::get(builder.getContext()));
}

mlir::Operation *V::ZADO::createUnboundRegion(mlir::OpBuilder &builder,
                                              mlir::Location loc) {
  // Bypasses the shared helper because that would add a block. The region here has none, so a
  // block must be added before anything asks for its front.
  mlir::OperationState state(loc, "lit.unbound_region");
  state.addRegion();
  return builder.create(state);
}

mlir::Operation *V::ZADO::createAliasDecl(mlir::OpBuilder &builder,
                                          mlir::Location loc,
                                          mlir::StringAttr name,
                                          bool defaultedAssociatedAlias) {
  // The declared type is known only once the resolver evaluates the range.
  auto paramDecl = ParamDeclAttr::get(
      builder.getContext(), name, LIT::UnresolvedType::get(builder.getContext()));
  // The name is stored inside paramDecl; no sym_name is set here.
  llvm::SmallVector<mlir::NamedAttribute> attributes{
      builder.getNamedAttr("paramDecl", paramDecl)};
  if (defaultedAssociatedAlias)
    attributes.push_back(builder.getNamedAttr("defaultedAssociatedAlias",
                                              builder.getUnitAttr()));
  return create(builder, loc, "lit.alias.decl", attributes);
}

mlir::Operation *V::ZADO::createUnresolvedImport(
    mlir::OpBuilder &builder, mlir::Location loc, mlir::StringAttr moduleName,
    mlir::StringAttr importName, std::optional<mlir::Location> importNameLoc,
    mlir::StringAttr declName, std::optional<mlir::Location> declNameLoc) {
  // Importing `a` from `m` under the name `b` gives moduleName `m`, importName `a` and declName
  // `b`. Without a rename a null declName is passed and the attribute is left out, so readers must
  // allow for its absence.
  llvm::SmallVector<mlir::NamedAttribute> attributes{
      builder.getNamedAttr("moduleName", moduleName),
      builder.getNamedAttr("importName", importName)};
  if (importNameLoc)
    attributes.push_back(builder.getNamedAttr("importNameLoc",
                                              mlir::Attribute(*importNameLoc)));
  if (declName)
    attributes.push_back(builder.getNamedAttr("declName", declName));
  // Tested apart from declName, so either can be present without the other. The location is stored
  // as an attribute because the operation's own location is already taken by loc.
  if (declNameLoc)
    attributes.push_back(builder.getNamedAttr("declNameLoc",
                                              mlir::Attribute(*declNameLoc)));
  return create(builder, loc, "lit.unresolved_import", attributes);
}

mlir::Operation *
V::ZADO::createUnresolvedWildcardImport(mlir::OpBuilder &builder,
                                        mlir::Location loc,
                                        mlir::StringAttr moduleName,
                                        bool fullImport) {
  llvm::SmallVector<mlir::NamedAttribute> attributes{
      builder.getNamedAttr("moduleName", moduleName)};
  if (fullImport)
    attributes.push_back(
        builder.getNamedAttr("fullImport", builder.getUnitAttr()));
  return create(builder, loc, "lit.unresolved_wildcard_import", attributes);
}

mlir::Operation *V::ZADO::createLoopMarker(mlir::OpBuilder &builder,
                                           mlir::Location loc, bool isBreak) {
  // The marker has no operand or successor that names its loop; which loop it belongs to follows
  // from where it is inserted.
  return create(builder, loc, isBreak ? "lit.break" : "lit.continue", {});
}

mlir::Operation *V::ZADO::createLoop(mlir::OpBuilder &builder,
                                     mlir::Location loc) {
  auto loop = LIT::LoopOp::create(builder, loc);
  // Both blocks are left without a terminator, which the caller adds through createLoopExit. The
  // builder still points after the loop, so it has to be moved into a block before the body is
  // emitted.
  loop.getBodyRegion().emplaceBlock();
  loop.getElseRegion().emplaceBlock();
  return loop;
}

mlir::Operation *V::ZADO::createLoopExit(mlir::OpBuilder &builder,
                                         mlir::Location loc, LoopExit exit) {
  // There is no default case, so a compiler that checks enum switches can report a new LoopExit
  // value that isn't handled here.
  switch (exit) {
  case LoopExit::Continue:
    return LIT::LoopContinueOp::create(builder, loc);
  case LoopExit::BreakElse:
    return LIT::LoopBreakElseOp::create(builder, loc);
  case LoopExit::Yield:
    return LIT::LoopYieldOp::create(builder, loc);
  }
  llvm_unreachable("unknown loop exit");
}

mlir::Operation *V::ZADO::createTry(mlir::OpBuilder &builder,
                                    mlir::Location loc, mlir::Value error,
                                    bool suppressWarnings) {
  // Unlike createLoop, this adds no blocks. The caller emplaces one in each region, as
  // emitRaisingIteratorNext does for regions 0 to 3, and must have created the error variable
  // beforehand.
  return LIT::TryOp::create(builder, loc, error, suppressWarnings);
}

mlir::Operation *V::ZADO::createTryYield(mlir::OpBuilder &builder,
                                         mlir::Location loc) {
  // Goes in at the current insertion point, so the builder must stand at the end of the region's
  // block, after everything else in it.
  return LIT::TryYieldOp::create(builder, loc);
}

mlir::Operation *V::ZADO::createRaise(mlir::OpBuilder &builder,
                                      mlir::Location loc) {
  return LIT::RaiseOp::create(builder, loc);
}

void V::ZADO::setDeclDocString(mlir::Operation *decl, llvm::StringRef text,
                               mlir::Location loc) {
  // Only declarations that carry documentation hold a doc string.
  auto documented = llvm::dyn_cast_or_null<LIT::ASTDeclInterface>(decl);
  // A null operation also ends up here and is ignored without a diagnostic.
  if (!documented)
    return;
  // The text is copied into the context, so the caller's buffer may go away afterwards. Only a
  // plain file, line and column location is kept; for any other kind, such as a fused one, the
  // cast gives a null location.
  documented.setDocStringAttr(LIT::DocStringAttr::get(
      decl->getContext(), mlir::StringAttr::get(decl->getContext(), text),
      llvm::dyn_cast<mlir::FileLineColLoc>(loc)));
}
