//===- IRUtils.cpp - IR utilities for symbols, names, walks and checks ----===//

#include "ZADO/support/ir/IRUtils.h"

#include "ZADO/support/ir/AttributeVisits.h"

#include "mlir/IR/AsmState.h"
#include "mlir/IR/AttrTypeSubElements.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/BuiltinTypes.h"
#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/ADT/Twine.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace mlir;

std::string V::stringifySymbolRef(SymbolRefAttr ref) {
  std::string text = ref.getRootReference().str();
  for (FlatSymbolRefAttr nested : ref.getNestedReferences()) {
    text += "::";
    text += nested.getValue();
  }
  return text;
}

std::string V::uniqueSymbolName(llvm::StringRef base, SymbolTable &table,
                                unsigned &counter) {
  if (!table.lookup(base))
    return base.str();
  while (true) {
    std::string candidate = (base + "_" + llvm::Twine(counter++)).str();
    if (!table.lookup(candidate))
      return candidate;
  }
}

bool V::isValidCIdentifier(llvm::StringRef text) {
  if (text.empty() || !(llvm::isAlpha(text[0]) || text[0] == '_'))
    return false;
  return llvm::all_of(text, [](char c) { return llvm::isAlnum(c) || c == '_'; });
}

void V::getOrderedAttributes(Operation *op,
                             llvm::SmallVectorImpl<NamedAttribute> &out) {
  out.clear();
  ArrayRef<NamedAttribute> discardable = op->getRawDictionaryAttrs().getValue();
  if (!op->getPropertiesStorageSize()) {
    out.append(discardable.begin(), discardable.end());
    return;
  }
  // What getAttrDictionary puts together, without uniquing it, and taking
  // the inherent attributes under the names the operation keeps (asking
  // the operation to list them makes each name's attribute anew). The
  // operation name is asked directly: Operation::getInherentAttr only
  // forwards to it, one call more for each name.
  OperationName opName = op->getName();
  // The names' texts, read once: the sort below compares each several times.
  llvm::SmallVector<llvm::StringRef, 8> texts;
  auto add = [&](NamedAttribute attr) {
    out.push_back(attr);
    texts.push_back(attr.getName().getValue());
  };
  for (NamedAttribute attr : discardable)
    add(attr);
  if (opName.isRegistered()) {
    for (StringAttr name : opName.getAttributeNames()) {
      llvm::StringRef text = name.getValue();
      std::optional<Attribute> value = opName.getInherentAttr(op, text);
      if (!value || !*value)
        continue;
      out.push_back(NamedAttribute(name, *value));
      texts.push_back(text);
    }
  } else {
    NamedAttrList inherent;
    opName.populateInherentAttrs(op, inherent);
    for (NamedAttribute attr : inherent)
      add(attr);
  }
  // An operation has a handful of attributes, nearly always in order
  // already: sorting them in place by name costs a fraction of a general
  // sort, which calls out to compare each pair (this runs for every
  // operation of every pass that rewrites attributes). Names mostly differ
  // in their first letter, which settles their order without a call to
  // compare the rest.
  auto before = [](llvm::StringRef lhs, llvm::StringRef rhs) {
    if (!lhs.empty() && !rhs.empty() && lhs.front() != rhs.front())
      return static_cast<unsigned char>(lhs.front()) <
             static_cast<unsigned char>(rhs.front());
    return lhs < rhs;
  };
  for (size_t i = 1, e = out.size(); i < e; ++i) {
    llvm::StringRef text = texts[i];
    if (!before(text, texts[i - 1]))
      continue;
    NamedAttribute attr = out[i];
    size_t j = i;
    for (; j > 0 && before(text, texts[j - 1]); --j) {
      out[j] = out[j - 1];
      texts[j] = texts[j - 1];
    }
    out[j] = attr;
    texts[j] = text;
  }
}

LogicalResult
V::replaceAttributesOf(Operation *op,
                       llvm::function_ref<Attribute(Attribute)> replace) {
  llvm::SmallVector<NamedAttribute, 8> attrs;
  getOrderedAttributes(op, attrs);
  llvm::SmallVector<Attribute, 8> replaced;
  for (NamedAttribute attr : attrs) {
    replaced.push_back(replace(attr.getValue()));
    if (!replaced.back())
      return failure();
  }
  for (auto [attr, value] : llvm::zip(attrs, replaced))
    if (value != attr.getValue())
      op->setAttr(attr.getName(), value);
  return success();
}

/// An attribute of \p op that a replacement changes, and whether it is an
/// inherent one.
using ChangedAttributes =
    llvm::SmallVectorImpl<std::pair<NamedAttribute, bool>>;

/// The replacements of the attributes of \p op (its discardable ones, then
/// its inherent ones by name) into \p changed; false at the first that
/// fails.
static bool replaceNamedAttributes(
    Operation *op, llvm::function_ref<Attribute(Attribute)> replace,
    ChangedAttributes &changed) {
  size_t numDiscardable = op->getRawDictionaryAttrs().size(), visited = 0;
  return forEachAttributeInAnyOrder(op, [&](StringAttr name, Attribute value) {
    Attribute replaced = replace(value);
    if (replaced && replaced != value)
      changed.push_back(
          {NamedAttribute(name, replaced), visited >= numDiscardable});
    ++visited;
    return replaced != nullptr;
  });
}

/// replaceNamedAttributes with the inherent attributes of \p op taken from
/// \p inherent (as a reader read them, nulls among them): only when one of
/// them changes are they asked for by name, to find the names to set. The
/// replacement answers by the attribute alone, so two inherent attributes
/// that hold the same value change alike.
static bool replaceReadAttributes(
    Operation *op, llvm::function_ref<Attribute(Attribute)> replace,
    llvm::ArrayRef<Attribute> inherent, ChangedAttributes &changed) {
  for (NamedAttribute attr : op->getRawDictionaryAttrs().getValue()) {
    Attribute replaced = replace(attr.getValue());
    if (!replaced)
      return false;
    if (replaced != attr.getValue())
      changed.push_back({NamedAttribute(attr.getName(), replaced), false});
  }
  llvm::SmallVector<std::pair<Attribute, Attribute>, 4> changedValues;
  for (Attribute value : inherent) {
    if (!value)
      continue;
    Attribute replaced = replace(value);
    if (!replaced)
      return false;
    if (replaced != value)
      changedValues.push_back({value, replaced});
  }
  if (changedValues.empty())
    return true;
  OperationName opName = op->getName();
  for (StringAttr name : opName.getAttributeNames()) {
    std::optional<Attribute> value = opName.getInherentAttr(op, name.getValue());
    if (!value || !*value)
      continue;
    for (auto [old, replaced] : changedValues) {
      if (old == *value) {
        changed.push_back({NamedAttribute(name, replaced), true});
        break;
      }
    }
  }
  return true;
}

/// replaceAttributesInAnyOrder for an operation without unnamed properties;
/// with \p NoteInherent, telling in \p inherentKept whether every inherent
/// attribute of \p op stayed as it was. The plain form, which most passes
/// take, counts nothing. With a \p reader, the inherent attributes are read
/// through it where it can read them.
template <bool NoteInherent>
static LogicalResult
replaceAttributesUnsorted(Operation *op,
                          llvm::function_ref<Attribute(Attribute)> replace,
                          bool *inherentKept = nullptr,
                          InherentAttributeReader *reader = nullptr) {
  // Each changed attribute, and whether it is an inherent one.
  llvm::SmallVector<std::pair<NamedAttribute, bool>, 4> changed;
  llvm::SmallVector<Attribute, 32> inherent;
  bool complete =
      reader && op->getPropertiesStorageSize() != 0 &&
              reader->read(op, inherent)
          ? replaceReadAttributes(op, replace, inherent, changed)
          : replaceNamedAttributes(op, replace, changed);
  if constexpr (NoteInherent)
    *inherentKept = llvm::none_of(
        changed, [](const auto &attr) { return attr.second; });
  if (!complete)
    return failure();
  // An inherent attribute is set as setAttr sets it once it has found the
  // name among the inherent ones, without that search.
  for (auto [attr, inherent] : changed) {
    if (inherent)
      op->setInherentAttr(attr.getName(), attr.getValue());
    else
      op->setAttr(attr.getName(), attr.getValue());
  }
  return success();
}

LogicalResult V::replaceAttributesInAnyOrder(
    Operation *op, llvm::function_ref<Attribute(Attribute)> replace) {
  // An unregistered operation lists its properties under no name of its
  // own; the sorted form reads them.
  if (hasUnnamedProperties(op))
    return replaceAttributesOf(op, replace);
  return replaceAttributesUnsorted</*NoteInherent=*/false>(op, replace);
}

LogicalResult V::replaceAttributesInAnyOrder(
    Operation *op, llvm::function_ref<Attribute(Attribute)> replace,
    InherentAttributeReader &reader) {
  if (hasUnnamedProperties(op))
    return replaceAttributesOf(op, replace);
  return replaceAttributesUnsorted</*NoteInherent=*/false>(op, replace,
                                                           nullptr, &reader);
}

void V::replaceDiscardableAttributes(
    Operation *op, llvm::function_ref<Attribute(Attribute)> replace) {
  llvm::SmallVector<NamedAttribute, 4> changed;
  for (NamedAttribute attr : op->getRawDictionaryAttrs()) {
    Attribute replaced = replace(attr.getValue());
    if (!replaced)
      return;
    if (replaced != attr.getValue())
      changed.push_back(NamedAttribute(attr.getName(), replaced));
  }
  for (NamedAttribute attr : changed)
    op->setAttr(attr.getName(), attr.getValue());
}

void V::replaceElementsIn(AttrTypeReplacer &replacer, Operation *op,
                          bool replaceAttrs, bool replaceLocs,
                          bool replaceTypes,
                          llvm::function_ref<bool(Attribute)> unchanged,
                          bool anyAttributeOrder, KeptPropertiesMemo *kept,
                          InherentAttributeReader *reader,
                          llvm::function_ref<bool(Type)> unchangedType) {
  auto replaceIfDifferent = [&](auto element) {
    auto replacement = replacer.replace(element);
    return (replacement && replacement != element) ? replacement : nullptr;
  };
  auto replaceType = [&](Type type) -> Type {
    if (unchangedType && unchangedType(type))
      return nullptr;
    return replaceIfDifferent(type);
  };
  auto replaceLoc = [&](Location loc) -> Attribute {
    if (unchanged && unchanged(loc))
      return nullptr;
    return replaceIfDifferent(Attribute(loc));
  };
  // A replacement that fails leaves every attribute as it is, as the
  // dictionary's replacement does.
  auto replaceAttr = [&](Attribute attr) {
    return unchanged && unchanged(attr) ? attr : replacer.replace(attr);
  };
  if (replaceAttrs) {
    if (!anyAttributeOrder) {
      (void)replaceAttributesOf(op, replaceAttr);
    } else if (!kept || !op->getPropertiesStorageSize() ||
               hasUnnamedProperties(op)) {
      (void)(reader ? replaceAttributesInAnyOrder(op, replaceAttr, *reader)
                    : replaceAttributesInAnyOrder(op, replaceAttr));
    } else if (kept->matchesKept(op)) {
      // Its inherent attributes are those of an operation whose inherent
      // attributes the replacement kept, and the rules answer by the
      // element alone: they stay, and succeed, as they did there.
      replaceDiscardableAttributes(op, replaceAttr);
    } else {
      bool inherentKept;
      if (succeeded(replaceAttributesUnsorted</*NoteInherent=*/true>(
              op, replaceAttr, &inherentKept, reader)) &&
          inherentKept)
        kept->keep(op);
    }
  }
  if (!replaceLocs && !replaceTypes)
    return;
  if (replaceLocs) {
    // Neighbouring operations mostly share their position: one that
    // stayed stays again.
    Location loc = op->getLoc();
    if (!kept || Attribute(loc) != kept->lastKeptLoc) {
      if (Attribute replaced = replaceLoc(loc))
        op->setLoc(cast<LocationAttr>(replaced));
      else if (kept)
        kept->lastKeptLoc = loc;
    }
  }
  replaceValueElementsIn(op, replaceLocs, replaceTypes, replaceLoc,
                         replaceType);
}

void V::recursivelyReplaceElementsIn(
    AttrTypeReplacer &replacer, Operation *op, bool replaceAttrs,
    bool replaceLocs, bool replaceTypes,
    llvm::function_ref<bool(Attribute)> unchanged, bool anyAttributeOrder) {
  // The walk erases no operation, so the operations the memo keeps outlive
  // it.
  KeptPropertiesMemo kept;
  op->walk([&](Operation *nested) {
    replaceElementsIn(replacer, nested, replaceAttrs, replaceLocs, replaceTypes,
                      unchanged, anyAttributeOrder, &kept);
  });
}

bool V::isPlainBuiltinElement(Attribute attr) {
  // A file position first: every operation has one, and most of the
  // elements asked about are positions.
  if (llvm::isa<FileLineColRange>(attr))
    return true;
  // A string may carry any type; only the plain one is known to hold none.
  if (auto string = llvm::dyn_cast<StringAttr>(attr))
    return llvm::isa<NoneType>(string.getType());
  return llvm::isa<UnknownLoc, IntegerAttr, FloatAttr, UnitAttr>(attr);
}

bool V::isPlainSourcePosition(Attribute attr) {
  // The kinds in the order they are met: a file position ends each chain,
  // and an inlined operation's position is a call site of two of them. A
  // call site or a name is no plain element, so asking for them before the
  // other plain kinds changes no answer.
  while (true) {
    if (llvm::isa<FileLineColRange>(attr))
      return true;
    if (auto site = llvm::dyn_cast<CallSiteLoc>(attr)) {
      Location callee = site.getCallee();
      if (!llvm::isa<FileLineColRange>(callee) &&
          !isPlainSourcePosition(callee))
        return false;
      attr = site.getCaller();
      continue;
    }
    if (auto named = llvm::dyn_cast<NameLoc>(attr)) {
      if (!isPlainBuiltinElement(named.getName()))
        return false;
      attr = named.getChildLoc();
      continue;
    }
    return isPlainBuiltinElement(attr);
  }
}

bool V::isTypeFreeLocation(Attribute loc) {
  while (true) {
    if (llvm::isa<UnknownLoc>(loc))
      return true;
    if (auto range = llvm::dyn_cast<FileLineColRange>(loc))
      return llvm::isa<NoneType>(range.getFilename().getType());
    if (auto name = llvm::dyn_cast<NameLoc>(loc)) {
      if (!llvm::isa<NoneType>(name.getName().getType()))
        return false;
      loc = name.getChildLoc();
      continue;
    }
    if (auto site = llvm::dyn_cast<CallSiteLoc>(loc)) {
      if (!isTypeFreeLocation(site.getCallee()))
        return false;
      loc = site.getCaller();
      continue;
    }
    return false;
  }
}

//===----------------------------------------------------------------------===//
// IRWalker
//===----------------------------------------------------------------------===//

WalkResult IRWalker::walk(Region &region) const {
  if (onRegion) {
    WalkResult result = onRegion(&region);
    if (result.wasInterrupted() || result.wasSkipped())
      return result;
  }
  for (Block &block : llvm::make_early_inc_range(region))
    if (walk(block).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}

WalkResult IRWalker::walk(Block &block) const {
  if (onBlock) {
    WalkResult result = onBlock(&block);
    if (result.wasInterrupted() || result.wasSkipped())
      return result;
  }
  for (Operation &op : llvm::make_early_inc_range(block))
    if (walk(&op).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}

WalkResult IRWalker::walk(Operation *op) const {
  if (onOperation) {
    WalkResult result = onOperation(op);
    if (result.wasInterrupted() || result.wasSkipped())
      return result;
  }
  for (Region &region : op->getRegions())
    if (walk(region).wasInterrupted())
      return WalkResult::interrupt();
  return WalkResult::advance();
}

//===----------------------------------------------------------------------===//
// Checks and resources
//===----------------------------------------------------------------------===//

void V::eraseInnermostFirst(Operation *op) {
  // With no operand left anywhere in the nest, the order of the erasures
  // leaves no use behind.
  op->walk([](Operation *nested) {
    for (OpOperand &operand : nested->getOpOperands())
      operand.drop();
    for (BlockOperand &successor : nested->getBlockOperands())
      successor.drop();
  });
  op->walk<WalkOrder::PostOrder>([](Operation *nested) { nested->erase(); });
}

LogicalResult V::verifyOperandTypes(Operation *op, TypeRange expected) {
  unsigned given = op->getNumOperands();
  if (given != expected.size())
    return op->emitOpError() << "expected " << expected.size()
                             << " operands, but given " << given;
  for (auto [index, operand, type] :
       llvm::enumerate(op->getOperandTypes(), expected)) {
    if (operand != type)
      return op->emitOpError() << "operand #" << index << " has type "
                               << operand << " but expected " << type;
  }
  return success();
}

Attribute V::createBytesResourceAttr(MLIRContext *context, const void *bytes,
                                     size_t length, llvm::StringRef blobName) {
  auto type = RankedTensorType::get(
      {static_cast<int64_t>(length)},
      IntegerType::get(context, 8, IntegerType::Unsigned));
  AsmResourceBlob blob = HeapAsmResourceBlob::allocateAndCopyWithAlign(
      llvm::ArrayRef<char>(static_cast<const char *>(bytes), length),
      /*align=*/8, /*dataIsMutable=*/true);
  return DenseResourceElementsAttr::get(type, blobName, std::move(blob));
}
