//===- DialectSplitting.cpp - Pieces cut before translation to LLVM IR ----===//
//
// At level 0 a large module's machine code is generated in pieces of whole
// functions. Cutting the `llvm`-dialect module into those pieces before
// translation lets each piece be translated on the worker that generates
// its code, in its own LLVM context, instead of translating the whole
// module on one thread and reading a bitcode image of it back per piece.
//
// A piece is a new module with the source module's attributes, the
// definitions it was given, declarations of everything else they refer to,
// and the module's comdats and flags. Every definition is in exactly one
// piece. A function of one block is lent to its piece: moved out of the
// source module before the workers start, and back to its place in it when
// they are done; copying it and erasing the copy cost its worker about a
// sixth of what translating it does, on the critical path when it is a
// program's large main. The other definitions are copied. Apart from the
// functions lent to its own piece, a worker only reads the source module and
// what the other pieces were lent. As with splitModulePerFunction, the local
// symbols are made weak in the pieces that define them and local again in
// the joined object, which thus defines and exports what the whole module's
// object does.
//
// A lent function joins its piece once the translation has begun, when it
// converts the module's own attributes: before that, the translation walks
// every operation of the module for debug expressions to rewrite, gathering
// each operation's attributes into a dictionary, about a third of its work
// on a large main, and a piece has none of those expressions to rewrite (it
// is cut only without debug information).
//
//===----------------------------------------------------------------------===//

#include "ZADO/codegen/object/ModuleSplitting.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/support/async/CPUDevice.h"
#include "ZADO/support/profiling/Profiler.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/IR/Builders.h"
#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/DialectRegistry.h"
#include "mlir/Target/LLVMIR/LLVMTranslationInterface.h"
#include "mlir/Target/LLVMIR/ModuleTranslation.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/EquivalenceClasses.h"
#include "llvm/IR/Function.h"
#include "llvm/IR/GlobalValue.h"
#include "llvm/IR/LLVMContext.h"
#include "llvm/IR/Module.h"

#include <algorithm>
#include <atomic>

using namespace V;
using namespace V::ZADO;

namespace {
namespace LLVM = mlir::LLVM;

/// Set on a worker while it translates a piece: the diagnostics it emits
/// are dropped, as a failed piece is translated again whole, which reports
/// them.
thread_local bool translatingPiece = false;

bool isDefinition(mlir::Operation *op) {
  if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op))
    return !function.isExternal();
  // As the translation tells them: a variable without an initial value is
  // declared only when external (an extern_weak one always is); of any
  // other linkage it is defined, its value undefined.
  if (auto global = llvm::dyn_cast<LLVM::GlobalOp>(op)) {
    if (global.getLinkage() == LLVM::Linkage::ExternWeak)
      return false;
    return global.getValueOrNull() || !global.getInitializerRegion().empty() ||
           global.getLinkage() != LLVM::Linkage::External;
  }
  return false;
}

bool isLocal(LLVM::Linkage linkage) {
  return linkage == LLVM::Linkage::Internal || linkage == LLVM::Linkage::Private;
}

llvm::GlobalValue::LinkageTypes getLocalLinkageCode(LLVM::Linkage linkage) {
  return linkage == LLVM::Linkage::Private ? llvm::GlobalValue::PrivateLinkage
                                           : llvm::GlobalValue::InternalLinkage;
}

/// Calls \p visit with the name of every symbol \p op itself refers to.
template <typename Visit>
void forEachReference(mlir::Operation *op, Visit visit) {
  auto visitAttribute = [&](mlir::Attribute attribute) {
    if (auto equivalent = llvm::dyn_cast_or_null<LLVM::DSOLocalEquivalentAttr>(attribute))
      visit(equivalent.getSym().getAttr());
    else if (auto address = llvm::dyn_cast_or_null<LLVM::BlockAddressAttr>(attribute))
      visit(address.getFunction().getAttr());
  };
  // A constructor or destructor table: its functions and the symbols its
  // data entries name.
  auto visitTable = [&](mlir::ArrayAttr functions, mlir::ArrayAttr data) {
    for (mlir::Attribute function : functions)
      visit(llvm::cast<mlir::FlatSymbolRefAttr>(function).getAttr());
    for (mlir::Attribute entry : data)
      if (auto ref = llvm::dyn_cast<mlir::FlatSymbolRefAttr>(entry))
        visit(ref.getAttr());
  };
  if (auto call = llvm::dyn_cast<LLVM::CallOp>(op)) {
    if (mlir::FlatSymbolRefAttr callee = call.getCalleeAttr())
      visit(callee.getAttr());
  } else if (auto invoke = llvm::dyn_cast<LLVM::InvokeOp>(op)) {
    if (mlir::FlatSymbolRefAttr callee = invoke.getCalleeAttr())
      visit(callee.getAttr());
  } else if (auto address = llvm::dyn_cast<LLVM::AddressOfOp>(op)) {
    visit(address.getGlobalNameAttr().getAttr());
  } else if (auto equivalent = llvm::dyn_cast<LLVM::DSOLocalEquivalentOp>(op)) {
    visit(equivalent.getFunctionNameAttr().getAttr());
  } else if (auto blockAddress = llvm::dyn_cast<LLVM::BlockAddressOp>(op)) {
    visitAttribute(blockAddress.getBlockAddr());
  } else if (auto constant = llvm::dyn_cast<LLVM::ConstantOp>(op)) {
    visitAttribute(constant.getValue());
  } else if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op)) {
    if (std::optional<llvm::StringRef> personality = function.getPersonality())
      visit(mlir::StringAttr::get(op->getContext(), *personality));
  } else if (auto ctors = llvm::dyn_cast<LLVM::GlobalCtorsOp>(op)) {
    visitTable(ctors.getCtors(), ctors.getData());
  } else if (auto dtors = llvm::dyn_cast<LLVM::GlobalDtorsOp>(op)) {
    visitTable(dtors.getDtors(), dtors.getData());
  }
}

/// The work of a function in a piece, in the units of weighCodeGeneration:
/// its code generation (the operations that become no instruction, the
/// constants and addresses, not counted), which tells how many pieces the
/// module is cut into, and that with its translation, which the pieces are
/// balanced by. A call's translation is worth about a hundred plain
/// instructions and a function's about 130 (measured at level 0 on x86-64,
/// on a program of many small functions and one that calls them all).
struct FunctionWeight {
  uint64_t codeGeneration = 0;
  uint64_t withTranslation = 0;
};

/// Weighs \p function and hands every address it takes to \p visitAddress,
/// in the order a walk of the function meets them: the cut looks at each
/// operation of a function once.
template <typename VisitAddress>
FunctionWeight weighFunction(LLVM::LLVMFuncOp function,
                             VisitAddress visitAddress) {
  constexpr uint64_t kFunctionTranslation = 130, kCallTranslation = 100;
  uint64_t calls = 0, others = 0;
  for (mlir::Block &block : function.getBody())
    block.walk([&](mlir::Operation *op) {
      if (llvm::isa<LLVM::CallOp, LLVM::InvokeOp>(op)) {
        ++calls;
      } else if (auto address = llvm::dyn_cast<LLVM::AddressOfOp>(op)) {
        visitAddress(address);
      } else if (!llvm::isa<LLVM::ConstantOp, LLVM::ZeroOp, LLVM::UndefOp,
                            LLVM::PoisonOp>(op)) {
        ++others;
      }
    });
  FunctionWeight weight;
  weight.codeGeneration = kFunctionCodeGenerationWeight +
                          calls * kCallCodeGenerationWeight + others;
  weight.withTranslation = weight.codeGeneration + kFunctionTranslation +
                           calls * kCallTranslation;
  return weight;
}

/// The name of the function attribute a `passthrough` entry stands for: the
/// entry itself, or the first of a name and its value; null otherwise.
mlir::StringAttr getPassthroughName(mlir::Attribute entry) {
  if (auto pair = llvm::dyn_cast<mlir::ArrayAttr>(entry); pair && !pair.empty())
    return llvm::dyn_cast<mlir::StringAttr>(pair[0]);
  return llvm::dyn_cast<mlir::StringAttr>(entry);
}

/// Whether level 0's inliner would inline calls of \p function: the pieces
/// would not hold its body beside its callers'.
bool isAlwaysInline(LLVM::LLVMFuncOp function) {
  if (function.getAlwaysInline())
    return true;
  if (std::optional<mlir::ArrayAttr> passthrough = function.getPassthrough())
    for (mlir::Attribute entry : *passthrough)
      if (mlir::StringAttr name = getPassthroughName(entry);
          name && name.getValue() == "alwaysinline")
        return true;
  return false;
}

/// Whether every flag of \p flags is a plain value, naming no symbol (a
/// call graph profile names functions that a piece may not have).
bool holdsOnlyPlainFlags(LLVM::ModuleFlagsOp flags) {
  for (mlir::Attribute attribute : flags.getFlags()) {
    auto flag = llvm::dyn_cast<LLVM::ModuleFlagAttr>(attribute);
    if (!flag || !llvm::isa<mlir::IntegerAttr, mlir::StringAttr>(flag.getValue()))
      return false;
  }
  return true;
}

/// How a module is cut: the definitions of each piece, in module order.
struct DialectCut {
  std::vector<std::vector<mlir::Operation *>> pieces;
  /// The operations every piece holds (comdats, module flags).
  std::vector<mlir::Operation *> shared;
  /// The operations of the first piece only (constructor tables).
  std::vector<mlir::Operation *> firstOnly;
  llvm::DenseMap<mlir::StringAttr, mlir::Operation *> symbols;
  llvm::StringMap<uint64_t> symbolMap;
};

/// Cuts \p module into at most \p maxPieces pieces; fewer than two when the
/// module is too small or holds what the cut does not handle.
DialectCut cutModule(mlir::ModuleOp module, unsigned maxPieces) {
  DialectCut cut;
  // Module-level assembly belongs to exactly one object; which piece could
  // take it cannot be told.
  if (module->hasAttr(LLVM::LLVMDialect::getModuleLevelAsmAttrName()))
    return DialectCut();
  std::vector<mlir::Operation *> definitions;
  llvm::DenseMap<mlir::Operation *, unsigned> indexOf;
  for (mlir::Operation &op : *module.getBody()) {
    if (auto flags = llvm::dyn_cast<LLVM::ModuleFlagsOp>(op);
        flags && !holdsOnlyPlainFlags(flags))
      return DialectCut();
    if (llvm::isa<LLVM::ComdatOp, LLVM::ModuleFlagsOp>(op)) {
      cut.shared.push_back(&op);
      continue;
    }
    if (llvm::isa<LLVM::GlobalCtorsOp, LLVM::GlobalDtorsOp>(op)) {
      cut.firstOnly.push_back(&op);
      continue;
    }
    auto global = llvm::dyn_cast<LLVM::GlobalOp>(op);
    auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op);
    // Aliases, ifuncs, appending globals (whose parts the linker joins),
    // thread-local variables and anything else stay with the whole module.
    if ((!global && !function) ||
        (global && (global.getLinkage() == LLVM::Linkage::Appending ||
                    global.getThreadLocal_())) ||
        (function && isAlwaysInline(function)))
      return DialectCut();
    auto name = op.getAttrOfType<mlir::StringAttr>(
        mlir::SymbolTable::getSymbolAttrName());
    if (!name || !cut.symbols.try_emplace(name, &op).second)
      return DialectCut();
    if (isDefinition(&op)) {
      indexOf[&op] = definitions.size();
      definitions.push_back(&op);
    }
  }
  if (definitions.size() > kMaxSplitGlobalValues)
    return DialectCut();

  // A variable that is written, or a private one, goes with the functions
  // and variables that take its address, as splitModulePerFunction keeps
  // them together.
  auto isBinding = [&](mlir::Operation *op) {
    auto global = llvm::dyn_cast<LLVM::GlobalOp>(op);
    return global && (!global.getConstant() ||
                      global.getLinkage() == LLVM::Linkage::Private);
  };
  llvm::EquivalenceClasses<unsigned> groups;
  // The members of a comdat go into one piece: pieces that each defined
  // some would emit a section group of the same signature, and the join
  // keeps only the first of those, dropping the others' definitions.
  llvm::DenseMap<mlir::SymbolRefAttr, unsigned> firstOfComdat;
  std::vector<uint64_t> weights(definitions.size(), 0);
  // The variables each definition refers to, for the constants' placement.
  std::vector<llvm::SmallVector<unsigned, 4>> variablesUsed(definitions.size());
  uint64_t total = 0;
  for (auto [index, op] : llvm::enumerate(definitions)) {
    groups.insert(index);
    auto global = llvm::dyn_cast<LLVM::GlobalOp>(op);
    mlir::SymbolRefAttr comdat =
        global ? global.getComdatAttr()
               : llvm::cast<LLVM::LLVMFuncOp>(op).getComdatAttr();
    if (comdat) {
      auto [first, inserted] = firstOfComdat.try_emplace(comdat, index);
      if (!inserted)
        groups.unionSets(index, first->second);
    }
    auto visitAddress = [&, index = index](LLVM::AddressOfOp address) {
      mlir::Operation *target = cut.symbols.lookup(address.getGlobalNameAttr().getAttr());
      auto found = indexOf.find(target);
      if (!target || !llvm::isa<LLVM::GlobalOp>(target) || found == indexOf.end())
        return;
      variablesUsed[index].push_back(found->second);
      if (isBinding(target))
        groups.unionSets(index, found->second);
    };
    if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op)) {
      FunctionWeight weight = weighFunction(function, visitAddress);
      weights[index] = weight.withTranslation;
      total += weight.codeGeneration;
    } else {
      op->walk([&](LLVM::AddressOfOp address) { visitAddress(address); });
    }
  }
  unsigned pieceCount = static_cast<unsigned>(
      std::min<uint64_t>(maxPieces, total / kMinDialectPieceWeight));
  if (pieceCount < 2)
    return DialectCut();

  // The groups with functions, heaviest first (the first of equal ones in
  // module order), each to the piece that is lightest at that moment.
  // By leader, an index of a definition: the sort compares thousands of
  // pairs.
  std::vector<uint64_t> groupWeight(definitions.size(), 0);
  std::vector<bool> isLeader(definitions.size(), false);
  llvm::SmallVector<unsigned> leaders;
  for (auto [index, op] : llvm::enumerate(definitions)) {
    if (!llvm::isa<LLVM::LLVMFuncOp>(op))
      continue;
    unsigned leader = groups.getLeaderValue(index);
    if (!isLeader[leader]) {
      isLeader[leader] = true;
      leaders.push_back(leader);
    }
    groupWeight[leader] += weights[index];
  }
  std::stable_sort(leaders.begin(), leaders.end(), [&](unsigned a, unsigned b) {
    return groupWeight[a] > groupWeight[b];
  });
  std::vector<uint64_t> pieceWeights(pieceCount, 0);
  llvm::DenseMap<unsigned, unsigned> pieceOfGroup;
  for (unsigned leader : leaders) {
    unsigned lightest = std::min_element(pieceWeights.begin(), pieceWeights.end()) -
                        pieceWeights.begin();
    pieceWeights[lightest] += groupWeight[leader];
    pieceOfGroup[leader] = lightest;
  }
  // A group without functions (variables alone) goes to the first piece
  // whose functions take the address of one of its variables, in piece
  // order, and otherwise to the first piece.
  for (unsigned piece = 0; piece < pieceCount; ++piece)
    for (unsigned index = 0; index < definitions.size(); ++index)
      if (llvm::isa<LLVM::LLVMFuncOp>(definitions[index]) &&
          pieceOfGroup.lookup(groups.getLeaderValue(index)) == piece)
        for (unsigned variable : variablesUsed[index])
          pieceOfGroup.try_emplace(groups.getLeaderValue(variable), piece);
  std::vector<unsigned> pieceOf(definitions.size(), 0);
  for (unsigned index = 0; index < definitions.size(); ++index)
    pieceOf[index] = pieceOfGroup.lookup(groups.getLeaderValue(index));
  cut.pieces.resize(pieceCount);
  for (auto [index, op] : llvm::enumerate(definitions)) {
    cut.pieces[pieceOf[index]].push_back(op);
    auto global = llvm::dyn_cast<LLVM::GlobalOp>(op);
    LLVM::Linkage linkage = global ? global.getLinkage()
                                   : llvm::cast<LLVM::LLVMFuncOp>(op).getLinkage();
    // A private variable is in the piece of everything that refers to it
    // and stays private there.
    if (isLocal(linkage) && !(global && linkage == LLVM::Linkage::Private))
      cut.symbolMap.try_emplace(
          llvm::cast<mlir::SymbolOpInterface>(op).getName(),
          static_cast<uint64_t>(getLocalLinkageCode(linkage)));
  }
  for (const std::vector<mlir::Operation *> &piece : cut.pieces)
    if (piece.empty())
      return DialectCut();
  return cut;
}

/// Drops from the `passthrough` of \p declaration, made in a piece from a
/// definition of another piece, the processor and features the definition's
/// code is generated for. A declaration has no code, and the code of a call
/// does not read them; left there, each of the hundreds of declarations that
/// a large caller's piece holds costs the translation a copy of the long
/// feature list and LLVM's verifier a check of every feature in it.
void dropTargetPassthrough(LLVM::LLVMFuncOp declaration) {
  mlir::ArrayAttr passthrough = declaration.getPassthroughAttr();
  if (!passthrough)
    return;
  llvm::SmallVector<mlir::Attribute> kept;
  for (mlir::Attribute entry : passthrough) {
    mlir::StringAttr name = getPassthroughName(entry);
    if (name && llvm::is_contained({llvm::StringRef("target-cpu"),
                                    llvm::StringRef("target-features"),
                                    llvm::StringRef("tune-cpu")},
                                   name.getValue()))
      continue;
    kept.push_back(entry);
  }
  if (kept.size() == passthrough.size())
    return;
  if (kept.empty())
    declaration.removePassthroughAttr();
  else
    declaration.setPassthroughAttr(
        mlir::ArrayAttr::get(declaration.getContext(), kept));
}

/// The parameter and result attributes that a declaration in a piece keeps
/// of \p attributes (an `arg_attrs` or `res_attrs` array): all but those
/// that say only what the values are (`noundef`, `nonnull`, `noalias`).
/// Pieces are cut at level 0 alone, where nothing reads these of a callee:
/// that pipeline inlines only always-inline definitions, and a call's
/// lowering takes only how each value is passed (extension, registers,
/// `byval`, `sret`, alignment and the like). Left there, they cost the
/// translation of each of the hundreds of declarations a large caller's
/// piece holds about a fifth of its work. Null when no attribute is left.
/// Arrays are shared by many declarations: \p kept remembers what each
/// became.
mlir::ArrayAttr
keptArgumentAttributes(mlir::ArrayAttr attributes,
                       llvm::DenseMap<mlir::ArrayAttr, mlir::ArrayAttr> &kept) {
  if (auto known = kept.find(attributes); known != kept.end())
    return known->second;
  auto isValueFact = [](mlir::NamedAttribute attribute) {
    return llvm::is_contained({LLVM::LLVMDialect::getNoUndefAttrName(),
                               LLVM::LLVMDialect::getNonNullAttrName(),
                               LLVM::LLVMDialect::getNoAliasAttrName()},
                              attribute.getName().getValue());
  };
  mlir::MLIRContext *context = attributes.getContext();
  llvm::SmallVector<mlir::Attribute> dictionaries;
  bool changed = false, empty = true;
  for (mlir::Attribute entry : attributes) {
    auto dictionary = llvm::dyn_cast<mlir::DictionaryAttr>(entry);
    if (!dictionary || llvm::none_of(dictionary, isValueFact)) {
      dictionaries.push_back(entry);
      empty = empty && dictionary && dictionary.empty();
      continue;
    }
    llvm::SmallVector<mlir::NamedAttribute> rest;
    llvm::copy_if(dictionary, std::back_inserter(rest),
                  [&](mlir::NamedAttribute a) { return !isValueFact(a); });
    dictionaries.push_back(mlir::DictionaryAttr::getWithSorted(context, rest));
    changed = true;
    empty = empty && rest.empty();
  }
  mlir::ArrayAttr result = attributes;
  if (empty)
    result = nullptr;
  else if (changed)
    result = mlir::ArrayAttr::get(context, dictionaries);
  kept.try_emplace(attributes, result);
  return result;
}

/// Gives \p declaration only the parameter and result attributes that
/// keptArgumentAttributes keeps.
void dropArgumentValueFacts(LLVM::LLVMFuncOp declaration,
                            llvm::DenseMap<mlir::ArrayAttr, mlir::ArrayAttr> &kept) {
  if (mlir::ArrayAttr arguments = declaration.getArgAttrsAttr()) {
    if (mlir::ArrayAttr rest = keptArgumentAttributes(arguments, kept))
      declaration.setArgAttrsAttr(rest);
    else
      declaration.removeArgAttrsAttr();
  }
  if (mlir::ArrayAttr results = declaration.getResAttrsAttr()) {
    if (mlir::ArrayAttr rest = keptArgumentAttributes(results, kept))
      declaration.setResAttrsAttr(rest);
    else
      declaration.removeResAttrsAttr();
  }
}

/// Whether the declaration a piece makes of \p function (see buildPiece)
/// would hold nothing but its name, its type and the defaults of the
/// external C function: what the translation makes of such a declaration
/// is the LLVM function getOrInsertFunction makes of that name and type.
bool declaresPlainly(LLVM::LLVMFuncOp function,
                     llvm::DenseMap<mlir::ArrayAttr, mlir::ArrayAttr> &keptArgumentAttrs) {
  // A source position holds no other location: most functions' do not
  // need the walk, which costs about a thousand instructions.
  mlir::Location location = function->getLoc();
  if (!function->getDiscardableAttrDictionary().empty() ||
      (!llvm::isa<mlir::FileLineColRange, mlir::UnknownLoc>(location) &&
       location->findInstanceOf<mlir::FusedLocWith<LLVM::DISubprogramAttr>>()))
    return false;
  LLVM::LLVMFuncOp::Properties rest = function.getProperties();
  if (!function.isExternal()) {
    // What the declaration of another piece's definition drops.
    rest.linkage = nullptr;
    rest.comdat = nullptr;
    rest.personality = nullptr;
    rest.dso_local = nullptr;
    if (rest.passthrough)
      for (mlir::Attribute entry : rest.passthrough) {
        mlir::StringAttr name = getPassthroughName(entry);
        if (!name || !llvm::is_contained({llvm::StringRef("target-cpu"),
                                          llvm::StringRef("target-features"),
                                          llvm::StringRef("tune-cpu")},
                                         name.getValue()))
          return false;
      }
    rest.passthrough = nullptr;
  } else if (function.getLinkage() != LLVM::Linkage::External) {
    return false;
  }
  if (rest.arg_attrs && keptArgumentAttributes(rest.arg_attrs, keptArgumentAttrs))
    return false;
  if (rest.res_attrs && keptArgumentAttributes(rest.res_attrs, keptArgumentAttrs))
    return false;
  auto cconv = llvm::dyn_cast_or_null<LLVM::CConvAttr>(rest.CConv);
  auto visibility = llvm::dyn_cast_or_null<LLVM::VisibilityAttr>(rest.visibility_);
  if ((cconv && cconv.getCallingConv() != LLVM::cconv::CConv::C) ||
      (visibility && visibility.getValue() != LLVM::Visibility::Default))
    return false;
  rest.arg_attrs = nullptr;
  rest.res_attrs = nullptr;
  rest.linkage = nullptr;
  rest.CConv = nullptr;
  rest.visibility_ = nullptr;
  rest.sym_name = nullptr;
  rest.function_type = nullptr;
  return rest == LLVM::LLVMFuncOp::Properties();
}

/// The name of the piece module's attribute under which its plain
/// declarations are made and its late members join it (see
/// PieceDeclarationTranslation).
constexpr llvm::StringLiteral kPieceTranslationAttrName = "zado.piece";

/// The functions that the piece translated on this thread declares without
/// an operation of their own.
thread_local llvm::ArrayRef<LLVM::LLVMFuncOp> plainDeclarations;

/// A function lent to its piece that joins the piece's module only once the
/// translation converts the module's attributes, and the operation it then
/// follows there (none: it comes first).
struct LateMember {
  mlir::Operation *function;
  mlir::Operation *after;
};

/// Moves each of \p members, in order, to its place in \p body.
void joinLateMembers(mlir::Block *body, llvm::ArrayRef<LateMember> members) {
  for (const LateMember &member : members) {
    if (member.after)
      member.function->moveAfter(member.after);
    else
      member.function->moveBefore(body, body->begin());
  }
}

/// The late members of the piece translated on this thread, and whether the
/// translation has joined them to it.
thread_local llvm::ArrayRef<LateMember> lateMembers;
thread_local bool lateMembersJoined = false;

/// Makes the plain declarations of a piece in its LLVM module before the
/// translation declares its functions (it translates the module's own
/// attributes first), and joins the piece's late members to its module,
/// after the translation's walk for debug expressions and before it
/// declares the module's functions. A plainly declared function is only
/// called by name in the piece, and the translation of a call finds its
/// callee by that name. Made as operations, the hundreds of declarations of
/// a large caller's piece cost its translation, on the critical path of a
/// program's object, about a sixth of its work: each had its attributes
/// gathered into a dictionary twice and walked, besides its signature's
/// translation.
class PieceDeclarationTranslation : public mlir::LLVMTranslationDialectInterface {
public:
  using LLVMTranslationDialectInterface::LLVMTranslationDialectInterface;

  mlir::LogicalResult
  amendOperation(mlir::Operation *op, llvm::ArrayRef<llvm::Instruction *>,
                 mlir::NamedAttribute attribute,
                 LLVM::ModuleTranslation &translation) const override {
    if (attribute.getName() != kPieceTranslationAttrName ||
        !llvm::isa<mlir::ModuleOp>(op))
      return mlir::success();
    llvm::Module &module = *translation.getLLVMModule();
    for (LLVM::LLVMFuncOp function : plainDeclarations) {
      auto *type = llvm::dyn_cast_or_null<llvm::FunctionType>(
          translation.convertType(function.getFunctionType()));
      if (!type || module.getFunction(function.getName()))
        return mlir::failure();
      // As the translation declares a function, with the defaults that
      // LLVM gives a function it inserts so.
      auto *declaration = llvm::cast<llvm::Function>(
          module.getOrInsertFunction(function.getName(), type).getCallee());
      translation.mapFunction(function.getName(), declaration);
    }
    joinLateMembers(llvm::cast<mlir::ModuleOp>(op).getBody(), lateMembers);
    lateMembersJoined = true;
    return mlir::success();
  }

  /// What the translation says of a zado parameter attribute of a dialect
  /// without this interface: the dialect has no such attribute to convert.
  mlir::LogicalResult
  convertParameterAttr(LLVM::LLVMFuncOp function, int, mlir::NamedAttribute attribute,
                       LLVM::ModuleTranslation &) const override {
    function.emitWarning("Unhandled parameter attribute '" +
                         attribute.getName().str() + "'");
    return mlir::success();
  }
};

/// Puts the functions \p declared names, in that order, where the
/// translation of their operations, placed after the piece's
/// \p memberFunctions definitions, would have put them: after those
/// definitions and before the functions the translation made itself
/// (intrinsics). The LLVM module is then the one the operations make.
void placeDeclarations(llvm::Module &module, llvm::ArrayRef<mlir::StringAttr> declared,
                       size_t memberFunctions) {
  llvm::SmallPtrSet<llvm::Function *, 32> ours;
  llvm::SmallVector<llvm::Function *> ordered;
  for (mlir::StringAttr name : declared)
    if (llvm::Function *function = module.getFunction(name.getValue())) {
      ours.insert(function);
      ordered.push_back(function);
    }
  auto &list = module.getFunctionList();
  auto later = list.begin();
  for (size_t seen = 0; later != list.end(); ++later) {
    if (ours.contains(&*later))
      continue;
    if (seen == memberFunctions)
      break;
    ++seen;
  }
  for (llvm::Function *function : ordered)
    list.splice(later, list, function->getIterator());
}

/// How a definition goes to its piece.
enum class Lending {
  Copied,
  /// Moved into the piece's module before its translation.
  Lent,
  /// Moved into it during the translation (see LateMember).
  LentLate,
};

/// How \p op goes to its piece: lent instead of copied when it is a
/// function whose body is a single block of operations without regions.
/// The translation leaves such a body as it is (it changes only terminators
/// with a block among their successors twice), and what it makes of it does
/// not depend on the order of the body's use lists, in which the original
/// and a copy differ (it reads that order only for the incoming values of a
/// block's arguments, and no branch reaches this block). Such a function
/// joins late unless it or an operation in it may hold a debug expression:
/// a debug intrinsic, whose attributes are debug information, or one that
/// carries discardable attributes, which may be anything.
Lending getLending(mlir::Operation *op) {
  auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op);
  if (!function || !function.getBody().hasOneBlock())
    return Lending::Copied;
  Lending lending = op->getRawDictionaryAttrs().empty() ? Lending::LentLate
                                                        : Lending::Lent;
  for (mlir::Operation &nested : function.getBody().front()) {
    if (nested.getNumRegions() != 0)
      return Lending::Copied;
    if (!nested.getRawDictionaryAttrs().empty() ||
        llvm::isa<LLVM::DbgValueOp, LLVM::DbgDeclareOp, LLVM::DbgLabelOp>(nested))
      lending = Lending::Lent;
  }
  return lending;
}

/// The declarations of a piece that its translation makes, and where.
struct PieceDeclarations {
  /// Functions only called by name, declared without an operation.
  llvm::SmallVector<LLVM::LLVMFuncOp> plain;
  /// Every function the piece declares, in the order of its declarations.
  llvm::SmallVector<mlir::StringAttr> functions;
  /// The number of functions the piece defines.
  size_t definedFunctions = 0;
  /// The lent functions that join the piece during its translation.
  llvm::SmallVector<LateMember> late;
};

/// Fills the empty \p piece, in the order of \p members: \p members
/// defined (lent, as \p lent tells, or copied), what they refer to
/// declared: where \p plainAllowed, those of \p declarations.plain by the
/// translation (see PieceDeclarationTranslation), the others by an
/// operation. When each symbol the piece refers to is then defined or
/// declared in it, gives the piece's musttail calls, so that the
/// translation need not walk the piece for its references once more, and
/// leaves the functions lent late, where \p plainAllowed, to join the piece
/// during its translation (\p declarations.late); otherwise gives nothing,
/// all members joined, and the translation's own check says what is
/// missing.
std::optional<llvm::SmallVector<LLVM::CallOp>>
buildPiece(mlir::ModuleOp piece, const DialectCut &cut,
           llvm::ArrayRef<mlir::Operation *> members,
           const llvm::DenseMap<mlir::Operation *, Lending> &lent, bool first,
           bool plainAllowed, PieceDeclarations &declarations) {
  mlir::OpBuilder builder(piece.getContext());
  mlir::Block *body = piece.getBody();
  builder.setInsertionPoint(body, body->begin());
  llvm::DenseSet<mlir::StringAttr> defined;
  auto record = [&](mlir::Operation *op) {
    if (auto name = op->getAttrOfType<mlir::StringAttr>(
            mlir::SymbolTable::getSymbolAttrName()))
      defined.insert(name);
  };
  // The piece's operations in their final order, late members included.
  llvm::SmallVector<mlir::Operation *> order;
  for (mlir::Operation *op : cut.shared) {
    order.push_back(builder.clone(*op));
    record(op);
  }
  builder.setInsertionPointToEnd(body);
  for (mlir::Operation *op : members) {
    auto lending = lent.find(op);
    if (lending == lent.end()) {
      order.push_back(builder.clone(*op));
    } else if (plainAllowed && lending->second == Lending::LentLate) {
      declarations.late.push_back({op, order.empty() ? nullptr : order.back()});
      order.push_back(op);
    } else {
      op->moveBefore(body, body->end());
      order.push_back(op);
    }
    record(op);
    declarations.definedFunctions += llvm::isa<LLVM::LLVMFuncOp>(op);
  }
  if (first)
    for (mlir::Operation *op : cut.firstOnly)
      order.push_back(builder.clone(*op));

  // The declarations added below have no regions: this walk, in the order
  // of a walk of the piece that holds its late members, meets every call
  // and address the piece will hold.
  llvm::SetVector<mlir::StringAttr> referenced;
  // The symbols referred to otherwise than as the callee of a call.
  llvm::DenseSet<mlir::StringAttr> notOnlyCalled;
  llvm::SmallVector<LLVM::CallOp> mustTailCalls;
  auto visit = [&](mlir::Operation *op) {
    auto call = llvm::dyn_cast<LLVM::CallOp>(op);
    if (call && call.getTailCallKind() == LLVM::tailcallkind::TailCallKind::MustTail)
      mustTailCalls.push_back(call);
    forEachReference(op, [&](mlir::StringAttr name) {
      if (defined.contains(name))
        return;
      referenced.insert(name);
      if (!call)
        notOnlyCalled.insert(name);
    });
  };
  for (mlir::Operation *op : order)
    op->walk(visit);
  bool allDeclared = true;
  auto external = LLVM::LinkageAttr::get(piece.getContext(), LLVM::Linkage::External);
  llvm::DenseMap<mlir::ArrayAttr, mlir::ArrayAttr> keptArgumentAttrs;
  for (mlir::StringAttr name : referenced) {
    mlir::Operation *op = cut.symbols.lookup(name);
    if (!op || !llvm::isa<LLVM::LLVMFuncOp, LLVM::GlobalOp>(op)) {
      allDeclared = false; // the translation's reference check reports it
      continue;
    }
    if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op)) {
      declarations.functions.push_back(name);
      if (plainAllowed && !notOnlyCalled.contains(name) &&
          declaresPlainly(function, keptArgumentAttrs)) {
        declarations.plain.push_back(function);
        continue;
      }
      auto declaration =
          llvm::cast<LLVM::LLVMFuncOp>(builder.insert(op->cloneWithoutRegions()));
      if (!function.isExternal()) {
        declaration.setLinkageAttr(external);
        declaration.removeComdatAttr();
        declaration.removePersonalityAttr();
        declaration.setDsoLocal(false);
        dropTargetPassthrough(declaration);
      }
      dropArgumentValueFacts(declaration, keptArgumentAttrs);
    } else if (auto global = llvm::dyn_cast<LLVM::GlobalOp>(op)) {
      auto declaration =
          llvm::cast<LLVM::GlobalOp>(builder.insert(op->cloneWithoutRegions()));
      if (isDefinition(op)) {
        declaration.removeValueAttr();
        declaration.setLinkageAttr(external);
        declaration.removeComdatAttr();
        declaration.setDsoLocal(false);
      }
    }
  }
  if (!allDeclared) {
    joinLateMembers(body, declarations.late);
    declarations.late.clear();
  }
  if (!declarations.plain.empty() || !declarations.late.empty())
    piece->setAttr(kPieceTranslationAttrName, mlir::UnitAttr::get(piece.getContext()));
  if (!allDeclared)
    return std::nullopt;
  return mustTailCalls;
}

/// Whether the translation of \p context makes plain declarations: its
/// zado dialect has PieceDeclarationTranslation (the only LLVM translation
/// of that dialect), which contexts get from registerLLVMIRTranslations.
bool translatesPlainDeclarations(mlir::MLIRContext *context) {
  mlir::Dialect *zado = context->getLoadedDialect<ZADODialect>();
  return zado &&
         zado->getRegisteredInterface<mlir::LLVMTranslationDialectInterface>();
}
} // namespace

void V::ZADO::registerPieceDeclarationTranslation(mlir::DialectRegistry &registry) {
  registry.addExtension(+[](mlir::MLIRContext *, ZADODialect *dialect) {
    dialect->addInterfaces<PieceDeclarationTranslation>();
  });
}

std::optional<ErrorOr<RCRef<Buffer>>>
V::ZADO::compileDialectModuleInPieces(ObjectCompiler &compiler,
                                      mlir::ModuleOp module) {
  mlir::MLIRContext *context = module.getContext();
  VLRT::CPUDevice *device = compiler.getCPUDevice();
  if (!device || !context->isMultithreadingEnabled())
    return std::nullopt;
  std::optional<DialectCut> cut;
  {
    ProfileRegion region("Cut into pieces");
    cut.emplace(cutModule(module, device->getWorkQueue().getConcurrency()));
  }
  if (cut->pieces.size() < 2)
    return std::nullopt;
  // Read before the module is dropped under the pieces' code generation.
  FunctionTarget target = getFunctionTarget(module);

  // Functions that an earlier module of this compiler defined keep the
  // whole module's path, which leaves them out.
  llvm::SmallVector<llvm::StringRef> inserted;
  {
    std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
    for (const std::vector<mlir::Operation *> &piece : cut->pieces)
      for (mlir::Operation *op : piece)
        if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op))
          if (compiler.definedSymbols.contains(function.getName()))
            return std::nullopt;
    for (const std::vector<mlir::Operation *> &piece : cut->pieces)
      for (mlir::Operation *op : piece)
        if (auto function = llvm::dyn_cast<LLVM::LLVMFuncOp>(op)) {
          compiler.definedSymbols.insert(function.getName());
          inserted.push_back(function.getName());
        }
  }

  // The pieces' modules, and beside each the functions lent to it, moved
  // there before any worker runs; each lent function goes back before the
  // operation that followed it and stays, or to the end. The translation
  // looks for a location in a module's operations, the module's own last,
  // to tell whether it makes debug locations: with a known location of its
  // own, a piece gives the same answer without its late members.
  bool lateAllowed = !llvm::isa<mlir::UnknownLoc>(module.getLoc());
  llvm::DenseMap<mlir::Operation *, Lending> lent;
  for (const std::vector<mlir::Operation *> &members : cut->pieces)
    for (mlir::Operation *op : members)
      if (Lending lending = getLending(op); lending != Lending::Copied)
        lent[op] = lateAllowed ? lending : Lending::Lent;
  llvm::SmallVector<std::pair<mlir::Operation *, mlir::Operation *>> lentPlaces;
  mlir::Operation *followingKept = nullptr;
  for (mlir::Operation &op : llvm::reverse(*module.getBody())) {
    if (lent.contains(&op))
      lentPlaces.emplace_back(&op, followingKept);
    else
      followingKept = &op;
  }
  std::reverse(lentPlaces.begin(), lentPlaces.end());
  std::vector<mlir::OwningOpRef<mlir::ModuleOp>> pieceModules;
  std::vector<mlir::OwningOpRef<mlir::ModuleOp>> lentModules;
  for (const std::vector<mlir::Operation *> &members : cut->pieces) {
    mlir::OwningOpRef<mlir::ModuleOp> &piece =
        pieceModules.emplace_back(mlir::ModuleOp::create(module.getLoc()));
    piece->getOperation()->setDiscardableAttrs(
        module->getDiscardableAttrDictionary());
    mlir::OwningOpRef<mlir::ModuleOp> &lentHere =
        lentModules.emplace_back(mlir::ModuleOp::create(module.getLoc()));
    for (mlir::Operation *op : members)
      if (lent.contains(op))
        op->moveBefore(lentHere->getBody(), lentHere->getBody()->end());
  }
  auto returnLentFunctions = [&] {
    mlir::Block *body = module.getBody();
    for (auto [op, following] : lentPlaces) {
      if (following)
        op->moveBefore(following);
      else
        op->moveBefore(body, body->end());
    }
    pieceModules.clear();
    lentModules.clear();
  };

  std::atomic<bool> translationFailed = false;
  mlir::ScopedDiagnosticHandler quiet(context, [](mlir::Diagnostic &) {
    return mlir::success(translatingPiece);
  });
  // Made available by each piece once it no longer reads the module. They
  // belong to no device, so the one waiter, this thread, is woken by the
  // piece itself: a waiter of a device's value is a task of its own, which
  // waits for a free worker, and with every worker generating a piece's
  // code the module was dropped only once the first piece was done, late
  // enough to delay the join.
  std::vector<AsyncValueRef> translated;
  for (size_t index = 0; index < cut->pieces.size(); ++index)
    translated.push_back(makeAsyncValue<bool>(AsyncValue::NoDevice));
  std::vector<ModuleProducer> producers;
  bool plainAllowed = translatesPlainDeclarations(context);
  for (auto [index, members] : llvm::enumerate(cut->pieces)) {
    producers.push_back([&compiler, &cut, &translationFailed, &lent, plainAllowed,
                         pieceOp = pieceModules[index]->getOperation(),
                         members = llvm::ArrayRef(members),
                         first = index == 0,
                         done = AsyncValueRef(translated[index]).take()]()
                            -> ErrorOr<LLVMModuleAndContext> {
      auto piece = llvm::cast<mlir::ModuleOp>(pieceOp);
      ProfileRegion region("Translate a piece");
      std::optional<ProfileRegion> building;
      building.emplace("Build a piece");
      PieceDeclarations declarations;
      std::optional<llvm::SmallVector<LLVM::CallOp>> mustTailCalls =
          buildPiece(piece, *cut, members, lent, first, plainAllowed, declarations);
      building.reset();
      LLVMModuleAndContext unit;
      translatingPiece = true;
      plainDeclarations = declarations.plain;
      lateMembers = declarations.late;
      lateMembersJoined = false;
      unit.module = translateToLLVMIR(
          piece, *unit.context, compiler.getOptions(),
          mustTailCalls ? std::optional<llvm::ArrayRef<LLVM::CallOp>>(*mustTailCalls)
                        : std::nullopt);
      // A translation that never reached the module's attributes made no
      // definitions of the late members.
      if (!declarations.late.empty() && !lateMembersJoined)
        unit.module.reset();
      plainDeclarations = {};
      lateMembers = {};
      translatingPiece = false;
      if (unit.module && !declarations.plain.empty())
        placeDeclarations(*unit.module, declarations.functions,
                          declarations.definedFunctions);
      // What the piece holds besides its lent functions goes with it, on
      // the thread that drops the pieces: erased here, main's hundreds of
      // declarations cost its piece, the critical path, a walk and an erase
      // each before its code could begin.
      if (!unit.module)
        translationFailed = true;
      done->emplace<bool>(unit.module != nullptr);
      if (!unit.module)
        return ErrorOrSuccess::staticError("translate module to LLVMIR failed");
      for (llvm::GlobalValue &value : unit.module->global_values())
        if (!value.isDeclaration() && cut->symbolMap.contains(value.getName()))
          value.setLinkage(llvm::GlobalValue::WeakAnyLinkage);
      return unit;
    });
  }
  // Once every piece is translated, the module and the pieces, with what
  // they were lent, are needed only where a translation failed (the whole
  // module is then compiled): otherwise they are destroyed here, while the
  // workers generate the pieces' code, rather than on the way from the
  // object to the link.
  bool dropped = false;
  auto dropModule = [&] {
    awaitAsyncValues(translated);
    if (translationFailed)
      return;
    ProfileRegion dropping("Drop the lowered module");
    pieceModules.clear();
    lentModules.clear();
    // From the end: an operation's users follow it.
    mlir::Block *body = module.getBody();
    while (!body->empty())
      body->back().erase();
    dropped = true;
  };
  ProfileRegion region("Generate machine code");
  ErrorOr<RCRef<Buffer>> object =
      generatePiecesOnWorkers(compiler, producers, cut->symbolMap,
                              /*optimize=*/true, target, dropModule);
  if (!dropped)
    returnLentFunctions();
  if (object.isError() && translationFailed) {
    std::lock_guard<std::mutex> lock(compiler.definedSymbolsLock);
    for (llvm::StringRef name : inserted)
      compiler.definedSymbols.erase(name);
    return std::nullopt;
  }
  return object;
}
