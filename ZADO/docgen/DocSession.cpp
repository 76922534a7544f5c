//===- DocSession.cpp - Inputs, links and the document of a run -----------===//
//
// The documentation run resolves its input the way the compiling commands
// do (the doc-string checks run as each declaration is resolved), then
// writes one JSON document. The document is built whole in memory before
// any of it is written, so a failed run leaves nothing behind.
//
//===----------------------------------------------------------------------===//

#include "ZADO/docgen/DocGen.h"
#include "ZADO/docgen/DocRecords.h"
#include "ZADO/docgen/DocSession.h"

#include "ZADO/support/diagnostics/TerminalText.h"
#include "ZADO/docgen/DocStringChecks.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/support/cli/CompilationOptions.h"
#include "ZADO/support/diagnostics/DiagnosticOutput.h"
#include "ZADO/support/packages/PackageFiles.h"
#include "ZADO/support/ir/TargetDescription.h"
#include "ZADO/support/host/TempFiles.h"
#include "ZADO/support/config/Version.h"

#include "mlir/IR/Builders.h"
#include "llvm/ADT/StringExtras.h"
#include "llvm/Support/FormatVariadic.h"
#include "llvm/Support/JSON.h"
#include "llvm/Support/MemoryBuffer.h"
#include "llvm/Support/SourceMgr.h"

using namespace V;
using namespace V::ZADO;
using namespace V::ZADO::docgen;
namespace LIT = V::ZADO::LIT;

//===----------------------------------------------------------------------===//
// The session
//===----------------------------------------------------------------------===//

DocSession::DocSession(llvm::SourceMgr &sourceMgr,
                       const ParserSessionOptions &options,
                       std::string docsBasePath)
    : module(mlir::ModuleOp::create(
          mlir::UnknownLoc::get(options.mlirContext))),
      parser(sourceMgr, options), docsBasePath(std::move(docsBasePath)) {
  // Set before the root module is initialised and before loadInput resolves anything, because the
  // checks run during resolution and a declaration resolved earlier would not pass through them.
  parser.getSharedState().docStringChecker = &checkDocString;
  // The root scope has no text of its own.
  root = parser.getDeclResolver().createDecl(*module, llvm::SMLoc(), {},
                                             nullptr, -1, LexerState(),
                                             LexerState());
  parser.initRootModule(root);
}

DocSession::~DocSession() = default;

std::unique_ptr<DocSession>
DocSession::create(llvm::SourceMgr &sourceMgr,
                   const ParserSessionOptions &options,
                   std::string docsBasePath) {
  return std::unique_ptr<DocSession>(
      new DocSession(sourceMgr, options, std::move(docsBasePath)));
}

// The directory's stem names the package, except that a "src" directory takes its parent's:
// "lib/foo/src" gives "foo". The path must not end in a separator, since its stem would then be
// empty; importInput normalizes first.
std::string docgen::getPackageNameForDirectory(const std::filesystem::path &dir) {
  std::string stem = dir.stem().string();
  if (stem == "src")
    return dir.parent_path().stem().string();
  return stem;
}

/// The path without "." and ".." segments or a trailing separator, so that
/// "pkg/", "./pkg" and "pkg" all name the directory pkg.
static std::filesystem::path normalizeInput(const std::filesystem::path &input) {
  // The normalization is purely lexical and does not look at the disk. "./pkg/." becomes "pkg/",
  // whose filename is empty, so the parent "pkg" is taken. The root directory has no filename
  // either and must be left as it is.
  std::filesystem::path normal = input.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() &&
      normal != normal.root_path())
    normal = normal.parent_path();
  return normal;
}

// Climbs to the outermost enclosing package, loads that, then imports the input from it by a
// relative dotted name. With package directories a and a/b, the input "a/b/c.zelk" collects c and
// b, stops at "a", and imports ".b.c" from it.
DeclNode *
DocSession::importModuleInPackage(const std::filesystem::path &input) {
  llvm::SmallVector<std::string, 4> names;
  std::filesystem::path current = input;
  // The comparison with the parent ends the climb at the root directory, which is its own parent.
  // A relative path ends at its first component, whose parent path is empty.
  while (current.has_parent_path() && current.parent_path() != current &&
         isPackageDirectory(current.parent_path().string())) {
    names.push_back(current.stem().string());
    current = current.parent_path();
  }
  DeclNode *package = parser.createPackageModule(
      current.string(), getPackageNameForDirectory(current));
  // The names were collected innermost first, so they are reversed to read from the package down
  // to the input.
  std::string relative = "." + llvm::join(llvm::reverse(names), ".");
  return parser.importModuleFrom(relative, package ? package->getOp() : nullptr,
                                 llvm::SMLoc());
}

// Returns null when the input is not a module, a precompiled file or a package directory. The
// extension is tested first, so a path ending in ".zelk" never reaches the other two cases.
DeclNode *DocSession::importInput(const std::filesystem::path &rawInput) {
  std::filesystem::path input = normalizeInput(rawInput);
  auto inPackage = [&] {
    return input.has_parent_path() &&
           isPackageDirectory(input.parent_path().string());
  };
  if (input.extension() == ".zelk") {
    // A module of a package is read by its package's import; a file that
    // is not there is no input, whatever its folder.
    if (inPackage()) {
      // The overload taking an error code does not throw: a path that cannot be examined simply
      // counts as not being a file.
      std::error_code error;
      if (!std::filesystem::is_regular_file(input, error))
        return nullptr;
      return importModuleInPackage(input);
    }
    // AddIncludeFile also tries the include directories that emitDocJSON set on the source
    // manager, and returns 0 when the file is found nowhere. The path it opened goes into this
    // string, which is not needed afterwards.
    std::string included;
    unsigned buffer =
        parser.sourceMgr.AddIncludeFile(input.string(), llvm::SMLoc(), included);
    if (!buffer)
      return nullptr;
    return parser.createModuleForBuffer(input.stem().string(), buffer);
  }
  if (isPrecompiledFile(input.string()))
    return parser.loadPackageFileNamed(input.string(), input.stem().string());
  if (!isPackageDirectory(input.string()))
    return nullptr;
  // A nested package is imported through its outermost package rather than created on its own.
  if (inPackage())
    return importModuleInPackage(input);
  return parser.createPackageModule(input.string(),
                                    getPackageNameForDirectory(input));
}

// A non-null result means only that the input was found. Errors met while importing or resolving
// are recorded in the session, so the caller must check hadErrors as well.
DeclNode *DocSession::loadInput(const std::filesystem::path &input) {
  DeclNode *node = importInput(input);
  if (node)
    parser.getDeclResolver().resolveModule(node, /*dropUnresolved=*/true);
  return node;
}

//===----------------------------------------------------------------------===//
// Links
//===----------------------------------------------------------------------===//

/// The text before the first '[', without surrounding whitespace.
static llvm::StringRef getBaseName(llvm::StringRef text) {
  return text.take_until([](char c) { return c == '['; }).trim(" \t\n\v\f\r");
}

// A function type is kept whole, because its brackets belong to the signature: cutting "fn[T](x:
// T)" at the bracket would leave "fn". Other text is reduced to its base, so "List[Int]" is shown
// as "List".
static std::string getLinkDisplayName(llvm::StringRef text) {
  if ((text.size() > 2 && (text.starts_with("fn(") || text.starts_with("fn["))) ||
      (text.size() > 3 &&
       (text.starts_with("def(") || text.starts_with("def["))))
    return text.trim(" \t\n\v\f\r").str();
  return getBaseName(text).str();
}

/// The struct, trait or alias that \p name denotes from \p context: the
/// nearest scope that declares one wins, then the prelude's traits.
static DeclNode *findLinkTarget(llvm::StringRef name, ParserSession &parser,
                                DeclNode *context) {
  if (!context)
    return nullptr;
  // One name may have several declarations in a scope. Those of other kinds, such as functions,
  // are passed over, so they do not hide a type of the same name further out.
  for (DeclNode *scope = context; scope; scope = scope->getParent())
    for (const auto &[member, nodes] : scope->getMembers())
      if (member.getValue() == name)
        for (DeclNode *node : nodes)
          if (llvm::isa_and_nonnull<LIT::StructDeclOp, LIT::TraitDeclOp,
                                    LIT::AliasDeclOp>(node->getOp()))
            return node;
  return parser.lookupPreludeTrait(name, llvm::SMLoc());
}

// Walks outward and keeps only named modules and packages, so a struct in module m of package p
// gives "p.m", as does m itself. The result is empty when no such scope encloses the declaration.
std::string docgen::getDocModulePath(DeclNode *decl) {
  llvm::SmallVector<llvm::StringRef, 4> names;
  for (DeclNode *node = decl; node; node = node->getParent()) {
    mlir::Operation *op = node->getOp();
    if (!llvm::isa_and_nonnull<LIT::FileModuleOp, LIT::PackageOp>(op))
      continue;
    llvm::StringRef name = getDeclName(op);
    if (!name.empty())
      names.push_back(name);
  }
  return llvm::join(llvm::reverse(names), ".");
}

// For "pkg.mod" and the name "List" with no base path, the link is "/pkg/mod/List"; as a member
// anchor it is "/pkg/mod/#list". An empty name gives an empty link.
std::string docgen::buildDocLink(llvm::StringRef modulePath,
                                 llvm::StringRef name, bool memberAnchor,
                                 llvm::StringRef basePath) {
  if (name.empty())
    return {};
  llvm::SmallVector<llvm::StringRef, 4> pieces;
  modulePath.split(pieces, '.', /*MaxSplit=*/-1, /*KeepEmpty=*/true);
  // A package's "__init__" module adds no level to the link: "pkg.__init__" is addressed as "pkg".
  llvm::erase(pieces, "__init__");
  std::string relative = llvm::join(pieces, ".");
  std::string link;
  // Paths below "std." ignore the base path, and a final "index" gains an underscore:
  // "std.a.index" becomes "/std/a/index_". The bare path "std" does not match and takes the
  // branches below.
  if (relative.size() >= 4 && llvm::StringRef(relative).starts_with("std.")) {
    link = relative;
    if (llvm::StringRef(link).ends_with(".index"))
      link += "_";
  } else if (!basePath.empty()) {
    link = basePath.str();
    if (!relative.empty())
      link += "/" + relative;
  } else {
    link = relative;
  }
  // The leading slash is added unconditionally, so the base path is expected without one. The name
  // is appended only after the replacement, which keeps any dots in it.
  std::replace(link.begin(), link.end(), '.', '/');
  link.insert(link.begin(), '/');
  if (memberAnchor)
    return link + "/#" + llvm::StringRef(name).lower();
  return link + "/" + name.str();
}

// The links are cached by scope and base name, so "List[Int]" and "List[String]" share one entry
// while each keeps its own text. The scope is part of the key because the same name can denote
// different declarations elsewhere. Only successful lookups are stored; a failed one returns the
// text without a link and is tried again next time.
TypeRef DocSession::makeTypeRef(llvm::StringRef text, DeclNode *context) {
  std::string base = getBaseName(text).str();
  auto key = std::make_pair(context, base);
  if (auto found = links.find(key); found != links.end())
    return {text.str(), found->second.first, found->second.second};
  TypeRef ref{text.str(), {}, {}};
  DeclNode *target = findLinkTarget(base, parser, context);
  if (!target)
    return ref;
  std::string modulePath = getDocModulePath(target);
  if (modulePath.empty())
    return ref;
  std::string link =
      llvm::isa<LIT::AliasDeclOp>(target->getOp())
          ? buildDocLink(modulePath, base, /*memberAnchor=*/true, docsBasePath)
          : buildDocLink(modulePath, getLinkDisplayName(text),
                         /*memberAnchor=*/false, docsBasePath);
  // The cache takes copies, so this must come before the two strings are moved into the result.
  links[key] = {modulePath, link};
  ref.modulePath = std::move(modulePath);
  ref.path = std::move(link);
  return ref;
}

//===----------------------------------------------------------------------===//
// The document
//===----------------------------------------------------------------------===//

/// Names written in backticks may hold control characters, and doc strings
/// anything: every text of the output shows them as escapes, as diagnostics
/// do, so that a reader printing it is not driven by them.
static void escapeControlCharacters(llvm::json::Value &value) {
  // Recurses through arrays and objects, changing string values in place; object keys are left
  // alone. Relying on the JSON writer's own escapes would not be enough, because a parser turns
  // them back into the raw characters.
  if (std::optional<llvm::StringRef> text = value.getAsString()) {
    if (hasTerminalControlCharacters(*text, /*keepLineBreaks=*/true))
      value = escapeTerminalControlCharacters(*text, /*keepLineBreaks=*/true);
    return;
  }
  if (llvm::json::Array *array = value.getAsArray()) {
    for (llvm::json::Value &element : *array)
      escapeControlCharacters(element);
    return;
  }
  if (llvm::json::Object *object = value.getAsObject())
    for (auto &entry : *object)
      escapeControlCharacters(entry.second);
}

// Returns false, with nothing written to the stream, when the input cannot be loaded, errors were
// reported or the node has no record.
bool docgen::emitDocJSON(const std::filesystem::path &input,
                         mlir::MLIRContext &context, const DocOptions &options,
                         llvm::raw_ostream &out,
                         std::vector<std::string> *filesRead) {
  llvm::SourceMgr sourceMgr;
  sourceMgr.setIncludeDirs(options.includePaths);
  installDiagnosticHandler(sourceMgr, options.diagnosticFormat);
  // The empty, nameless buffer takes id 1, the source manager's main buffer, so real inputs get
  // later ids. Having no name, it is also skipped when the files read are listed below.
  sourceMgr.AddNewSourceBuffer(llvm::MemoryBuffer::getMemBuffer("", ""),
                               llvm::SMLoc());

  CompilationOptions compilation =
      CompilationOptions::getHostDefaults(getHostCPUFeatureString());
  compilation.warningsAsErrors = options.warningsAsErrors;
  // The include paths are given twice: the source manager uses them to open a standalone module,
  // the compilation options as search paths.
  compilation.extraSearchPaths.append(options.includePaths.begin(),
                                      options.includePaths.end());

  ParserSessionOptions sessionOptions;
  sessionOptions.mlirContext = &context;
  sessionOptions.compilationOptions = &compilation;
  sessionOptions.rootDirectory = options.stripFilePrefix;
  sessionOptions.strictDocStrings = options.diagnoseMissingDocStrings;
  sessionOptions.preludeEnabled = true;
  sessionOptions.razNotesPerDiagnostic = options.razNotesPerDiagnostic;
  sessionOptions.packageFilesRead = filesRead;

  // Declared after the source manager and the compilation options, which it is given by reference
  // and by pointer, so that it is destroyed before them.
  std::unique_ptr<DocSession> session =
      DocSession::create(sourceMgr, sessionOptions, options.docsBasePath);
  DeclNode *node = session->loadInput(input);
  // Done before the failure check, so a failed run still reports the files it opened. Buffer ids
  // start at 1, hence the inclusive bound.
  if (filesRead)
    for (unsigned id = 1, e = sourceMgr.getNumBuffers(); id <= e; ++id) {
      llvm::StringRef name = sourceMgr.getMemoryBuffer(id)->getBufferIdentifier();
      if (!name.empty())
        filesRead->push_back(name.str());
    }
  if (!node || session->hadErrors())
    return false;
  std::unique_ptr<DocRecord> record = buildDocRecord(*session, node);
  if (!record)
    return false;

  // Member records are collected and documented during this call, so the session must still be
  // alive here.
  llvm::json::Value decl = record->toJSON(*session);
  escapeControlCharacters(decl);
  llvm::json::Object document;
  document.try_emplace("decl", std::move(decl));
  document.try_emplace("version",
                       llvm::formatv("{0}", getLanguageVersionString()).str());
  // The writer sorts the keys of an object, so the order of insertion above does not affect the
  // output.
  llvm::json::OStream stream(out, /*IndentSize=*/2);
  stream.value(llvm::json::Value(std::move(document)));
  return true;
}
