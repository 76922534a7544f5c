//===- ZADOParamRenaming.cpp - Fresh names for inlined parameters ---------===//
//
// All of the callee's names are recorded before any fresh name is drawn, so
// fresh names stay clear of the callee's own numbered names: with x in the
// caller, a callee declaring x and x1 renames x to x2.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADOParamRenaming.h"

#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/IRUtils.h"

#include "llvm/ADT/ScopeExit.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// A name's stem (up to its last non-digit) and the number its trailing
/// digits spell, -1 without digits or when they do not fit.
struct SplitName {
  StringRef stem;
  int64_t suffix = -1;
};
} // namespace

static SplitName splitName(StringRef name) {
  size_t end = name.find_last_not_of("0123456789");
  size_t stemLength = end == StringRef::npos ? 0 : end + 1;
  SplitName split{name.take_front(stemLength)};
  StringRef digits = name.drop_front(stemLength);
  uint64_t value;
  if (!digits.empty() && !digits.getAsInteger(10, value) &&
      value <= uint64_t(std::numeric_limits<int64_t>::max()))
    split.suffix = static_cast<int64_t>(value);
  return split;
}

ParamNameSuffixTable::ParamNameSuffixTable(const ParamScopeVerifier &root) {
  auto recordScope = [&](const ParamScopeVerifier &scope, auto &self) -> void {
    for (const auto &entry : scope.decls)
      record(entry.first);
    for (Region *nested : scope.nestedRegions) {
      auto child = root.children.find(nested);
      if (child != root.children.end())
        self(*child->second, self);
    }
  };
  recordScope(root, recordScope);
}

void ParamNameSuffixTable::record(StringAttr name) {
  SplitName split = splitName(name.getValue());
  auto [it, inserted] = suffixes.try_emplace(split.stem, split.suffix);
  if (!inserted)
    it->second = std::max(it->second, split.suffix);
}

bool ParamNameSuffixTable::needsRename(StringAttr name) const {
  SplitName split = splitName(name.getValue());
  auto it = suffixes.find(split.stem);
  return it != suffixes.end() && it->second >= split.suffix;
}

StringAttr ParamNameSuffixTable::freshName(StringAttr name) {
  if (!needsRename(name))
    return name;
  SplitName split = splitName(name.getValue());
  int64_t &suffix = suffixes[split.stem];
  ++suffix;
  return StringAttr::get(name.getContext(), split.stem + Twine(suffix));
}

bool ParamRenaming::planRenames(ParamNameSuffixTable &table,
                                ArrayRef<StringAttr> names) {
  SmallVector<StringAttr> clashing;
  for (StringAttr name : names) {
    if (table.needsRename(name))
      clashing.push_back(name);
    table.record(name);
  }
  for (StringAttr name : clashing)
    if (!renames.count(name))
      renames[name] = table.freshName(name);
  return !clashing.empty();
}

bool ParamMentions::of(Attribute attr) {
  if (isa<ParamDeclRefAttr, ParamDeclAttr>(attr))
    return true;
  return ofSubElements(attr.getAsOpaquePointer(), attr);
}

bool ParamMentions::of(Type type) {
  return ofSubElements(type.getAsOpaquePointer(), type);
}

template <typename ElementT>
bool ParamMentions::ofSubElements(const void *key, ElementT element) {
  auto known = memo.find(key);
  if (known != memo.end())
    return known->second;
  bool found = false;
  element.walkImmediateSubElements(
      [&](Attribute sub) { found = found || of(sub); },
      [&](Type sub) { found = found || of(sub); });
  memo[key] = found;
  return found;
}

Attribute ParamRenaming::renameAttr(Attribute attr, bool &sawParam) {
  if (auto ref = dyn_cast<ParamDeclRefAttr>(attr)) {
    sawParam = true;
    auto renamed = renames.find(ref.getName());
    if (renamed != renames.end())
      return ParamDeclRefAttr::get(attr.getContext(), renamed->second,
                                   renameType(ref.getType()));
  }
  // A declaration carries the name as a plain string: rename it as a whole.
  if (auto decl = dyn_cast<ParamDeclAttr>(attr)) {
    sawParam = true;
    return renameDecl(decl, true);
  }
  if (clean.contains(attr))
    return attr;
  // An element that holds no parameter comes out as it is, and meets none.
  if (mentions && !mentions->of(attr))
    return attr;
  bool subSawParam = false;
  Attribute renamed = rewriteImmediateSubElements(
      attr, [&](Attribute sub) { return renameAttr(sub, subSawParam); },
      [&](Type sub) {
        // A type that changed held a renamed parameter: the attribute is
        // not clean (a type value repeated in a list was renamed only where
        // it first appeared).
        Type rewritten = renameType(sub);
        subSawParam |= rewritten != sub;
        return rewritten;
      });
  if (!subSawParam)
    clean.insert(attr);
  sawParam |= subSawParam;
  return renamed ? renamed : attr;
}

Type ParamRenaming::renameType(Type type) {
  if (mentions && !mentions->of(type))
    return type;
  auto known = renamedTypes.find(type);
  if (known != renamedTypes.end())
    return known->second;
  bool sawParam = false;
  Type renamed = rewriteImmediateSubElements(
      type, [&](Attribute sub) { return renameAttr(sub, sawParam); },
      [&](Type sub) { return renameType(sub); });
  if (!renamed)
    renamed = type;
  renamedTypes[type] = renamed;
  return renamed;
}

ParamDeclAttr ParamRenaming::renameDecl(ParamDeclAttr decl, bool sawParam) {
  if (!sawParam)
    return decl;
  Type type = renameType(decl.getType());
  auto renamed = renames.find(decl.getName());
  if (renamed != renames.end())
    return ParamDeclAttr::get(decl.getContext(), renamed->second, type);
  if (type == decl.getType())
    return decl;
  return ParamDeclAttr::get(decl.getContext(), decl.getName(), type);
}

// A rename of an attribute depends on the attribute and the renames alone,
// so an operation's attributes are renamed in the order it holds them.
void ParamRenaming::renameInOp(Operation *op) {
  bool sawParam = false;
  (void)V::replaceAttributesInAnyOrder(
      op, [&](Attribute attr) { return renameAttr(attr, sawParam); });
  forEachRenamableValue(
      op, [&](Value value) { value.setType(renameType(value.getType())); });
}

unsigned
ParamRenameMemo::keyOf(const ParamRenameMap &renames) {
  if (renames.size() == 1) {
    auto [from, to] = *renames.begin();
    auto [it, inserted] = singleKeys.try_emplace(
        std::make_pair(from.getAsOpaquePointer(), to.getAsOpaquePointer()),
        nextKey);
    nextKey += inserted;
    return it->second;
  }
  llvm::SmallVector<std::pair<const void *, const void *>, 2> pairs;
  for (auto [from, to] : renames)
    pairs.emplace_back(from.getAsOpaquePointer(), to.getAsOpaquePointer());
  llvm::sort(pairs);
  auto [it, inserted] = keys.try_emplace(std::move(pairs), nextKey);
  nextKey += inserted;
  return it->second;
}

/// `element` renamed through `memo` under `key`, by `compute` when the memo
/// has no result for it yet.
template <typename ElementT, typename ComputeT>
static ElementT renameThroughMemo(ElementT element, ParamRenameMemo &memo,
                                  unsigned key, ComputeT compute) {
  auto [it, inserted] = memo.results.try_emplace(
      std::make_pair(element.getAsOpaquePointer(), key), nullptr);
  if (!inserted)
    return ElementT::getFromOpaquePointer(it->second);
  ElementT renamed = compute(element);
  it->second = renamed.getAsOpaquePointer();
  return renamed;
}

Type ParamRenaming::renameType(Type type, ParamRenameMemo &memo,
                               unsigned key) {
  mentions = &memo.mentions;
  auto done = llvm::make_scope_exit([&] { mentions = nullptr; });
  return renameThroughMemo(type, memo, key,
                           [&](Type element) { return renameType(element); });
}

void ParamRenaming::renameInOp(Operation *op, ParamRenameMemo &memo,
                               unsigned key) {
  mentions = &memo.mentions;
  auto done = llvm::make_scope_exit([&] { mentions = nullptr; });
  (void)V::replaceAttributesInAnyOrder(op, [&](Attribute attr) {
    return renameThroughMemo(attr, memo, key, [&](Attribute element) {
      bool sawParam = false;
      return renameAttr(element, sawParam);
    });
  });
  forEachRenamableValue(op, [&](Value value) {
    value.setType(renameType(value.getType(), memo, key));
  });
}
