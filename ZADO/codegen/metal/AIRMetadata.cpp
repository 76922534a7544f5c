//===- AIRMetadata.cpp - Metadata that describes a module to Metal -------===//
//
// The Metal toolchain learns a module's language and AIR versions, its
// resource limits, its threadgroup variables and each kernel's arguments
// from named metadata and module flags. Items that already exist are kept:
// a module may arrive with some of them written by its producer.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/metal/AIRConversion.h"
#include "ZADO/codegen/metal/MetalUtils.h"
#include "ZADO/codegen/metal/PointerElementTypes.h"

#include "llvm/ADT/StringExtras.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/IRBuilder.h"
#include "llvm/IR/Instructions.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/Module.h"
#include "llvm/IR/ReplaceConstant.h"
#include "llvm/IR/TypedPointerType.h"
#include "llvm/Support/ErrorHandling.h"

using namespace llvm;

namespace V::ZADO {
namespace {

/// Builds metadata operands in the notation of the AIR descriptors.
struct MDBuilder {
  LLVMContext &Ctx;
  Metadata *str(StringRef S) { return MDString::get(Ctx, S); }
  Metadata *i32(int64_t V) {
    // Signed, because negative numbers pass through here: the -1 that opens a threadgroup
    // descriptor, and a work-group limit such as -5.
    return ConstantAsMetadata::get(
        ConstantInt::get(Type::getInt32Ty(Ctx), V, /*IsSigned=*/true));
  }
  // Nodes are uniqued by the context, so equal operands give the same node, and building one that
  // addIfAbsent then drops leaves the module's named metadata as it was.
  MDNode *node(ArrayRef<Metadata *> Ops) { return MDNode::get(Ctx, Ops); }
};

/// AIR's name of a scalar type and its size in bytes.
std::pair<StringRef, unsigned> airTypeName(Type *T) {
  if (T->isFloatTy())
    return {"float", 4};
  if (T->isHalfTy())
    return {"half", 2};
  if (T->isIntegerTy(8))
    return {"char", 1};
  if (T->isIntegerTy(16))
    return {"short", 2};
  if (T->isIntegerTy(32))
    return {"int", 4};
  if (T->isIntegerTy(64))
    return {"long", 8};
  // Every type not matched above, such as a structure, an array or i1, ends here as "void" with 4
  // bytes.
  return {"void", 4};
}

void addIfAbsent(Module &M, StringRef Name, MDNode *Operand) {
  // The name alone decides: a named node that exists but has no operands also counts as present
  // and stays empty.
  if (M.getNamedMetadata(Name))
    return;
  M.getOrInsertNamedMetadata(Name)->addOperand(Operand);
}

void emitSourceFileName(Module &M, MDBuilder &MD) {
  std::string Name = M.getSourceFileName();
  StringRef S = Name;
  std::string NewName;
  // "a.b.zelk" becomes "a.b.metal", since just the part from the last dot is compared. "a.cl" and
  // a name without a dot stay as they are, and an empty name gets the fixed one. The module's own
  // source name is updated even when `air.source_file_name` already exists and is kept.
  if (S.empty()) {
    NewName = "debug_gpu_status.metal";
  } else {
    size_t Dot = S.rfind('.');
    if (Dot != StringRef::npos && S.substr(Dot) == ".zelk")
      NewName = (S.substr(0, Dot) + ".metal").str();
    else
      NewName = Name;
  }
  if (NewName != Name)
    M.setSourceFileName(NewName);
  addIfAbsent(M, "air.source_file_name", MD.node({MD.str(NewName)}));
}

/// Drops "Debug Info Version" flags; returns whether "SDK Version" is set.
bool cleanModuleFlags(Module &M) {
  NamedMDNode *Flags = M.getModuleFlagsMetadata();
  if (!Flags)
    return false;
  // A module flag is a node of behaviour, key and value, so the key is operand 1. A malformed flag
  // yields an empty key, matches neither name below and is therefore kept.
  auto KeyOf = [](MDNode *Flag) -> StringRef {
    if (!Flag || Flag->getNumOperands() < 2)
      return "";
    auto *Key = dyn_cast_or_null<MDString>(Flag->getOperand(1));
    return Key ? Key->getString() : "";
  };
  bool HasSDK = false;
  SmallVector<MDNode *> Kept;
  for (MDNode *Flag : Flags->operands()) {
    StringRef Key = KeyOf(Flag);
    HasSDK |= Key == "SDK Version";
    if (Key != "Debug Info Version")
      Kept.push_back(Flag);
  }
  // Named metadata has no call to remove a single operand, so the list is emptied and refilled in
  // its old order. The nodes belong to the context and survive clearOperands.
  if (Kept.size() != Flags->getNumOperands()) {
    Flags->clearOperands();
    for (MDNode *Flag : Kept)
      Flags->addOperand(Flag);
  }
  return HasSDK;
}

/// Reads the work-group size limit the way C's strtol reads a decimal
/// number; a value that is not one, or does not fit 32 bits, is an error.
int32_t parseWorkGroupSize(const Function &F, StringRef Text) {
  StringRef S = Text.ltrim(" \t\n\v\f\r");
  bool Negative = S.consume_front("-");
  if (!Negative)
    S.consume_front("+");
  // Reading stops at the first character that is not a digit: " 64abc" gives 64. With no digit
  // after the optional sign, as in "-" or "+-5", Number is empty and the value is rejected.
  size_t Digits = S.find_first_not_of("0123456789");
  StringRef Number = S.substr(0, Digits);
  int64_t Value = 0;
  // Eleven digits always fit in int64_t, so the range check below sees the true value.
  // getAsInteger returns true on failure.
  bool Bad = Number.empty() || Number.size() > 11 ||
             Number.getAsInteger(10, Value);
  // The sign goes on before the range check, so "-2147483648" is accepted while "2147483648" is an
  // error.
  if (!Bad)
    Value = Negative ? -Value : Value;
  if (Bad || Value < INT32_MIN || Value > INT32_MAX)
    reportFatalUsageError(Twine("kernel '") + F.getName() +
                          "' has attribute \"air.max_work_group_size\" whose "
                          "value '" + Text +
                          "' is not a 32-bit decimal number");
  return int32_t(Value);
}

StringRef bufferAccess(const Function &F, const Argument &A) {
  // Address space 2 is constant memory, so it is read-only whatever the attributes say. The
  // argument must be a pointer here; describeArgument calls this from its pointer branch.
  if (A.getType()->getPointerAddressSpace() == 2)
    return "air.read";
  AttributeSet Attrs = F.getAttributes().getParamAttrs(A.getArgNo());
  if (Attrs.hasAttribute(Attribute::ReadOnly) || Attrs.hasAttribute("readonly"))
    return "air.read";
  if (Attrs.hasAttribute(Attribute::WriteOnly) ||
      Attrs.hasAttribute("writeonly"))
    return "air.write";
  // Without a "memory" string attribute this is an empty string, which matches neither case and
  // falls through to read-write.
  StringRef Memory = Attrs.getAttribute("memory").getValueAsString();
  if (Memory == "argmem: readonly")
    return "air.read";
  if (Memory == "argmem: writeonly")
    return "air.write";
  return "air.read_write";
}

MDNode *describeArgument(const Function &F, const Argument &A,
                         const PointerElementTypeMap &ElementTypes,
                         MDBuilder &MD) {
  unsigned I = A.getArgNo();
  Type *T = A.getType();
  // Argument names are matched against kThreadArgumentNames only under this attribute. Without it,
  // a kernel's own parameter that happens to share such a name is described as an ordinary value.
  bool ThreadArgs = F.hasFnAttribute("metal.thread_args_added");
  // The result is a flat list in which order matters. A read-write float pointer `buf` at position
  // 1 in address space 1 gives: 1, "air.buffer", "air.location_index", 1, 1, "air.read_write",
  // "air.address_space", 1, "air.arg_type_name", "float", "air.arg_name", "buf".
  SmallVector<Metadata *> Ops = {MD.i32(I)};
  auto NamePair = [&] {
    if (!A.getName().empty()) {
      Ops.push_back(MD.str("air.arg_name"));
      Ops.push_back(MD.str(A.getName()));
    }
  };
  auto TypeName = [&](StringRef Name) {
    Ops.push_back(MD.str("air.arg_type_name"));
    Ops.push_back(MD.str(Name));
  };
  if (T->isPointerTy()) {
    // Opaque pointers carry no element type, so it comes from the map computed for the whole
    // module; a pointer without an entry is described as "void".
    auto It = ElementTypes.find(&A);
    StringRef Elt = It == ElementTypes.end()
                        ? "void"
                        : airTypeName(It->second->getElementType()).first;
    Ops.append({MD.str("air.buffer"), MD.str("air.location_index"), MD.i32(I),
                MD.i32(1), MD.str(bufferAccess(F, A)),
                MD.str("air.address_space"),
                MD.i32(T->getPointerAddressSpace())});
    TypeName(Elt);
    NamePair();
  } else if (T->isIntegerTy()) {
    bool SimdLane = ThreadArgs && A.getName() == kThreadArgumentNames[4];
    if (SimdLane)
      Ops.push_back(MD.str("air.thread_index_in_simdgroup"));
    TypeName(SimdLane ? "uint" : "int");
    NamePair();
  } else if (auto *Vec = dyn_cast<FixedVectorType>(T)) {
    bool Position = ThreadArgs && Vec->getNumElements() == 3 &&
                    Vec->getElementType()->isIntegerTy(32) &&
                    is_contained(ArrayRef(kThreadArgumentNames).drop_back(),
                                 A.getName());
    if (Position)
      Ops.push_back(MD.str(("air." + A.getName()).str()));
    TypeName(Position ? "uint3" : "vector");
    NamePair();
    if (Position)
      Ops.push_back(MD.str("air.arg_unused"));
  } else {
    // Fixed vectors took the branch above, so a vector here is a scalable one. Other types, such
    // as a float passed by value, become "unknown".
    TypeName(T->isVectorTy() ? "vector" : "unknown");
    NamePair();
  }
  return MD.node(Ops);
}

} // namespace

std::array<unsigned, 3> parseFeatureVersion(StringRef Text) {
  std::array<unsigned, 3> Version = {0, 0, 0};
  auto ReadNumber = [&](unsigned &Into) {
    uint64_t Value = 0;
    // Unsigned arithmetic wraps modulo 2^64, which leaves the low 32 bits exact: "4294967298"
    // gives 2. With no digit at the front the number is 0.
    while (!Text.empty() && llvm::isDigit(Text.front())) {
      Value = Value * 10 + (Text.front() - '0');
      Text = Text.drop_front();
    }
    Into = unsigned(Value);
  };
  ReadNumber(Version[0]);
  // "3_2" gives {3, 2, 0}, "3__2" gives {3, 0, 2}, and whatever follows the third number is
  // ignored.
  for (unsigned I = 1; I < 3 && Text.consume_front("_"); ++I)
    ReadNumber(Version[I]);
  return Version;
}

void emitModuleMetadata(Module &M, const AIRTargetVersions &Versions) {
  MDBuilder MD{M.getContext()};
  // A module without kernels still gets an empty `air.kernel`; emitKernelEntries appends to this
  // same node.
  if (!M.getNamedMetadata("air.kernel"))
    M.getOrInsertNamedMetadata("air.kernel");
  // addIfAbsent would refuse the second and third option once the first had created the node, so
  // presence is tested once for the whole group.
  if (!M.getNamedMetadata("air.compile_options")) {
    NamedMDNode *Options = M.getOrInsertNamedMetadata("air.compile_options");
    for (StringRef Option :
         {"air.compile.denorms_disable", "air.compile.fast_math_disable",
          "air.compile.framebuffer_fetch_enable"})
      Options->addOperand(MD.node({MD.str(Option)}));
  }
  const auto &Metal = Versions.metalVersion;
  addIfAbsent(M, "air.language_version",
              MD.node({MD.str("Metal"), MD.i32(Metal[0]), MD.i32(Metal[1]),
                       MD.i32(Metal[2])}));
  emitSourceFileName(M, MD);
  addIfAbsent(M, "llvm.ident",
              MD.node({MD.str("Apple metal version 32023.620 "
                              "(metalfe-32023.620)")}));
  // The call also strips the debug version flag, so it must run even if the defaults are not
  // needed. A module that already has "SDK Version" gets none of the flags below, the resource
  // limits included.
  if (!cleanModuleFlags(M)) {
    LLVMContext &Ctx = M.getContext();
    Type *Int32 = Type::getInt32Ty(Ctx);
    Constant *SDK = ConstantArray::get(
        ArrayType::get(Int32, 2),
        {ConstantInt::get(Int32, 15), ConstantInt::get(Int32, 5)});
    // A key the module already has is not added twice: LLVM requires module
    // flags to be unique.
    auto Add = [&](Module::ModFlagBehavior B, StringRef Key, Metadata *V) {
      if (!M.getModuleFlag(Key))
        M.addModuleFlag(B, Key, V);
    };
    auto I32 = [&](uint32_t V) {
      return ConstantAsMetadata::get(ConstantInt::get(Type::getInt32Ty(Ctx), V));
    };
    // The behaviour governs linking with another module: Error demands equal values, Warning
    // reports a difference, Override replaces the other value and Max keeps the larger.
    Add(Module::Error, "SDK Version", ConstantAsMetadata::get(SDK));
    Add(Module::Warning, "wchar_size", I32(4));
    Add(Module::Override, "frame-pointer", I32(2));
    Add(Module::Max, "air.max_device_buffers", I32(31));
    Add(Module::Max, "air.max_constant_buffers", I32(31));
    Add(Module::Max, "air.max_threadgroup_buffers", I32(31));
    Add(Module::Max, "air.max_textures", I32(128));
    Add(Module::Max, "air.max_read_write_textures", I32(8));
    Add(Module::Max, "air.max_samplers", I32(16));
  }
  const auto &AIR = Versions.airVersion;
  addIfAbsent(M, "air.version",
              MD.node({MD.i32(AIR[0]), MD.i32(AIR[1]), MD.i32(AIR[2])}));
}

void bindThreadgroupGlobals(Module &M) {
  // Collected first, because the loop below adds and erases globals, which would disturb a walk
  // over the module's list.
  SmallVector<GlobalVariable *> Candidates;
  for (GlobalVariable &G : M.globals())
    if (G.getAddressSpace() == 3 && G.hasExternalLinkage() && G.isDeclaration())
      Candidates.push_back(&G);
  if (Candidates.empty())
    return;
  MDBuilder MD{M.getContext()};
  NamedMDNode *Bindings = M.getOrInsertNamedMetadata("air.global_bindings");
  PointerType *Local = PointerType::get(M.getContext(), 3);
  for (GlobalVariable *G : Candidates) {
    // Copied, because takeName and eraseFromParent below end the old variable's name while the
    // loads and the descriptor still need it.
    std::string Name = G->getName().str();
    auto [TypeName, Size] = airTypeName(G->getValueType());
    // Constant expressions over the variable become instructions, so that
    // every use can read the bound pointer where it stands.
    convertUsersOfConstantsToInstructions({G});
    // What remains after the conversion, such as the initializer of another global, has no place
    // where a load could stand.
    for (User *U : G->users())
      if (!isa<Instruction>(U))
        reportFatalUsageError(Twine("threadgroup variable '") + Name +
                              "' is used outside a function");
    // The new variable lives in address space 2 and holds a pointer into address space 3. The
    // undef initializer makes it a definition, and marking it externally initialized keeps
    // optimizations from folding its loads to undef.
    auto *Bound = new GlobalVariable(
        M, Local, /*isConstant=*/true, GlobalValue::InternalLinkage,
        UndefValue::get(Local), "", /*InsertBefore=*/nullptr,
        GlobalValue::NotThreadLocal, /*AddressSpace=*/2,
        /*isExternallyInitialized=*/true);
    Bound->setUnnamedAddr(GlobalValue::UnnamedAddr::Global);
    Bound->setAlignment(Align(8));
    // U->set unlinks the use from the old variable's use list, so the uses are copied before any
    // is changed.
    SmallVector<Use *> Uses;
    for (Use &U : G->uses())
      Uses.push_back(&U);
    for (Use *U : Uses) {
      auto *User = cast<Instruction>(U->getUser());
      Instruction *Before = User;
      // Nothing but phis may precede a phi in its block, so the value is loaded at the end of the
      // incoming block this use belongs to.
      if (auto *Phi = dyn_cast<PHINode>(User))
        Before = Phi->getIncomingBlock(*U)->getTerminator();
      IRBuilder<> B(Before);
      // The builder starts with the location of the insertion point, which for a phi is the
      // terminator's; the load should carry the location of its user.
      B.SetCurrentDebugLocation(User->getDebugLoc());
      U->set(B.CreateAlignedLoad(Local, Bound, Align(8), Name + ".tg"));
    }
    // By now the old variable has no uses, which erasing requires. The name moves first, so the
    // new variable gets it without a suffix.
    Bound->takeName(G);
    G->eraseFromParent();
    // Same notation as describeArgument, with -1 in place of an argument number. The size doubles
    // as the alignment: a float variable records 4 for both.
    MDNode *Descriptor = MD.node(
        {MD.i32(-1), MD.str("air.buffer"), MD.str("air.location_index"),
         MD.i32(0), MD.i32(1), MD.str("air.read_write"),
         MD.str("air.address_space"), MD.i32(3), MD.str("air.arg_type_size"),
         MD.i32(Size), MD.str("air.arg_type_align_size"), MD.i32(Size),
         MD.str("air.arg_type_name"), MD.str(TypeName), MD.str("air.arg_name"),
         MD.str(Name)});
    Bindings->addOperand(MD.node({MD.str("air.global_binding"),
                                  ValueAsMetadata::get(Bound), Descriptor}));
  }
}

void emitKernelEntries(Module &M) {
  MDBuilder MD{M.getContext()};
  NamedMDNode *Kernels = M.getOrInsertNamedMetadata("air.kernel");
  PointerElementTypeMap ElementTypes = computePointerElementTypesOrDie(M);
  for (Function &F : M) {
    if (!isMetalKernel(F))
      continue;
    // Removed before the check below, so a kernel that is already listed loses the attribute too.
    F.removeFnAttr("air.kernel");
    // An entry names its function in operand 0, which may be null. Skipping listed kernels keeps
    // entries from the producer and avoids duplicates if this step runs again.
    bool Listed = any_of(Kernels->operands(), [&](MDNode *Entry) {
      if (!Entry || Entry->getNumOperands() == 0)
        return false;
      auto *V = dyn_cast_or_null<ValueAsMetadata>(Entry->getOperand(0));
      return V && V->getValue() == &F;
    });
    if (Listed)
      continue;
    SmallVector<Metadata *> Args;
    for (Argument &A : F.args())
      Args.push_back(describeArgument(F, A, ElementTypes, MD));
    // Entries are positional: the function, an empty node, the argument list, then the optional
    // limit.
    SmallVector<Metadata *> Entry = {ValueAsMetadata::get(&F), MD.node({}),
                                     MD.node(Args)};
    Attribute Limit = F.getFnAttribute("air.max_work_group_size");
    // False when the attribute is absent, in which case the entry ends after its arguments. The
    // value "256" appends the node {"air.max_work_group_size", 256}.
    if (Limit.isStringAttribute())
      Entry.push_back(MD.node(
          {MD.str("air.max_work_group_size"),
           MD.i32(parseWorkGroupSize(F, Limit.getValueAsString()))}));
    Kernels->addOperand(MD.node(Entry));
  }
}

} // namespace V::ZADO
