//===- UValue.cpp - The value an expression produced ----------------------===//

#include "ZADO/frontend/emit/UValue.h"

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/dialects/zado/ZADOTypeInterfaces.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/EmitterOps.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/OperationSupport.h"
#include "llvm/Support/Debug.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

SharedExprRecord::~SharedExprRecord() = default;

// A null value gives a default-constructed UValue whatever the kind, so a caller can wrap the
// result of a failed step and test the UValue afterwards. The other factories below treat a null
// payload the same way.
UValue UValue::ssa(Kind kind, mlir::Value value) {
  UValue result;
  if (!value)
    return result;
  // The null check comes first, so the kind is checked only for real values. An accepted kind must
  // have its bit in the mask, since getSSAValueOrNull and print read the value field on the
  // strength of the kind alone.
  assert((bit(kind) & kSSACarrying) && "kind carries no SSA value");
  result.kind = kind;
  result.value = value;
  return result;
}

// The attribute must itself have a reference type: getOwnedValueType looks through that type for
// the element of a ComptimeOwnedMemory value.
UValue UValue::comptimeMemory(Kind kind, mlir::TypedAttr attr) {
  UValue result;
  if (!attr)
    return result;
  assert((kind == ComptimeBorrowedMemory || kind == ComptimeOwnedMemory) &&
         "not a compile-time reference kind");
  result.kind = kind;
  result.attr = attr;
  return result;
}

// The record is reference counted, so copies of the UValue share one set, and a change made
// through one copy is seen by the others.
UValue UValue::overloadSet(llvm::IntrusiveRefCntPtr<OverloadSetRecord> set) {
  UValue result;
  if (!set)
    return result;
  result.kind = OverloadSet;
  result.record = std::move(set);
  return result;
}

// The literal's kind is kept in the UValue beside the record, and print picks its label from
// there.
UValue UValue::initializer(InitializerKind kind,
                           llvm::IntrusiveRefCntPtr<InitializerRecord> init) {
  UValue result;
  if (!init)
    return result;
  result.kind = Initializer;
  result.initKind = kind;
  result.record = std::move(init);
  return result;
}

// Inside UValue the bare name DynamicLValue means the enumerator, so the class has to be written
// with its namespace.
UValue UValue::dynamicLValue(llvm::IntrusiveRefCntPtr<ZADO::DynamicLValue> lv) {
  UValue result;
  if (!lv)
    return result;
  result.kind = DynamicLValue;
  result.record = std::move(lv);
  return result;
}

// The reference must be non-null and of reference type once sugar is stripped, because its type is
// read before ssa can test for null. The kind follows from mutability alone, so this never gives
// OwnedMemory or RefSlot; a caller that means one of those names it through ssa.
UValue UValue::fromSSAValue(mlir::Value reference) {
  auto refType = llvm::cast<LIT::RefType>(
      stripSugarFromParamType(reference.getType(), /*aliasesOnly=*/false));
  switch (refType.getMutabilityKind()) {
  case 0:
    return ssa(MutableMemory, reference);
  case 1:
    return ssa(BorrowedMemory, reference);
  // Any mutability other than the fixed 0 and 1 is treated as parametric.
  default:
    return ssa(ParametricBorrowedMemory, reference);
  }
}

//===----------------------------------------------------------------------===//
// Types
//===----------------------------------------------------------------------===//

/// The element type of a reference type, sugar stripped first.
static mlir::Type getRefElementType(mlir::Type type) {
  // Null input and non-reference types both give null, so calls can be nested without checks in
  // between. One call removes exactly one reference layer.
  if (!type)
    return {};
  auto refType = llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(type, /*aliasesOnly=*/false));
  return refType ? refType.getElementType() : mlir::Type();
}

// The type is that of the payload as carried: a value in memory answers with its reference type,
// not the type stored behind it. Callers must expect null for the empty and unresolved kinds.
mlir::Type UValue::getType() const {
  switch (kind) {
  case Param:
  case ComptimeBorrowedMemory:
  case ComptimeOwnedMemory:
    return attr.getType();
  case DynamicLValue:
    return getDynamicLValue()->type;
  case Empty:
  case OverloadSet:
  case Initializer:
    return {};
  default:
    return value.getType();
  }
}

mlir::Type UValue::getTypeInfo() const {
  mlir::Type type = getType();
  // For a MutableMemory value whose type is a reference to T, getType gives the reference and this
  // gives T.
  return isMemory() ? getRefElementType(type) : type;
}

mlir::Type UValue::getMLIRType() const {
  assert(isMemory() && "only memory values have a reference type");
  return stripSugarFromParamType(getType(), /*aliasesOnly=*/false);
}

mlir::Type UValue::getOwnedValueType() const {
  // Only owned memory is looked through. A borrowed or mutable place keeps its reference type
  // here, unlike in getTypeInfo.
  if (is(OwnedMemory) || is(ComptimeOwnedMemory))
    return getRefElementType(getType());
  return getType();
}

mlir::Type UValue::getMutableReferentType() const {
  if (is(MutableMemory))
    return getRefElementType(getType());
  // A RefSlot is a place that holds a reference, so two layers come off: a reference to a
  // reference to T gives T.
  if (is(RefSlot))
    return getRefElementType(getRefElementType(getType()));
  return getType();
}

mlir::Type UValue::getTypeOrCandidateType() const {
  if (is(OverloadSet)) {
    const OverloadSetRecord *set = getOverloadSet();
    // With several candidates there is no one type to report, so the answer is null until an
    // overload is chosen.
    DeclNode *single = set->getSingleCandidate();
    if (!single)
      return {};
    // A function's type is the type of its signature, known once that is
    // resolved.
    if (auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(single->getOp())) {
      // The use of the name is the preferred location; a set without a node falls back to the
      // declaration's own.
      llvm::SMLoc use = set->node ? set->node->getLoc() : single->getLoc();
      // Asking for the type can therefore start resolving a declaration. This must happen before
      // the signature's type is read below, and a failure gives null.
      if (!single->getSession().getDeclResolver().resolveDecl(
              single, DeclNode::SignatureResolved, use))
        return {};
      return fn.getFullFuncTypeGenerator();
    }
    return getDeclValueType(single);
  }
  if (isUnresolved())
    return {};
  return getTypeInfo();
}

mlir::Type UValue::getAsType() const {
  if (is(Param)) {
    // The tests run from the most direct to the least: an attribute that wraps a type, then a
    // parameter bounded by a trait, then a value whose type is a metatype. A Param that fails the
    // first two still reaches the last.
    if (mlir::Type type = getTypeFromTypeParamAttr(attr))
      return type;
    // A parameter whose type is a trait stands for the type bound to it.
    if (auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(attr))
      if (llvm::isa<LIT::TraitType>(
              stripSugarFromParamType(typed.getType(), /*aliasesOnly=*/false)))
        return ParamType::getFromParam(typed);
  }
  if (isEmpty() || isUnresolved())
    return {};
  mlir::Type info = getTypeInfo();
  if (!info)
    return {};
  // A run-time value can name a type too: if its type is the metatype of T, the answer is T.
  if (auto meta = llvm::dyn_cast<LIT::MetaType>(
          stripSugarFromParamType(info, /*aliasesOnly=*/false)))
    return meta.getType();
  return {};
}

//===----------------------------------------------------------------------===//
// Payloads
//===----------------------------------------------------------------------===//

mlir::Value UValue::getSSAValueOrNull() const {
  return isSSACarrying() ? value : mlir::Value();
}

mlir::Value UValue::getMemoryValueOrNull() const {
  return isMemoryAddress() ? value : mlir::Value();
}

mlir::Value UValue::getRegisterValueOrNull() const {
  return isRegister() ? value : mlir::Value();
}

OverloadSetRecord *UValue::getOverloadSet() const {
  // The static cast relies on the kind matching the record's class, which the factories ensure by
  // setting both together.
  return is(OverloadSet) ? static_cast<OverloadSetRecord *>(record.get())
                         : nullptr;
}

InitializerRecord *UValue::getInitializer() const {
  return is(Initializer) ? static_cast<InitializerRecord *>(record.get())
                         : nullptr;
}

ZADO::DynamicLValue *UValue::getDynamicLValue() const {
  return is(DynamicLValue) ? static_cast<ZADO::DynamicLValue *>(record.get())
                           : nullptr;
}

bool UValue::isMutableVarMemory() const {
  if (!isMemory() || isOwned())
    return false;
  // Mutability is judged at the root reference, not from this value's own kind, so a borrowed view
  // can still answer true when its root is mutable.
  mlir::Value root = getRootReference(getMemoryValueOrNull());
  if (!root)
    return false;
  auto refType = llvm::dyn_cast<LIT::RefType>(
      stripSugarFromParamType(root.getType(), /*aliasesOnly=*/false));
  return refType && refType.hasMutability(true);
}

//===----------------------------------------------------------------------===//
// Printing
//===----------------------------------------------------------------------===//

static llvm::StringRef getInitializerLabel(InitializerKind kind) {
  switch (kind) {
  case InitializerKind::SliceLiteral:
    return "[SliceLiteral]:";
  case InitializerKind::ListLiteral:
    return "[ListLiteral]:";
  case InitializerKind::DictLiteral:
    return "[DictLiteral]:";
  case InitializerKind::SetInitLiteral:
    return "[SetInitLiteral]:";
  }
  llvm_unreachable("unknown initializer kind");
}

// Without the prefix only the leading kind tag is dropped; an initializer's label and an overload
// set's name and count are still printed.
void UValue::print(llvm::raw_ostream &os, bool withPrefix) const {
  auto prefix = [&](llvm::StringRef text) {
    if (withPrefix)
      os << text;
  };
  auto printOperand = [&] {
    value.printAsOperand(os, mlir::OpPrintingFlags());
  };
  switch (kind) {
  case Empty:
    os << "<NULL IR Value>\n";
    return;
  case Param:
    prefix("P: ");
    attr.print(os);
    return;
  case OwnedRegister:
    prefix("SR: ");
    return printOperand();
  case OwnedMemory:
    prefix("MR: ");
    return printOperand();
  case BorrowedRegister:
    prefix("SB: ");
    return printOperand();
  case BorrowedMemory:
    prefix("MB: ");
    return printOperand();
  case ParametricBorrowedMemory:
    prefix("MBP: ");
    return printOperand();
  case MutableMemory:
    prefix("ML: ");
    return printOperand();
  case RefSlot:
    prefix("RL: ");
    return printOperand();
  case Initializer:
    prefix("InitializerUValue");
    os << getInitializerLabel(initKind);
    getInitializer()->operands.print(os);
    return;
  case OverloadSet: {
    OverloadSetRecord *set = getOverloadSet();
    prefix("OverloadSetUValue: ");
    os << '"' << set->name.getValue() << "\" " << set->candidates.size()
       << " candidates.\n";
    set->dump(os);
    return;
  }
  case ComptimeBorrowedMemory:
    prefix("PMB: ");
    attr.print(os);
    return;
  case ComptimeOwnedMemory:
    prefix("PMR: ");
    attr.print(os);
    return;
  case DynamicLValue:
    prefix("DLV ");
    getDynamicLValue()->print(os);
    return;
  }
  // Every case above returns, so this is reached only when the kind holds a value outside the
  // enumerators.
  os << "<UNKNOWN IRVALUE>";
}

void UValue::dump() const {
  print(llvm::dbgs(), /*withPrefix=*/true);
  llvm::dbgs() << '\n';
}

//===----------------------------------------------------------------------===//
// Compile-time values
//===----------------------------------------------------------------------===//

mlir::TypedAttr V::ZADO::getTypeValueAttr(mlir::Type type) {
  if (!type)
    return {};
  return TypeParamAttr::get(type, getTypeOfTypeValue(type));
}

mlir::Type V::ZADO::getTypeFromTypeParamAttr(mlir::Attribute attr) {
  // The inverse of getTypeValueAttr: an attribute that wraps no type gives null, which getAsType
  // takes as the signal to try its other readings.
  if (TypeParamAttr typeParam = TypeParamAttr::getIfTypeParam(attr))
    return typeParam.getValue();
  return {};
}

mlir::TypedAttr V::ZADO::makeComptimeMemoryRef(mlir::TypedAttr value,
                                               bool isMutable) {
  // The value must be non-null, since its type becomes the element type of the reference. The
  // resulting attribute has that reference type, as comptimeMemory's payload needs.
  auto refType = LIT::RefType::getWithMutability(value.getType(), isMutable,
                                                 /*addressSpace=*/0);
  return llvm::dyn_cast<mlir::TypedAttr>(
      mlir::Attribute(StoreToMemAttr::get(value, refType)));
}
