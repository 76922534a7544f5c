//===- Reflection.cpp - Compile-time questions about names and types ------===//
//
// Zelk code asks at compile time for the linkage or source name of a
// function, the source spelling of a type, whether a type is a struct or a
// function type uses the C ABI, and the base name of a type. The answers
// read the instances and generators of the elaboration; a question that
// cannot be answered reports why and is left to the attribute itself.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/elaborator/Elaborator.h"

#include "ZADO/dialects/zado/ZADOBinding.h"
#include "ZADO/dialects/zado/ZADODType.h"
#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/dialects/zado/ZADOParamUtils.h"
#include "ZADO/dialects/zado/ZADOSIMDConstants.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/support/ir/LegalSymbolNames.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/raw_ostream.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {
/// Builtin types printed by their short names unless qualified names are
/// asked for.
constexpr std::pair<llvm::StringLiteral, llvm::StringLiteral> kShortNames[] = {
    {"std::builtin::bool::Bool", "Bool"},
    {"std::builtin::int::Int", "Int"},
    {"std::collections::list::List", "List"},
    {"std::builtin::simd::SIMD", "SIMD"},
    {"std::collections::string::string::String", "String"},
    {"std::builtin::uint::UInt", "UInt"},
};

// Unqualified output starts at `DType.`; qualified output puts the module path in front, giving
// `std.builtin.dtype.DType.` and then the keyword.
void printDType(llvm::raw_ostream &os, DType dtype, bool qualified) {
  if (qualified)
    os << "std.builtin.dtype.";
  os << "DType." << stringifyDTypeKeyword(dtype, /*sourceForm=*/true);
}

/// \p text with everything up to and including its first "::" dropped.
StringRef dropFirstScope(StringRef text) {
  // Only the first scope goes: `std::builtin::int::Int` becomes `builtin::int::Int`, and a text
  // without "::" comes back unchanged. The result is a view into the argument, so the caller's
  // string must outlive it.
  size_t pos = text.find("::");
  return pos == StringRef::npos ? text : text.drop_front(pos + 2);
}
} // namespace

// Yields the generator the instance was made from, not the function or type elaborated from it.
// Null when the elaborator knows no task under the symbol's root name, so callers test the result.
Operation *ElaboratorInterpreter::lookupInstanceOp(SymbolRefAttr symbol) {
  ElaborationTask *found =
      elaborator.lookupFunction(symbol.getRootReference());
  return found ? found->instance.generator : nullptr;
}

Operation *ElaboratorInterpreter::lookupConformance(StringAttr name,
                                                   Operation *place) {
  // Workers share no symbol-table cache: the struct's own entries are
  // searched directly, which only reads them.
  if (!place || !name || !place->hasTrait<OpTrait::SymbolTable>())
    return nullptr;
  // The lookup requires an operation with the SymbolTable trait, which the guard above ensures. An
  // entry of this name that is not a conformance counts as not found.
  Operation *op = SymbolTable::lookupSymbolIn(place, name);
  return isa_and_nonnull<ConformanceOp>(op) ? op : nullptr;
}

// Writes the type as source code spells it, with its parameter values in brackets. It and
// printParamValue call each other, so nested types come out whole: a List whose one parameter is
// Int prints as `List[Int]`, or as `std.collections.list.List[std.builtin.int.Int]` when
// qualified.
void ElaboratorInterpreter::printTypeName(llvm::raw_ostream &os,
                                          TypeInstanceRefAttr ref,
                                          bool qualified) {
  ElaborationTask *found =
      elaborator.lookupFunction(ref.getSymbol().getRootReference());
  auto generator =
      found ? dyn_cast<StructGeneratorOp>(found->instance.generator) : nullptr;
  // The struct generator's own name is preferred, because the reference names the instance.
  // Without such a generator the root name of the reference is printed.
  std::string name = generator ? generator.getSymName().str()
                               : ref.getSymbol().getRootReference().str();
  // Every key of the table starts with `std::`, so other names skip the search. The comparison is
  // against the full "::" spelling and therefore has to come before the scopes are joined with
  // dots.
  if (!qualified && name.size() > 4 && StringRef(name).starts_with("std::"))
    for (auto [full, shortName] : kShortNames)
      if (name == full)
        name = shortName.str();
  os << llvm::join(llvm::split(name, "::"), ".");
  // A type without parameter values, or one whose instance is not found, ends after its name with
  // no brackets.
  if (!found || found->instance.params.getValue().empty())
    return;
  ArrayRef<TypedAttr> values = found->instance.params.getValue();
  ArrayRef<ParamDeclAttr> decls =
      generator ? generator.getParamDecls() : ArrayRef<ParamDeclAttr>();
  os << '[';
  // The smaller of the two counts is the bound, so a value without a matching declaration is not
  // printed.
  for (unsigned i = 0, e = std::min(values.size(), decls.size()); i < e; ++i) {
    if (i)
      os << ", ";
    printParamValue(os, values[i], qualified);
  }
  os << ']';
}

// Picks the spelling by the kind of attribute and passes `qualified` down to nested values. A kind
// it has no spelling for becomes `<unprintable>` in the text instead of an error, so printing a
// type name does not fail because of one parameter.
void ElaboratorInterpreter::printParamValue(llvm::raw_ostream &os,
                                            TypedAttr value, bool qualified) {
  if (auto dtype = dyn_cast<DTypeConstantAttr>(value)) {
    printDType(os, dtype.getDType(), qualified);
  } else if (auto integer = dyn_cast<IntegerAttr>(value)) {
    // One-bit integers are handled first, since a set bit printed as a signed number would read
    // -1. Wider ones print as signed unless their type is explicitly unsigned: a signless 8-bit
    // value with all bits set prints -1, an unsigned one 255.
    if (integer.getType().isInteger(1))
      os << (integer.getValue().isZero() ? "False" : "True");
    else
      integer.getValue().print(os, !integer.getType().isUnsignedInteger());
  } else if (isa<NoneAttr>(value)) {
    os << "None";
  } else if (isa<UnboundAttr>(value)) {
    os << '?';
  } else if (isa<TypeParamAttr, TypeInstanceRefAttr>(value)) {
    // Both forms are reduced to an instance reference, the only form printTypeName accepts. A type
    // that does not reduce to one has no name to print here.
    if (auto ref = dyn_cast_or_null<TypeInstanceRefAttr>(
            getTypeGeneratorRefOrInstance(value)))
      printTypeName(os, ref, qualified);
    else
      os << "<unprintable>";
  } else if (auto structValue = dyn_cast<StructAttr>(value)) {
    os << '{';
    llvm::interleave(
        structValue.getElements(), os,
        [&](TypedAttr element) { printParamValue(os, element, qualified); },
        ", ");
    os << '}';
  } else if (auto simd = dyn_cast<SIMDAttr>(value)) {
    SIMDType type = simd.getType();
    // A dtype that is still a parameter expression has no constant value and is treated as
    // Invalid.
    uint8_t dtype = type.getConstantDType().value_or(DType::Invalid);
    printSIMDElementsSource(os, simd.getElements(), dtype);
    // A single Bool is complete with its value. Other vectors, including those of one element, are
    // followed by their type, so four elements end in ` : SIMD[`, the dtype and `, 4]`.
    if (dtype == DType::Bool && simd.getElements().size() == 1)
      return;
    os << " : ";
    if (qualified)
      os << "std.builtin.simd.";
    os << "SIMD[";
    printDType(os, DType(dtype), qualified);
    os << ", " << simd.getElements().size() << ']';
  } else {
    os << "<unprintable>";
  }
}

// Has three outcomes: a symbol is the thunk's callee, failure means an error was reported, and a
// null symbol means either that the generator is no thunk or that its callee is not known yet. The
// caller tells the last two apart by looking for the attribute itself.
FailureOr<SymbolConstantAttr>
ElaboratorInterpreter::resolveTransparentThunk(GeneratorOp generator,
                                               SymbolConstantAttr function) {
  auto expr = dyn_cast_or_null<TypedAttr>(
      generator->getAttr("zado.transparent_thunk_callee_expr"));
  if (!expr)
    return SymbolConstantAttr();
  // The callee expression is written in terms of the thunk's own parameters, so the values of this
  // reference are put in their place. With this interpreter as evaluator, what the expression asks
  // can be computed on the way.
  ParamBinder binder =
      ParamBinder::init(generator.getParamDecls(), function.getParamValues());
  binder.setEvaluator(this);
  Attribute callee = binder.substituteAttr(expr, 0);
  // A null result is passed on as "not known yet", not as an error; only a callee that resolved to
  // something other than a symbol is reported below.
  if (!callee || isa<SymbolConstantAttr>(callee))
    return dyn_cast_or_null<SymbolConstantAttr>(callee);
  std::string text;
  llvm::raw_string_ostream os(text);
  callee.print(os);
  fail(ElaborationError(
      location,
      ErrorOrSuccess("internal error: transparent thunk callee expression "
                     "resolved to non-symbol attr: " +
                     text)));
  return failure();
}

// Returns the name, failure once an error was reported, or a null string when a substitution has
// no result yet. Callers must test for failure before they look at the string, as
// evaluateReflection does.
FailureOr<StringAttr>
ElaboratorInterpreter::resolveLinkageName(Attribute functionValue,
                                          bool sanitize, StringRef builtin) {
  auto report = [&](const llvm::Twine &message) {
    fail(ElaborationError(location, ErrorOrSuccess(message)));
    return failure();
  };
  MLIRContext *context = elaborator.getContext();
  // Each turn handles one function reference. Only a transparent thunk leads to another turn, with
  // its callee as the new reference, so chains of thunks are followed to the function that has the
  // name.
  while (true) {
    SymbolConstantAttr function = resolveCalleeReference(functionValue);
    if (!function)
      return report("'" + builtin +
                    "' function argument did not resolve to a concrete "
                    "function");
    StringRef symbol = function.getSymbol().getRootReference().getValue();
    if (auto type = dyn_cast<GeneratorType>(function.getType())) {
      // Counts the parameters the type still expects against the values given. With three expected
      // and one given, `open` is 3, `bound` is 1 and the message says 2 are missing; the minimum
      // keeps surplus values from making the difference wrap around.
      size_t open = type.getInputParams().size();
      size_t bound = std::min(open, function.getParamValues().size());
      if (open > bound)
        return report("'" + builtin + "' function is not fully bound: " +
                      symbol + " missing " + llvm::Twine(open - bound) +
                      " parameter binding(s)");
    }
    auto generator = dyn_cast_or_null<GeneratorOp>(
        elaborator.lookupSymbol(function.getSymbol().getRootReference()));
    if (!generator)
      return report("'" + builtin +
                    "' expected a valid generator reference, but got " +
                    symbol + "\n");
    FailureOr<SymbolConstantAttr> thunk =
        resolveTransparentThunk(generator, function);
    if (failed(thunk))
      return failure();
    if (generator->hasAttr("zado.transparent_thunk_callee_expr")) {
      if (!*thunk)
        return StringAttr();
      // A thunk has the linkage name of its callee.
      functionValue = *thunk;
      continue;
    }

    // Identifies this specialization by its parameter values. It is the answer itself when the
    // generator declares no linkage name, and otherwise an input to computeLinkageName.
    std::string instanceName =
        buildSpecializationName(generator, function.getParamValues());
    // A declared linkage name may depend on the parameters, so it is substituted before use. No
    // result means waiting; a result whose name is still not a plain string is an error.
    if (LinkageNameAttr linkage = generator.getLinkageNameAttr()) {
      ParamBinder binder = ParamBinder::init(generator.getParamDecls(),
                                             function.getParamValues());
      binder.setEvaluator(this);
      Attribute resolved = binder.substituteAttr(linkage, 0);
      if (!resolved)
        return StringAttr();
      auto concrete = dyn_cast<LinkageNameAttr>(resolved);
      auto name = concrete ? dyn_cast<StringAttr>(concrete.getName())
                           : StringAttr();
      if (!name)
        return report("'" + builtin + "' failed to resolve linkage name for '" +
                      symbol + "'");
      FunctionType type =
          cast<FuncType>(generator.getFuncTypeGenerator().getResultType())
              .getFunctionType();
      return computeLinkageName(StringAttr::get(context, name.getValue()),
                                concrete, sanitize,
                                StringAttr::get(context, instanceName), type);
    }
    StringAttr name = StringAttr::get(context, instanceName);
    // Without `sanitize` the specialization name is returned exactly as built.
    if (sanitize)
      name = legalizeSymbolName(name, 32, /*escape=*/true);
    return name;
  }
}

// A value is an answer. A null attribute together with `waiting` set means the question must be
// asked again later. `nullopt` means either that an error was recorded through `fail` or, at the
// very end, that the value is none of the questions handled here, in which case nothing is
// recorded.
std::optional<Attribute>
ElaboratorInterpreter::evaluateReflection(TypedAttr value) {
  MLIRContext *context = value.getContext();
  auto answerText = [&](StringRef text) -> std::optional<Attribute> {
    // The string takes the type of the question, so that it can stand where the question stood.
    return Attribute(StringAttr::get(text, value.getType()));
  };
  auto report = [&](const llvm::Twine &message) -> std::optional<Attribute> {
    fail(ElaborationError(location, ErrorOrSuccess(message)));
    return std::nullopt;
  };

  if (auto query = dyn_cast<GetLinkageNameAttr>(value)) {
    auto target = dyn_cast_or_null<TargetParamAttr>(
        stripSugarAttr(query.getTarget()));
    // Names are sanitized only for a target that is known and has a GPU triple; a target that is
    // not a concrete TargetParamAttr leaves them as they are.
    bool sanitize =
        target && isGPUTriple(target.getTargetInfo().getTriple().str());
    FailureOr<StringAttr> name =
        resolveLinkageName(query.getFunc(), sanitize, "get_linkage_name");
    if (failed(name))
      return std::nullopt;
    if (!*name) {
      waiting = true;
      return Attribute();
    }
    return answerText(name->getValue());
  }
  if (auto query = dyn_cast<GetSourceNameAttr>(value)) {
    SymbolConstantAttr function = resolveCalleeReference(query.getFunc());
    if (!function)
      return report("'get_source_name' function argument did not resolve to "
                    "a concrete function");
    StringAttr symbol = function.getSymbol().getRootReference();
    auto generator =
        dyn_cast_or_null<GeneratorOp>(elaborator.lookupSymbol(symbol));
    // There is no fallback to the symbol name: a missing generator and one without a source name
    // are reported alike.
    if (generator && generator.getSourceName())
      return answerText(*generator.getSourceName());
    return report("function '" + symbol.getValue() + "' has no source name");
  }
  if (auto query = dyn_cast<GetTypeNameAttr>(value)) {
    std::optional<bool> qualified =
        decideCondition(query.getQualifiedBuiltins());
    // The flag decides the spelling, so no default is assumed while it is not constant.
    if (!qualified)
      return report("'get_type_name' name did not narrow to a constant");
    auto ref = dyn_cast_or_null<TypeInstanceRefAttr>(
        getTypeGeneratorRefOrInstance(query.getTypeValue()));
    if (!ref) {
      std::string text;
      llvm::raw_string_ostream os(text);
      Attribute(query).print(os);
      return report("'get_type_name' requires a concrete type, got " + text);
    }
    std::string text;
    llvm::raw_string_ostream os(text);
    printTypeName(os, ref, *qualified);
    return answerText(text);
  }
  // This question reports no error: whatever is not recognized as a struct answers false. The type
  // is first examined directly with its sugar removed, then through the generator of the instance
  // it refers to.
  if (auto query = dyn_cast<IsStructTypeAttr>(value)) {
    TypedAttr operand = stripSugarAttr(query.getTypeValue());
    bool isStruct = false;
    if (auto typeParam = dyn_cast_or_null<TypeParamAttr>(operand);
        typeParam && isa<StructType>(desugarTypeWalk(typeParam.getValue())))
      isStruct = true;
    else if (auto ref = dyn_cast_or_null<TypeInstanceRefAttr>(
                 getTypeGeneratorRefOrInstance(query.getTypeValue())))
      isStruct = isa_and_nonnull<StructGeneratorOp>(
          lookupInstanceOp(ref.getSymbol()));
    return Attribute(BoolAttr::get(context, isStruct));
  }
  // Only a GeneratorType whose result is a FuncType has its flag read; any other operand answers
  // false.
  if (auto query = dyn_cast<FnTypeIsCABIAttr>(value)) {
    bool cabi = false;
    if (auto typeParam =
            dyn_cast_or_null<TypeParamAttr>(stripSugarAttr(query.getTypeValue())))
      if (auto generator = dyn_cast<GeneratorType>(typeParam.getSugaredValue()))
        if (auto func = dyn_cast<FuncType>(generator.getResultType()))
          cabi = func.hasFlag(FuncTypeFlags::CABI);
    return Attribute(BoolAttr::get(context, cabi));
  }
  // Parameter values are left out of this name. An instance gives the name of its generator, or
  // its own root name if no generator is found, and an unbound generator reference gives its
  // symbol directly.
  if (auto query = dyn_cast<GetBaseTypeNameAttr>(value)) {
    TypedAttr ref = getTypeGeneratorRefOrInstance(query.getTypeValue());
    std::string name;
    if (auto instance = dyn_cast_or_null<TypeInstanceRefAttr>(ref)) {
      Operation *op = lookupInstanceOp(instance.getSymbol());
      if (auto symbol = dyn_cast_or_null<SymbolOpInterface>(op))
        name = symbol.getName().str();
      else
        name = instance.getSymbol().getRootReference().str();
    } else if (auto generator = dyn_cast_or_null<TypeGeneratorRefAttr>(ref)) {
      name = generator.getSymbol().getRootReference().str();
    }
    // The name stays empty when the type refers to neither an instance nor a generator, and the
    // question is then answered with a placeholder rather than an error.
    if (name.empty())
      return answerText("<unknown>");
    // `std::collections::list::List` is answered as `collections::list::List`, with "::" kept,
    // unlike the dotted text of printTypeName.
    return answerText(dropFirstScope(name));
  }
  return std::nullopt;
}
