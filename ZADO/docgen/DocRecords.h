//===- DocRecords.h - One documentation record per declaration --*- C++ -*-===//
//
// The walk turns a declaration node into the record that documents it.
// Containers (packages, modules, structs, traits) keep no member records:
// their JSON writers collect, document and order the members each time they
// run, so the document is produced in one top-down descent.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DOCGEN_DOCRECORDS_H
#define ZADO_DOCGEN_DOCRECORDS_H

#include "llvm/ADT/StringRef.h"
#include "llvm/Support/JSON.h"

#include <cstdint>
#include <memory>
#include <string>

namespace V::ZADO {
class DeclNode;
} // namespace V::ZADO

namespace V::ZADO::docgen {

class DocSession;

enum class DocKind : uint32_t {
  Alias = 0,
  Argument = 1,
  Function = 2,
  Module = 3,
  Package = 4,
  Parameter = 5,
  Struct = 6,
  Field = 7,
  Trait = 8,
  Variable = 9,
};

/// The JSON "kind" of \p kind.
llvm::StringRef getDocKindName(DocKind kind);

class DocRecord {
public:
  DocRecord(DocKind kind, llvm::StringRef name) : kind(kind), name(name) {}
  virtual ~DocRecord();
  /// The declaration as one line of source (a package's and a module's are
  /// empty).
  virtual std::string getSignature(DocSession &session) const = 0;
  virtual llvm::json::Object toJSON(DocSession &session) const = 0;
  /// The summary, then the description and the sections, as Markdown.
  virtual std::string getDocText() const;

  DocKind kind;
  /// Held by the MLIR context; empty when the declaration has no name.
  llvm::StringRef name;
};

/// The record of \p node; null when the node is not documented.
std::unique_ptr<DocRecord> buildDocRecord(DocSession &session, DeclNode *node);

/// Whether the member listed under \p name is left out of the documentation:
/// a private name, or the doc-hidden decorator or property.
bool isDocHidden(DeclNode *node, llvm::StringRef name);

} // namespace V::ZADO::docgen

#endif // ZADO_DOCGEN_DOCRECORDS_H
