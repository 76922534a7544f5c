//===- LITRefOps.cpp - References and reference packs ---------------------===//
//
// The hand-written parts of the reference operations: the field access of
// lit.ref.struct.ger with its symbol check and the rewrite of positional
// access to named access, the checks and syntax of reference packs, and the
// few checks that relate address spaces.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITOrigins.h"
#include "ZADO/dialects/lit/LITStructFields.h"

#include "ZADO/dialects/zado/ZADOOpSupport.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/dialects/zado/ZADOWalks.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/PatternMatch.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::LIT;

/// The pointer type of a lit.ref.from_pointer: the reference's own pointer
/// type unless the operand spells it with other sugar, which is then written
/// after `from` so that the text reads back with the operand's type.
static ParseResult parsePointerOfRef(OpAsmParser &parser, Type &pointerType,
                                     Type refType) {
  // An explicit type is taken as written and not compared with the reference type here.
  if (succeeded(parser.parseOptionalKeyword("from")))
    return parser.parseType(pointerType);
  auto ref = dyn_cast<RefType>(refType);
  if (!ref)
    return parser.emitError(parser.getCurrentLocation(),
                            "expected a reference type");
  // Without the keyword the operand type comes wholly from the reference type, which therefore has
  // to be parsed before this runs.
  pointerType = ref.getPointerType();
  return success();
}

static void printPointerOfRef(OpAsmPrinter &printer, Operation *,
                              Type pointerType, Type refType) {
  auto ref = dyn_cast<RefType>(refType);
  // Types are uniqued, so this is an identity test: a pointer type that differs in sugar alone
  // still gets its `from` clause.
  if (ref && ref.getPointerType() == pointerType)
    return;
  printer << " from ";
  printer.printType(pointerType);
}

#define GET_OP_CLASSES
#include "ZADO/dialects/lit/LITRefOps.cpp.inc"

// The generated file is included twice: above with GET_OP_CLASSES for the class definitions, and
// here with GET_OP_LIST for the class names that become the template arguments.
void V::ZADO::LIT::registerRefOps(LITDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/lit/LITRefOps.cpp.inc"
      >();
}

//===----------------------------------------------------------------------===//
// lit.ref.immut
//===----------------------------------------------------------------------===//

OpFoldResult RefImmutOp::fold(FoldAdaptor) {
  // Folding to the operand removes the operation when the reference is already known to be
  // immutable; the empty result leaves it in place.
  if (getRef().getType().hasMutability(false))
    return getRef();
  return {};
}

//===----------------------------------------------------------------------===//
// lit.ref.struct.ger
//===----------------------------------------------------------------------===//

/// The reference to field `field` of a struct of type `elementType` behind
/// `container`.
static RefType getFieldRefType(RefType container, StringAttr field,
                               Type elementType) {
  // The declaration-based builder, the verifier and the parser all derive the type here, so a
  // change to how a field's origin is formed reaches them together. The address space is the
  // container's, unchanged.
  return RefType::get(elementType, getFieldOrigin(container.getOrigin(), field),
                      container.getAddressSpace());
}

// Derives the whole result type from the declaration, so the caller need not supply one. The casts
// require a field declaration and a container of reference type. The element type is desugared
// first, so that a struct written through an alias is still found.
void RefStructGEROp::build(OpBuilder &builder, OperationState &state,
                           Value container, Operation *fieldDecl) {
  auto field = cast<StructFieldOp>(fieldDecl);
  auto containerType = cast<RefType>(container.getType());
  auto structType =
      dyn_cast<LIT::StructType>(desugarTypeWalk(containerType.getElementType()));
  build(builder, state,
        getFieldRefType(containerType, field.getNameAttr(),
                        field.getTypeIn(structType)),
        container, field.getNameAttr());
}

// The caller supplies the result type, because a bare position gives no field name from which to
// derive the origin. The field property stays unset, as the verifier demands of the index form.
void RefStructGEROp::build(OpBuilder &, OperationState &state,
                           Type resultType, Value container, TypedAttr index) {
  state.addOperands(container);
  state.getOrAddProperties<Properties>().index = index;
  state.addTypes(resultType);
}

void RefStructGEROp::build(OpBuilder &, OperationState &state,
                           Type resultType, Value container, StringAttr field) {
  state.addOperands(container);
  state.getOrAddProperties<Properties>().field = field;
  state.addTypes(resultType);
}

LogicalResult RefStructGEROp::verify() {
  StringAttr field = getFieldAttr();
  // Equal truth values mean that both attributes are set or neither is, and both cases are
  // rejected.
  if (bool(field) == bool(getIndexAttr()))
    return emitOpError("must have exactly one of 'field' or 'index' attribute");
  RefType container = getContainer().getType();
  Type element = container.getElementType();
  if (field) {
    if (!isa<LIT::StructType>(element))
      return emitOpError(
          "field access requires container to be a reference to a struct "
          "type");
    RefType result = getResult().getType();
    // The expected type borrows the result's own element type, so a mismatch can come only from
    // the origin or the address space. Whether the element type suits the field needs the
    // declaration and is left to the symbol check.
    if (result != getFieldRefType(container, field, result.getElementType()))
      return emitOpError("invalid origin or address space");
    return success();
  }
  // An index names no field, so no origin can be derived and only the container's element type is
  // checked. A parametric element type is allowed here, unlike in the field form.
  if (!isa<LIT::StructType, V::ZADO::StructType, ParamType>(element))
    return emitOpError("index access requires container to be a reference to "
                       "a struct or parametric type");
  return success();
}

/// The struct declaration of `type`, looked up from the module around `op`.
static StructDeclOp lookupStructDecl(Operation *op, LIT::StructType type,
                                     SymbolTableCollection &symbolTable) {
  // This is the nearest enclosing module; an operation outside any module has none. That case, an
  // unknown symbol and a symbol of another kind all give the same null result.
  auto module = op->getParentOfType<ModuleOp>();
  if (!module)
    return {};
  return dyn_cast_or_null<StructDeclOp>(
      symbolTable.lookupSymbolIn(module, type.getSymbol()));
}

LogicalResult
RefStructGEROp::verifySymbolUses(SymbolTableCollection &symbolTable) {
  StringAttr field = getFieldAttr();
  // The index form names no field to look up; canonicalization turns it into the named form once
  // the index and the struct are known.
  if (!field)
    return success();
  auto structType = dyn_cast<LIT::StructType>(
      getContainer().getType().getElementType());
  // The operation's own verifier already reports a named access to something other than a struct.
  if (!structType)
    return success();
  return verifyStructFieldRead(symbolTable, *this, structType, field,
                               getResult().getType().getElementType());
}

namespace {
/// Positional access to a struct whose declaration is known becomes access
/// by name, which the symbol check and the lowering understand.
struct ResolveIndexToFieldName : OpRewritePattern<RefStructGEROp> {
  using OpRewritePattern::OpRewritePattern;

  LogicalResult matchAndRewrite(RefStructGEROp op,
                                PatternRewriter &rewriter) const override {
    auto index = dyn_cast_or_null<IntegerAttr>(op.getIndexAttr());
    auto structType = dyn_cast<LIT::StructType>(
        op.getContainer().getType().getElementType());
    // A parametric index or element type waits until it becomes concrete. The rewritten operation
    // carries a name and no index, so it stops here and is not rewritten again.
    if (!index || !structType)
      return failure();
    SymbolTableCollection symbolTable;
    StructDeclOp decl = lookupStructDecl(op, structType, symbolTable);
    if (!decl) {
      op.emitOpError("could not find struct declaration for ")
          << structType.getSymbol();
      return failure();
    }
    // Positions are 32-bit: -1 is the last position there is.
    auto position = uint32_t(index.getValue().getLoBits(32).getZExtValue());
    uint64_t count = 0;
    // Only field declarations advance the count, so other operations in the struct body do not
    // shift positions. For position 1 in a struct with fields a and b, a is passed at count 0 and
    // b matches at count 1. An index of -1 becomes 4294967295 and ends in the bounds error unless
    // there are that many fields. The count is 64 bits wide, so it does not wrap round to a 32-bit
    // position.
    for (auto field : decl.getBodyRegion().getOps<StructFieldOp>()) {
      if (count++ != position)
        continue;
      // The result type is derived anew from the field declaration, including the named field's
      // origin, and is not copied from the positional operation.
      rewriter.replaceOpWithNewOp<RefStructGEROp>(op, op.getContainer(),
                                                  field.getOperation());
      return success();
    }
    op.emitOpError("field index ") << position << " is out of bounds";
    return failure();
  }
};
} // namespace

void RefStructGEROp::getCanonicalizationPatterns(RewritePatternSet &patterns,
                                                 MLIRContext *context) {
  patterns.add<ResolveIndexToFieldName>(context);
}

::V::InterpreterOpHandlers RefStructGEROp::getInterpreterHandlers() {
  // Only an address is computed; the interpreters need nothing from it.
  auto run = [](Operation *, ArrayRef<Attribute>, const void *,
                ::V::InterpreterBase &) { return ::V::InterpretResult(); };
  ::V::InterpreterOpHandlers handlers;
  handlers.execute = run;
  handlers.executeInFrame = run;
  return handlers;
}

// The two forms differ after the arrow as well: a named access gives only the element type, and
// the rest of the reference type is derived, while an index access spells out the whole reference
// type. The form must therefore be settled before the result type is read.
ParseResult RefStructGEROp::parse(OpAsmParser &parser,
                                  OperationState &result) {
  OpAsmParser::UnresolvedOperand container;
  TypedAttr index;
  if (parser.parseOperand(container) || parser.parseLSquare())
    return failure();
  // A field name, bare or quoted, or "idx" and an index expression; a field
  // named "idx" is the bare word alone.
  std::string quoted;
  // Refers either to the source text or to the string declared above, so that string has to live
  // until the field attribute is made.
  StringRef keyword;
  bool indexForm = false;
  if (succeeded(parser.parseOptionalString(&quoted))) {
    keyword = quoted;
    if (parser.parseRSquare())
      return failure();
  } else {
    if (parser.parseKeyword(&keyword))
      return failure();
    // The optional bracket decides between the two meanings of the bare word. In `[idx]` the
    // bracket is consumed at once and the word is a field name; in `[idx 2]` it is absent, so an
    // expression and then the bracket follow. A quoted "idx" never gets here and is a field name.
    indexForm = keyword == "idx" && failed(parser.parseOptionalRSquare());
    if (indexForm &&
        (parseParamExpr(parser, index, parser.getBuilder().getIndexType()) ||
         parser.parseRSquare()))
      return failure();
    // Other bare names still have their bracket ahead, because the test above stops before trying
    // it. For `[idx]` it is already consumed, and asking again would reject valid text.
    if (!indexForm && keyword != "idx" && parser.parseRSquare())
      return failure();
  }
  RefType containerType;
  // Taken before the dictionary, so that a bad inherent attribute is reported where the dictionary
  // starts.
  SMLoc attrLoc = parser.getCurrentLocation();
  if (parser.parseOptionalAttrDict(result.attributes) ||
      verifyParsedInherentAttrs<RefStructGEROp>(parser, attrLoc, result) ||
      parser.parseColon() || parser.parseCustomTypeWithFallback(containerType) ||
      parser.parseArrow())
    return failure();
  Properties &props = result.getOrAddProperties<Properties>();
  Type resultType;
  if (indexForm) {
    RefType resultRef;
    if (parser.parseCustomTypeWithFallback(resultRef))
      return failure();
    props.index = index;
    resultType = resultRef;
  } else {
    Type elementType;
    if (parseTypeOrTypeParam(parser, elementType))
      return failure();
    StringAttr field = parser.getBuilder().getStringAttr(keyword);
    props.field = field;
    // Rebuilds origin and address space from the container, the same derivation the verifier
    // compares against.
    resultType = getFieldRefType(containerType, field, elementType);
  }
  result.addTypes(resultType);
  // The operand was read before its type was known, so it can be resolved only now.
  return parser.resolveOperand(container, containerType, result.operands);
}

void RefStructGEROp::print(OpAsmPrinter &printer) {
  printer << ' ' << getContainer() << '[';
  if (StringAttr field = getFieldAttr()) {
    printParamName(printer, field.getValue());
  } else {
    printer << "idx ";
    printParamExpr(printer, getIndexAttr());
  }
  printer << ']';
  // Both attributes are left out because the brackets already show whichever one is set.
  printer.printOptionalAttrDict((*this)->getAttrs(), {"field", "index"});
  printer << " : ";
  printer.printStrippedAttrOrType(getContainer().getType());
  printer << " -> ";
  // Printing the element type alone loses nothing for a verified named access, since its origin
  // and address space follow from the container and the field. An index access has no such rule
  // and needs the full type.
  if (getFieldAttr())
    printTypeOrTypeParam(printer, getResult().getType().getElementType());
  else
    printer.printStrippedAttrOrType(getResult().getType());
}

//===----------------------------------------------------------------------===//
// Pointers
//===----------------------------------------------------------------------===//

void RefFromPointerOp::build(OpBuilder &builder, OperationState &state,
                             Value pointer, TypedAttr origin, bool startUninit,
                             bool endUninit) {
  // Element type and address space come from the pointer, while the origin has to come from the
  // caller. The cast requires an operand of pointer type.
  auto pointerType = cast<PointerType>(pointer.getType());
  Type refType = RefType::get(pointerType.getElementType(), origin,
                              pointerType.getAddressSpace());
  build(builder, state, refType, pointer, startUninit, endUninit);
}

LogicalResult RefToZadoPtrOp::verify() {
  TypedAttr refSpace = getRef().getType().getAddressSpace();
  TypedAttr pointerSpace = getResult().getType().getAddressSpace();
  // Address spaces are parameter expressions and uniqued attributes, so this compares identity: a
  // parametric space matches only the very same expression. Nothing is evaluated here.
  if (refSpace != pointerSpace)
    return emitOpError("address space mismatch: ref has address space ")
           << paramExprToString(refSpace) << " but result has "
           << paramExprToString(pointerSpace);
  return success();
}

LogicalResult RefFromZadoPtrOp::verify() {
  TypedAttr pointerSpace = getPointer().getType().getAddressSpace();
  TypedAttr refSpace = getResult().getType().getAddressSpace();
  // The same identity test in the other direction; the message names the pointer first because it
  // is the operand here.
  if (refSpace != pointerSpace)
    return emitOpError("address space mismatch: pointer has address space ")
           << paramExprToString(pointerSpace) << " but result has "
           << paramExprToString(refSpace);
  return success();
}

//===----------------------------------------------------------------------===//
// Reference packs
//===----------------------------------------------------------------------===//

LogicalResult RefPackCreateOp::verify() {
  RefPackType pack = getResult().getType();
  // There is a list only when the element types are spelled out. A parametric pack has none, so
  // neither the operand count nor the operand types could be checked.
  ParamListAttr list = pack.getElementTypeList();
  if (!list)
    return emitOpError("cannot create pack with parametric element types");
  ArrayRef<TypedAttr> elements = list.getElements();
  // Must come before the loop, because zip stops at the shorter range: with three elements and two
  // operands, the missing third would go unnoticed.
  if (elements.size() != getRefs().size())
    return emitOpError("expected ")
           << elements.size() << " operands, but got " << getRefs().size();
  for (auto [i, pair] : llvm::enumerate(llvm::zip(getRefs(), elements))) {
    auto [ref, element] = pair;
    // An element is a type held as a parameter value, so it is first turned into a type, and the
    // pack then supplies the reference type around it. The parser infers operand types in the same
    // way, and the two have to stay in step.
    RefType expected = pack.getElementRefType(ParamType::getFromParam(element));
    if (ref.getType() != expected)
      return emitOpError("operand #")
             << i << " should have type " << expected << " but got "
             << ref.getType();
  }
  return success();
}

// The text lists no operand types: they are worked out from the pack type, so operands are kept
// unresolved until that type has been read.
ParseResult RefPackCreateOp::parse(OpAsmParser &parser,
                                   OperationState &result) {
  SmallVector<OpAsmParser::UnresolvedOperand> refs;
  SMLoc loc = parser.getCurrentLocation();
  Type type;
  if (parser.parseOperandList(refs, OpAsmParser::Delimiter::Paren) ||
      parser.parseOptionalAttrDict(result.attributes) || parser.parseColon())
    return failure();
  // Remembered so that both errors about the pack type point at the type rather than past it.
  SMLoc typeLoc = parser.getCurrentLocation();
  if (parser.parseType(type))
    return failure();
  auto pack = dyn_cast<RefPackType>(type);
  if (!pack)
    return parser.emitError(typeLoc, "expected a !lit.ref.pack type");
  ParamListAttr list = pack.getElementTypeList();
  if (!list)
    return parser.emitError(
               typeLoc, "operand types cannot be inferred for resulting pack type ")
           << type;
  SmallVector<Type> refTypes;
  for (TypedAttr element : list.getElements())
    refTypes.push_back(pack.getElementRefType(ParamType::getFromParam(element)));
  result.addTypes(type);
  // The operand list and the inferred types must be equally long; a mismatch is reported at the
  // start of the operand list.
  return parser.resolveOperands(refs, refTypes, loc, result.operands);
}

// Operand types are omitted because the parser recovers them from the pack type.
void RefPackCreateOp::print(OpAsmPrinter &printer) {
  printer << '(' << getRefs() << ')';
  printer.printOptionalAttrDict((*this)->getAttrs());
  printer << " : " << getResult().getType();
}

// Inference can run before the operation exists and has been verified, so operand count, operand
// type and index are all checked here instead of being assumed.
LogicalResult RefPackExtractOp::inferReturnTypes(
    MLIRContext *, std::optional<Location> location, Adaptor adaptor,
    SmallVectorImpl<Type> &inferred) {
  auto fail = [&](StringRef message) {
    // A caller may ask without a location, in which case the failure is returned without a
    // diagnostic.
    if (location)
      mlir::emitError(*location, message);
    return failure();
  };
  if (adaptor.getOperands().size() != 1)
    return fail("expected 1 operand");
  auto pack = dyn_cast<RefPackType>(adaptor.getPack().getType());
  if (!pack)
    return fail("expected 1 operand");
  auto index = dyn_cast_or_null<TypedAttr>(adaptor.getProperties().index);
  if (!index || !index.getType().isIndex())
    return fail("expected an index attribute");
  // The index need not be a literal, only of index type. Whatever attribute the fold returns is
  // wrapped as a type, and the pack forms the result reference from it, as it does for the
  // operands when a pack is created.
  TypedAttr element =
      ParamListGetAttr::getFolded(pack.getVariadic(), index, Type());
  inferred.push_back(pack.getElementRefType(ParamType::getFromParam(element)));
  return success();
}

//===----------------------------------------------------------------------===//
// lit.load.consume
//===----------------------------------------------------------------------===//

void LoadConsumeOp::getEffects(
    SmallVectorImpl<SideEffects::EffectInstance<MemoryEffects::Effect>>
        &effects) {
  // The one effect reported is a read, tied to the reference operand rather than to memory at
  // large, so an effect query can relate it to that value.
  effects.emplace_back(MemoryEffects::Read::get(), &getRefMutable());
}
