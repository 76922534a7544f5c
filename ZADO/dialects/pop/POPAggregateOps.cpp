//===- POPAggregateOps.cpp - Array, union and variant operations ----------===//
//
// Syntax pieces, checks, folders, rewrites and interpreter handlers of the
// array value operations, the element address of an array in memory, and
// the union and variant operations. A constant position outside an array
// never folds.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/pop/POPSyntax.h"
#include "ZADO/dialects/zado/ZADODataLayout.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/interpreter/memory/FrameInterpreter.h"
#include "ZADO/interpreter/InterpDialect.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"

#include <cstring>

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

/// An array type written in full, with the element type that another
/// operand takes.
static ParseResult parseArrayWithElement(OpAsmParser &parser, Type &array,
                                         Type &element) {
  SMLoc loc = parser.getCurrentLocation();
  if (parser.parseType(array))
    return failure();
  auto arrayType = dyn_cast<ArrayType>(array);
  if (!arrayType)
    return parser.emitError(loc, "'result' must be parameterized array type, but got ")
           << array;
  element = arrayType.getElementType();
  return success();
}
static void printArrayWithElement(OpAsmPrinter &printer, Operation *, Type array, Type) {
  printer << array;
}

#define GET_OP_CLASSES
#include "ZADO/dialects/pop/POPAggregateOps.cpp.inc"

void V::ZADO::POP::registerAggregateOps(POPDialect *dialect) {
  dialect->addOperationFamily<
#define GET_OP_LIST
#include "ZADO/dialects/pop/POPAggregateOps.cpp.inc"
      >();
}

POP_NO_EFFECTS(ArrayCreateOp)
POP_NO_EFFECTS(ArrayRepeatOp)
POP_NO_EFFECTS(ArrayGetOp)
POP_NO_EFFECTS(ArrayReplaceOp)
POP_NO_EFFECTS(ArrayGEPOp)
POP_NO_EFFECTS(UnionWrapOp)
POP_NO_EFFECTS(UnionUnwrapOp)
POP_NO_EFFECTS(UnionBitcastOp)
POP_NO_EFFECTS(VariantBitcastOp)
POP_NO_EFFECTS(VariantDiscrGEPOp)

/// Handlers whose compiling form folds and whose frame form is \p frame.
static ::V::InterpreterOpHandlers foldOrFrame(::V::InterpreterOpHandlers::ExecuteFn frame) {
  return makeHandlers(runByInterpreterFold, frame);
}

bool V::ZADO::POP::valuesMatchArrayElement(Operation *op) {
  if (isa<ArrayCreateOp, ArrayRepeatOp>(op)) {
    Type element = cast<ArrayType>(op->getResult(0).getType()).getElementType();
    return llvm::all_of(op->getOperandTypes(), [&](Type type) { return type == element; });
  }
  if (auto get = dyn_cast<ArrayGetOp>(op))
    return get.getType() == cast<ArrayType>(get.getArray().getType()).getElementType();
  if (auto replace = dyn_cast<ArrayReplaceOp>(op))
    return replace.getValue().getType() ==
           cast<ArrayType>(replace.getType()).getElementType();
  return true;
}

PointerType V::ZADO::POP::getArrayElementPointer(Type arrayPointer) {
  auto pointer = dyn_cast<PointerType>(arrayPointer);
  auto array = pointer ? dyn_cast<ArrayType>(pointer.getElementType()) : ArrayType();
  if (!array)
    return {};
  // An element of an array lives where the array does.
  return PointerType::getWithAddressSpaceAttr(array.getElementType(),
                                              pointer.getAddressSpace(), false);
}

/// A constant position inside an array of known size.
static std::optional<uint64_t> positionIn(Attribute index, Type arrayType) {
  auto position = dyn_cast_or_null<IntegerAttr>(index);
  std::optional<int64_t> size = cast<ArrayType>(arrayType).getConstantSize();
  if (!position || !size)
    return std::nullopt;
  int64_t i = position.getValue().getSExtValue();
  if (i < 0 || i >= *size)
    return std::nullopt;
  return uint64_t(i);
}

//===----------------------------------------------------------------------===//
// pop.array.create, pop.array.repeat
//===----------------------------------------------------------------------===//

/// "[" elements "]" attr-dict ":" array type; \p knownSize asks for a
/// constant size.
static ParseResult parseArrayBuild(OpAsmParser &parser, OperationState &result,
                                   bool knownSize) {
  SmallVector<OpAsmParser::UnresolvedOperand> elements;
  Type type;
  SMLoc nameLoc = parser.getNameLoc();
  if (parser.parseLSquare() || parser.parseOperandList(elements) ||
      parser.parseRSquare() || parser.parseOptionalAttrDict(result.attributes) ||
      parser.parseColon() || parser.parseType(type))
    return failure();
  auto array = dyn_cast<ArrayType>(type);
  if (!array || (knownSize && !array.getConstantSize()))
    return parser.emitError(nameLoc)
           << (knownSize ? "'result' must be array with known size, but got "
                         : "'result' must be parameterized array type, but got ")
           << type;
  result.addTypes(type);
  return parser.resolveOperands(elements, array.getElementType(), result.operands);
}

static void printArrayBuild(OpAsmPrinter &printer, Operation *op) {
  printer << " [" << op->getOperands() << "]";
  printer.printOptionalAttrDict(op->getAttrs());
  printer << " : " << op->getResult(0).getType();
}

ParseResult ArrayCreateOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseArrayBuild(parser, result, /*knownSize=*/true);
}
void ArrayCreateOp::print(OpAsmPrinter &printer) { printArrayBuild(printer, *this); }
ParseResult ArrayRepeatOp::parse(OpAsmParser &parser, OperationState &result) {
  return parseArrayBuild(parser, result, /*knownSize=*/false);
}
void ArrayRepeatOp::print(OpAsmPrinter &printer) { printArrayBuild(printer, *this); }

LogicalResult ArrayCreateOp::verify() {
  int64_t size = *cast<ArrayType>(getType()).getConstantSize();
  if (size != int64_t(getElements().size()))
    return emitOpError("expected ") << size << " operands to create array but got "
                                    << getElements().size();
  return success();
}

LogicalResult ArrayRepeatOp::verify() {
  std::optional<int64_t> size = cast<ArrayType>(getType()).getConstantSize();
  if (!size)
    return success();
  if (*size < 0)
    return emitOpError("requires a non-negative size");
  if (*size > 0 && getElements().empty())
    return emitOpError(
        "requires at least one operand to create an array whose size is non-zero");
  return success();
}

/// The array constant of \p values, cycled to the type's size.
static Attribute buildArray(ArrayRef<Attribute> values, Type resultType, bool repeat) {
  auto type = dyn_cast<ArrayType>(resultType);
  std::optional<int64_t> size = type ? type.getConstantSize() : std::nullopt;
  if (!size || *size < 0)
    return {};
  SmallVector<TypedAttr> elements;
  for (Attribute value : values) {
    auto typed = dyn_cast_or_null<TypedAttr>(value);
    if (!typed)
      return {};
    elements.push_back(typed);
  }
  if (repeat) {
    if (elements.empty() && *size != 0)
      return {};
    SmallVector<TypedAttr> repeated;
    for (int64_t i = 0; i < *size; ++i)
      repeated.push_back(elements[size_t(i) % elements.size()]);
    elements = std::move(repeated);
  } else if (int64_t(elements.size()) != *size) {
    return {};
  }
  return POP::ArrayAttr::getIfValid(type.getContext(), elements, type);
}

OpFoldResult ArrayCreateOp::fold(FoldAdaptor adaptor) {
  return buildArray(adaptor.getElements(), getType(), /*repeat=*/false);
}
OpFoldResult ArrayRepeatOp::fold(FoldAdaptor adaptor) {
  return buildArray(adaptor.getElements(), getType(), /*repeat=*/true);
}

::V::InterpreterOpHandlers ArrayCreateOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    Attribute array = buildArray(
        operands, frameOf(interpreter).substituteType(op->getResult(0).getType()), false);
    return array ? setResult(interpreter, array)
                 : interpretFailure(op, "cannot interpret pop.array.create");
  });
}

::V::InterpreterOpHandlers ArrayRepeatOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    Attribute array = buildArray(
        operands, frameOf(interpreter).substituteType(op->getResult(0).getType()), true);
    return array ? setResult(interpreter, array)
                 : interpretFailure(op, "cannot interpret pop.array.repeat");
  });
}

//===----------------------------------------------------------------------===//
// pop.array.get, pop.array.replace
//===----------------------------------------------------------------------===//

/// A position that is an integer constant must lie inside a known size.
static LogicalResult verifyArrayIndexInBounds(Operation *op, TypedAttr index,
                                              Type arrayType) {
  auto position = dyn_cast<IntegerAttr>(index);
  std::optional<int64_t> size = cast<ArrayType>(arrayType).getConstantSize();
  if (!position || !size)
    return success();
  int64_t i = position.getValue().getSExtValue();
  if (i < 0 || i >= *size)
    return op->emitOpError("array index out of bounds: ") << i;
  return success();
}

LogicalResult ArrayGetOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                           ValueRange operands, DictionaryAttr,
                                           OpaqueProperties, RegionRange,
                                           SmallVectorImpl<Type> &inferred) {
  if (operands.empty())
    return failure();
  auto array = dyn_cast<ArrayType>(operands[0].getType());
  if (!array)
    return failure();
  inferred.push_back(array.getElementType());
  return success();
}

LogicalResult ArrayGetOp::verify() {
  return verifyArrayIndexInBounds(*this, getIndex(), getArray().getType());
}

OpFoldResult ArrayGetOp::fold(FoldAdaptor adaptor) {
  if (auto constant = getArray().getDefiningOp<ParamConstantOp>()) {
    if (isa<::V::UninitMemAttr>(constant.getValue()))
      return ::V::UninitMemAttr::get(getType());
    if (isa<UnknownAttr>(constant.getValue()))
      return UnknownAttr::get(getContext(), getType());
  }
  std::optional<uint64_t> i = positionIn(getIndex(), getArray().getType());
  if (!i)
    return {};
  if (auto array = dyn_cast_or_null<POP::ArrayAttr>(adaptor.getArray()))
    return *i < array.getValue().size() ? OpFoldResult(array.getValue()[*i])
                                        : OpFoldResult();
  if (auto create = getArray().getDefiningOp<ArrayCreateOp>())
    return *i < create.getElements().size() ? OpFoldResult(create.getElements()[*i])
                                            : OpFoldResult();
  if (auto repeat = getArray().getDefiningOp<ArrayRepeatOp>())
    if (!repeat.getElements().empty())
      return repeat.getElements()[*i % repeat.getElements().size()];
  return {};
}

::V::InterpreterOpHandlers ArrayGetOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto get = cast<ArrayGetOp>(op);
    auto index = dyn_cast_or_null<IntegerAttr>(
        frameOf(interpreter).substituteTypedAttr(get.getIndex()));
    auto value = dyn_cast_or_null<TypedAttr>(operands[0]);
    auto type = value ? dyn_cast<ArrayType>(value.getType()) : ArrayType();
    std::optional<int64_t> size = type ? type.getConstantSize() : std::nullopt;
    if (!index || !size)
      return interpretFailure(op, "non-constant inputs");
    int64_t i = index.getValue().getSExtValue();
    if (i < 0 || i >= *size)
      return interpretFailure(op, "out-of-bound array get");
    auto array = dyn_cast<POP::ArrayAttr>(value);
    if (!array || uint64_t(i) >= array.getValue().size())
      return interpretFailure(op, "non-constant inputs");
    return setResult(interpreter, array.getValue()[size_t(i)]);
  });
}

LogicalResult ArrayReplaceOp::verify() {
  return verifyArrayIndexInBounds(*this, getIndex(), getArray().getType());
}

/// \p array with element \p index replaced by \p value.
static Attribute replaceElement(Attribute array, Attribute value, Attribute index,
                                Type resultType) {
  auto constant = dyn_cast_or_null<POP::ArrayAttr>(array);
  auto element = dyn_cast_or_null<TypedAttr>(value);
  auto position = dyn_cast_or_null<IntegerAttr>(index);
  auto type = dyn_cast<ArrayType>(resultType);
  if (!constant || !element || !position || !type)
    return {};
  SmallVector<TypedAttr> elements(constant.getValue());
  int64_t i = position.getValue().getSExtValue();
  if (i < 0 || uint64_t(i) >= elements.size())
    return {};
  elements[size_t(i)] = element;
  return POP::ArrayAttr::getIfValid(type.getContext(), elements, type);
}

OpFoldResult ArrayReplaceOp::fold(FoldAdaptor adaptor) {
  return replaceElement(adaptor.getArray(), adaptor.getValue(), getIndex(), getType());
}

::V::InterpreterOpHandlers ArrayReplaceOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    auto replace = cast<ArrayReplaceOp>(op);
    Attribute result = replaceElement(operands[1], operands[0],
                                      frame.substituteTypedAttr(replace.getIndex()),
                                      frame.substituteType(replace.getType()));
    return result ? setResult(interpreter, result)
                  : interpretFailure(op, "non-constant inputs");
  });
}

LogicalResult ArrayReplaceOp::canonicalize(ArrayReplaceOp op, PatternRewriter &rewriter) {
  auto position = dyn_cast<IntegerAttr>(op.getIndex());
  if (!position)
    return rewriter.notifyMatchFailure(op, "dynamic index not supported");
  int64_t i = position.getValue().getSExtValue();
  SmallVector<Value> elements;
  if (auto create = op.getArray().getDefiningOp<ArrayCreateOp>()) {
    llvm::append_range(elements, create.getElements());
  } else if (auto constant = op.getArray().getDefiningOp<ParamConstantOp>();
             constant && isa<POP::ArrayAttr>(constant.getValue())) {
    auto array = cast<POP::ArrayAttr>(constant.getValue());
    OpBuilder::InsertionGuard guard(rewriter);
    for (auto [j, element] : llvm::enumerate(array.getValue())) {
      if (int64_t(j) == i || !element) {
        elements.push_back(Value());
        continue;
      }
      rewriter.setInsertionPoint(op);
      elements.push_back(ParamConstantOp::create(rewriter, constant.getLoc(),
                                                 element.getType(), element));
    }
  } else {
    return rewriter.notifyMatchFailure(op, "array must be a constant or an ArrayCreateOp");
  }
  if (i < 0 || uint64_t(i) >= elements.size())
    return rewriter.notifyMatchFailure(op, "dynamic index not supported");
  elements[size_t(i)] = op.getValue();
  if (llvm::is_contained(elements, Value()))
    return rewriter.notifyMatchFailure(op, "array must be a constant or an ArrayCreateOp");
  rewriter.replaceOpWithNewOp<ArrayCreateOp>(op, op.getType(), elements);
  return success();
}

//===----------------------------------------------------------------------===//
// pop.array.gep
//===----------------------------------------------------------------------===//

LogicalResult ArrayGEPOp::inferReturnTypes(MLIRContext *, std::optional<Location>,
                                           ValueRange operands, DictionaryAttr,
                                           OpaqueProperties, RegionRange,
                                           SmallVectorImpl<Type> &inferred) {
  if (operands.empty())
    return failure();
  PointerType element = getArrayElementPointer(operands[0].getType());
  if (!element)
    return failure();
  inferred.push_back(element);
  return success();
}

LogicalResult ArrayGEPOp::canonicalize(ArrayGEPOp op, PatternRewriter &rewriter) {
  auto array = cast<ArrayType>(cast<PointerType>(op.getArray().getType()).getElementType());
  if (array.getConstantSize() != std::optional<int64_t>(1))
    return rewriter.notifyMatchFailure(op, "Size is not known to be scalar");
  if (matchPattern(op.getIndex(), m_Constant()))
    return rewriter.notifyMatchFailure(op, "ArrayGEP index is already constant.");
  auto zero = ParamConstantOp::create(rewriter, op.getLoc(), rewriter.getIndexType(),
                                      rewriter.getIndexAttr(0));
  rewriter.replaceOpWithNewOp<ArrayGEPOp>(op, op.getType(), op.getArray(), zero);
  return success();
}

/// An element address of the array \p arrayPointer points to.
static ::V::InterpretResult interpretArrayGEP(Operation *op, ArrayRef<Attribute> operands,
                                              Type arrayPointer, Type resultType,
                                              ::V::InterpreterBase &interpreter) {
  auto pointer = dyn_cast<PointerType>(arrayPointer);
  auto array = pointer ? dyn_cast<ArrayType>(pointer.getElementType()) : ArrayType();
  return interpretElementAddress(op, operands[0], operands[1],
                                 array ? array.getElementType() : Type(), resultType,
                                 "failed to get array element stride", interpreter);
}

::V::InterpreterOpHandlers ArrayGEPOp::getInterpreterHandlers() {
  auto run = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                ::V::InterpreterBase &interpreter) {
    return interpretArrayGEP(op, operands, op->getOperand(0).getType(),
                             op->getResult(0).getType(), interpreter);
  };
  auto frame = [](Operation *op, ArrayRef<Attribute> operands, const void *,
                  ::V::InterpreterBase &interpreter) {
    ::V::FrameInterpreter &frame = frameOf(interpreter);
    Type pointer = frame.substituteType(op->getOperand(0).getType());
    if (auto base = dyn_cast_or_null<::V::PointerAttr>(operands[0]))
      pointer = base.getType();
    return interpretArrayGEP(op, operands, pointer, getArrayElementPointer(pointer),
                             interpreter);
  };
  return makeHandlers(run, frame);
}

/// offset(array.gep(a, 0), n) is array.gep(a, n).
LogicalResult V::ZADO::POP::mergeOffsetIntoArrayGEP(OffsetOp op,
                                                    PatternRewriter &rewriter) {
  auto gep = op.getPtr().getDefiningOp<ArrayGEPOp>();
  if (!gep)
    return failure();
  if (!matchPattern(gep.getIndex(), m_Zero()))
    return rewriter.notifyMatchFailure(op, "not a constant offset");
  rewriter.replaceOpWithNewOp<ArrayGEPOp>(op, op.getType(), gep.getArray(), op.getIndex());
  return success();
}

//===----------------------------------------------------------------------===//
// Unions
//===----------------------------------------------------------------------===//

/// A candidate that is not one of a known union's element types.
static LogicalResult verifyIsUnionElementType(Operation *op, Type union_, Type candidate,
                                              StringRef word) {
  auto unionType = dyn_cast<UnionType>(union_);
  if (!unionType || !unionType.hasKnownElements() ||
      llvm::is_contained(unionType.getElementTypes(), candidate))
    return success();
  return op->emitOpError() << word << " type " << candidate
                           << " is not an element type of " << union_;
}

LogicalResult UnionWrapOp::verify() {
  return verifyIsUnionElementType(*this, getType(), getInput().getType(), "operand");
}

LogicalResult UnionUnwrapOp::verify() {
  return verifyIsUnionElementType(*this, getInput().getType(), getType(), "result");
}

/// A bitcast may not move a pointer to another address space: that is a
/// different operation in LLVM.
static LogicalResult verifySameAddressSpace(Operation *op, Type input, Type result) {
  if (cast<PointerType>(input).getAddressSpace() != cast<PointerType>(result).getAddressSpace())
    return op->emitOpError(
        "result pointer should have the same address space as the input pointer");
  return success();
}

LogicalResult UnionBitcastOp::verify() {
  if (failed(verifySameAddressSpace(*this, getInput().getType(), getType())))
    return failure();
  return verifyIsUnionElementType(
      *this, cast<PointerType>(getInput().getType()).getElementType(),
      cast<PointerType>(getType()).getElementType(), "result pointer element");
}

OpFoldResult UnionWrapOp::fold(FoldAdaptor adaptor) {
  if (auto value = dyn_cast_or_null<TypedAttr>(adaptor.getInput()))
    return UnionAttr::getIfValid(getContext(), value, cast<UnionType>(getType()));
  if (auto unwrap = getInput().getDefiningOp<UnionUnwrapOp>())
    if (unwrap.getInput().getType() == getType())
      return unwrap.getInput();
  return {};
}

::V::InterpreterOpHandlers UnionWrapOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto value = dyn_cast_or_null<TypedAttr>(operands[0]);
    UnionAttr union_ =
        value ? UnionAttr::getIfValid(op->getContext(), value,
                                      cast<UnionType>(op->getResult(0).getType()))
              : UnionAttr();
    if (!union_)
      return interpretFailure(op, "non-const input");
    return setResult(interpreter, union_);
  });
}

OpFoldResult UnionUnwrapOp::fold(FoldAdaptor adaptor) {
  if (auto union_ = dyn_cast_or_null<UnionAttr>(adaptor.getInput()))
    if (union_.getValue().getType() == getType())
      return union_.getValue();
  if (auto wrap = getInput().getDefiningOp<UnionWrapOp>())
    if (wrap.getInput().getType() == getType())
      return wrap.getInput();
  return {};
}

::V::InterpreterOpHandlers UnionUnwrapOp::getInterpreterHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto union_ = dyn_cast_or_null<UnionAttr>(operands[0]);
    Type type = frameOf(interpreter).substituteType(op->getResult(0).getType());
    if (!union_ || union_.getValue().getType() != type)
      return interpretFailure(op, "non-const input");
    return setResult(interpreter, union_.getValue());
  });
}

/// The same address with the operation's (resolved) pointer type.
static ::V::InterpreterOpHandlers retypePointerHandlers() {
  return foldOrFrame([](Operation *op, ArrayRef<Attribute> operands, const void *,
                        ::V::InterpreterBase &interpreter) -> ::V::InterpretResult {
    auto pointer = dyn_cast_or_null<::V::PointerAttr>(operands[0]);
    if (!pointer)
      return interpretFailure(op, "non-const input");
    return setResult(interpreter,
                     ::V::PointerAttr::get(pointer.getAddr(),
                                           frameOf(interpreter).substituteType(
                                               op->getResult(0).getType())));
  });
}

static OpFoldResult retypePointer(Attribute operand, Type type) {
  if (auto pointer = dyn_cast_or_null<::V::PointerAttr>(operand))
    return ::V::PointerAttr::get(pointer.getAddr(), type);
  return {};
}

OpFoldResult UnionBitcastOp::fold(FoldAdaptor adaptor) {
  return retypePointer(adaptor.getInput(), getType());
}
::V::InterpreterOpHandlers UnionBitcastOp::getInterpreterHandlers() {
  return retypePointerHandlers();
}

//===----------------------------------------------------------------------===//
// Variants
//===----------------------------------------------------------------------===//

LogicalResult VariantBitcastOp::verify() {
  if (failed(verifySameAddressSpace(*this, getInput().getType(), getType())))
    return failure();
  auto variant = cast<VariantType>(cast<PointerType>(getInput().getType()).getElementType());
  std::optional<size_t> count = variant.getNumElements();
  auto index = dyn_cast<IntegerAttr>(getIndex());
  if (!count || !index)
    return success();
  uint32_t alternative = uint32_t(index.getValue().getZExtValue());
  if (alternative >= *count)
    return emitOpError("variant index ")
           << alternative << " is out of bounds in range [0, " << *count << ")";
  Type expected = variant.getElementType(alternative);
  Type actual = cast<PointerType>(getType()).getElementType();
  if (expected != actual)
    return emitOpError("variant element at index ")
           << alternative << " expected type " << expected << " but result has type "
           << actual;
  return success();
}

OpFoldResult VariantBitcastOp::fold(FoldAdaptor adaptor) {
  return retypePointer(adaptor.getInput(), getType());
}
::V::InterpreterOpHandlers VariantBitcastOp::getInterpreterHandlers() {
  return retypePointerHandlers();
}

LogicalResult VariantDiscrGEPOp::verify() {
  if (failed(verifySameAddressSpace(*this, getInput().getType(), getType())))
    return failure();
  auto variant = cast<VariantType>(cast<PointerType>(getInput().getType()).getElementType());
  std::optional<size_t> count = variant.getNumElements();
  auto scalar = cast<SIMDType>(cast<PointerType>(getType()).getElementType());
  std::optional<uint8_t> code = scalar.getConstantDType();
  if (!count || !code)
    return success();
  unsigned expected = getVariantDiscriminantBitWidth(*count);
  // uindex has the target's width, which no rule here can compare.
  if (*code == DTypeCodes::UIndex)
    return success();
  unsigned width = unsigned(getDTypeBitWidth(DType(*code)));
  if (width != expected)
    return emitOpError("variant expected discriminant bitwidth to be ")
           << expected << " but result returns uint with width " << width;
  return success();
}

/// The byte offset of a variant's discriminant: the largest allocation size
/// of its alternatives.
static ::V::ErrorOrSuccess prepareDiscriminantOffset(Type variantPointer, void *extra,
                                                     ::V::TargetInfoAttr target) {
  if (!target)
    return ::V::ErrorOrSuccess::staticError("requires a target model");
  auto pointer = dyn_cast<PointerType>(variantPointer);
  auto variant = pointer ? dyn_cast<VariantType>(pointer.getElementType()) : VariantType();
  std::optional<SmallVector<Type>> alternatives =
      variant ? variant.getElementTypes() : std::nullopt;
  if (!alternatives)
    return ::V::ErrorOrSuccess::staticError("failed to compute size");
  uint64_t offset = 0;
  for (Type alternative : *alternatives) {
    std::optional<uint64_t> size = ::V::getTypeAllocSize(target, alternative);
    if (!size || *size > UINT32_MAX)
      return ::V::ErrorOrSuccess::staticError("failed to compute size");
    offset = std::max(offset, *size);
  }
  uint32_t word = uint32_t(offset);
  std::memcpy(extra, &word, sizeof(word));
  return ::V::ErrorOrSuccess::success();
}

/// The variant's address plus the prepared offset of its discriminant.
static ::V::InterpretResult runDiscriminantGEP(Operation *op, Attribute operand,
                                               Type type, const void *extra,
                                               ::V::InterpreterBase &interpreter) {
  auto pointer = dyn_cast_or_null<::V::PointerAttr>(operand);
  if (!pointer)
    return interpretFailure(op, "non-constant inputs");
  uint32_t offset;
  std::memcpy(&offset, extra, sizeof(offset));
  return setResult(interpreter, ::V::PointerAttr::get(pointer.getAddr() + offset, type));
}

::V::InterpreterOpHandlers VariantDiscrGEPOp::getInterpreterHandlers() {
  ::V::InterpreterOpHandlers handlers;
  handlers.extraDataSize = 4;
  handlers.compile = [](Operation *op, void *extra, ::V::TargetInfoAttr target) {
    return prepareDiscriminantOffset(op->getOperand(0).getType(), extra, target);
  };
  handlers.prepareInFrame = [](Operation *op, void *extra, ::V::TargetInfoAttr target,
                               ArrayRef<Attribute>, ::V::InterpreterBase &interpreter) {
    return prepareDiscriminantOffset(
        frameOf(interpreter).substituteType(op->getOperand(0).getType()), extra, target);
  };
  handlers.execute = [](Operation *op, ArrayRef<Attribute> operands, const void *extra,
                        ::V::InterpreterBase &interpreter) {
    return runDiscriminantGEP(op, operands[0], op->getResult(0).getType(), extra,
                              interpreter);
  };
  handlers.executeInFrame = [](Operation *op, ArrayRef<Attribute> operands,
                               const void *extra, ::V::InterpreterBase &interpreter) {
    return runDiscriminantGEP(op, operands[0],
                              frameOf(interpreter).substituteType(op->getResult(0).getType()),
                              extra, interpreter);
  };
  return handlers;
}
