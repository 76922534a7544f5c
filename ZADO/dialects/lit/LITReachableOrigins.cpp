//===- LITReachableOrigins.cpp - The origins a group of types mentions ----===//
//
// Aliasing and lifetime checks ask which origins a call's arguments, a
// signature or a result carry. The walk looks into every nested type and
// attribute, but not into what a value does not hold: a function value holds
// only its captures, and an unevaluated call only its result.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOrigins.h"

#include "ZADO/dialects/zado/ZADOSugar.h"

#include "llvm/ADT/DenseMap.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

namespace {

class ReachableOriginCollector {
public:
  explicit ReachableOriginCollector(llvm::DenseSet<const void *> &excluded)
      : excluded(excluded) {}

  bool walkType(Type type);
  bool walkAttr(Attribute attr);

  llvm::SmallVector<TypedAttr, 3> found;

private:
  /// Answers from the exclusion set or the memo, else walks and records.
  template <typename Fn> bool visit(const void *key, Fn &&walk) {
    if (excluded.contains(key))
      return false;
    if (auto it = memo.find(key); it != memo.end())
      return it->second;
    bool result = walk();
    if (result)
      memo[key] = true;
    else
      excluded.insert(key);
    return result;
  }
  bool walkChildren(Attribute attr);
  bool walkChildren(Type type);
  bool collectOrigin(TypedAttr origin);
  void append(TypedAttr origin) {
    if (seen.insert(origin).second)
      found.push_back(origin);
  }

  llvm::DenseSet<const void *> &excluded;
  llvm::DenseMap<const void *, bool> memo;
  llvm::DenseSet<Attribute> seen;
};

} // namespace

bool ReachableOriginCollector::walkChildren(Attribute attr) {
  bool any = false;
  attr.walkImmediateSubElements([&](Attribute sub) { any |= walkAttr(sub); },
                                [&](Type sub) { any |= walkType(sub); });
  return any;
}

bool ReachableOriginCollector::walkChildren(Type type) {
  bool any = false;
  type.walkImmediateSubElements([&](Attribute sub) { any |= walkAttr(sub); },
                                [&](Type sub) { any |= walkType(sub); });
  return any;
}

bool ReachableOriginCollector::walkType(Type type) {
  if (!type)
    return false;
  return visit(type.getAsOpaquePointer(), [&] {
    // A function value holds nothing of its signature but its captures.
    if (auto generator = dyn_cast<GeneratorType>(type);
        generator && generator.isFuncTypeGenerator()) {
      auto funcType = cast<FuncType>(generator.getResultType());
      TypedAttr captures = getFuncTypeCaptureOrigins(funcType);
      return captures ? walkAttr(captures) : false;
    }
    return walkChildren(type);
  });
}

/// Whether \p attr is a plain string (of no type) or a symbol reference made
/// of plain strings: their walk meets no origin, only those strings and
/// their none type. Every callee names a function by such a reference, and
/// a new callee's reference and strings would otherwise each be walked and
/// kept once.
static bool isPlainName(Attribute attr) {
  auto isPlainString = [](StringAttr string) {
    return isa<mlir::NoneType>(string.getType());
  };
  if (auto string = dyn_cast<StringAttr>(attr))
    return isPlainString(string);
  auto ref = dyn_cast<SymbolRefAttr>(attr);
  return ref && isPlainString(ref.getRootReference()) &&
         llvm::all_of(ref.getNestedReferences(), [&](FlatSymbolRefAttr nested) {
           return isPlainString(nested.getAttr());
         });
}

bool ReachableOriginCollector::walkAttr(Attribute attr) {
  if (!attr || isPlainName(attr))
    return false;
  return visit(attr.getAsOpaquePointer(), [&] {
    auto typed = dyn_cast<TypedAttr>(attr);
    if (!typed)
      return walkChildren(attr);
    if (getDesugaredOriginType(typed.getType()))
      return collectOrigin(typed);
    if (auto op = dyn_cast<ParamOperatorAttr>(typed)) {
      POC opcode = op.getOpcode();
      if (opcode == POC::apply || opcode == POC::apply_result_slot ||
          opcode == POC::load_from_mem)
        return walkType(op.getType());
    }
    if (auto sugar = dyn_cast<SugarAttr>(typed))
      return walkAttr(sugar.getExpanded());
    return walkChildren(attr);
  });
}

bool ReachableOriginCollector::collectOrigin(TypedAttr origin) {
  TypedAttr met = origin;
  if (auto cast = dyn_cast<OriginMutCastAttr>(met))
    met = cast.getOperand();
  if (isa<ImplicitOriginRefAttr>(met))
    return false;
  TypedAttr stripped = stripSugarAttr(origin, /*aliasesOnly=*/false);
  TypedAttr inner = stripped;
  if (auto cast = dyn_cast<OriginMutCastAttr>(inner))
    inner = cast.getOperand();
  auto unionAttr = dyn_cast<OriginUnionAttr>(inner);
  if (!unionAttr) {
    append(stripped);
    return true;
  }
  OriginType type = getDesugaredOriginType(stripped.getType());
  for (TypedAttr member : unionAttr.getOperands())
    append(stripped == inner || !type ? member : castOriginTo(member, type));
  return !unionAttr.getOperands().empty();
}

llvm::SmallVector<TypedAttr, 3>
V::ZADO::LIT::collectReachableAttrs(llvm::DenseSet<const void *> &excluded,
                                    llvm::ArrayRef<Type> types,
                                    llvm::ArrayRef<TypedAttr> attrs) {
  // A lone element that reached nothing reaches nothing again: the answer
  // is a function of the uniqued element. It is remembered by the element
  // as given, before its sugar is stripped, which spares the stripping and
  // the collector on every argument and callee asked again. The entry is
  // the element's address plus one, which no element's own entry (its
  // aligned address, the walk's answer for the element itself, which sugar
  // can make another) ever is.
  const void *givenKey = nullptr;
  if (types.size() + attrs.size() == 1) {
    const void *given = types.empty() ? attrs.front().getAsOpaquePointer()
                                      : types.front().getAsOpaquePointer();
    if (given) {
      givenKey = static_cast<const char *>(given) + 1;
      if (excluded.contains(givenKey))
        return {};
    }
  }
  ReachableOriginCollector collector(excluded);
  for (Type type : types)
    if (type)
      collector.walkType(getDesugaredType(type));
  for (TypedAttr attr : attrs)
    if (attr)
      collector.walkAttr(stripSugarAttr(attr, /*aliasesOnly=*/false));
  if (givenKey && collector.found.empty())
    excluded.insert(givenKey);
  return std::move(collector.found);
}
