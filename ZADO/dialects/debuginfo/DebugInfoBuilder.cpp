//===- DebugInfoBuilder.cpp - Building debug scopes -----------------------===//
//
// The scope stack of the code emitters and the rewriting of a function's
// subprogram into every location and debug attribute nested in it.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/support/ir/IRUtils.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"

#include "mlir/IR/Operation.h"

using namespace mlir;
using namespace V::DebugInfo;

// Keeps a stack of debug scopes while code is emitted and attaches the innermost one to locations
// as the metadata of a fused location. Subprograms and lexical blocks are created against that
// stack and the current compile unit, and scopeRegion applies this to an existing region, with a
// new block scope for each nested region. A null entry on the stack means that locations are left
// as they are. The functions at the end work without the builder: they replace debug attributes in
// operations already built, which is how a function's subprogram is renamed.
static DIScopeAttr getScopeOf(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused ? llvm::dyn_cast_if_present<DIScopeAttr>(fused.getMetadata())
               : DIScopeAttr();
}

// The unit is also remembered in the builder. Call this before getSubprogram for definitions, and
// before getFunctionScopedLoc, since both read it; subprograms built earlier keep the unit they
// were given.
DICompileUnitAttr DebugInfoBuilder::createCompileUnit(
    unsigned sourceLanguage, DIFileAttr file, StringRef producer,
    bool isOptimized, EmissionKind emissionKind, NameTableKind nameTableKind) {
  compileUnit = DICompileUnitAttr::get(sourceLanguage, file, producer,
                                       isOptimized, emissionKind,
                                       nameTableKind);
  return compileUnit;
}

Location DebugInfoBuilder::getScopedLoc(Location loc) const {
  if (scopes.empty() || !scopes.back())
    return loc;
  DIScopeAttr innermost = scopes.back();
  // Makes repeated calls harmless: a location that already carries the innermost scope is not
  // wrapped a second time. Only the outermost fused location is looked at.
  if (getScopeOf(loc) == innermost)
    return loc;
  return FusedLoc::get({loc}, innermost, loc->getContext());
}

// Returns null when the stack is empty or its top is null, a file or a compile unit, because a
// block needs a local scope as its parent. Callers must be ready for that.
DILexicalBlockAttr DebugInfoBuilder::getLexicalBlock(DIFileAttr file,
                                                     unsigned line,
                                                     unsigned column) const {
  if (scopes.empty())
    return {};
  auto scope = llvm::dyn_cast_if_present<DILocalScopeAttr>(scopes.back());
  if (!scope)
    return {};
  return DILexicalBlockAttr::get(scope, file, line, column);
}

DISubprogramAttr
DebugInfoBuilder::getSubprogram(SourceNameAttr sourceName,
                                StringAttr linkageName, DIFileAttr file,
                                unsigned line, unsigned scopeLine,
                                SubprogramFlags flags,
                                DISubroutineType type) const {
  // Only definitions are tied to the compile unit; a declaration gets null. The file is passed
  // twice below, as the scope and as the file, so a walk up the scopes from such a subprogram ends
  // there.
  DICompileUnitAttr unit =
      bitEnumContainsAll(flags, SubprogramFlags::Definition) ? compileUnit
                                                             : nullptr;
  return DISubprogramAttr::get(unit, file, sourceName, linkageName, file, line,
                               scopeLine, flags, type);
}

DIFileAttr DebugInfoBuilder::getFile(StringRef name,
                                     StringRef directory) const {
  return DIFileAttr::getFromStrings(context, name, directory);
}

DIFileAttr DebugInfoBuilder::getFileOfLoc(FileLineColRange loc) const {
  return getFile(loc.getFilename().getValue(), "");
}

/// The outermost subprogram on the chain of scopes above \p scope.
static DISubprogramAttr getOutermostSubprogram(Attribute scope) {
  // Overwritten at each subprogram met on the way up, so the last one wins. For a block inside
  // subprogram B whose scope is subprogram A, the result is A. A file, a compile unit or a null
  // scope ends the walk, and the result is null if no subprogram was met.
  DISubprogramAttr outermost;
  while (scope) {
    if (auto block = llvm::dyn_cast<DILexicalBlockAttr>(scope)) {
      scope = block.getScope();
    } else if (auto subprogram = llvm::dyn_cast<DISubprogramAttr>(scope)) {
      outermost = subprogram;
      scope = subprogram.getScope();
    } else {
      break;
    }
  }
  return outermost;
}

// Differs from getScopedLoc only under full emission, where a location that already has a scope is
// judged by its function and not by its exact scope.
Location DebugInfoBuilder::getFunctionScopedLoc(Location loc) const {
  if (scopes.empty() || !scopes.back())
    return loc;
  DIScopeAttr innermost = scopes.back();
  DIScopeAttr scope = getScopeOf(loc);
  if (compileUnit && compileUnit.getEmissionKind() == EmissionKind::Full &&
      scope) {
    // A location in another block of the same outermost subprogram keeps its more precise scope.
    // One from a different subprogram is wrapped in the innermost scope, with the old location
    // kept inside.
    if (getOutermostSubprogram(scope) == getOutermostSubprogram(innermost))
      return loc;
    return FusedLoc::get({loc}, innermost, loc->getContext());
  }
  if (scope == innermost)
    return loc;
  return FusedLoc::get({loc}, innermost, loc->getContext());
}

// Handles the operations of the region's first block in order and calls itself for their nested
// regions. On failure, locations already changed stay changed.
LogicalResult DebugInfoBuilder::scopeRegion(Region &region) {
  if (region.empty())
    return success();
  for (Operation &op : region.front()) {
    op.setLoc(getFunctionScopedLoc(op.getLoc()));
    for (Region &nested : op.getRegions()) {
      FileLineColRange position;
      // Searches inside fused and other wrapping locations and stops at the first file position,
      // so the scope just attached to the operation does not hide it.
      op.getLoc()->walk([&](Location l) {
        if (auto range = llvm::dyn_cast<FileLineColRange>(l)) {
          position = range;
          return WalkResult::interrupt();
        }
        return WalkResult::advance();
      });
      // The position is needed to build the block scope, so an operation with a region but no file
      // position is an error. Operations without regions are never checked for one.
      if (!position)
        return op.emitError("did not find a FileLineColLoc");
      DILexicalBlockAttr block =
          getLexicalBlock(getFileOfLoc(position), position.getStartLine(),
                          position.getStartColumn());
      // A null scope is pushed too when no block could be made. This keeps push and pop in pairs
      // and leaves the locations in the nested region unchanged.
      pushScope(block ? llvm::cast<DIScopeAttr>(block) : DIScopeAttr());
      LogicalResult result = scopeRegion(nested);
      // Popped before the result is tested, so the stack is balanced on the failure path as well.
      popScope();
      if (failed(result))
        return failure();
    }
  }
  return success();
}

//===----------------------------------------------------------------------===//
// Renaming subprograms
//===----------------------------------------------------------------------===//

void V::DebugInfo::replaceDebugInfoInOp(
    AttrTypeReplacer &replacer, Operation *op,
    llvm::function_ref<bool(Attribute)> unchanged) {
  // Attributes are rewritten only on operations of the debuginfo dialect, while locations are
  // rewritten on any operation. An operation with no loaded dialect has a null one and counts as
  // foreign.
  bool ownDialect = false;
  if (Dialect *dialect = op->getName().getDialect())
    ownDialect = llvm::isa<DebugInfoDialect>(dialect);
  V::replaceElementsIn(replacer, op, /*replaceAttrs=*/ownDialect,
                       /*replaceLocs=*/true, /*replaceTypes=*/false,
                       unchanged);
}

void V::DebugInfo::replaceDebugInfoInNestedOps(
    AttrTypeReplacer &replacer, Operation *op,
    llvm::function_ref<bool(Attribute)> unchanged) {
  // The walk includes the given operation itself, so a function's own location is rewritten along
  // with those in its body.
  op->walk([&](Operation *nested) {
    replaceDebugInfoInOp(replacer, nested, unchanged);
  });
}

void V::DebugInfo::renameFunctionSubprogram(Operation *function,
                                            StringAttr linkageName,
                                            SourceNameAttr sourceName) {
  DISubprogramAttr old = getFunctionSubprogram(function);
  if (!old)
    return;
  // A null source name means keep the current one. The linkage name has no such fallback and is
  // replaced even by null.
  if (!sourceName)
    sourceName = old.getSourceName();
  DISubprogramAttr renamed =
      DISubprogramAttr::getWithNames(old, sourceName, linkageName);
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](DISubprogramAttr subprogram)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        // Attributes are uniqued, so comparing with the old subprogram is a pointer test.
        // Advancing lets the replacer go on into nested attributes, so a block or another
        // subprogram that has the old one as its scope is rebuilt around the renamed one.
        return std::make_pair(subprogram == old ? renamed : subprogram,
                              WalkResult::advance());
      });
  replaceDebugInfoInNestedOps(replacer, function);
}
