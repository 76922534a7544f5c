//===- POPIntrinsicFold.cpp - LLVM intrinsics folded at compile time ------===//
//
// A call of an LLVM intrinsic with constant operands is evaluated by LLVM's
// own constant folder: the operands become LLVM constants, the intrinsic is
// declared in a scratch module of a private LLVM context, and the folded
// constant comes back as an attribute. This translation unit alone sees the
// LLVM IR headers.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPFolds.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/interpreter/memory/InterpreterBase.h"

#include "llvm/Analysis/ConstantFolding.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/DerivedTypes.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Intrinsics.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

using namespace mlir;
using namespace V::ZADO;
using namespace V::ZADO::POP;

namespace {
/// Maps between attributes and the constants of one LLVM context.
class ConstantMapper {
public:
  // An absent target, or one without a positive index width, leaves indexWidth empty; index values
  // then have no LLVM type and their conversions are declined.
  ConstantMapper(llvm::LLVMContext &llvmContext, ::V::TargetInfoAttr target)
      : llvmContext(llvmContext), indexWidth(getIndexBitWidth(target)) {}

  // Null means the DType has no LLVM type here. LLVM integers carry no signedness, so signed and
  // unsigned DTypes of one width share a type, and fromLLVMLane needs the DType code to tell them
  // apart again. Among the floats only F32 and F64 are mapped.
  llvm::Type *toLLVMElement(uint8_t code) {
    if (code == DTypeCodes::Bool)
      return llvm::Type::getInt1Ty(llvmContext);
    if (code == DTypeCodes::Index || code == DTypeCodes::UIndex)
      return indexWidth ? llvm::Type::getIntNTy(llvmContext, *indexWidth) : nullptr;
    DType dtype(code);
    if (dtype.isComplex())
      return nullptr;
    if (isIntegerDType(dtype))
      return llvm::Type::getIntNTy(llvmContext, unsigned(getDTypeBitWidth(dtype)));
    if (code == DTypeCodes::F32)
      return llvm::Type::getFloatTy(llvmContext);
    if (code == DTypeCodes::F64)
      return llvm::Type::getDoubleTy(llvmContext);
    return nullptr;
  }

  // Used for the declared result type. It must agree with the shape toLLVMConstant gives to
  // operands, because an overloaded intrinsic is matched on both: four F32 lanes become a vector
  // of four floats, while a single lane becomes a plain float.
  llvm::Type *toLLVMType(Type type) {
    if (auto integer = dyn_cast<IntegerType>(type))
      return llvm::Type::getIntNTy(llvmContext, integer.getWidth());
    if (isa<IndexType>(type))
      return indexWidth ? llvm::Type::getIntNTy(llvmContext, *indexWidth) : nullptr;
    auto simd = dyn_cast<SIMDType>(type);
    std::optional<int64_t> size = simd ? simd.getConstantSize() : std::nullopt;
    std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
    // A SIMD type whose size or DType is still a parameter cannot be mapped, and neither can one
    // without lanes.
    if (!size || !code || *size <= 0)
      return nullptr;
    llvm::Type *element = toLLVMElement(*code);
    if (!element || *size == 1)
      return element;
    return llvm::FixedVectorType::get(element, unsigned(*size));
  }

  // The LLVM type is not looked up through toLLVMElement: it follows from the width or float
  // format of the value itself. Null declines the operand.
  llvm::Constant *toLLVMLane(const SIMDElementValue &lane, uint8_t code) {
    // A bool lane is stored as an 8-bit 0 or 1 but has to be an i1 for LLVM.
    if (code == DTypeCodes::Bool)
      return llvm::ConstantInt::get(llvm::Type::getInt1Ty(llvmContext), lane.isOne());
    if (code == DTypeCodes::Index || code == DTypeCodes::UIndex) {
      if (!indexWidth)
        return nullptr;
      // Lanes hold index values at 64 bits, so they are brought to the target's width first. With
      // a 32-bit index, 2^32 + 5 becomes 5, and the intrinsic computes at the width the target
      // would use.
      llvm::APInt value(64, uint64_t(lane.getInt64()));
      value = code == DTypeCodes::Index ? value.sextOrTrunc(*indexWidth)
                                        : value.zextOrTrunc(*indexWidth);
      return llvm::ConstantInt::get(llvmContext, value);
    }
    DType dtype(code);
    if (dtype.isComplex())
      return nullptr;
    if (isIntegerDType(dtype))
      return llvm::ConstantInt::get(llvmContext, lane.payload);
    if (getDTypeFloatSemantics(dtype))
      return llvm::ConstantFP::get(llvmContext, lane.copyFloat());
    return nullptr;
  }

  // Accepts integer attributes and SIMD constants of a known DType; anything else gives null, as
  // does a single lane that cannot be converted.
  llvm::Constant *toLLVMConstant(TypedAttr attr) {
    if (auto integer = dyn_cast<IntegerAttr>(attr)) {
      llvm::Type *type = toLLVMType(integer.getType());
      if (!type || !type->isIntegerTy())
        return nullptr;
      // The width changes only for index attributes, whose value is stored at 64 bits; an integer
      // type maps to its own width.
      return llvm::ConstantInt::get(
          llvmContext, integer.getValue().zextOrTrunc(type->getIntegerBitWidth()));
    }
    auto simd = dyn_cast<SIMDAttr>(attr);
    std::optional<uint8_t> code =
        simd ? simd.getType().getConstantDType() : std::nullopt;
    if (!code)
      return nullptr;
    SmallVector<llvm::Constant *> lanes;
    for (const SIMDElementValue &lane : simd.getElements()) {
      llvm::Constant *constant = toLLVMLane(lane, *code);
      if (!constant)
        return nullptr;
      lanes.push_back(constant);
    }
    if (lanes.empty())
      return nullptr;
    // A single lane stays a scalar, as in toLLVMType; a one-element vector would be a different
    // LLVM type and would not match the signature.
    if (lanes.size() == 1)
      return lanes.front();
    return llvm::ConstantVector::get(lanes);
  }

  // The inverse of toLLVMLane. The code decides how the signless LLVM value is widened and which
  // format a float must have.
  std::optional<SIMDElementValue> fromLLVMLane(llvm::Constant *constant, uint8_t code) {
    if (auto *integer = dyn_cast<llvm::ConstantInt>(constant)) {
      if (code == DTypeCodes::Bool)
        return SIMDElementValue::fromInt8(!integer->isZero(), code);
      // Back to 64-bit storage. At a 32-bit index width, 0xFFFFFFFF becomes -1 for index and
      // 4294967295 for uindex.
      if (code == DTypeCodes::Index || code == DTypeCodes::UIndex)
        return SIMDElementValue(code == DTypeCodes::Index
                                    ? integer->getValue().sextOrTrunc(64)
                                    : integer->getValue().zextOrTrunc(64),
                                code);
      if (!isIntegerDType(DType(code)))
        return std::nullopt;
      return SIMDElementValue(
          integer->getValue().zextOrTrunc(unsigned(getDTypeBitWidth(DType(code)))), code);
    }
    if (auto *floating = dyn_cast<llvm::ConstantFP>(constant)) {
      const llvm::fltSemantics *semantics = getDTypeFloatSemantics(DType(code));
      // LLVM keeps one semantics object per float format, so comparing addresses compares formats.
      // A double is never stored in an F32 lane, or the reverse.
      if (!semantics || &floating->getValueAPF().getSemantics() != semantics)
        return std::nullopt;
      return SIMDElementValue::fromAPFloat(floating->getValueAPF(), code);
    }
    // Poison, undef and constant expressions end here, since they hold no definite number.
    return std::nullopt;
  }

  // Returns a null attribute when the constant does not fit the type. LLVM has several
  // representations for a constant vector, and each one needs its own way of reading the lanes.
  TypedAttr fromLLVMConstant(llvm::Constant *constant, Type type) {
    if (isa<IntegerType, IndexType>(type)) {
      auto *integer = dyn_cast<llvm::ConstantInt>(constant);
      if (!integer)
        return {};
      // MLIR stores index attributes at 64 bits, so a result of narrower index width is
      // sign-extended: 0x80000000 from a 32-bit target becomes -2147483648.
      unsigned width = isa<IndexType>(type) ? 64 : type.getIntOrFloatBitWidth();
      return IntegerAttr::get(type, integer->getValue().sextOrTrunc(width));
    }
    auto simd = dyn_cast<SIMDType>(type);
    std::optional<uint8_t> code = simd ? simd.getConstantDType() : std::nullopt;
    std::optional<int64_t> size = simd ? simd.getConstantSize() : std::nullopt;
    if (!code || !size)
      return {};
    // An all-zero vector is one object without an operand per lane, so it has to be caught before
    // the lane loops.
    if (isa<llvm::ConstantAggregateZero>(constant))
      return SIMDAttr::getZero(simd);
    SmallVector<SIMDElementValue> lanes;
    // This form holds a separate constant for each lane, as with i1 lanes; the next one packs
    // plain integers and floats into a data array.
    if (auto *vector = dyn_cast<llvm::ConstantVector>(constant)) {
      for (unsigned i = 0, e = vector->getNumOperands(); i != e; ++i) {
        std::optional<SIMDElementValue> lane = fromLLVMLane(vector->getOperand(i), *code);
        if (!lane)
          return {};
        lanes.push_back(*lane);
      }
    } else if (auto *data = dyn_cast<llvm::ConstantDataSequential>(constant)) {
      for (unsigned i = 0, e = data->getNumElements(); i != e; ++i) {
        std::optional<SIMDElementValue> lane =
            fromLLVMLane(data->getElementAsConstant(i), *code);
        if (!lane)
          return {};
        lanes.push_back(*lane);
      }
    } else if (std::optional<SIMDElementValue> lane = fromLLVMLane(constant, *code)) {
      // A scalar stands for a SIMD value of one lane; the count check below rejects it for a wider
      // type.
      lanes.push_back(*lane);
    } else {
      return {};
    }
    if (int64_t(lanes.size()) != *size)
      return {};
    return SIMDAttr::get(type.getContext(), lanes, simd);
  }

private:
  // Borrowed: the context must outlive the mapper and every constant made through it.
  llvm::LLVMContext &llvmContext;
  std::optional<unsigned> indexWidth;
};
} // namespace

// Turns stream-only printing into text for a message. The returned temporary lives until the
// enclosing fail call is done, which matters because a Twine only refers to its pieces.
static std::string printed(llvm::function_ref<void(llvm::raw_ostream &)> print) {
  std::string text;
  llvm::raw_string_ostream os(text);
  print(os);
  return text;
}

::V::InterpretResult V::ZADO::POP::interpretLLVMIntrinsic(
    Operation *op, TypedAttr intrin, ArrayRef<Attribute> operands, Type resultType,
    ::V::InterpreterBase &interpreter) {
  auto fail = [&](const llvm::Twine &message) {
    return ::V::InterpretResult::failure(op->getLoc(), ::V::ErrorOrSuccess(message));
  };
  auto nameAttr = dyn_cast_or_null<StringAttr>(intrin);
  if (!nameAttr)
    return interpretFailure(op, "unknown intrinsic opcode");
  StringRef name = nameAttr.getValue();
  // Handled ahead of the folder because it works on interpreter memory and yields no constant.
  // Only the first operand is unpacked, so all three values must arrive in it.
  if (name == "llvm.memcpy") {
    SmallVector<Attribute, 6> pack =
        flattenPackArguments(operands.empty() ? ArrayRef<Attribute>() : operands.take_front());
    if (pack.size() != 3)
      return interpretFailure(
          op, "interpreting llvm.memcpy takes pack of 3: dst addr, src addr, count");
    return interpretMemcpy(op, pack[0], pack[1], pack[2], interpreter);
  }
  // An overloaded intrinsic is found with or without a type suffix. The suffix is not used
  // further: the overload is derived below from the argument and result types.
  llvm::Intrinsic::ID id = llvm::Intrinsic::lookupIntrinsicID(name);
  if (id == llvm::Intrinsic::not_intrinsic)
    return fail("could not find LLVM intrinsic: '" + name + "'");
  // A branch hint is its first operand, which LLVM's folder does not fold.
  if (id == llvm::Intrinsic::expect ||
      id == llvm::Intrinsic::expect_with_probability) {
    SmallVector<Attribute, 6> values = flattenPackArguments(operands);
    auto value = values.empty() ? TypedAttr()
                                : dyn_cast_or_null<TypedAttr>(values.front());
    // The attribute is passed through unconverted, so its type must already be the result type.
    if (!value || value.getType() != resultType)
      return fail("LLVM intrinsic has unknown operand: " + name);
    interpreter.setResults({value});
    return ::V::InterpretResult::success();
  }

  // Declared before the mapper and the arguments, so it is destroyed after them. The folded
  // constant belongs to this context too and must become an attribute before the function returns.
  llvm::LLVMContext llvmContext;
  ConstantMapper mapper(llvmContext, interpreter.getTarget());
  SmallVector<llvm::Constant *, 6> arguments;
  // Packs are flattened so that each element becomes one argument of the intrinsic.
  for (Attribute operand : flattenPackArguments(operands)) {
    auto typed = dyn_cast_or_null<TypedAttr>(operand);
    if (!typed)
      return fail("LLVM intrinsic call has unknown operand: " +
                  printed([&](llvm::raw_ostream &os) { os << operand; }));
    llvm::Constant *constant = mapper.toLLVMConstant(typed);
    if (!constant)
      return fail("LLVM intrinsic operand has unknown value: " +
                  printed([&](llvm::raw_ostream &os) { os << typed; }));
    arguments.push_back(constant);
  }
  if (op->getNumResults() == 0)
    return fail("cannot constant fold zero-result LLVM intrinsic: " + name);
  if (op->getNumResults() > 1)
    return fail("LLVM intrinsic operand has multiple results: " + name);
  llvm::Type *llvmResult = mapper.toLLVMType(resultType);
  if (!llvmResult)
    return fail("LLVM intrinsic has unknown result type: " +
                printed([&](llvm::raw_ostream &os) { os << resultType; }));

  // Two-operand intrinsics are tried first without building any IR. A null answer is no failure
  // yet; it leads to the general path, which goes through a call instruction.
  llvm::Constant *folded = nullptr;
  if (arguments.size() == 2)
    folded = llvm::ConstantFoldBinaryIntrinsic(id, arguments[0], arguments[1],
                                               llvmResult, nullptr);
  if (!folded) {
    llvm::Module module("folding", llvmContext);
    SmallVector<llvm::Type *, 6> argumentTypes;
    for (llvm::Constant *argument : arguments)
      argumentTypes.push_back(argument->getType());
    llvm::FunctionType *type = llvm::FunctionType::get(llvmResult, argumentTypes, false);
    llvm::Function *declaration;
    if (llvm::Intrinsic::isOverloaded(id)) {
      SmallVector<llvm::Type *, 4> overloads;
      // Matches the function type against the intrinsic's definition and collects the types that
      // vary. For llvm.ctlz with arguments i32 and i1 and result i32, the only overload type is
      // i32.
      if (!llvm::Intrinsic::getIntrinsicSignature(id, type, overloads))
        return fail("could not find overloaded declaration of LLVM intrinsic: " + name);
      declaration = llvm::Intrinsic::getOrInsertDeclaration(&module, id, overloads);
    } else {
      declaration = llvm::Intrinsic::getOrInsertDeclaration(&module, id);
    }
    // Function types are unique within a context, so comparing pointers is enough. This stops
    // wrong argument types or a wrong count on a non-overloaded intrinsic before CreateCall, which
    // requires them to match.
    if (declaration->getFunctionType() != type)
      return fail("could not find overloaded declaration of LLVM intrinsic: " + name);
    // A call in a scratch function, so that the folder sees a well-formed
    // instruction.
    llvm::Function *scratch = llvm::Function::Create(
        llvm::FunctionType::get(llvm::Type::getVoidTy(llvmContext), false),
        llvm::GlobalValue::InternalLinkage, "scratch", module);
    llvm::IRBuilder<> builder(llvm::BasicBlock::Create(llvmContext, "entry", scratch));
    SmallVector<llvm::Value *, 6> values(arguments.begin(), arguments.end());
    llvm::CallInst *call = builder.CreateCall(declaration, values);
    // The first test asks only whether the folder knows this intrinsic; folding may still give
    // null for these particular arguments.
    if (llvm::canConstantFoldCallTo(call, declaration))
      folded = llvm::ConstantFoldCall(call, declaration, arguments);
    if (!folded)
      return fail("LLVM could not constant fold intrinsic: " + name);
  }
  // The module is gone by now, but the folded constant is owned by the context and remains valid.
  TypedAttr result = mapper.fromLLVMConstant(folded, resultType);
  if (!result)
    return fail("could not convert result of intrinsic: " +
                printed([&](llvm::raw_ostream &os) { folded->print(os); }));
  if (result.getType() != resultType)
    return fail("result type mismatch: " +
                printed([&](llvm::raw_ostream &os) {
                  os << result.getType() << " != " << resultType;
                }));
  // Reached only after every check has passed, so a failed fold leaves no result set.
  interpreter.setResults({result});
  return ::V::InterpretResult::success();
}
