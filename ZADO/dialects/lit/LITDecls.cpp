//===- LITDecls.cpp - Declarations inside declarations --------------------===//
//
// Walks over the nesting of lit declarations: the reference that names a
// declaration from the outermost symbol down, and the parameters of the
// struct, trait and extension declarations around a method, which its
// generator takes in front of its own.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITNesting.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADOOps.h"

#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SmallBitVector.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

bool V::ZADO::LIT::isScalarIndexSIMD(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  return simd && simd.getConstantSize() == std::optional<int64_t>(1) &&
         simd.getConstantDType() == std::optional<uint8_t>(DTypeCodes::Index);
}

/// The declarations the walks over names meet most, which keep their name
/// in their properties: asking for "sym_name" by name compares it with each
/// of the operation's attribute names in turn, while reading the property
/// gives the same attribute at once. Each of them is a symbol with a body.
template <typename... Ops> struct NamedDeclKinds {
  static_assert((Ops::template hasTrait<SymbolOpInterface::Trait>() && ...));
  static_assert((Ops::template hasTrait<OpTrait::OneRegion>() && ...));

  /// Whether \p op is one of them; if so, \p name is its "sym_name".
  static bool read(Operation *op, StringAttr &name) {
    // Most operations a walk meets are no declaration and hold no region.
    if (op->getNumRegions() == 0)
      return false;
    TypeID kind = op->getName().getTypeID();
    return (readIfOf<Ops>(op, kind, name) || ...);
  }

private:
  template <typename Op>
  static bool readIfOf(Operation *op, TypeID kind, StringAttr &name) {
    if (kind != TypeID::get<Op>())
      return false;
    name = cast<Op>(op).getProperties().sym_name;
    return true;
  }
};
using KnownDecls = NamedDeclKinds<FnOp, StructDeclOp, TraitDeclOp,
                                  ExtensionDeclOp, FileModuleOp, PackageOp,
                                  ModuleOp>;

/// The "sym_name" of \p op, as getAttrOfType<StringAttr> gives it.
static StringAttr getSymbolName(Operation *op) {
  StringAttr name;
  if (KnownDecls::read(op, name))
    return name;
  return op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
}

StringAttr V::ZADO::LIT::getNamedSymbolName(Operation *op) {
  StringAttr name;
  if (KnownDecls::read(op, name))
    return name;
  if (!isa<SymbolOpInterface>(op))
    return {};
  return op->getAttrOfType<StringAttr>(SymbolTable::getSymbolAttrName());
}

/// The name that \p op, met on a walk outward from \p symbol, adds to the
/// reference naming \p symbol; null where the reference ends: at an unnamed
/// operation, or at an operation outside \p symbol that is no symbol.
static StringAttr getNameOnWalk(Operation *op, Operation *symbol) {
  return op == symbol ? getSymbolName(op) : getNamedSymbolName(op);
}

/// The reference getQualifiedSymbolRef gives, built from the names.
static SymbolRefAttr buildQualifiedSymbolRef(Operation *symbol) {
  SmallVector<StringAttr, 6> names;
  for (Operation *op = symbol; op; op = op->getParentOp()) {
    StringAttr name = getNameOnWalk(op, symbol);
    if (!name)
      break;
    names.push_back(name);
  }
  if (names.empty())
    return {};
  // Only the nested names become references of their own: the outermost is
  // the root of the result.
  SmallVector<FlatSymbolRefAttr, 6> nested;
  for (StringAttr name : llvm::reverse(ArrayRef(names).drop_back()))
    nested.push_back(FlatSymbolRefAttr::get(name));
  return SymbolRefAttr::get(names.back(), nested);
}

/// The reference naming \p symbol made from its parent's, which the memo
/// most often holds (the members of one declaration are asked for in
/// turn): when the parent is a named symbol, the names of the walk from
/// \p symbol are its own followed by those of the walk from its parent,
/// which getNameOnWalk names alike from either. Null otherwise, and when
/// \p symbol has no name.
static SymbolRefAttr extendParentRef(Operation *symbol) {
  StringAttr own = getSymbolName(symbol);
  Operation *parent = symbol->getParentOp();
  if (!own || !parent || !getNamedSymbolName(parent))
    return {};
  SymbolRefAttr outer = getQualifiedSymbolRef(parent);
  if (!outer)
    return {};
  SmallVector<FlatSymbolRefAttr, 6> nested(outer.getNestedReferences());
  nested.push_back(FlatSymbolRefAttr::get(own));
  return SymbolRefAttr::get(outer.getRootReference(), nested);
}

SymbolRefAttr V::ZADO::LIT::getQualifiedSymbolRef(Operation *symbol) {
  // Most symbols asked for are lit declarations: their own dialect is the
  // one that keeps the memo, found without a lookup by name.
  LITDialect *dialect = nullptr;
  if (Dialect *own = symbol->getDialect();
      own && own->getTypeID() == TypeID::get<LITDialect>())
    dialect = static_cast<LITDialect *>(own);
  else
    dialect = symbol->getContext()->getLoadedDialect<LITDialect>();
  if (!dialect)
    return buildQualifiedSymbolRef(symbol);
  // The reference is a function of the names of the walk alone, which
  // isQualifiedSymbolRefOf compares in place: a remembered reference that
  // still matches them is the one building it again would give, whatever
  // happened to the operation at this address since it was stored.
  QualifiedSymbolMemo &memo = dialect->getQualifiedSymbolMemo();
  if (SymbolRefAttr known = memo.lookup(symbol);
      known && isQualifiedSymbolRefOf(known, symbol))
    return known;
  SymbolRefAttr ref = extendParentRef(symbol);
  if (!ref)
    ref = buildQualifiedSymbolRef(symbol);
  if (ref)
    memo.insert(symbol, ref);
  return ref;
}

SymbolRefAttr QualifiedSymbolMemo::lookup(Operation *op) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slots)
    return {};
  const Slot &slot = slots[slotOf(op)];
  return slot.op == op ? slot.ref : SymbolRefAttr();
}

void QualifiedSymbolMemo::insert(Operation *op, SymbolRefAttr ref) {
  std::lock_guard<std::mutex> lock(mutex);
  if (!slots)
    slots = std::make_unique<Slot[]>(kSlots);
  slots[slotOf(op)] = {op, ref};
}

bool V::ZADO::LIT::isQualifiedSymbolRefOf(SymbolRefAttr ref,
                                          Operation *symbol) {
  if (!ref)
    return false;
  // The names of the walk, from `symbol` outward, against those of `ref`
  // from its leaf to its root.
  ArrayRef<FlatSymbolRefAttr> nested = ref.getNestedReferences();
  size_t count = nested.size() + 1, index = 0;
  for (Operation *op = symbol; op; op = op->getParentOp(), ++index) {
    StringAttr name = getNameOnWalk(op, symbol);
    if (!name)
      break;
    if (index == count)
      return false;
    StringAttr expected = index + 1 == count
                              ? ref.getRootReference()
                              : nested[nested.size() - 1 - index].getAttr();
    if (name != expected)
      return false;
  }
  return index == count;
}

/// The signature of a declaration whose parameters its members see (a
/// struct, trait or extension declaration), read from its properties as
/// getAttrOfType<TypeAttr>("signature") gives it; std::nullopt for any
/// other operation.
static std::optional<TypeAttr> getParametricDeclSignature(Operation *op) {
  if (auto decl = dyn_cast<StructDeclOp>(op))
    return decl.getProperties().signature;
  if (auto decl = dyn_cast<TraitDeclOp>(op))
    return decl.getProperties().signature;
  if (auto decl = dyn_cast<ExtensionDeclOp>(op))
    return decl.getProperties().signature;
  return std::nullopt;
}

SmallVector<std::pair<Operation *, PogListAttr>>
V::ZADO::LIT::collectEnclosingDeclParamLists(Operation *op) {
  SmallVector<std::pair<Operation *, PogListAttr>> chain;
  for (; op; op = op->getParentOp()) {
    std::optional<TypeAttr> signatureAttr = getParametricDeclSignature(op);
    if (!signatureAttr)
      break;
    auto signature =
        *signatureAttr ? dyn_cast<TypeSignatureType>(signatureAttr->getValue())
                       : TypeSignatureType();
    if (!signature || !signature.getParamListAttrs())
      break;
    chain.emplace_back(op, signature.getParamListAttrs());
  }
  return chain;
}

/// The generator with the parameters of the declarations of \p chain.
static FuncTypeGeneratorType computeFullFuncTypeGenerator(
    ArrayRef<std::pair<Operation *, PogListAttr>> chain,
    FuncTypeGeneratorType generator) {
  SmallVector<StringAttr> names;
  SmallVector<TypedAttr> defaults;
  SmallVector<SmallVector<ConstraintAttr>> constraints;
  SmallVector<ParamDeclAttr> decls;
  SmallVector<ConstraintAttr> pending;
  for (auto [decl, pogList] : chain) {
    ArrayRef<PogMetadataAttr> pogs = pogList.getPogs();
    if (!pogs.empty()) {
      size_t first = constraints.size();
      for (PogMetadataAttr pog : pogs) {
        names.push_back(pog.getName());
        defaults.push_back(pog.getDefaultValue());
        constraints.emplace_back(pog.getConstraints());
      }
      // The body constraints of the declaration inside go in front of the
      // first parameter of the one around it.
      constraints[first].insert(constraints[first].begin(), pending.begin(),
                                pending.end());
      pending.assign(pogList.getBodyConstraints().begin(),
                     pogList.getBodyConstraints().end());
    } else {
      llvm::append_range(pending, pogList.getBodyConstraints());
    }
    if (auto declInterface = dyn_cast<DeclInterface>(decl))
      llvm::append_range(decls, declInterface.getParamDecls());
  }
  return substituteFuncTypeParams(generator, decls, names, defaults,
                                  constraints, pending);
}

std::optional<Type> FullGeneratorMemo::lookup(ArrayRef<const void *> key) {
  std::lock_guard<std::mutex> lock(mutex);
  auto found = results.find(bytesOf(key));
  if (found == results.end())
    return std::nullopt;
  return found->getValue();
}

void FullGeneratorMemo::insert(ArrayRef<const void *> key, Type result) {
  std::lock_guard<std::mutex> lock(mutex);
  results.try_emplace(bytesOf(key), result);
}

FuncTypeGeneratorType
V::ZADO::LIT::buildFullFuncTypeGenerator(Operation *parent,
                                         FuncTypeGeneratorType generator) {
  auto chain = collectEnclosingDeclParamLists(parent);
  if (chain.empty())
    return generator;

  // What the result is made of: the generator, and each enclosing
  // declaration's parameter list and parameter declarations.
  SmallVector<const void *, 16> key = {generator.getAsOpaquePointer()};
  for (auto [decl, pogList] : chain) {
    key.push_back(pogList.getAsOpaquePointer());
    ArrayRef<ParamDeclAttr> params;
    if (auto declInterface = dyn_cast<DeclInterface>(decl))
      params = declInterface.getParamDecls();
    key.push_back(reinterpret_cast<const void *>(params.size()));
    for (ParamDeclAttr param : params)
      key.push_back(param.getAsOpaquePointer());
  }
  // The declarations of the chain are lit's: their dialect keeps the memo,
  // found without a lookup by name.
  Dialect *own = chain.front().first->getDialect();
  if (!own || own->getTypeID() != TypeID::get<LITDialect>())
    return computeFullFuncTypeGenerator(chain, generator);
  auto *dialect = static_cast<LITDialect *>(own);
  FullGeneratorMemo &memo = dialect->getFullGeneratorMemo();
  if (std::optional<Type> known = memo.lookup(key))
    return llvm::cast_or_null<FuncTypeGeneratorType>(*known);
  FuncTypeGeneratorType full = computeFullFuncTypeGenerator(chain, generator);
  memo.insert(key, full);
  return full;
}

//===----------------------------------------------------------------------===//
// Function reference values
//===----------------------------------------------------------------------===//

TypedAttr V::ZADO::LIT::buildFunctionRefAttr(FnOp fn, ParamBinder *binder,
                                             ParameterExprArrayAttr values) {
  MLIRContext *context = fn.getContext();
  ArrayRef<TypedAttr> given;
  if (values)
    given = values.getValue();
  ParamEvalContext *evaluator = binder ? binder->getEvaluator() : nullptr;
  FuncTypeGeneratorType full = fn.getFullFuncTypeGenerator();

  if (ParamDeclAttr decl = fn.getParamDeclAttr()) {
    // Each value is taken as the parameter's type, with the values before
    // it substituted; a value of another type is presented as that type.
    ParamBinder accepted;
    accepted.setEvaluator(evaluator);
    SmallVector<TypedAttr> args;
    for (auto [paramType, value] : llvm::zip(full.getInputParams(), given)) {
      Type expected = accepted.substituteType(paramType, 0);
      TypedAttr arg = expected ? rebindToType(value, expected) : value;
      accepted.appendPositional(arg);
      args.push_back(arg);
    }
    auto ref = ParamDeclRefAttr::get(context, decl.getName(), decl.getType());
    return BindParamsAttr::getDefault(ref, args, evaluator);
  }

  SymbolRefAttr symbol = getQualifiedSymbolRef(fn);
  // The type of the function's unbound reference is `full`: the binding
  // reads nothing else of it, so the reference itself is not built.
  auto type = dyn_cast_or_null<FuncTypeGeneratorType>(
      BindParamsAttr::computeTypeFor(full, given, {}, evaluator));
  if (!type)
    return {};
  return SymbolConstantAttr::get(context, symbol, given, type);
}

TypedAttr V::ZADO::LIT::buildGeneratorRefAttr(
    FnOp fn, ParamBinder *binder, ParameterExprArrayAttr values,
    const llvm::SmallBitVector *discharged) {
  if (fn.getParamDeclAttr())
    return buildFunctionRefAttr(fn, binder, values);
  MLIRContext *context = fn.getContext();
  FuncTypeGeneratorType generator = fn.getFuncTypeGenerator();
  SmallVector<TypedAttr> params;
  for (auto [index, type] : llvm::enumerate(generator.getInputParams()))
    params.push_back(ParamIndexRefAttr::get(context, 0, index, type));
  auto symbol = FuncSymbolAttr::get(context, getQualifiedSymbolRef(fn), params,
                                    generator.getFuncType());
  auto body = UnknownAttr::get(context, FuncLiteralType::get(context, symbol));
  auto gen = GeneratorAttr::get(context, body, generator.getInputParams(),
                                generator.getPogListAttr());
  ArrayRef<TypedAttr> given;
  if (values)
    given = values.getValue();
  if (llvm::all_of(given, [](TypedAttr value) {
        return isa<UnboundAttr>(value);
      }))
    return gen;
  DenseBoolArrayAttr mask;
  if (discharged) {
    SmallVector<bool> bits;
    for (size_t index = 0; index < given.size(); ++index)
      bits.push_back(index < discharged->size() && discharged->test(index));
    mask = DenseBoolArrayAttr::get(context, bits);
  }
  return BindParamsAttr::get(gen, given, mask,
                             binder ? binder->getEvaluator() : nullptr);
}
