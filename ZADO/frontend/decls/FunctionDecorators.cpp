//===- FunctionDecorators.cpp - Decorators of function declarations -------===//
//
// The decorators above a `def` are applied while its signature resolves:
// each recognised one checks its arguments and records its effect on the
// function op or on the signature. Symbol names given to exports and
// external functions end up in object files and linker inputs, so a name
// with a NUL in it, which would silently cut the symbol short, is refused.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/signatures/Signatures.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/frontend/parse/AST.h"
#include "ZADO/frontend/conformance/ConformanceLists.h"
#include "ZADO/frontend/closures/Closures.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/UValue.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/frontend/statements/StatementParser.h"
#include "ZADO/frontend/types/TypeClassification.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "llvm/ADT/StringExtras.h"

using namespace V;
using namespace V::ZADO;

namespace {
/// A decorator taken apart: its name and, when written as a call, the call.
struct DecoratorShape {
  // Kept without the '@', which the messages put back. A StringRef does not own its text, so the
  // shape must not outlive the decorator's syntax tree.
  llvm::StringRef name;
  // Null for a bare `@name`. `@name()` has a call with an empty argument list, and that difference
  // is what rejectArguments tests.
  const CallExpr *call = nullptr;
  // Used for errors about the decorator as a whole; errors about one argument use that argument's
  // own location.
  llvm::SMLoc loc;

  // Gives an empty list for both `@name` and `@name()`, so a handler reading its arguments here
  // treats the two spellings alike.
  llvm::ArrayRef<CallArgument> getArguments() const {
    return call ? call->arguments : llvm::ArrayRef<CallArgument>();
  }
};

// Applies a single decorator. A new handler is built for each one, so whatever has to last from
// one decorator to the next is kept in the context or on the op, not here.
class FnDecoratorHandler {
public:
  // The cast asserts that the context's op is a function. The context is held by reference and
  // must outlive the handler.
  explicit FnDecoratorHandler(FunctionDecoratorContext &context)
      : context(context), session(*context.session),
        op(llvm::cast<LIT::FnOp>(context.op)) {}

  // True means the name was recognised and handled, even if its handler reported an error. False
  // covers an unknown name, a callee that is not a plain name, and `@export` on a parametric
  // function.
  bool dispatch(const Decorator &decorator);

private:
  /// Runs \p action unless the decorator was written with arguments, which
  /// are reported with a fix-it that removes them.
  void rejectArguments(const DecoratorShape &shape,
                       llvm::function_ref<void()> action);
  /// `@export` (\p isExport) and `@__name`.
  void applyExport(const DecoratorShape &shape, bool isExport);
  void applyLLVMMetadata(const DecoratorShape &shape);
  /// `@__copy_capture` and, with \p move, `@__move_capture`.
  void applyCapture(const DecoratorShape &shape, bool move);
  void applyLLVMArgMetadata(const DecoratorShape &shape);
  /// Key and value of each argument, in a flat list: the key a comptime
  /// member's value or the name written, the value a compile-time value or
  /// a unit flag.
  mlir::ArrayAttr parseLLVMMetadataOperands(
      llvm::ArrayRef<CallArgument> arguments);
  void applyExtern(const DecoratorShape &shape);
  void applyImplicit(const DecoratorShape &shape);
  void applyAlwaysInline(const DecoratorShape &shape);
  /// False after reporting a name that cannot be a symbol.
  bool checkSymbolName(llvm::StringRef text, llvm::SMLoc loc);

  // Collects what cannot go on the op yet: metadata pairs, per-argument metadata and changes to
  // the signature still being resolved.
  FunctionDecoratorContext &context;
  ParserSession &session;
  // An MLIR op class is a thin handle to the operation, so setters called through this copy change
  // the function itself.
  LIT::FnOp op;
};
} // namespace

void FnDecoratorHandler::rejectArguments(const DecoratorShape &shape,
                                         llvm::function_ref<void()> action) {
  // The test is on the call, not on the argument count, so `@no_inline()` is refused too and its
  // action does not run.
  if (!shape.call) {
    action();
    return;
  }
  // The removal spans from the opening to the closing parenthesis, so applying the fix-it leaves
  // the bare `@name`.
  session
      .emitError(shape.loc, "'@" + shape.name + "' cannot have arguments")
      .addFixIt(FixIt::createRemoval(
          LocRange(shape.call->lParenLoc, shape.call->rParenLoc)));
}

bool FnDecoratorHandler::checkSymbolName(llvm::StringRef text,
                                         llvm::SMLoc loc) {
  // The text carries its length, so a NUL in the middle is found and what follows it is not lost:
  // the three characters 'a', NUL, 'b' are refused.
  if (!text.contains('\0'))
    return true;
  session.emitError(loc, "symbol names must not contain NUL characters");
  return false;
}

/// Gives \p node's function the linkage name \p name unless it has one;
/// true when it already has another, which is reported at \p loc.
static bool recordLinkageName(llvm::SMLoc loc, DeclNode *node,
                              LinkageNameAttr name) {
  // A node without an op, or whose op is not a function, has nothing to record and counts as no
  // conflict.
  auto fn = llvm::dyn_cast_or_null<LIT::FnOp>(node->getOp());
  if (!fn)
    return false;
  if (!fn.getLinkageNameAttr()) {
    fn.setLinkageNameAttr(name);
    return false;
  }
  // MLIR attributes are uniqued, so this equality compares the whole name. Repeating the same
  // linkage name is accepted; a different one is a conflict and the first stays.
  if (fn.getLinkageNameAttr() == name)
    return false;
  node->getSession().emitError(loc, "function has conflicting linkage name "
                                    "from a previous @__name or @export "
                                    "decorator");
  return true;
}

/// The `!zado.string` a compile-time value holds: the value itself, or the
/// text a string literal's type carries; null for anything else.
static mlir::TypedAttr getCompileTimeString(const UValue &value) {
  // Values of other kinds are not held as an attribute here and so have no compile-time text.
  if (!value.is(UValue::Param))
    return {};
  mlir::TypedAttr attr = value.getAttr();
  if (!attr)
    return {};
  // Sugar is stripped for the type test only, so a string reached through an alias is recognised;
  // the attribute returned is the unstripped one.
  mlir::Type type = stripSugarFromParamType(attr.getType(),
                                            /*aliasesOnly=*/false);
  if (llvm::isa<StringType>(type))
    return attr;
  // A literal's type is recognised by its shape: a struct type with exactly one parameter, itself
  // a string, and that parameter is the text. A struct with two parameters, or with one of another
  // type, yields null.
  if (auto structType = llvm::dyn_cast<LIT::StructType>(type))
    if (structType.getParams().size() == 1 &&
        llvm::isa<StringType>(structType.getParams().front().getType()))
      return structType.getParams().front();
  return {};
}

// Works in two stages: the loop gathers the name and the ABI without changing the op, so a bad
// argument leaves the function as it was, and the rest checks the name and records it.
// `@export("foo", ABI="C")` leaves the loop with linkageText "foo" and cABI true.
void FnDecoratorHandler::applyExport(const DecoratorShape &shape,
                                     bool isExport) {
  llvm::StringRef decoratorName = isExport ? "@export" : "@__name";
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  // A bare `@export` is allowed because finishFnDecorators falls back to the function's own name;
  // `@__name` has no such default.
  if (!isExport && arguments.empty()) {
    session.emitError(shape.loc, "@__name must have at least 1 argument");
    return;
  }
  // A name and an ABI keyword together make up the two.
  if (arguments.size() > 2) {
    session.emitError(shape.loc,
                      decoratorName + " requires at most 2 arguments");
    return;
  }
  auto requiresName = [&](llvm::SMLoc loc) {
    session.emitError(loc, decoratorName + " requires a string specifying "
                                           "the name of the exported symbol");
  };
  mlir::TypedAttr linkageText;
  bool cABI = false;
  for (const CallArgument &argument : arguments) {
    std::optional<std::string> text = getStringLiteralText(argument.expr);
    // A string literal passed by keyword can be nothing but the ABI: `@export(name="f")` is
    // reported as lacking a name, since the name has to be positional.
    if (text && argument.name) {
      if (argument.name.getValue() != "ABI") {
        requiresName(argument.loc);
        return;
      }
      // The comparison is exact, so "c" is refused as well.
      if (*text != "C") {
        session.emitError(argument.loc,
                          "only \"C\" ABI is supported at the moment");
        return;
      }
      session.emitWarning(argument.loc, "ABI=\"C\" is deprecated; use "
                                        "abi(\"C\") instead");
      cABI = true;
      continue;
    }
    // The second literal of `@export("a", "b")` ends here, as linkageText is already set by the
    // first.
    if (text && linkageText) {
      session.emitError(argument.loc,
                        decoratorName + " must have at most 1 name argument");
      return;
    }
    if (text) {
      if (!checkSymbolName(*text, argument.loc))
        return;
      linkageText = mlir::StringAttr::get(*text, StringType::get(op.getContext()));
      continue;
    }
    // What is left is not a string literal. `@export` stops here, while `@__name` goes on to
    // evaluate a positional expression at compile time.
    if (isExport || argument.name) {
      requiresName(argument.loc);
      return;
    }
    // A linkage name may be any compile-time string.
    ExprEmitter emitter =
        ExprEmitter::withoutBuilder(context.fn->getParent(), ExprContextKind::InDecorator);
    UValue value = emitter.resolveToType(
        emitter.emitExpr(argument.expr, ExprContextKind::InDecorator),
        argument.expr, ExprContextKind::InDecorator);
    if (!value) {
      session.emitError(argument.loc, "@__name requires a string specifying "
                                      "the linkage name of the symbol");
      return;
    }
    // The expression may evaluate and still not be a string, such as an integer; the result is
    // then null and is reported below.
    linkageText = getCompileTimeString(value);
    if (!linkageText) {
      session.emitError(argument.loc, "failure to create linkage name");
      return;
    }
    if (auto plain = llvm::dyn_cast<mlir::StringAttr>(linkageText))
      if (!checkSymbolName(plain.getValue(), argument.loc))
        return;
  }

  // Starts as the function's own name and is replaced only by a linkage name whose text is already
  // known. A string that is still symbolic leaves the declared name in place for the checks below.
  llvm::StringRef fnName = context.name.getValue();
  llvm::StringRef name = fnName;
  if (auto plain = llvm::dyn_cast_or_null<mlir::StringAttr>(linkageText))
    name = plain.getValue();
  // The two checks tie the symbol and the function together in both directions: `foo` cannot take
  // the symbol "main", and `main` cannot take any other.
  if (name == "main" && fnName != "main") {
    session.emitError(shape.loc, "only 'main' can be exported as 'main'");
    return;
  }
  // Returns even when the names agree, with no linkage name or export kind recorded on the user's
  // `main`: exportMain builds a separate exported entry function under that symbol.
  if (fnName == "main") {
    if (name != "main")
      session.emitError(shape.loc, "'main' can only be exported as 'main'");
    return;
  }
  // Without a name argument nothing is recorded here. An `@export` name is passed with mangling
  // off and an `@__name` one with mangling on. True means a conflict that has already been
  // reported, so the export is dropped.
  if (linkageText &&
      recordLinkageName(shape.loc, context.fn,
                        LinkageNameAttr::getFromValue(linkageText,
                                                      /*mangle=*/!isExport)))
    return;
  // `@__name` only names the function; making it visible is the job of `@export`.
  if (!isExport)
    return;
  // finishFnDecorators looks at this kind to decide whether a missing linkage name must be filled
  // in.
  op.setExportKind(ExportKind::exported);
  DeclResolver &resolver = session.getDeclResolver();
  SignatureSyntax &syntax = *context.signature->syntax;
  if (cABI) {
    // Added with |= so that effects already written on the signature are kept, among them the
    // Throws flag tested below.
    syntax.effects |= FuncTypeFlags::CABI;
    // A letter or underscore, then letters, digits or underscores: "_x1" passes, "1x" and "a-b" do
    // not. The empty test has to come first because front() may not be called on an empty string.
    bool identifier = !name.empty() &&
                      (llvm::isAlpha(name.front()) || name.front() == '_') &&
                      llvm::all_of(name, [](char c) {
                        return llvm::isAlnum(c) || c == '_';
                      });
    if (!identifier) {
      session.emitError(shape.loc, name + " is not a valid C identifier");
      return;
    }
    // The deprecated ABI="C" argument adds the C convention after the signature was written, so
    // the clash with 'raises' is tested here.
    if (bitEnumContainsAny(syntax.effects, FuncTypeFlags::Throws)) {
      session.emitError(shape.loc,
                        "'abi(\"C\")' function may not be marked 'raises'; "
                        "remove 'raises' or use 'abi(\"Zelk\")'");
      return;
    }
  } else if (!syntax.hasAbi) {
    // Only a warning, so the export is still recorded below.
    session.emitWarning(shape.loc, "@export requires an explicit 'abi()' "
                                   "effect on the function");
  }
  // Records the symbol rather than the declared name when the two differ, since it is symbols that
  // must not collide.
  resolver.recordExport(name, shape.loc);
}

// A bad argument is reported and skipped while the others are still read. The arguments `a, b=3`
// give four entries: key a, unit, key b, the value 3.
mlir::ArrayAttr FnDecoratorHandler::parseLLVMMetadataOperands(
    llvm::ArrayRef<CallArgument> arguments) {
  mlir::MLIRContext *mlirContext = op.getContext();
  DeclResolver &resolver = session.getDeclResolver();
  // Key and value are pushed together at the end of an iteration, so the length stays even and an
  // entry's position tells whether it is a key or a value.
  llvm::SmallVector<mlir::Attribute> entries;
  for (const CallArgument &argument : arguments) {
    mlir::StringAttr keyName = argument.name;
    const ASTNode *valueExpr = nullptr;
    // A keyword argument carries a value; the other accepted form is a bare name, which becomes a
    // flag.
    if (argument.passKind == PassKind::Keyword) {
      if (!keyName) {
        session.emitError(argument.loc, "LLVM metadata requires a name");
        continue;
      }
      valueExpr = argument.expr;
    } else {
      // The flag form must be a plain positional name: a literal, a longer expression or an
      // unpacked argument is refused.
      const auto *ref = llvm::dyn_cast_or_null<DeclRefExpr>(argument.expr);
      if (!ref || argument.name ||
          argument.passKind != PassKind::Positional) {
        session.emitError(argument.loc, "Expected LLVM metadata name");
        continue;
      }
      keyName = mlir::StringAttr::get(mlirContext, ref->name);
    }

    // The key is the value of a comptime member of that name in a scope
    // around the function, else the name itself.
    mlir::Attribute key = keyName;
    // Walks outwards from the function's parent, so members of the function itself are not
    // candidates. With a comptime member `tag` equal to "foo" in an enclosing scope, the argument
    // `tag=1` gets the key "foo".
    for (DeclNode *scope = context.fn->getParent(); scope;
         scope = scope->getParent()) {
      llvm::ArrayRef<DeclNode *> found = scope->lookupMember(keyName);
      if (!found.empty()) {
        DeclNode *decl = found.back();
        // An import has to be resolved before the second lookup below can find the declaration it
        // stands for. If that fails the error is reported and the key stays the name as written.
        if (isOpNamed(decl->getOp(), "lit.unresolved_import") &&
            !resolver.resolveDecl(decl, DeclNode::Complete,
                                  context.fn->getLoc())) {
          session.emitError(context.fn->getLoc(),
                            "cannot resolve comptime value '" +
                                keyName.getValue() +
                                "' used in '@__llvm_metadata'");
          break;
        }
        // An import stands for what it bound.
        llvm::ArrayRef<DeclNode *> bound = scope->lookupMember(keyName);
        // The scope is asked again because resolving an import can change what the name is bound
        // to; the first declaration found is kept if the second lookup comes back empty.
        decl = bound.empty() ? decl : bound.back();
        auto alias = llvm::dyn_cast_or_null<LIT::AliasDeclOp>(decl->getOp());
        // Resolution comes before the value is read, since an unresolved alias may not have one
        // yet. If it fails or gives no value, the key stays the written name.
        if (alias &&
            resolver.resolveDecl(decl, DeclNode::Complete,
                                 context.fn->getLoc()) &&
            alias.getValueAttr()) {
          mlir::TypedAttr text =
              getCompileTimeString(UValue::param(alias.getValueAttr()));
          // Text is taken out of a string literal so that the key is a plain string; a value of
          // any other type is used as it is.
          key = text ? text : alias.getValueAttr();
        } else if (!alias) {
          session.emitError(context.fn->getLoc(),
                            "name '" + keyName.getValue() +
                                "' cannot be used in '@__llvm_metadata'");
        }
        // The innermost scope that has the name decides, whatever came of it, so an outer member
        // of the same name is shadowed.
        break;
      }
      // The file's module is still searched, but nothing beyond it is.
      if (scope->getContext() == DeclContext::FileModule)
        break;
    }

    // Stands for a flag, a key written without a value, and is replaced when there is one.
    mlir::Attribute value = mlir::UnitAttr::get(mlirContext);
    if (valueExpr) {
      ExprEmitter emitter =
          ExprEmitter::withoutBuilder(context.fn->getParent(), ExprContextKind::InDecorator);
      UValue emitted = emitter.resolveToType(
          emitter.emitExpr(valueExpr, ExprContextKind::InDecorator), valueExpr,
          ExprContextKind::InDecorator);
      mlir::TypedAttr attr = getCompileTimeString(emitted);
      // A literal is given as the value it becomes at run time (3 as an
      // Int): a literal's own value lives in its type, and the lowering
      // finds no number in it.
      mlir::Type target;
      // Strings were already unwrapped above; the target is looked up for the remaining values
      // that have a type, and stays null otherwise.
      if (!attr && emitted.getTypeInfo())
        target = getNonMaterializableTarget(emitted.getTypeInfo(), session);
      if (!attr)
        attr = emitter.probeConversion(emitted, valueExpr,
                                       ExprContextKind::InDecorator, target);
      // Keys and values come in pairs: a key whose value failed (and was
      // reported) is left out.
      if (!attr)
        continue;
      value = attr;
    }
    // The lowering reads a key of an accelerator's namespace through its
    // dialect, and a key that is not a name yet may become one.
    if (auto name = llvm::dyn_cast<mlir::StringAttr>(key))
      loadAcceleratorDialectsFor(*mlirContext, name.getValue());
    else
      loadAcceleratorDialects(*mlirContext);
    entries.push_back(key);
    entries.push_back(value);
  }
  // Empty when every argument was refused.
  return mlir::ArrayAttr::get(mlirContext, entries);
}

void FnDecoratorHandler::applyCapture(const DecoratorShape &shape,
                                      bool move) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  // Copied into a string of its own because a Twine refers to temporaries that are gone after this
  // statement, and the text is needed in several messages below.
  std::string decorator = ("'@" + shape.name + "'").str();
  if (arguments.empty()) {
    session.emitError(shape.loc, decorator + " must have arguments");
    return;
  }
  ClosureBuilder &closures = session.getClosureBuilder();
  for (const CallArgument &argument : arguments) {
    const auto *ref = llvm::dyn_cast_or_null<DeclRefExpr>(argument.expr);
    if (!ref || argument.name) {
      session.emitError(argument.loc, decorator + " expected a declaration");
      continue;
    }
    // The search starts in the scope around the function, so its own arguments cannot be picked,
    // and goes on through the outer scopes.
    LookupResult found = session.lookupNameInScope(
        ref->name, argument.loc, context.fn->getParent(),
        /*walkOuterScopes=*/true, /*resolveAllFound=*/false);
    if (found.kind == LookupResult::NotFound) {
      session.emitError(argument.loc,
                        "cannot capture unknown value '" + ref->name + "'");
      continue;
    }
    // A lookup that failed in a way other than not finding the name is passed over with no further
    // message.
    if (!found.found() || found.decls.empty())
      continue;
    // A capture takes one value, and a set of overloads does not say which.
    if (found.decls.size() > 1) {
      session.emitError(argument.loc,
                        "cannot capture overloaded value '" + ref->name + "'");
      continue;
    }
    // Depends on the function and not on the argument, so it ends the whole decorator instead of
    // repeating the error for each name.
    if (!op->getParentOfType<LIT::FnOp>()) {
      session.emitError(shape.loc,
                        decorator + " decorator only applies to nested "
                                    "functions");
      return;
    }
    // The value is taken where the nested function is declared, and the
    // body sees it under the captured name.
    mlir::OpBuilder builder(op);
    ExprEmitter emitter(context.fn->getParent(), builder);
    DeclNode *captured = closures.resolveCapture(
        context.fn, argument.loc,
        mlir::StringAttr::get(session.getContext(), ref->name),
        move ? CaptureConvention::Move : CaptureConvention::Var, emitter,
        context.signatureScope);
    if (!captured)
      return;
    // The type check below concerns copies; a moved value is done at this point.
    if (move)
      continue;
    // A capture without an SSA value gives a null type, which skips the check below.
    mlir::Type type = captured->getSSAValue()
                          ? captured->getSSAValue().getType()
                          : mlir::Type();
    // A value held by reference is judged by the type it refers to, not by the reference.
    if (auto refType = llvm::dyn_cast_or_null<LIT::RefType>(type))
      type = refType.getElementType();
    if (type && getRegisterPassableKind(type, argument.loc, session) != 2)
      session.emitError(argument.loc,
                        "TODO: @__copy_capture only works as intended with "
                        "trivial register-passable types");
  }
}

void FnDecoratorHandler::applyLLVMMetadata(const DecoratorShape &shape) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  if (arguments.empty()) {
    session.emitError(shape.loc, "'@__llvm_metadata' requires operands");
    return;
  }
  // Appends, so several `@__llvm_metadata` decorators add up. Each contributes whole pairs, which
  // keeps keys and values aligned in the joined list.
  llvm::append_range(context.metadata,
                     parseLLVMMetadataOperands(arguments).getValue());
}

void FnDecoratorHandler::applyLLVMArgMetadata(const DecoratorShape &shape) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  if (arguments.empty()) {
    session.emitError(shape.loc, "'@__llvm_arg_metadata' requires operands");
    return;
  }
  // The first argument selects which function argument is annotated and the rest is the metadata,
  // as in `@__llvm_arg_metadata(x, flag, size=8)`.
  const auto *ref = llvm::dyn_cast_or_null<DeclRefExpr>(arguments[0].expr);
  if (!ref || arguments[0].passKind != PassKind::Positional ||
      arguments[0].name) {
    session.emitError(arguments[0].loc, "First argument of "
                                        "'@__llvm_arg_metadata' must be an "
                                        "argument name");
    return;
  }
  // With an argument name and no metadata there is nothing to store.
  if (arguments.size() == 1)
    return;
  llvm::ArrayRef<ParamSyntax> written = context.signature->syntax->args;
  // The signature's list can hold more entries than were written; cutting it to the written ones
  // keeps a name from matching any other entry, and fixes the length of the table below.
  written = written.take_front(context.signature->getNumWrittenArgs());
  const ParamSyntax *found = llvm::find_if(written, [&](const ParamSyntax &arg) {
    return arg.name && arg.name.getValue() == ref->name;
  });
  if (found == written.end()) {
    session.emitError(arguments[0].loc,
                      "Function decorated by '@__llvm_arg_metadata' has no "
                      "argument named '" +
                          ref->name + "'");
    return;
  }
  // The table is made on first use with one empty entry per written argument, so an index in it is
  // an argument position. Annotating the second of three arguments gives an empty, a filled and an
  // empty entry.
  if (context.argMetadata.empty())
    context.argMetadata.assign(written.size(),
                               mlir::ArrayAttr::get(op.getContext(), {}));
  // Assigns where `@__llvm_metadata` appends: a later decorator naming the same argument replaces
  // its entry.
  context.argMetadata[found - written.begin()] =
      parseLLVMMetadataOperands(arguments.drop_front());
}

void FnDecoratorHandler::applyExtern(const DecoratorShape &shape) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  if (arguments.size() != 1) {
    session.emitError(shape.loc, "'@extern' requires 1 argument");
    return;
  }
  // Unlike `@__name`, the name must be written as a literal; a computed string is refused.
  std::optional<std::string> text = getStringLiteralText(arguments[0].expr);
  if (!text || arguments[0].name) {
    session.emitError(arguments[0].loc,
                      "'@extern' requires a string literal argument");
    return;
  }
  // The decorator supplies one fixed symbol, whereas a parametric function can be specialised many
  // times.
  if (!context.signature->params->paramDecls.empty()) {
    session.emitError(shape.loc, "'@extern' cannot be applied to a function "
                                 "with parameters");
    return;
  }
  if (!checkSymbolName(*text, arguments[0].loc))
    return;
  // Mangling is off because the symbol has to match, letter for letter, one defined elsewhere.
  op.setLinkageNameAttr(LinkageNameAttr::getFromString(
      session.getContext(), *text, /*mangle=*/false));
  DeclNode *parent = context.fn->getParent();
  if (parent && (parent->getContext() == DeclContext::Struct ||
                 parent->getContext() == DeclContext::Trait)) {
    session.emitError(shape.loc, "'@extern' cannot be applied to a method");
    return;
  }
  if (!context.signature->syntax->hasAbi)
    session.emitError(shape.loc, "'@extern' requires an explicit 'abi()' "
                                 "effect on the function");
  // finishFnDecorators reads this once all decorators are applied, to forbid inlining.
  op.setExternal(true);
}

void FnDecoratorHandler::applyImplicit(const DecoratorShape &shape) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  if (arguments.size() >= 2) {
    session.emitError(shape.loc, "'@implicit' decorator takes 0 or 1 "
                                 "arguments, found " +
                                     llvm::Twine(arguments.size()));
    return;
  }
  // A bare `@implicit` and `@implicit(deprecated=False)` both end with this kind;
  // `deprecated=True` switches to the other.
  auto kind = LIT::ImplicitConversionKind::implicit;
  if (arguments.size() == 1) {
    // The value must be a literal, since the expression is not evaluated here.
    const auto *flag = llvm::dyn_cast<BoolLiteralExpr>(arguments[0].expr);
    if (!flag || !arguments[0].name ||
        arguments[0].name.getValue() != "deprecated") {
      session.emitError(shape.loc, "'@implicit' may only have a keyword "
                                   "argument 'deprecated' with literal "
                                   "boolean value");
      return;
    }
    if (flag->value)
      kind = LIT::ImplicitConversionKind::deprecated;
  }
  if (context.signature->getSpecial().kind != 2) {
    session.emitError(shape.loc,
                      "'@implicit' may only be applied to '__init__' methods");
    return;
  }
  // The argument converted from is the first one; every later one must be
  // optional. A constructor with no written argument has none to convert.
  llvm::ArrayRef<ParamSyntax> args = context.signature->syntax->args;
  args = args.take_front(context.signature->getNumWrittenArgs());
  // Also guards drop_front() and front() below, neither of which may be called on an empty list.
  bool accepted = !args.empty();
  if (accepted) {
    // A variadic argument counts as optional because it can bind nothing: `x, y=1, *rest` is
    // accepted, `x, y` is not.
    for (const ParamSyntax &arg : args.drop_front())
      accepted &= arg.initExpr || arg.vararg != VariadicKind::not_vararg;
    // The value being converted is passed by position, so a keyword-only first argument is
    // refused.
    KwArgHandling first = args.front().kwArgHandling;
    accepted &= first == KwArgHandling::PositionalOnly ||
                first == KwArgHandling::PositionalOrKeyword;
  }
  if (!accepted) {
    session.emitError(context.fn->getLoc(), "'@implicit' initializers must "
                                            "accept a single positional "
                                            "argument value");
    return;
  }
  // Set last, so a constructor that failed one of the checks is not marked as a conversion.
  op.setImplicitConversion(kind);
}

void FnDecoratorHandler::applyAlwaysInline(const DecoratorShape &shape) {
  llvm::ArrayRef<CallArgument> arguments = shape.getArguments();
  if (arguments.size() > 1) {
    session.emitError(shape.loc, "'@always_inline' decorator takes 0 or 1 "
                                 "arguments, found " +
                                     llvm::Twine(arguments.size()));
    return;
  }
  InlineLevel level = InlineLevel::always_inline;
  if (arguments.size() == 1) {
    std::optional<std::string> text = getStringLiteralText(arguments[0].expr);
    // The match is exact and case matters; any other text, or an operand that is not a string
    // literal, is refused without touching the op.
    if (text && *text == "nodebug") {
      level = InlineLevel::always_inline_no_debug;
    } else if (text && *text == "builtin") {
      level = InlineLevel::always_inline_builtin;
    } else {
      session.emitError(arguments[0].loc, "'@always_inline' operand must be "
                                          "\"nodebug\" or \"builtin\"");
      return;
    }
  }
  // `@no_inline` writes the same property, so when both are present the one applied last holds.
  op.setInlineLevel(level);
}

bool FnDecoratorHandler::dispatch(const Decorator &decorator) {
  // The name and location are filled in only once the callee proves to be a plain name, so the
  // early returns below must not use them.
  DecoratorShape shape;
  const ASTNode *callee = decorator.expr;
  if (const auto *call = llvm::dyn_cast<CallExpr>(callee)) {
    shape.call = call;
    callee = call->callee;
  }
  const auto *ref = llvm::dyn_cast<DeclRefExpr>(callee);
  // A call with some other callee returns false without a message, leaving the decision to the
  // caller. A bare expression that is not a name is reported and marks the function invalid.
  if (!ref) {
    if (shape.call)
      return false;
    session.emitError(decorator.expr->getLoc(),
                      "invalid expression in decorator");
    context.fn->markInvalid();
    return false;
  }
  shape.name = ref->name;
  shape.loc = decorator.expr->getStartLoc();
  if (shape.name == "export") {
    // Tested before the arguments are looked at. It needs the signature's parameter list to be
    // filled in already, and returns false although the name is known.
    if (!context.signature->params->paramDecls.empty()) {
      session.emitError(shape.loc,
                        "@export can not be applied on parametric functions");
      context.fn->markInvalid();
      return false;
    }
    applyExport(shape, /*isExport=*/true);
  } else if (shape.name == "__name") {
    applyExport(shape, /*isExport=*/false);
  } else if (shape.name == "__copy_capture" ||
             shape.name == "__move_capture") {
    applyCapture(shape, /*move=*/shape.name == "__move_capture");
  } else if (shape.name == "__llvm_metadata") {
    applyLLVMMetadata(shape);
  } else if (shape.name == "__llvm_arg_metadata") {
    applyLLVMArgMetadata(shape);
  } else if (shape.name == "extern") {
    applyExtern(shape);
  } else if (shape.name == "implicit") {
    applyImplicit(shape);
  } else if (shape.name == "no_inline") {
    // The lambda is used through a non-owning function_ref; that works because rejectArguments
    // calls it before returning and does not keep it.
    rejectArguments(shape, [&] { op.setInlineLevel(InlineLevel::no_inline); });
  } else if (shape.name == "parameter") {
    rejectArguments(shape, [&] {
      context.signature->syntax->effects |= FuncTypeFlags::Capturing;
    });
  } else if (shape.name == "staticmethod") {
    DeclNode *parent = context.fn->getParent();
    // A function without a parent counts as having no context and so fails the test below.
    DeclContext kind = parent ? parent->getContext() : DeclContext::None;
    if (kind != DeclContext::Struct && kind != DeclContext::Trait &&
        kind != DeclContext::Extension)
      session.emitError(shape.loc,
                        "only methods on structs may be declared static");
    // The empty action leaves just the report about arguments, as the flag is set separately
    // below.
    rejectArguments(shape, [] {});
    op.setIsStatic(true);
  } else if (shape.name == "always_inline") {
    applyAlwaysInline(shape);
  } else if (shape.name == "__unsafe_disable_nested_origin_exclusivity") {
    rejectArguments(shape, [&] {
      context.signature->nestedOriginCheckingDisabled = true;
    });
  } else {
    // An unknown name is not an error here; the caller learns of it through the result.
    return false;
  }
  return true;
}

// The handler lasts for this one call. Call it for each decorator with the same context, then call
// finishFnDecorators once.
bool V::ZADO::dispatchFnDecorator(FunctionDecoratorContext &context,
                                  const Decorator &decorator) {
  return FnDecoratorHandler(context).dispatch(decorator);
}

// Must run after the last decorator: its checks combine the effects of several, so `@extern` with
// `@always_inline` is caught whichever is written first, and the gathered metadata is complete.
void V::ZADO::finishFnDecorators(FunctionDecoratorContext &context) {
  auto op = llvm::cast<LIT::FnOp>(context.op);
  if (op.getExternal()) {
    InlineLevel level = op.getInlineLevel();
    // No inline level, or an explicit `@no_inline`, agrees with an external function, whose body
    // is not here to inline; other levels are reported.
    if (level != InlineLevel::none && level != InlineLevel::no_inline) {
      context.session->emitError(op.getLoc(),
                                 "extern functions cannot be inlined");
      return;
    }
    op.setInlineLevel(InlineLevel::no_inline);
  }
  // Gives a nameless `@export` its symbol: `foo` is exported as "foo", unmangled. Doing this any
  // earlier would make an `@__name` applied after `@export` look like a conflict.
  if (op.getExportKind() == ExportKind::exported && !op.getLinkageNameAttr())
    recordLinkageName(context.fn->getLoc(), context.fn,
                      LinkageNameAttr::getFromString(op.getContext(),
                                                     context.name.getValue(),
                                                     /*mangle=*/false));
  mlir::MLIRContext *mlirContext = op.getContext();
  // Left unset when no argument was annotated; otherwise the array has one entry per written
  // argument, in order.
  if (!context.argMetadata.empty())
    op.setLLVMArgMetadataArrayAttr(mlir::ArrayAttr::get(
        mlirContext, llvm::SmallVector<mlir::Attribute>(
                         context.argMetadata.begin(), context.argMetadata.end())));
  if (!context.metadata.empty())
    op.setLLVMMetadataArrayAttr(mlir::ArrayAttr::get(mlirContext, context.metadata));
}
