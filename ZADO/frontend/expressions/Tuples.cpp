//===- Tuples.cpp - Tuple expressions, targets and unpacking --------------===//
//
// `(a, b, ...)` builds a value of the prelude's `Tuple` from its elements,
// unless every element is a place that can be assigned: then it is a tuple
// of places, read as a new tuple and written by taking a tuple value apart
// into the places, element by element through the tuple's subscript. As an
// assignment target a tuple is split into its elements' own targets.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/emit/ExprNodes.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"

using namespace V;
using namespace V::ZADO;

/// Values that stand for a place a tuple element can be written to.
static bool isMutablePlace(const UValue &value) {
  // This test picks the form a tuple takes: one element that fails it is enough to make
  // emitTupleExpr construct a value instead of a tuple of places.
  return value.is(UValue::DynamicLValue) || value.is(UValue::MutableMemory) ||
         value.is(UValue::RefSlot);
}

// Zero takes the plural, so messages read "0 values", "1 value", "2 values".
static const char *plural(size_t count) { return count == 1 ? "" : "s"; }

/// The element types of the `Tuple` type \p type, when they are a fixed list.
static ParamListAttr getTupleElementTypes(mlir::Type type) {
  // The element types are expected as one list in the first parameter. If that parameter is still
  // symbolic, the cast fails and the null result tells callers that the number of elements is
  // unknown.
  llvm::ArrayRef<mlir::TypedAttr> params = getGeneratorOrStructInfo(type);
  if (params.empty() || !params.front())
    return {};
  return llvm::dyn_cast<ParamListAttr>(
      stripSugarAttr(params.front(), /*aliasesOnly=*/false));
}

mlir::Type ExprEmitter::getTupleType(llvm::SMLoc position,
                                     llvm::ArrayRef<mlir::Type> elementTypes) {
  mlir::Type tupleType = session->lookupPreludeType("Tuple", owner, position);
  if (!tupleType || isTypeCheckErrorType(tupleType))
    return {};
  // `Tuple[T1, T2, ...]`, bound as the source would bind it.
  LocRange range(position, position);
  // Synthetic nodes let finished types stand in an ordinary subscript: for Int and Bool this
  // builds the tree of `Tuple[Int, Bool]`. The single position serves as every location, so
  // diagnostics point at the tuple.
  auto *base = session->create<SyntheticExpr>(makeTypeValue(tupleType), range);
  llvm::SmallVector<CallArgument> arguments;
  for (mlir::Type elementType : elementTypes) {
    // One missing type voids the whole tuple type. emitTupleLValue relies on this when it passes a
    // null type for an element that is not a mutable place.
    if (!elementType)
      return {};
    arguments.push_back(
        {session->create<SyntheticExpr>(makeTypeValue(elementType), range),
         position, PassKind::Positional, mlir::StringAttr()});
  }
  auto *subscript = session->create<SubscriptExpr>(
      base, position, session->copyArray(llvm::ArrayRef(arguments)), position);
  // The type is resolved without a builder, so asking for it cannot add operations to the function
  // being emitted.
  ExprEmitter checking =
      withoutBuilder(owner, ExprContextKind::InTypeSpecification, scope);
  return checking.resolveTypeExpr(subscript);
}

//===----------------------------------------------------------------------===//
// A tuple of places
//===----------------------------------------------------------------------===//

/// The element behind the reference \p place as an owned value: its
/// storage, which the caller gives up, is read as uninitialised once taken.
static UValue takeElement(const UValue &place, ExprEmitter &emitter) {
  // An element that does not live in memory has no reference to take from. Empty is returned
  // before any operation is created.
  mlir::Value reference = place.getMemoryValueOrNull();
  if (!reference)
    return {};
  mlir::OpBuilder &builder = emitter.getBuilder();
  mlir::Location loc = reference.getLoc();
  // Going through a pointer gives the same storage a new reference with different terms: a mutable
  // origin, a value present at the start and none at the end. The end state matters, because
  // storage still counted as initialised would be destroyed again after the move.
  mlir::Value pointer = LIT::RefToPointerOp::create(builder, loc, reference);
  mlir::Value owned = LIT::RefFromPointerOp::create(
      builder, loc, pointer,
      LIT::AnyOriginAttr::getWithMutability(emitter.getContext(), true),
      /*startUninit=*/false, /*endUninit=*/true);
  return UValue::ssa(UValue::OwnedMemory, owned);
}

namespace {
// Pairs an emitted element with the node it came from, for diagnostics. Despite the field's name,
// emitTupleExpr also stores ordinary values in place.
struct TupleElement {
  UValue place;
  const ASTNode *node;
};

// Defers the choice between reading and writing until the tuple is used. The elements are copied
// into the object, so the caller's array may go away, but the tuple node is held by pointer and
// must outlive it.
class TupleLValue : public DynamicLValue {
public:
  TupleLValue(mlir::Type type, const TupleExpr *node,
              llvm::ArrayRef<TupleElement> elements)
      : DynamicLValue(type), node(node), elements(elements) {}

  void print(llvm::raw_ostream &os) const override {
    os << "(tuple lvalue): ";
    printType(os, type);
    os << ' ';
  }

  UValue read(LValue &dest, ExprEmitter &emitter) override {
    // Reading calls the constructor of the tuple type with the places as operands. dest is moved
    // into the operand list and must not be used here afterwards.
    CallOperands operands(CallKind::TypeCall, node, std::move(dest));
    for (const TupleElement &element : elements)
      operands.addOperand({}, element.place, element.node,
                          PassKind::Positional);
    return emitConstructorCall(emitter, type, operands);
  }

  UValue write(const UValue &value, const ASTNode *valueNode,
               ExprEmitter &emitter) override {
    ParserSession &session = emitter.getSession();
    llvm::SMLoc loc = node->getLoc();
    mlir::Type valueType = value.getTypeInfo();
    DeclNode *ours = lookupDeclOfType(type, session);
    DeclNode *theirs = valueType ? lookupDeclOfType(valueType, session)
                                 : nullptr;
    auto report = [&](const llvm::Twine &text) -> ParserDiagnostic {
      ParserDiagnostic diagnostic = session.emitError(loc, text);
      return diagnostic;
    };
    // Declarations are compared, not full types, so any two `Tuple` types pass whatever their
    // elements are. Their number is checked below, and each element's type matters only when it is
    // written to its place.
    if (!ours || ours != theirs) {
      // A value whose type already stands for an error fails quietly, which avoids a second
      // message for the same mistake.
      if (isTypeCheckErrorType(valueType))
        return {};
      ParserDiagnostic diagnostic = report("cannot unpack value of type ");
      diagnostic.appendType(valueType)
          << " into a tuple" << valueNode->getSourceRange()
          << node->getSourceRange();
      return {};
    }
    ParamListAttr elementTypes = getTupleElementTypes(valueType);
    // Without a fixed list of element types there is no count to match against the places, so a
    // tuple of symbolic arity cannot be taken apart.
    if (!elementTypes) {
      ParserDiagnostic diagnostic =
          report("cannot unpack value of parametric tuple type ");
      diagnostic.appendType(valueType)
          << " into a fixed arity" << valueNode->getSourceRange()
          << node->getSourceRange();
      return {};
    }
    size_t count = elementTypes.getElements().size();
    // Assigning a three-element tuple to `(a, b)` stops here with 3 and 2 in the message. All
    // these checks precede the first write, so a mismatch emits no partial assignment.
    if (count != elements.size()) {
      report("cannot unpack tuple value with " + llvm::Twine(count) +
             " elements into tuple binding with " +
             llvm::Twine(elements.size()) + " elements")
          << valueNode->getSourceRange() << node->getSourceRange();
      return {};
    }
    // A tuple nobody else holds (a temporary, a transferred variable) with
    // an element that cannot be implicitly copied gives its elements away:
    // each moves into its place and the tuple is then consumed whole. Any
    // other tuple is copied from, element by element.
    bool giveAway = emitter.hasIRBuilder() && !elements.empty() &&
                    (value.getKind() == UValue::OwnedMemory ||
                     value.getKind() == UValue::OwnedRegister) &&
                    llvm::any_of(elementTypes.getElements(),
                                 [&](mlir::TypedAttr element) {
                                   // One element that is neither trivially nor implicitly copyable
                                   // switches the whole tuple to moving, so its copyable
                                   // neighbours are moved as well.
                                   mlir::Type type = attrToType(element);
                                   return type &&
                                          !isTriviallyCopyable(type, loc,
                                                               session) &&
                                          !conformsToImplicitlyCopyable(
                                              type, loc, session);
                                 });
    UValue borrowed =
        emitter.borrowAsType(value, valueNode, ExprContextKind::InTupleElement);
    if (!borrowed)
      return {};
    // From here on storage alone selects the path. A borrowed tuple without a memory value leaves
    // it null, and the elements are then copied even if giveAway was set.
    mlir::Value storage = giveAway ? borrowed.getMemoryValueOrNull()
                                   : mlir::Value();
    mlir::MLIRContext *context = session.getContext();
    LocRange range = node->getSourceRange();
    for (auto [i, element] : llvm::enumerate(elements)) {
      LValue dest = LValue::place(
          isMutablePlace(element.place) ? element.place : UValue(),
          ExprContextKind::InTupleElement);
      // The loop position becomes a literal subscript, so a two-element tuple is read as if by
      // `t[0]` and `t[1]`.
      SyntheticExpr indexNode(
          UValue::param(mlir::IntegerAttr::get(mlir::IndexType::get(context),
                                               int64_t(i))),
          valueNode->getSourceRange());
      // The index is a compile-time `Int`, whatever the emitter emits.
      ExprEmitter checking = ExprEmitter::withoutBuilder(
          emitter.getOwner(), ExprContextKind::InCallParameter);
      UValue index = wrapIndexInInt(checking, indexNode.value, &indexNode,
                                    ExprContextKind::InCallParameter);
      // Every exit after dest has been created for an element either delivers into it or finalizes
      // it, and a new early return must do the same.
      if (!index) {
        dest.finalize(emitter);
        return {};
      }
      // These nodes live on the stack for one iteration, so they are valid only while this element
      // is being emitted.
      SyntheticExpr indexValue(index, range);
      CallArgument argument{&indexValue, loc, PassKind::Positional, {}};
      SubscriptExpr access(const_cast<TupleExpr *>(node), loc, argument,
                           range.getEnd());
      // When copying, the subscript delivers its result straight into the element's place, so no
      // separate store is needed.
      if (!storage) {
        if (!emitSubscriptAccess(&access, borrowed, access.arguments, dest,
                                 emitter)) {
          dest.finalize(emitter);
          return {};
        }
        continue;
      }
      // Moving needs the element's location rather than its value. The access therefore goes to a
      // neutral destination first, and takeElement turns the resulting reference into an owned
      // value for the real one.
      LValue view(ExprContextKind::InTupleElement);
      UValue place = emitSubscriptAccess(&access, borrowed, access.arguments,
                                         view, emitter);
      UValue taken = place ? takeElement(place, emitter) : UValue();
      if (!taken || !emitter.emitIntoDest(taken, element.node, dest)) {
        dest.finalize(emitter);
        return {};
      }
    }
    // Every element has moved out: nothing of the tuple is left to destroy.
    if (storage)
      LIT::OwnershipMarkConsumedOp::create(emitter.getBuilder(),
                                           emitter.getNodeLoc(node), storage);
    return borrowed;
  }

private:
  const TupleExpr *node;
  llvm::SmallVector<TupleElement, 4> elements;
};
} // namespace

/// The tuple of the places \p elements, delivered into \p dest.
static UValue emitTupleLValue(ExprEmitter &emitter, const TupleExpr *node,
                              LValue &dest,
                              llvm::ArrayRef<TupleElement> elements) {
  // The tuple's type is built from what the places refer to. An element that is no mutable place
  // adds a null type, which makes getTupleType fail and ends in the finalizing exit below.
  llvm::SmallVector<mlir::Type, 4> types;
  for (const TupleElement &element : elements)
    types.push_back(isMutablePlace(element.place)
                        ? element.place.getMutableReferentType()
                        : mlir::Type());
  mlir::Type type = emitter.getTupleType(node->getLoc(), types);
  if (!type || isTypeCheckErrorType(type)) {
    dest.finalize(emitter);
    return {};
  }
  return emitter.emitIntoDest(
      UValue::dynamicLValue(
          llvm::makeIntrusiveRefCnt<TupleLValue>(type, node, elements)),
      node, dest);
}

//===----------------------------------------------------------------------===//
// The node
//===----------------------------------------------------------------------===//

UValue V::ZADO::emitTupleExpr(const TupleExpr *node, LValue &dest,
                              ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  llvm::SMLoc loc = node->getLoc();
  mlir::Type tupleType =
      session.lookupPreludeType("Tuple", emitter.getOwner(), loc);
  if (isTypeCheckErrorType(tupleType)) {
    dest.finalize(emitter);
    return {};
  }
  size_t count = node->elements.size();
  bool initializer = dest.is(LValue::InitializerType);
  ParamListAttr elementTypes;
  if (mlir::Type expected = dest.getType()) {
    // Only the self types are compared, so an expected `Tuple[Int, Bool]` matches `Tuple` whatever
    // its parameters are.
    if (typesAreEquivalent(getStructSelfType(expected, session),
                           getStructSelfType(tupleType, session))) {
      elementTypes = getTupleElementTypes(expected);
      // Dropping the types on a count mismatch keeps the indexing in the loop below within range.
      // The elements are then emitted without an expected type.
      if (elementTypes && elementTypes.getElements().size() != count)
        elementTypes = {};
    } else if (initializer) {
      // Only an initializer insists on a tuple here. With any other destination, a different
      // expected type is ignored while the elements are emitted. An expected type that is itself
      // an error produces no further message.
      if (!isTypeCheckErrorType(expected)) {
        ParserDiagnostic diagnostic =
            session.emitError(loc, "cannot unpack value of type ");
        diagnostic.appendType(expected)
            << " into " << count << " value" << plural(count)
            << node->getSourceRange();
      }
      dest.finalize(emitter);
      return {};
    }
  }

  PatternMode mode = dest.getPatternMode();
  llvm::SmallVector<TupleElement, 4> elements;
  bool allPlaces = true;
  for (auto [i, element] : llvm::enumerate(node->elements)) {
    LValue elementDest(ExprContextKind::InTupleElement, mode);
    if (elementTypes) {
      mlir::Type type = attrToType(elementTypes.getElements()[i]);
      // An initializer hands each element its type even if that type is null or an error, whereas
      // a merely expected type is passed on only when it is usable.
      if (initializer)
        elementDest = LValue::initializerType(
            type, ExprContextKind::InTupleElement, mode);
      else if (type && !isTypeCheckErrorType(type))
        elementDest = LValue::expectedType(type, ExprContextKind::InTupleElement);
      // The expected-type destination is created without a pattern mode and replaces the one that
      // had it, so the mode has to be set again.
      elementDest.setPatternMode(mode);
    }
    UValue value = emitter.emitExprIntoDest(element, elementDest);
    if (!value) {
      dest.finalize(emitter);
      return {};
    }
    allPlaces = allPlaces && isMutablePlace(value);
    elements.push_back({value, element});
  }
  // allPlaces starts out true, so an empty tuple also takes this path and becomes a tuple of no
  // places.
  if (allPlaces)
    return emitTupleLValue(emitter, node, dest, elements);

  // From here the operand list owns the destination, which is why the code below no longer
  // finalizes dest.
  CallOperands operands(CallKind::TypeCall, node, std::move(dest));
  for (const TupleElement &element : elements)
    operands.addOperand({}, element.place, element.node, PassKind::Positional);
  // The constructor is called on the self type of `Tuple`, not on the type the destination
  // expects. The expected element types have had their effect through the element destinations.
  return emitConstructorCall(emitter, getStructSelfType(tupleType, session),
                             operands);
}

PatternTargetResult V::ZADO::emitTupleAsPatternTarget(const TupleExpr *node,
                                                      ExprEmitter &emitter,
                                                      PatternMode mode) {
  ParserSession &session = emitter.getSession();
  llvm::SmallVector<PatternTargetResult, 4> results;
  bool allPlaces = true, changed = false;
  for (ASTNode *element : node->elements) {
    PatternTargetResult result = emitAsPatternTarget(element, emitter, mode);
    // A result carries either a node, meaning the element waits for the value's type, or a value
    // that is already emitted. Neither of them means failure.
    if (!result.node && !result.value)
      return {};
    if (result.node) {
      allPlaces = false;
      // A nested element may come back as a rewritten node. That counts as a change too, because
      // returning the old tuple would lose the rewrite.
      changed = changed || result.node != element;
    } else {
      changed = true;
      allPlaces = allPlaces && isMutablePlace(result.value);
    }
    results.push_back(result);
  }
  // Reached only if no element was deferred and each value is a mutable place, so the whole target
  // can be emitted now. An empty tuple qualifies as well.
  if (allPlaces) {
    llvm::SmallVector<TupleElement, 4> elements;
    for (auto [result, element] : llvm::zip(results, node->elements))
      elements.push_back({result.value, element});
    LValue dest(ExprContextKind::InAssignment, mode);
    return {emitTupleLValue(emitter, node, dest, elements)};
  }
  // Every element was deferred as it stood, so the original node can be reused without building a
  // copy.
  if (!changed)
    return PatternTargetResult::deferred(node);
  // The elements already emitted stay emitted: the rest are emitted once
  // the value's type is known.
  llvm::SmallVector<ASTNode *, 4> nodes;
  // Emitted values are wrapped in synthetic nodes so that they are not evaluated twice. If the
  // first element is emitted and the second deferred, the new tuple holds a synthetic node
  // followed by the second element's deferred node, in the original order.
  for (auto [result, element] : llvm::zip(results, node->elements))
    nodes.push_back(
        result.node ? const_cast<ASTNode *>(result.node)
                    : session.create<SyntheticExpr>(result.value,
                                                    element->getSourceRange()));
  return PatternTargetResult::deferred(session.create<TupleExpr>(
      node->loc, session.copyArray(llvm::ArrayRef<ASTNode *>(nodes))));
}
