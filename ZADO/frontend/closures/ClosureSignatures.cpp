//===- ClosureSignatures.cpp - Function-type signatures in source terms ---===//
//
// Naming, printing and comparison of function-type generators for the
// closure code. Comparison is by identity of the uniqued parts: two
// generators that differ in anything but the names of inferred parameters
// and their body constraints are different signatures.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/closures/ClosureSignatures.h"

#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/zado/ZADOWalks.h"
#include "ZADO/frontend/printing/SourcePrinter.h"

#include "llvm/Support/raw_ostream.h"

using namespace V::ZADO;

void V::ZADO::buildNamedParamDecls(llvm::SmallVectorImpl<ParamDeclAttr> &decls,
                                   GeneratorType generator) {
  PogListAttr pogList = generator.getPogListAttr();
  PositionalParamNamer namer(pogList);
  llvm::ArrayRef<PogMetadataAttr> pogs =
      pogList ? pogList.getPogs() : llvm::ArrayRef<PogMetadataAttr>();
  llvm::ArrayRef<mlir::Type> params = generator.getInputParams();
  for (size_t i = 0, e = std::min(pogs.size(), params.size()); i != e; ++i)
    decls.push_back(ParamDeclAttr::get(generator.getContext(),
                                       pogs[i].getName(),
                                       namer.nameType(params[i], 0)));
}

llvm::StringRef V::ZADO::getConventionKeyword(uint32_t convention) {
  switch (convention) {
  case 2:
  case 3: return "var";
  case 4: return "deinit";
  case 5: return "mut";
  case 6:
  case 7: return "ref";
  case 8:
  case 9: return "out";
  default: return "";
  }
}

void V::ZADO::printSignatureArgument(SignatureArgPrinter &printer,
                                     unsigned position, uint32_t convention,
                                     mlir::Type type) {
  llvm::StringRef keyword = getConventionKeyword(convention);
  if (!keyword.empty())
    printer.os << keyword << ' ';
  if (printer.funcType)
    if (mlir::StringAttr name = printer.funcType.getArgName(position);
        name && !name.getValue().empty())
      printer.os << name.getValue() << ": ";
  mlir::Type valueType = LIT::getValueTypeForConvention(type, convention);
  printer.os << printTypeAsIdentifier(printer.namer.nameType(valueType, 0),
                                      printer.session);
}

bool V::ZADO::isSameGeneratorSignature(GeneratorType lhs, GeneratorType rhs) {
  if (lhs == rhs)
    return true;
  if (lhs.getInputParams() != rhs.getInputParams() ||
      lhs.getGeneratedType() != rhs.getGeneratedType())
    return false;
  PogListAttr lhsList = lhs.getPogListAttr(), rhsList = rhs.getPogListAttr();
  if (!lhsList || !rhsList)
    return false;
  if (lhsList == rhsList)
    return true;
  if (lhsList.getConvention() != rhsList.getConvention())
    return false;
  llvm::ArrayRef<PogMetadataAttr> lhsPogs = lhsList.getPogs(),
                                  rhsPogs = rhsList.getPogs();
  for (auto [a, b] : llvm::zip(lhsPogs, rhsPogs)) {
    if (a.getPassingKind() != b.getPassingKind() ||
        a.getVariadic() != b.getVariadic() ||
        a.getDefaultValue() != b.getDefaultValue() ||
        a.getConstraints() != b.getConstraints())
      return false;
    if (a.getPassingKind() != PassingKind::inferred &&
        a.getName() != b.getName())
      return false;
  }
  return true;
}
