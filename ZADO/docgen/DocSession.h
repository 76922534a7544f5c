//===- DocSession.h - The documentation run's parser session ----*- C++ -*-===//
//
// A documentation run parses through a parser session of its own, rooted in
// an unnamed builtin module. The session also keeps the run's documentation
// links, memoised per scope and name: two types of one name in different
// modules link to their own pages.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_DOCGEN_DOCSESSION_H
#define ZADO_DOCGEN_DOCSESSION_H

#include "ZADO/frontend/session/ParserSession.h"

#include "mlir/IR/BuiltinOps.h"
#include "mlir/IR/OwningOpRef.h"
#include "llvm/ADT/DenseMap.h"

#include <filesystem>
#include <map>

namespace V::ZADO::docgen {

/// A type text with the module path and documentation path of the
/// declaration it names; both empty when it names none.
struct TypeRef {
  std::string typeText;
  std::string modulePath;
  std::string path;
};

class DocSession {
public:
  static std::unique_ptr<DocSession>
  create(llvm::SourceMgr &sourceMgr, const ParserSessionOptions &options,
         std::string docsBasePath);
  ~DocSession();

  ParserSession &getParser() { return parser; }
  DeclNode *getRootDecl() const { return root; }
  llvm::StringRef getDocsBasePath() const { return docsBasePath; }
  bool hadErrors() const { return parser.hadErrors(); }

  /// Loads \p input and resolves it with all its members; null when the
  /// input names nothing that can be documented.
  DeclNode *loadInput(const std::filesystem::path &input);

  /// The reference of \p text seen from \p context (may be null).
  TypeRef makeTypeRef(llvm::StringRef text, DeclNode *context);

private:
  DocSession(llvm::SourceMgr &sourceMgr, const ParserSessionOptions &options,
             std::string docsBasePath);
  DeclNode *importInput(const std::filesystem::path &input);
  DeclNode *importModuleInPackage(const std::filesystem::path &input);

  // The module outlives the session, whose declarations point into it.
  mlir::OwningOpRef<mlir::ModuleOp> module;
  ParserSession parser;
  DeclNode *root = nullptr;
  std::string docsBasePath;
  std::map<std::pair<DeclNode *, std::string>, std::pair<std::string, std::string>>
      links;
};

/// The dotted path of the modules and packages that enclose \p decl, itself
/// included.
std::string getDocModulePath(DeclNode *decl);
/// The documentation path of \p name in the module \p modulePath.
std::string buildDocLink(llvm::StringRef modulePath, llvm::StringRef name,
                         bool memberAnchor, llvm::StringRef basePath);
/// The package name of directory \p dir: its stem, or its parent's stem when
/// the stem is "src".
std::string getPackageNameForDirectory(const std::filesystem::path &dir);

} // namespace V::ZADO::docgen

#endif // ZADO_DOCGEN_DOCSESSION_H
