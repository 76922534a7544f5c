//===- ModuleSplitting.cpp - Cutting LLVM modules into parts --------------===//
//
// The module is serialised once; every part parses that image into a fresh
// context and turns what it does not keep into declarations. C-string
// constants with internal linkage travel as zero placeholders and are
// rebuilt only in the parts that define them, so large string tables are
// not paid for once per part.
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ModuleSplitting.h"

#include "llvm/ADT/BitVector.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/SetVector.h"
#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/Bitcode/BitcodeReader.h"
#include "llvm/Bitcode/BitcodeWriter.h"
#include "llvm/IR/Constants.h"
#include "llvm/IR/InstrTypes.h"
#include "llvm/IR/Instruction.h"
#include "llvm/IR/Metadata.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"
#include "llvm/Support/MemoryBuffer.h"

#include <algorithm>

using namespace V;
using namespace V::ZADO;

//===----------------------------------------------------------------------===//
// Parts and their materialisation
//===----------------------------------------------------------------------===//

namespace {
struct StringConstantRecord {
  unsigned index;
  /// A copy: the source module, whose constant held these bytes, may become
  /// a part and be gone before the other parts are read.
  std::string bytes;
};

/// What all parts of one split module share, read-only once the first part
/// is handed over (but for `source`, which one part takes).
struct SplitSharedState : RCObject {
  std::vector<StringConstantRecord> stringConstants;
  /// The module the image was written from, until the part made of it in
  /// place takes it.
  LLVMModuleAndContext source;
  /// The debug metadata version flag (its behaviour and value) that the
  /// image leaves out, to be put back in every part.
  std::optional<std::pair<llvm::Module::ModFlagBehavior, uint64_t>> debugVersion;
};

constexpr llvm::StringLiteral kDebugVersionFlag = "Debug Info Version";

/// Whether \p module holds debug information of any kind.
bool hasDebugInfo(const llvm::Module &module) {
  for (const llvm::NamedMDNode &metadata : module.named_metadata())
    if (metadata.getName().starts_with("llvm.dbg."))
      return true;
  for (const llvm::GlobalVariable &variable : module.globals())
    if (variable.hasMetadata(llvm::LLVMContext::MD_dbg))
      return true;
  for (const llvm::Function &function : module) {
    if (function.getSubprogram())
      return true;
    for (const llvm::BasicBlock &block : function)
      for (const llvm::Instruction &instruction : block)
        if (instruction.getDebugLoc() || instruction.hasDbgRecords())
          return true;
  }
  return false;
}

/// Leaves the debug metadata version flag out of a module without debug
/// information. Reading a module that states the current version runs the
/// verifier over all of it to check its debug information, for every part;
/// without the flag there is nothing of it to check or strip.
void dropDebugVersion(SplitSharedState &shared, llvm::Module &module) {
  llvm::NamedMDNode *flags = module.getModuleFlagsMetadata();
  if (!flags || hasDebugInfo(module))
    return;
  llvm::SmallVector<llvm::MDNode *> kept;
  for (llvm::MDNode *flag : flags->operands()) {
    llvm::Module::ModFlagBehavior behavior;
    auto *key = flag->getNumOperands() == 3
                    ? llvm::dyn_cast_or_null<llvm::MDString>(flag->getOperand(1))
                    : nullptr;
    if (key && key->getString() == kDebugVersionFlag && !shared.debugVersion &&
        llvm::Module::isValidModFlagBehavior(flag->getOperand(0), behavior)) {
      auto *constant =
          llvm::mdconst::dyn_extract_or_null<llvm::ConstantInt>(flag->getOperand(2));
      if (constant) {
        shared.debugVersion = {behavior, constant->getZExtValue()};
        continue;
      }
    }
    kept.push_back(flag);
  }
  if (!shared.debugVersion)
    return;
  flags->clearOperands();
  for (llvm::MDNode *flag : kept)
    flags->addOperand(flag);
}

/// Records \p value when it is an internal constant C string.
void recordStringConstant(SplitSharedState &shared, unsigned index,
                          llvm::GlobalValue *value) {
  auto *variable = llvm::dyn_cast<llvm::GlobalVariable>(value);
  if (!variable || !variable->isConstant() || !variable->hasInternalLinkage() ||
      !variable->hasInitializer())
    return;
  auto *data = llvm::dyn_cast<llvm::ConstantDataArray>(variable->getInitializer());
  if (!data || !data->isCString())
    return;
  shared.stringConstants.push_back({index, data->getRawDataValues().str()});
}

/// Moves \p unit into \p shared, replaces the recorded strings by zero
/// placeholders and writes the module's bitcode once.
RCRef<Buffer> prepareSharedBitcode(SplitSharedState &shared, LLVMModuleAndContext unit) {
  shared.source = std::move(unit);
  llvm::Module &module = *shared.source.module;
  llvm::SmallVector<llvm::GlobalVariable *> variables;
  for (llvm::GlobalVariable &variable : module.globals())
    variables.push_back(&variable);
  for (const StringConstantRecord &record : shared.stringConstants) {
    llvm::GlobalVariable *variable = variables[record.index];
    variable->setInitializer(
        llvm::Constant::getNullValue(variable->getValueType()));
  }
  dropDebugVersion(shared, module);
  RCRef<BufferOutputStream> bitcode = BufferOutputStream::create();
  llvm::WriteBitcodeToFile(module, *bitcode, /*ShouldPreserveUseListOrder=*/false);
  return RCRef<Buffer>(std::move(bitcode));
}

/// The module of one part: the shared image with everything outside
/// \p members turned into declarations and unused declarations dropped.
/// With \p inPlace, the part is made of the source module itself, which
/// holds what the image holds: the part then neither reads the image nor
/// its bodies again, which for the part of the largest functions is a good
/// share of its work.
ErrorOr<LLVMModuleAndContext> materializeSplitPart(const PartMembers &members,
                                                   RCRef<Buffer> bitcode,
                                                   SplitSharedState &shared,
                                                   bool inPlace) {
  LLVMModuleAndContext unit;
  if (inPlace) {
    unit = std::move(shared.source);
  } else {
    // Function bodies are read lazily: a part reads only the bodies it
    // keeps, so that parts of a large module do not each pay for the whole
    // of it. The image must outlive the reading (until materializeAll
    // below).
    llvm::Expected<std::unique_ptr<llvm::Module>> parsed = llvm::getLazyBitcodeModule(
        llvm::MemoryBufferRef(bitcode->getBytes(), "<split-module>"), *unit.context);
    if (!parsed)
      return ErrorOrSuccess("cannot read a part of a split module: " +
                            llvm::toString(parsed.takeError()));
    unit.module = std::move(*parsed);
  }
  llvm::Module &module = *unit.module;
  module.setModuleInlineAsm("");

  llvm::SmallVector<unsigned> kept;
  for (const auto &[value, index] : members)
    kept.push_back(index);
  llvm::sort(kept);
  const unsigned *cursor = kept.begin();
  auto isKept = [&](unsigned index) {
    while (cursor != kept.end() && *cursor < index)
      ++cursor;
    return cursor != kept.end() && *cursor == index;
  };
  auto strings = shared.stringConstants.begin();
  unsigned index = 0;
  for (llvm::GlobalVariable &variable : module.globals()) {
    if (isKept(index)) {
      while (strings != shared.stringConstants.end() && strings->index < index)
        ++strings;
      if (strings != shared.stringConstants.end() && strings->index == index)
        variable.setInitializer(llvm::ConstantDataArray::getRaw(
            strings->bytes, strings->bytes.size(),
            llvm::Type::getInt8Ty(module.getContext())));
    } else {
      variable.setInitializer(nullptr);
      variable.setComdat(nullptr);
      variable.setLinkage(llvm::GlobalValue::ExternalLinkage);
      variable.setDSOLocal(false);
    }
    ++index;
  }
  for (llvm::Function &function : module) {
    if (!isKept(index)) {
      function.deleteBody();
      function.setComdat(nullptr);
      function.setLinkage(llvm::GlobalValue::ExternalLinkage);
      function.setDSOLocal(false);
    }
    ++index;
  }
  if (llvm::Error error = module.materializeAll())
    return ErrorOrSuccess::fromFailure(std::move(error));
  if (shared.debugVersion) {
    // Put back behind the other flags; nothing reads their order.
    module.addModuleFlag(shared.debugVersion->first, kDebugVersionFlag,
                         shared.debugVersion->second);
  }
  bitcode.reset();
  for (llvm::GlobalVariable &variable : llvm::make_early_inc_range(module.globals()))
    if (variable.isDeclaration() && variable.use_empty())
      variable.eraseFromParent();
  for (llvm::Function &function : llvm::make_early_inc_range(module))
    if (function.isDeclaration() && function.use_empty())
      function.eraseFromParent();
  return unit;
}

void handOverWhole(LLVMModuleAndContext unit, SplitPartCallback callback,
                   unsigned firstFunctionNumber) {
  ModuleProducer producer = [unit = std::move(unit)]() mutable
      -> ErrorOr<LLVMModuleAndContext> { return std::move(unit); };
  callback(producer, 0, false, firstFunctionNumber);
}

void handOverPart(PartMembers members, const RCRef<Buffer> &bitcode,
                  const RCRef<SplitSharedState> &shared, SplitPartCallback callback,
                  uint64_t partIndex, unsigned firstFunctionNumber,
                  bool inPlace = false) {
  ModuleProducer producer = [members = std::move(members), bitcode, shared,
                             inPlace]() mutable {
    return materializeSplitPart(members, std::move(bitcode), *shared, inPlace);
  };
  callback(producer, partIndex, true, firstFunctionNumber);
}

/// Calls \p visit with every global value that uses \p value, looking
/// through constants to the global or function that holds them.
template <typename Visit>
void forEachUsingGlobal(llvm::GlobalValue &value, Visit visit) {
  llvm::SmallVector<llvm::User *> stack(value.users());
  llvm::SmallPtrSet<llvm::User *, 8> seen;
  while (!stack.empty()) {
    llvm::User *user = stack.pop_back_val();
    if (!seen.insert(user).second)
      continue;
    if (auto *instruction = llvm::dyn_cast<llvm::Instruction>(user)) {
      visit(instruction->getFunction());
    } else if (auto *global = llvm::dyn_cast<llvm::GlobalValue>(user)) {
      visit(global);
    } else if (llvm::isa<llvm::Constant>(user)) {
      stack.append(user->user_begin(), user->user_end());
    }
  }
}

/// Whether the splitters must leave \p module whole whatever it holds.
bool mustStayWhole(const llvm::Module &module) {
  // Module-level assembly (a bitcode library's, say) may define symbols or
  // refer to any function; it belongs to exactly one object, and which part
  // could take it cannot be told, so such a module is compiled whole.
  return !module.getModuleInlineAsm().empty() || !module.alias_empty() ||
         !module.ifunc_empty() ||
         module.global_size() + module.size() > kMaxSplitGlobalValues;
}

/// The module's global variables, then its functions.
llvm::SmallVector<llvm::GlobalValue *> getIndexedValues(llvm::Module &module) {
  llvm::SmallVector<llvm::GlobalValue *> values;
  for (llvm::GlobalVariable &variable : module.globals())
    values.push_back(&variable);
  for (llvm::Function &function : module)
    values.push_back(&function);
  return values;
}
} // namespace

//===----------------------------------------------------------------------===//
// Splitting by roots
//===----------------------------------------------------------------------===//

/// Merges \p parts (largest first) into \p maxParts parts: each of the
/// largest becomes a part of its own and every smaller one joins the part
/// that is smallest at that moment (the first of equal ones), so the work
/// spreads evenly and one module always merges the same way. The result is
/// again largest first.
static std::vector<PartMembers> mergeIntoParts(std::vector<PartMembers> parts,
                                               unsigned maxParts) {
  std::vector<PartMembers> merged;
  for (PartMembers &part : parts) {
    if (merged.size() < maxParts) {
      merged.push_back(std::move(part));
      continue;
    }
    PartMembers &smallest = *llvm::min_element(
        merged, [](const PartMembers &a, const PartMembers &b) {
          return a.size() < b.size();
        });
    for (const auto &member : part)
      smallest.insert(member);
  }
  std::stable_sort(merged.begin(), merged.end(),
                   [](const PartMembers &a, const PartMembers &b) {
                     return a.size() > b.size();
                   });
  return merged;
}

void V::ZADO::splitModuleByRoots(LLVMModuleAndContext unit,
                                 SplitPartCallback callback, unsigned maxParts) {
  if (mustStayWhole(*unit.module))
    return handOverWhole(std::move(unit), callback, 0);
  llvm::Module &module = *unit.module;
  RCRef<SplitSharedState> shared = RCRef<SplitSharedState>::adopt(new SplitSharedState());
  bool gpu = isGPUTriple(module.getTargetTriple().str());
  // Shared memory of GPU kernels never ties kernels together.
  auto isExemptSharedMemory = [&](llvm::GlobalValue *value) {
    auto *variable = llvm::dyn_cast<llvm::GlobalVariable>(value);
    return gpu && variable && variable->getAddressSpace() == 3 &&
           (variable->getName().contains("._gpu_shared_mem") ||
            variable->hasExternalLinkage());
  };

  auto isRoot = [&](llvm::GlobalValue *value) {
    if (llvm::isa<llvm::GlobalVariable>(value))
      return !value->hasLocalLinkage() && !isExemptSharedMemory(value);
    return !value->isDeclaration() &&
           (value->hasExternalLinkage() || value->hasWeakLinkage());
  };
  llvm::SmallVector<llvm::GlobalValue *> values = getIndexedValues(module);
  // Most programs have one root (their entry point, everything else being
  // internal): they stay whole, and the references need not be followed.
  if (llvm::count_if(values, isRoot) < 2)
    return handOverWhole(std::move(unit), callback, 0);

  struct Reference {
    llvm::SmallVector<llvm::GlobalValue *, 6> refs;
    unsigned index = 0;
  };
  llvm::DenseMap<llvm::GlobalValue *, Reference> table;
  struct Root {
    llvm::GlobalValue *value;
    PartMembers members;
    unsigned group = 0;
    bool grouped = false;
  };
  std::vector<Root> roots;
  llvm::DenseMap<llvm::GlobalValue *, unsigned> rootIndex;

  for (auto [index, value] : llvm::enumerate(values)) {
    recordStringConstant(*shared, index, value);
    table[value].index = index;
    forEachUsingGlobal(*value, [&](llvm::GlobalValue *user) {
      table[user].refs.push_back(value);
    });
    if (isRoot(value)) {
      rootIndex[value] = roots.size();
      roots.push_back({value, {}, 0, false});
    }
  }

  // What each root reaches, and which roots share an anchor.
  llvm::MapVector<llvm::GlobalValue *, llvm::SetVector<unsigned>> sharing;
  for (auto [position, root] : llvm::enumerate(roots)) {
    llvm::SmallVector<llvm::GlobalValue *> stack = {root.value};
    while (!stack.empty()) {
      llvm::GlobalValue *value = stack.pop_back_val();
      if (!root.members.insert({value, table[value].index}).second)
        continue;
      auto other = rootIndex.find(value);
      if (other != rootIndex.end() && value != root.value) {
        llvm::SetVector<unsigned> &record = sharing[value];
        record.insert(position);
        record.insert(other->second);
        continue;
      }
      auto *variable = llvm::dyn_cast<llvm::GlobalVariable>(value);
      if (variable && !variable->isConstant() && !isExemptSharedMemory(value))
        sharing[value].insert(position);
      const auto &refs = table[value].refs;
      stack.append(refs.begin(), refs.end());
    }
  }

  std::vector<llvm::SmallVector<unsigned>> groups(sharing.size());
  for (auto [k, entry] : llvm::enumerate(sharing)) {
    for (unsigned p : entry.second) {
      Root &root = roots[p];
      if (root.grouped && root.group != k) {
        unsigned from = root.group;
        for (unsigned moved : groups[from]) {
          groups[k].push_back(moved);
          roots[moved].group = k;
        }
        groups[from].clear();
      } else {
        groups[k].push_back(p);
        root.grouped = true;
        root.group = k;
      }
    }
  }

  std::vector<PartMembers> parts;
  for (const llvm::SmallVector<unsigned> &group : groups) {
    PartMembers members;
    for (unsigned p : group)
      for (const auto &member : roots[p].members)
        members.insert(member);
    if (!members.empty())
      parts.push_back(std::move(members));
  }
  for (Root &root : roots)
    if (!root.grouped)
      parts.push_back(std::move(root.members));
  if (parts.size() < 2)
    return handOverWhole(std::move(unit), callback, 0);

  // Largest first; a stable sort keeps equal parts in their found order, so
  // that one module always splits the same way.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const PartMembers &a, const PartMembers &b) {
                     return a.size() > b.size();
                   });
  // Every part parses the whole module and the parts' objects are joined
  // afterwards: more parts than workers only add that cost.
  if (maxParts >= 2 && parts.size() > maxParts)
    parts = mergeIntoParts(std::move(parts), maxParts);
  RCRef<Buffer> bitcode = prepareSharedBitcode(*shared, std::move(unit));
  unsigned firstFunctionNumber = 0;
  for (auto [p, part] : llvm::enumerate(parts)) {
    unsigned size = part.size();
    handOverPart(std::move(part), bitcode, shared, callback, p, firstFunctionNumber);
    firstFunctionNumber += size;
  }
}

//===----------------------------------------------------------------------===//
// Splitting per function
//===----------------------------------------------------------------------===//

namespace {
/// What each global value of a module split per function depends on. A
/// value that is not copyable (a variable that is written, or a private
/// one) binds its users to the part that defines it.
class FunctionSplitGraph {
public:
  struct Node {
    llvm::GlobalValue *value;
    llvm::GlobalValue *active = nullptr;
    bool copyable = true;
    llvm::SetVector<llvm::GlobalValue *> together;
    llvm::SetVector<llvm::GlobalValue *> users;
    unsigned index = 0;
    bool isEntry = true;
  };

  /// The graph of `module`'s values, their string constants recorded in
  /// `shared` on the way.
  FunctionSplitGraph(llvm::Module &module, SplitSharedState &shared);

  Node &getNode(llvm::GlobalValue *value) {
    std::unique_ptr<Node> &node = nodes[value];
    if (!node) {
      node = std::make_unique<Node>();
      node->value = value;
    }
    return *node;
  }

  /// The values of one part per candidate, in the order of the candidates;
  /// each value goes to the first part that wants it.
  std::vector<PartMembers>
  groupIntoParts(llvm::ArrayRef<llvm::GlobalValue *> candidates);

private:
  /// Fills each node's `together` and tells the entries (values no other
  /// value uses).
  void computeDependencies();

  llvm::MapVector<llvm::GlobalValue *, std::unique_ptr<Node>> nodes;
};
} // namespace

FunctionSplitGraph::FunctionSplitGraph(llvm::Module &module,
                                       SplitSharedState &shared) {
  llvm::SmallVector<llvm::GlobalValue *> values = getIndexedValues(module);
  for (auto [index, value] : llvm::enumerate(values)) {
    recordStringConstant(shared, index, value);
    getNode(value).index = index;
    forEachUsingGlobal(*value, [&](llvm::GlobalValue *user) {
      getNode(value).users.insert(user);
      getNode(user);
    });
    if (auto *variable = llvm::dyn_cast<llvm::GlobalVariable>(value))
      getNode(value).copyable =
          variable->isConstant() && !variable->hasPrivateLinkage();
  }
  computeDependencies();
}

void FunctionSplitGraph::computeDependencies() {
  // Dependencies as dense bit sets: a value's set holds everything it
  // depends on, except that calls of copyable functions are not followed.
  unsigned count = nodes.size();
  std::vector<llvm::BitVector> bits(count, llvm::BitVector(count));
  std::vector<llvm::GlobalValue *> valueByIndex(count, nullptr);
  llvm::SmallVector<Node *> work;
  for (auto &[value, node] : nodes) {
    if (auto *function = llvm::dyn_cast<llvm::Function>(value);
        function && function->isDeclaration())
      continue;
    bits[node->index].set(node->index);
    valueByIndex[node->index] = value;
    node->together.insert(value);
    node->active = value;
    if (!node->copyable)
      node->together.insert(node->users.begin(), node->users.end());
    work.push_back(node.get());
  }
  while (!work.empty()) {
    Node *source = work.pop_back_val();
    llvm::BitVector &sourceBits = bits[source->index];
    for (llvm::GlobalValue *user : source->users) {
      Node &target = getNode(user);
      if (&target == source)
        continue;
      bool changed = false;
      if (!(llvm::isa_and_nonnull<llvm::Function>(source->active) &&
            source->copyable) &&
          bits[target.index] != sourceBits && target.index != source->index) {
        bits[target.index] |= sourceBits;
        changed = true;
      }
      if (!source->copyable && target.copyable) {
        target.copyable = false;
        for (llvm::GlobalValue *targetUser : target.users)
          bits[target.index].set(getNode(targetUser).index);
        target.active = target.value;
        work.push_back(&target);
      } else if (changed) {
        target.active = target.value;
        work.push_back(&target);
      }
    }
    if (!source->copyable && source->active) {
      // A value bound to its users takes all their dependencies along.
      bool grew = true;
      while (grew) {
        llvm::BitVector before = sourceBits;
        for (int j = before.find_first(); j != -1; j = before.find_next(j))
          if (unsigned(j) != source->index)
            sourceBits |= bits[j];
        grew = sourceBits != before;
      }
    }
  }
  for (unsigned i = 0; i < count; ++i) {
    if (!valueByIndex[i])
      continue;
    Node &node = getNode(valueByIndex[i]);
    for (int j = bits[i].find_first(); j != -1; j = bits[i].find_next(j))
      if (valueByIndex[j])
        node.together.insert(valueByIndex[j]);
  }
  for (auto &[value, node] : nodes)
    node->isEntry = node->users.empty() ||
                    (node->users.size() == 1 && node->users.front() == value);
}

std::vector<PartMembers> FunctionSplitGraph::groupIntoParts(
    llvm::ArrayRef<llvm::GlobalValue *> candidates) {
  std::vector<PartMembers> parts;
  llvm::SmallPtrSet<llvm::GlobalValue *, 32> assigned;
  // A definition with external linkage goes to one part only; the others
  // declare it, so that the joined parts define it once.
  llvm::SmallPtrSet<llvm::GlobalValue *, 8> definedExternals;
  for (llvm::GlobalValue *candidate : candidates) {
    if (assigned.contains(candidate))
      continue;
    const llvm::SetVector<llvm::GlobalValue *> &together = getNode(candidate).together;
    // Only the candidate and what it needs can be wanted: those nodes are
    // visited in table order, as a walk of the whole table would meet them.
    llvm::SmallVector<size_t> positions;
    positions.push_back(nodes.find(candidate) - nodes.begin());
    for (llvm::GlobalValue *value : together)
      if (auto found = nodes.find(value); found != nodes.end() && value != candidate)
        positions.push_back(found - nodes.begin());
    llvm::sort(positions);
    PartMembers part;
    for (size_t position : positions) {
      auto &[value, node] = nodes.begin()[position];
      bool wanted = value == candidate;
      if (!wanted && together.contains(value)) {
        auto *function = llvm::dyn_cast<llvm::Function>(value);
        wanted = !(function && (node->copyable || node->isEntry));
      }
      if (!wanted)
        continue;
      auto *variable = llvm::dyn_cast<llvm::GlobalVariable>(value);
      if (variable && variable->hasExternalLinkage() && !variable->isDeclaration() &&
          !definedExternals.insert(variable).second)
        continue;
      part.insert({value, node->index});
    }
    if (part.empty())
      continue;
    for (const auto &member : part)
      assigned.insert(member.first);
    parts.push_back(std::move(part));
  }
  return parts;
}

/// Makes the module's local symbols weak, so that parts can refer to each
/// other's (their old linkage recorded in `symbolMap`), names the unnamed
/// ones, and gives the values that may start a part: the variables that are
/// neither local nor external, and the copyable functions and those nothing
/// else calls.
static llvm::SmallVector<llvm::GlobalValue *>
prepareSplitCandidates(llvm::Module &module, FunctionSplitGraph &graph,
                       llvm::StringMap<uint64_t> &symbolMap,
                       int64_t memsetPatternSuffix, unsigned firstNumber) {
  auto makeWeak = [&](llvm::GlobalValue &value) {
    symbolMap.try_emplace(value.getName(), static_cast<uint64_t>(value.getLinkage()));
    value.setLinkage(llvm::GlobalValue::WeakAnyLinkage);
    if (!value.hasDefaultVisibility())
      value.setDSOLocal(true);
  };
  unsigned unnamedCounter = firstNumber;
  llvm::SmallVector<llvm::GlobalValue *> candidates;
  for (llvm::GlobalVariable &variable : module.globals()) {
    if (variable.hasLocalLinkage()) {
      if (!variable.hasName())
        variable.setName("__zelk_unnamed" + llvm::Twine(unnamedCounter++));
      if (variable.getName().starts_with(".memset_pattern"))
        variable.setName(variable.getName() + "_" + llvm::Twine(memsetPatternSuffix));
      makeWeak(variable);
    } else if (!variable.hasExternalLinkage()) {
      candidates.push_back(&variable);
    }
  }
  for (llvm::Function &function : module) {
    if (function.isDeclaration())
      continue;
    FunctionSplitGraph::Node &node = graph.getNode(&function);
    if (function.hasLocalLinkage())
      makeWeak(function);
    if (node.copyable || node.isEntry)
      candidates.push_back(&function);
  }
  return candidates;
}

/// Hands the parts over, each function body in the first part that has it
/// and none that the module's other units define.
static void handOverSplitParts(std::vector<PartMembers> &parts,
                               LLVMModuleAndContext unit,
                               RCRef<SplitSharedState> shared,
                               SplitPartCallback callback,
                               unsigned firstNumber) {
  llvm::StringSet<> definedElsewhere = std::move(unit.definedElsewhere);
  unit.definedElsewhere = llvm::StringSet<>();
  llvm::StringSet<> seen;
  struct KeptPart {
    PartMembers members;
    uint64_t partIndex;
    unsigned withBody = 0;
  };
  llvm::SmallVector<KeptPart> keptParts;
  for (auto [partIndex, part] : llvm::enumerate(parts)) {
    KeptPart kept{{}, partIndex};
    for (const auto &[value, index] : part) {
      if (auto *function = llvm::dyn_cast<llvm::Function>(value)) {
        bool first = seen.insert(function->getName()).second;
        if (!first || definedElsewhere.contains(function->getName()))
          continue;
        if (!function->isDeclaration())
          ++kept.withBody;
      }
      kept.members.insert({value, index});
    }
    if (!kept.members.empty())
      keptParts.push_back(std::move(kept));
  }
  // The part of the most instructions (the first of equal ones) is made of
  // the source module in place, without reading its bodies again: the
  // pieces are balanced by their code generation's work, which the largest
  // functions' pieces take longest over, and reading grows with the
  // instructions.
  size_t inPlace = 0;
  uint64_t most = 0;
  for (auto [position, kept] : llvm::enumerate(keptParts)) {
    uint64_t instructions = 0;
    for (const auto &member : kept.members)
      if (auto *function = llvm::dyn_cast<llvm::Function>(member.first))
        for (const llvm::BasicBlock &block : *function)
          instructions += block.size();
    if (position == 0 || instructions > most) {
      most = instructions;
      inPlace = position;
    }
  }
  RCRef<Buffer> bitcode = prepareSharedBitcode(*shared, std::move(unit));
  unsigned base = firstNumber;
  for (auto [position, kept] : llvm::enumerate(keptParts)) {
    handOverPart(std::move(kept.members), bitcode, shared, callback,
                 kept.partIndex, base, position == inPlace);
    base += kept.withBody;
  }
}

uint64_t V::ZADO::weighCodeGeneration(const llvm::Function &function) {
  if (function.isDeclaration())
    return 0;
  uint64_t weight = kFunctionCodeGenerationWeight;
  for (const llvm::BasicBlock &block : function)
    for (const llvm::Instruction &instruction : block)
      weight += llvm::isa<llvm::CallBase>(instruction)
                    ? kCallCodeGenerationWeight
                    : 1;
  return weight;
}

/// The code generation work of the function bodies among \p part's
/// members.
static uint64_t weighCodeGeneration(const PartMembers &part) {
  uint64_t weight = 0;
  for (const auto &member : part)
    if (auto *function = llvm::dyn_cast<llvm::Function>(member.first))
      weight += weighCodeGeneration(*function);
  return weight;
}

/// Merges \p parts into at most \p maxParts of about equal code generation
/// work: the heaviest part first, each goes to the merged part that is
/// lightest at that moment (the first of equal ones), so one module always
/// merges the same way. A global variable then stays only in the first
/// merged part that has it: the others declare it.
static std::vector<PartMembers> mergeByWeight(std::vector<PartMembers> parts,
                                              unsigned maxParts) {
  std::vector<std::pair<uint64_t, PartMembers>> weighted;
  for (PartMembers &part : parts) {
    uint64_t weight = weighCodeGeneration(part);
    weighted.push_back({weight, std::move(part)});
  }
  std::stable_sort(weighted.begin(), weighted.end(),
                   [](const auto &a, const auto &b) { return a.first > b.first; });
  std::vector<std::pair<uint64_t, PartMembers>> merged;
  for (auto &[weight, part] : weighted) {
    if (merged.size() < maxParts) {
      merged.push_back({weight, std::move(part)});
      continue;
    }
    auto &lightest = *llvm::min_element(
        merged, [](const auto &a, const auto &b) { return a.first < b.first; });
    lightest.first += weight;
    for (const auto &member : part)
      lightest.second.insert(member);
  }
  std::vector<PartMembers> result;
  llvm::SmallPtrSet<llvm::GlobalValue *, 16> definedVariables;
  for (auto &[weight, part] : merged) {
    PartMembers kept;
    for (const auto &member : part)
      if (!llvm::isa<llvm::GlobalVariable>(member.first) ||
          definedVariables.insert(member.first).second)
        kept.insert(member);
    result.push_back(std::move(kept));
  }
  return result;
}

void V::ZADO::splitModulePerFunction(LLVMModuleAndContext unit,
                                     SplitPartCallback callback,
                                     llvm::StringMap<uint64_t> &symbolMap,
                                     int64_t memsetPatternSuffix,
                                     unsigned firstNumber, unsigned maxParts) {
  if (mustStayWhole(*unit.module))
    return handOverWhole(std::move(unit), callback, firstNumber);
  llvm::Module &module = *unit.module;
  RCRef<SplitSharedState> shared = RCRef<SplitSharedState>::adopt(new SplitSharedState());
  FunctionSplitGraph graph(module, *shared);
  llvm::SmallVector<llvm::GlobalValue *> candidates = prepareSplitCandidates(
      module, graph, symbolMap, memsetPatternSuffix, firstNumber);
  std::vector<PartMembers> parts = graph.groupIntoParts(candidates);
  // A definition that no candidate needs (exported data that nothing in the
  // module reads, a function only such data refers to) is still the
  // module's: the first part defines it instead of every part dropping it.
  if (!parts.empty()) {
    llvm::DenseSet<llvm::GlobalValue *> placed;
    for (const PartMembers &part : parts)
      for (const auto &member : part)
        placed.insert(member.first);
    for (auto [index, value] : llvm::enumerate(getIndexedValues(module)))
      if (!value->isDeclaration() && !placed.contains(value))
        parts.front().insert({value, unsigned(index)});
  }
  if (maxParts >= 2)
    parts = mergeByWeight(std::move(parts), maxParts);
  if (parts.size() < 2)
    return handOverWhole(std::move(unit), callback, firstNumber);
  handOverSplitParts(parts, std::move(unit), std::move(shared), callback,
                     firstNumber);
}
