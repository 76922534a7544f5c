//===- CompileBuiltins.cpp - Compile-time requests to compile code --------===//
//
// Compile-time code may compile a function for a target at once
// (`compile_assembly`: the offload services build, elaborate and emit a
// device module while the asking task waits), or declare the function that
// fills an offload closure's captures, whose body only the offload bundle
// compiled after elaboration provides. Both add functions the module did not
// have; those are laid out after the instances, by name.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/dialects/zado/ZADOParamExpr.h"
#include "ZADO/interpreter/InterpDialect.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/StringExtras.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

// Enters a function made during elaboration into the function table under its symbol name and
// returns the operation that owns that name from then on. The caller hands over ownership: if the
// name is already taken, the new function is erased and the existing one comes back, so callers
// must use the returned operation and never the one they passed in.
Operation *Elaborator::registerGeneratedFunction(Operation *function) {
  auto func = cast<FuncOp>(function);
  StringAttr name = func.getSymNameAttr();
  // The exclusive lock is held to the end, because try_emplace puts a null entry in the table that
  // is filled in only further down. A thread that takes this mutex to look the name up can't meet
  // the null.
  std::unique_lock<std::shared_mutex> lock(functionMutex);
  auto [it, inserted] = functionTable.try_emplace(name, nullptr);
  if (!inserted) {
    // A function of this name exists (made earlier by the same request).
    func.erase();
    return it->second->function;
  }
  // The function needs no elaboration of its own, so its record has no parameters and is marked
  // started, done and walked at once.
  auto record = std::make_unique<Instance>(
      func, ParameterExprArrayAttr::get(getContext(), {}), 0, name);
  record->started = true;
  record->settle(Instance::State::Done);
  record->task.function = func;
  record->task.walkFinished = true;
  // The table holds a bare pointer into the record, so the record must stay alive in
  // existingFunctions for as long as the entry is used.
  it->second = &record->task;
  existingFunctions.push_back(std::move(record));
  addedFunctions.push_back(func);
  return func;
}

/// The type of a function that fills an offload closure's captures: it
/// takes the buffer of capture addresses and returns nothing.
static FuncType getPopulateCapturesType(MLIRContext *context) {
  Type none = ZADO::NoneType::get(context);
  auto buffer = PointerType::get(none, /*addressSpace=*/0, /*nonNull=*/false);
  return FuncType::get(FunctionType::get(context, {buffer}, {none}),
                       {/*read=*/0u}, FuncTypeFlags::Capturing);
}

// Ends in one of three ways: nullopt when the request can't be evaluated or has failed, a null
// Attribute with waiting set when the callee's name is not there yet, or a struct of artefact,
// capture count and populate function.
std::optional<Attribute>
ElaboratorInterpreter::compileAssembly(CompileAssemblyAttr request) {
  MLIRContext *context = request.getContext();
  auto target = dyn_cast<TargetParamAttr>(stripSugar(request.getTarget()));
  auto kind = dyn_cast<IntegerAttr>(stripSugar(request.getEmissionKind()));
  auto optionsText =
      dyn_cast<StringAttr>(stripSugar(request.getEmissionOptions()));
  SymbolConstantAttr function = resolveCalleeReference(request.getFunc());
  if (!target || !kind || !optionsText || !function)
    return std::nullopt;
  FailureOr<StringAttr> name =
      resolveLinkageName(function, /*sanitize=*/false, "compile_assembly");
  if (mlir::failed(name))
    return std::nullopt;
  // Success with a null name means the name is still pending, not that it is wrong. Setting
  // waiting is what tells this null result apart from a failure.
  if (!*name) {
    waiting = true;
    return Attribute();
  }

  OffloadFunctionsRequest compile(elaborator.getCompilationOptions());
  compile.generator = lookupGenerator(function.getSymbol());
  compile.symbol = function;
  compile.symbolName = *name;
  compile.hostSymbols = &elaborator.symbolTable;
  compile.settings = elaborator.getPassOptions();
  compile.target = target.getTargetInfo();
  compile.emitAs = EmitAs(kind.getValue().getZExtValue());
  // Empty pieces are dropped, so "a,,b" gives the two options "a" and "b", and an empty text gives
  // none.
  for (StringRef option : llvm::split(optionsText.getValue(), ','))
    if (!option.empty())
      compile.emissionOptions.push_back(option.str());

  ErrorOrSuccess compiled = ErrorOrSuccess::success();
  std::vector<Diagnostic> diagnostics;
  {
    // Diagnostics are held back here because what becomes of them depends on the outcome: they are
    // emitted again or folded into the returned message. They are moved out before the block ends,
    // as the collector lives no longer than that.
    DiagnosticCollector collector(context, /*thisThreadOnly=*/true);
    if (!compile.generator)
      compiled = ErrorOrSuccess(llvm::Twine("'compile_assembly' expected a "
                                            "valid generator reference, but "
                                            "got ") +
                                function.getSymbol().getRootReference().getValue());
    else if (!elaborator.callbacks.compileFunctions)
      compiled = ErrorOrSuccess::staticError(
          "no offload compiler is available to this elaboration");
    else
      compiled = elaborator.callbacks.compileFunctions(compile);
    diagnostics = std::move(collector.getDiagnostics());
  }
  auto i32 = IntegerType::get(context, 32);

  if (!compiled.isError()) {
    // release() passes ownership to the function table, which may erase this function in favour of
    // one already registered under the same name. The cast gives null when the holder of the name
    // is not a FuncOp.
    auto populate = dyn_cast<FuncOp>(
        elaborator.registerGeneratedFunction(compile.populateFunction.release()));
    if (!populate) {
      fail(ElaborationError(location, "'compile_assembly' result function "
                                      "name is taken by another symbol"));
      return std::nullopt;
    }
    return Attribute(StructAttr::getFromElements(
        context, {compile.artefact, IntegerAttr::get(i32, compile.captureCount),
                  getSymbolConstantOf(populate)}));
  }

  // Without error propagation the failure is a hard error: the collected diagnostics go out first,
  // then the compile error itself.
  if (!request.getPropagateError().getValue()) {
    for (Diagnostic &diagnostic : diagnostics)
      context->getDiagEngine().emit(std::move(diagnostic));
    fail(ElaborationError(location, std::move(compiled)));
    return std::nullopt;
  }
  // The asking code handles the failure: it gets the message with what the
  // compilation said, and no function.
  std::string text = compiled.getMessage().str();
  llvm::raw_string_ostream os(text);
  // A std::function rather than a plain lambda, since it calls itself to print notes attached to
  // notes. Each entry goes on a new line as location, colon, text.
  std::function<void(const Diagnostic &)> append = [&](const Diagnostic &d) {
    os << '\n';
    d.getLocation().print(os);
    os << ": " << d.str();
    for (const Diagnostic &note : d.getNotes())
      append(note);
  };
  for (const Diagnostic &diagnostic : diagnostics)
    append(diagnostic);
  // The failure result keeps the three-field shape of a success: the text stands in the artefact's
  // place, the count is -1, which no real count of captures can be, and the function is an
  // uninitialized value of the populate signature.
  auto placeholder = GeneratorType::get(context, {}, getPopulateCapturesType(context),
                                        PogListAttr());
  return Attribute(StructAttr::getFromElements(
      context, {StringAttr::get(text, StringType::get(context)),
                IntegerAttr::get(i32, -1), UninitMemAttr::get(placeholder)}));
}

// Only declares the function and returns a reference to it. A transparent thunk is first replaced
// by its callee, so that the declaration is named after the function the thunk stands for.
std::optional<Attribute>
ElaboratorInterpreter::populateCaptures(CompileOffloadClosureAttr closure) {
  SymbolConstantAttr function = resolveCalleeReference(closure.getFunc());
  if (!function)
    return std::nullopt;
  auto generator = dyn_cast_or_null<GeneratorOp>(
      elaborator.lookupSymbol(function.getSymbol().getRootReference()));
  if (generator) {
    FailureOr<SymbolConstantAttr> thunk =
        resolveTransparentThunk(generator, function);
    if (mlir::failed(thunk))
      return std::nullopt;
    if (generator->hasAttr("zado.transparent_thunk_callee_expr")) {
      // The thunk's callee is not resolved yet, so the request waits, as in compileAssembly.
      if (!*thunk) {
        waiting = true;
        return Attribute();
      }
      // The name below is built from both the generator and the parameter values of this symbol,
      // so the two are switched to the callee together.
      function = *thunk;
      if (auto callee = dyn_cast_or_null<GeneratorOp>(
              elaborator.lookupSymbol(function.getSymbol().getRootReference())))
        generator = callee;
    }
  }
  if (!generator)
    return std::nullopt;

  // The name depends only on the generator and its parameter values, so asking again for the same
  // closure leads to the same declaration. A specialization named "f" gives "f_populate_captures".
  std::string name =
      buildSpecializationName(generator, function.getParamValues()) +
      "_populate_captures";
  // The builder has no insertion point, so the declaration starts out detached and belongs to no
  // module until it is registered.
  OpBuilder builder(elaborator.getContext());
  auto declared = FuncOp::create(
      builder, location, builder.getStringAttr(name),
      getPopulateCapturesType(elaborator.getContext()), InlineLevel::none,
      ExportKind::not_exported, /*external=*/false, /*convergent=*/false,
      LinkageNameAttr(), {});
  auto registered =
      dyn_cast<FuncOp>(elaborator.registerGeneratedFunction(declared));
  if (!registered) {
    fail(ElaborationError(location, ErrorOrSuccess("capture function name '" +
                                                   name +
                                                   "' is taken by another "
                                                   "symbol")));
    return std::nullopt;
  }
  return Attribute(getSymbolConstantOf(registered));
}

//===----------------------------------------------------------------------===//
// data_to_str
//===----------------------------------------------------------------------===//

/// The integer a slice's length narrowed to.
static std::optional<int64_t> getConstantLength(TypedAttr length) {
  length = stripSugar(length);
  // Sign extension keeps a negative length negative, whatever its width: an 8-bit 0xFF reads as
  // -1, which readStringSlice then rejects.
  if (auto integer = dyn_cast_or_null<IntegerAttr>(length))
    return integer.getValue().getSExtValue();
  // A length may also arrive as a vector of one element, which counts as a scalar unless its
  // element type is floating point.
  if (auto simd = dyn_cast_or_null<SIMDAttr>(length))
    if (simd.getElements().size() == 1 &&
        !isFloatDType(DType{simd.getElements()[0].kind}))
      return simd.getElements()[0].getInt64();
  return std::nullopt;
}

// Reads a slice given as a struct with the data pointer in element 0 and the byte length in
// element 1. Every failure is reported here, so callers just return.
FailureOr<StringAttr> ElaboratorInterpreter::readStringSlice(TypedAttr slice) {
  MLIRContext *context = elaborator.getContext();
  auto value = dyn_cast_or_null<StructAttr>(stripSugar(slice));
  if (!value || value.getElements().size() < 2) {
    fail(ElaborationError(location, "'data_to_str' did not narrow to a constant"));
    return failure();
  }
  TypedAttr lengthValue = value.getElements()[1];
  std::optional<int64_t> length = getConstantLength(lengthValue);
  if (!length || *length < 0) {
    std::string message = "'data_to_str' length didn't resolve to a constant: ";
    llvm::raw_string_ostream os(message);
    lengthValue.print(os);
    fail(ElaborationError(location, ErrorOrSuccess(message)));
    return failure();
  }
  // Returns before the data is looked at, so an empty slice need not point to constant memory.
  if (*length == 0)
    return StringAttr::get("", StringType::get(context));
  auto data = dyn_cast_or_null<MemRefAttr>(stripSugar(value.getElements()[0]));
  if (!data) {
    fail(ElaborationError(location, "'data_to_str' did not narrow to a constant"));
    return failure();
  }
  // Negative lengths have already been turned away, so the cast to unsigned can't turn one into a
  // huge count.
  ErrorOr<std::string> text = elaborator.readMemoryBytes(data, uint64_t(*length));
  if (text.isError()) {
    fail(ElaborationError(location, text.takeError()));
    return failure();
  }
  return StringAttr::get(*text, StringType::get(context));
}

// Joins the first slice with those in the variadic list, in order and with no separator: "ab" with
// "c" and "de" gives "abcde". One unreadable slice fails the whole operation.
std::optional<Attribute> ElaboratorInterpreter::dataToStr(ParamOperatorAttr op) {
  ArrayRef<TypedAttr> operands = op.getOperands();
  if (operands.size() != 2)
    return std::nullopt;
  FailureOr<StringAttr> first = readStringSlice(operands[0]);
  if (failed(first))
    return std::nullopt;
  auto rest = dyn_cast_or_null<ParamListAttr>(stripSugar(operands[1]));
  if (!rest) {
    fail(ElaborationError(location,
                          "'data_to_str' did not narrow to a variadic constant"));
    return std::nullopt;
  }
  if (rest.getElements().empty())
    return Attribute(*first);
  std::string joined = first->getValue().str();
  for (TypedAttr element : rest.getElements()) {
    FailureOr<StringAttr> part = readStringSlice(element);
    if (failed(part))
      return std::nullopt;
    joined += part->getValue();
  }
  return Attribute(StringAttr::get(joined, StringType::get(elaborator.getContext())));
}
