//===- ReferencedDeclLoader.h - What imported declarations name -*- C++ -*-===//
//
// Declarations read from other modules name each other by symbol: a root
// module name and a path of nested names. Before such a declaration is
// used, every declaration its types and values name must be found and
// resolved; modules are imported on demand. Successful lookups are kept
// (the containers of a path, the values found to resolve), failures are
// tried again each time.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_REFERENCEDDECLLOADER_H
#define ZADO_FRONTEND_REFERENCEDDECLLOADER_H

#include "ZADO/support/ir/AttributeVisits.h"

#include "mlir/IR/Attributes.h"
#include "mlir/IR/BuiltinAttributes.h"
#include "mlir/IR/Types.h"
#include "llvm/ADT/DenseMap.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/Support/SMLoc.h"

namespace V::ZADO {

class DeclNode;
class ParserSession;

class ReferencedDeclLoader {
public:
  explicit ReferencedDeclLoader(ParserSession &session) : session(session) {
    typeFacts.reserve(kExpectedFacts);
  }

  /// The declaration \p ref names, resolved to its signature; null when it
  /// cannot be found or resolved.
  DeclNode *lookupDeclBySymbolRef(mlir::SymbolRefAttr ref);
  /// Whether the declarations \p type itself names resolve.
  bool checkTypeDirect(mlir::Type type);
  /// Whether the declaration \p attr itself names resolves.
  bool checkAttrDirect(mlir::Attribute attr);
  /// Whether every declaration named anywhere inside \p attr / \p type
  /// resolves.
  bool checkAttr(mlir::Attribute attr);
  bool checkType(mlir::Type type);
  /// checkAttr of each attribute of an operation, its properties included.
  /// A function that one of \p signaturesOnly names is resolved to its
  /// signature only.
  bool checkAttrsOf(mlir::Operation *op,
                    llvm::ArrayRef<mlir::Attribute> signaturesOnly = {});

  /// Where imports and resolutions made on a request's behalf are located.
  llvm::SMLoc getLocation() const { return location; }
  void setLocation(llvm::SMLoc loc) { location = loc; }

private:
  /// The container of a nested reference: the module of its root, then
  /// each nested name but the last; null when one cannot be found.
  DeclNode *findContainer(mlir::SymbolRefAttr ref);
  /// The declaration registered for the symbol \p ref of a member of
  /// \p container, whose members' signatures are resolved first when it was
  /// read from source; null when there is none.
  DeclNode *findBySymbolName(DeclNode *container, mlir::SymbolRefAttr ref);
  /// Whether the check of \p element holds without looking anything up:
  /// it is null, can name no declaration, or was found to resolve before.
  template <typename ElementT> bool isKnownToResolve(ElementT element);
  /// The deep check of an attribute or a type, memoised on success.
  template <typename ElementT> bool checkMemoised(ElementT element);
  /// checkAttr of \p attr, but the function it names itself resolved to its
  /// signature only; not memoised, as checkAttr of it resolves more.
  bool checkSignatureOnly(mlir::Attribute attr);
  /// The attributes of \p op not known to resolve, in their order by name,
  /// into \p unknown; false when they cannot be told from the rest without
  /// gathering and sorting them all.
  bool gatherUnknownAttrs(mlir::Operation *op,
                          llvm::SmallVectorImpl<mlir::NamedAttribute> &unknown);
  bool checkDirect(mlir::Attribute attr) { return checkAttrDirect(attr); }
  bool checkDirect(mlir::Type type) { return checkTypeDirect(type); }

  ParserSession &session;
  /// Keyed by the reference without its leaf.
  llvm::DenseMap<mlir::Attribute, DeclNode *> pathCache;
  /// The same containers, keyed by the references that found them.
  llvm::DenseMap<mlir::Attribute, DeclNode *> containerByRef;
  llvm::SMLoc location;
  /// Types and attributes found to resolve, by identity. The bodies a small
  /// program reads from std hold some thousands of them: the set starts at
  /// that size instead of growing to it by rehashing.
  static constexpr unsigned kExpectedFacts = 4096;
  llvm::DenseSet<const void *> typeFacts;
  /// Elements found known lately: the operations of a body mostly repeat
  /// the types and attributes of those before them, and a slot is cheaper
  /// to ask than the set. What is known stays known, so a slot never holds
  /// an element that is not.
  V::RecentElements knownLately;
  /// checkAttrsOf reads the inherent attributes of the operations of every
  /// body it is given: the reader keeps the kinds met lately.
  V::InherentAttributeReader inherentReader;
  /// Scopes read from source whose members' signatures have been resolved.
  llvm::DenseSet<DeclNode *> membersResolved;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_REFERENCEDDECLLOADER_H
