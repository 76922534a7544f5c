//===- FunctionSymbolNames.cpp - Overload-unique function names -----------===//
//
// Types are written as source text; the '@' of symbol references becomes
// '_' so that the name stays one identifier. Result and error slots are no
// arguments of the source and leave no entry.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/FunctionSymbolNames.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/SemanticServices.h"

#include "llvm/ADT/SmallString.h"

using namespace V;
using namespace V::ZADO;

/// The mark of how an argument is passed: in memory, by reference, or
/// mutably; values passed plainly have none.
static llvm::StringRef getConventionMark(uint32_t convention) {
  switch (static_cast<ArgConvention>(convention)) {
  case ArgConvention::owned_in_mem:
  case ArgConvention::deinit_mem:
    return "$";
  case ArgConvention::ref:
  case ArgConvention::mutref:
    return "%";
  case ArgConvention::mut:
    return "&";
  default:
    return "";
  }
}

/// "{p,q}" of the propositions, nothing for none.
static void printConstraintList(llvm::raw_ostream &os,
                                llvm::ArrayRef<ConstraintAttr> constraints) {
  if (constraints.empty())
    return;
  os << "{";
  llvm::interleave(
      constraints, os,
      [&](ConstraintAttr constraint) { constraint.getProposition().print(os); },
      ",");
  os << "}";
}

/// printType's text of \p type, from \p typeTexts when it holds it.
static void printSymbolType(llvm::raw_ostream &os, mlir::Type type,
                            SymbolTypeTexts *typeTexts) {
  if (!typeTexts)
    return printType(os, type);
  auto [entry, inserted] = typeTexts->try_emplace(type);
  if (inserted) {
    llvm::raw_string_ostream text(entry->second);
    printType(text, type);
  }
  os << entry->second;
}

mlir::StringAttr V::ZADO::buildFnSymbolName(mlir::StringAttr name,
                                            DeclNode *enclosing,
                                            FuncTypeGeneratorType generator,
                                            SymbolTypeTexts *typeTexts) {
  llvm::SmallString<64> text;
  llvm::raw_svector_ostream os(text);
  os << name.getValue();

  // The function's own parameters: the last ones of the generator that the
  // enclosing declarations' parameters extend.
  FuncTypeGeneratorType full = generator;
  if (enclosing && enclosing->getOp())
    if (FuncTypeGeneratorType extended =
            LIT::buildFullFuncTypeGenerator(enclosing->getOp(), generator))
      full = extended;
  llvm::ArrayRef<mlir::Type> params = full.getInputParams();
  size_t own = std::min(params.size(), generator.getInputParams().size());
  PogListAttr paramList = full.getPogListAttr();
  if (own) {
    os << "[";
    for (size_t index = params.size() - own; index < params.size(); ++index) {
      if (index != params.size() - own)
        os << ",";
      if (paramList && paramList.isPosVariadicAt(index))
        os << "*";
      printSymbolType(os, params[index], typeTexts);
      if (paramList && index < paramList.getPogs().size())
        printConstraintList(os, paramList.getPogs()[index].getConstraints());
    }
    os << "]";
  }

  FuncType function = generator.getFuncType();
  PogListAttr argList = function.getPogList();
  llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
  os << "(";
  bool first = true;
  for (auto [index, input] : llvm::enumerate(function.getInputs())) {
    uint32_t convention = index < conventions.size() ? conventions[index] : 0;
    if (convention == uint32_t(ArgConvention::byref_result) ||
        convention == uint32_t(ArgConvention::byref_error))
      continue;
    if (!first)
      os << ",";
    first = false;
    if (argList && argList.getPassingKindAt(index) == PassingKind::kw)
      os << function.getArgName(index).getValue() << ":";
    if (function.isArgPackVariadic(index)) {
      os << "*";
      printSymbolType(os, input, typeTexts);
      continue;
    }
    bool positional = function.isArgPosVariadic(index);
    if (positional)
      convention = function.getVariadicConvention(index);
    printSymbolType(os, LIT::getValueTypeForConvention(input, convention),
                    typeTexts);
    os << getConventionMark(convention);
    if (positional)
      os << "*";
    else if (function.isArgKwVariadic(index))
      os << "**";
  }
  os << ")";
  if (PogListAttr own = generator.getPogListAttr())
    printConstraintList(os, own.getBodyConstraints());

  std::replace(text.begin(), text.end(), '@', '_');
  return mlir::StringAttr::get(name.getContext(), text);
}
