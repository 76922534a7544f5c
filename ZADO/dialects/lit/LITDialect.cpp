//===- LITDialect.cpp - The lit dialect object -----------------------------===//
//
// Registration of the lit attributes, types, operations and dialect
// interfaces, the dispatch of the attribute and type syntax, constant
// materialisation and the alias names of printed lit IR.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITSyntax.h"

#include "ZADO/dialects/co/CODialect.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/hlcf/HLCFDialect.h"
#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADODialectOf.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/OpImplementation.h"
#include "mlir/Interfaces/FoldInterfaces.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace V::ZADO::LIT;

#include "ZADO/dialects/lit/LITDialect.cpp.inc"

namespace {
struct LITFoldInterface : public DialectFoldInterface {
  using DialectFoldInterface::DialectFoldInterface;

  LogicalResult fold(Operation *, ArrayRef<Attribute>,
                     SmallVectorImpl<OpFoldResult> &) const final {
    return failure();
  }

  /// Constants folded inside a debug scope or a declaration stay there:
  /// hoisted out they would lose their scope or the parameters they use.
  bool shouldMaterializeInto(Region *region) const final {
    if (V::DebugInfo::isDebugScopeRegion(region))
      return true;
    Operation *parent = region->getParentOp();
    return parent && isa<V::ZADO::DeclInterface>(parent);
  }
};

struct LITOpAsmInterface : public OpAsmDialectInterface {
  using OpAsmDialectInterface::OpAsmDialectInterface;

  AliasResult getAlias(Attribute attr, raw_ostream &os) const final {
    if (isa<DocStringAttr>(attr)) {
      os << "doc_string";
      return AliasResult::OverridableAlias;
    }
    if (auto symbol = dyn_cast<SymbolAttr>(attr)) {
      std::optional<StringRef> stem = getAliasStem(symbol.getValue());
      if (!stem)
        return AliasResult::NoAlias;
      os << *stem;
      return AliasResult::OverridableAlias;
    }
    return AliasResult::NoAlias;
  }

  // Types name their aliases through their own assembly interface.
  AliasResult getAlias(Type, raw_ostream &) const final {
    return AliasResult::NoAlias;
  }
};
} // namespace

void LITDialect::initialize() {
  registerAttributes();
  addInterfaces<LITFoldInterface, LITOpAsmInterface>();
  // zado is loaded before lit: its memos are found from lit's attributes
  // and types without a lookup by name.
  addInterface<V::ZADO::ZADOCompanionInterface>(
      getContext()->getLoadedDialect<V::ZADO::ZADODialect>());
  registerTypes();
  registerOperations();
  registerLITBytecodeInterface(this);
  MLIRContext *context = getContext();
  auto name = [&](StringRef text) { return StringAttr::get(context, text); };
  unnamedValueNames = {name("(expression temporary)"), name("(anonymous value)"),
                       name("(reference value)"),      name("(closure)"),
                       name("(call result)"),          name("(if result)")};
  for (unsigned kind = 0; kind < tailKindAttrs.size(); ++kind)
    tailKindAttrs[kind] = V::ZADO::TailKindAttr::get(
        context, static_cast<V::ZADO::TailKind>(kind));
  noOriginsAttr = V::ZADO::ParameterExprArrayAttr::get(context, {});
}

Operation *LITDialect::materializeConstant(OpBuilder &builder, Attribute value,
                                           Type type, Location loc) {
  // Built even for a value without a type: the constant's verifier then
  // reports the missing value.
  OperationState state(loc, V::ZADO::ParamConstantOp::getOperationName());
  state.addTypes(type);
  if (auto typed = dyn_cast<TypedAttr>(value))
    state.getOrAddProperties<V::ZADO::ParamConstantOp::Properties>().value =
        typed;
  return builder.create(state);
}

LogicalResult LITDialect::verifyOperationAttribute(Operation *,
                                                   NamedAttribute) {
  return success();
}

//===----------------------------------------------------------------------===//
// Alias stems
//===----------------------------------------------------------------------===//

std::optional<StringRef> V::ZADO::LIT::getAliasStem(SymbolRefAttr symbol) {
  if (!symbol)
    return std::nullopt;
  StringRef leaf = symbol.getLeafReference().getValue();
  if (leaf.empty() || !llvm::isAlnum(leaf.back()))
    return std::nullopt;
  size_t start = leaf.size();
  while (start > 0 && llvm::isAlnum(leaf[start - 1]))
    --start;
  StringRef stem = leaf.drop_front(start);
  // A flat reference aliased by its whole name would be no shorter.
  if (start == 0 && symbol.getNestedReferences().empty())
    return std::nullopt;
  return stem;
}

void LITDialect::registerOperations() {
  registerCallOps(this);
  registerControlOps(this);
  registerFuncOps(this);
  registerMarkerOps(this);
  registerModuleOps(this);
  registerRefOps(this);
  registerStructOps(this);
  registerVarOps(this);
  registerVersionOps(this);
}
