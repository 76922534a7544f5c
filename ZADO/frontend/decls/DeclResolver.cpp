//===- DeclResolver.cpp - Declaration nodes and their resolver ------------===//
//
// Nodes live in the session's arena; the resolver runs their destructors.
// Resolution here reads what the parse entry needs to parse a whole file:
// the body of a module and the header and body of its functions. Other
// declarations keep their recorded text until something resolves them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/frontend/conformance/ConformanceCheck.h"
#include "ZADO/frontend/members/ImplicitMembers.h"
#include "ZADO/frontend/conformance/TraitDefaults.h"

#include "ZADO/frontend/session/CrashTrace.h"
#include "ZADO/frontend/session/DebugScopes.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/parse/SignatureSyntax.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/dialects/lit/LITOpInterfaces.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/emit/UValue.h"

#include "mlir/IR/Operation.h"
#include "mlir/IR/SymbolTable.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/ADT/StringSwitch.h"


using namespace V;
using namespace V::ZADO;

/// How many declarations may wait for each other's resolution at once.
static constexpr size_t kMaxResolutionDepth = 256;

// Sorts an operation by its registered name; a null or unlisted operation gives None.
// runResolutionSteps switches on this result, so struct fields and comptime members, which have no
// context of their own here, end up in its default branches and are told apart there by isOpNamed.
DeclContext V::ZADO::getDeclContext(mlir::Operation *op) {
  if (!op)
    return DeclContext::None;
  return llvm::StringSwitch<DeclContext>(op->getName().getStringRef())
      .Case("lit.file_module", DeclContext::FileModule)
      .Case("lit.package", DeclContext::Package)
      .Case("lit.struct.decl", DeclContext::Struct)
      .Case("lit.trait.decl", DeclContext::Trait)
      .Case("lit.extension.decl", DeclContext::Extension)
      .Case("lit.fn", DeclContext::Function)
      .Case("lit.unbound_region", DeclContext::Region)
      .Default(DeclContext::None);
}

bool V::ZADO::isOpNamed(mlir::Operation *op, llvm::StringRef name) {
  return op && op->getName().getStringRef() == name;
}

// Returns an empty name both for a null operation and for one that carries no name, so callers
// such as appendDeclDescription test only for emptiness. The symbol attribute is a fallback, read
// when the interface is missing or gives no name.
llvm::StringRef V::ZADO::getDeclName(mlir::Operation *op) {
  if (!op)
    return {};
  // The name as the source wrote it: a function's source name, not its
  // overload symbol; a comptime member's name without its nesting mark.
  if (auto decl = llvm::dyn_cast<LIT::ASTDeclInterface>(op))
    if (mlir::StringAttr name = decl.getDeclName())
      return name.getValue();
  if (auto name = op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    return name.getValue();
  return {};
}

//===----------------------------------------------------------------------===//
// DeclNode
//===----------------------------------------------------------------------===//

DeclNode::DeclNode(ParserSession &session, mlir::Operation *op,
                   mlir::Attribute value, llvm::SMLoc loc, DeclNode *parent,
                   const LexerState &lexState, llvm::SMLoc declEnd,
                   int64_t lineLimit)
    : session(&session), op(op), value(value), loc(loc), parent(parent),
      lexState(lexState), declEnd(declEnd), lineLimit(lineLimit) {
  // Creating a node counts as a change too, so the session's counter moves even before the node is
  // put into a scope.
  noteChange();
}

// Bumps the node's own count and the session-wide one together. The methods that edit members,
// wildcard imports or scope constraints call this before they touch the data.
void DeclNode::noteChange() {
  ++changeCount;
  ++session->declChangeCount;
}

// The result points into the member table, not at a copy. Appending another declaration under the
// same name can move that storage, so copy the list before doing anything that may add members. A
// node that never had a member has no table, and the answer is empty.
llvm::ArrayRef<DeclNode *> DeclNode::lookupMember(mlir::StringAttr name) const {
  if (!members)
    return {};
  auto it = members->byName.find(name);
  if (it == members->byName.end())
    return {};
  return it->second;
}

// Attributes are uniqued in the context, so equal text gives the same StringAttr and the lookup
// can go by attribute. The text is interned even when no member has that name.
llvm::ArrayRef<DeclNode *> DeclNode::lookupMember(llvm::StringRef name) const {
  return lookupMember(mlir::StringAttr::get(session->getContext(), name));
}

// Hands out a mutable pointer into the table, null when the name is unknown. The change is noted
// up front, even if nothing is found, because edits made later through the pointer can't be seen
// from here.
DeclNode::MemberList *DeclNode::findMemberList(mlir::StringAttr name) {
  // The caller may edit the list (a placeholder replaced in place).
  noteChange();
  if (!members)
    return nullptr;
  auto it = members->byName.find(name);
  return it == members->byName.end() ? nullptr : &it->second;
}

// A node without a table shares one static empty map, so callers can iterate without a null check
// and no table is allocated just for reading.
const DeclNode::MemberMap &DeclNode::getMembers() const {
  static const MemberMap none;
  return members ? members->byName : none;
}

llvm::ArrayRef<mlir::StringAttr> DeclNode::getExtensionMemberNames() const {
  if (!members)
    return {};
  return members->extensionNames;
}

// Appends without looking for duplicates: the same node added twice under a name is listed twice.
// addMemberAlias makes that check for its callers. Declarations sharing a name keep the order in
// which they were added, so front() is the earliest.
void DeclNode::appendMember(mlir::StringAttr name, DeclNode *node) {
  noteChange();
  if (!members)
    members = std::make_unique<MemberTable>();
  auto [it, inserted] = members->byName.try_emplace(name);
  // Recorded only when the name is new, so each extension name is listed once however many
  // extensions share it. Two nodes added under "extension:" give one entry here and a list of two
  // in byName.
  if (inserted && name.getValue().starts_with("extension:"))
    members->extensionNames.push_back(name);
  it->second.push_back(node);
}

// A module is imported at most once per scope. For a repeated import the first entry stays as it
// was, and the flag and location of the later one are dropped.
void DeclNode::addWildcardImport(mlir::StringAttr module, bool flag,
                                 llvm::SMLoc loc) {
  noteChange();
  if (!wildcardImports)
    wildcardImports = std::make_unique<llvm::SmallVector<WildcardImport, 1>>();
  for (const WildcardImport &existing : *wildcardImports)
    if (existing.module == module)
      return;
  wildcardImports->push_back({module, flag, loc});
}

llvm::ArrayRef<DeclNode::WildcardImport> DeclNode::getWildcardImports() const {
  if (!wildcardImports)
    return {};
  return *wildcardImports;
}

// The index must be in range and the list must exist, as neither is checked. The entry is copied
// out before the erase, which shifts the later entries down by one: after removing index 1 of
// three, the former third entry is at index 1.
DeclNode::WildcardImport DeclNode::removeWildcardImport(size_t index) {
  noteChange();
  WildcardImport import = (*wildcardImports)[index];
  wildcardImports->erase(wildcardImports->begin() + index);
  return import;
}

void DeclNode::addStableImportName(mlir::StringAttr name) {
  if (!stableImportNames)
    stableImportNames =
        std::make_unique<llvm::SmallVector<mlir::StringAttr, 2>>();
  if (!llvm::is_contained(*stableImportNames, name))
    stableImportNames->push_back(name);
}

bool DeclNode::isStableImportName(mlir::StringAttr name) const {
  return stableImportNames && llvm::is_contained(*stableImportNames, name);
}

// Looks for the declaration's own name among the stable import names of this node and every node
// above it. A null or unnamed declaration is never recursive. The match is by name alone, not by
// which declaration the import led to.
bool DeclNode::isRecursiveStableImport(const DeclNode *decl) const {
  std::optional<llvm::StringRef> declName =
      decl ? decl->getDeclNodeName() : std::nullopt;
  if (!declName)
    return false;
  auto name = mlir::StringAttr::get(session->getContext(), *declName);
  for (const DeclNode *node = this; node; node = node->parent)
    if (node->isStableImportName(name))
      return true;
  return false;
}

// Adds the constraints not yet present and keeps first-seen order: a list of A, B given B, C, C
// becomes A, B, C. The set only speeds up the membership test; the list is what
// getScopeConstraints returns.
void DeclNode::addUniqueDependencies(
    llvm::ArrayRef<mlir::Attribute> constraints) {
  noteChange();
  if (!scopeConstraints)
    scopeConstraints =
        std::make_unique<llvm::SmallVector<mlir::Attribute, 2>>();
  // The set is rebuilt from the list when missing, since addDistinctDependencies fills the list
  // alone. Without this seeding, constraints already listed would be added a second time.
  if (!scopeConstraintSet)
    scopeConstraintSet = std::make_unique<llvm::DenseSet<mlir::Attribute>>(
        scopeConstraints->begin(), scopeConstraints->end());
  for (mlir::Attribute constraint : constraints)
    if (scopeConstraintSet->insert(constraint).second)
      scopeConstraints->push_back(constraint);
}

// Shortcut for callers whose constraints are already distinct: an empty list is filled by plain
// copy, with no duplicate check. Once the node holds constraints, the new ones may repeat them, so
// the call goes through addUniqueDependencies instead.
void DeclNode::addDistinctDependencies(
    llvm::ArrayRef<mlir::Attribute> constraints) {
  if (scopeConstraints && !scopeConstraints->empty())
    return addUniqueDependencies(constraints);
  noteChange();
  scopeConstraints = std::make_unique<llvm::SmallVector<mlir::Attribute, 2>>(
      constraints.begin(), constraints.end());
  // A set left from before no longer matches the new list. Dropping it makes the next
  // addUniqueDependencies build a fresh one.
  scopeConstraintSet.reset();
}

llvm::ArrayRef<mlir::Attribute> DeclNode::getScopeConstraints() const {
  if (!scopeConstraints)
    return {};
  return *scopeConstraints;
}

// With create false this returns null for a node that has no map yet, so readers must check. With
// create true it always returns a map, which the node owns.
ConformanceOriginMap *DeclNode::getConformanceOriginMap(bool create) {
  if (!conformanceOrigins && create)
    conformanceOrigins = std::make_unique<ConformanceOriginMap>();
  return conformanceOrigins.get();
}

// Moves the contents of another node into this one, replacing the members and constraints this
// node had. The other node is left without them but still exists, and an invalid mark on it
// carries over.
void DeclNode::takeOverFrom(DeclNode *other) {
  noteChange();
  if (other->isInvalid())
    markInvalid();
  members = std::move(other->members);
  // Only what was declared in \p other moves: an imported member stays a
  // member of its own module, or its lookups would walk this scope chain
  // (and a hoisted function would make another module's extension or
  // struct look nested in it).
  if (members)
    for (auto &entry : members->byName)
      for (DeclNode *member : entry.second)
        if (member->parent == other)
          member->parent = this;
  // The counter comes along so that names generated from now on continue the numbering instead of
  // repeating suffixes already given out under the other node.
  nestedNameCounter = other->nestedNameCounter;
  scopeConstraints = std::move(other->scopeConstraints);
  scopeConstraintSet = std::move(other->scopeConstraintSet);
}

// Builds a name from a backtick, the scope depth and a running number. At depth 2 with the counter
// at 0, "T" becomes "T`2x", and the next one "T`2x1". Depth 1 omits the depth part, giving "T`"
// and then "T`1". The 'x' keeps depth and number apart, so depth 2 with number 1 can't be read as
// depth 21.
mlir::StringAttr DeclNode::appendScopeSuffix(mlir::StringAttr name,
                                             const ParamScopeWalk &walk) {
  // A node under no parameter scope at all (only a bare root above it) has
  // no counter to draw from and is named as at file level.
  uint64_t depth = walk.nearest ? walk.depth : 0;
  llvm::SmallString<32> text(name.getValue());
  text += '`';
  if (depth != 1) {
    text += std::to_string(depth);
    text += 'x';
  }
  // The counter advances on every call, but a taken value of 0 isn't written out. Calling this
  // twice for the same name therefore gives two different results, even if the first was never
  // used.
  if (walk.nearest)
    if (uint32_t taken = walk.nearest->nestedNameCounter++)
      text += std::to_string(taken);
  return mlir::StringAttr::get(name.getContext(), text);
}

mlir::StringAttr DeclNode::makeNestedName(mlir::StringAttr name) {
  return appendScopeSuffix(name, walkParamScopes());
}

bool V::ZADO::isTypeDeclOp(mlir::Operation *op) {
  return llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp,
                               LIT::ExtensionDeclOp>(op);
}

bool DeclNode::isParamScope() const {
  return isSignatureScope() || llvm::isa_and_nonnull<DeclInterface>(op);
}

// Climbs from this node outward, remembering the nearest parameter scope and counting the scopes
// passed, up to and including a file module that is itself one. The visitor runs before the scope
// test, so it also sees nodes that are not parameter scopes.
DeclNode::ParamScopeWalk
DeclNode::walkParamScopes(llvm::function_ref<void(DeclNode *)> visit) {
  ParamScopeWalk walk;
  uint64_t count = 0;
  for (DeclNode *node = this; node; node = node->parent) {
    if (visit)
      visit(node);
    if (!node->isParamScope())
      continue;
    if (!walk.nearest)
      walk.nearest = node;
    ++count;
    if (llvm::isa_and_nonnull<LIT::FileModuleOp>(node->op))
      break;
  }
  // The outermost counted scope is level 0, so three counted scopes give depth 2. When none was
  // counted the unsigned subtraction wraps around, so depth means something only if nearest is
  // set; appendScopeSuffix checks that first.
  walk.depth = count - 1;
  return walk;
}

// Returns the name unchanged if no node on the way up has a member called that, and otherwise adds
// a suffix. The lookup and the scope count share one walk, so names above the file module where
// the walk stops don't count as taken. The new name isn't registered here.
mlir::StringAttr DeclNode::makeUniqueName(mlir::StringAttr name) {
  bool taken = false;
  ParamScopeWalk walk = walkParamScopes([&](DeclNode *node) {
    taken = taken || !node->lookupMember(name).empty();
  });
  if (!taken)
    return name;
  return appendScopeSuffix(name, walk);
}

// Searches outward for the declaration a parameter reference stands for. Both name and type must
// match, so an inner parameter with the same name but another type is passed over and the search
// goes on. The result gives the index in the declaring list, that list, and the node owning it.
DeclNode::ParamDeclLookup DeclNode::findParamDecl(ParamDeclRefAttr ref) {
  if (!ref)
    return {};
  for (DeclNode *node = this; node; node = node->parent) {
    auto decl = llvm::dyn_cast_or_null<DeclInterface>(node->op);
    if (!decl)
      continue;
    llvm::ArrayRef<ParamDeclAttr> decls = decl.getParamDecls();
    for (auto [index, param] : llvm::enumerate(decls))
      if (param.getName() == ref.getName() && param.getType() == ref.getType())
        return {static_cast<int64_t>(index), decls, node};
  }
  return {};
}

// Collects constraints from the innermost scope outward. Duplicates are removed within a node at
// most, so a constraint present on two levels appears twice.
llvm::SmallVector<mlir::Attribute, 6> DeclNode::getConstraintsUpChain() const {
  llvm::SmallVector<mlir::Attribute, 6> constraints;
  for (const DeclNode *node = this; node; node = node->parent)
    llvm::append_range(constraints, node->getScopeConstraints());
  return constraints;
}

// Only a function directly inside a struct, trait or extension has an owner. A function nested in
// a method has that method as its parent, so it gives null.
DeclNode *DeclNode::getMethodOwner() const {
  if (!llvm::isa_and_nonnull<LIT::FnOp>(op) || !parent ||
      !isTypeDeclOp(parent->op))
    return nullptr;
  return parent;
}

std::optional<llvm::StringRef> DeclNode::getDeclNodeName() const {
  auto decl = llvm::dyn_cast_or_null<LIT::ASTDeclInterface>(op);
  if (!decl)
    return std::nullopt;
  mlir::StringAttr name = decl.getDeclName();
  if (!name)
    return std::nullopt;
  return name.getValue();
}

// The symbol attribute is checked first because an operation may implement the symbol interface
// and still have no name yet, in which case there is no path to build and the result is null.
mlir::SymbolRefAttr DeclNode::getDeclSymbolName() const {
  if (!llvm::isa_and_nonnull<mlir::SymbolOpInterface>(op) ||
      !op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    return {};
  return LIT::getQualifiedSymbolRef(op);
}

mlir::Attribute DeclNode::getDocString() const {
  auto decl = llvm::dyn_cast_or_null<LIT::ASTDeclInterface>(op);
  return decl ? mlir::Attribute(decl.getDocStringAttr()) : mlir::Attribute();
}

void DeclNode::dump() const {
  if (op) {
    // The generic form bypasses the operation's custom printer, which may rely on parts that a
    // half-resolved declaration doesn't have yet.
    op->print(llvm::errs(), mlir::OpPrintingFlags().printGenericOpForm());
    llvm::errs() << "\n";
  } else if (value) {
    value.print(llvm::errs());
    llvm::errs() << "\n";
  } else {
    llvm::errs() << "<null decl>\n";
  }
}

//===----------------------------------------------------------------------===//
// Creation and registration
//===----------------------------------------------------------------------===//

DeclResolver::~DeclResolver() {
  // The arena won't run destructors, yet each node owns heap tables through unique pointers, which
  // would leak without this. The memory of the node itself stays with the arena.
  for (DeclNode *node : allDecls)
    node->~DeclNode();
}

// Every node is created here, which puts it in the list the destructor walks. The level is not
// raised, so a creator whose declaration needs no parsing must set it afterwards. For an operation
// that already has a node, the map keeps the older one; registerSymbol is what replaces it.
DeclNode *DeclResolver::allocate(mlir::Operation *op, mlir::Attribute value,
                                 llvm::SMLoc loc, DeclNode *parent,
                                 const LexerState &start, llvm::SMLoc declEnd,
                                 int64_t lineLimit) {
  DeclNode *node = session.create<DeclNode>(session, op, value, loc, parent,
                                            start, declEnd, lineLimit);
  allDecls.push_back(node);
  if (op)
    declsByOp.try_emplace(op, node);
  // A name bound to a value that already failed checking is not reported
  // again.
  if (auto typed = llvm::dyn_cast_or_null<mlir::TypedAttr>(value))
    if (typed.getType() && typed.getType() == session.getTypeCheckErrorType())
      node->markInvalid();
  return node;
}

// Creates a declaration that still has to be read. The start state is where resolution will begin
// lexing, and the end pointer is what checkDeclBodyEnd later compares against. A null name or
// parent leaves the node out of the member table.
DeclNode *DeclResolver::createDecl(mlir::Operation *op, llvm::SMLoc loc,
                                   mlir::StringAttr name, DeclNode *parent,
                                   int64_t lineLimit, const LexerState &start,
                                   const LexerState &end) {
  DeclNode *node =
      allocate(op, {}, loc, parent, start,
               llvm::SMLoc::getFromPointer(end.curPtr), lineLimit);
  if (name && parent)
    addMember(node, name);
  return node;
}

// For declarations with nothing left to parse: the lexer state is empty, and the Complete level
// makes resolveDecl return at once.
DeclNode *DeclResolver::createResolvedDecl(mlir::Operation *op,
                                           mlir::Attribute value,
                                           mlir::StringAttr name,
                                           llvm::SMLoc loc, DeclNode *parent) {
  DeclNode *node = allocate(op, value, loc, parent, LexerState(), {}, 0);
  if (name && parent)
    addMember(node, name);
  node->setLevel(DeclNode::Complete);
  return node;
}

DeclNode *DeclResolver::createNamedResolvedDecl(mlir::Operation *op,
                                                mlir::Attribute value,
                                                llvm::StringRef name,
                                                llvm::SMLoc loc,
                                                DeclNode *parent) {
  return createResolvedDecl(
      op, value, mlir::StringAttr::get(session.getContext(), name), loc,
      parent);
}

// Leaves the node out of its parent's member table; it is found by symbol or by operation. A
// symbol registered earlier is overwritten.
DeclNode *DeclResolver::createResolvedDeclForSymbol(mlir::Operation *op,
                                                    mlir::SymbolRefAttr key,
                                                    llvm::SMLoc loc,
                                                    DeclNode *parent) {
  DeclNode *node = allocate(op, {}, loc, parent, LexerState(), {}, -1);
  node->setLevel(DeclNode::Complete);
  if (key)
    declsBySymbol[key] = node;
  return node;
}

DeclNode *DeclResolver::createFieldDecl(mlir::Operation *op, llvm::SMLoc loc,
                                        DeclNode *parent, int64_t lineLimit,
                                        const LexerState &start,
                                        const LexerState &end) {
  return allocate(op, {}, loc, parent, start,
                  llvm::SMLoc::getFromPointer(end.curPtr), lineLimit);
}

// Holds a name with neither operation nor value behind it. It counts as complete, so resolving it
// does nothing until the entry is replaced through findMemberList.
DeclNode *DeclResolver::createPlaceholderDecl(mlir::StringAttr name,
                                              llvm::SMLoc loc,
                                              DeclNode *parent) {
  return createResolvedDecl(nullptr, {}, name, loc, parent);
}

// Makes a node reachable under a further name in its own parent. Repeating the call does nothing,
// as the node is already listed there.
void DeclResolver::addMemberAlias(DeclNode *node, mlir::StringAttr name) {
  DeclNode *parent = node->getParent();
  if (!parent || llvm::is_contained(parent->lookupMember(name), node))
    return;
  parent->appendMember(name, node);
}

void DeclResolver::appendMember(DeclNode *scope, DeclNode *node,
                                mlir::StringAttr name) {
  scope->appendMember(name, node);
}

mlir::StringAttr DeclResolver::getExtensionsKey() {
  if (!extensionsKey)
    extensionsKey = mlir::StringAttr::get(session.getContext(), "extension:");
  return extensionsKey;
}

// Extensions of a scope share the one key "extension:", whatever they extend. The loaded mark is
// read here, so a precompiled node must be marked before it is added, or sourceExtensions turns
// true and stays so.
void DeclResolver::addExtension(DeclNode *parent, DeclNode *node) {
  ++extensionGeneration;
  sourceExtensions |= !node->isLoaded();
  parent->appendMember(getExtensionsKey(), node);
}

DeclNode *DeclResolver::createChildDecl(mlir::Operation *op, llvm::SMLoc loc,
                                        DeclNode *parent,
                                        const LexerState &start,
                                        llvm::SMLoc declEnd) {
  return allocate(op, {}, loc, parent, start, declEnd, -1);
}

// Stands for a name whose declaration failed. It is complete and invalid, so resolveDecl returns
// false for it straight away and reports nothing further; the value true is only there so that the
// node has one.
DeclNode *DeclResolver::createPoisonedDecl(llvm::StringRef name,
                                           llvm::SMLoc loc, DeclNode *parent) {
  DeclNode *node = createNamedResolvedDecl(
      nullptr, mlir::BoolAttr::get(session.getContext(), true), name, loc,
      parent);
  node->markInvalid();
  return node;
}

// For declarations that come from a precompiled module. The loaded mark sends later resolution to
// resolvePrecompiledDecl instead of the text parser, and a level below Complete leaves the rest to
// be fetched on demand.
DeclNode *DeclResolver::createResolvedOpDecl(mlir::Operation *op,
                                             mlir::StringAttr name,
                                             DeclNode *parent,
                                             DeclNode::Level level) {
  DeclNode *node = allocate(op, {}, session.getSMLoc(op->getLoc()), parent,
                            LexerState(), {}, -1);
  if (name && parent)
    addMember(node, name);
  node->setLevel(level);
  node->markLoaded();
  return node;
}

void DeclResolver::registerSymbol(DeclNode *node) {
  mlir::Operation *op = node->getOp();
  if (!op || !llvm::isa<mlir::SymbolOpInterface>(op) ||
      !op->getAttrOfType<mlir::StringAttr>(
          mlir::SymbolTable::getSymbolAttrName()))
    return;
  // Inserting may change the symbol name to keep it unique, so the qualified key is built after
  // this call. Taken earlier, it could be the key of another declaration.
  session.insertSymbolUnique(op);
  declsByOp[op] = node;
  if (mlir::SymbolRefAttr key = LIT::getQualifiedSymbolRef(op))
    declsBySymbol[key] = node;
}

mlir::Operation *DeclResolver::insertDeclOp(mlir::Operation *op,
                                            DeclNode *node) {
  mlir::Operation *previous = session.insertSymbolUnique(op);
  if (mlir::SymbolRefAttr key = LIT::getQualifiedSymbolRef(op))
    functionDeclsBySymbol[key] = node;
  return previous;
}

// For symbols that must already be registered; an unknown one is a programming error and asserts.
// Use findDeclBySymbol where a missing declaration is a normal outcome.
DeclNode *DeclResolver::lookupDeclBySymbol(mlir::SymbolRefAttr key) const {
  DeclNode *node = declsBySymbol.lookup(key);
  assert(node && "no declaration registered for the symbol");
  return node;
}

DeclNode *DeclResolver::findDeclBySymbol(mlir::SymbolRefAttr key) const {
  return declsBySymbol.lookup(key);
}

DeclNode *
DeclResolver::lookupFunctionDeclBySymbol(mlir::SymbolRefAttr key) const {
  return functionDeclsBySymbol.lookup(key);
}

DeclNode *DeclResolver::getTraitTypeDecl(mlir::Type traitType) {
  auto traits = llvm::dyn_cast_or_null<LIT::TraitType>(traitType);
  if (!traits)
    return nullptr;
  // A single trait is looked up directly, without building the canonical form. A list such as A, A
  // passes this test but shrinks to A once canonical, so the size is tested again below.
  if (traits.getTraits().size() == 1)
    return findDeclBySymbol(traits.getTraits().front());
  auto canonical = llvm::cast<LIT::TraitType>(getCanonicalTraitType(traits));
  if (canonical.getTraits().size() == 1)
    return findDeclBySymbol(canonical.getTraits().front());
  // Keyed by the canonical type, so A with B and B with A share one node. The reference into the
  // map stays valid across allocate, which doesn't add to this map.
  DeclNode *&node = compositionDecls[canonical];
  if (!node) {
    // A composition has no signature of its own to check; its members are
    // gathered when it is completed.
    node = allocate(nullptr, getTypeValueAttr(canonical), llvm::SMLoc(),
                    nullptr, LexerState(), {}, -1);
    node->setLevel(DeclNode::SignatureResolved);
  }
  return node;
}

// Gives equal compositions the same type whatever order they were written in. For B, A, B with
// constraints c1, c2, c3 the sorted order is A, B, B, and the result is A, B with c2, c1. On a
// cache miss the argument must be a TraitType.
mlir::Type DeclResolver::getCanonicalTraitType(mlir::Type traitType) {
  if (mlir::Type cached = canonicalTraits.lookup(traitType))
    return cached;
  auto traits = llvm::cast<LIT::TraitType>(traitType);
  // Traits sort by their symbols, each with its constraint when the list
  // carries one per trait; a repeated trait is kept once.
  llvm::ArrayRef<mlir::SymbolRefAttr> symbols = traits.getTraits();
  llvm::ArrayRef<ConstraintAttr> constraints = traits.getConstraints();
  bool paired = constraints.size() == symbols.size();
  llvm::SmallVector<std::pair<std::string, size_t>, 6> order;
  for (auto [index, symbol] : llvm::enumerate(symbols)) {
    std::string text;
    llvm::raw_string_ostream(text) << symbol;
    order.push_back({std::move(text), index});
  }
  // Sorting by printed text gives the same order in every run, which attribute addresses would
  // not. Being stable, it keeps repeated traits in written order, so the first one's constraint is
  // kept.
  llvm::stable_sort(order, [](const auto &lhs, const auto &rhs) {
    return lhs.first < rhs.first;
  });
  llvm::SmallVector<mlir::SymbolRefAttr, 6> sortedSymbols;
  llvm::SmallVector<ConstraintAttr, 6> sortedConstraints;
  for (auto [text, index] : order) {
    if (!sortedSymbols.empty() && sortedSymbols.back() == symbols[index])
      continue;
    sortedSymbols.push_back(symbols[index]);
    if (paired)
      sortedConstraints.push_back(constraints[index]);
  }
  // Constraints that don't match the traits in number can't be moved along with them, so they are
  // passed on in their original order.
  if (!paired)
    llvm::append_range(sortedConstraints, constraints);
  mlir::Type canonical = LIT::TraitType::getWithConstraints(
      traitType.getContext(), sortedSymbols, sortedConstraints);
  canonicalTraits[traitType] = canonical;
  return canonical;
}

DeclNode *DeclResolver::lookupDeclForOp(mlir::Operation *op) const {
  return declsByOp.lookup(op);
}

// A declaration set through CurrentDeclScope takes precedence over the one on top of the
// resolution stack. With neither, the result is null.
DeclNode *DeclResolver::getCurrentDecl() const {
  if (currentDecl)
    return currentDecl;
  return resolutionStack.empty() ? nullptr : resolutionStack.back().first;
}

// Saves the previous override and restores it on destruction, so scopes must end in the reverse
// order of their creation. A null node leaves the current declaration as it is.
CurrentDeclScope::CurrentDeclScope(DeclNode *node) {
  if (!node)
    return;
  resolver = &node->getSession().getDeclResolver();
  previous = std::exchange(resolver->currentDecl, node);
}

CurrentDeclScope::~CurrentDeclScope() {
  if (resolver)
    resolver->currentDecl = previous;
}

// Call this while the operation is still intact, because its symbol path is read to clear the
// maps. The node outlives the operation, as others may still point to it, and is returned with its
// operation set to null.
DeclNode *DeclResolver::forgetOp(mlir::Operation *op) {
  DeclNode *node = declsByOp.lookup(op);
  if (!node)
    return nullptr;
  declsByOp.erase(op);
  // The symbol maps must not keep a node whose op goes: another op could
  // take the name, and with it the stale node.
  if (mlir::SymbolRefAttr key = LIT::getQualifiedSymbolRef(op)) {
    // Another node may have been registered under the same symbol since, so an entry is removed
    // only if it is this node's. The two maps are checked separately because they are filled
    // separately.
    if (declsBySymbol.lookup(key) == node)
      declsBySymbol.erase(key);
    if (functionDeclsBySymbol.lookup(key) == node)
      functionDeclsBySymbol.erase(key);
  }
  session.forgetErasedOp(op);
  if (node->getOp() == op)
    node->setOp(nullptr);
  return node;
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

/// Whether \p node is declared inside a function.
static bool isInsideFunction(const DeclNode *node) {
  for (DeclNode *outer = node->getParent(); outer; outer = outer->getParent())
    if (outer->getContext() == DeclContext::Function)
      return true;
  return false;
}

// Brings a declaration up to at least the given level and tells whether it is still valid. Asking
// for a level already reached is cheap and never counts as recursion: a function on the stack
// whose signature is done can be asked for that signature again, while asking for its body is
// reported.
bool DeclResolver::resolveDecl(DeclNode *node, DeclNode::Level level,
                               llvm::SMLoc usePos) {
  if (node->getLevel() >= level)
    return !node->isInvalid();
  // Each declaration resolved while another waits holds a frame of the
  // parser and the emitter; a chain of declarations each needing the next
  // must end in a report, not in an exhausted stack.
  if (resolutionStack.size() >= kMaxResolutionDepth) {
    session.emitError(usePos, "declaration depends on a chain of more than " +
                                  llvm::Twine(kMaxResolutionDepth) +
                                  " declarations being resolved");
    node->markInvalid();
    return false;
  }
  // The stack is keyed by node, so a second request is caught whichever use it comes from. A
  // failed insert adds nothing, so there is nothing to pop on this path.
  if (!resolutionStack.insert({node, usePos}).second) {
    reportRecursion(node, usePos);
    node->markInvalid();
    return false;
  }
  {
    // With debug information, a declaration outside any function is
    // located in the scope of its own file while it is resolved, whichever
    // body asked for it: what resolution creates (its operation, a module's
    // declarations) belongs to no function. Declarations inside a function
    // keep the scope their function's body has open.
    OpenDebugScope fileScope;
    if (!isInsideFunction(node))
      fileScope.open(session.getDebugInfo(),
                     getFileScope(session, node->getLoc()));
    runResolutionSteps(node, level);
  }
  resolutionStack.pop_back();
  // When a list is being collected, operations are added as they finish, so a dependency comes
  // before the declaration that needed it. Invalid ones are included, since they reach Complete
  // too.
  if (completedOps && node->getLevel() == DeclNode::Complete && node->getOp())
    completedOps->push_back(node->getOp());
  return !node->isInvalid();
}

// Works in two phases, signature and then body, the second only if Complete was asked for. A
// failure marks the node invalid and skips later parsing, but the level still rises, so the same
// error isn't produced again on the next request.
bool DeclResolver::runResolutionSteps(DeclNode *node, DeclNode::Level level) {
  if (node->isLoaded()) {
    if (!session.resolvePrecompiledDecl(node, level))
      node->markInvalid();
    return !node->isInvalid();
  }
  mlir::Operation *op = node->getOp();
  if (node->getLevel() == DeclNode::Unresolved) {
    if (isOpNamed(op, "lit.unresolved_import") &&
        !resolveImportPlaceholder(node, /*lookupFlag=*/true))
      node->markInvalid();
    if (node->hasSource() && !node->isInvalid() &&
        (node->getContext() == DeclContext::Function ||
         node->getContext() == DeclContext::Struct ||
         node->getContext() == DeclContext::Trait ||
         node->getContext() == DeclContext::Extension ||
         isOpNamed(op, "lit.struct.field") ||
         isOpNamed(op, "lit.alias.decl"))) {
      ParserCrashTraceEntry trace(node->getLoc(), "resolving decl signature",
                                  session);
      Lexer lexer = makeDeclLexer(node);
      bool resolved;
      switch (node->getContext()) {
      case DeclContext::Function:
        resolved = resolveFnDecl(node, lexer);
        break;
      case DeclContext::Struct:
        resolved = resolveStructSignature(node, lexer);
        break;
      case DeclContext::Trait:
        resolved = resolveTraitDecl(node, lexer);
        break;
      case DeclContext::Extension:
        resolved = resolveExtensionDecl(node, lexer);
        break;
      default:
        resolved = isOpNamed(op, "lit.alias.decl")
                       ? resolveComptimeMember(node, lexer)
                       : resolveStructField(node, lexer);
        break;
      }
      if (!resolved)
        node->markInvalid();
      // Stores where the signature parser stopped. The body phase makes a new lexer from this
      // state and so carries on after the header instead of reading it again.
      node->setLexState(lexer.getState());
    }
    if (isTraitDefaultStandIn(node)) {
      if (!resolveEnclosingTraitConformance(node))
        node->markInvalid();
    } else if (!node->hasSource() && !node->isInvalid()) {
      // Other members without text of their own come from a trait, or are
      // a struct's triviality members.
      bool resolved = true;
      if (isOpNamed(op, "lit.fn"))
        resolved = resolveInheritedMethod(node);
      else if (isOpNamed(op, "lit.alias.decl"))
        resolved = resolveInheritedComptimeMember(node);
      if (!resolved)
        node->markInvalid();
    }
    // One of the steps above may already have completed the node; setting the level without this
    // test would lower it and run the body phase again.
    if (node->getLevel() != DeclNode::Complete)
      node->setLevel(DeclNode::SignatureResolved);
  }
  if (level != DeclNode::Complete || node->getLevel() == DeclNode::Complete)
    return !node->isInvalid();
  if (!node->isInvalid()) {
    switch (node->getContext()) {
    case DeclContext::Function:
      if (node->hasSource()) {
        ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                    session);
        Lexer lexer = makeDeclLexer(node);
        // A failed function body only skips the end check and, unlike a struct's or extension's,
        // doesn't mark the node invalid here. Its signature was resolved, so callers can still be
        // checked against it.
        if (resolveFnBody(node, lexer))
          checkDeclBodyEnd(node, lexer);
      } else {
        (void)resolveSynthesizedFnBody(node);
      }
      break;
    case DeclContext::Struct:
      if (node->hasSource()) {
        ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                    session);
        Lexer lexer = makeDeclLexer(node);
        if (!resolveStructBody(node, lexer))
          node->markInvalid();
      }
      break;
    case DeclContext::Extension:
      if (node->hasSource()) {
        ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                    session);
        Lexer lexer = makeDeclLexer(node);
        if (!resolveExtensionBody(node, lexer))
          node->markInvalid();
      }
      break;
    case DeclContext::Trait:
      if (node->hasSource()) {
        ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                    session);
        Lexer lexer = makeDeclLexer(node);
        if (resolveTraitBody(node, lexer))
          checkDeclBodyEnd(node, lexer);
      }
      break;
    case DeclContext::FileModule:
      // The level is raised before parsing, so a request for the module made from its own body
      // returns at once. Otherwise the module would be found on the resolution stack and reported
      // as recursive.
      if (node->hasSource()) {
        // Statements of the body may look names up in it.
        node->setLevel(DeclNode::Complete);
        ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                    session);
        Lexer lexer = makeDeclLexer(node);
        Parser parser(session, lexer);
        if (parseDeclBody(parser, node))
          checkDeclBodyEnd(node, lexer);
      }
      break;
    case DeclContext::Package:
      // A package whose directory is gone is reported; its declaration
      // stays usable.
      (void)resolvePackageBody(node);
      break;
    default:
      if (isOpNamed(op, "zado.conformance")) {
        (void)resolveConformanceDecl(node);
      } else if (node->hasSource() && (isOpNamed(op, "lit.alias.decl") ||
                                       isOpNamed(op, "lit.struct.field"))) {
        // Nothing more to parse, but the text must have ended where the
        // statement parser found the declaration to end.
        Lexer lexer = makeDeclLexer(node);
        checkDeclBodyEnd(node, lexer);
      } else if (!op)
        // A composition of traits holds the composition as a value.
        if (auto composition = llvm::dyn_cast_or_null<LIT::AnyTraitType>(
                getDeclValueType(node));
            composition && composition.getTraitType().getTraits().size() > 1 &&
            !resolveTraitCompositionBody(composition.getTraitType(), node))
          node->markInvalid();
      break;
    }
  }
  // Reached by invalid nodes as well, which thereby count as finished. Nodes already set to
  // Complete during their body, such as a file module, are left alone.
  if (node->getLevel() == DeclNode::SignatureResolved)
    node->setLevel(DeclNode::Complete);
  return !node->isInvalid();
}

/// " 'Struct.name'" for a declaration with a name, else nothing.
static void appendDeclDescription(ParserDiagnostic &diagnostic,
                                  DeclNode *node) {
  // A field x in a struct Point is described as 'Point.x', while a member of a trait or extension
  // gets its bare name.
  llvm::StringRef name = getDeclName(node->getOp());
  if (name.empty())
    return;
  diagnostic << " '";
  if (DeclNode *parent = node->getParent())
    if (parent->getContext() == DeclContext::Struct)
      diagnostic << getDeclName(parent->getOp()) << ".";
  diagnostic << name << "'";
}

void DeclResolver::reportRecursion(DeclNode *node, llvm::SMLoc usePos) {
  ParserDiagnostic diagnostic = session.emitError(
      node->getLoc(), "attempt to resolve a recursive reference to "
                      "declaration");
  appendDeclDescription(diagnostic, node);
  diagnostic.attachNote(usePos) << "referenced from here";
  // Walks from the newest entry back to the repeated declaration and stops there. With A, B, C
  // waiting and C asking for B, the notes name C and B; A led to the cycle but isn't part of it.
  // The node is always found, because its failed insert brought us here.
  for (auto &[entry, entryUse] : llvm::reverse(resolutionStack)) {
    diagnostic.attachNote(entry->getLoc()) << "by declaration";
    appendDeclDescription(diagnostic, entry);
    diagnostic.attachNote(entryUse) << "referenced through this use";
    if (entry == node)
      break;
  }
}

// Starts at the node's saved state, so the same call serves the signature at first and the body
// once the signature phase has moved that state on.
Lexer DeclResolver::makeDeclLexer(DeclNode *node) {
  Lexer lexer(session, node->getLexState());
  lexer.setDeclarationColumn(node->getLineLimit());
  return lexer;
}

// The parser must stop exactly at the end recorded when the declaration was created. Leftover
// tokens are source errors, with a separate message when they begin another definition, which
// hints at wrong indentation. Being at the end of input with a different position means the two
// scans disagree. Invalid nodes are skipped, as they have had their error.
void DeclResolver::checkDeclBodyEnd(DeclNode *node, Lexer &lexer) {
  if (node->isInvalid() ||
      lexer.getCurPtr() == node->getDeclEnd().getPointer())
    return;
  const Token &token = lexer.curToken;
  llvm::SMLoc at = token.getLoc();
  if (token.isAny({Token::kw_class, Token::kw_def, Token::kw_struct,
                   Token::kw_trait, Token::kw_var})) {
    lexer.emitError(at, "definition isn't on its own line at the correct "
                        "indentation");
    return;
  }
  if (!token.is(Token::eof)) {
    lexer.emitError(at, "unknown tokens at the end of a declaration");
    return;
  }
  lexer.emitError(at, "internal error: decl parsing skipped beyond end of "
                      "declaration")
          .attachNote(node->getLoc())
      << "declaration started here";
}

// Completes a declaration and then its direct members, without descending further. Only the first
// declaration under each name is resolved here, and a failing member doesn't stop the others. If
// the declaration itself fails, its members and wildcard imports are left alone.
void DeclResolver::resolveDeclFully(DeclNode *node, llvm::SMLoc usePos) {
  if (!node || !resolveDecl(node, DeclNode::Complete, usePos))
    return;
  // Resolving a member may add members: walk the names known now.
  llvm::SmallVector<DeclNode *, 8> firsts;
  // Collected first because resolving a member can insert into the map being walked, which could
  // invalidate its iterators. Names added during the second loop are not visited.
  for (const auto &[name, decls] : node->getMembers())
    if (!decls.empty())
      firsts.push_back(decls.front());
  for (DeclNode *member : firsts)
    (void)resolveDecl(member, DeclNode::Complete, usePos);
  (void)processPendingWildcardImports(node);
}
