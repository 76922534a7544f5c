//===- Canonicalizer.cpp - The zado canonicaliser --------------------------===//
//
// The compiler's own canonicalisation: every canonicalisation pattern that
// the loaded dialects and registered operations declare, plus patterns that
// need several dialects at once (small hlcf.if constructs become pop.select,
// an hlcf.if condition is known inside its branches, comparisons that pass
// between pop SIMD values and builtin index values become index.cmp). Unlike
// MLIR's `canonicalize` it has no options, seeds the worklist bottom-up,
// never simplifies the region tree and never fails.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoDialect.h"
#include "ZADO/dialects/hlcf/HLCFOps.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/VDialect.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/transforms/Passes.h"

#include "mlir/Dialect/Index/IR/IndexDialect.h"
#include "mlir/Dialect/Index/IR/IndexOps.h"
#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/UB/IR/UBOps.h"
#include "mlir/IR/Dominance.h"
#include "mlir/IR/Matchers.h"
#include "mlir/IR/PatternMatch.h"
#include "mlir/Interfaces/SideEffectInterfaces.h"
#include "mlir/Rewrite/FrozenRewritePatternSet.h"
#include "mlir/Transforms/GreedyPatternRewriteDriver.h"

namespace V::ZADO {
#define GEN_PASS_DEF_CANONICALIZER
#include "ZADO/transforms/TransformsPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace HLCF = V::HLCF;

namespace {

//===----------------------------------------------------------------------===//
// hlcf.if to pop.select
//===----------------------------------------------------------------------===//

HLCF::YieldOp getYield(Block &block) {
  return llvm::dyn_cast<HLCF::YieldOp>(block.back());
}

/// Both branches only yield: one select per result.
struct EmptyIfToSelect : public OpRewritePattern<HLCF::IfOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    Block *thenBlock = op.thenBlock(), *elseBlock = op.elseBlock();
    HLCF::YieldOp thenYield = getYield(*thenBlock),
                  elseYield = getYield(*elseBlock);
    if (!llvm::hasSingleElement(*thenBlock) ||
        !llvm::hasSingleElement(*elseBlock) || !thenYield || !elseYield)
      return rewriter.notifyMatchFailure(op.getLoc(),
                                         "bodies aren't empty with 'yield'");
    SmallVector<Value> selects;
    for (unsigned i = 0, e = op.getNumResults(); i < e; ++i)
      selects.push_back(POP::SelectOp::create(
          rewriter, op.getLoc(), op.getCondition(), thenYield.getOperand(i),
          elseYield.getOperand(i)));
    rewriter.replaceOp(op, selects);
    return success();
  }
};

/// The operation of a branch that may move before the if: pure, one result,
/// yielded. Reading a variant's payload is pure but only valid on the branch
/// that checked the variant's tag.
bool isSingleResultPureBranchOp(Operation *op, HLCF::YieldOp yield) {
  return isPure(op) && op->getNumResults() == 1 &&
         yield.getNumOperands() > 0 && yield.getOperand(0) == op->getResult(0) &&
         !llvm::isa<VariantGetOp>(op);
}

/// One result, each branch at most one pure operation computing it.
struct IfToSelect : public OpRewritePattern<HLCF::IfOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    if (op.getNumResults() != 1)
      return failure();
    Block *blocks[2] = {op.thenBlock(), op.elseBlock()};
    HLCF::YieldOp yields[2] = {getYield(*blocks[0]), getYield(*blocks[1])};
    if (!yields[0] || !yields[1])
      return failure();
    Operation *branchOps[2] = {nullptr, nullptr};
    for (unsigned i = 0; i < 2; ++i) {
      if (blocks[i]->getOperations().size() > 2)
        return failure();
      Operation *first = &blocks[i]->front();
      if (first == yields[i].getOperation())
        continue;
      if (!isSingleResultPureBranchOp(first, yields[i]))
        return failure();
      branchOps[i] = first;
    }
    Value values[2];
    for (unsigned i = 0; i < 2; ++i) {
      if (branchOps[i]) {
        rewriter.moveOpBefore(branchOps[i], op);
        values[i] = branchOps[i]->getResult(0);
      } else {
        values[i] = yields[i].getOperand(0);
      }
    }
    rewriter.replaceOpWithNewOp<POP::SelectOp>(op, op.getCondition(),
                                               values[0], values[1]);
    return success();
  }
};

/// Results whose yielded values exist before the if are read from them
/// directly (through a select when both branches yield).
struct IfYieldSelect : public OpRewritePattern<HLCF::IfOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    HLCF::YieldOp thenYield = getYield(*op.thenBlock()),
                  elseYield = getYield(*op.elseBlock());
    if (!thenYield && !elseYield)
      return failure();
    DominanceInfo dominance;
    auto isAvailable = [&](Value value) {
      if (llvm::isa<BlockArgument>(value))
        return true;
      Operation *def = value.getDefiningOp();
      return def->isProperAncestor(op) || dominance.properlyDominates(def, op);
    };
    // Only results that are used count: redirecting the uses of an unused
    // result changes nothing, and reporting it as a rewrite would keep the
    // driver iterating on an unchanged if.
    bool changed = false;
    unsigned numResults = op.getNumResults();
    if (thenYield && elseYield) {
      unsigned n = std::min({numResults, thenYield.getNumOperands(),
                             elseYield.getNumOperands()});
      for (unsigned j = 0; j < n; ++j) {
        Value thenValue = thenYield.getOperand(j),
              elseValue = elseYield.getOperand(j);
        if (op.getResult(j).use_empty() || !isAvailable(thenValue) ||
            !isAvailable(elseValue))
          continue;
        Value select = POP::SelectOp::create(rewriter, op.getLoc(),
                                             op.getCondition(), thenValue,
                                             elseValue);
        rewriter.replaceAllUsesWith(op.getResult(j), select);
        changed = true;
      }
      return success(changed);
    }
    HLCF::YieldOp yield = thenYield ? thenYield : elseYield;
    unsigned n = std::min(numResults, yield.getNumOperands());
    for (unsigned j = 0; j < n; ++j) {
      Value value = yield.getOperand(j);
      if (op.getResult(j).use_empty() || !isAvailable(value))
        continue;
      rewriter.replaceAllUsesWith(op.getResult(j), value);
      changed = true;
    }
    return success(changed);
  }
};

/// Inside the branches the condition is known: true in the then region,
/// false in the else region.
constexpr unsigned kMaxScannedConditionUses = 32;

struct ConditionPropagation : public OpRewritePattern<HLCF::IfOp> {
  ConditionPropagation(MLIRContext *context)
      : OpRewritePattern(context, /*benefit=*/9) {}
  LogicalResult matchAndRewrite(HLCF::IfOp op,
                                PatternRewriter &rewriter) const override {
    Value condition = op.getCondition();
    Region &thenRegion = op.getThenRegion(), &elseRegion = op.getElseRegion();
    Value constants[2];
    auto getConstant = [&](unsigned value) {
      if (!constants[value])
        constants[value] = ParamConstantOp::create(
            rewriter, op.getLoc(),
            SIMDAttr::getScalar(rewriter.getContext(), value));
      return constants[value];
    };
    bool changed = false;
    // Set directly: the users need not be revisited for this.
    auto setInside = [&](OpOperand &use) {
      Region *region = use.getOwner()->getParentRegion();
      if (thenRegion.isAncestor(region))
        use.set(getConstant(1));
      else if (elseRegion.isAncestor(region))
        use.set(getConstant(0));
      else
        return;
      changed = true;
    };
    // A condition shared by many `if`s (a flag argument) would make every
    // visit scan all of its uses, quadratic in the function; then the
    // operands inside this `if` are fewer to look at.
    if (condition.hasNUsesOrMore(kMaxScannedConditionUses)) {
      for (Region *region : {&thenRegion, &elseRegion})
        region->walk([&](Operation *inner) {
          for (OpOperand &operand : inner->getOpOperands())
            if (operand.get() == condition)
              setInside(operand);
        });
      return success(changed);
    }
    for (OpOperand &use : llvm::make_early_inc_range(condition.getUses()))
      setInside(use);
    return success(changed);
  }
};

//===----------------------------------------------------------------------===//
// Comparisons between SIMD and index values
//===----------------------------------------------------------------------===//

std::optional<uint8_t> getConstantDType(Type type) {
  if (auto simd = llvm::dyn_cast<SIMDType>(type))
    return simd.getConstantDType();
  return std::nullopt;
}

SIMDAttr matchSIMDConstant(Value value) {
  Attribute attr;
  if (!matchPattern(value, m_Constant(&attr)))
    return {};
  return llvm::dyn_cast<SIMDAttr>(attr);
}

/// The first lane of a SIMD constant as a 64-bit integer, sign-extended for
/// signed integer lanes.
int64_t getFirstLane(SIMDAttr attr) {
  const SIMDElementValue &lane = attr.getElements().front();
  if (isSignedIntegerDType(V::DType{lane.kind}))
    return lane.payload.sextOrTrunc(64).getSExtValue();
  return lane.payload.zextOrTrunc(64).getZExtValue();
}

/// A bool result of comparing an index cast to SIMD with a constant is the
/// comparison of the index itself.
struct IndexifyComparison : public OpRewritePattern<POP::CastToBuiltinOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(POP::CastToBuiltinOp op,
                                PatternRewriter &rewriter) const override {
    Location loc = op.getLoc();
    if (getConstantDType(op.getInput().getType()) != V::DType::Bool)
      return rewriter.notifyMatchFailure(loc, "not bool dtype");
    auto cmp = op.getInput().getDefiningOp<POP::CmpOp>();
    if (!cmp || !cmp->hasOneUse())
      return rewriter.notifyMatchFailure(loc,
                                         "input isn't single-use comparison");
    auto cast = cmp.getLhs().getDefiningOp<POP::CastFromBuiltinOp>();
    if (!cast || !cast->hasOneUse())
      return rewriter.notifyMatchFailure(loc, "LHS isn't single-use cast");
    std::optional<uint8_t> dtype = getConstantDType(cast.getType());
    if (dtype != V::DType::Index && dtype != V::DType::UIndex)
      return rewriter.notifyMatchFailure(loc,
                                         "LHS isn't index or uindex dtype");
    SIMDAttr rhs = matchSIMDConstant(cmp.getRhs());
    if (!rhs || rhs.getElements().empty())
      return rewriter.notifyMatchFailure(loc, "RHS isn't constant");

    bool isSigned = dtype == V::DType::Index;
    using IP = index::IndexCmpPredicate;
    IP predicate;
    switch (cmp.getPred()) {
    case CmpPredicate::eq: predicate = IP::EQ; break;
    case CmpPredicate::ne: predicate = IP::NE; break;
    case CmpPredicate::lt: predicate = isSigned ? IP::SLT : IP::ULT; break;
    case CmpPredicate::gt: predicate = isSigned ? IP::SGT : IP::UGT; break;
    case CmpPredicate::le: predicate = isSigned ? IP::SLE : IP::ULE; break;
    case CmpPredicate::ge: predicate = isSigned ? IP::SGE : IP::UGE; break;
    }
    Value constant = index::ConstantOp::create(rewriter, loc, getFirstLane(rhs));
    Value replacement = index::CmpOp::create(rewriter, loc, predicate,
                                             cast.getInput(), constant);
    rewriter.replaceOp(op, replacement);
    rewriter.eraseOp(cmp);
    rewriter.eraseOp(cast);
    return success();
  }
};

index::IndexCmpPredicate negate(index::IndexCmpPredicate predicate) {
  using IP = index::IndexCmpPredicate;
  switch (predicate) {
  case IP::EQ: return IP::NE;
  case IP::NE: return IP::EQ;
  case IP::SLT: return IP::SGE;
  case IP::SLE: return IP::SGT;
  case IP::SGT: return IP::SLE;
  case IP::SGE: return IP::SLT;
  case IP::ULT: return IP::UGE;
  case IP::ULE: return IP::UGT;
  case IP::UGT: return IP::ULE;
  case IP::UGE: return IP::ULT;
  }
  llvm_unreachable("unknown index comparison predicate");
}

/// not(cast(index.cmp p a b)) is index.cmp (not p) a b.
struct InvertComparison : public OpRewritePattern<POP::CastToBuiltinOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(POP::CastToBuiltinOp op,
                                PatternRewriter &rewriter) const override {
    if (getConstantDType(op.getInput().getType()) != V::DType::Bool)
      return rewriter.notifyMatchFailure(op.getLoc(), "not bool dtype");
    auto xorOp = op.getInput().getDefiningOp<POP::SIMDXOrOp>();
    if (!xorOp)
      return rewriter.notifyMatchFailure(op.getLoc(), "parent isn't xor");
    SIMDAttr rhs = matchSIMDConstant(xorOp.getRhs());
    if (!rhs || rhs.getElements().empty() || getFirstLane(rhs) != 1)
      return rewriter.notifyMatchFailure(xorOp.getLoc(), "not xor with true");
    auto cast = xorOp.getLhs().getDefiningOp<POP::CastFromBuiltinOp>();
    if (!cast)
      return rewriter.notifyMatchFailure(xorOp.getLoc(),
                                         "lhs parent isn't cast");
    auto cmp = cast.getInput().getDefiningOp<index::CmpOp>();
    if (!cmp)
      return rewriter.notifyMatchFailure(cast.getLoc(), "parent isn't cmp");
    rewriter.replaceOpWithNewOp<index::CmpOp>(op, negate(cmp.getPred()),
                                              cmp.getLhs(), cmp.getRhs());
    return success();
  }
};

/// The integer attribute of a constant-like operation defining \p value.
IntegerAttr matchIntegerConstant(Value value) {
  Operation *def = value.getDefiningOp();
  if (!def || !def->hasTrait<OpTrait::ConstantLike>())
    return {};
  SmallVector<OpFoldResult, 1> folded;
  if (failed(def->fold({}, folded)) || folded.empty())
    return {};
  return llvm::dyn_cast_if_present<IntegerAttr>(
      llvm::dyn_cast_if_present<Attribute>(folded.front()));
}

/// select(c, t, 0) sgt 0 is c when c already implies t > 0: c is i < x or
/// x > i with t = x - i (or c is 0 < t, t > 0). The shape of a clamped
/// distance tested for being positive, `(x - i if i < x else 0) > 0`. The
/// select takes its condition as a SIMD bool, so c is the index comparison
/// cast to one.
struct SimplifyCompareSelect : public OpRewritePattern<index::CmpOp> {
  using OpRewritePattern::OpRewritePattern;
  LogicalResult matchAndRewrite(index::CmpOp op,
                                PatternRewriter &rewriter) const override {
    using IP = index::IndexCmpPredicate;
    Location loc = op.getLoc();
    if (op.getPred() != IP::SGT)
      return rewriter.notifyMatchFailure(loc, "predicate is not `sgt`");
    IntegerAttr zero = matchIntegerConstant(op.getRhs());
    if (!zero || !zero.getValue().isZero())
      return rewriter.notifyMatchFailure(loc, "RHS is not zero");
    auto select = op.getLhs().getDefiningOp<POP::SelectOp>();
    if (!select)
      return rewriter.notifyMatchFailure(loc, "LHS is not a select");
    auto cast = select.getCondition().getDefiningOp<POP::CastFromBuiltinOp>();
    auto condition =
        cast ? cast.getInput().getDefiningOp<index::CmpOp>() : index::CmpOp();
    if (!condition)
      return rewriter.notifyMatchFailure(
          loc, "select condition is not a comparison.");
    Value t = select.getTrueValue(), f = select.getFalseValue();
    auto sub = t.getDefiningOp<index::SubOp>();
    IntegerAttr falseZero = matchIntegerConstant(f);
    if (!falseZero || !falseZero.getValue().isZero())
      return rewriter.notifyMatchFailure(loc,
                                         "Select's false value is not zero");
    Value a = condition.getLhs(), b = condition.getRhs();
    bool qualifies;
    if (condition.getPred() == IP::SLT)
      qualifies = (a == f && b == t) ||
                  (sub && sub.getLhs() == b && sub.getRhs() == a);
    else if (condition.getPred() == IP::SGT)
      qualifies = (a == t && b == f) ||
                  (sub && sub.getLhs() == a && sub.getRhs() == b);
    else
      return rewriter.notifyMatchFailure(
          loc, "select condition is not `slt` or `sgt` comparison");
    if (!qualifies)
      return rewriter.notifyMatchFailure(loc,
                                         "select true value is not `x - i`");
    if (falseZero != zero)
      return rewriter.notifyMatchFailure(loc,
                                         "select false value is not zero");
    rewriter.replaceOp(op, condition.getResult());
    return success();
  }
};

//===----------------------------------------------------------------------===//
// Chains of constant steps
//===----------------------------------------------------------------------===//

/// Whether \p value is an index constant, which the index operations fold.
bool isIntegerConstant(Value value) {
  Attribute constant;
  auto integer = matchPattern(value, m_Constant(&constant))
                     ? llvm::dyn_cast<IntegerAttr>(constant)
                     : IntegerAttr();
  return integer && llvm::isa<IndexType>(integer.getType());
}

/// The store a load would be forwarded from when the driver reaches it: the
/// driver folds before it rewrites, and a load it folds is not forwarded.
POP::StoreOp getStoreForwardedTo(POP::LoadOp load) {
  POP::StoreOp store = POP::getForwardingStore(load);
  SmallVector<OpFoldResult, 1> folded;
  if (!store || succeeded(load->fold(folded)))
    return {};
  return store;
}

/// `x op c1 op c2` is reassociated into `x op (c1 op c2)` one step at a
/// time, and in a chain such as `x = x + 1` repeated each step is the
/// operand of the next. The driver visits the chain from its end, so every
/// step there is reassociated down the whole chain, one new operation per
/// link: quadratic in the length of the chain. This makes the same rewrites
/// from the top of the chain, each link once, in one application. On a
/// variable kept in memory the links are loads right after the store of the
/// step before, or of a copy of it; they are forwarded here, as the driver
/// would forward them later and then reassociate everything below them
/// again.
///
/// Only for the operations whose reassociation always folds the constants.
/// It stands in for the operation's own canonicalization, which it falls
/// back to.
template <typename BinaryOp>
struct ReassociateChain : public OpRewritePattern<BinaryOp> {
  using OpRewritePattern<BinaryOp>::OpRewritePattern;
  LogicalResult matchAndRewrite(BinaryOp op,
                                PatternRewriter &rewriter) const override {
    // Most steps are not chained: asked first, as it is cheaper.
    if (!op.getLhs().template getDefiningOp<BinaryOp>() ||
        !isIntegerConstant(op.getRhs()))
      return BinaryOp::canonicalize(op, rewriter);
    // From `op` down, each link reads the next one, directly or through a
    // load. A link the driver folds into its operand (`x * 1`) is passed
    // through by the reassociation below it, and itself folded.
    SmallVector<BinaryOp> links{op};
    SmallVector<bool> folds{false};
    SmallVector<std::pair<POP::LoadOp, Value>> loads;
    Value root = op.getLhs();
    while (true) {
      POP::LoadOp load;
      Value source = root;
      SmallVector<std::pair<POP::LoadOp, Value>, 2> forwarded;
      // The first link is direct, as for the reassociation itself: a load
      // right under `op` is forwarded first and brings `op` back.
      if (root != op.getLhs())
        if ((load = root.getDefiningOp<POP::LoadOp>())) {
          POP::StoreOp store = getStoreForwardedTo(load);
          if (!store)
            break;
          source = store.getValue();
          forwarded.emplace_back(load, source);
          // A copy (`x = x`) stores what a load read, and that load is
          // forwarded in turn.
          while (auto copied = source.getDefiningOp<POP::LoadOp>()) {
            POP::StoreOp copy = getStoreForwardedTo(copied);
            if (!copy)
              break;
            source = copy.getValue();
            forwarded.emplace_back(copied, source);
          }
        }
      auto next = source.template getDefiningOp<BinaryOp>();
      if (!next || !isIntegerConstant(next.getRhs()))
        break;
      // The driver folds before it reassociates; a link it folds into
      // anything but its operand ends the chain. Behind a load the chain
      // starts at the load, as at a load of any other value: the driver
      // folds the link on its own and forwards the load afterwards (`var x =
      // Int(3) + 1` before steps on x). Right under a link it folds with the
      // links above into constants, one step at a time.
      SmallVector<OpFoldResult, 1> folded;
      bool isFolded = succeeded(next->fold(folded));
      if (isFolded &&
          (folded.size() != 1 ||
           llvm::dyn_cast_if_present<Value>(folded.front()) != next.getLhs())) {
        if (load)
          break;
        return reassociateOp(op, rewriter);
      }
      links.push_back(next);
      folds.push_back(isFolded);
      loads.append(forwarded);
      root = next.getLhs();
    }
    if (links.size() < 2)
      return BinaryOp::canonicalize(op, rewriter);
    if (matchPattern(root, m_Constant()))
      return reassociateOp(op, rewriter);
    for (auto [load, stored] : loads)
      rewriter.replaceOp(load, stored);
    Value constant = links.back().getRhs();
    if (folds.back())
      rewriter.replaceOp(links.back(), root);
    for (auto [link, isFolded] :
         llvm::reverse(llvm::zip_equal(llvm::drop_end(links),
                                       llvm::drop_end(folds)))) {
      if (isFolded) {
        rewriter.replaceOp(link, link.getLhs());
        continue;
      }
      rewriter.setInsertionPoint(link);
      Value combined = combineConstants(rewriter, link->getLoc(), constant,
                                        link.getRhs());
      rewriter.replaceOpWithNewOp<BinaryOp>(link, root, combined);
      constant = combined;
    }
    return success();
  }

  /// A chain that the driver folds into constants, link by link: only `op`
  /// is rewritten, into the step the reassociation one step at a time would
  /// take it to, short of a combined constant that would make it fold.
  LogicalResult reassociateOp(BinaryOp op, PatternRewriter &rewriter) const {
    APInt total = getIntegerConstant(op.getRhs());
    Value lhs = op.getLhs();
    bool changed = false;
    while (auto next = lhs.template getDefiningOp<BinaryOp>()) {
      if (!isIntegerConstant(next.getRhs()))
        break;
      APInt combined = combine(total, getIntegerConstant(next.getRhs()));
      if (isTrivial(combined))
        break;
      total = combined;
      lhs = next.getLhs();
      changed = true;
    }
    if (!changed)
      return BinaryOp::canonicalize(op, rewriter);
    Value constant =
        index::ConstantOp::create(rewriter, op.getLoc(), total.getSExtValue());
    rewriter.replaceOpWithNewOp<BinaryOp>(op, lhs, constant);
    return success();
  }

  /// The step of \p lhs by \p rhs, two index constants, as the builder's
  /// createOrFold makes it: a new constant of the combined value at \p loc,
  /// as the dialect materialises the fold. That costs a step built, folded
  /// and erased for each link; an add or a multiplication neither of whose
  /// constants is one the step folds with can only fold into the combined
  /// constant, which is made directly. Any other case keeps createOrFold,
  /// whose fold may give an operand instead.
  static Value combineConstants(PatternRewriter &rewriter, Location loc,
                                Value lhs, Value rhs) {
    if constexpr (std::is_same_v<BinaryOp, index::AddOp> ||
                  std::is_same_v<BinaryOp, index::MulOp>) {
      APInt lhsValue = getIntegerConstant(lhs), rhsValue = getIntegerConstant(rhs);
      if (lhs != rhs && !isTrivial(lhsValue) && !isTrivial(rhsValue)) {
        auto value = IntegerAttr::get(rewriter.getIndexType(),
                                      combine(lhsValue, rhsValue));
        return index::ConstantOp::create(rewriter, loc, value);
      }
    }
    return rewriter.createOrFold<BinaryOp>(loc, lhs, rhs);
  }

  static APInt getIntegerConstant(Value value) {
    Attribute constant;
    (void)matchPattern(value, m_Constant(&constant));
    return llvm::cast<IntegerAttr>(constant).getValue();
  }

  static APInt combine(const APInt &lhs, const APInt &rhs) {
    if constexpr (std::is_same_v<BinaryOp, index::AddOp>)
      return lhs + rhs;
    else if constexpr (std::is_same_v<BinaryOp, index::MulOp>)
      return lhs * rhs;
    else if constexpr (std::is_same_v<BinaryOp, index::AndOp>)
      return lhs & rhs;
    else if constexpr (std::is_same_v<BinaryOp, index::OrOp>)
      return lhs | rhs;
    else
      return lhs ^ rhs;
  }

  /// A constant the step folds with: its identity or its absorbing element.
  static bool isTrivial(const APInt &value) {
    if constexpr (std::is_same_v<BinaryOp, index::MulOp>)
      return value.isZero() || value.isOne();
    else if constexpr (std::is_same_v<BinaryOp, index::AndOp> ||
                       std::is_same_v<BinaryOp, index::OrOp>)
      return value.isZero() || value.isAllOnes();
    else
      return value.isZero();
  }
};

//===----------------------------------------------------------------------===//
// Patterns in the driver's order
//===----------------------------------------------------------------------===//

/// Every pattern, each operation's tried in the order the driver's pattern
/// applicator tries them: highest benefit first, alike benefits in the
/// order they were added. The driver sets up an applicator for every run,
/// which copies the list of each operation that has patterns and sorts
/// those of several; one pattern that matches any operation and finds the
/// operation's list itself leaves the applicator one list, and the lists
/// are made and sorted here once. Each try starts at the operation, as the
/// applicator starts it.
struct PatternsByOperation : public RewritePattern {
  PatternsByOperation(
      MLIRContext *context,
      DenseMap<OperationName, SmallVector<std::unique_ptr<RewritePattern>>>
          byOperation)
      : RewritePattern(MatchAnyOpTypeTag(), PatternBenefit(1), context),
        byOperation(std::move(byOperation)) {}

  LogicalResult matchAndRewrite(Operation *op,
                                PatternRewriter &rewriter) const override {
    auto found = byOperation.find(op->getName());
    if (found == byOperation.end())
      return failure();
    for (const std::unique_ptr<RewritePattern> &pattern : found->second) {
      rewriter.setInsertionPoint(op);
      if (succeeded(pattern->matchAndRewrite(op, rewriter)))
        return success();
    }
    return failure();
  }

  DenseMap<OperationName, SmallVector<std::unique_ptr<RewritePattern>>>
      byOperation;
};

/// \p patterns as one PatternsByOperation. Only where every pattern is
/// rooted at an operation: one rooted at an interface, a trait or any
/// operation, or a PDL pattern, is ordered among an operation's patterns by
/// the applicator, and the set stays as it is.
RewritePatternSet orderPerOperation(RewritePatternSet patterns) {
  if (patterns.getPDLPatterns().getModule() ||
      llvm::any_of(patterns.getNativePatterns(),
                   [](const std::unique_ptr<RewritePattern> &pattern) {
                     return !pattern->getRootKind();
                   }))
    return patterns;
  DenseMap<OperationName, SmallVector<std::unique_ptr<RewritePattern>>>
      byOperation;
  for (std::unique_ptr<RewritePattern> &pattern : patterns.getNativePatterns())
    // The applicator leaves out a pattern that cannot match.
    if (!pattern->getBenefit().isImpossibleToMatch())
      byOperation[*pattern->getRootKind()].push_back(std::move(pattern));
  for (auto &entry : byOperation)
    std::stable_sort(entry.second.begin(), entry.second.end(),
                     [](const std::unique_ptr<RewritePattern> &lhs,
                        const std::unique_ptr<RewritePattern> &rhs) {
                       return lhs->getBenefit() > rhs->getBenefit();
                     });
  RewritePatternSet ordered(patterns.getContext());
  ordered.add(std::make_unique<PatternsByOperation>(patterns.getContext(),
                                                    std::move(byOperation)));
  return ordered;
}

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct Canonicalizer : public V::ZADO::impl::CanonicalizerBase<Canonicalizer> {
  explicit Canonicalizer(bool declaresDialects = true,
                         CanonicalizerRunHooks hooks = {})
      : declaresDialects(declaresDialects), hooks(std::move(hooks)) {}

  void getDependentDialects(DialectRegistry &registry) const override {
    if (declaresDialects)
      CanonicalizerBase::getDependentDialects(registry);
  }

  LogicalResult initialize(MLIRContext *context) override {
    RewritePatternSet patterns(context);
    for (Dialect *dialect : context->getLoadedDialects())
      dialect->getCanonicalizationPatterns(patterns);
    // The chains take the place of these operations' own canonicalization.
    TypeID chained[] = {TypeID::get<index::AddOp>(), TypeID::get<index::MulOp>(),
                        TypeID::get<index::AndOp>(), TypeID::get<index::OrOp>(),
                        TypeID::get<index::XOrOp>()};
    for (RegisteredOperationName op : context->getRegisteredOperations())
      if (!llvm::is_contained(chained, op.getTypeID()))
        op.getCanonicalizationPatterns(patterns, context);
    patterns.add<EmptyIfToSelect, IfToSelect, IfYieldSelect,
                 IndexifyComparison, InvertComparison, SimplifyCompareSelect,
                 ConditionPropagation>(context);
    patterns.add<ReassociateChain<index::AddOp>, ReassociateChain<index::MulOp>,
                 ReassociateChain<index::AndOp>, ReassociateChain<index::OrOp>,
                 ReassociateChain<index::XOrOp>>(context);
    // Copies of the pass share the frozen set.
    frozen = FrozenRewritePatternSet(orderPerOperation(std::move(patterns)));
    return success();
  }

  void runOnOperation() override {
    GreedyRewriteConfig config;
    config.setUseTopDownTraversal(false)
        .setRegionSimplificationLevel(GreedySimplifyRegionLevel::Disabled)
        .setMaxIterations(10)
        .setMaxNumRewrites(GreedyRewriteConfig::kNoLimit)
        .setStrictness(GreedyRewriteStrictness::AnyOp)
        .enableFolding(true)
        .enableConstantCSE(true);
    Operation *op = getOperation();
    if (hooks.shouldRun && !hooks.shouldRun(op))
      return;
    // Not converging within the iteration limit is accepted.
    bool converged = true;
    for (Region &region : op->getRegions())
      converged &= succeeded(applyPatternsGreedily(region, frozen, config));
    if (hooks.finished)
      hooks.finished(op, converged);
  }

  FrozenRewritePatternSet frozen;
  bool declaresDialects;
  CanonicalizerRunHooks hooks;
};

} // namespace

std::unique_ptr<Pass> V::ZADO::createCanonicalizerPass() {
  return std::make_unique<Canonicalizer>();
}

std::unique_ptr<Pass> V::ZADO::createCanonicalizerPassForLoadedDialects() {
  return std::make_unique<Canonicalizer>(/*declaresDialects=*/false);
}

std::unique_ptr<Pass> V::ZADO::createCanonicalizerPassForLoadedDialects(
    CanonicalizerRunHooks hooks) {
  return std::make_unique<Canonicalizer>(/*declaresDialects=*/false,
                                         std::move(hooks));
}
