//===- OutlineClosuresNew.cpp - Runtime closures as generators ------------===//
//
// Before elaboration a runtime closure is a zado.closure.init nested in the
// body of a generator: its region is the nested function's body, its
// operands the captured values. Each becomes explicit code: a top-level
// body generator that takes the closure struct as its first argument, the
// struct's move, copy and del methods when the front end asked for them
// (through the witnesses of the closure's struct generator), and, where the
// closure was created, code that allocates the struct and fills one field
// per capture. Parameters of the enclosing code that the closure needs
// become leading input parameters of all of these. Afterwards closure
// types, closure type parameters, closure method symbols and closure
// references in struct generator references are rewritten module-wide to
// the outlined forms.
//
//===----------------------------------------------------------------------===//

#include "ZADO/transforms/ParamScopeWork.h"
#include "ZADO/transforms/Passes.h"
#include "ZADO/transforms/PostElaborationUtils.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/pop/POPOps.h"
#include "ZADO/dialects/zado/ZADOCallOps.h"
#include "ZADO/dialects/zado/ZADOClosureKinds.h"
#include "ZADO/dialects/zado/ZADOClosureOps.h"
#include "ZADO/dialects/zado/ZADODataOps.h"
#include "ZADO/dialects/zado/ZADODeclOps.h"
#include "ZADO/dialects/zado/ZADOFuncOps.h"
#include "ZADO/dialects/zado/ZADOParamOps.h"
#include "ZADO/dialects/zado/ZADOParamScope.h"
#include "ZADO/support/ir/AttributeVisits.h"
#include "ZADO/support/ir/IRUtils.h"

#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/SymbolTable.h"
#include "mlir/Transforms/RegionUtils.h"
#include "llvm/ADT/SetVector.h"

#include <array>
#include <optional>

namespace V::ZADO {
#define GEN_PASS_DEF_OUTLINECLOSURESNEW
#include "ZADO/transforms/PostElaborationPasses.h.inc"
} // namespace V::ZADO

using namespace mlir;
using namespace V::ZADO;
namespace DI = V::DebugInfo;

namespace {

// The kinds compared with ClosureType::getFlags(). With captures, escaping gets an aligned heap
// allocation and the others a stack slot. The trivial kind passes the struct itself as first
// argument and gets no move, copy or del; the other three pass a pointer to it. When the struct is
// built from the captures, escaping and nonescaping make it memory-only.
enum ClosureFlags : uint32_t {
  escaping = 0,
  nonescaping = 1,
  trivial = 2,
  register_passable = 3
};

/// A closure is named by its parent symbol and its own name.
using ClosureKey = std::pair<Attribute, Attribute>;
using MethodKey = std::tuple<Attribute, Attribute, uint32_t>;
using ParamSet = llvm::SetVector<ParamDeclAttr>;

// What the outlining of one closure leaves behind for the module-wide rewrite and for closures
// outlined later. outlineClosure and ClosureGenerator fill the maps, and replaceClosureElements
// reads them once every closure is done.
struct ClosureOutliningState {
  ClosureOutliningState(SymbolTable &symbols, ParamScopeWalkCache &cache,
                        bool debugBuild)
      : symbols(symbols), cache(cache), debugBuild(debugBuild) {}

  // Handed to uniqueSymbolName for each new symbol, so it runs on across all closures of the
  // module.
  unsigned counter = 0;
  SymbolTable &symbols;
  ParamScopeWalkCache &cache;
  // The parameters each outlined closure takes from its surroundings, in insertion order. That
  // order is shared by the input parameters of the body, the methods and the struct generator, and
  // by the values put into rewritten references, so it must not differ between them.
  DenseMap<ClosureKey, ParamSet> closureCaptures;
  // Maps a method, by parent symbol, function name and ClosureMethod value, to the constant that
  // replaces its closure symbol. The key must be built from the same three parts where it is
  // stored and where it is looked up.
  DenseMap<MethodKey, SymbolConstantAttr> closureSymbols;
  DenseMap<Type, StructType> structTypes;
  DenseMap<Type, StructInstanceType> instanceTypes;
  // The struct generator of each outlined closure, needed when a closure type appears as a type
  // parameter and must become a reference to that generator.
  DenseMap<Type, StructGeneratorOp> structGenerators;
  bool debugBuild;
};

// One capture and the functions that handle its field. The position of a record in the list is the
// index of its field in the closure struct, so records, field types and struct fields must keep
// one order.
struct CaptureRecord {
  // Called where the closure is created, to fill the field from the enclosing value. When null,
  // the value is moved into the field with a plain load or store.
  TypedAttr initFunction;
  // Called by the del method on the field's address; null when the field needs no destruction.
  TypedAttr destroyFunction;
  Value value;
  /// The capture is the address of the value the closure holds.
  bool inMemory = false;
  /// What the move and copy methods transfer this field with.
  TypedAttr moveFunction, copyFunction;
};

// Everything ClosureGenerator needs to know about the closure being outlined. It is an aggregate
// initialised by position in outlineClosure, so the order of the fields matters.
struct ClosureOutlineContext {
  ParamSet capturedParams;
  ClosureType closureType;
  ClosureInitOp closureInit;
  GeneratorOp enclosingGenerator;
  /// Every capture held in memory has a copy function.
  bool copyAvailable;
  Location location;
  // Closure symbols found in the witnesses of the struct generator, indexed by ClosureMethod
  // value. An entry stays null when the front end asked for no such method, and that method is
  // then not generated.
  std::array<ClosureSymbolAttr, 5> methodSymbols;
  StructType closureStruct;
  Type selfType;
};

// The init yields either the closure type itself or a pointer to it; both lead to the same closure
// type here.
ClosureType getClosureTypeOf(ClosureInitOp init) {
  Type type = init.getResult().getType();
  if (auto pointer = dyn_cast<PointerType>(type))
    type = pointer.getElementType();
  return dyn_cast<ClosureType>(type);
}

ClosureKey getClosureKey(ClosureType type) {
  return {type.getParentSymbol(), type.getName()};
}

ClosureKey getClosureKey(ParamClosureType type) {
  return {type.getParentSymbol(), type.getName()};
}

// The symbol under which the pass looks up the closure's struct generator. Just the root of the
// parent symbol counts: a parent @f::@g with a closure named c gives "f::c".
std::string getStructGeneratorName(ClosureType type) {
  return (type.getParentSymbol().getRootReference().getValue() +
          "::" + type.getName().getValue())
      .str();
}

// Null for a type that is not a function type generator, which the callers test before they use
// the result.
FuncType getGeneratedFuncType(Type generator) {
  if (auto funcGenerator = dyn_cast<FuncTypeGeneratorType>(generator))
    return funcGenerator.getFuncType();
  return {};
}

/// The argument metadata the witness \p symbol promises for a method of
/// \p numInputs arguments, so that the outlined method's type is the one
/// the witness is looked up by; null when it promises none or another
/// shape.
PogListAttr getWitnessArgPogList(ClosureSymbolAttr symbol, size_t numInputs) {
  // A null symbol is allowed here and gives a null list. The size check counts the closure
  // argument too, so a body with self and two arguments has to be compared with 3.
  FuncType type = symbol ? getGeneratedFuncType(symbol.getType()) : FuncType();
  if (!type || type.getInputs().size() != numInputs)
    return {};
  return type.getPogList();
}

//===----------------------------------------------------------------------===//
// Generation
//===----------------------------------------------------------------------===//

class ClosureGenerator {
public:
  ClosureGenerator(ClosureOutliningState &state, ClosureOutlineContext &context,
                   ArrayRef<CaptureRecord> records)
      : state(state), context(context), records(records),
        mlirContext(context.closureInit.getContext()) {}

  Value createClosureValue(StructInstanceType instance, bool memoryForm);
  LogicalResult createBodyGenerator();
  void addMethods(Location auxiliary);
  Location getPositionLoc();

private:
  // Makes a name that is free in the module's symbol table. createGenerator inserts each new
  // generator in that table, so a name handed out earlier counts as taken.
  std::string uniqueName(const Twine &base) {
    return V::uniqueSymbolName(base.str(), state.symbols, state.counter);
  }
  GeneratorOp createGenerator(Location loc, StringRef name);
  void createMethodGenerator(Location loc, ClosureMethod method,
                             FunctionType type, ArrayRef<uint32_t> conventions,
                             function_ref<void(GeneratorOp)> buildBody);
  void emitCaptureInit(OpBuilder &builder, Location loc, TypedAttr function,
                       Value source, Value destination);
  // The methods return a none value, in keeping with the single none result of their function
  // types.
  void finishWithNone(OpBuilder &builder, Location loc) {
    ReturnOp::create(builder, loc,
                     ValueRange{createNoneConstant(builder, loc)});
  }

  ClosureOutliningState &state;
  ClosureOutlineContext &context;
  ArrayRef<CaptureRecord> records;
  MLIRContext *mlirContext;
};

// Prefers the bare file position, without the scope that the fused location carries, for the
// closure argument added to the body.
Location ClosureGenerator::getPositionLoc() {
  if (FileLineColRange position = DI::findFileLineColLoc(context.location))
    return position;
  return context.location;
}

// Creates an empty generator just before the enclosing one and enters it in the symbol table. The
// caller has to supply the body, function type, generator type and input parameters.
GeneratorOp ClosureGenerator::createGenerator(Location loc, StringRef name) {
  OpBuilder builder(context.enclosingGenerator);
  // The real type follows once the body is known.
  auto placeholder =
      GeneratorType::get(mlirContext, {},
                         FuncType::get(FunctionType::get(mlirContext, {}, {}),
                                       {}, FuncTypeFlags::None),
                         {});
  auto generator = GeneratorOp::create(
      builder, loc, name,
      StringAttr::get(mlirContext, context.closureType.getName().getValue()),
      placeholder, FunctionType::get(mlirContext, {}, {}), {}, {},
      InlineLevel::none, ExportKind::not_exported, /*external=*/false,
      TypedAttr(), LinkageNameAttr(), ArrayAttr::get(mlirContext, {}),
      ArrayAttr::get(mlirContext, {}), PogListAttr());
  state.symbols.insert(generator, Block::iterator(context.enclosingGenerator));
  return generator;
}

// Rewrites the body to read its captures from the closure argument, outlines it, and then emits,
// before the init, the allocation and the filling of the fields. Returns the address of the struct
// in both forms, or a null value when the body could not be outlined. The memory form takes the
// argument as a pointer, the other as the struct value.
Value ClosureGenerator::createClosureValue(StructInstanceType instance,
                                           bool memoryForm) {
  ClosureInitOp init = context.closureInit;
  Block &entry = init.getBodyRegion().front();
  // The closure goes in front of the existing arguments. createBodyGenerator reads the argument
  // types from this block and so expects the insertion to have happened.
  BlockArgument self =
      entry.insertArgument(0u, context.selfType, getPositionLoc());
  auto isCapture = [&](Value value) {
    return llvm::any_of(
        records, [&](const CaptureRecord &r) { return r.value == value; });
  };
  if (!records.empty()) {
    // A lifetime marker speaks of the enclosing code's allocation, which
    // the body no longer sees.
    SmallVector<Operation *> markers;
    // The markers are gathered first and changed afterwards, since erasing operations inside the
    // walk would disturb it. This must come before the uses are replaced: later the operands would
    // be field values and no longer be recognised as captures.
    init.getBodyRegion().walk([&](Operation *op) {
      if (isa<POP::StackAllocLifetimeStartOp, POP::StackAllocLifetimeEndOp>(
              op) &&
          op->getNumOperands())
        markers.push_back(op);
    });
    for (Operation *marker : markers) {
      // Operands that are not captures stay. With b captured, a marker on (a, b, c) keeps (a, c),
      // and a marker on b alone is erased.
      SmallVector<Value> kept;
      for (Value operand : marker->getOperands())
        if (!isCapture(operand))
          kept.push_back(operand);
      if (kept.size() == marker->getNumOperands())
        continue;
      if (kept.empty())
        marker->erase();
      else
        marker->setOperands(kept);
    }
  }
  OpBuilder builder = OpBuilder::atBlockBegin(&entry);
  // All field accesses go to the start of the entry block, so they dominate every use in the body.
  for (auto [index, record] : llvm::enumerate(records)) {
    Value replacement, captured = record.value;
    if (memoryForm) {
      // For a capture in memory the body already works with an address, so the field's address
      // takes its place. A capture held as a value has to be loaded from the field first.
      replacement = StructGEPOp::create(builder, context.location, self, index);
      if (!record.inMemory)
        replacement = createPlainLoad(builder, context.location, replacement);
    } else {
      replacement = StructExtractOp::create(builder, context.location, self,
                                            builder.getIndexAttr(index));
    }
    // Limits the change to uses nested in the init. The init's own capture operands and uses
    // elsewhere in the enclosing code keep the original value, which is still needed below to fill
    // the field.
    captured.replaceUsesWithIf(replacement, [&](OpOperand &use) {
      return init->isProperAncestor(use.getOwner());
    });
  }
  // The body is moved out before anything is emitted at the creation site, so a failure here
  // leaves no half-filled allocation behind.
  if (failed(createBodyGenerator()))
    return {};

  // Until now the builder stood in the entry block, which has moved to the new generator. The
  // creation code belongs in the enclosing code, right before the init it will replace.
  builder.setInsertionPoint(init);
  Location loc = init.getLoc();
  auto selfPointer = PointerType::get(context.closureStruct, 0, false);
  Value allocation;
  // An escaping closure may outlive the frame that creates it, so its struct cannot live in a
  // stack slot.
  if (context.closureType.getFlags() == escaping) {
    TypedAttr structType =
        TypeParamAttr::get(context.closureStruct, TypeType::get(mlirContext));
    // Size and alignment are built as parameter expressions over the struct type and the current
    // target, because field types may still depend on parameters that have no value yet.
    TypedAttr target = ParamOperatorAttr::getWithType(
        POC::current_target, {}, TargetType::get(mlirContext));
    Value size = createParamConstant(
        builder, loc,
        ParamOperatorAttr::getWithType(POC::get_sizeof, {structType, target},
                                       builder.getIndexType()));
    Value align = createParamConstant(
        builder, loc,
        ParamOperatorAttr::getWithType(POC::get_alignof, {structType, target},
                                       builder.getIndexType()));
    allocation =
        POP::AlignedAllocOp::create(builder, loc, selfPointer, align, size);
  } else {
    allocation = POP::StackAllocationOp::create(
        builder, loc, selfPointer, builder.getIndexAttr(1), TypedAttr(),
        builder.getUnitAttr());
  }
  // Fills the fields in record order. A capture with an init function goes through
  // emitCaptureInit, one in memory without such a function is loaded from its address and stored,
  // and a plain value is stored directly.
  for (auto [index, record] : llvm::enumerate(records)) {
    Value field = StructGEPOp::create(builder, loc, allocation, index);
    if (record.initFunction)
      emitCaptureInit(builder, loc, record.initFunction, record.value, field);
    else if (record.inMemory)
      createPlainStore(builder, loc,
                       createPlainLoad(builder, loc, record.value), field);
    else
      createPlainStore(builder, loc, record.value, field);
  }
  // Recorded for the later rewrite of this closure type. The path for closures without captures
  // does not come through here and records the same two entries itself.
  state.structTypes[context.closureType] = context.closureStruct;
  state.instanceTypes[context.closureType] = instance;
  return allocation;
}

// Moves the closure's body into a new top-level generator, gives that generator its types and
// parameters, and records the constant that replaces the call symbol. The closure argument must
// already be first in the entry block, and uses of captures must already be replaced. The call
// witness must exist, since its names form the key.
LogicalResult ClosureGenerator::createBodyGenerator() {
  ClosureInitOp init = context.closureInit;
  bool isTrivial = context.closureType.getFlags() == trivial;
  Block &entry = init.getBodyRegion().front();
  // Taken from the entry block rather than from the init's function type, so that the inputs
  // include the inserted closure argument. The results are those of the init.
  auto functionType = FunctionType::get(mlirContext, entry.getArgumentTypes(),
                                        init.getFunctionType().getResults());

  // Captured parameters come first and the closure's own after them. paramValues below follows the
  // same order, since parameters are bound by position.
  SmallVector<ParamDeclAttr> inputParams(context.capturedParams.begin(),
                                         context.capturedParams.end());
  llvm::append_range(inputParams, init.getInputParams().getValue());
  FuncType closureFunc = getGeneratedFuncType(init.getFuncTypeGenerator());
  // One convention per argument, starting with the closure's: read for a struct passed by value,
  // read_mem for a pointer to it. Those of the original signature follow.
  SmallVector<uint32_t> conventions{
      uint32_t(isTrivial ? ArgConvention::read : ArgConvention::read_mem)};
  FuncTypeFlags flags = FuncTypeFlags::None;
  if (closureFunc) {
    llvm::append_range(conventions, closureFunc.getArgConventions());
    flags = closureFunc.getFlags();
  }

  ClosureSymbolAttr call = context.methodSymbols[uint32_t(ClosureMethod::call)];

  StringRef closureName = context.closureType.getName().getValue();
  // The enclosing symbol and the closure name are joined with one underscore, so closure c in
  // generator f starts from "f_c" before it is made unique.
  GeneratorOp generator = createGenerator(
      context.location,
      uniqueName(context.enclosingGenerator.getSymName() + "_" + closureName));
  generator.setInlineLevel(init.getInlineLevel());
  if (!init.getLLVMMetadataArray().empty())
    generator.setLLVMMetadataArrayAttr(init.getLLVMMetadataArray());
  if (!init.getLLVMArgMetadataArray().empty()) {
    // Argument metadata goes by position, so an empty entry for the closure argument has to lead.
    // Metadata [a, b] becomes [{}, a, b].
    SmallVector<Attribute> metadata{ArrayAttr::get(mlirContext, {})};
    llvm::append_range(metadata, init.getLLVMArgMetadataArray());
    generator.setLLVMArgMetadataArrayAttr(
        ArrayAttr::get(mlirContext, metadata));
  }
  if (init.getLinkageNameAttr())
    generator.setLinkageNameAttr(init.getLinkageNameAttr());

  // Captured parameters are bound to references of the same name, which resolve where the symbol
  // is used, while the closure's own stay unbound for the caller to supply. With T captured and N
  // declared by the closure, the generator takes (T, N) and the symbol passes T and leaves N open.
  SmallVector<TypedAttr> paramValues;
  for (ParamDeclAttr decl : context.capturedParams)
    paramValues.push_back(
        ParamDeclRefAttr::get(mlirContext, decl.getName(), decl.getType()));
  for (ParamDeclAttr decl : init.getInputParams().getValue())
    paramValues.push_back(UnboundAttr::get(mlirContext, decl.getType()));

  // Empties the init's region. Whatever depends on the entry block being inside the init, such as
  // the replacement of captured values, must be done before this.
  generator.getBodyRegion().takeBody(init.getBodyRegion());

  DI::DebugInfoBuilder debugInfo(mlirContext);
  // Sets up the compile unit and the subprogram as scopes for the locations of the moved body.
  // Without a subprogram on the generator no scope is pushed, but the region is still processed.
  if (DI::DISubprogramAttr subprogram = DI::getFunctionSubprogram(generator)) {
    if (DI::DICompileUnitAttr unit = subprogram.getCompileUnit())
      debugInfo.createCompileUnit(
          unit.getSourceLanguage(), unit.getFile(),
          unit.getProducer() ? unit.getProducer().getValue() : StringRef(),
          unit.getIsOptimized(), unit.getEmissionKind(), DI::NameTableKind(2));
    debugInfo.pushScope(subprogram);
  }
  if (failed(debugInfo.scopeRegion(generator.getBodyRegion())))
    return failure();

  // Makes problems found while the generator types are built show up at the new generator; the
  // types then come back null and are tested below.
  auto emitError = [&] { return generator.emitError(); };
  PogListAttr argPogs =
      getWitnessArgPogList(call, functionType.getNumInputs());
  GeneratorType generatorType = GeneratorType::getFuncGeneratorFromDecls(
      inputParams, functionType, conventions, flags, {}, {}, emitError,
      argPogs);
  // The type as a user of the symbol sees it: the captured parameters are already bound there, so
  // just the closure's own are listed. The function type is the same in both, closure argument
  // included.
  GeneratorType callType = GeneratorType::getFuncGeneratorFromDecls(
      init.getInputParams().getValue(), functionType, conventions, flags, {},
      {}, emitError, argPogs);
  if (!generatorType || !callType)
    return failure();
  generator.setFunctionTypeAttr(TypeAttr::get(functionType));
  generator.setFuncTypeGeneratorAttr(TypeAttr::get(generatorType));
  generator.setInputParams(inputParams);

  // From here on a closure symbol for this call can be resolved. Its own type is callType,
  // matching the parameters left unbound in paramValues.
  state.closureSymbols[{call.getParentSymbol(), call.getNestedFuncName(),
                        uint32_t(ClosureMethod::call)}] =
      SymbolConstantAttr::get(
          mlirContext, FlatSymbolRefAttr::get(generator.getSymNameAttr()),
          paramValues, cast<FuncTypeGeneratorType>(callType));
  return success();
}

// Transfers one captured value with the given function, which comes in two shapes. With two inputs
// it takes source and destination and writes the result itself; otherwise it takes the source and
// returns the value, which is stored in the destination here.
void ClosureGenerator::emitCaptureInit(OpBuilder &builder, Location loc,
                                       TypedAttr function, Value source,
                                       Value destination) {
  FuncType type = getGeneratedFuncType(function.getType());
  if (!type)
    return;
  if (type.getInputs().size() == 2) {
    CallParamOp::create(builder, loc, type.getResults(), function,
                        ValueRange{source, destination}, TailKind::none);
    return;
  }
  auto call = CallParamOp::create(builder, loc, type.getResults(), function,
                                  ValueRange{source}, TailKind::none);
  // A function without results has nothing to store.
  if (call->getNumResults())
    createPlainStore(builder, loc, call->getResult(0), destination);
}

// Builds one of the move, copy and del methods and records the constant that replaces its symbol.
// `buildBody` must create an entry block whose arguments agree with `type`, as the types set here
// are not derived from the block.
void ClosureGenerator::createMethodGenerator(
    Location loc, ClosureMethod method, FunctionType type,
    ArrayRef<uint32_t> conventions, function_ref<void(GeneratorOp)> buildBody) {
  ClosureSymbolAttr witness = context.methodSymbols[uint32_t(method)];
  // No witness means the front end did not ask for this method, so no generator is created and no
  // symbol recorded.
  if (!witness)
    return;
  // The method name stands between double underscores: enclosing f and closure c give "f__", the
  // method and "__c".
  GeneratorOp generator = createGenerator(
      loc, uniqueName(context.enclosingGenerator.getSymName() + "__" +
                      stringifyClosureMethod(method) + "__" +
                      context.closureType.getName().getValue()));
  buildBody(generator);
  // A method takes the captured parameters alone. The closure's own input parameters belong to the
  // call and play no part in moving, copying or destroying the struct.
  SmallVector<ParamDeclAttr> params(context.capturedParams.begin(),
                                    context.capturedParams.end());
  auto emitError = [&] { return generator.emitError(); };
  PogListAttr argPogs = getWitnessArgPogList(witness, type.getNumInputs());
  GeneratorType generatorType = GeneratorType::getFuncGeneratorFromDecls(
      params, type, conventions, FuncTypeFlags::None, {}, {}, emitError,
      argPogs);
  if (!generatorType)
    return;
  generator.setFuncTypeGeneratorAttr(TypeAttr::get(generatorType));
  generator.setFunctionTypeAttr(TypeAttr::get(type));
  generator.setInputParams(params);

  SmallVector<TypedAttr> paramValues;
  for (ParamDeclAttr decl : params)
    paramValues.push_back(
        ParamDeclRefAttr::get(mlirContext, decl.getName(), decl.getType()));
  // With each parameter of the method bound, the symbol's type has no open parameters, unlike the
  // one recorded for the body. The argument metadata of the witness is added so that the constant
  // has the same type as the symbol it replaces.
  FuncType symbolFunc = FuncType::get(type, conventions, FuncTypeFlags::None);
  if (argPogs)
    symbolFunc = symbolFunc.withMetadata({}, argPogs);
  auto symbolType = GeneratorType::get(mlirContext, {}, symbolFunc, {});
  state.closureSymbols[{witness.getParentSymbol(), witness.getNestedFuncName(),
                        uint32_t(method)}] =
      SymbolConstantAttr::get(
          mlirContext, FlatSymbolRefAttr::get(generator.getSymNameAttr()),
          paramValues, cast<FuncTypeGeneratorType>(symbolType));
}

// Generates move, copy and del for a closure passed by pointer. The bodies work field by field in
// record order, through the functions kept in the records. `auxiliary` serves as their location in
// place of the body's.
void ClosureGenerator::addMethods(Location auxiliary) {
  Type self = context.selfType;
  Type none = V::ZADO::NoneType::get(mlirContext);
  // Both arguments are pointers to the struct: the source first, then the storage that receives
  // the new closure.
  auto pairType = FunctionType::get(mlirContext, {self, self}, {none});
  auto copyOrMove = [&](bool move) {
    // Move and copy share one body and differ in the field functions and in the source convention:
    // a move ends the source's life, hence deinit_mem, while a copy just reads it. The destination
    // is a result passed by reference in both cases.
    createMethodGenerator(
        auxiliary, move ? ClosureMethod::move : ClosureMethod::copy, pairType,
        {uint32_t(move ? ArgConvention::deinit_mem : ArgConvention::read_mem),
         uint32_t(ArgConvention::byref_result)},
        [&](GeneratorOp generator) {
          Location loc = generator.getLoc();
          Block &entry = generator.getBodyRegion().emplaceBlock();
          Value source = entry.addArgument(self, loc);
          Value destination = entry.addArgument(self, loc);
          OpBuilder builder = OpBuilder::atBlockEnd(&entry);
          // A field without a function, such as a capture held as a plain value, is transferred by
          // loading it from the source and storing it in the destination.
          for (auto [index, record] : llvm::enumerate(records)) {
            Value to = StructGEPOp::create(builder, loc, destination, index);
            Value from = StructGEPOp::create(builder, loc, source, index);
            TypedAttr function =
                move ? record.moveFunction : record.copyFunction;
            if (function)
              emitCaptureInit(builder, loc, function, from, to);
            else
              createPlainStore(builder, loc,
                               createPlainLoad(builder, loc, from), to);
          }
          finishWithNone(builder, loc);
        });
  };
  copyOrMove(/*move=*/true);
  // A struct can be copied just when each of its in-memory captures can. A closure with no
  // captures passes this test, and its copy method then only returns.
  if (context.copyAvailable)
    copyOrMove(/*move=*/false);
  createMethodGenerator(
      auxiliary, ClosureMethod::del,
      FunctionType::get(mlirContext, {self}, {none}),
      {uint32_t(ArgConvention::deinit_mem)}, [&](GeneratorOp generator) {
        Location loc = generator.getLoc();
        Block &entry = generator.getBodyRegion().emplaceBlock();
        Value closure = entry.addArgument(self, loc);
        OpBuilder builder = OpBuilder::atBlockEnd(&entry);
        for (auto [index, record] : llvm::enumerate(records)) {
          // Skipped before any field address is taken, so a closure of plain values gets a del
          // method that just returns.
          if (!record.destroyFunction)
            continue;
          FuncType type =
              getGeneratedFuncType(record.destroyFunction.getType());
          Value field = StructGEPOp::create(builder, loc, closure, index);
          CallParamOp::create(
              builder, loc, type ? type.getResults() : ArrayRef<Type>(),
              record.destroyFunction, ValueRange{field}, TailKind::none);
        }
        finishWithNone(builder, loc);
      });
}

/// The closure's location for its methods: its subprogram, when it has one,
/// renamed so that the methods do not claim the body's linkage name.
Location makeAuxiliaryLocation(Location loc) {
  // The subprogram, if there is one, sits in the metadata of the fused location built by
  // getOutlinedLocation. Any other location is returned unchanged.
  auto fused = dyn_cast<FusedLoc>(loc);
  auto subprogram =
      fused ? dyn_cast_or_null<DI::DISubprogramAttr>(fused.getMetadata())
            : DI::DISubprogramAttr();
  if (!subprogram)
    return loc;
  MLIRContext *context = loc.getContext();
  StringAttr linkage = subprogram.getLinkageName();
  // A linkage name "f" becomes "f_auxiliary", and a subprogram without one gets "_auxiliary".
  // File, line, scope and flags are kept; the subroutine type is replaced by an empty one, since
  // the methods do not share the body's signature.
  auto renamed = DI::DISubprogramAttr::get(
      subprogram.getCompileUnit(), subprogram.getScope(),
      subprogram.getSourceName(),
      StringAttr::get(context, (linkage ? linkage.getValue() : StringRef()) +
                                   "_auxiliary"),
      subprogram.getFile(), subprogram.getLine(), subprogram.getScopeLine(),
      subprogram.getSubprogramFlags(),
      DI::DISubroutineType::get(context, {}, {}));
  // Keeps the original positions and exchanges just the scope, so the methods still point to the
  // closure's place in the source.
  return FusedLoc::get(context, fused.getLocations(), renamed);
}

//===----------------------------------------------------------------------===//
// Capture analysis
//===----------------------------------------------------------------------===//

/// Refuses a value of the enclosing code that the body uses but the
/// capture list leaves out; `captureEntries` maps each listed capture to its
/// entry.
static LogicalResult
checkCaptureList(ClosureInitOp init, ClosureType closureType,
                 const DenseMap<Value, Attribute> &captureEntries) {
  // A set vector keeps the order in which the uses are met, so the errors come out in the same
  // order on each run.
  llvm::SetVector<Value> usedAbove;
  getUsedValuesDefinedAbove(init.getBodyRegion(), usedAbove);
  bool implicitCaptures = false;
  for (Value value : usedAbove) {
    // Just being in the map counts; what the entry holds is looked at later, in
    // collectCaptureRecords.
    if (captureEntries.count(value))
      continue;
    emitError(value.getLoc())
        << "value is a capture of closure " << closureType.getName().getValue()
        << " but is not in the capture list";
    // The loop goes on after an error, so a single run reports each missing capture and not just
    // the first.
    implicitCaptures = true;
  }
  return failure(implicitCaptures);
}

/// The record of each capture and the type of its field; `copyAvailable`
/// ends false when a capture has no copy function.
static SmallVector<CaptureRecord>
collectCaptureRecords(ClosureInitOp init,
                      const DenseMap<Value, Attribute> &captureEntries,
                      SmallVectorImpl<Type> &fieldTypes, bool &copyAvailable) {
  // Follows the order of the init's captures and appends to both lists in step, which fixes the
  // field index of each capture.
  SmallVector<CaptureRecord> records;
  for (Value capture : init.getCaptures()) {
    CaptureRecord record;
    record.value = capture;
    // A triple marks a capture held in memory. Its parts serve as copy, move and destroy function,
    // in that order. Any other entry, or none, means that the value itself is stored in the field.
    auto triple =
        dyn_cast_or_null<MemSymbolTripleAttr>(captureEntries.lookup(capture));
    if (triple) {
      // One missing copy function leaves the closure without a copy method.
      copyAvailable = copyAvailable && triple.getFirst();
      // The capture is an address but the field holds the pointee, so the struct owns a value and
      // not a pointer into the enclosing frame.
      fieldTypes.push_back(
          cast<PointerType>(capture.getType()).getElementType());
      // The flag selects whether creating the closure moves or copies the value in. For the triple
      // (C, M, D) a set flag gives M here and a clear one gives C; in both cases the move method
      // uses M and the copy method uses C.
      record.initFunction =
          triple.getFlag() ? triple.getSecond() : triple.getFirst();
      record.destroyFunction = triple.getThird();
      record.inMemory = true;
      // Without a move function, moving the closure copies this field: (C, null, D) gives C for
      // both methods.
      record.moveFunction =
          triple.getSecond() ? triple.getSecond() : triple.getFirst();
      record.copyFunction = triple.getFirst();
    } else {
      fieldTypes.push_back(capture.getType());
    }
    records.push_back(record);
  }
  return records;
}

/// The closure's struct as the front end described it (`instance`): its
/// field types and the parameters its type value names, added to `captured`.
static StructType describeWrittenStruct(MLIRContext *mlirContext,
                                        StructInstanceType instance,
                                        TypeGeneratorRefAttr reference,
                                        ParamSet &captured) {
  SmallVector<Type> types;
  for (StructDefFieldAttr field : instance.getFields()) {
    // A field's type is written as a value, in one of three forms: a type constant, a reference to
    // a type parameter, or some other typed value whose own type is taken.
    TypedAttr value = field.getTypeValue();
    if (auto type = dyn_cast<TypeParamAttr>(value))
      types.push_back(type.getSugaredValue());
    else if (auto ref = dyn_cast<ParamDeclRefAttr>(value))
      // The type the parameter denotes, not the parameter's own type.
      types.push_back(ParamType::getFromParam(ref));
    else
      types.push_back(value.getType());
  }
  // Stays false when the flag is missing or is not an integer attribute.
  bool memoryOnly = false;
  if (auto flag = dyn_cast_or_null<IntegerAttr>(instance.getIsMemoryOnly()))
    memoryOnly = !flag.getValue().isZero();
  // Picks up parameters passed directly to the struct generator. For values (T, 4) T is captured
  // and the constant is skipped. References nested inside a larger expression are not looked for
  // here.
  for (TypedAttr value : reference.getParamValues())
    if (auto ref = dyn_cast<ParamDeclRefAttr>(value))
      captured.insert(
          ParamDeclAttr::get(mlirContext, ref.getName(), ref.getType()));
  return StructType::get(mlirContext, types, memoryOnly, TypedAttr());
}

/// The fields of a closure's struct from its captures: the names and types
/// the front end wrote where it wrote them, else the index and the
/// capture's type.
static SmallVector<StructDefFieldAttr>
describeCaptureFields(ClosureInitOp init, ArrayRef<Type> fieldTypes) {
  MLIRContext *mlirContext = init.getContext();
  SmallVector<StructDefFieldAttr> fields;
  ArrayAttr names = init.getCaptureNames(), types = init.getCaptureTypes();
  for (auto [index, type] : llvm::enumerate(fieldTypes)) {
    // The list of names may be shorter than the list of captures. With the single name "x" for two
    // captures, the fields are called "x" and "1".
    StringAttr name = index < names.size()
                          ? dyn_cast<StringAttr>(names[index])
                          : StringAttr();
    if (!name)
      name = StringAttr::get(mlirContext, Twine(index));
    TypedAttr value;
    // A written type comes either as a typed value, taken as it is, or as a plain type attribute,
    // which is wrapped into a type constant. A missing entry or one of another form falls back to
    // the capture's type below.
    if (index < types.size()) {
      if (auto typed = dyn_cast<TypedAttr>(types[index]))
        value = typed;
      else if (auto written = dyn_cast<TypeAttr>(types[index]))
        value = TypeParamAttr::get(written.getValue(),
                                   TypeType::get(mlirContext));
    }
    if (!value)
      value = TypeParamAttr::get(type, TypeType::get(mlirContext));
    fields.push_back(StructDefFieldAttr::get(mlirContext, name, value));
  }
  return fields;
}

/// Adds to `captured` the parameters of the enclosing code that the closure
/// names (in its captures' types, and in debug builds its locations), and
/// those of the closures it names.
static void collectCapturedParams(ClosureOutliningState &state,
                                  ClosureInitOp init, ClosureKey key,
                                  ArrayRef<CaptureRecord> records,
                                  ParamScopeVerifier &verifier,
                                  ParamSet &captured) {
  MLIRContext *mlirContext = init.getContext();
  // The scope record of the closure's own region is preferred, as it tells the closure's
  // references from those of the rest of the generator. If the region has none, the record of the
  // whole body is used.
  ParamScopeVerifier *record = &verifier;
  auto child = verifier.children.find(&init.getBodyRegion());
  if (child != verifier.children.end())
    record = child->second.get();
  ParamScopeWalker walker(state.cache);
  SmallVector<ParamDeclRefAttr, 6> found;
  SmallVector<ClosureAttr, 6> closures;
  // The walker requires these two, but their results are not used here; what matters is `found`
  // and `closures`.
  bool contextual = false;
  uint64_t reach = 0;
  // The struct's field types come from these types, so parameters named in them have to be in
  // scope wherever the struct is named, even if the body never mentions them.
  for (const CaptureRecord &capture : records)
    walker.visitScopedType(capture.value.getType(), found, contextual, reach,
                           &closures);
  // Locations can name parameters through their debug scopes. In debug builds those references
  // move with the body and must resolve in the new generator, so the parameters are captured too.
  // No closures are collected from locations.
  if (state.debugBuild) {
    init.getBodyRegion().walk([&](Operation *op) {
      walker.visitScopedAttr(op->getLoc(), found, contextual, reach, nullptr);
    });
    walker.visitScopedAttr(init.getLoc(), found, contextual, reach, nullptr);
    if (Attribute scope = init.getNestedFnScopeAttr())
      walker.visitScopedAttr(scope, found, contextual, reach, nullptr);
  }
  // Sorts out which of the names come from outside. A parameter declared by the init itself or by
  // an operation nested in it travels with the body and must not be captured; a name without a
  // known declaration is passed over.
  for (ParamDeclRefAttr ref : found) {
    const ParamScopeVerifier::ParamDeclEntry *declared =
        record->lookupDecl(ref.getName());
    if (!declared)
      continue;
    Operation *declaring = declared->op;
    if (declaring != init.getOperation() &&
        !init->isProperAncestor(declaring))
      record->externalRefs.insert(ref);
  }
  // Covers the references the scope record already held as well as those just added.
  for (ParamDeclRefAttr ref : record->externalRefs)
    captured.insert(
        ParamDeclAttr::get(mlirContext, ref.getName(), ref.getType()));
  // References to another closure are rewritten to pass that closure's captured parameters, so
  // code that names it needs these in scope as well. If the other closure captured T, this one
  // must take T too. A reference to itself adds nothing, and a closure not outlined yet has no
  // entry to inherit from.
  auto inherit = [&](ClosureAttr closure) {
    ClosureKey other = getClosureKey(closure.getValue());
    if (other == key)
      return;
    auto it = state.closureCaptures.find(other);
    if (it == state.closureCaptures.end())
      return;
    // A parameter of the closure's own with the same name would collide with the inherited one in
    // the generator's parameter list, so the inherited one is left out.
    for (ParamDeclAttr decl : it->second)
      if (llvm::none_of(init.getInputParams().getValue(),
                        [&](ParamDeclAttr own) {
                          return own.getName() == decl.getName();
                        }))
        captured.insert(decl);
  };
  for (ClosureAttr closure : record->closures)
    inherit(closure);
  for (ClosureAttr closure : closures)
    inherit(closure);
  // Parameters listed explicitly on the init are taken without further checks; the set drops those
  // already present.
  if (ParamDeclArrayAttr hoisted = init.getHoistedCapturesAttr())
    for (ParamDeclAttr decl : hoisted.getValue())
      captured.insert(decl);
}

/// The position of the closure, scoped by the function it is nested in.
static Location getOutlinedLocation(ClosureInitOp init) {
  // Uses the file position when one can be found and the whole location otherwise. The nested
  // function's scope becomes the metadata, which is where makeAuxiliaryLocation looks for a
  // subprogram.
  SmallVector<Location> positions;
  if (FileLineColRange position = DI::findFileLineColLoc(init.getLoc()))
    positions.push_back(position);
  else
    positions.push_back(init.getLoc());
  return FusedLoc::get(init.getContext(), positions,
                       init.getNestedFnScopeAttr());
}

// Outlines one closure from start to end: checks its captures, settles the struct and the captured
// parameters, finds the methods wanted, generates the code and replaces the init. On success the
// init is gone and `closureCaptures` has an entry for the closure, which the caller relies on.
// Module-wide references to the closure are left for replaceClosureElements.
LogicalResult outlineClosure(ClosureOutliningState &state, ClosureInitOp init,
                             GeneratorOp enclosing,
                             StructGeneratorOp structGenerator,
                             ParamScopeVerifier &verifier) {
  MLIRContext *mlirContext = init.getContext();
  ClosureType closureType = getClosureTypeOf(init);
  ClosureKey key = getClosureKey(closureType);
  uint32_t flags = closureType.getFlags();

  DenseMap<Value, Attribute> captureEntries;
  ArrayAttr entries = init.getMoveOrCopyCaptureSymbols();
  // Captures and entries are paired by position. If a value is captured twice, its first entry is
  // kept.
  for (auto [value, entry] : llvm::zip(init.getCaptures(), entries))
    captureEntries.try_emplace(value, entry);
  // Comes first because a body that still used an enclosing value not listed as a capture would
  // refer to it from another generator after the move.
  if (failed(checkCaptureList(init, closureType, captureEntries)))
    return failure();

  SmallVector<Type> fieldTypes;
  bool copyAvailable = true;
  SmallVector<CaptureRecord> records =
      collectCaptureRecords(init, captureEntries, fieldTypes, copyAvailable);

  ParamSet captured;
  StructType closureStruct;
  StructInstanceType instance;
  // Unwraps the type value of the init step by step. Each cast may fail, and a null at the end
  // means that the struct has to be built from the captures.
  auto typeParam = dyn_cast_or_null<TypeParamAttr>(init.getTypeValueAttr());
  auto typeValue = typeParam ? dyn_cast<TypeValueType>(typeParam.getValue())
                             : TypeValueType();
  auto reference =
      typeValue ? dyn_cast<TypeGeneratorRefAttr>(typeValue.getTypeValue())
                : TypeGeneratorRefAttr();
  auto valueDomain =
      dyn_cast<StructInstanceType>(structGenerator.getValueDomainType());
  // On this path the captured parameters are those named by the reference; collectCapturedParams
  // is not run. On the other, both the struct and the parameters are worked out from the captures
  // and the scope record.
  if (reference && valueDomain) {
    // The front end already described the struct.
    instance = valueDomain;
    closureStruct =
        describeWrittenStruct(mlirContext, instance, reference, captured);
  } else {
    bool memoryOnly = flags == escaping || flags == nonescaping;
    instance = StructInstanceType::get(
        mlirContext, structGenerator.getSymNameAttr(), {}, {},
        describeCaptureFields(init, fieldTypes),
        BoolAttr::get(mlirContext, memoryOnly));
    closureStruct =
        StructType::get(mlirContext, fieldTypes, memoryOnly, TypedAttr());
    collectCapturedParams(state, init, key, records, verifier, captured);
  }

  Location location = getOutlinedLocation(init);
  // Takes its own copy of the captured parameters, so the set has to be complete by now. The last
  // entry is the type of the closure argument: the struct for a trivial closure, a pointer to it
  // otherwise.
  ClosureOutlineContext context{
      captured,
      closureType,
      init,
      enclosing,
      copyAvailable,
      location,
      {},
      closureStruct,
      flags == trivial ? Type(closureStruct)
                       : Type(PointerType::get(closureStruct, 0, false))};
  // Collects the methods the front end asked for. Witnesses whose value is not a closure symbol
  // are ignored.
  structGenerator.walk([&](WitnessOp witness) {
    if (auto symbol = dyn_cast<ClosureSymbolAttr>(witness.getValue()))
      context.methodSymbols[uint32_t(symbol.getMethod().getValue())] = symbol;
  });

  // The `call` witness names what the body becomes; without one nothing
  // could call the outlined body.
  if (!context.methodSymbols[uint32_t(ClosureMethod::call)])
    return init.emitError("closure struct generator ")
           << FlatSymbolRefAttr::get(structGenerator.getSymNameAttr())
           << " has no `call` witness";

  ClosureGenerator generator(state, context, records);
  Location auxiliary = makeAuxiliaryLocation(context.location);
  OpBuilder builder(init);
  Value closure;
  if (!records.empty()) {
    // createClosureValue returns an address in this form too, but users of a trivial closure
    // expect the value, hence the load. Both builders insert right before the init, so the load
    // lands after the stores that fill the struct.
    if (flags == trivial) {
      Value address =
          generator.createClosureValue(instance, /*memoryForm=*/false);
      if (!address)
        return failure();
      closure = createPlainLoad(builder, init.getLoc(), address);
    } else {
      closure = generator.createClosureValue(instance, /*memoryForm=*/true);
      if (!closure)
        return failure();
      // Follows the outlining of the body. The methods need just the records and the context, not
      // the body that has been moved away.
      generator.addMethods(auxiliary);
    }
  } else {
    Block &entry = init.getBodyRegion().front();
    // Even with nothing captured the body takes a closure argument, so closures with and without
    // captures are called in the same way.
    entry.insertArgument(0u, context.selfType, generator.getPositionLoc());
    if (failed(generator.createBodyGenerator()))
      return failure();
    if (flags != trivial)
      generator.addMethods(auxiliary);
    // createClosureValue is not called for an empty closure, so what it records for the rewrite is
    // recorded here.
    state.structTypes[closureType] = closureStruct;
    state.instanceTypes[closureType] = instance;
    // With no fields to fill, a trivial closure is an empty struct value; for the other kinds a
    // stack slot supplies the address that users expect.
    if (flags == trivial)
      closure = StructCreateOp::create(builder, init.getLoc(), closureStruct,
                                       ValueRange());
    else
      closure = POP::StackAllocationOp::create(
          builder, init.getLoc(), PointerType::get(closureStruct, 0, false),
          builder.getIndexAttr(1), TypedAttr(), builder.getUnitAttr());
  }
  // The new value has the struct type, or a pointer to it, while attributes and types elsewhere
  // may still name the closure type. replaceClosureElements brings them into line at the end of
  // the pass.
  init.getResult().replaceAllUsesWith(closure);
  init.erase();
  // Stored once the closure is finished, so that closures outlined later can inherit these
  // parameters and the caller can set them on the struct generator.
  state.closureCaptures[key] = captured;
  return success();
}

//===----------------------------------------------------------------------===//
// Finding closure kinds
//===----------------------------------------------------------------------===//

/// Whether elements hold a closure kind: a closure type, a closure symbol or
/// a closure reference (which the type generator references that the
/// rewrite replaces carry). An operation none of whose elements holds one
/// comes out of the module-wide rewrite as it went in, since every rule
/// matches a closure kind or something holding one. The answer of a
/// uniqued element is kept for the whole run.
class ClosureKindFinder {
public:
  // Tests the cheap cases first and searches sub-elements last. Closure attributes and symbols
  // answer at once, without an entry in the cache.
  bool holds(Attribute attr) {
    if (V::isPlainBuiltinElement(attr))
      return false;
    if (isa<ClosureAttr, ClosureSymbolAttr>(attr))
      return true;
    return holdsSubElement(attr);
  }

  bool holds(Type type) {
    if (isa<ClosureType>(type))
      return true;
    return holdsSubElement(type);
  }

  /// Whether \p op or an operation nested in it has an attribute, a
  /// location, a result type or a block argument that holds a closure kind.
  bool holdsInside(Operation *op) {
    return op
        ->walk([&](Operation *nested) {
          return holdsOwn(nested) ? WalkResult::interrupt()
                                  : WalkResult::advance();
        })
        .wasInterrupted();
  }

private:
  template <typename ElementT> bool holdsSubElement(ElementT element) {
    // Attributes and types share one map, since the address of a uniqued element identifies it in
    // either case.
    const void *key = element.getAsOpaquePointer();
    // Entered as holding nothing before the walk, so an element met again
    // inside itself ends the search there.
    auto [it, inserted] = known.try_emplace(key, false);
    if (!inserted)
      return it->second;
    bool found = false;
    element.walkImmediateSubElements(
        [&](Attribute sub) { found = found || holds(sub); },
        [&](Type sub) { found = found || holds(sub); });
    // The nested searches may have added entries and made the map grow, which would invalidate
    // `it`, so the entry is looked up again.
    if (found)
      known[key] = true;
    return found;
  }

  // Checks the operation itself without what is nested in its regions, as holdsInside walks those.
  // The block arguments do belong to the operation here, because the walk visits operations and
  // not blocks.
  bool holdsOwn(Operation *op) {
    // The properties of an unregistered operation are not seen one by one:
    // such an operation is taken to hold one.
    if (V::hasUnnamedProperties(op))
      return true;
    // The helper asks whether no attribute holds a closure kind; a negative answer means that at
    // least one does.
    if (!V::everyAttributeInAnyOrder(
            op, [&](Attribute attr) { return !holds(attr); }))
      return true;
    if (holds(Attribute(op->getLoc())))
      return true;
    for (Type type : op->getResultTypes())
      if (holds(type))
        return true;
    for (Region &region : op->getRegions())
      for (Block &block : region)
        for (BlockArgument arg : block.getArguments())
          if (holds(Attribute(arg.getLoc())) || holds(arg.getType()))
            return true;
    return false;
  }

  DenseMap<const void *, bool> known;
};

//===----------------------------------------------------------------------===//
// The pass
//===----------------------------------------------------------------------===//

struct OutlineClosuresNew
    : V::ZADO::impl::OutlineClosuresNewBase<OutlineClosuresNew> {
  using OutlineClosuresNewBase::OutlineClosuresNewBase;

  void runOnOperation() override;

private:
  /// Returns false when some closure element had no replacement.
  bool replaceClosureElements(ClosureOutliningState &state);
};

void OutlineClosuresNew::runOnOperation() {
  // A closure to outline is a zado.closure_init, whose result is a closure
  // type, and every rule of the replacement after it matches a closure kind
  // or an element holding one: while none was ever made, the pass finds
  // nothing to outline and leaves every element as it is (an unregistered
  // operation, which the replacement takes as holding one, keeps its
  // properties too), so it does nothing at all.
  if (!anyClosureKindMade())
    return;
  ModuleOp module = getOperation();
  SymbolTable symbols(module);
  ParamScopeWalkCache &cache = getAnalysis<ParameterCollectorAnalysis>().cache;
  ClosureOutliningState state{symbols, cache, debugBuild};

  // Collected before any change, because outlining inserts new generators into the module while
  // the loop runs.
  SmallVector<GeneratorOp> generators(module.getOps<GeneratorOp>());
  for (GeneratorOp top : generators) {
    SmallVector<ClosureInitOp> closures;
    // The default walk is post-order, so a closure nested in another comes before the one around
    // it. Its captured parameters are then known when the outer closure inherits them, and its
    // creation code moves along with the outer body. Collecting first also keeps the walk clear of
    // the inits that get erased.
    top.walk([&](ClosureInitOp init) { closures.push_back(init); });
    std::unique_ptr<ParamScopeVerifier> verifier;
    for (ClosureInitOp init : closures) {
      auto enclosing = init->getParentOfType<GeneratorOp>();
      // Built once, at the first closure of a top-level generator, and shared by the rest;
      // generators without closures never pay for it.
      if (!verifier) {
        verifier =
            std::make_unique<ParamScopeVerifier>(enclosing.getBodyRegion());
        (void)verifier->verify(cache);
      }
      ClosureType closureType = getClosureTypeOf(init);
      std::string name = getStructGeneratorName(closureType);
      // A symbol of that name that is some other kind of operation counts as missing as well.
      auto structGenerator =
          dyn_cast_or_null<StructGeneratorOp>(symbols.lookup(name));
      if (!structGenerator) {
        emitError(module.getLoc(), "missing struct generator op for closure ")
            << closureType.getName();
        return signalPassFailure();
      }
      if (failed(outlineClosure(state, init, enclosing, structGenerator,
                                *verifier)))
        return signalPassFailure();
      // outlineClosure has just succeeded and stored this entry, so the iterator is used without a
      // test.
      auto captured = state.closureCaptures.find(getClosureKey(closureType));
      SmallVector<ParamDeclAttr> params(captured->second.begin(),
                                        captured->second.end());
      // The struct generator gets the captured parameters in the order in which the rewrite of
      // type generator references later passes them.
      structGenerator.setInputParams(params);
      auto instance = state.instanceTypes.find(closureType);
      if (instance != state.instanceTypes.end()) {
        // The struct's description replaces the earlier value domain type, so the generator agrees
        // with the fields the outlined code accesses.
        structGenerator.setValueDomainTypeAttr(TypeAttr::get(instance->second));
        state.structGenerators[closureType] = structGenerator;
      }
    }
  }
  // Elements without a replacement are reported and kept; the rewrite of
  // the others still completes, but the run does not count as a success.
  if (!replaceClosureElements(state))
    signalPassFailure();
}

// Runs after all closures are outlined, since a generator may name a closure from another one. A
// kind without a replacement is returned unchanged, with an error on the module, and the replacer
// goes on with the rest.
bool OutlineClosuresNew::replaceClosureElements(ClosureOutliningState &state) {
  ModuleOp module = getOperation();
  bool complete = true;
  MLIRContext *context = &getContext();
  Location moduleLoc = module.getLoc();
  AttrTypeReplacer replacer;
  // Covers closure types wherever they appear, such as in results and block arguments, and turns
  // them into the struct type.
  replacer.addReplacement([&](ClosureType type) -> Type {
    auto it = state.structTypes.find(type);
    if (it != state.structTypes.end())
      return it->second;
    complete = false;
    emitError(moduleLoc, "no type found for closure type ") << type;
    return type;
  });
  // A closure type used as a type parameter becomes a reference to its struct generator, with the
  // struct type kept as the sugared form. Type parameters that hold something else return nullopt,
  // which leaves them to the other rules and the search of their sub-elements.
  replacer.addReplacement([&](TypeParamAttr attr) -> std::optional<Attribute> {
    auto type = dyn_cast<ClosureType>(attr.getValue());
    if (!type)
      return std::nullopt;
    auto generator = state.structGenerators.find(type);
    auto structType = state.structTypes.find(type);
    if (generator == state.structGenerators.end() ||
        structType == state.structTypes.end()) {
      complete = false;
      emitError(moduleLoc, "no symbol or generator found ") << type;
      return attr;
    }
    StructGeneratorOp op = generator->second;
    auto reference = TypeGeneratorRefAttr::get(
        context, FlatSymbolRefAttr::get(op.getSymNameAttr()), {},
        op.getMetaType());
    return TypeParamAttr::getWithSugared(TypeValueType::get(context, reference),
                                         structType->second, attr.getType());
  });
  replacer.addReplacement([&](ClosureSymbolAttr attr) -> Attribute {
    // Built from the same parts as the keys stored when the call body and the methods were
    // generated. A symbol for a method that was not generated is reported below and kept.
    auto it = state.closureSymbols.find(
        {attr.getParentSymbol(), attr.getNestedFuncName(),
         uint32_t(attr.getMethod().getValue())});
    if (it != state.closureSymbols.end())
      return it->second;
    complete = false;
    emitError(moduleLoc, "no symbol found for closure symbol ") << attr;
    return attr;
  });
  replacer.addReplacement(
      [&](TypeGeneratorRefAttr attr) -> std::optional<Attribute> {
        ClosureAttr closure;
        // The first closure among the values decides; references that pass none are left alone.
        for (TypedAttr value : attr.getParamValues())
          if ((closure = dyn_cast<ClosureAttr>(value)))
            break;
        if (!closure)
          return std::nullopt;
        auto it = state.closureCaptures.find(getClosureKey(closure.getValue()));
        if (it == state.closureCaptures.end()) {
          complete = false;
          emitError(moduleLoc, "no captures found for closure symbol ")
              << closure;
          return attr;
        }
        // The whole value list is replaced by the closure's captured parameters, to match the
        // input parameters now set on the struct generator. If the closure captured T and N, a
        // reference passing the closure becomes one passing (T, N).
        SmallVector<TypedAttr> values;
        for (ParamDeclAttr decl : it->second)
          values.push_back(
              ParamDeclRefAttr::get(context, decl.getName(), decl.getType()));
        return TypeGeneratorRefAttr::get(context, attr.getSymbol(), values,
                                         attr.getType());
      });
  // The rules match closure kinds, type values and type generator
  // references: plain builtin elements stay as they are, and so does a
  // generator that holds no closure kind anywhere (most of them, and every
  // one of a program without closures).
  ClosureKindFinder finder;
  // Looks at the generators and struct generators at the top level of the module, including the
  // ones just created. The search comes first so that a generator without closure kinds is not
  // rebuilt element by element.
  for (Operation &op : module.getBody()->getOperations())
    if (isa<GeneratorOp, StructGeneratorOp>(op) && finder.holdsInside(&op))
      V::recursivelyReplaceElementsIn(replacer, &op, /*replaceAttrs=*/true,
                                      /*replaceLocs=*/true,
                                      /*replaceTypes=*/true,
                                      V::isPlainBuiltinElement);
  return complete;
}

} // namespace

// `debugBuild` decides whether parameters named in locations are captured too, so it can change
// the parameter lists of the outlined generators.
std::unique_ptr<Pass> V::ZADO::createOutlineClosuresNewPass(bool debugBuild) {
  OutlineClosuresNewOptions options;
  options.debugBuild = debugBuild;
  return std::make_unique<OutlineClosuresNew>(options);
}
