//===- DebugInfoLocations.cpp - Debug scopes carried in locations ---------===//
//
// Reading, rewriting and verifying the location shapes that carry debug
// scopes. Verification reports the first broken rule and never repairs.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Operation.h"
#include "llvm/ADT/DenseSet.h"

using namespace mlir;
using namespace V::DebugInfo;

#include "ZADO/interfaces/DebugScopeInterfaces.cpp.inc"

/// A fused location with exactly the given elements and metadata; the
/// uniquing getter keeps a one-element fusion a fusion.
static Location makeFused(ArrayRef<Location> elements, Attribute metadata,
                          MLIRContext *context) {
  return FusedLoc::get(elements, metadata, context);
}

static DIScopeAttr getScopeOf(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused ? llvm::dyn_cast_if_present<DIScopeAttr>(fused.getMetadata())
               : DIScopeAttr();
}

WalkResult V::DebugInfo::walkLocationTree(
    Location loc, LocationWalkOrder order,
    function_ref<WalkResult(Location)> callback) {
  WalkResult result = callback(loc);
  if (result.wasInterrupted())
    return result;
  if (result.wasSkipped())
    return WalkResult::advance();
  auto walk = [&](Location child) {
    return walkLocationTree(child, order, callback);
  };
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc)) {
    Location first = order == LocationWalkOrder::CalleeFirst
                         ? callSite.getCallee()
                         : callSite.getCaller();
    Location second = order == LocationWalkOrder::CalleeFirst
                          ? callSite.getCaller()
                          : callSite.getCallee();
    if (walk(first).wasInterrupted())
      return WalkResult::interrupt();
    return walk(second);
  }
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    for (Location element : fused.getLocations())
      if (walk(element).wasInterrupted())
        return WalkResult::interrupt();
    return WalkResult::advance();
  }
  if (auto name = llvm::dyn_cast<NameLoc>(loc))
    return walk(name.getChildLoc());
  if (auto opaque = llvm::dyn_cast<OpaqueLoc>(loc))
    return walk(opaque.getFallbackLocation());
  return WalkResult::advance();
}

FileLineColRange V::DebugInfo::findFileLineColLoc(Location loc) {
  FileLineColRange found;
  walkLocationTree(loc, LocationWalkOrder::CalleeFirst, [&](Location l) {
    if (auto range = llvm::dyn_cast<FileLineColRange>(l)) {
      found = range;
      return WalkResult::interrupt();
    }
    return WalkResult::advance();
  });
  return found;
}

void V::DebugInfo::walkDebugScopes(Location loc, LocationWalkOrder order,
                                   function_ref<bool(DIScopeAttr)> callback) {
  walkLocationTree(loc, order, [&](Location l) {
    if (DIScopeAttr scope = getScopeOf(l))
      return callback(scope) ? WalkResult::skip() : WalkResult::interrupt();
    return WalkResult::advance();
  });
}

DISubprogramAttr V::DebugInfo::findSubprogramInLocation(Location loc) {
  DISubprogramAttr found;
  walkLocationTree(loc, LocationWalkOrder::CalleeFirst, [&](Location l) {
    // Child locations are nodes of the tree walk itself; only metadata is
    // searched here, so the callee-first order decides between subprograms.
    auto fused = llvm::dyn_cast<FusedLoc>(l);
    if (!fused || !fused.getMetadata())
      return WalkResult::advance();
    fused.getMetadata().walk<WalkOrder::PreOrder>(
        [&](DISubprogramAttr subprogram) {
      found = subprogram;
      return WalkResult::interrupt();
    });
    return found ? WalkResult::interrupt() : WalkResult::advance();
  });
  return found;
}

bool V::DebugInfo::isDebugInfoFusedLoc(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused && isDebugInfoDialectAttr(fused.getMetadata());
}

bool V::DebugInfo::isCallLocFusedLoc(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused && llvm::isa_and_present<DICallLocAttr>(fused.getMetadata());
}

bool V::DebugInfo::isFusedLocWithSubprogram(Location loc) {
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  return fused && llvm::isa_and_present<DISubprogramAttr>(fused.getMetadata());
}

DISubprogramAttr V::DebugInfo::getFunctionSubprogram(Operation *op) {
  Location loc = op->getLoc();
  if (!isFusedLocWithSubprogram(loc))
    return {};
  return llvm::cast<DISubprogramAttr>(llvm::cast<FusedLoc>(loc).getMetadata());
}

Location V::DebugInfo::getLocationWithoutCallLoc(Operation *op) {
  Location loc = op->getLoc();
  if (isCallLocFusedLoc(loc))
    return llvm::cast<FusedLoc>(loc).getLocations().front();
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    if (getScopeOf(loc) && !fused.getLocations().empty() &&
        isCallLocFusedLoc(fused.getLocations().front())) {
      Location inner =
          llvm::cast<FusedLoc>(fused.getLocations().front()).getLocations()
              .front();
      return makeFused({inner}, fused.getMetadata(), loc->getContext());
    }
  }
  return loc;
}

LocationAttr V::DebugInfo::getInlinedCallLoc(Operation *op) {
  Location loc = op->getLoc();
  auto marker = [](Location l) -> LocationAttr {
    if (!isCallLocFusedLoc(l))
      return {};
    return llvm::cast<DICallLocAttr>(llvm::cast<FusedLoc>(l).getMetadata())
        .getCallLoc();
  };
  if (LocationAttr call = marker(loc))
    return call;
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc))
    if (getScopeOf(loc) && !fused.getLocations().empty())
      return marker(fused.getLocations().front());
  return {};
}

void V::DebugInfo::setInlinedCallLoc(Operation *op, Location callLoc) {
  Location base = getLocationWithoutCallLoc(op);
  MLIRContext *context = op->getLoc()->getContext();
  auto callAttr = DICallLocAttr::get(context, callLoc);
  if (DIScopeAttr scope = getScopeOf(base)) {
    auto fused = llvm::cast<FusedLoc>(base);
    if (!fused.getLocations().empty()) {
      Location marked =
          makeFused({fused.getLocations().front()}, callAttr, context);
      op->setLoc(makeFused({marked}, scope, context));
      return;
    }
  }
  op->setLoc(makeFused({base}, callAttr, context));
}

void V::DebugInfo::applyInlinedCallSite(Operation *op, Location callLoc) {
  if (llvm::isa<InlinedSubprogramScoped>(op)) {
    Location call = callLoc;
    if (LocationAttr earlier = getInlinedCallLoc(op))
      call = CallSiteLoc::get(Location(earlier), callLoc);
    setInlinedCallLoc(op, call);
    return;
  }
  if (llvm::isa<SubprogramScoped>(op))
    return;
  if (op->hasTrait<OpTrait::ConstantLike>()) {
    op->setLoc(stripDebugInfoFromLocation(op->getLoc()));
    return;
  }
  op->setLoc(CallSiteLoc::get(op->getLoc(), callLoc));
}

/// The location that replaces one DebugInfo fusion: its single element, or
/// the plain fusion of its elements.
static Location withoutDebugInfoFusion(FusedLoc fused) {
  ArrayRef<Location> elements = fused.getLocations();
  if (elements.size() == 1)
    return elements.front();
  return FusedLoc::get(fused.getContext(), elements, Attribute());
}

/// Whether `loc` may hold a fused location: false only for the kinds of
/// location known to nest nothing but other locations and strings.
static bool mayHoldFusion(Location loc) {
  if (llvm::isa<FileLineColRange, UnknownLoc>(loc))
    return false;
  if (auto name = llvm::dyn_cast<NameLoc>(loc))
    return mayHoldFusion(name.getChildLoc());
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc))
    return mayHoldFusion(callSite.getCallee()) ||
           mayHoldFusion(callSite.getCaller());
  return true;
}

Location V::DebugInfo::stripDebugInfoFromLocation(Location loc) {
  // Without a fusion there is nothing to strip, and the replacer would give
  // the location back as it is.
  if (!mayHoldFusion(loc))
    return loc;
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [](FusedLoc fused) -> std::optional<std::pair<Attribute, WalkResult>> {
        if (!isDebugInfoFusedLoc(fused))
          return std::nullopt;
        // The replacement is stripped again, so nested fusions go as well;
        // its parts are searched by the replacer.
        Location result = withoutDebugInfoFusion(fused);
        while (isDebugInfoFusedLoc(result))
          result = withoutDebugInfoFusion(llvm::cast<FusedLoc>(result));
        return std::make_pair(Attribute(result), WalkResult::advance());
      });
  return llvm::cast<LocationAttr>(replacer.replace(LocationAttr(loc)));
}

bool V::DebugInfo::isDebugScopeRegion(Region *region) {
  Operation *parent = region->getParentOp();
  if (!parent)
    return false;
  if (llvm::isa<SubprogramScoped>(parent) &&
      llvm::cast<ScopedLocation>(parent).getDebugScope())
    return true;
  if (llvm::isa<InlinedSubprogramScoped>(parent))
    return static_cast<bool>(getInlinedCallLoc(parent));
  return false;
}

//===----------------------------------------------------------------------===//
// Verification of function-like operations
//===----------------------------------------------------------------------===//

/// The scope of a location in a function body; a call site counts by its
/// caller.
static V::ErrorOr<DIScopeAttr> getLocationScope(Location loc) {
  if (auto fused = llvm::dyn_cast<FusedLoc>(loc)) {
    if (DIScopeAttr scope = getScopeOf(loc))
      return scope;
    ArrayRef<Location> elements = fused.getLocations();
    if (elements.empty())
      return DIScopeAttr();
    V::ErrorOr<DIScopeAttr> last = getLocationScope(elements.back());
    if (last.isError())
      return last;
    for (Location element : elements.drop_back()) {
      V::ErrorOr<DIScopeAttr> scope = getLocationScope(element);
      if (scope.isError())
        return scope;
      if (*scope != *last)
        return V::ErrorOrSuccess::staticError(
            "contains inconsistent scopes in fused location");
    }
    return last;
  }
  if (auto callSite = llvm::dyn_cast<CallSiteLoc>(loc))
    return getLocationScope(callSite.getCaller());
  return DIScopeAttr();
}

static LogicalResult verifyLocationScope(V::ErrorOr<DIScopeAttr> scopeOrError,
                                         DISubprogramAttr subprogram,
                                         Operation *op) {
  if (scopeOrError.isError())
    return op->emitOpError() << scopeOrError.getMessage();
  if (op->hasTrait<OpTrait::ConstantLike>())
    return success();
  Attribute scope = *scopeOrError;
  if (!scope) {
    InFlightDiagnostic diag = op->emitOpError("missing source location scope");
    diag.attachNote() << "function scope: " << subprogram;
    return diag;
  }
  while (auto block = llvm::dyn_cast_if_present<DILexicalBlockAttr>(scope))
    scope = block.getScope();
  if (scope == subprogram)
    return success();
  InFlightDiagnostic diag =
      op->emitOpError("location scope does not match scope of parent func "
                      "location: ")
      << scope;
  diag.attachNote() << "function scope: " << subprogram;
  return diag;
}

static LogicalResult verifyFileLineColLocation(Operation *op, Location loc) {
  if (llvm::isa<FileLineColRange>(loc))
    return success();
  return op->emitOpError("must contain only file/line/col location, but got ")
         << loc;
}

/// Checks one operation of a function body; returns skip to leave its
/// regions to its own verifier.
static WalkResult verifyBodyOperation(Operation *op,
                                      DISubprogramAttr subprogram) {
  if (llvm::isa<InlinedSubprogramScoped>(op)) {
    LocationAttr call = getInlinedCallLoc(op);
    if (!call) {
      op->emitOpError("must have callsite location");
      return WalkResult::interrupt();
    }
    if (llvm::isa<UnknownLoc>(call))
      return WalkResult::skip();
    if (failed(verifyLocationScope(getLocationScope(call), subprogram, op)))
      return WalkResult::interrupt();
    return WalkResult::skip();
  }
  if (llvm::isa<SubprogramScoped>(op))
    return WalkResult::skip();
  if (llvm::isa<UnknownLoc>(op->getLoc()))
    return WalkResult::advance();
  if (failed(verifyLocationScope(getLocationScope(op->getLoc()), subprogram,
                                 op)))
    return WalkResult::interrupt();
  return WalkResult::advance();
}

LogicalResult V::DebugInfo::verifySubprogramScopedLocation(Operation *op) {
  Location loc = op->getLoc();
  bool inlined = llvm::isa<InlinedSubprogramScoped>(op);
  auto fused = llvm::dyn_cast<FusedLoc>(loc);
  if (DIScopeAttr scope = getScopeOf(loc)) {
    DISubprogramAttr subprogram =
        llvm::cast<SubprogramScoped>(op).getSubprogram();
    if (!subprogram)
      return op->emitOpError("must have subprogram scope in location, but got ")
             << Attribute(scope);
    if (fused.getLocations().size() != 1)
      return op->emitOpError("must contain exactly one location");
    Location element = fused.getLocations().front();
    if (inlined && isCallLocFusedLoc(element)) {
      auto marker = llvm::cast<FusedLoc>(element);
      if (marker.getLocations().size() != 1)
        return op->emitOpError("must contain exactly one location");
      element = marker.getLocations().front();
    }
    if (failed(verifyFileLineColLocation(op, element)))
      return failure();
    Region *body = llvm::cast<SubprogramScoped>(op).getScopeRegion();
    if (!body)
      return success();
    for (Block &block : *body)
      for (Operation &top : block) {
        WalkResult result = top.walk<WalkOrder::PreOrder>(
            [&](Operation *nested) {
              return verifyBodyOperation(nested, subprogram);
            });
        if (result.wasInterrupted())
          return failure();
      }
    return success();
  }
  // A file position or an unknown location holds no other location, and is
  // no scope itself: most operations without debug information have one,
  // and the walk is not started for it.
  bool scoped = false;
  if (!llvm::isa<FileLineColRange, UnknownLoc>(loc))
    loc->walk([&](Location nested) {
      if (getScopeOf(nested)) {
        scoped = true;
        return WalkResult::interrupt();
      }
      return WalkResult::advance();
    });
  if (scoped)
    return op->emitOpError("without debuginfo scope must contain only "
                           "file/line/col location but it is ")
           << loc;
  if (inlined && isCallLocFusedLoc(loc) &&
      llvm::cast<FusedLoc>(loc).getLocations().size() != 1)
    return op->emitOpError("must contain exactly one location");
  return success();
}

//===----------------------------------------------------------------------===//
// Variables of inlined scopes left without code
//===----------------------------------------------------------------------===//
//
// A scope holds code when an operation that becomes an instruction is placed
// in it or in a scope nested in it, through any frame of the operation's
// location. The test is by scope alone, whatever the chain of call sites:
// that is coarser than the scopes a debugger sees, so it keeps more than it
// must and never drops a variable that can be shown.

namespace {

/// A constant of a scalar type becomes an immediate operand, never an
/// instruction with a place of its own; any other operation may.
bool mayBecomeInstruction(Operation *op) {
  if (isa<ValueOp, KillOp>(op))
    return false;
  if (!op->hasTrait<OpTrait::ConstantLike>())
    return true;
  return !llvm::all_of(op->getResultTypes(), [](Type type) {
    return type.isIntOrIndexOrFloat();
  });
}

class LiveScopes {
public:
  void addLocation(Location loc) {
    if (!seen.insert(loc.getAsOpaquePointer()).second)
      return;
    walkLocationTree(loc, LocationWalkOrder::CalleeFirst, [&](Location l) {
      if (auto fused = dyn_cast<FusedLoc>(l)) {
        if (auto scope = dyn_cast_if_present<DIScopeAttr>(fused.getMetadata()))
          addScope(scope);
        else if (auto call =
                     dyn_cast_if_present<DICallLocAttr>(fused.getMetadata()))
          addLocation(call.getCallLoc());
      }
      return WalkResult::advance();
    });
  }

  /// The scope and every scope it is nested in, up to its subprogram.
  void addScope(DIScopeAttr scope) {
    while (scope && scopes.insert(scope).second) {
      auto block = dyn_cast<DILexicalBlockAttr>(scope);
      if (!block)
        return;
      scope = block.getScope();
    }
  }

  bool contains(Attribute scope) const { return scopes.contains(scope); }

private:
  llvm::DenseSet<const void *> seen;
  llvm::DenseSet<Attribute> scopes;
};

/// Whether \p loc places an operation in a body inlined from elsewhere.
bool isInlinedLocation(Location loc) {
  return walkLocationTree(loc, LocationWalkOrder::CalleeFirst, [](Location l) {
           return isa<CallSiteLoc>(l) || isCallLocFusedLoc(l)
                      ? WalkResult::interrupt()
                      : WalkResult::advance();
         })
      .wasInterrupted();
}

/// The scope of the innermost frame of \p loc, the one its line belongs to.
DIScopeAttr getInnermostScope(Location loc) {
  DIScopeAttr found;
  walkDebugScopes(loc, LocationWalkOrder::CalleeFirst, [&](DIScopeAttr scope) {
    found = scope;
    return false;
  });
  return found;
}

} // namespace

size_t V::DebugInfo::eraseVariablesOfScopesWithoutCode(Operation *function) {
  // Line tables alone, or a body without variables, have nothing to drop:
  // the scopes are not gathered for them.
  SmallVector<Operation *> descriptions;
  function->walk([&](Operation *op) {
    if (isa<ValueOp, KillOp>(op))
      descriptions.push_back(op);
  });
  if (descriptions.empty())
    return 0;
  LiveScopes live;
  function->walk([&](Operation *op) {
    if (op != function && !mayBecomeInstruction(op))
      return;
    live.addLocation(op->getLoc());
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument argument : block.getArguments())
          live.addLocation(argument.getLoc());
  });
  // An operation without a scope of its own is placed in the function's.
  if (DISubprogramAttr subprogram = getFunctionSubprogram(function))
    live.addScope(subprogram);

  size_t erased = 0;
  for (Operation *op : descriptions) {
    DILocalVariableAttr variable =
        isa<ValueOp>(op) ? cast<ValueOp>(op).getValueInfo()
                         : cast<KillOp>(op).getValueInfo();
    if (!variable || live.contains(variable.getScope()) ||
        !isInlinedLocation(op->getLoc()))
      continue;
    DIScopeAttr placed = getInnermostScope(op->getLoc());
    if (!placed || live.contains(placed))
      continue;
    op->erase();
    ++erased;
  }
  return erased;
}
