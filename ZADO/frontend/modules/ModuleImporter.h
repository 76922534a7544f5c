//===- ModuleImporter.h - The steps of one import ---------------*- C++ -*-===//
//
// Shared by the files that find modules on disk and load precompiled ones;
// not part of the front end's interface.
//
//===----------------------------------------------------------------------===//

#ifndef ZADO_FRONTEND_MODULEIMPORTER_H
#define ZADO_FRONTEND_MODULEIMPORTER_H

#include "ZADO/frontend/session/ParserSession.h"

namespace V::ZADO {

/// The steps of one import; they share the session's tables.
class ModuleImporter {
public:
  explicit ModuleImporter(ParserSession &session)
      : session(session), state(*session.shared),
        resolver(session.getDeclResolver()) {}

  ModuleEntry *importModule(llvm::StringRef name, DeclNode *scope,
                            llvm::SMLoc importLoc);
  ModuleEntry *resolveModule(llvm::StringRef name, DeclNode *parent,
                             llvm::SMLoc importLoc, llvm::SMLoc diagLoc);
  /// The failure of an import that reaches the renamed precompiled package
  /// \p entry under the name \p key it was made with, from outside it, while
  /// another module has that name; null when the import may have it.
  ModuleEntry *refuseMadeAsName(ModuleEntry *entry, mlir::StringAttr key,
                                ModuleEntry *parentEntry,
                                llvm::SMLoc importLoc, llvm::SMLoc diagLoc);
  ModuleEntry *recordImportFailure(llvm::SMLoc diagLoc, llvm::StringRef key,
                                   const llvm::Twine &message);
  ModuleEntry *createPackageDirModule(mlir::StringAttr key,
                                      llvm::StringRef dir,
                                      ModuleEntry *parent, mlir::Location loc);
  ModuleEntry *loadPackageFile(llvm::SMLoc importLoc, mlir::StringAttr key,
                               llvm::StringRef file, ModuleEntry *parent);

private:
  ModuleEntry *importDottedModule(llvm::StringRef name, DeclNode *scope,
                                  llvm::SMLoc importLoc);
  ModuleEntry *importRelative(llvm::StringRef name, DeclNode *scope,
                              llvm::SMLoc importLoc);
  /// The module \p rest names inside \p base; each package passed on the
  /// way goes to \p packages when given.
  ModuleEntry *
  resolveComponents(llvm::StringRef rest, ModuleEntry *base,
                    llvm::SMLoc importLoc, llvm::SMLoc restLoc,
                    llvm::SmallVectorImpl<ModuleEntry *> *packages = nullptr);
  std::optional<std::string> findModulePath(llvm::StringRef name,
                                            ModuleEntry *parent,
                                            llvm::SMLoc importLoc);
  /// A failure that another step already reported, under \p key.
  ModuleEntry *quietFailure(llvm::StringRef key);
  ModuleEntry *newFailure(llvm::StringRef key, llvm::SMLoc loc);

  ParserSession &session;
  SharedParseState &state;
  /// The scope whose import this importer answers; null when none.
  DeclNode *importingScope = nullptr;
  DeclResolver &resolver;
};

} // namespace V::ZADO

#endif // ZADO_FRONTEND_MODULEIMPORTER_H
