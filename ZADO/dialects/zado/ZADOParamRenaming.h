//===- ZADOParamRenaming.h - Fresh names for inlined parameters -*- C++ -*-===//
//
// Parameters are referred to by name, so a parametric callee inlined into a
// caller may declare a name the caller's scopes already use. Such callee
// parameters get fresh names (the name's stem and a number above every
// number seen for that stem), and their declarations and references in the
// inlined operations are rewritten.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DIALECTS_ZADO_ZADOPARAMRENAMING_H
#define ZADO_DIALECTS_ZADO_ZADOPARAMRENAMING_H

#include "ZADO/dialects/zado/ZADODialect.h"

#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SmallVector.h"
#include "llvm/ADT/StringMap.h"

#include <map>

namespace V::ZADO {

class ParamScopeVerifier;

/// The largest number seen after each name stem in one caller function,
/// -1 for a stem seen only without a number. Shared by every call site
/// inlined into that caller.
class ParamNameSuffixTable {
public:
  /// Every name declared in `root`'s scope and its nested scopes.
  explicit ParamNameSuffixTable(const ParamScopeVerifier &root);

  void record(StringAttr name);
  bool needsRename(StringAttr name) const;
  /// The name itself when it needs no renaming, else the next free number.
  StringAttr freshName(StringAttr name);

private:
  ::llvm::StringMap<int64_t> suffixes;
};

/// Whether attributes and types hold a parameter reference or declaration
/// anywhere among their sub-elements: only those can a rename change. The
/// answer depends only on the uniqued value, which never changes, so it is
/// remembered for the life of the table.
class ParamMentions {
public:
  bool of(::mlir::Attribute attr);
  bool of(::mlir::Type type);

private:
  template <typename ElementT>
  bool ofSubElements(const void *key, ElementT element);

  ::llvm::DenseMap<const void *, bool> memo;
};

/// The fresh name of each clashing name of one call site. A site renames a
/// name or two: the map and the tables of one renaming are kept inline, so
/// that a site allocates and empties none of them.
using ParamRenameMap = ::llvm::SmallDenseMap<StringAttr, StringAttr, 4>;

/// Renamed attributes and types of the operations of inlined bodies, kept
/// across the call sites one thread inlines: the callers of a callee often
/// rename its names the same way (each caller's second copy of it takes the
/// same fresh names). A result is keyed by the uniqued original and by the
/// renames it was made with, all that a rename reads, so a hit is the value
/// the rename would build again.
class ParamRenameMemo {
public:
  /// The number naming `renames`: equal maps get equal numbers.
  unsigned keyOf(const ParamRenameMap &renames);

  ::llvm::DenseMap<std::pair<const void *, unsigned>, const void *> results;
  /// Which elements hold a parameter at all, whatever the renames: a rename
  /// gives back one that holds none without walking it.
  ParamMentions mentions;

private:
  /// Maps of one rename, the usual case, then longer ones.
  ::llvm::DenseMap<std::pair<const void *, const void *>, unsigned> singleKeys;
  std::map<::llvm::SmallVector<std::pair<const void *, const void *>, 2>,
           unsigned>
      keys;
  unsigned nextKey = 0;
};

/// Calls `fn` with each value of `op` whose type a rename rewrites: its
/// results and its regions' entry block arguments. A rename also rewrites the
/// operation's own attributes, and nothing else of it: what decides whether a
/// rename can change an operation must look at exactly these parts.
template <typename FnT>
void forEachRenamableValue(::mlir::Operation *op, FnT fn) {
  for (::mlir::OpResult result : op->getResults())
    fn(::mlir::Value(result));
  for (::mlir::Region &region : op->getRegions())
    if (!region.empty())
      for (::mlir::BlockArgument argument : region.front().getArguments())
        fn(::mlir::Value(argument));
}

/// The renaming of one inlined call site.
class ParamRenaming {
public:
  /// Chooses fresh names for the callee's declared names that clash; true
  /// when some name is renamed.
  bool planRenames(ParamNameSuffixTable &table, ::llvm::ArrayRef<StringAttr> names);

  /// `attr` with the renames applied; `sawParam` is set when a parameter
  /// reference or declaration was met.
  ::mlir::Attribute renameAttr(::mlir::Attribute attr, bool &sawParam);
  ::mlir::Type renameType(::mlir::Type type);
  /// The same, through `memo` under this renaming's key.
  ::mlir::Type renameType(::mlir::Type type, ParamRenameMemo &memo,
                          unsigned key);
  ParamDeclAttr renameDecl(ParamDeclAttr decl, bool sawParam);

  /// Renames in the operation's own attributes, result types and entry
  /// block argument types, not in nested operations.
  void renameInOp(::mlir::Operation *op);
  /// The same, taking and keeping results in `memo` under this renaming's
  /// key; the renames are final by then.
  void renameInOp(::mlir::Operation *op, ParamRenameMemo &memo,
                  unsigned key);

  ParamRenameMap renames;

private:
  /// The memo's answers of which elements hold a parameter, while a rename
  /// through a memo runs.
  ParamMentions *mentions = nullptr;
  ::llvm::SmallDenseSet<::mlir::Attribute, 16> clean;
  ::llvm::SmallDenseMap<::mlir::Type, ::mlir::Type, 8> renamedTypes;
};

} // namespace V::ZADO

#endif // ZADO_DIALECTS_ZADO_ZADOPARAMRENAMING_H
