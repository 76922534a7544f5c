// Costs of the type utilities every candidate of every call pays: repeated
// substitution of bound parameters into a signature and repeated binding of
// one value type to one parameter type (memo hits after the first),
// implicit-conversion checks, printing a type for a message, and the
// resolution of a call over sets of overloads.

#include "ZADO/dialects/lit/LITDialect.h"
#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/overloads/ArgumentBinding.h"
#include "ZADO/frontend/overloads/OverloadResolution.h"
#include "ZADO/frontend/printing/SourcePrinter.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/types/ImplicitConversion.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/MLIRContext.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"
#include "llvm/Support/raw_ostream.h"

#include "mlir/Parser/Parser.h"

#include <benchmark/benchmark.h>

using namespace V;
using namespace V::ZADO;

namespace {

struct Setup {
  Setup() {
    loadCompilerDialects(context);
    sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBufferCopy("f(1)\n"),
                                 llvm::SMLoc());
    ParserSessionOptions options;
    options.mlirContext = &context;
    session = std::make_unique<ParserSession>(sourceMgr, options);
  }

  /// A function-type generator over \p arity type parameters whose
  /// arguments have those types.
  GeneratorType signature(unsigned arity, uint32_t convention = 0) {
    mlir::MLIRContext *ctx = &context;
    mlir::Type typeType = TypeType::get(ctx);
    llvm::SmallVector<mlir::Type> params(arity, typeType), inputs;
    for (unsigned i = 0; i != arity; ++i)
      inputs.push_back(ParamType::getFromParam(
          ParamIndexRefAttr::get(ctx, 0, i, typeType)));
    auto function = FuncType::get(
        mlir::FunctionType::get(ctx, inputs, {mlir::IndexType::get(ctx)}),
        llvm::SmallVector<uint32_t>(arity, convention), FuncTypeFlags::None);
    return GeneratorType::get(ctx, params, function, PogListAttr());
  }

  /// The type value of i32.
  mlir::TypedAttr typeValue() {
    mlir::Type i32 = mlir::IntegerType::get(&context, 32);
    return TypeParamAttr::get(&context, i32, i32, TypeType::get(&context));
  }

  mlir::MLIRContext context;
  llvm::SourceMgr sourceMgr;
  std::unique_ptr<ParserSession> session;
};

Setup &getSetup() {
  static Setup setup;
  return setup;
}

void BM_SubstitutionHit(benchmark::State &state) {
  Setup &setup = getSetup();
  GeneratorType generator = setup.signature(4);
  llvm::SmallVector<mlir::TypedAttr> values;
  for (unsigned i = 0; i != 4; ++i)
    values.push_back(setup.typeValue());
  ParamBinder binder = ParamBinder::initPositional(values);
  mlir::Type result = generator.getResultType();
  binder.substituteType(result, 0);
  for (auto _ : state)
    benchmark::DoNotOptimize(binder.substituteType(result, 0));
}
BENCHMARK(BM_SubstitutionHit);

/// Binding a function value to a function type it converts to through a
/// thunk (its arguments are owned, the parameter's read): answered from the
/// session's binding memo after the first time.
void BM_BindingHit(benchmark::State &state) {
  Setup &setup = getSetup();
  GeneratorType source = setup.signature(4, /*convention=*/2);
  GeneratorType target = setup.signature(4, /*convention=*/0);
  UValue value = UValue::param(UnboundAttr::get(&setup.context, source));
  ArgumentBinder::bindArgument(value, nullptr, target, nullptr,
                               *setup.session);
  for (auto _ : state)
    benchmark::DoNotOptimize(ArgumentBinder::bindArgument(
        value, nullptr, target, nullptr, *setup.session));
}
BENCHMARK(BM_BindingHit);

void BM_ImplicitConversionCheck(benchmark::State &state) {
  Setup &setup = getSetup();
  mlir::MLIRContext *ctx = &setup.context;
  auto mutableOrigin = LIT::OriginType::get(ctx, true);
  auto immutableOrigin = LIT::OriginType::get(ctx, false);
  for (auto _ : state)
    benchmark::DoNotOptimize(canImplicitlyConvertParam(
        mutableOrigin, immutableOrigin, *setup.session));
}
BENCHMARK(BM_ImplicitConversionCheck);

void BM_PrintFunctionType(benchmark::State &state) {
  Setup &setup = getSetup();
  GeneratorType generator = setup.signature(state.range(0));
  std::string text;
  for (auto _ : state) {
    text.clear();
    llvm::raw_string_ostream os(text);
    printType(os, generator, setup.session.get());
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_PrintFunctionType)->Arg(1)->Arg(8);

/// A call of `f` with one `index` operand over \p count overloads, of
/// which only the last takes an `index`: every candidate is bound, one fits.
void BM_ResolveCall(benchmark::State &state) {
  Setup &setup = getSetup();
  mlir::MLIRContext *ctx = &setup.context;
  unsigned count = state.range(0);
  std::string text;
  for (unsigned i = 0; i != count; ++i)
    text += "lit.fn @f" + std::to_string(i) + "(%x: " +
            (i + 1 == count ? "index" : "i" + std::to_string(8 + i)) +
            ") { lit.end_fn }\n";
  mlir::OwningOpRef<mlir::ModuleOp> module =
      mlir::parseSourceString<mlir::ModuleOp>(text, ctx);
  DeclResolver &resolver = setup.session->getDeclResolver();
  llvm::SMLoc loc = llvm::SMLoc::getFromPointer(
      setup.sourceMgr.getMemoryBuffer(1)->getBufferStart());
  DeclNode *owner = resolver.createResolvedDecl(nullptr, {}, {}, loc, nullptr);
  llvm::SmallVector<DeclNode *> functions;
  for (mlir::Operation &op : *module->getBody())
    functions.push_back(resolver.createResolvedDecl(&op, {}, {}, loc, nullptr));
  mlir::TypedAttr one = mlir::IntegerAttr::get(mlir::IndexType::get(ctx), 1);
  SyntheticExpr call(UValue(), LocRange(loc, loc));
  SyntheticExpr operand(UValue::param(one), LocRange(loc, loc));
  ExprEmitter emitter =
      ExprEmitter::withoutBuilder(owner, ExprContextKind::NoContext);
  for (auto _ : state) {
    CallOperands operands(CallKind::DirectCall, &call, LValue());
    operands.addOperand({}, UValue::param(one), &operand, PassKind::Positional);
    OverloadSet set("f", functions, CallSiteInfo(owner, &call),
                    CallKind::DirectCall);
    benchmark::DoNotOptimize(set.resolveCall(operands, false, emitter));
  }
}
BENCHMARK(BM_ResolveCall)->Arg(1)->Arg(8)->Arg(64);

} // namespace

BENCHMARK_MAIN();
