//===- DeclResolver.cpp - Declaration nodes and their resolver ------------===//
//
// Nodes live in the session's arena; the resolver runs their destructors.
// Resolution here parses what the parse entry needs to read a whole file:
// the body of a module. Declarations inside it keep their recorded text
// until something resolves them.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/DeclResolver.h"

#include "ZADO/frontend/CrashTrace.h"
#include "ZADO/frontend/ParserSession.h"
#include "ZADO/frontend/StatementParser.h"

#include "mlir/IR/Operation.h"
#include "llvm/ADT/StringSwitch.h"

#include <deque>

using namespace V;
using namespace V::ZADO;

// Creates declaration nodes, links them into a scope tree and raises them through the levels of
// lazy resolution. Creation goes through allocate, which records the node so that the resolver can
// destroy it; apart from struct fields, a new node also enters its parent's member lists when it
// has both a name and a parent. resolveDecl parses a file module's body from the lexer state saved
// at creation, and checkDeclBodyEnd then compares where parsing stopped with the recorded end.
// resolveTree walks the members that parsing has added, so a node has to be resolved before its
// members are read.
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

//===----------------------------------------------------------------------===//
// DeclNode
//===----------------------------------------------------------------------===//

DeclNode::DeclNode(ParserSession &session, mlir::Operation *op,
                   mlir::Attribute value, llvm::SMLoc loc, DeclNode *parent,
                   const LexerState &lexState, llvm::SMLoc declEnd,
                   int64_t lineLimit)
    : session(&session), op(op), value(value), loc(loc), parent(parent),
      lexState(lexState), declEnd(declEnd), lineLimit(lineLimit) {}

// The result is a view into the stored list, not a copy. A later appendMember on this node can
// move that list, so don't hold the view across one. An unknown name gives an empty view.
llvm::ArrayRef<DeclNode *> DeclNode::lookupMember(mlir::StringAttr name) const {
  if (!members)
    return {};
  auto it = members->find(name);
  if (it == members->end())
    return {};
  return it->second;
}

// A node without members has no map at all and returns one shared empty map, so callers can
// iterate without a null check.
const llvm::MapVector<mlir::StringAttr, DeclNode::MemberList> &
DeclNode::getMembers() const {
  static const llvm::MapVector<mlir::StringAttr, MemberList> none;
  return members ? *members : none;
}

// Nothing is checked for duplicates: a second node under the same name joins the list behind the
// first, which is how one name can hold several declarations.
void DeclNode::appendMember(mlir::StringAttr name, DeclNode *node) {
  if (!members)
    members = std::make_unique<llvm::MapVector<mlir::StringAttr, MemberList>>();
  (*members)[name].push_back(node);
}

void DeclNode::addWildcardImport(mlir::StringAttr module, bool flag,
                                 llvm::SMLoc loc) {
  if (!wildcardImports)
    wildcardImports = std::make_unique<llvm::SmallVector<WildcardImport, 1>>();
  // The first import of a module wins. A repeated one is dropped together with its flag and
  // location, even when its flag differs.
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

void DeclNode::addUniqueDependencies(
    llvm::ArrayRef<mlir::Attribute> constraints) {
  if (!scopeConstraints)
    scopeConstraints = std::make_unique<llvm::SetVector<mlir::Attribute>>();
  // The set vector skips constraints it already holds and keeps the rest in order of first
  // insertion, so getScopeConstraints returns a stable order.
  scopeConstraints->insert(constraints.begin(), constraints.end());
}

llvm::ArrayRef<mlir::Attribute> DeclNode::getScopeConstraints() const {
  if (!scopeConstraints)
    return {};
  return scopeConstraints->getArrayRef();
}

// The count includes this node itself and stops at the first file module or package. For a
// function directly in a module, `x` becomes "x`1"; for a method of a struct in that module it
// becomes "x`2". Anonymous scopes have no operation, so their context is None and they count as
// well.
mlir::StringAttr DeclNode::makeNestedName(mlir::StringAttr name) const {
  unsigned depth = 0;
  for (const DeclNode *node = this; node; node = node->parent) {
    DeclContext context = node->getContext();
    if (context == DeclContext::FileModule || context == DeclContext::Package)
      break;
    ++depth;
  }
  // Called on the module or package itself, the name stays as written, without a suffix.
  if (depth == 0)
    return name;
  return mlir::StringAttr::get(name.getContext(), name.getValue() + "`" +
                                                      llvm::Twine(depth));
}

//===----------------------------------------------------------------------===//
// Creation and registration
//===----------------------------------------------------------------------===//

DeclResolver::~DeclResolver() {
  // The nodes hold heap-allocated member and import lists through unique pointers. The arena does
  // not run destructors, so this loop is what releases them; it must run while the session's arena
  // is still alive.
  for (DeclNode *node : allDecls)
    node->~DeclNode();
}

DeclNode *DeclResolver::allocate(mlir::Operation *op, mlir::Attribute value,
                                 llvm::SMLoc loc, DeclNode *parent,
                                 const LexerState &start, llvm::SMLoc declEnd,
                                 int64_t lineLimit) {
  // The node's storage comes from the session, and allDecls holds plain pointers to it. Each node
  // has to be listed exactly once, because the destructor runs once per entry.
  DeclNode *node = session.create<DeclNode>(session, op, value, loc, parent,
                                            start, declEnd, lineLimit);
  allDecls.push_back(node);
  return node;
}

DeclNode *DeclResolver::createDecl(mlir::Operation *op, llvm::SMLoc loc,
                                   mlir::StringAttr name, DeclNode *parent,
                                   int64_t lineLimit, const LexerState &start,
                                   const LexerState &end) {
  // The end state is reduced to its pointer, which checkDeclBodyEnd later compares with the
  // lexer's position. The start state is kept whole so that a new lexer can resume from it.
  DeclNode *node =
      allocate(op, {}, loc, parent, start,
               llvm::SMLoc::getFromPointer(end.curPtr), lineLimit);
  if (name && parent)
    parent->appendMember(name, node);
  return node;
}

DeclNode *DeclResolver::createResolvedDecl(mlir::Operation *op,
                                           mlir::Attribute value,
                                           mlir::StringAttr name,
                                           llvm::SMLoc loc, DeclNode *parent) {
  DeclNode *node = allocate(op, value, loc, parent, LexerState(), {}, 0);
  if (name && parent)
    parent->appendMember(name, node);
  // Marking the node complete makes resolveDecl return early for it, so no parse is attempted on a
  // node that has no source.
  node->setLevel(DeclNode::Complete);
  return node;
}

DeclNode *DeclResolver::createFieldDecl(mlir::Operation *op, llvm::SMLoc loc,
                                        DeclNode *parent, int64_t lineLimit,
                                        const LexerState &start,
                                        const LexerState &end) {
  // The parent link is set but the parent's member lists are left alone, so lookupMember on the
  // parent does not find the field through this call.
  return allocate(op, {}, loc, parent, start,
                  llvm::SMLoc::getFromPointer(end.curPtr), lineLimit);
}

DeclNode *DeclResolver::createPlaceholderDecl(mlir::StringAttr name,
                                              llvm::SMLoc loc,
                                              DeclNode *parent) {
  return createResolvedDecl(nullptr, {}, name, loc, parent);
}

// For nodes created without a name that get one later. A node without a parent is left
// unregistered, and calling this twice with one name lists the node twice.
void DeclResolver::registerMember(DeclNode *node, mlir::StringAttr name) {
  if (DeclNode *parent = node->getParent())
    parent->appendMember(name, node);
}

void DeclResolver::addExtension(DeclNode *parent, DeclNode *node) {
  // The extensions of one parent share this key, so looking it up returns them in the order they
  // were added.
  parent->appendMember(
      mlir::StringAttr::get(session.getContext(), "extension:"), node);
}

//===----------------------------------------------------------------------===//
// Resolution
//===----------------------------------------------------------------------===//

bool DeclResolver::resolveDecl(DeclNode *node, DeclNode::Level level,
                               llvm::SMLoc usePos) {
  // Levels only rise. A node already at or above the requested level is not parsed again, and an
  // invalid one reports failure each time it is asked for.
  if (node->getLevel() >= level)
    return !node->isInvalid();
  // The level rises before the body is parsed, so a request for this node's signature made during
  // that parse returns at once.
  if (node->getLevel() == DeclNode::Unresolved)
    node->setLevel(DeclNode::SignatureResolved);
  // Only a valid file module with source text is parsed here. For other nodes the request just
  // raises the level.
  if (level == DeclNode::Complete && !node->isInvalid() &&
      node->getContext() == DeclContext::FileModule && node->hasSource()) {
    ParserCrashTraceEntry trace(node->getLoc(), "resolving decl body",
                                session);
    Lexer lexer(session, node->getLexState());
    Parser parser(session, lexer);
    if (parseDeclBody(parser, node))
      checkDeclBodyEnd(node, lexer);
  }
  // The level rises even when the body failed to parse, so later requests return the stored
  // outcome and do not repeat the errors.
  if (node->getLevel() < level)
    node->setLevel(level);
  return !node->isInvalid();
}

void DeclResolver::resolveTree(DeclNode *root) {
  std::deque<DeclNode *> queue{root};
  while (!queue.empty()) {
    DeclNode *node = queue.front();
    queue.pop_front();
    resolveDecl(node, DeclNode::Complete, node->getLoc());
    // Members are read after the node is resolved, since parsing its body may add them. Nothing is
    // resolved inside this loop, so the map does not change while it is iterated.
    for (const auto &entry : node->getMembers())
      for (DeclNode *member : entry.second)
        if (member->getParent() == node)
          queue.push_back(member);
  }
}

void DeclResolver::checkDeclBodyEnd(DeclNode *node, Lexer &lexer) {
  // An invalid node gets no second error here. Otherwise the body ended well only if the lexer
  // stands exactly at the recorded end.
  if (node->isInvalid() ||
      lexer.getCurPtr() == node->getDeclEnd().getPointer())
    return;
  const Token &token = lexer.curToken;
  llvm::SMLoc at = token.getLoc();
  // A keyword that opens a definition suggests that the next definition was placed where the
  // body's parser could not accept it, so the message speaks of lines and indentation.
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
  // At the end of input there is no stray token to blame. The position simply differs from the
  // recorded end, so the error is an internal one, with a note at the declaration's start.
  lexer.emitError(at, "internal error: decl parsing skipped beyond end of "
                      "declaration")
          .attachNote(node->getLoc())
      << "declaration started here";
}
