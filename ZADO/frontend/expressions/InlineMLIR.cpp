//===- InlineMLIR.cpp - MLIR types, attributes and operations in source ---===//
//
// Source reaches MLIR through five magic names: a member of `__mlir_type`
// or `__mlir_attr` is MLIR type or attribute syntax, a member of `__mlir_op`
// names an operation, and calling that operation builds it. Everything MLIR
// says while parsing, inferring or verifying is caught here and quoted in
// the front end's own errors; MLIR's messages are never printed directly.
//
//===----------------------------------------------------------------------===//

#include "ZADO/frontend/expressions/InlineMLIR.h"

#include "ZADO/dialects/lit/LITOps.h"
#include "ZADO/dialects/lit/LITTypeParams.h"
#include "ZADO/dialects/zado/ZADOOps.h"
#include "ZADO/dialects/zado/ZADOSugar.h"
#include "ZADO/frontend/calls/CallOperands.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/emit/ExprEmitter.h"
#include "ZADO/frontend/emit/ExprNodes.h"
#include "ZADO/frontend/emit/SemanticServices.h"
#include "ZADO/frontend/session/ParserSession.h"
#include "ZADO/support/ir/MLIRText.h"
#include "ZADO/interpreter/DialectRegistry.h"

#include "mlir/AsmParser/AsmParser.h"
#include "mlir/IR/Diagnostics.h"
#include "mlir/IR/Verifier.h"
#include "mlir/Interfaces/InferTypeOpInterface.h"
#include "llvm/ADT/DenseSet.h"
#include "llvm/ADT/ScopeExit.h"

using namespace V;
using namespace V::ZADO;

namespace {
/// Keeps the text of the last diagnostic MLIR emits while it lives, or of
/// every one when asked; nothing reaches the context's other handlers.
class CapturedDiagnostics {
public:
  // The handler captures `this`, so the object must stay where it was built for as long as it is
  // registered.
  explicit CapturedDiagnostics(mlir::MLIRContext *context)
      : handler(context, [this](mlir::Diagnostic &diagnostic) {
          texts.push_back(diagnostic.str());
          // Returning success marks the diagnostic as handled, which stops it from travelling on
          // to handlers registered earlier.
          return mlir::success();
        }) {}

  llvm::ArrayRef<std::string> getAll() const { return texts; }
  // Empty when nothing was captured. The reference points into `texts`, so callers that need the
  // message after this object is gone must copy it first.
  llvm::StringRef getLast() const {
    return texts.empty() ? llvm::StringRef() : llvm::StringRef(texts.back());
  }

private:
  // Declared before `handler` so that it is destroyed after it: the handler is unregistered while
  // the vector it writes to still exists.
  llvm::SmallVector<std::string, 1> texts;
  mlir::ScopedDiagnosticHandler handler;
};
} // namespace

//===----------------------------------------------------------------------===//
// Parsing MLIR syntax
//===----------------------------------------------------------------------===//

static mlir::Type stripParamSugar(mlir::Type type) {
  // A null type passes through unchanged, which is why the callers below test the result with
  // null-tolerant casts.
  return type ? stripSugarFromParamType(type, /*aliasesOnly=*/false) : type;
}

// True for both the plain and the deferred attribute type, seen through sugar; false for a null
// type. `emitMagicMemberAccess` tells the two apart, because only the deferred one draws a
// warning.
bool V::ZADO::isMagicMLIRAttrType(mlir::Type type) {
  return llvm::isa_and_nonnull<LIT::MagicMLIRAttrType,
                               LIT::MagicMLIRDeferredAttrType>(
      stripParamSugar(type));
}

bool V::ZADO::isMagicMLIROpType(mlir::Type type) {
  return llvm::isa_and_nonnull<LIT::MagicMLIROpType>(stripParamSugar(type));
}

bool V::ZADO::isMagicMLIRTypeType(mlir::Type type) {
  return llvm::isa_and_nonnull<LIT::MagicMLIRTypeType>(stripParamSugar(type));
}

// Returns null only after reporting an error at `node`, so a caller that gets null needs no
// message of its own. Each captured MLIR message becomes a separate note.
mlir::Type V::ZADO::parseMLIRType(llvm::StringRef text, const ASTNode *node,
                                  ParserSession &session) {
  mlir::Type type;
  llvm::SmallVector<std::string, 1> errors;
  // Text refused here never reaches MLIR's parser; the reason for the refusal takes the place of
  // the parser's messages in the notes below.
  if (std::optional<std::string> refused = checkMLIRTextForParser(text)) {
    errors.push_back(std::move(*refused));
  } else {
    CapturedDiagnostics captured(session.getContext());
    type = mlir::parseType(text, session.getContext());
    // Copied out because `captured` ends with this block, and the front end's error is raised only
    // once it is gone.
    errors.assign(captured.getAll().begin(), captured.getAll().end());
  }
  if (type)
    return type;
  ParserDiagnostic diagnostic =
      session.emitError(node->getLoc(), "invalid MLIR type: " + text);
  diagnostic << node->getSourceRange();
  for (const std::string &error : errors)
    diagnostic.attachNote(node->getLoc()) << "MLIR error: " << error;
  return {};
}

// Reports nothing itself. On failure it returns null and, if `error` is not null, stores the
// reason there; on success `error` is left untouched.
mlir::Attribute V::ZADO::tryParseMLIRAttribute(llvm::StringRef text,
                                               mlir::MLIRContext *context,
                                               std::string *error) {
  if (std::optional<std::string> refused = checkMLIRTextForParser(text)) {
    if (error)
      *error = std::move(*refused);
    return {};
  }
  // A compile-time request to compile for a target (`compile_assembly`,
  // `compile_offload_closure`) runs the accelerator's lowering inside
  // elaboration, on a worker, where its dialects can no longer load.
  if (text.contains("compile_"))
    loadAcceleratorDialects(*context);
  CapturedDiagnostics captured(context);
  mlir::Attribute attr = mlir::parseAttribute(text, context);
  // The text is copied into the caller's string because the captured one dies when this function
  // returns.
  if (!attr && error)
    *error = captured.getLast().str();
  return attr;
}

mlir::Attribute V::ZADO::parseMLIRAttributeOrReport(llvm::StringRef text,
                                                    llvm::SMLoc loc,
                                                    ParserSession &session) {
  std::string error;
  if (mlir::Attribute attr =
          tryParseMLIRAttribute(text, session.getContext(), &error))
    return attr;
  session.emitError(loc, "invalid MLIR attribute: " + error)
      .attachNote(loc)
      << "attempting to parse: '" << text << "'";
  return {};
}

// Result is null if the text does not parse, with an error emitted only when `report` is set. An
// attribute that parses but has no type of its own is wrapped in a `DeferredAttr`, so callers can
// treat the outcome as a typed value either way.
mlir::TypedAttr V::ZADO::parseMLIRAttribute(llvm::StringRef text,
                                            llvm::SMLoc loc,
                                            ParserSession &session,
                                            bool report) {
  mlir::Attribute attr =
      report ? parseMLIRAttributeOrReport(text, loc, session)
             : tryParseMLIRAttribute(text, session.getContext(), nullptr);
  if (!attr)
    return {};
  if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(attr))
    return typed;
  return llvm::dyn_cast_or_null<mlir::TypedAttr>(
      mlir::Attribute(DeferredAttr::get(attr.getContext(), attr)));
}

void V::ZADO::warnDeferredMLIRAttr(llvm::SMLoc loc, ParserSession &session) {
  session.emitWarning(
      loc, "trivially constructable attribute. Use `__mlir_attr` instead.");
}

// Nothing here checks that the operation exists; an unknown name is found later, when
// `emitMLIROperation` builds it. The attribute dictionary starts out empty, and entries such as
// `_type` and `_region` are read from it at the call.
mlir::TypedAttr V::ZADO::makeUnboundMLIROperation(llvm::StringRef name,
                                                  mlir::MLIRContext *context) {
  // The operation may be built in a pass, on a worker, where its dialect
  // can no longer load; `zado.compile_offload` compiles for an accelerator
  // after elaboration.
  if (name == ZADO::CompileOffloadOp::getOperationName())
    loadAcceleratorDialects(*context);
  else
    loadAcceleratorDialectsFor(*context, name);
  return LIT::UnboundMLIROperationAttr::get(
      context, mlir::StringAttr::get(context, name),
      mlir::DictionaryAttr::get(context));
}

// Has three outcomes: `nullopt` means the base is not a magic type and the caller should try
// something else, an empty `UValue` means the access was magic but gave no value, and otherwise
// the value has been emitted into `dest`. `baseType` must not be null, since the casts below do
// not allow it.
std::optional<UValue> V::ZADO::emitMagicMemberAccess(
    mlir::Type baseType, llvm::StringRef member, const ASTNode *node,
    LValue &dest, ExprEmitter &emitter) {
  ParserSession &session = emitter.getSession();
  mlir::Type magic = stripParamSugar(baseType);
  llvm::SMLoc loc = node->getLoc();
  mlir::TypedAttr value;
  if (llvm::isa<LIT::MagicMLIRAttrType>(magic)) {
    value = parseMLIRAttribute(member, loc, session, /*report=*/true);
  } else if (llvm::isa<LIT::MagicMLIRDeferredAttrType>(magic)) {
    // The deferred spelling is still accepted: after the warning it is parsed exactly like the
    // plain one.
    warnDeferredMLIRAttr(loc, session);
    value = parseMLIRAttribute(member, loc, session, /*report=*/true);
  } else if (llvm::isa<LIT::MagicMLIROpType>(magic)) {
    value = makeUnboundMLIROperation(member, session.getContext());
  } else if (llvm::isa<LIT::MagicMLIRTypeType>(magic)) {
    value = getTypeValueAttr(parseMLIRType(member, node, session));
  } else {
    return std::nullopt;
  }
  if (!value)
    return UValue();
  return emitter.emitIntoDest(UValue::param(value), node, dest);
}

//===----------------------------------------------------------------------===//
// Building operations
//===----------------------------------------------------------------------===//

namespace {
/// The pieces of one `__mlir_op` call while its operation state is built.
struct InlineOperationBuilder {
  // The builder only borrows the call and the emitter, so it must not outlive the
  // `emitMLIROperation` call that creates it.
  const CallExpr *call;
  LIT::UnboundMLIROperationAttr request;
  ExprEmitter &emitter;
  ParserSession &session;
  mlir::MLIRContext *context;
  mlir::Location loc;
  llvm::StringRef opName;

  InlineOperationBuilder(const CallExpr *call,
                         LIT::UnboundMLIROperationAttr request,
                         ExprEmitter &emitter)
      : call(call), request(request), emitter(emitter),
        session(emitter.getSession()), context(session.getContext()),
        loc(session.getLoc(call->getLoc())),
        opName(request.getName().getValue()) {}

  ParserDiagnostic error(const llvm::Twine &message) {
    return session.emitError(call->getLoc(), message);
  }
  /// The error that names the operation, with the callee highlighted.
  void reportNoInference() {
    error("unable to infer result type from MLIR operation ")
            .appendQuotedName(request.getName())
        << call->callee->getSourceRange();
  }

  // Emits the arguments in source order and returns them as SSA values; fails on the first one
  // that is not positional or yields no value.
  mlir::FailureOr<llvm::SmallVector<mlir::Value>> emitOperands();
  /// Reads `_type`; false after a report.
  bool readResultTypes(bool &given, bool &deferred,
                       llvm::SmallVectorImpl<mlir::Type> &types);
  /// Moves the body of the region declaration \p name into a new region.
  std::unique_ptr<mlir::Region> takeRegion(mlir::Attribute name);
  // Appends at most one type to `types`; false after a report. It reads operands, attributes and
  // regions from `state`, so these must be filled in first.
  bool inferResultTypes(mlir::OperationState &state,
                        llvm::SmallVectorImpl<mlir::Type> &types);
  /// The operation's value, folded when its operands are constants; the
  /// operation is erased when the fold replaces it.
  UValue foldResult(mlir::Operation *op);
};
} // namespace

mlir::FailureOr<llvm::SmallVector<mlir::Value>>
InlineOperationBuilder::emitOperands() {
  llvm::SmallVector<mlir::Value> operands;
  for (const CallArgument &argument : call->arguments) {
    if (argument.passKind != PassKind::Positional) {
      session.emitError(argument.loc,
                        "MLIR operators only support positional arguments");
      return mlir::failure();
    }
    mlir::Value value = emitter.emitExprIntoRegister(
        argument.expr, ExprContextKind::InMLIRMagic);
    if (!value)
      return mlir::failure();
    // MLIR compares types exactly, so the operand is rebound to its desugared type; an alias left
    // in place could make inference or verification see a different type.
    operands.push_back(emitter.rebindValue(
        value, getDesugaredType(value.getType()), argument.expr->getLoc()));
  }
  return operands;
}

bool InlineOperationBuilder::readResultTypes(
    bool &given, bool &deferred, llvm::SmallVectorImpl<mlir::Type> &types) {
  // Without `_type` both flags keep their initial false, and `given` staying false is what sends
  // the caller on to inference.
  mlir::Attribute value = request.getAttrs().get("_type");
  if (!value)
    return true;
  given = true;
  // A `None` value means the operation has no results: `given` is already true and `types` stays
  // empty, so inference is skipped.
  if (llvm::isa<NoneAttr>(value))
    return true;
  auto typed = llvm::dyn_cast<mlir::TypedAttr>(value);
  if (!typed) {
    error("unknown _type value");
    return false;
  }
  mlir::Type denoted = stripParamSugar(attrToType(typed));
  if (llvm::isa_and_nonnull<LIT::MagicMLIRDeferredTypeType>(denoted)) {
    // No type is appended here; the flag makes the caller build the placeholder operation
    // `zado.deferred`.
    deferred = true;
    return true;
  }
  // A `Tuple` of types asks for one result per element.
  mlir::Type valueType = stripParamSugar(typed.getType());
  if (isStructMetaType(valueType)) {
    mlir::Type tuple =
        session.lookupPreludeType("Tuple", emitter.getOwner(), call->getLoc());
    auto meta = llvm::dyn_cast<LIT::MetaType>(valueType);
    auto tupleMeta =
        llvm::dyn_cast_or_null<LIT::MetaType>(getMetaTypeOfType(tuple));
    // Only the struct symbols are compared, so a `Tuple` with any element types matches. Another
    // struct falls through and is treated as a single result type.
    if (meta && tupleMeta &&
        meta.getStructSymbol() == tupleMeta.getStructSymbol()) {
      llvm::ArrayRef<mlir::TypedAttr> params =
          getGeneratorOrStructInfo(denoted);
      // The first parameter of the tuple holds its element list. For a tuple of `index` and `i1`
      // the loop appends two types, and the call then has two results; with no parameters or no
      // list it appends none.
      auto list = params.empty()
                      ? ParamListAttr()
                      : llvm::dyn_cast<ParamListAttr>(stripSugarAttr(
                            params.front(), /*aliasesOnly=*/false));
      for (mlir::Attribute element :
           list ? list.getElements() : llvm::ArrayRef<mlir::TypedAttr>()) {
        mlir::Type type = getTypeFromTypeParamAttr(element);
        if (!type) {
          error("value in _type tuple is not a type");
          return false;
        }
        types.push_back(stripParamSugar(type));
      }
      return true;
    }
  }
  if (!LIT::isTypeParamAttr(typed)) {
    error("_type value is not a type");
    return false;
  }
  types.push_back(denoted);
  return true;
}

// Returns null after a report. A region body can be used once: its operation is erased here and
// the declaration's operation cleared, so a second reference to the same name fails the `unbound`
// test.
std::unique_ptr<mlir::Region>
InlineOperationBuilder::takeRegion(mlir::Attribute name) {
  auto text = llvm::dyn_cast<mlir::StringAttr>(name);
  if (!text) {
    error("MLIR operation region must be a region reference");
    return nullptr;
  }
  // Outer scopes are not searched, so the region must be declared in the same scope as the call.
  // More than one match is refused just like none.
  LookupResult lookup = session.lookupNameInScope(
      text.getValue(), call->getLoc(), emitter.getOwner(),
      /*walkOuterScopes=*/false, /*resolveAllFound=*/true);
  DeclNode *decl = lookup.found() && lookup.decls.size() == 1
                       ? lookup.decls.front()
                       : nullptr;
  auto unbound =
      decl ? llvm::dyn_cast_or_null<LIT::UnboundRegionOp>(decl->getOp())
           : LIT::UnboundRegionOp();
  if (!unbound) {
    error("MLIR operation region reference did not resolve to a region body");
    return nullptr;
  }
  auto region = std::make_unique<mlir::Region>();
  // The blocks are moved, not cloned, so this has to come before the erase, which would otherwise
  // destroy them with the operation.
  region->takeBody(unbound.getRegion());
  // The session must drop its record while the operation still exists; after the erase the handle
  // would dangle.
  session.forgetErasedOp(unbound);
  unbound.erase();
  // The name stays declared, but nothing refers to the erased operation.
  decl->setOp(nullptr);
  decl->setValue(mlir::BoolAttr::get(context, false));
  return region;
}

bool InlineOperationBuilder::inferResultTypes(
    mlir::OperationState &state, llvm::SmallVectorImpl<mlir::Type> &types) {
  std::optional<mlir::RegisteredOperationName> info =
      mlir::RegisteredOperationName::lookup(opName, context);
  // Traits and interfaces can be queried only on a registered operation, so for any other name the
  // source has to spell out `_type`.
  if (!info) {
    reportNoInference();
    return false;
  }
  // Success with `types` left empty: the operation is known to have no results, so it needs no
  // inference interface.
  if (info->hasTrait<mlir::OpTrait::ZeroResults>())
    return true;
  auto *inference = info->getInterface<mlir::InferTypeOpInterface>();
  if (!inference) {
    reportNoInference();
    return false;
  }

  // Properties are built by the operation's own hooks, so that inference
  // sees exactly what the created operation will hold.
  int size = info->getOpPropertyByteSize();
  // The byte size is rounded up to whole 64-bit words, which also gives the buffer 8-byte
  // alignment: 12 bytes give (12 + 7) / 8 = 2 words. For size 0 there is no storage and the
  // pointer is null.
  llvm::SmallVector<uint64_t, 8> storage((size + 7) / 8);
  mlir::OpaqueProperties properties(size ? storage.data() : nullptr);
  if (size)
    info->initOpProperties(properties, nullptr);
  // Runs on every return below, and before `storage` is released because it is declared later.
  // Properties may own memory, so freeing the buffer alone would leak it.
  llvm::scope_exit destroy([&] {
    if (size)
      info->destroyOpProperties(properties);
  });
  mlir::DictionaryAttr attrs = state.attributes.getDictionary(context);
  llvm::SmallVector<mlir::Type, 1> inferred;
  std::string conversionError;
  {
    // Both failures are only recorded inside this block and reported after it, since a diagnostic
    // sent through the context here would be captured instead of shown.
    CapturedDiagnostics captured(context);
    // With no properties or no attributes the conversion is skipped, and inference sees the
    // defaults set by `initOpProperties`.
    if (size && !attrs.empty() &&
        mlir::failed(info->setOpPropertiesFromAttribute(
            *info, properties, attrs, [&] {
              return mlir::emitError(loc)
                     << " failed properties conversion while building "
                     << opName << " with `" << attrs << "`: ";
            }))) {
      conversionError = captured.getLast().str();
      // The string doubles as the failure flag tested below, so it must not stay empty when MLIR
      // gave no message.
      if (conversionError.empty())
        conversionError = "properties conversion failed";
    } else if (mlir::failed(inference->inferReturnTypes(
                   context, loc, state.operands, attrs, properties,
                   state.regions, inferred))) {
      // A failed inference is recorded as a single null type, so the null check below handles it
      // together with an interface that returned null types.
      inferred.assign(1, mlir::Type());
    }
  }
  if (!conversionError.empty()) {
    ParserDiagnostic diagnostic =
        error("unable to infer result type from MLIR operation ");
    diagnostic.appendQuotedName(request.getName())
        << call->callee->getSourceRange();
    diagnostic.attachNote(call->getLoc()) << "MLIR error: " << conversionError;
    return false;
  }
  if (llvm::any_of(inferred, [](mlir::Type type) { return !type; })) {
    reportNoInference();
    return false;
  }
  // This limit applies to inference only. A call that gives a `Tuple` of types in `_type` never
  // gets here and may have several results.
  if (inferred.size() > 1) {
    error("cannot use operations with multiple inferred results (yet) ")
            .appendQuotedName(request.getName())
        << call->getSourceRange();
    return false;
  }
  types.append(inferred.begin(), inferred.end());
  return true;
}

// Requires an operation with exactly one result and takes it over: on return it has either been
// erased or provides the returned value, and the caller must not erase it again.
UValue InlineOperationBuilder::foldResult(mlir::Operation *op) {
  llvm::SmallVector<mlir::Attribute> constants;
  for (mlir::Value operand : op->getOperands()) {
    mlir::Attribute constant;
    mlir::Operation *def = operand.getDefiningOp();
    llvm::SmallVector<mlir::OpFoldResult, 1> folded;
    if (def && def->hasTrait<mlir::OpTrait::ConstantLike>() &&
        mlir::succeeded(def->fold({}, folded)) && folded.size() == 1)
      constant = llvm::dyn_cast_if_present<mlir::Attribute>(folded.front());
    // One entry is pushed per operand, null for those that are not constant, because fold hooks
    // look constants up by operand position.
    constants.push_back(constant);
  }
  mlir::Value result = op->getResult(0);
  llvm::SmallVector<mlir::OpFoldResult, 1> folded;
  UValue value;
  // A fold can give a constant or an existing value: `arith.addi` on constants 2 and 3 gives the
  // attribute 5, while x + 0 gives x itself. Success with an empty list means the operation was
  // updated in place, so there is no replacement and its own result is used.
  if (mlir::succeeded(op->fold(constants, folded)) && folded.size() == 1) {
    if (auto ssa = llvm::dyn_cast_if_present<mlir::Value>(folded.front()))
      value = UValue::ssa(UValue::OwnedRegister, ssa);
    else
      value = UValue::param(llvm::dyn_cast_if_present<mlir::TypedAttr>(
          llvm::dyn_cast_if_present<mlir::Attribute>(folded.front())));
  }
  if (!value)
    return UValue::ssa(UValue::OwnedRegister, result);
  if (!typesAreEquivalent(value.getTypeInfo(), result.getType())) {
    ParserDiagnostic diagnostic = error("");
    diagnostic.appendQuotedName(request.getName())
        << " operation folded to result type ";
    diagnostic.appendType(value.getTypeInfo())
        << " but we expected it to be ";
    diagnostic.appendType(result.getType()) << call->getSourceRange();
    // The erase comes after the message, which still reads the type of the operation's result.
    op->erase();
    return {};
  }
  op->erase();
  return value;
}

// An empty value means failure. The steps depend on their order: deferral decides the name the
// state is built with, inference reads the filled state, and attributes, properties and
// verification are checked on the created operation.
UValue V::ZADO::emitMLIROperation(const CallExpr *call,
                                  LIT::UnboundMLIROperationAttr request,
                                  LValue &dest, ExprEmitter &emitter) {
  if (!emitter.hasIRBuilder())
    return emitter.emitDynamicValueError(call);
  InlineOperationBuilder inline_(call, request, emitter);
  ParserSession &session = inline_.session;
  mlir::MLIRContext *context = inline_.context;

  mlir::FailureOr<llvm::SmallVector<mlir::Value>> operands =
      inline_.emitOperands();
  if (mlir::failed(operands))
    return {};

  bool givenResults = false, deferred = false;
  llvm::SmallVector<mlir::Type, 2> resultTypes;
  if (!inline_.readResultTypes(givenResults, deferred, resultTypes))
    return {};
  mlir::DictionaryAttr attrs = request.getAttrs();
  // One attribute whose type is still deferred is enough to defer the whole operation, as is a
  // deferred result type below.
  for (mlir::NamedAttribute entry : attrs)
    if (auto typed = llvm::dyn_cast<mlir::TypedAttr>(entry.getValue()))
      deferred |= llvm::isa<DeferredType>(stripParamSugar(typed.getType()));
  deferred |= llvm::any_of(resultTypes, [](mlir::Type type) {
    return llvm::isa<MLIRDeferredType>(stripParamSugar(type));
  });

  // The name is fixed when the state is constructed, so `deferred` must be settled by now. A
  // deferred call builds `zado.deferred`, which carries the requested name, attributes and
  // properties as its own attributes.
  mlir::OperationState state(inline_.loc, deferred ? llvm::StringRef(
                                                         "zado.deferred")
                                                   : inline_.opName);
  state.addOperands(*operands);
  llvm::SmallVector<mlir::NamedAttribute> deferredAttrs;
  mlir::Attribute properties;
  for (mlir::NamedAttribute entry : attrs) {
    llvm::StringRef name = entry.getName().getValue();
    if (name == "_type")
      continue;
    if (name == "_region") {
      std::unique_ptr<mlir::Region> region =
          inline_.takeRegion(entry.getValue());
      if (!region)
        return {};
      state.addRegion(std::move(region));
    } else if (name == "_properties") {
      properties = entry.getValue();
    } else if (deferred) {
      // Gathered into `opAttrs` below instead of being set directly, because they belong to the
      // requested operation and would fail the inherent-attribute check against `zado.deferred`.
      deferredAttrs.push_back(entry);
    } else {
      state.addAttribute(entry.getName(), entry.getValue());
    }
  }
  if (deferred) {
    state.addAttribute("opAttrs",
                       mlir::DictionaryAttr::get(context, deferredAttrs));
    state.addAttribute("opName", request.getName());
    if (properties)
      state.addAttribute("opProperties", properties);
    // Cleared so that the later step does not apply the requested operation's properties to the
    // placeholder.
    properties = {};
  }

  // Tests the flag, not whether `resultTypes` is empty, because an explicit `None` is a valid
  // request for no results.
  if (!givenResults && !inline_.inferResultTypes(state, resultTypes))
    return {};
  // Given and inferred types are checked alike, before anything is created, so a refusal here has
  // no operation to remove.
  for (mlir::Type type : resultTypes) {
    if (!isRegisterPassable(type, call->getLoc(), session)) {
      ParserDiagnostic diagnostic = inline_.error("");
      diagnostic.appendType(type)
          << " cannot be returned directly from __mlir_op as it is not a "
             "'RegisterPassable' types";
      return {};
    }
  }
  state.addTypes(resultTypes);

  mlir::OperationName name(state.name);
  // Must precede `create`: MLIR does not accept an operation of an unknown dialect unless the
  // context allows unregistered ones.
  if (!name.getDialect() && !context->allowsUnregisteredDialects()) {
    inline_.error("use of unregistered MLIR operation ")
            .appendQuotedName(request.getName())
        << call->getSourceRange();
    return {};
  }

  mlir::Operation *op = emitter.getBuilder().create(state);
  // A failed operation leaves nothing behind.
  llvm::scope_exit eraseOnFailure([&] {
    if (op)
      op->erase();
  });
  // For a deferred call these are the names known to `zado.deferred`; the attributes inside
  // `opAttrs` are not looked at here.
  llvm::SmallDenseSet<mlir::StringAttr> inherent;
  inherent.insert(name.getAttributeNames().begin(),
                  name.getAttributeNames().end());
  for (mlir::NamedAttribute entry : state.attributes) {
    if (!inherent.contains(entry.getName())) {
      ParserDiagnostic diagnostic = inline_.error("attribute ");
      diagnostic.appendQuotedName(entry.getName()) << " is not an inherent "
                                                      "attribute of ";
      diagnostic.appendQuotedName(name.getIdentifier());
      return {};
    }
  }
  if (properties) {
    CapturedDiagnostics captured(context);
    if (mlir::failed(op->setPropertiesFromAttribute(
            properties, [&] { return op->emitError(); }))) {
      ParserDiagnostic diagnostic = inline_.error("cannot set property");
      if (!captured.getLast().empty())
        diagnostic.attachNote(call->getLoc())
            << "MLIR error: " << captured.getLast();
      return {};
    }
  }
  // Terminators are verified too: one placed where it cannot stand is an
  // error here, not a broken function later.
  {
    CapturedDiagnostics captured(context);
    // The operation is already at the insertion point, so checks that depend on its parent or its
    // place in the block see the real surroundings.
    if (mlir::failed(mlir::verify(op))) {
      inline_.error("MLIR verification error: " + captured.getLast());
      return {};
    }
  }

  UValue value;
  switch (op->getNumResults()) {
  case 0:
    value = UValue::param(
        llvm::dyn_cast_or_null<mlir::TypedAttr>(session.getNoneAttr()));
    break;
  case 1:
    // Ownership passes to `foldResult`, which may erase the operation; leaving `op` set would make
    // the guard erase it a second time.
    value = inline_.foldResult(std::exchange(op, nullptr));
    if (!value)
      return {};
    break;
  default: {
    mlir::Type tuple = session.lookupPreludeType("Tuple", emitter.getOwner(),
                                                 call->getLoc());
    if (isTypeCheckErrorType(tuple))
      return {};
    // The guard is disarmed only once `Tuple` has been found, so a failed lookup still removes the
    // operation. From here on its results feed the constructor and it must stay.
    mlir::Operation *built = std::exchange(op, nullptr);
    // The elements are located at the call, like the operation.
    CallOperands tupleOperands(CallKind::TypeCall, call, std::move(dest));
    for (mlir::Value result : built->getResults())
      tupleOperands.addOperand({}, UValue::ssa(UValue::OwnedRegister, result),
                               call, PassKind::Positional);
    return emitConstructorCall(emitter, getStructSelfType(tuple, session),
                               tupleOperands);
  }
  }
  // Needed for the case without results, where `op` is still set: otherwise the guard would erase
  // the finished operation on return.
  op = nullptr;
  return emitter.emitIntoDest(value, call, dest);
}
