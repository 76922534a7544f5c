//===- POPExternalCallLowering.cpp - External C calls to llvm -------------===//
//
// A call of an external C function declares its callee once per module,
// with the C ABI form of its signature, its attributes and its memory
// effects, and calls it. A second call that would need another declaration
// of the same name is an error rather than a silent mismatch.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/lowering/CABI.h"
#include "ZADO/lowering/GlobalPOPPatterns.h"
#include "ZADO/lowering/LLVMLayout.h"
#include "ZADO/lowering/POPLoweringSupport.h"
#include "ZADO/lowering/TypeConverter.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/DialectConversion.h"
#include "llvm/TargetParser/Triple.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

// The ABI plan comes first, because the declaration, its attributes, the call and the unpacking of
// the result all follow from it. The declaration is then found or created through the shared
// symbol table, so later calls of the same name are checked against the first one.
struct ConvertPOPExternalCall : OpConversionPattern<POP::ExternalCallOp> {
  ConvertPOPExternalCall(ZADOToLLVMTypeConverter &converter,
                         SymbolTable &symbols)
      : OpConversionPattern(converter, &converter.getContext()),
        symbols(symbols) {}

  LogicalResult
  matchAndRewrite(POP::ExternalCallOp op, OpAdaptor adaptor,
                  ConversionPatternRewriter &rewriter) const override {
    auto name = llvm::dyn_cast<StringAttr>(op.getFunc());
    if (!name)
      return failure();
    const auto &converter =
        *static_cast<const ZADOToLLVMTypeConverter *>(getTypeConverter());
    TargetInfoAttr target = converter.getTargetInfo();
    MLIRContext *context = getContext();
    Location loc = op.getLoc();

    // The presence of a function type is what marks a call as variadic, and its inputs count the
    // fixed arguments. A call with three arguments and a one-input function type has numFixed 1
    // and two variadic arguments.
    bool isVariadic = op.getFnType().has_value();
    unsigned numFixed = isVariadic ? op.getFnType()->getNumInputs()
                                   : op.getArgs().size();
    Type resultType;
    // A C function typed to give `Never` does not return (`abort`, `exit`):
    // it is declared `void` and `noreturn`, and the call's result, which
    // nothing can observe, is a poison value.
    bool noReturn = op->getNumResults() == 1 &&
                    isa<NeverType>(op->getResult(0).getType());
    // resultType stays null for a call with no result and for one that does not return, which is
    // how the plan and the code below know there is nothing to unpack.
    if (op->getNumResults() == 1 && !noReturn) {
      resultType = converter.convertType(op->getResult(0).getType());
      if (!resultType)
        return failure();
    }
    CABILoweringContext lowering{converter, op};
    TypeRange argTypes = op.getArgs().getTypes();
    CABICallLowering plan =
        computeCABICall(lowering, argTypes, adaptor.getArgs(), resultType, loc,
                        rewriter, numFixed, isVariadic);

    ArrayAttr funcAttrs = op.getFuncAttrsAttr();
    if (noReturn) {
      SmallVector<Attribute> entries;
      if (funcAttrs)
        llvm::append_range(entries, funcAttrs.getValue());
      auto flag = StringAttr::get(context, "noreturn");
      // The flag is added once even if the op already lists it: "nounwind" alone becomes
      // "nounwind", "noreturn", and a list that has both stays as it is.
      if (!llvm::is_contained(entries, flag))
        entries.push_back(flag);
      funcAttrs = ArrayAttr::get(context, entries);
    }
    ArrayAttr passthrough = addTargetPassthrough(context, target, funcAttrs);
    auto memory = llvm::dyn_cast_if_present<LLVM::MemoryEffectsAttr>(
        op.getMemoryAttr());
    ArrayAttr argAttrs = getParameterAttributes(op, plan, argTypes, numFixed,
                                                resultType, converter);
    ArrayAttr resAttrs;
    // With an sret result the value travels through a pointer parameter, so the declaration has no
    // return value for these attributes to describe.
    if (op.getResAttrsAttr() && !plan.resultViaSRet)
      resAttrs = ArrayAttr::get(context, {op.getResAttrsAttr()});

    LLVM::LLVMFuncOp callee;
    Operation *existing = symbols.lookup(name.getValue());
    if (auto function = llvm::dyn_cast_if_present<LLVM::LLVMFuncOp>(existing)) {
      // Types and attributes are uniqued in the context, so these comparisons are by identity. For
      // the array attributes, the order of entries counts as well.
      if (function.getFunctionType() != plan.functionType)
        return emitConflictingDeclaration(
            op, function, "existing function with conflicting signature");
      if (function.getPassthroughAttr() != passthrough ||
          function.getArgAttrsAttr() != argAttrs ||
          function.getResAttrsAttr() != resAttrs ||
          function.getMemoryEffectsAttr() != memory)
        return emitConflictingDeclaration(
            op, function, "existing function with conflicting attributes");
      callee = function;
    } else {
      // The declaration is created detached, and the symbol table's insert places it in the
      // module. The guard then restores the insertion point, without which the call below would
      // not be built at the op being replaced.
      OpBuilder::InsertionGuard guard(rewriter);
      rewriter.clearInsertionPoint();
      callee = LLVM::LLVMFuncOp::create(rewriter, UnknownLoc::get(context),
                                        name.getValue(), plan.functionType);
      callee.setPassthroughAttr(passthrough);
      if (argAttrs)
        callee.setArgAttrsAttr(argAttrs);
      if (resAttrs)
        callee.setResAttrsAttr(resAttrs);
      if (memory)
        callee.setMemoryEffectsAttr(memory);
      symbols.insert(callee);
    }

    SmallVector<Value> operands(plan.loweredArgs);
    unsigned numParams = plan.functionType.getNumParams();
    llvm::Triple triple(target.getTriple().str());
    // The loop starts at numParams, which includes any sret pointer, so fixed operands keep the
    // types the declaration gives them. Floats of 64 bits are left alone; a narrower one becomes
    // an integer of its own width with the same bits.
    if (isVariadic && triple.isAArch64() && triple.isOSDarwin()) {
      // Apple's AArch64 convention passes variadic floats as integers.
      for (unsigned i = numParams; i < operands.size(); ++i) {
        auto floatType = llvm::dyn_cast<FloatType>(operands[i].getType());
        if (floatType && floatType.getWidth() < 64)
          operands[i] = LLVM::BitcastOp::create(
              rewriter, loc, IntegerType::get(context, floatType.getWidth()),
              operands[i]);
      }
    }
    auto call = LLVM::CallOp::create(rewriter, loc, callee, operands);
    // LLVM accepts fast-math flags on a call just when it returns a floating-point value, hence
    // the test.
    if (isFPMathResult(call))
      call.setFastmathFlags(LLVM::FastmathFlags::contract);
    // The copies' types on the call are LLVM types, like the declaration's.
    if (isVariadic)
      addByValAttributes(call, ArrayRef(plan.argInfos).drop_front(numFixed),
                         adaptor.getArgs().drop_front(numFixed).getTypes(),
                         numParams, rewriter);

    if (noReturn) {
      Type never = converter.convertType(op->getResult(0).getType());
      if (!never)
        return failure();
      rewriter.replaceOp(op, LLVM::PoisonOp::create(rewriter, loc, never));
      return success();
    }
    if (!resultType) {
      rewriter.eraseOp(op);
      return success();
    }
    // A direct result is taken from the call itself. In the other cases unpackCABIResult rebuilds
    // the value; with sret the call returns nothing, so a null value is passed and the slot holds
    // the result.
    if (plan.resultInfo.kind == CABIArgKind::Direct && !plan.resultViaSRet) {
      replaceOpWithUnpackedResults(rewriter, op, call);
      return success();
    }
    rewriter.replaceOp(op, unpackCABIResult(
                               lowering, plan.resultInfo,
                               plan.resultViaSRet ? Value() : call.getResult(),
                               plan.sretSlot, resultType, loc, rewriter));
    return success();
  }

private:
  /// One dictionary per LLVM parameter of the callee: the source argument's
  /// own attributes on its first parameter, then llvm.sret and llvm.byval;
  /// null when all are empty.
  static ArrayAttr getParameterAttributes(POP::ExternalCallOp op,
                                          const CABICallLowering &plan,
                                          TypeRange argTypes, unsigned numFixed,
                                          Type resultType,
                                          const ZADOToLLVMTypeConverter &converter) {
    MLIRContext *context = op.getContext();
    unsigned numParams = plan.functionType.getNumParams();
    SmallVector<NamedAttrList> params(numParams);
    // An sret pointer takes parameter 0 and moves the rest up by one. With sret and arguments that
    // need 1, 2 and 1 parameters, firstParam becomes 1, 2, 4.
    unsigned position = plan.resultViaSRet ? 1 : 0;
    ArrayAttr given = op.getArgAttrsAttr();
    SmallVector<unsigned> firstParam;
    for (unsigned i = 0; i < numFixed && i < plan.argInfos.size(); ++i) {
      firstParam.push_back(position);
      position += plan.argInfos[i].getNumLLVMArguments();
    }
    for (auto [i, first] : llvm::enumerate(firstParam)) {
      if (!given || i >= given.size() || first >= numParams)
        continue;
      if (auto dict = llvm::dyn_cast<DictionaryAttr>(given[i]))
        for (NamedAttribute entry : dict)
          params[first].set(entry.getName(), entry.getValue());
    }
    // Set after the op's own attributes, because set replaces an entry of the same name and the
    // ABI's type has to win. The same holds for byval below.
    if (plan.resultViaSRet && numParams > 0)
      params[0].set(LLVM::LLVMDialect::getStructRetAttrName(),
                    TypeAttr::get(resultType));
    for (auto [i, first] : llvm::enumerate(firstParam)) {
      const CABIArgInfo &info = plan.argInfos[i];
      if (!info.indirect || !info.byVal || first >= numParams)
        continue;
      Type original = converter.convertType(argTypes[i]);
      if (original)
        params[first].set(LLVM::LLVMDialect::getByValAttrName(),
                          TypeAttr::get(original));
    }
    bool any = false;
    SmallVector<Attribute> dicts;
    // Empty dictionaries are kept, since the array needs one entry per parameter. If all are empty
    // the result is null, which equals the unset attribute of an earlier declaration, where an
    // array of empty dictionaries would count as a conflict.
    for (NamedAttrList &list : params) {
      DictionaryAttr dict = list.getDictionary(context);
      any |= !dict.empty();
      dicts.push_back(dict);
    }
    return any ? ArrayAttr::get(context, dicts) : ArrayAttr();
  }

  // Held by reference and shared by all calls being lowered, so the table must outlive the pattern
  // and belong to the module that receives the declarations.
  SymbolTable &symbols;
};

} // namespace

void V::ZADO::populatePOPExternalCallLoweringPatterns(
    RewritePatternSet &patterns, ZADOToLLVMTypeConverter &converter,
    SymbolTable &symbols) {
  patterns.add<ConvertPOPExternalCall>(converter, symbols);
}
