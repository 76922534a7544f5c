//===- TargetInfo.cpp - The target information attribute ------------------===//
//
// The parameters of #V.target that text holds as strings, relocation-model
// names and the module attribute that names a module's target.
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
  // The position in the table is the enumerator's value, so the names must stay in the order of
  // llvm::Reloc::Model: "pic" is found at index 1, which is Reloc::PIC_. The match is exact and
  // case-sensitive.
  for (auto [code, candidate] : llvm::enumerate(kRelocationModelNames))
    if (name == candidate)
      return static_cast<llvm::Reloc::Model>(code);
  return ErrorOrSuccess("invalid relocation-model '" + name +
                        "', expected one of: `static`, `pic`, `dynamic-no-pic`, "
                        "`ropi`, `rwpi`, or `ropi-rwpi`");
}

// The inverse of parseRelocationModel, reading the same table by index, so a printed name parses
// back to the same model.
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
  // An explicit index width wins. Otherwise an index is as wide as a pointer in address space 0,
  // whose slot the DataLayout constructor creates.
  if (std::optional<int64_t> width = getIndexBitWidth())
    return *width;
  return getDataLayout().pointerSpecs[0].sizeInBits;
}

FailureOr<llvm::Triple> V::parseTripleParameter(AsmParser &parser) {
  std::string triple;
  if (parser.parseString(&triple))
    return failure();
  // Building a Triple cannot fail, since unrecognised components simply become unknown. The only
  // failure here is a missing string literal.
  return llvm::Triple(triple);
}

FailureOr<V::DataLayout> V::parseDataLayoutParameter(AsmParser &parser) {
  // Taken before the string is consumed, so that a layout error points at the string and not at
  // whatever follows it.
  SMLoc loc = parser.getCurrentLocation();
  std::string text;
  if (parser.parseString(&text))
    return failure();
  ErrorOr<V::DataLayout> layout = V::DataLayout::parse(text);
  // Unlike the relocation-model parser below, this one reports the layout's own message, which
  // tells what is wrong inside the string.
  if (layout.isError())
    return parser.emitError(loc, layout.getMessage());
  return std::move(*layout);
}

// The name's own complaint is not reported: the generic message of the
// attribute's parser says which parameter failed.
FailureOr<llvm::Reloc::Model>
V::parseRelocationModelParameter(AsmParser &parser) {
  std::string name;
  if (parser.parseString(&name))
    return failure();
  ErrorOr<llvm::Reloc::Model> model = parseRelocationModel(name);
  if (model.isError())
    return failure();
  return *model;
}

//===----------------------------------------------------------------------===//
// Module target information
//===----------------------------------------------------------------------===//

TargetInfoAttr V::getModuleTargetInfo(ModuleOp module) {
  // The result is null both when the attribute is absent and when it is of another kind, so
  // callers cannot tell these cases apart.
  return llvm::dyn_cast_or_null<TargetInfoAttr>(
      module->getAttr(kTargetInfoAttrName));
}

void V::setModuleTargetInfo(ModuleOp module, TargetInfoAttr targetInfo) {
  // Replaces a target the module already names.
  module->setAttr(kTargetInfoAttrName, targetInfo);
}

void V::removeModuleTargetInfo(ModuleOp module) {
  module->removeAttr(kTargetInfoAttrName);
}

TargetInfoAttr V::getEnclosingTargetInfo(Operation *op) {
  // The walk ends at the first module, with or without a target. An operation in a module without
  // one, nested in a module that has one, gets null and does not inherit the outer target. A null
  // operation also gives null.
  for (; op; op = op->getParentOp())
    if (auto module = llvm::dyn_cast<ModuleOp>(op))
      return getModuleTargetInfo(module);
  return {};
}
