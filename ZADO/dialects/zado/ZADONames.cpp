//===- ZADONames.cpp - Names of specialisations, values and DTypes --------===//
//
// Specialisation names must come out the same every time for the same
// generator and values, since instances are looked up by them; they reuse
// the parameter-expression printer and only shorten what it writes.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/zado/ZADONames.h"

#include "ZADO/dialects/zado/ZADOOpInterfaces.h"
#include "ZADO/dialects/zado/ZADOSyntax.h"
#include "ZADO/interfaces/ControlFlowInterfaces.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

/// The escape that stands for '@', which symbol names must not contain.
static constexpr char kNameEscape = 27;

/// A value that is not a list, as a name shows it.
static std::string paramTextForName(TypedAttr value, AsmState *state) {
  std::string text =
      state ? paramExprToString(value, *state) : paramExprToString(value);
  if (StringRef(text).starts_with("@"))
    text.erase(0, 1);
  return text;
}

/// Appends `text` to `out` with '@' and the escape character escaped.
static void appendEscaped(StringRef text, std::string &out) {
  for (char c : text) {
    if (c == '@' || c == kNameEscape)
      out.push_back(kNameEscape);
    if (c != '@')
      out.push_back(c);
  }
}

/// The text of `value` in a name, escaped, from `texts` or made and kept
/// there. Escaping maps each character on its own, so the escaped texts of
/// a name's pieces joined are the escaped name.
static const std::string &getEscapedValueText(TypedAttr value, AsmState &state,
                                              ParamNameTexts &texts) {
  if (auto it = texts.find(value); it != texts.end())
    return it->second;
  std::string text;
  if (auto list = dyn_cast<ParamListAttr>(value)) {
    text.push_back('[');
    for (auto [index, element] : llvm::enumerate(list.getElements())) {
      if (index != 0)
        text.append(", ");
      // A reference into the table would not survive the next insertion.
      std::string elementText = getEscapedValueText(element, state, texts);
      text.append(elementText);
    }
    text.push_back(']');
  } else {
    appendEscaped(paramTextForName(value, &state), text);
  }
  return texts.try_emplace(value, std::move(text)).first->second;
}

std::string V::ZADO::buildSpecializationName(GeneratorOpInterface generator,
                                             ArrayRef<TypedAttr> values,
                                             AsmState *state,
                                             ParamNameTexts *texts) {
  std::string name =
      cast<SymbolOpInterface>(generator.getOperation()).getName().str();
  if (values.empty())
    return name;
  ArrayRef<ParamDeclAttr> decls = generator.getParamDecls();
  if (state && texts) {
    // The kept texts are escaped already: the name of an instance that takes
    // a pack holds the pack's every value, and each instance an unrolled
    // loop over the pack makes holds it whole again, so printing, joining
    // and escaping it anew for each grew with the pack's length squared.
    // The texts are all made before the first is copied, since making one
    // moves the others.
    for (TypedAttr value : values)
      (void)getEscapedValueText(value, *state, *texts);
    std::string escaped;
    appendEscaped(name, escaped);
    size_t size = escaped.size();
    for (auto [index, value] : llvm::enumerate(values))
      size += 2 + (index < decls.size() ? decls[index].getName().size() : 0) +
              texts->find(value)->second.size();
    escaped.reserve(size);
    for (auto [index, value] : llvm::enumerate(values)) {
      escaped.push_back(',');
      if (index < decls.size())
        appendEscaped(decls[index].getName().getValue(), escaped);
      escaped.push_back('=');
      escaped.append(texts->find(value)->second);
    }
    return escaped;
  }
  {
    llvm::raw_string_ostream os(name);
    for (auto [index, value] : llvm::enumerate(values)) {
      os << ',';
      if (index < decls.size())
        os << decls[index].getName().getValue();
      os << '=';
      printParamValueForName(value, os, state);
    }
  }
  // Few names hold a character to escape: the others are kept as written.
  StringRef written = name;
  if (!written.contains('@') && !written.contains(kNameEscape))
    return name;
  std::string escaped;
  escaped.reserve(name.size() + 1);
  appendEscaped(name, escaped);
  return escaped;
}

void V::ZADO::printParamValueForName(TypedAttr value, llvm::raw_ostream &os,
                                     AsmState *state) {
  if (auto list = dyn_cast<ParamListAttr>(value)) {
    os << '[';
    llvm::interleave(
        list.getElements(), os,
        [&](TypedAttr element) { printParamValueForName(element, os, state); },
        ", ");
    os << ']';
    return;
  }
  os << paramTextForName(value, state);
}

/// "[v,w]" of the compact names of `values`, nothing without values.
static void printCompactValues(ArrayRef<TypedAttr> values, llvm::raw_ostream &os) {
  if (values.empty())
    return;
  os << '[';
  llvm::interleave(
      values, os, [&](TypedAttr value) { printCompactParamName(value, os); }, ",");
  os << ']';
}

void V::ZADO::printCompactParamName(TypedAttr value, llvm::raw_ostream &os) {
  if (auto typeParam = dyn_cast<TypeParamAttr>(value)) {
    if (auto instance = dyn_cast<StructInstanceType>(typeParam.getValue())) {
      os << instance.getName().getValue();
      return printCompactValues(instance.getParamValues(), os);
    }
    if (auto typeValue = dyn_cast<TypeValueType>(typeParam.getValue()))
      return printCompactParamName(typeValue.getTypeValue(), os);
  }
  if (auto generatorRef = dyn_cast<TypeGeneratorRefAttr>(value)) {
    os << generatorRef.getSymbol().getLeafReference().getValue();
    return printCompactValues(generatorRef.getParamValues(), os);
  }
  if (auto instanceRef = dyn_cast<TypeInstanceRefAttr>(value)) {
    os << instanceRef.getSymbol().getLeafReference().getValue();
    return;
  }
  os << paramExprToString(value);
}

std::optional<std::string> V::ZADO::getDTypeCName(DType dtype) {
  if (dtype.code == DType::Bool)
    return std::string("bool");
  if (dtype.code == DType::Address)
    return std::string("void *");
  if (dtype.isInteger()) {
    unsigned width = 1u << dtype.getIntegerWidthExponent();
    if (width < 8 || width > 64)
      return std::nullopt;
    return (Twine(dtype.isSignedInteger() ? "" : "u") + "int" + Twine(width) + "_t")
        .str();
  }
  if (dtype.getBase().code >= DType::F4E2M1FN && dtype.getBase().code <= DType::F64) {
    // A complex float is named by its whole width, two lanes of its base.
    int64_t width = getDTypeBitWidth(dtype.getBase()) * (dtype.isComplex() ? 2 : 1);
    if (width == 64)
      return std::string("double");
    if (width == 32)
      return std::string("float");
  }
  return std::nullopt;
}

std::string V::ZADO::getDTypeZADOName(DType dtype) {
  return "zado.dtype." + stringifyDTypeKeyword(dtype);
}

bool V::ZADO::hasNonControlFlowBetween(Operation *outer, Operation *inner) {
  Operation *outerParent = outer->getParentOp();
  for (Operation *op = inner->getParentOp(); op && op != outerParent;
       op = op->getParentOp())
    if (!isa<HLCF::ControlFlowNode>(op))
      return true;
  return false;
}

void V::ZADO::walkSingleBlockRegionsPostOrder(
    Operation *op, function_ref<void(Operation *)> callback) {
  for (Region &region : llvm::reverse(op->getRegions()))
    if (region.hasOneBlock())
      for (Operation &nested : region.front())
        walkSingleBlockRegionsPostOrder(&nested, callback);
  callback(op);
}
