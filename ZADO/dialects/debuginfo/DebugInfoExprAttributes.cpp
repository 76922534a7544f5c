//===- DebugInfoExprAttributes.cpp - Conversion expressions ---------------===//
//
// Chains of expr.irvalue, expr.deref, expr.refof and expr.agg that say how a
// variable's value is reached from an IR value. Rewrites of a chain go
// through the folding builders, so a dereference of a reference (and the
// reverse) never survives a rewrite; text keeps chains as written.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/debuginfo/DebugInfoAttributes.h"

#include "mlir/IR/Builders.h"
#include "mlir/IR/DialectImplementation.h"

using namespace mlir;
using namespace V::DebugInfo;

// Parses, prints, verifies and rewrites expression chains, in which each link holds one operand
// expression and a result type, down to an IR value leaf. For deref and refof there are two
// builders: the get without a context folds the pair away, while the get with a context stores
// what it is given. Parsing uses the second and sub-element replacement the first. LeafReplacer
// drives such a replacement: it swaps the leaf through a callback, and the links above are rebuilt
// around the new leaf.
static Type typeOrNone(AsmParser &parser, Type type) {
  return type ? type : NoneType::get(parser.getContext());
}

/// Reads `<` and an operand expression, reporting the parameter on failure.
static DIExprAttr parseOperand(AsmParser &parser, StringRef defName,
                               StringRef param) {
  DIExprAttr operand;
  if (parser.parseLess())
    return {};
  // This also fails when the attribute read is not an expression. A null result means that an
  // error has already been reported, so the callers return without adding one.
  if (parser.parseAttribute(operand)) {
    parser.emitError(parser.getCurrentLocation(), "failed to parse ")
        << defName << " parameter '" << param
        << "' which is to be a `DIExprAttr`";
    return {};
  }
  return operand;
}

//===----------------------------------------------------------------------===//
// expr.irvalue
//===----------------------------------------------------------------------===//

Attribute DIIRValueExprAttr::parse(AsmParser &parser, Type type) {
  return get(parser.getContext(), typeOrNone(parser, type));
}

// The leaf has no parameter besides its type, and parse likewise receives that type from its
// caller instead of reading it.
void DIIRValueExprAttr::print(AsmPrinter &) const {}

//===----------------------------------------------------------------------===//
// expr.deref
//===----------------------------------------------------------------------===//

DIExprAttr DIDerefExprAttr::get(DIExprAttr ptrExpr, Type type) {
  // Dereferencing `refof<x>` gives back x itself, and `type` goes unused. The result can therefore
  // be any kind of expression, which is why the return type is not DIDerefExprAttr.
  if (auto ref = llvm::dyn_cast<DIRefOfExprAttr>(ptrExpr))
    return ref.getValueExpr();
  return get(ptrExpr.getContext(), ptrExpr, type);
}

LogicalResult
DIDerefExprAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                        DIExprAttr ptrExpr, Type type) {
  Type pointerType = ptrExpr.getType();
  if (auto pointer = llvm::dyn_cast<DIPointerType>(pointerType)) {
    if (Type(pointer.getElementType()) != type)
      return emitError() << "result type is not the element type of the "
                            "operand DIPointerType";
  } else if (auto pointer =
                 llvm::dyn_cast<DITargetIndependentPointerType>(pointerType)) {
    if (Type(pointer.getElementType()) != type)
      return emitError() << "result type is not the element type of the "
                            "operand DITargetIndependentPointerType";
  }
  // An operand of any other type, such as the NoneType that stands for a type missing in the text,
  // is accepted with every result type.
  return success();
}

Attribute DIDerefExprAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  DIExprAttr ptrExpr =
      parseOperand(parser, "DebugInfo_DIDerefExprAttr", "ptrExpr");
  if (!ptrExpr || parser.parseGreater())
    return {};
  type = typeOrNone(parser, type);
  // Run before get, which expects parameters that already satisfy verify; a mismatch in the text
  // thus ends in a diagnostic at `loc` and a null result.
  if (failed(verify([&] { return parser.emitError(loc); }, ptrExpr, type)))
    return {};
  return get(parser.getContext(), ptrExpr, type);
}

void DIDerefExprAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getPtrExpr());
  printer << '>';
}

Attribute
DIDerefExprAttr::replaceImmediateSubElements(ArrayRef<Attribute> replAttrs,
                                             ArrayRef<Type> replTypes) const {
  // The operand is the only attribute parameter and the result type the only type parameter, hence
  // index 0 in both lists. If the operand was replaced by `refof<y>`, the result is y and this
  // link disappears.
  return get(llvm::cast<DIExprAttr>(replAttrs[0]), replTypes[0]);
}

//===----------------------------------------------------------------------===//
// expr.refof
//===----------------------------------------------------------------------===//

DIExprAttr DIRefOfExprAttr::get(DIExprAttr valueExpr, Type type) {
  // The mirror of the fold in DIDerefExprAttr::get: for `deref<p>` the existing p is returned and
  // `type` goes unused.
  if (auto deref = llvm::dyn_cast<DIDerefExprAttr>(valueExpr))
    return deref.getPtrExpr();
  return get(valueExpr.getContext(), valueExpr, type);
}

Attribute DIRefOfExprAttr::parse(AsmParser &parser, Type type) {
  DIExprAttr valueExpr =
      parseOperand(parser, "DebugInfo_DIRefOfExprAttr", "valueExpr");
  if (!valueExpr || parser.parseGreater())
    return {};
  return get(parser.getContext(), valueExpr, typeOrNone(parser, type));
}

void DIRefOfExprAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getValueExpr());
  printer << '>';
}

Attribute
DIRefOfExprAttr::replaceImmediateSubElements(ArrayRef<Attribute> replAttrs,
                                             ArrayRef<Type> replTypes) const {
  // For example, when the leaf of `refof<irvalue>` is replaced by `deref<p>`, the whole chain
  // becomes p.
  return get(llvm::cast<DIExprAttr>(replAttrs[0]), replTypes[0]);
}

//===----------------------------------------------------------------------===//
// expr.agg
//===----------------------------------------------------------------------===//

LogicalResult
DIAggregatesIntoExprAttr::verify(function_ref<InFlightDiagnostic()> emitError,
                                 DIExprAttr fieldExpr, unsigned fieldIndex,
                                 Type type) {
  // Without a struct type there are no members to compare with, so any index and operand type
  // pass.
  auto structType = llvm::dyn_cast<DIStructType>(type);
  if (!structType)
    return success();
  ArrayRef<DIMemberType> members = structType.getMembers();
  // Must come before the member lookup. With two members, index 2 is rejected here, while index 1
  // goes on to have the second member's type compared with the operand's.
  if (fieldIndex >= members.size())
    return emitError() << "field index out of bounds for struct type: "
                       << type;
  if (Type(members[fieldIndex].getType()) != fieldExpr.getType())
    return emitError()
           << "operand type does not match struct field type at index "
           << fieldIndex;
  return success();
}

Attribute DIAggregatesIntoExprAttr::parse(AsmParser &parser, Type type) {
  SMLoc loc = parser.getCurrentLocation();
  DIExprAttr fieldExpr =
      parseOperand(parser, "DebugInfo_DIAggregatesIntoExprAttr", "fieldExpr");
  if (!fieldExpr || parser.parseComma())
    return {};
  FailureOr<unsigned> index = FieldParser<unsigned>::parse(parser);
  if (failed(index)) {
    parser.emitError(parser.getCurrentLocation(),
                     "failed to parse DebugInfo_DIAggregatesIntoExprAttr "
                     "parameter 'fieldIndex' which is to be a `unsigned`");
    return {};
  }
  if (parser.parseGreater())
    return {};
  type = typeOrNone(parser, type);
  if (failed(verify([&] { return parser.emitError(loc); }, fieldExpr, *index,
                    type)))
    return {};
  return get(parser.getContext(), fieldExpr, *index, type);
}

void DIAggregatesIntoExprAttr::print(AsmPrinter &printer) const {
  printer << '<';
  printer.printAttribute(getFieldExpr());
  printer << ", " << getFieldIndex() << '>';
}

//===----------------------------------------------------------------------===//
// LeafReplacer
//===----------------------------------------------------------------------===//

LeafReplacer::LeafReplacer(LeafCallback callback)
    : callback(std::move(callback)) {
  // The lambda holds `this`, so the object has to stay at its address for as long as the replacer
  // is used.
  replacer.addReplacement(
      [this](DIIRValueExprAttr leaf)
          -> std::optional<std::pair<Attribute, WalkResult>> {
        Type leafType = leaf.getType();
        V::ErrorOr<DIExprAttr> result = this->callback(leafType);
        if (result.isError()) {
          // The replacer has no channel for error text, so the message is kept in the object for
          // replace to pick up, and the null attribute makes the replacement of the enclosing
          // chain fail.
          message = result.getMessage().str();
          return std::make_pair(Attribute(), WalkResult::skip());
        }
        // The links above keep the result types they were built with, so a leaf of another type
        // would break the pointer and struct field rules that verify checks.
        if (result->getType() != leafType) {
          message = "Converter result type differs from input type.";
          return std::make_pair(Attribute(), WalkResult::skip());
        }
        // Skip keeps the replacer out of the new expression. If the callback turns `irvalue` into
        // `deref<irvalue>`, the inner leaf is not handed to the callback again.
        return std::make_pair(Attribute(*result), WalkResult::skip());
      });
}

// The replacer remembers earlier results, so the callback may not run again for a leaf type
// already seen; its answer should depend on the type alone.
V::ErrorOr<DIExprAttr> LeafReplacer::replace(DIExprAttr expr) {
  // A message left from an earlier failed call would make this call fail too.
  message.clear();
  Attribute result = replacer.replace(expr);
  if (!message.empty())
    return V::ErrorOrSuccess(message);
  if (auto replaced = llvm::dyn_cast_if_present<DIExprAttr>(result))
    return replaced;
  return V::ErrorOrSuccess::staticError("LeafReplacer failed to replace.");
}
