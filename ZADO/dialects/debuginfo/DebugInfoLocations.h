//===- DebugInfoLocations.h - Debug scopes carried in locations -*- C++ -*-===//
//
// An operation's debug scope and inlining history live only in its location:
// fused(S | L) places L in scope S, fused(call_loc(C) | L) marks the body of a
// call inlined at C. These functions read, build, rewrite and verify such
// locations.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_DEBUGINFO_DEBUGINFOLOCATIONS_H
#define ZADO_DIALECTS_DEBUGINFO_DEBUGINFOLOCATIONS_H

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/interfaces/DebugScopeInterfaces.h"
#include "mlir/IR/Location.h"
#include "mlir/IR/Visitors.h"

namespace V::DebugInfo {

/// Which child of a call-site location walkLocationTree visits first.
enum class LocationWalkOrder : unsigned { CalleeFirst = 0, CallerFirst = 1 };

/// Pre-order walk of a location tree (fused elements, call sites, name and
/// opaque locations); metadata attributes are not entered.
mlir::WalkResult
walkLocationTree(mlir::Location loc, LocationWalkOrder order,
                 llvm::function_ref<mlir::WalkResult(mlir::Location)> callback);

/// The first file/line/column location of the tree (callee before caller).
mlir::FileLineColRange findFileLineColLoc(mlir::Location loc);

/// Calls \p callback with every scope of a scoped location in the tree; a
/// callback answering false ends the walk.
void walkDebugScopes(mlir::Location loc, LocationWalkOrder order,
                     llvm::function_ref<bool(DIScopeAttr)> callback);

/// The first subprogram found in \p loc, callee locations before their
/// callers, looking into the attributes nested in each location node (a
/// lexical block leads to its subprogram); null when there is none.
DISubprogramAttr findSubprogramInLocation(mlir::Location loc);

/// A fused location whose metadata belongs to the debuginfo dialect.
bool isDebugInfoFusedLoc(mlir::Location loc);
/// A fused location whose metadata is a call-site marker.
bool isCallLocFusedLoc(mlir::Location loc);
/// A fused location whose metadata is a subprogram.
bool isFusedLocWithSubprogram(mlir::Location loc);

/// The subprogram of a function operation's location, or null.
DISubprogramAttr getFunctionSubprogram(mlir::Operation *op);

mlir::Location getLocationWithoutCallLoc(mlir::Operation *op);
mlir::LocationAttr getInlinedCallLoc(mlir::Operation *op);
void setInlinedCallLoc(mlir::Operation *op, mlir::Location callLoc);
/// Records that \p op was cloned from a callee body into a call at
/// \p callLoc.
void applyInlinedCallSite(mlir::Operation *op, mlir::Location callLoc);
/// The location without scoped locations and call-site markers.
mlir::Location stripDebugInfoFromLocation(mlir::Location loc);
/// True for the body of a function or inlined body that carries debug scope.
bool isDebugScopeRegion(mlir::Region *region);

/// Erases the `debuginfo.value` and `debuginfo.kill` operations under
/// \p function that stand in an inlined body and whose variable's scope
/// holds no code anywhere in \p function: no operation but a scalar constant
/// or another such description is placed in that scope or one nested in it.
/// A debugger never stops in a scope without code, and DWARF gives its
/// variables no place, so they are not observable; the scopes that do hold
/// code keep all their descriptions. Once an inlined body has folded away,
/// its descriptions would otherwise stay behind, and every later inlining
/// of the function would copy them again. Returns the number erased.
size_t eraseVariablesOfScopesWithoutCode(mlir::Operation *function);

} // namespace V::DebugInfo

#endif
