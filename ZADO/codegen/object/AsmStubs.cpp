//===- AsmStubs.cpp - Kernel entry generators and capture population ------===//
//
// Both builders make plain zado and pop operations, so that the device
// pipeline elaborates and lowers what they make like any other code: the
// entry generator becomes a concrete function of the instance's name whose
// LLVM metadata names the kernel id, and the populate function is inlined
// into its host caller, whose frame then owns the capture slots.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/AsmStubs.h"
#include "ZADO/codegen/object/Offload.h"

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/target/TargetInfo.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/interfaces/DataLayoutInterface.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Entry generators
//===----------------------------------------------------------------------===//

/// The kernel's location with its subprogram replaced by one of the stub,
/// which has the implementation's signature; the location itself when it
/// carries no subprogram.
static Location getStubLocation(Location kernelLoc, StringAttr stubName,
                                FuncType functionType) {
  // A location without a fused wrapper, or fused without a subprogram as its metadata, leaves
  // `old` null and is handed back unchanged below.
  auto fused = dyn_cast<FusedLoc>(kernelLoc);
  auto old = fused ? dyn_cast_if_present<DebugInfo::DISubprogramAttr>(
                         fused.getMetadata())
                   : DebugInfo::DISubprogramAttr();
  if (!old)
    return kernelLoc;

  MLIRContext *context = kernelLoc.getContext();
  auto wrap = [](ArrayRef<Type> types) {
    SmallVector<DebugInfo::DIType> wrapped;
    for (Type type : types)
      wrapped.push_back(DebugInfo::wrapInUnresolvedType(type));
    return wrapped;
  };
  // The stub has its own subroutine type because its signature is the instance's, while the
  // kernel's subprogram describes the function type the kernel was declared with.
  auto subroutine = DebugInfo::DISubroutineType::get(
      context, /*callingConvention=*/1, wrap(functionType.getInputs()),
      wrap(functionType.getResults()));
  // Every stub shares the source name "asm_stub"; parameters, arguments, parent, kind and
  // decorators are carried over from the kernel. What tells two stubs apart is the linkage name
  // `stubName`, passed in the next step.
  DebugInfo::SourceNameAttr oldName = old.getSourceName();
  auto sourceName = DebugInfo::SourceNameAttr::get(
      StringAttr::get(context, "asm_stub"), oldName.getParamTypes(),
      oldName.getArgTypes(), oldName.getParamValues(), oldName.getParent(),
      oldName.getKind(), oldName.getDecorators());
  // Compile unit, scope, file, lines and flags stay the kernel's, so the stub's debug info still
  // points at the kernel's source.
  auto subprogram = DebugInfo::DISubprogramAttr::get(
      context, old.getCompileUnit(), old.getScope(), sourceName, stubName,
      old.getFile(), old.getLine(), old.getScopeLine(), old.getSubprogramFlags(),
      subroutine);

  // The replacer walks the attributes nested in the location, so a subprogram deeper inside is
  // swapped as well as the one in the outer metadata.
  AttrTypeReplacer replacer;
  replacer.addReplacement(
      [&](DebugInfo::DISubprogramAttr) -> Attribute { return subprogram; });
  return cast<LocationAttr>(replacer.replace(kernelLoc));
}

// For an instance named "foo" this leaves two generators: the implementation "foo_asm_stub", which
// has the kernel's body, and the entry "foo", which does nothing but call it. The host's kernel is
// only read; what changes is its device clone, or a copy of that clone.
void V::ZADO::createAsmStub(GeneratorOp kernel, SymbolConstantAttr instance,
                            StringAttr instanceName, const IRMapping &clones,
                            SymbolTable *deviceSymbols, uint64_t kernelId,
                            bool recordKernelId) {
  // The kernel must have been cloned into the device module beforehand: `lookup` asserts that the
  // mapping has an entry.
  auto clone = cast<GeneratorOp>(clones.lookup(kernel.getOperation()));
  MLIRContext *context = kernel.getContext();
  StringAttr stubName =
      StringAttr::get(context, instanceName.getValue() + "_asm_stub");
  auto generatorType = cast<GeneratorType>(instance.getType());
  auto functionType = cast<FuncType>(generatorType.getGeneratedType());

  // Inserting at the clone puts the entry directly before it in the device module.
  OpBuilder builder(clone);
  Location loc = getStubLocation(kernel.getLoc(), stubName, functionType);

  // Read before anything is stripped, because the entry takes this name over from the
  // implementation.
  LinkageNameAttr linkageName = clone.getLinkageNameAttr();
  // Set on the clone before the copy below is made, so a second copy inherits both settings.
  clone.setExportKind(ExportKind::not_exported);
  clone.setInlineLevel(InlineLevel::always_inline);
  // Without a symbol table the clone itself becomes the implementation and loses its name to the
  // stub. With one, a copy does, and the clone keeps its name, body and linkage name for a further
  // instance of the same kernel.
  GeneratorOp implementation = clone;
  if (deviceSymbols) {
    implementation = cast<GeneratorOp>(clone->clone());
    deviceSymbols->insert(implementation);
  }
  implementation.setSymNameAttr(stubName);

  // The entry's metadata starts as a copy of the implementation's, whose own list is not extended
  // by the kernel id.
  SmallVector<Attribute> metadata(implementation.getLLVMMetadataArray().begin(),
                                  implementation.getLLVMMetadataArray().end());
  // The list is flat, a name followed by its value, so these two entries must stay adjacent and in
  // this order. The value is a 32-bit integer, so ids are expected to fit in 32 bits.
  if (recordKernelId) {
    metadata.push_back(StringAttr::get(context, kOffloadKernelIdAttrName));
    metadata.push_back(builder.getI32IntegerAttr(int32_t(kernelId)));
  }
  // The entry is concrete: the instance's values are bound inside it, so
  // it declares no parameters of its own (the kernel's declarations bound
  // again in its body would be redeclarations).
  auto entryType = GeneratorType::get(context, {}, functionType,
                                      generatorType.getPogList());
  auto entry = GeneratorOp::create(
      builder, loc, instanceName.getValue(), implementation.getSourceNameAttr(),
      entryType, functionType.getFunctionType(), {}, {},
      InlineLevel::none, ExportKind::exported, /*external=*/false, TypedAttr(),
      linkageName, builder.getArrayAttr(metadata),
      implementation.getLLVMArgMetadataArray(), PogListAttr());
  // The entry now carries the linkage name; left on the implementation too, it would be claimed by
  // both generators.
  if (linkageName)
    implementation.removeLinkageNameAttr();

  // `createBlock` also moves the builder into the new block. The entry's arguments mirror those of
  // the implementation's first block in number, order and type, so the call below can pass them
  // straight on.
  Block *body = builder.createBlock(&entry.getBodyRegion());
  if (!implementation.getBodyRegion().empty())
    for (BlockArgument argument : implementation.getBodyRegion().getArguments())
      body->addArgument(argument.getType(), loc);
  builder.setInsertionPointToStart(body);
  // The callee is found by name, with the instance's values as its parameters. This is the one
  // place where those values are bound, which lets the entry itself stay free of parameters.
  auto callee = SymbolConstantAttr::get(context, FlatSymbolRefAttr::get(stubName),
                                        instance.getParamValues(),
                                        instance.getType());
  auto call = CallOp::create(builder, loc, functionType.getResults(), callee,
                             TailKind::none, body->getArguments());
  ReturnOp::create(builder, loc, call.getResults());
}

//===----------------------------------------------------------------------===//
// Capture population
//===----------------------------------------------------------------------===//

void V::ZADO::createPopulateCapturesFunction(CaptureInfo &info,
                                             ModuleOp deviceModule, FuncOp kernel,
                                             std::optional<StringRef> name) {
  // Each capture is a typed string: its text names the compiler global and its type is that of the
  // captured value.
  ArrayRef<StringAttr> captures = kernel.getCrossDeviceCaptures();
  Location loc = DebugInfo::stripDebugInfoFromLocation(kernel.getLoc());
  MLIRContext *context = kernel.getContext();

  Type none = NoneType::get(context);
  auto bufferType = PointerType::get(none, /*addressSpace=*/0, /*nonNull=*/false);
  // The function takes one untyped pointer, the buffer to fill, and returns none.
  auto functionType = FuncType::get(FunctionType::get(context, {bufferType}, {none}),
                                    {/*read=*/0u}, FuncTypeFlags::Capturing);
  // A given name wins over the kernel's symbol: "foo" yields "foo_populate_captures".
  std::string functionName =
      (name ? *name : kernel.getSymName()).str() + "_populate_captures";

  OpBuilder builder(context);
  // The builder has no insertion point yet, so the function belongs to no module until its owner
  // places it. It must stay always_inline: called as a real function, it would leave the buffer
  // full of pointers into a frame that has ended.
  auto function = FuncOp::create(builder, loc, builder.getStringAttr(functionName),
                                 functionType, InlineLevel::always_inline,
                                 ExportKind::not_exported, /*external=*/false,
                                 /*convergent=*/false, LinkageNameAttr(), {});
  Block *body = builder.createBlock(&function.getBodyRegion());
  Value buffer = body->addArgument(bufferType, loc);

  TargetInfoAttr target = getEnclosingTargetInfo(deviceModule);
  // The buffer is viewed as an array of pointers, one element per capture. With 8-byte pointers,
  // capture 2 has its pointer at byte 16, whatever the sizes of captures 0 and 1.
  auto slotArrayType = PointerType::get(bufferType, 0, false);
  SmallVector<int64_t> sizes;
  for (auto [index, capture] : llvm::enumerate(captures)) {
    Type type = capture.getType();
    Value value = POP::CompilerGlobalLoadOp::create(
        builder, loc, type, StringAttr::get(context, capture.getValue()));
    // The loaded value has no address of its own, so it is spilled to a slot first; the buffer
    // then receives the slot's address, not the value.
    Value slot = createStackSlot(builder, loc, PointerType::get(type, 0, false));
    createPlainStore(builder, loc, value, slot);
    Value slots = POP::PointerBitcastOp::create(builder, loc, slotArrayType, buffer);
    Value position = createParamConstant(builder, loc, builder.getIndexAttr(index));
    Value element = POP::OffsetOp::create(builder, loc, slots, position);
    Value pointer = POP::PointerBitcastOp::create(builder, loc, bufferType, slot);
    createPlainStore(builder, loc, pointer, element);
    // A size of 0 stands for a capture whose size could not be worked out, either for lack of a
    // target or because the type has none to give. An entry is pushed regardless, which keeps
    // `sizes` aligned with the capture indices.
    std::optional<uint64_t> size = target ? getTypeByteSize(target, type)
                                          : std::optional<uint64_t>();
    sizes.push_back(int64_t(size.value_or(0)));
  }
  ReturnOp::create(builder, loc, createNoneConstant(builder, loc));

  // A kernel without captures still gets a record: an empty size array, a count of 0 and a
  // function that just returns.
  info.sizes = DenseI64ArrayAttr::get(context, sizes);
  info.count = uint32_t(captures.size());
  // The record takes ownership here; a function it held before is erased by the assignment.
  info.function = function.getOperation();
}
