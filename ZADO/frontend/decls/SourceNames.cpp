//===- SourceNames.cpp - Debug-info source names of declarations ----------===//
//
// Every function, every type of every signature and every enclosing scope
// asks for the same declaration names again, so they are kept per op; the
// session forgets an op's entry when the op is erased, so that an op later
// allocated at the same address never inherits another declaration's name.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/decls/SourceNames.h"

#include "ZADO/dialects/debuginfo/DebugInfoBuilder.h"
#include "ZADO/dialects/debuginfo/DebugInfoLocations.h"
#include "ZADO/dialects/debuginfo/DebugInfoTypes.h"
#include "ZADO/dialects/lit/LITFuncTypes.h"
#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/zado/ZADONames.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/session/SharedParseState.h"
#include "ZADO/support/cli/CompilationOptions.h"

#include "mlir/IR/SymbolTable.h"

using namespace V;
using namespace V::ZADO;
using DebugInfo::SourceNameAttr;
using DebugInfo::SourceNameKind;

// Builds the debug-info names of declarations and types as nested attributes and gives functions
// their subprogram location. A declaration's name is put together recursively: the types in its
// signature, its enclosing symbol op and its decorators are named by the same builder, and the
// result goes into the session's memo. A struct type borrows the name of its declaration and adds
// its parameter values, while other types are named by their printed text.
// attachFunctionSubprogram uses these names when debug information is built and strips or
// simplifies locations in the other cases.
static mlir::StringAttr getSymName(mlir::Operation *op) {
  return op->getAttrOfType<mlir::StringAttr>(
      mlir::SymbolTable::getSymbolAttrName());
}

// The search starts at the parent, so the op itself is not a candidate. Symbol ops that carry no
// name are passed over and the walk goes on outwards.
mlir::Operation *V::ZADO::getEnclosingSymbolOp(mlir::Operation *op) {
  for (op = op->getParentOp(); op; op = op->getParentOp())
    if (llvm::isa<mlir::SymbolOpInterface>(op) && getSymName(op))
      return op;
  return nullptr;
}

/// The generator of a function whose signature is resolved, else null.
static FuncTypeGeneratorType getGenerator(mlir::Operation *fn) {
  auto attr = fn->getAttrOfType<mlir::TypeAttr>("funcTypeGenerator");
  return attr ? llvm::dyn_cast<FuncTypeGeneratorType>(attr.getValue())
              : FuncTypeGeneratorType();
}

// The first call fixes the name. An op asked for before its signature attributes are set is stored
// without parameter and argument types and keeps that name while its entry lives, so callers set
// those attributes first.
SourceNameAttr SourceNameBuilder::getDeclSourceName(mlir::Operation *op) {
  auto &memo = session.getSharedState().sourceNames;
  if (auto it = memo.find(op); it != memo.end())
    return llvm::cast<SourceNameAttr>(it->second);

  mlir::MLIRContext *context = op->getContext();
  mlir::StringAttr name = getSymName(op);
  // Ops of other kinds stay unknown but still get their symbol name and their parent.
  SourceNameKind kind = SourceNameKind::unknown;
  llvm::SmallVector<SourceNameAttr> paramTypes, argTypes;
  if (isOpNamed(op, "lit.package")) {
    kind = SourceNameKind::pkg;
  } else if (isOpNamed(op, "lit.file_module")) {
    kind = SourceNameKind::module;
  } else if (isOpNamed(op, "lit.struct.decl")) {
    kind = SourceNameKind::struct_;
    if (auto signature = op->getAttrOfType<mlir::TypeAttr>("signature"))
      if (auto type =
              llvm::dyn_cast<LIT::TypeSignatureType>(signature.getValue()))
        for (mlir::Type param : type.getParamTypes())
          paramTypes.push_back(getTypeSourceName(param));
  } else if (isOpNamed(op, "lit.fn")) {
    kind = SourceNameKind::fn;
    // The sourceName attribute wins over the symbol name, which remains the linkage name in
    // attachFunctionSubprogram.
    if (auto sourceName = op->getAttrOfType<mlir::StringAttr>("sourceName"))
      name = sourceName;
    if (FuncTypeGeneratorType generator = getGenerator(op)) {
      for (mlir::Type param : generator.getInputParams())
        paramTypes.push_back(getTypeSourceName(param));
      FuncType function = generator.getFuncType();
      llvm::ArrayRef<uint32_t> conventions = function.getArgConventions();
      for (auto [index, input] : llvm::enumerate(function.getInputs())) {
        // The convention list may be shorter than the inputs; an input past its end counts as
        // convention 0 and is kept.
        uint32_t convention =
            index < conventions.size() ? conventions[index] : 0;
        // The result and error slots are no arguments of the source.
        if (convention == uint32_t(ArgConvention::byref_result) ||
            convention == uint32_t(ArgConvention::byref_error))
          continue;
        // The name is that of the value type behind the convention, not of the type as passed.
        // With inputs A, B, R where R is byref_result, argTypes ends up with the names for A and
        // B.
        argTypes.push_back(getTypeSourceName(
            LIT::getValueTypeForConvention(input, convention)));
      }
    }
  }
  if (!name)
    name = mlir::StringAttr::get(context, "");

  // Recursion climbs one named symbol op at a time and ends at an op that has none around it,
  // whose parent stays null.
  SourceNameAttr parent;
  if (mlir::Operation *enclosing = getEnclosingSymbolOp(op))
    parent = getDeclSourceName(enclosing);
  llvm::SmallVector<SourceNameAttr> decorators;
  collectDecoratorNames(op, decorators);
  auto result = SourceNameAttr::get(name, paramTypes, argTypes, {}, parent,
                                    kind, decorators);
  // Nested calls for types, parents and decorators may have grown the memo since the lookup above,
  // so the entry is inserted afresh instead of through the old iterator.
  memo.try_emplace(op, result);
  return result;
}

SourceNameAttr SourceNameBuilder::getTypeSourceName(mlir::Type type) {
  // Sugar is removed first so that an alias and the type it stands for get the same name. A null
  // type is tolerated and ends up with empty text.
  type = getDesugaredType(type);
  auto structType = llvm::dyn_cast_or_null<LIT::StructType>(type);
  // A struct type whose declaration is unknown (a symbol of a module that
  // was not loaded) is named by its text, like any other type.
  DeclNode *decl =
      structType
          ? session.getDeclResolver().findDeclBySymbol(structType.getSymbol())
          : nullptr;
  if (!decl || !decl->getOp()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    if (type)
      type.print(os);
    return SourceNameAttr::getWithoutLists(
        mlir::StringAttr::get(session.getContext(), text),
        SourceNameKind::unknown, {});
  }
  SourceNameAttr base = getDeclSourceName(decl->getOp());
  // One text per bound parameter, in parameter order: a struct type with two parameters yields two
  // values. The memoised declaration name holds an empty list in this place and is left unchanged.
  llvm::SmallVector<mlir::StringAttr> values;
  for (mlir::TypedAttr param : structType.getParams()) {
    std::string text;
    llvm::raw_string_ostream os(text);
    printParamValueForName(param, os);
    values.push_back(mlir::StringAttr::get(session.getContext(), text));
  }
  llvm::SmallVector<SourceNameAttr> decorators;
  collectDecoratorNames(decl->getOp(), decorators);
  return SourceNameAttr::get(base.getName(), base.getParamTypes(),
                             base.getArgTypes(), values, base.getParent(),
                             SourceNameKind::struct_, decorators);
}

void SourceNameBuilder::collectDecoratorNames(
    mlir::Operation *op, llvm::SmallVectorImpl<SourceNameAttr> &names) {
  if (!isOpNamed(op, "lit.struct.decl") && !isOpNamed(op, "lit.fn"))
    return;
  auto decorators = op->getAttrOfType<DecoratorsAttr>("decorators");
  if (!decorators)
    return;
  // Decorators that do not name a function are dropped, so the names may be fewer than the
  // decorators and do not match them by index.
  for (mlir::TypedAttr decorator : decorators.getValue())
    if (SourceNameAttr name = getDecoratorSourceName(decorator))
      names.push_back(name);
}

SourceNameAttr
SourceNameBuilder::getDecoratorSourceName(mlir::Attribute decorator) {
  auto symbol = llvm::dyn_cast_or_null<SymbolConstantAttr>(decorator);
  if (!symbol)
    return {};
  DeclNode *decl =
      session.getDeclResolver().lookupFunctionDeclBySymbol(symbol.getSymbol());
  if (!decl || !isOpNamed(decl->getOp(), "lit.fn"))
    return {};
  return getDeclSourceName(decl->getOp());
}

//===----------------------------------------------------------------------===//
// Function locations
//===----------------------------------------------------------------------===//

void V::ZADO::attachFunctionSubprogram(ParserSession &session,
                                       mlir::Operation *fn) {
  mlir::Location loc = fn->getLoc();
  DebugInfo::DebugInfoBuilder *debugInfo = session.getDebugInfo();
  // Without a debug-info builder, a scope already fused into the location is taken off again by
  // going back to the first location inside it.
  if (!debugInfo) {
    if (auto fused = llvm::dyn_cast<mlir::FusedLoc>(loc))
      if (llvm::isa_and_nonnull<DebugInfo::DIScopeAttr>(fused.getMetadata()) &&
          !fused.getLocations().empty())
        fn->setLoc(fused.getLocations().front());
    return;
  }
  // A function without a source range (made by the compiler from nothing
  // written) keeps its location.
  mlir::FileLineColRange range = DebugInfo::findFileLineColLoc(loc);
  if (!range)
    return;
  // Synthetic functions and those inlined without debug information get the bare range, with no
  // subprogram of their own.
  auto function = llvm::dyn_cast<LIT::FnOp>(fn);
  if (!function || function.getSynthetic() ||
      function.getInlineLevel() == InlineLevel::always_inline_no_debug ||
      function.getInlineLevel() == InlineLevel::always_inline_builtin) {
    fn->setLoc(range);
    return;
  }

  auto flags = DebugInfo::SubprogramFlags::None;
  // An external function is a mere declaration here, so it goes without the Definition flag.
  if (!function.getExternal())
    flags = flags | DebugInfo::SubprogramFlags::Definition;
  const CompilationOptions *options = session.getCompilationOptions();
  // Absent options count as unoptimised; otherwise any level but 0 sets the flag.
  if (options && options->optimizationLevel != 0)
    flags = flags | DebugInfo::SubprogramFlags::Optimized;

  // A function with no function type yet leaves both lists empty and still gets a subroutine type.
  llvm::SmallVector<DebugInfo::DIType> inputs, results;
  if (auto functionType = function.getFunctionType()) {
    for (mlir::Type input : functionType.getInputs())
      inputs.push_back(
          DebugInfo::wrapInUnresolvedType(getDesugaredType(input)));
    for (mlir::Type result : functionType.getResults())
      results.push_back(
          DebugInfo::wrapInUnresolvedType(getDesugaredType(result)));
  }
  auto subroutine =
      DebugInfo::DISubroutineType::get(session.getContext(), inputs, results);

  // The symbol name comes first, then the name in the parameter declaration; with neither, the
  // linkage name stays null.
  mlir::StringAttr linkageName = getSymName(fn);
  if (!linkageName)
    if (ParamDeclAttr decl = function.getParamDeclAttr())
      linkageName = decl.getName();
  SourceNameAttr sourceName = SourceNameBuilder(session).getDeclSourceName(fn);
  unsigned line = range.getStartLine();
  DebugInfo::DISubprogramAttr subprogram = debugInfo->getSubprogram(
      sourceName, linkageName, debugInfo->getFileOfLoc(range), line, line,
      flags, subroutine);
  // The scope is pushed just long enough for getScopedLoc to attach it to the range. Push and pop
  // must stay paired, or locations made later would land in this function's scope.
  debugInfo->pushScope(subprogram);
  fn->setLoc(debugInfo->getScopedLoc(range));
  debugInfo->popScope();
}
