//===- LegalizePOPOperations.cpp - pop operations the target can do -------===//
//
// Floats of 8 bits and less (and bf16 on the first Apple GPUs) have no
// arithmetic on any target, and each target converts only between some
// float types in one step. This pass routes casts through intermediate
// types the target converts directly, and computes arithmetic on such types
// in the first supported wider type, casting operands up and results back.
// The direct conversions of each target are a fixed table; a chain is found
// by a depth-first search through it that only ever widens.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/Passes.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/ir/DType.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/StringMap.h"

namespace V::ZADO {
#define GEN_PASS_DEF_LEGALIZEPOPOPERATIONS
#include "ZADO/lowering/LoweringPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

using ConversionRow = llvm::DenseMap<uint8_t, llvm::SetVector<uint8_t>>;

bool isFloatDType(uint8_t code) { return code >= 64 && code <= 127; }

/// The element DType of a SIMD type with a constant one, else 0.
uint8_t getDTypeCode(Type type) {
  auto simd = dyn_cast<SIMDType>(type);
  return simd ? simd.getConstantDType().value_or(DType::Invalid)
              : uint8_t(DType::Invalid);
}

bool isLegalizableArithmeticOp(Operation *op) {
  return isa<POP::NegOp, POP::AddOp, POP::SubOp, POP::MulOp, POP::DivOp,
             POP::RemOp, POP::RazOp, POP::MinOp, POP::FMAOp>(op);
}

struct LegalizePOPOperations
    : public V::ZADO::impl::LegalizePOPOperationsBase<LegalizePOPOperations> {
  void runOnOperation() override {
    target = getEnclosingTargetInfo(getOperation());
    WalkResult result = getOperation()->walk<WalkOrder::PostOrder>(
        [&](Operation *op) { return legalizePOPOperation(op); });
    if (result.wasInterrupted())
      signalPassFailure();
  }

  /// The table is the same for every function and every run: it is built
  /// once, on first use.
  static const llvm::StringMap<ConversionRow> &getConversionTable() {
    static const llvm::StringMap<ConversionRow> table = buildConversionTable();
    return table;
  }

  static llvm::StringMap<ConversionRow> buildConversionTable() {
    llvm::StringMap<ConversionRow> table;
    auto add = [&](StringRef key, uint8_t from,
                   std::initializer_list<uint8_t> to) {
      llvm::SetVector<uint8_t> &entry = table[key][from];
      for (uint8_t code : to)
        entry.insert(code);
    };
    add("nvptx-sm_90", DType::F8E5M2, {DType::F16});
    add("nvptx-sm_90", DType::F8E4M3FN, {DType::F16});
    add("nvptx-sm_90", DType::F32, {DType::F8E5M2, DType::F8E4M3FN});
    for (uint8_t float8 : {DType::F8E5M2, DType::F8E5M2FNUZ, DType::F8E4M3FN,
                           DType::F8E4M3FNUZ})
      add("amdgcn", float8, {DType::F32});
    add("amdgcn", DType::F32,
        {DType::F8E5M2, DType::F8E5M2FNUZ, DType::F8E4M3FN,
         DType::F8E4M3FNUZ});
    for (StringRef key : {"nvptx", "nvptx-sm_90", "amdgcn", "metal", "cpu",
                          "metal-1", "metal-2"}) {
      add(key, DType::F16, {DType::F32, DType::F64});
      add(key, DType::BF16, {DType::F32, DType::F64});
      add(key, DType::F32, {DType::F16, DType::BF16, DType::F64});
      add(key, DType::F64, {DType::F16, DType::BF16, DType::F32});
    }
    return table;
  }

  StringRef getTargetKey() const {
    if (!target)
      return "cpu";
    const llvm::Triple &triple = target.getTriple();
    if (triple.isNVPTX())
      return isNVPTXFloat8Arch(target) ? "nvptx-sm_90" : "nvptx";
    if (triple.isAMDGPU())
      return "amdgcn";
    if (isAppleGPUTriple(triple.str())) {
      StringRef arch = target.getArch();
      auto is = [&](StringRef a, StringRef b) {
        return arch == a || arch.starts_with((a + "-").str()) || arch == b ||
               arch.starts_with((b + "-").str());
      };
      if (is("1", "apple-m1"))
        return "metal-1";
      if (is("2", "apple-m2"))
        return "metal-2";
      return "metal";
    }
    return "cpu";
  }

  const ConversionRow &getRow() const {
    static const ConversionRow empty;
    const llvm::StringMap<ConversionRow> &table = getConversionTable();
    auto it = table.find(getTargetKey());
    return it == table.end() ? empty : it->second;
  }

  bool isUnsupportedType(Type type) const {
    uint8_t code = getDTypeCode(type);
    if (code == DType::Invalid)
      return false;
    if (isFloatDType(code) && getDTypeBitWidth(code) <= 8)
      return true;
    StringRef key = getTargetKey();
    return code == DType::BF16 && (key == "metal-1" || key == "metal-2");
  }

  int64_t getBitWidth(uint8_t code) const {
    if (code == DType::Address || code == DType::Index ||
        code == DType::UIndex)
      return target ? target.getEffectiveIndexBitWidth() : 64;
    return getDTypeBitWidth(code);
  }

  /// The types between \p source and \p dest of a chain of direct casts
  /// that only widen; empty when there is none.
  SmallVector<Type> findConversionPath(Type source, Type dest) const {
    const ConversionRow &row = getRow();
    uint8_t to = getDTypeCode(dest);
    int64_t size = cast<SIMDType>(dest).getConstantSize().value_or(1);
    llvm::SmallDenseSet<uint8_t> visited;
    SmallVector<Type> path;
    std::function<bool(uint8_t)> search = [&](uint8_t code) {
      if (!visited.insert(code).second)
        return false;
      auto entry = row.find(code);
      if (entry == row.end())
        return false;
      int64_t width = std::min(getBitWidth(code), getBitWidth(to));
      for (uint8_t candidate : entry->second) {
        if (getBitWidth(candidate) <= width)
          continue;
        auto next = row.find(candidate);
        if (next == row.end())
          continue;
        if (next->second.contains(to) || search(candidate)) {
          path.push_back(
              SIMDType::getForDType(dest.getContext(), size, candidate));
          return true;
        }
      }
      return false;
    };
    search(getDTypeCode(source));
    std::reverse(path.begin(), path.end());
    return path;
  }

  static std::string name(uint8_t code) {
    return stringifyDTypeKeyword(DType(code), /*sourceForm=*/false);
  }

  WalkResult legalizePOPOperation(Operation *op) {
    if (auto castOp = dyn_cast<POP::CastOp>(op))
      return legalizeCast(castOp);
    return legalizeArithmetic(op);
  }

  WalkResult legalizeCast(POP::CastOp op) {
    Type source = op.getInput().getType(), dest = op.getType();
    if (source == dest)
      return WalkResult::advance();
    uint8_t from = getDTypeCode(source), to = getDTypeCode(dest);
    if (!isUnsupportedType(source) && !isUnsupportedType(dest) &&
        !(isFloatDType(from) && isFloatDType(to) &&
          getBitWidth(from) == getBitWidth(to)))
      return WalkResult::advance();
    // Apple GPUs convert between integers and floats of 16 bits and more
    // themselves.
    if (target && isAppleGPUTriple(target.getTriple().str()) &&
        isFloatDType(from) != isFloatDType(to)) {
      uint8_t floatCode = isFloatDType(from) ? from : to;
      if (getBitWidth(floatCode) >= 9)
        return WalkResult::advance();
    }
    const ConversionRow &row = getRow();
    auto entry = row.find(from);
    if (entry != row.end() && entry->second.contains(to))
      return WalkResult::advance();
    SmallVector<Type> path = findConversionPath(source, dest);
    if (path.empty()) {
      op.emitError("conversion from '")
          << name(from) << "' to '" << name(to) << "' is not implemented";
      return WalkResult::interrupt();
    }
    OpBuilder builder(op);
    Value value = op.getInput();
    path.push_back(dest);
    for (Type type : path)
      value = POP::CastOp::create(builder, op.getLoc(), type, value);
    op.getResult().replaceAllUsesWith(value);
    op.erase();
    return WalkResult::advance();
  }

  WalkResult legalizeArithmetic(Operation *op) {
    // The kind first: nearly every operation of a lowered function is of
    // another, and the types of its operands need not be looked at.
    if (!isLegalizableArithmeticOp(op))
      return WalkResult::advance();
    if (llvm::any_of(op->getOperandTypes(),
                     [&](Type type) { return !isUnsupportedType(type); }))
      return WalkResult::advance();
    Type type = op->getOperand(0).getType();
    if (!llvm::all_equal(op->getOperandTypes())) {
      op->emitError("Cannot legalize operation with different operand types");
      return WalkResult::interrupt();
    }
    if (!llvm::all_equal(op->getResultTypes())) {
      op->emitError("Cannot legalize operation with different result types");
      return WalkResult::interrupt();
    }
    if (op->getNumResults() && op->getResult(0).getType() != type) {
      op->emitError("Cannot legalize non-homogeneous operation ");
      return WalkResult::interrupt();
    }
    SmallVector<Type> path = findConversionPath(type, type);
    if (path.empty()) {
      op->emitError("operation with a type '")
          << name(getDTypeCode(type)) << "' is not implemented";
      return WalkResult::interrupt();
    }
    auto supported = llvm::find_if(
        path, [&](Type step) { return !isUnsupportedType(step); });
    if (supported == path.end()) {
      op->emitError("no supported intermediate type found for '")
          << name(getDTypeCode(type)) << "'";
      return WalkResult::interrupt();
    }
    size_t k = supported - path.begin();

    OpBuilder builder(op);
    Location loc = op->getLoc();
    SmallVector<Value> operands;
    for (Value operand : op->getOperands()) {
      Value value = operand;
      for (Type step : ArrayRef(path).take_front(k + 1))
        value = POP::CastOp::create(builder, loc, step, value);
      operands.push_back(value);
    }
    // The clone keeps the operation's attributes and properties (fast-math
    // flags among them) and computes in the supported type.
    Operation *computed = builder.clone(*op);
    computed->setOperands(operands);
    for (auto [old, result] :
         llvm::zip(op->getResults(), computed->getResults())) {
      result.setType(path[k]);
      Value value = result;
      for (Type step : ArrayRef(path).drop_front(k + 1))
        value = POP::CastOp::create(builder, loc, step, value);
      value = POP::CastOp::create(builder, loc, old.getType(), value);
      old.replaceAllUsesWith(value);
    }
    op->erase();
    return WalkResult::advance();
  }

  TargetInfoAttr target;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createLegalizePOPOperationsPass() {
  return std::make_unique<LegalizePOPOperations>();
}
