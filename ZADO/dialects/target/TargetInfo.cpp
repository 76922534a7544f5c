//===- TargetInfo.cpp - The target information attribute ------------------===//
//
// Syntax of #V.target, relocation-model names and the module attribute that
// names a module's target.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/target/TargetInfo.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/DialectImplementation.h"

using namespace V;
using namespace mlir;

//===----------------------------------------------------------------------===//
// Relocation models
//===----------------------------------------------------------------------===//

static constexpr llvm::StringLiteral kRelocationModelNames[] = {
    "static", "pic", "dynamic-no-pic", "ropi", "rwpi", "ropi-rwpi"};

ErrorOr<llvm::Reloc::Model> V::parseRelocationModel(llvm::StringRef name) {
  for (auto [code, candidate] : llvm::enumerate(kRelocationModelNames))
    if (name == candidate)
      return static_cast<llvm::Reloc::Model>(code);
  return ErrorOrSuccess("invalid relocation-model '" + name +
                        "', expected one of: `static`, `pic`, `dynamic-no-pic`, "
                        "`ropi`, `rwpi`, or `ropi-rwpi`");
}

llvm::StringRef V::stringifyRelocationModel(llvm::Reloc::Model model) {
  auto code = static_cast<unsigned>(model);
  // Only the six codes occur; anything else is not a model at all.
  if (code >= std::size(kRelocationModelNames))
    return "static";
  return kRelocationModelNames[code];
}

//===----------------------------------------------------------------------===//
// TargetInfoAttr
//===----------------------------------------------------------------------===//

int64_t TargetInfoAttr::getEffectiveIndexBitWidth() const {
  if (std::optional<int64_t> width = getIndexBitWidth())
    return *width;
  return getDataLayout().pointerSpecs[0].sizeInBits;
}

namespace {

enum TargetInfoParam {
  Triple,
  Arch,
  Features,
  Layout,
  Relocation,
  SimdWidth,
  IndexWidth,
  TuneCpu,
  AcceleratorArch,
  NumParams
};

constexpr llvm::StringLiteral kParamNames[] = {
    "triple",         "arch",           "features", "data_layout",
    "relocation_model", "simd_bit_width", "index_bit_width", "tune_cpu",
    "accelerator_arch"};

constexpr llvm::StringLiteral kParamTypes[] = {
    "llvm::Triple",      "::llvm::StringRef",  "::llvm::StringRef",
    "DataLayout",        "llvm::Reloc::Model", "int64_t",
    "std::optional<int64_t>", "::llvm::StringRef", "::llvm::StringRef"};

} // namespace

Attribute TargetInfoAttr::parse(AsmParser &parser, Type) {
  std::string strings[NumParams];
  DataLayout layout;
  llvm::Reloc::Model relocation = llvm::Reloc::Static;
  int64_t simdWidth = 0;
  std::optional<int64_t> indexWidth;
  bool seen[NumParams] = {};

  // Parses the value of one entry; value parsers report their own errors.
  auto parseValue = [&](unsigned param) -> ParseResult {
    SMLoc valueLoc = parser.getCurrentLocation();
    switch (param) {
    case SimdWidth:
      return parser.parseInteger(simdWidth);
    case IndexWidth: {
      int64_t width;
      OptionalParseResult result = parser.parseOptionalInteger(width);
      if (!result.has_value())
        return success();
      if (failed(*result))
        return failure();
      indexWidth = width;
      return success();
    }
    default:
      break;
    }
    if (parser.parseString(&strings[param]))
      return failure();
    if (param == Layout) {
      auto parsed = DataLayout::parse(strings[param]);
      if (parsed.isError())
        return parser.emitError(valueLoc, parsed.getMessage());
      layout = std::move(*parsed);
    } else if (param == Relocation) {
      auto parsed = parseRelocationModel(strings[param]);
      if (parsed.isError())
        return failure();
      relocation = *parsed;
    }
    return success();
  };

  if (parser.parseLess())
    return {};
  do {
    llvm::StringRef name;
    if (parser.parseKeyword(&name)) {
      parser.emitError(parser.getCurrentLocation(),
                       "expected a parameter name in struct");
      return {};
    }
    if (parser.parseEqual())
      return {};
    unsigned param = 0;
    while (param < NumParams && (seen[param] || name != kParamNames[param]))
      ++param;
    if (param == NumParams) {
      parser.emitError(parser.getCurrentLocation(),
                       "duplicate or unknown struct parameter name: ")
          << name;
      return {};
    }
    if (failed(parseValue(param))) {
      parser.emitError(parser.getCurrentLocation(),
                       "failed to parse V_TargetInfoAttr parameter '")
          << kParamNames[param] << "' which is to be a `" << kParamTypes[param]
          << "`";
      return {};
    }
    seen[param] = true;
  } while (succeeded(parser.parseOptionalComma()));

  for (unsigned required : {Triple, Arch}) {
    if (!seen[required]) {
      parser.emitError(parser.getCurrentLocation(),
                       "struct is missing required parameter: ")
          << kParamNames[required];
      return {};
    }
  }
  if (parser.parseGreater())
    return {};
  return TargetInfoAttr::get(parser.getContext(), llvm::Triple(strings[Triple]),
                             strings[Arch], strings[Features], std::move(layout),
                             relocation, simdWidth, indexWidth, strings[TuneCpu],
                             strings[AcceleratorArch]);
}

void TargetInfoAttr::print(AsmPrinter &printer) const {
  // Every text goes out as an escaped string literal, so that any attribute
  // that parsed (the triple and layout included) parses back.
  printer << "<triple = ";
  printer.printString(llvm::Triple::normalize(getTriple().str()));
  printer << ", arch = ";
  printer.printString(getArch());
  if (!getFeatures().empty()) {
    printer << ", features = ";
    printer.printString(getFeatures());
  }
  if (!getDataLayout().getLayoutString().empty()) {
    printer << ", data_layout = ";
    printer.printString(getDataLayout().getLayoutString());
  }
  if (getRelocationModel() != llvm::Reloc::Static)
    printer << ", relocation_model = \""
            << stringifyRelocationModel(getRelocationModel()) << '"';
  if (getSimdBitWidth() != 0)
    printer << ", simd_bit_width = " << getSimdBitWidth();
  if (std::optional<int64_t> width = getIndexBitWidth())
    printer << ", index_bit_width = " << *width;
  if (!getTuneCpu().empty()) {
    printer << ", tune_cpu = ";
    printer.printString(getTuneCpu());
  }
  if (!getAcceleratorArch().empty()) {
    printer << ", accelerator_arch = ";
    printer.printString(getAcceleratorArch());
  }
  printer << '>';
}

//===----------------------------------------------------------------------===//
// Module target information
//===----------------------------------------------------------------------===//

TargetInfoAttr V::getModuleTargetInfo(ModuleOp module) {
  return llvm::dyn_cast_or_null<TargetInfoAttr>(
      module->getAttr(kTargetInfoAttrName));
}

void V::setModuleTargetInfo(ModuleOp module, TargetInfoAttr targetInfo) {
  module->setAttr(kTargetInfoAttrName, targetInfo);
}

void V::removeModuleTargetInfo(ModuleOp module) {
  module->removeAttr(kTargetInfoAttrName);
}

TargetInfoAttr V::getEnclosingTargetInfo(Operation *op) {
  for (; op; op = op->getParentOp())
    if (auto module = llvm::dyn_cast<ModuleOp>(op))
      return getModuleTargetInfo(module);
  return {};
}
