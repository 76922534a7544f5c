//===- CallOperands.cpp - The operands of a call the emitter builds -------===//

#include "ZADO/frontend/calls/CallOperands.h"

#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/frontend/decls/DeclResolver.h"
#include "ZADO/frontend/session/ParserSession.h"

#include "llvm/ADT/SmallPtrSet.h"
#include "llvm/ADT/SmallString.h"
#include "llvm/Support/raw_ostream.h"

using namespace V;
using namespace V::ZADO;

// Stores a call's emitted operands and tests them against an argument or parameter list by name,
// passing kind and position, without looking at a type. checkArgumentBinding first sorts the
// declared names, then checks the keyword operands against them, then walks the positional
// entries, and stops at the first mismatch. Its diagnostic comes from the caller's callback, which
// may supply an inactive one. The rest holds a diagnostic until it is reported or dropped, and
// keeps overload sets and collection literals as records to resolve later.
llvm::StringRef V::ZADO::getCallKindName(CallKind kind) {
  switch (kind) {
  case CallKind::ParamBindings:
    return "param_bindings";
  case CallKind::DirectCall:
    return "direct_call";
  case CallKind::IndirectCall:
    return "indirect_call";
  case CallKind::MethodCall:
    return "method_call";
  case CallKind::TypeCall:
    return "type_call";
  case CallKind::Operator:
    return "operator";
  case CallKind::ReversedOperator:
    return "reversed_operator";
  case CallKind::Subscript:
    return "subscript";
  case CallKind::Attribute:
    return "attribute";
  case CallKind::ImplicitConvert:
    return "implicit_convert";
  case CallKind::ImplicitCopy:
    return "implicit_copy";
  case CallKind::ImplicitMove:
    return "implicit_move";
  case CallKind::Destructor:
    return "destructor";
  case CallKind::TupleGetItem:
    return "tuple_get_item";
  case CallKind::MethodCallSynthetic:
    return "method_call_synthetic";
  }
  llvm_unreachable("unknown call kind");
}

void V::ZADO::printCallKind(llvm::raw_ostream &os, CallKind kind) {
  os << getCallKindName(kind);
}

//===----------------------------------------------------------------------===//
// CallOperands
//===----------------------------------------------------------------------===//

CallOperands::CallOperands(
    CallKind kind, const ASTNode *node, LValue &&dest,
    llvm::ArrayRef<std::pair<UValue, const ASTNode *>> values)
    : kind(kind), node(node), dest(std::move(dest)) {
  for (const auto &[value, valueNode] : values)
    addOperand({}, value, valueNode, PassKind::Positional);
}

// A destination is moved, never shared: a copy starts with none, keeping
// the context its diagnostics name.
CallOperands::CallOperands(const CallOperands &other)
    : kind(other.kind), node(other.node),
      dest(other.dest.getContext(), other.dest.getPatternMode()),
      operands(other.operands), hasSelfOperand(other.hasSelfOperand) {}

CallOperands &CallOperands::operator=(const CallOperands &other) {
  // Without this test a self-assignment would replace the object's own destination with the empty
  // one made below.
  if (this == &other)
    return *this;
  kind = other.kind;
  node = other.node;
  dest = LValue(other.dest.getContext(), other.dest.getPatternMode());
  operands = other.operands;
  hasSelfOperand = other.hasSelfOperand;
  return *this;
}

void CallOperands::addOperand(mlir::StringAttr keyword, const UValue &value,
                              const ASTNode *valueNode, PassKind passKind) {
  operands.push_back({value, valueNode, keyword, passKind});
}

// The receiver goes in front of the operands already added and moves their indices up by one, so
// indices taken earlier, such as those in extraKeywordOperands, no longer match. The flag lets
// checkArgumentBinding leave the receiver out of the counts it reports.
void CallOperands::insertSelfOperand(const UValue &value,
                                     const ASTNode *selfNode) {
  operands.insert(operands.begin(),
                  {value, selfNode, mlir::StringAttr(), PassKind::Positional});
  hasSelfOperand = true;
}

void CallOperands::print(llvm::raw_ostream &os) const {
  size_t keywords = llvm::count_if(
      operands, [](const CallOperand &operand) { return operand.keyword; });
  os << "CallOperands{ " << operands.size() - keywords << " pos args, "
     << keywords << " kw args";
  if (hasSelfOperand)
    os << " <HAS SELF OPERAND>";
  os << '\n';
  for (const CallOperand &operand : operands) {
    os << "  ";
    if (operand.keyword)
      os << operand.keyword.getValue() << ": ";
    operand.value.print(os);
    os << '\n';
  }
  os << '}';
}

//===----------------------------------------------------------------------===//
// Binding operands to an argument list
//===----------------------------------------------------------------------===//

namespace {
/// The one error of a binding check, with the note a `*` operand earns.
class BindingErrors {
public:
  // The operands are held by reference and function_ref does not own its callable, so this object
  // must not outlive the check that made it.
  BindingErrors(const CallOperands &operands,
                llvm::function_ref<ParserDiagnostic &()> emitError)
      : operands(operands), emitError(emitError) {}

  ParserDiagnostic &report() { return emitError(); }
  /// A diagnostic the caller made inactive is dropped unread, as its quoted
  /// types are: its text is not built.
  ParserDiagnostic &reportNamed(const llvm::Twine &message,
                                mlir::StringAttr name) {
    ParserDiagnostic &diagnostic = emitError();
    if (diagnostic.isActive())
      diagnostic << message << name.getValue();
    return diagnostic;
  }

  void addSplatNote(ParserDiagnostic &diagnostic) {
    // Only the first splat gets a note, even when the call has several; without a splat the
    // diagnostic is left as it is.
    for (const CallOperand &operand : operands.operands) {
      if (operand.passKind != PassKind::Star)
        continue;
      diagnostic.attachNote(operand.node->getLoc())
          << "'*' splat is only supported when the callee accepts a variadic "
             "pack argument at this position; to forward a runtime pack to a "
             "fixed-arity callee, route the call through a dispatcher whose "
             "argument is itself a variadic pack (e.g. `def shim[Ts: "
             "TypeList[Trait=AnyType, ...], //, callee: def(*args: *Ts) "
             "thin](...): callee(*pack)`)";
      return;
    }
  }

private:
  const CallOperands &operands;
  llvm::function_ref<ParserDiagnostic &()> emitError;
};
} // namespace

bool V::ZADO::checkArgumentBinding(
    const CallOperands &operands, PogListAttr pogs, bool isParameterBinding,
    llvm::SmallVectorImpl<size_t> &extraKeywordOperands,
    llvm::function_ref<ParserDiagnostic &()> emitError) {
  llvm::StringRef word = isParameterBinding ? "parameter" : "argument";
  BindingErrors errors(operands, emitError);
  llvm::ArrayRef<PogMetadataAttr> entries = pogs.getPogs();
  // Attributes are uniqued, so this compares pointers. The name must not be null, since a null one
  // would match a positional operand.
  auto hasKeywordOperand = [&](mlir::StringAttr name) {
    return llvm::any_of(operands.operands, [&](const CallOperand &operand) {
      return operand.keyword == name;
    });
  };

  // The names a keyword operand may use, and the inferred names in
  // declaration order.
  llvm::SmallPtrSet<mlir::Attribute, 8> inferredSet;
  llvm::SmallVector<mlir::StringAttr, 4> inferredOrder;
  llvm::SmallPtrSet<mlir::Attribute, 8> keywordNames;
  for (PogMetadataAttr entry : entries) {
    mlir::StringAttr name = entry.getName();
    PassingKind passing = entry.getPassingKind();
    if (!name || name.getValue().empty() || passing == PassingKind::implicit)
      continue;
    if (passing == PassingKind::inferred) {
      if (inferredSet.insert(name).second)
        inferredOrder.push_back(name);
      continue;
    }
    // The name of a variadic entry is not a keyword: writing args=1 for an entry *args gives an
    // unknown keyword, or an extra one when the list has a keyword variadic.
    if (entry.getVariadic() != VariadicKind::not_vararg)
      continue;
    switch (passing) {
    case PassingKind::pos:
      // This is rejected at once, even if a keyword variadic in the same list could have taken the
      // name.
      if (hasKeywordOperand(name)) {
        errors.reportNamed("positional-only " + word +
                               " passed as keyword operand: ",
                           name);
        return false;
      }
      break;
    case PassingKind::kw:
      // A parameter binding may leave a required keyword-only entry open; its name need not be
      // recorded then, as no operand uses it.
      if (entry.getDefaultValue() || hasKeywordOperand(name)) {
        keywordNames.insert(name);
      } else if (!isParameterBinding) {
        errors.reportNamed("missing required keyword-only argument: ", name);
        return false;
      }
      break;
    default:
      keywordNames.insert(name);
      break;
    }
  }

  // Keyword operands naming inferred parameters come first and in order.
  bool hasKwVariadic = llvm::any_of(entries, [](PogMetadataAttr entry) {
    return entry.getVariadic() == VariadicKind::kw_vararg;
  });
  size_t inferredCursor = 0;
  for (auto [index, operand] : llvm::enumerate(operands.operands)) {
    // The cursor only moves forward, and an operand that names neither the current inferred entry
    // nor a later one runs it to the end, a positional operand included. With inferred A and B,
    // the keywords A, B stop it at 0 and then 1, and both pass. With B, A it stops at 1 for B,
    // then runs to 2 for A, which is reported below as out of order.
    while (inferredCursor < inferredOrder.size() &&
           inferredOrder[inferredCursor] != operand.keyword)
      ++inferredCursor;
    if (inferredCursor < inferredOrder.size())
      continue;
    if (!operand.keyword)
      continue;
    if (inferredSet.contains(operand.keyword)) {
      errors.reportNamed("inferred parameter passed out of order: ",
                         operand.keyword);
      return false;
    }
    if (keywordNames.contains(operand.keyword))
      continue;
    if (hasKwVariadic) {
      extraKeywordOperands.push_back(index);
      continue;
    }
    errors.reportNamed("unknown keyword " + word + ": ", operand.keyword);
    return false;
  }

  // Positional entries take the positional operands in order.
  uint64_t first = pogs.getNumInferred();
  uint64_t count = pogs.getNumPositional();
  bool sawVariadic = false;
  size_t operandCursor = 0;
  // Takes the next operand without a keyword, skipping the named ones, and returns false when none
  // is left. A splat operand counts as one here.
  auto nextPositional = [&]() -> bool {
    while (operandCursor < operands.operands.size() &&
           operands.operands[operandCursor].keyword)
      ++operandCursor;
    if (operandCursor == operands.operands.size())
      return false;
    ++operandCursor;
    return true;
  };
  for (uint64_t j = first; j < first + count && j < entries.size(); ++j) {
    PogMetadataAttr entry = entries[j];
    VariadicKind variadic = entry.getVariadic();
    // A variadic entry may take no operands at all, so it neither fails nor moves the cursor, and
    // it turns off the upper limit checked after the loop.
    if (variadic == VariadicKind::pos_vararg ||
        variadic == VariadicKind::pack_vararg) {
      sawVariadic = true;
      continue;
    }
    mlir::StringAttr name = entry.getName();
    bool named = name && !name.getValue().empty();
    if (nextPositional()) {
      if (named && hasKeywordOperand(name)) {
        errors.reportNamed(word + " passed both as positional and keyword "
                                  "operand: ",
                           name);
        return false;
      }
      continue;
    }
    // With no positional operand left, an entry is still satisfied by its default or its keyword,
    // and a parameter binding may leave it unbound.
    if (isParameterBinding || entry.getDefaultValue() ||
        (named && hasKeywordOperand(name)))
      continue;
    // The number counts from the start of the list, inferred entries included: with one inferred
    // entry, a missing unnamed argument right after it is reported as (positional-only arg #1).
    if (!named)
      name = mlir::StringAttr::get(pogs.getContext(),
                                   "(positional-only arg #" +
                                       llvm::Twine(j) + ")");
    ParserDiagnostic &diagnostic =
        errors.reportNamed("missing required positional argument: ", name);
    errors.addSplatNote(diagnostic);
    return false;
  }

  if (!isParameterBinding && !sawVariadic) {
    size_t positional = llvm::count_if(
        operands.operands,
        [](const CallOperand &operand) { return !operand.keyword; });
    if (positional > first + count) {
      // A receiver bound by the call was not written in its parentheses:
      // the counts are of what the user passes there.
      size_t bound = operands.hasSelfOperand && count > 0 ? 1 : 0;
      // The subtraction cannot wrap, since bound is 1 only when count is above 0. For entries self
      // and x with no inferred ones, a bound receiver and two written arguments make count 2 and
      // positional 3, so the message says at most 1 was expected and 2 were given.
      size_t expected = count - bound;
      ParserDiagnostic &diagnostic = errors.report();
      diagnostic << "expected at most " << std::to_string(expected)
                 << " positional argument" << (expected == 1 ? "" : "s")
                 << ", got " << std::to_string(positional - bound);
      errors.addSplatNote(diagnostic);
      return false;
    }
  }
  return true;
}

//===----------------------------------------------------------------------===//
// DiagnosticSlot
//===----------------------------------------------------------------------===//

DiagnosticSlot::DiagnosticSlot(ParserSession &session, llvm::SMLoc defaultLoc,
                               uint32_t mode)
    : session(session), defaultLoc(defaultLoc), mode(mode) {}

// The returned reference holds until the next emit or abandon, or the end of the slot. The message
// starts empty and the caller appends its text.
ParserDiagnostic &DiagnosticSlot::emit(std::optional<llvm::SMLoc> loc) {
  // The earlier diagnostic is replaced, not reported.
  abandon();
  diagnostic.emplace(session.emitError(loc.value_or(defaultLoc), ""));
  return *diagnostic;
}

void DiagnosticSlot::abandon() {
  // Deactivating comes first because destroying a diagnostic that is still active reports it. With
  // nothing held, the call does nothing.
  if (diagnostic)
    diagnostic->deactivate();
  diagnostic.reset();
}

//===----------------------------------------------------------------------===//
// Records of the unresolved values
//===----------------------------------------------------------------------===//

OverloadSetRecord::OverloadSetRecord(mlir::StringAttr name,
                                     llvm::ArrayRef<DeclNode *> candidates,
                                     DeclNode *owner, const ASTNode *node)
    : name(name), candidates(candidates), owner(owner), node(node),
      paramBindings(CallKind::ParamBindings, node, LValue()) {}

// Null stands for an empty set as well as for several candidates, so a null result does not tell
// the two apart.
DeclNode *OverloadSetRecord::getSingleCandidate() const {
  return candidates.size() == 1 ? candidates.front() : nullptr;
}

void OverloadSetRecord::dump(llvm::raw_ostream &os) const {
  for (DeclNode *candidate : candidates) {
    os << "  ";
    if (mlir::Operation *op = candidate->getOp())
      os << op->getName() << " '" << getDeclName(op) << "'";
    else if (mlir::Attribute value = candidate->getValue())
      value.print(os);
    else
      os << "<no declaration>";
    os << '\n';
  }
}

// The operands are taken by value and moved into a reference-counted record. Passing an lvalue
// makes a copy, which has no destination; a caller that wants the destination kept with the
// literal has to move the operands in.
UValue V::ZADO::makeInitializerValue(InitializerKind kind,
                                     CallOperands operands) {
  return UValue::initializer(
      kind, llvm::makeIntrusiveRefCnt<InitializerRecord>(std::move(operands)));
}
