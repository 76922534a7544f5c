//===- LLVMMetadata.cpp - LLVM function attributes from source ------------===//
//
// Source code sets LLVM function attributes with `@__llvm_metadata`, and
// earlier passes add entries of their own dialects; argument conventions
// imply what LLVM may assume of each pointer argument. This file turns both
// into llvm.func properties, `passthrough` entries and argument and result
// attributes, with one clear error for the first entry it cannot take.
//
//===----------------------------------------------------------------------===//

#include "ZADO/dialects/pop/POPDialect.h"
#include "ZADO/dialects/zado/ZADODialect.h"
#include "ZADO/lowering/TypeConverter.h"
#include "ZADO/lowering/ZADOLowering.h"
#include "ZADO/support/ir/DTypeBuiltin.h"

#include "mlir/Dialect/LLVMIR/LLVMDialect.h"
#include "mlir/Dialect/LLVMIR/NVVMDialect.h"
#include "llvm/ADT/StringSet.h"
#include "llvm/ADT/StringSwitch.h"
#include "llvm/IR/Value.h"

using namespace mlir;
using namespace V;
using namespace V::ZADO;

namespace {

/// Keys the compiler sets itself from the target description.
const llvm::StringSet<> kForbiddenKeys = {"dso_local", "target_cpu",
                                          "target_features", "tune_cpu"};

// These keys are refused by name because the fallback at the end of translateLLVMKey would
// otherwise take them and write them to `passthrough` under this underscore spelling.
const llvm::StringSet<> kUnsupportedKeys = {
    "alloc_family",
    "alloc_variant_zeroed",
    "dontcall_error",
    "dontcall_warn",
    "indirect_tls_seg_refs",
    "no_jump_tables",
    "patchable_function",
    "patchable_function_entry",
    "patchable_function_entry_section",
    "patchable_function_prefix",
    "vector_function_abi_variant"};

/// The LLVM IR string attribute of a key, or empty.
StringRef getStringAttributeName(StringRef key) {
  // The spellings are listed one by one instead of turning underscores into hyphens in general,
  // because LLVM keeps underscores in some names, such as `returns_twice`. An empty result tells
  // translateLLVMKey to try its next group of keys.
  return llvm::StringSwitch<StringRef>(key)
      .Case("denormal_fp_math", "denormal-fp-math")
      .Case("denormal_fp_math_f32", "denormal-fp-math-f32")
      .Case("fp_contract", "fp-contract")
      .Case("unsafe_fp_math", "unsafe-fp-math")
      .Case("no_infs_fp_math", "no-infs-fp-math")
      .Case("no_nans_fp_math", "no-nans-fp-math")
      .Case("approx_func_fp_math", "approx-func-fp-math")
      .Case("no_signed_zeros_fp_math", "no-signed-zeros-fp-math")
      .Case("no_inline_line_tables", "no-inline-line-tables")
      .Case("probe_stack", "probe-stack")
      .Case("stack_probe_size", "stack-probe-size")
      .Case("no_stack_arg_probe", "no-stack-arg-probe")
      .Case("warn_stack_size", "warn-stack-size")
      .Default("");
}

/// Unit flags that llvm.func holds as properties of the same name.
const llvm::StringSet<> kUnitProperties = {
    "always_inline", "arm_in_za",     "arm_inout_za",
    "arm_locally_streaming",          "arm_new_za",
    "arm_out_za",    "arm_preserves_za", "arm_streaming",
    "arm_streaming_compatible",       "convergent",
    "inline_hint",   "no_inline",     "no_unwind",
    "optimize_none", "will_return"};

/// Unit flags that llvm.func has no property for: they reach LLVM IR as
/// `passthrough` entries under LLVM's own attribute name. Empty when the key
/// is no such flag.
StringRef getPassthroughUnitFlag(StringRef key) {
  // Besides translating the name, this table is the test for membership: translateLLVMKey takes a
  // non-empty result to mean that the key is a known flag.
  return llvm::StringSwitch<StringRef>(key)
      .Case("cold", "cold")
      .Case("hot", "hot")
      .Case("minsize", "minsize")
      .Case("no_caller_saved_registers", "no_caller_saved_registers")
      .Case("nocallback", "nocallback")
      .Case("noduplicate", "noduplicate")
      .Case("noreturn", "noreturn")
      .Case("optsize", "optsize")
      .Case("returns_twice", "returns_twice")
      .Case("save_reg_params", "save-reg-params")
      .Default("");
}

// Quoted in both frame-pointer errors; it has to name the same kinds as the cases translateLLVMKey
// accepts.
constexpr StringLiteral kFramePointerKinds =
    "\"none\", \"non-leaf\", \"all\", or \"reserved\"";

/// The integer in an integer attribute or in the first lane of a SIMD
/// constant, low 64 bits.
std::optional<int64_t> getIntegerElementValue(Attribute attr) {
  // Only an explicitly signed type is sign-extended: an si8 holding 0xFF reads as -1, a signless
  // i8 with the same bits as 255. Callers that narrow the number again get the original bits back.
  if (auto integer = dyn_cast<IntegerAttr>(attr)) {
    llvm::APInt value = integer.getValue();
    // APInt's 64-bit accessors assert when the value needs more bits, so wide integers are cut to
    // their low half first.
    if (value.getBitWidth() > 64)
      value = value.trunc(64);
    return integer.getType().isSignedInteger() ? value.getSExtValue()
                                               : int64_t(value.getZExtValue());
  }
  if (auto simd = dyn_cast<SIMDAttr>(attr)) {
    // Without a lane there is nothing for front() to return.
    if (simd.getElements().empty())
      return std::nullopt;
    // A copy is taken because the truncation below replaces the value. Its signedness comes from
    // the APSInt itself, not from the attribute's type.
    llvm::APSInt value = simd.getElements().front().copy();
    if (value.getBitWidth() > 64)
      value = value.trunc(64);
    return value.isSigned() ? value.getSExtValue()
                            : int64_t(value.getZExtValue());
  }
  return std::nullopt;
}

/// The elements of a POP array as integers, or the array of the first
/// element that is none.
FailureOr<SmallVector<int64_t>> getIntegerElements(POP::ArrayAttr array) {
  // An empty array succeeds with no values, so a caller that reads front() or a fixed index must
  // check the count itself.
  SmallVector<int64_t> values;
  for (TypedAttr element : array.getValue()) {
    std::optional<int64_t> value = getIntegerElementValue(element);
    if (!value)
      return failure();
    values.push_back(*value);
  }
  return values;
}

/// (min, max) from one or two values: an integer gives it twice.
ErrorOr<std::pair<int64_t, int64_t>> parseMinRazPair(Attribute attr) {
  // One element serves as both ends: [8] gives (8, 8), while [1, 64] gives (1, 64).
  if (auto array = dyn_cast<POP::ArrayAttr>(attr)) {
    size_t count = array.getValue().size();
    // Also guards front() and back() below, which need at least one value.
    if (count != 1 && count != 2)
      return ErrorOrSuccess::staticError("ArrayAttr must contain exactly one or two values");
    FailureOr<SmallVector<int64_t>> values = getIntegerElements(array);
    if (failed(values))
      return ErrorOrSuccess::staticError("ArrayAttr elements must be integers");
    return std::make_pair(values->front(), values->back());
  }
  // The extra isa matters: getIntegerElementValue reads SIMD constants too, and a bare one is
  // refused here, though it is accepted as an array element.
  if (std::optional<int64_t> value = getIntegerElementValue(attr);
      value && isa<IntegerAttr>(attr))
    return std::make_pair(*value, *value);
  return ErrorOrSuccess::staticError("attribute type must either be ArrayAttr of 1 or 2 elements or "
      "IntegerAttr ");
}

/// The builtin integer element type of a POP array, looking through scalar
/// SIMD types, or why there is none.
ErrorOr<IntegerType> getArrayIntegerElementType(POP::ArrayAttr array) {
  Type element = cast<POP::ArrayType>(array.getType()).getElementType();
  if (auto simd = dyn_cast<SIMDType>(element)) {
    // getIntegerElementValue reads only the first lane, so a wider SIMD element would silently
    // lose the others.
    if (simd.getConstantSize() != 1)
      return ErrorOrSuccess::staticError("ArrayAttr elements must be a scalar");
    std::optional<uint8_t> dtype = simd.getConstantDType();
    if (!dtype)
      return ErrorOrSuccess::staticError("unable to resolve the dtype for the SIMD value");
    // The integer test comes first, so a dtype of another kind leaves a null type and ends in the
    // error below.
    IntegerType integer = DType(*dtype).isInteger()
                              ? getIntegerTypeForDType(array.getContext(), *dtype)
                              : IntegerType();
    if (!integer)
      return ErrorOrSuccess::staticError("ArrayAttr must be an integral dtype");
    element = integer;
  }
  // Plain integer elements and unwrapped SIMD scalars meet here. The four widths are those that
  // convertPOPArrayToDenseArray can build; i1, i128 and index elements are refused.
  auto integer = dyn_cast<IntegerType>(element);
  if (!integer || !llvm::is_contained({8u, 16u, 32u, 64u}, integer.getWidth()))
    return ErrorOrSuccess::staticError("non-integral dtypes are not supported");
  return integer;
}

/// A POP array of integers as the dense array of its element width.
ErrorOr<Attribute> convertPOPArrayToDenseArray(POP::ArrayAttr array) {
  // The element type is checked before the values are read, so the switch below sees only 8, 16,
  // 32 or 64 and its default case means 64.
  ErrorOr<IntegerType> type = getArrayIntegerElementType(array);
  if (type.isError())
    return type.takeError();
  FailureOr<SmallVector<int64_t>> values = getIntegerElements(array);
  if (failed(values))
    return ErrorOrSuccess::staticError("ArrayAttr elements must be integers");
  MLIRContext *context = array.getContext();
  switch (type->getWidth()) {
  case 8:
    // Narrowing keeps the low bits, which undoes the zero extension in getIntegerElementValue: an
    // i8 element 0xFF arrives as 255 and is stored as -1, the same byte.
    return Attribute(DenseI8ArrayAttr::get(
        context, llvm::to_vector(llvm::map_range(
                     *values, [](int64_t v) { return int8_t(v); }))));
  case 16:
    return Attribute(DenseI16ArrayAttr::get(
        context, llvm::to_vector(llvm::map_range(
                     *values, [](int64_t v) { return int16_t(v); }))));
  case 32:
    return Attribute(DenseI32ArrayAttr::get(
        context, llvm::to_vector(llvm::map_range(
                     *values, [](int64_t v) { return int32_t(v); }))));
  default:
    return Attribute(DenseI64ArrayAttr::get(context, *values));
  }
}

/// The text of a string-attribute value, or empty for another kind.
std::optional<std::string> getStringAttributeText(Attribute value) {
  if (auto text = dyn_cast<StringAttr>(value))
    return text.str();
  // An IntegerAttr may also have index type, which is not an IntegerType; such a value yields no
  // text and the caller reports it.
  auto integer = dyn_cast<IntegerAttr>(value);
  if (!integer || !isa<IntegerType>(integer.getType()))
    return std::nullopt;
  auto type = cast<IntegerType>(integer.getType());
  // Booleans are one-bit integers in MLIR, and LLVM's string attributes spell them as words, so
  // they are told apart by width before any number is printed.
  if (type.getWidth() == 1)
    return std::string(integer.getValue().isZero() ? "false" : "true");
  return llvm::toString(integer.getValue(), 10, type.isSigned());
}

/// Translates one function's metadata; the first failure is kept in
/// `error` and ends the translation.
class MetadataTranslator {
public:
  // Takes a snapshot of the entries already on the function, such as the target's CPU pairs. Until
  // finish() writes the list back, `passthrough` must not be changed on the function directly,
  // because that change would be overwritten.
  MetadataTranslator(LLVM::LLVMFuncOp function, TargetInfoAttr target)
      : function(function), context(function.getContext()),
        target(target), builder(context) {
    if (ArrayAttr existing = function.getPassthroughAttr())
      llvm::append_range(passthrough, existing.getValue());
  }

  // The part of the name before the first dot selects the route: `llvm.` keys are interpreted, two
  // work-group sizes are reshaped, and the rest is copied. The dialect must be loaded in the
  // context, or the entry is reported as undefined.
  LogicalResult translate(NamedAttribute entry) {
    StringRef name = entry.getName().getValue();
    StringRef prefix = name.split('.').first;
    if (!context->getLoadedDialect(prefix))
      return fail("'" + name + "' is not defined");
    // Dropping five characters removes "llvm.", so `llvm.cold` is looked up as `cold`.
    if (prefix == "llvm")
      return translateLLVMKey(name.drop_front(5), entry.getValue());
    if (name == "rocdl.flat_work_group_size") {
      ErrorOr<std::pair<int64_t, int64_t>> pair =
          parseMinRazPair(entry.getValue());
      if (pair.isError())
        return failPair(name, pair.getMessage());
      // Stored as one string holding both numbers: a plain 64 becomes "64, 64", and [1, 256]
      // becomes "1, 256".
      function->setAttr(name, builder.getStringAttr(
                                  std::to_string(pair->first) + ", " +
                                  std::to_string(pair->second)));
      return success();
    }
    if (name == "pop.air.raz_work_group_size") {
      // Either form is accepted, but only the second number is used: [1, 256] and 256 both end as
      // "256".
      ErrorOr<std::pair<int64_t, int64_t>> pair =
          parseMinRazPair(entry.getValue());
      if (pair.isError())
        return failPair(name, pair.getMessage());
      // The Apple GPU toolchain reads the largest work-group size under
      // this name.
      addPassthrough("air.max_work_group_size", std::to_string(pair->second));
      return success();
    }
    return copyEntry(name, entry.getValue());
  }

  /// The kept `passthrough` entries, written back last.
  void finish() { function.setPassthroughAttr(builder.getArrayAttr(passthrough)); }

private:
  LogicalResult fail(const Twine &message) {
    // The diagnostic converts to a failed result, so a caller can report and return in one
    // statement.
    return function.emitError(message);
  }
  LogicalResult failPair(StringRef name, StringRef reason) {
    return fail("unsupported `" + name + "`: " + reason);
  }
  void addPassthrough(StringRef key, StringRef text) {
    // A two-element array in `passthrough` becomes a key with a value in LLVM IR, whereas a single
    // string becomes a bare flag.
    passthrough.push_back(builder.getStrArrayAttr({key, text}));
  }
  void setProperty(StringRef key, Attribute value) {
    // Setting by name reaches the llvm.func property when the key is the name of one, which is why
    // the keys routed here must be spelled exactly like the properties.
    function->setAttr(key, value);
  }

  // The order of the tests matters. Refused keys come first and the known groups next, because the
  // fallback at the end accepts a key it has never heard of and would otherwise swallow them.
  LogicalResult translateLLVMKey(StringRef key, Attribute value) {
    // Made into a string at once: a Twine kept in a variable would point at temporaries that are
    // gone after this statement.
    auto fullName = ("'llvm." + key + "'").str();
    if (kForbiddenKeys.contains(key))
      return fail(fullName + " is not allowed to be set via @__llvm_metadata");
    if (kUnsupportedKeys.contains(key))
      return fail(fullName +
                  " is temporarily not supported via @__llvm_metadata");
    if (StringRef llvmName = getStringAttributeName(key); !llvmName.empty()) {
      std::optional<std::string> text = getStringAttributeText(value);
      if (!text)
        return fail(fullName + " expects a string, integer, or boolean value");
      addPassthrough(llvmName, *text);
      return success();
    }
    StringRef passthroughFlag = getPassthroughUnitFlag(key);
    // The two groups differ only in where they end up: `no_inline` is set as a property, `cold` is
    // added to `passthrough`. Neither takes a value, so even `cold` given as true is refused.
    if (kUnitProperties.contains(key) || !passthroughFlag.empty()) {
      if (!isa<UnitAttr>(value))
        return fail(fullName + " expects no value (unit flag)");
      if (passthroughFlag.empty())
        setProperty(key, value);
      else
        passthrough.push_back(builder.getStringAttr(passthroughFlag));
      return success();
    }
    if (key == "section" || key == "garbageCollector") {
      auto text = dyn_cast<StringAttr>(value);
      if (!text)
        return fail(fullName + " expects a string value");
      // Rebuilt from the text alone, since a StringAttr can carry a type of its own that the
      // property has no use for.
      setProperty(key, builder.getStringAttr(text.getValue()));
      return success();
    }
    if (key == "alignment" || key == "function_entry_count" ||
        key == "intel_reqd_sub_group_size") {
      auto integer = dyn_cast<IntegerAttr>(value);
      if (!integer)
        return fail(fullName + " expects an integer value");
      // The accessor asserts on values that need more than 64 bits, hence the cut for wider types.
      // The alignment check below uses the uncut value, as 2^64 in an i128 would appear here as 0.
      int64_t number = integer.getValue().getBitWidth() > 64
                           ? integer.getValue().trunc(64).getSExtValue()
                           : integer.getValue().getSExtValue();
      // LLVM takes a function's alignment as a power of two of at most 2^32;
      // any other value would be rounded down to one without a word (or
      // trip LLVM's own assertion).
      if (key == "alignment") {
        const APInt &value = integer.getValue();
        // Signless counts as signed. A signless i8 with the bits 0x80 has a single bit set but
        // means -128, so the sign is tested beside isPowerOf2, which itself refuses zero.
        bool isSigned = !integer.getType().isUnsignedInteger();
        // A power of two 2^n has n + 1 active bits: 2^32 has 33 and passes, 2^33 has 34 and is
        // refused.
        if ((isSigned && value.isNegative()) || !value.isPowerOf2() ||
            value.getActiveBits() > llvm::Value::MaxAlignmentExponent + 1)
          return fail(fullName + " expects a power of two between 1 and " +
                      Twine(llvm::Value::MaximumAlignment) +
                      ", got " + llvm::toString(value, 10, isSigned));
      }
      // The properties differ in width: the sub-group size is held as an i32, the alignment and
      // the entry count as i64.
      setProperty(key, key == "intel_reqd_sub_group_size"
                           ? builder.getI32IntegerAttr(int32_t(number))
                           : builder.getI64IntegerAttr(number));
      return success();
    }
    if (key == "work_group_size_hint" || key == "reqd_work_group_size")
      return translateWorkGroupSize(key, fullName, value);
    if (key == "vscale_range")
      return translateVScaleRange(value);
    if (key == "frame_pointer") {
      auto text = dyn_cast<StringAttr>(value);
      if (!text)
        return fail(fullName + " expects a string value: " + kFramePointerKinds);
      // The optional keeps an unknown word apart from "none", which is a valid kind of its own.
      std::optional<LLVM::framePointerKind::FramePointerKind> kind =
          llvm::StringSwitch<
              std::optional<LLVM::framePointerKind::FramePointerKind>>(
              text.getValue())
              .Case("none", LLVM::framePointerKind::FramePointerKind::None)
              .Case("non-leaf",
                    LLVM::framePointerKind::FramePointerKind::NonLeaf)
              .Case("all", LLVM::framePointerKind::FramePointerKind::All)
              .Case("reserved",
                    LLVM::framePointerKind::FramePointerKind::Reserved)
              .Default(std::nullopt);
      if (!kind)
        return fail("invalid 'llvm.frame_pointer' value '" + text.getValue() +
                    "'; expected " + kFramePointerKinds);
      setProperty(key, LLVM::FramePointerKindAttr::get(context, *kind));
      return success();
    }
    // Keys that no group above claims go through under their own spelling, underscores included: a
    // unit value gives a flag, an integer its decimal text, a string its contents. A key `foo`
    // with the value 7 becomes the pair "foo", "7".
    if (isa<UnitAttr>(value)) {
      passthrough.push_back(builder.getStringAttr(key));
      return success();
    }
    if (auto integer = dyn_cast<IntegerAttr>(value)) {
      addPassthrough(key, llvm::toString(integer.getValue(), 10, true));
      return success();
    }
    if (auto text = dyn_cast<StringAttr>(value)) {
      addPassthrough(key, text.getValue());
      return success();
    }
    return fail("unsupported LLVM passthrough attribute kind");
  }

  // Takes an array that is dense already, or a POP array whose elements are 32 bits wide. Other
  // widths are refused rather than converted, and the three causes of failure share one message.
  LogicalResult translateWorkGroupSize(StringRef key, StringRef fullName,
                                       Attribute value) {
    if (auto dense = dyn_cast<DenseI32ArrayAttr>(value)) {
      setProperty(key, dense);
      return success();
    }
    if (auto array = dyn_cast<POP::ArrayAttr>(value)) {
      ErrorOr<IntegerType> type = getArrayIntegerElementType(array);
      FailureOr<SmallVector<int64_t>> values = getIntegerElements(array);
      // The error test must stay first, because `type` holds no integer type to ask for a width
      // when it failed.
      if (!type.isError() && type->getWidth() == 32 && succeeded(values)) {
        setProperty(key, builder.getDenseI32ArrayAttr(llvm::to_vector(
                             llvm::map_range(*values, [](int64_t v) {
                               return int32_t(v);
                             }))));
        return success();
      }
    }
    return fail(fullName + " expects a dense i32 array (e.g. "
                           "StaticTuple[Int32, N](...))");
  }

  // Two elements give both bounds. A single integer sets only the minimum and leaves the maximum
  // at 0, which LLVM reads as unbounded: 2 gives (2, 0), unlike parseMinRazPair, which would
  // repeat the number.
  LogicalResult translateVScaleRange(Attribute value) {
    int64_t min = 0, max = 0;
    if (auto array = dyn_cast<POP::ArrayAttr>(value)) {
      // Checked before the elements are read by index below.
      if (array.getValue().size() != 2)
        return fail("'llvm.vscale_range' expects a 2-element array (min, raz)");
      FailureOr<SmallVector<int64_t>> values = getIntegerElements(array);
      if (failed(values))
        return fail("'llvm.vscale_range' expects an Int or a 2-element array "
                    "of Int32");
      min = (*values)[0];
      max = (*values)[1];
    } else if (auto integer = dyn_cast<IntegerAttr>(value)) {
      // The optional is never empty here, since an IntegerAttr always yields a number.
      min = *getIntegerElementValue(integer);
    } else {
      return fail("'llvm.vscale_range' expects an Int or a 2-element array of "
                  "Int32");
    }
    setProperty("vscale_range",
                LLVM::VScaleRangeAttr::get(
                    context, builder.getI32IntegerAttr(int32_t(min)),
                    builder.getI32IntegerAttr(int32_t(max))));
    return success();
  }

  /// Entries of other dialects go onto the function as they are.
  LogicalResult copyEntry(StringRef name, Attribute value) {
    // Units, integers and i32 dense arrays keep their attribute as it is; strings are rebuilt
    // without a type, and POP arrays become builtin dense arrays. Another kind is an error, so
    // nothing is dropped unnoticed.
    if (isa<UnitAttr>(value)) {
      function->setAttr(name, value);
      return success();
    }
    if (auto integer = dyn_cast<IntegerAttr>(value)) {
      function->setAttr(name, value);
      // This entry is recorded twice, on the function and in `passthrough`, so that it also
      // appears among the function's attributes in LLVM IR.
      if (name == "zado.offload.kernelid")
        addPassthrough(name, llvm::toString(integer.getValue(), 10, true));
      return success();
    }
    if (auto text = dyn_cast<StringAttr>(value)) {
      function->setAttr(name, builder.getStringAttr(text.getValue()));
      return success();
    }
    if (auto array = dyn_cast<POP::ArrayAttr>(value)) {
      ErrorOr<Attribute> dense = convertPOPArrayToDenseArray(array);
      if (dense.isError()) {
        // The message prints an attribute, which a Twine cannot hold, so it is streamed into a
        // string first.
        std::string text;
        llvm::raw_string_ostream os(text);
        os << "unsupported array type: " << array << " because "
           << dense.getMessage();
        return fail(text);
      }
      function->setAttr(name, *dense);
      return success();
    }
    if (isa<DenseI32ArrayAttr>(value)) {
      function->setAttr(name, value);
      return success();
    }
    std::string text;
    llvm::raw_string_ostream os(text);
    os << "unsupported LLVM metadata attribute kind: " << value;
    return fail(text);
  }

  LLVM::LLVMFuncOp function;
  MLIRContext *context;
  TargetInfoAttr target;
  Builder builder;
  // Starts with the function's earlier entries and grows in the order of the metadata. It reaches
  // the function only through finish(), so a failed translation leaves the old list in place.
  SmallVector<Attribute> passthrough;
};

// Serves arguments and the single result alike. The two attributes go together because in LLVM a
// broken `nonnull` alone yields poison, and only with `noundef` does a null become undefined
// behaviour. A pointer that may be null gets neither.
void addNonNullPointerAttrs(Type type, NamedAttrList &attrs,
                            const ArgAttrNames &names) {
  auto pointer = dyn_cast<PointerType>(type);
  if (!pointer || !pointer.isNonNull())
    return;
  attrs.set(names.noUndef, UnitAttr::get(type.getContext()));
  attrs.set(names.nonNull, UnitAttr::get(type.getContext()));
}

} // namespace

// The caller must have set linkage and kernel marking first, as ConvertZADOFunc does through
// markKernel, because kernels are recognised from them here. After a failure, properties set by
// earlier entries remain on the function, so the caller has to abandon it.
LogicalResult V::ZADO::applyLLVMMetadata(
    LLVM::LLVMFuncOp function, FuncType funcType, DictionaryAttr metadata,
    ArrayAttr argMetadata, const ArgAttrNames &names,
    const ZADOToLLVMTypeConverter &converter, TargetInfoAttr target,
    LLVMArgAttrsMemo *memo) {
  MLIRContext *context = function.getContext();
  MetadataTranslator translator(function, target);
  if (metadata)
    for (NamedAttribute entry : metadata)
      if (failed(translator.translate(entry)))
        return failure();

  const llvm::Triple &triple = target.getTriple();
  // Only NVPTX and AMD GPU kernels count. An exported function on an Apple GPU target leaves this
  // false, and its by-memory arguments are treated like those of an ordinary function.
  bool isKernel =
      function.getLinkage() == LLVM::Linkage::External &&
      ((triple.isNVPTX() &&
        function->hasAttr(NVVM::NVVMDialect::getKernelFuncAttrName())) ||
       (triple.isAMDGPU() &&
        function.getCConv() == LLVM::cconv::CConv::AMDGPU_KERNEL));

  auto setAttrs = [&](const LLVMArgAttrsMemo::Entry &entry) {
    function.setArgAttrsAttr(entry.argAttrs);
    // With no result or several, the result attributes are left as they were.
    if (!entry.singleResult)
      return;
    // A result without attributes gets no dictionary: the translation reads
    // none the same, and an empty one is materialised and converted for
    // every function and every declaration of it.
    if (entry.resultAttrs)
      function.setResAttrsAttr(entry.resultAttrs);
    else
      function.removeResAttrsAttr();
  };
  // These three decide the attributes within one conversion. The target, the converter and the
  // attribute names also influence them but are not in the key, so one memo must not be shared
  // between targets. Types and attributes are uniqued by MLIR, which makes the comparison cheap.
  std::tuple<Type, Attribute, unsigned> key(funcType, argMetadata, isKernel);
  if (memo) {
    auto found = memo->entries.find(key);
    if (found != memo->entries.end()) {
      // A hit skips only the argument and result work. The metadata was translated above for this
      // very function, and finish() is still needed or its `passthrough` entries would be lost.
      setAttrs(found->second);
      translator.finish();
      return success();
    }
  }

  ArrayRef<Type> inputs = funcType.getFunctionType().getInputs();
  ArrayRef<uint32_t> conventions = funcType.getArgConventions();
  // A null or empty array means no metadata. Otherwise entries are looked up by argument index
  // below, so a shorter array would be read past its end.
  if (argMetadata && !argMetadata.empty() && argMetadata.size() != inputs.size())
    return function.emitError("expected one LLVM argument metadata dictionary "
                              "per argument, got ")
           << argMetadata.size() << " for " << inputs.size();
  auto unit = UnitAttr::get(context);
  SmallVector<Attribute> argAttrs;
  for (auto [index, type] : llvm::enumerate(inputs)) {
    NamedAttrList attrs;
    if (argMetadata && !argMetadata.empty()) {
      for (NamedAttribute entry : cast<DictionaryAttr>(argMetadata[index])) {
        StringRef name = entry.getName().getValue();
        StringRef prefix = name.split('.').first;
        if (!context->getLoadedDialect(prefix)) {
          std::string text;
          llvm::raw_string_ostream os(text);
          os << "dialect not loaded for LLVM passthrough attribute: " << name
             << "=" << entry.getValue();
          return function.emitError(text);
        }
        // Only the nvvm dialect is accepted for arguments, even when another dialect is loaded.
        if (prefix != "nvvm")
          return function.emitError("unsupported LLVM arg metadata: ") << name;
        // The marking comes with an alignment of 64 bytes. Other nvvm names, and this one on
        // another target, are accepted but add nothing.
        if (triple.isNVPTX() && name == "nvvm.grid_constant") {
          attrs.set(name, unit);
          attrs.set(LLVM::LLVMDialect::getAlignAttrName(),
                    IntegerAttr::get(IntegerType::get(context, 32), 64));
        }
      }
    }
    addNonNullPointerAttrs(type, attrs, names);
    // A function type may list fewer conventions than it has arguments; the missing ones are read
    // as the enum's value 0.
    auto convention = static_cast<ArgConvention>(
        index < conventions.size() ? conventions[index] : 0);
    auto addByMemory = [&]() -> LogicalResult {
      // A kernel's launcher hands over the argument's contents, so LLVM must know the pointee
      // type: `byval` on NVPTX, `byref` on AMD GPUs. Ordinary functions just receive a pointer.
      if (isKernel) {
        auto pointer = dyn_cast<PointerType>(type);
        Type pointee =
            pointer ? converter.convertType(pointer.getElementType()) : Type();
        // Also reached when the argument's type is no PointerType, as there is then no element
        // type to convert.
        if (!pointee)
          return function.emitError("cannot pass argument ")
                 << index << " of type " << type
                 << " by memory to a kernel: its element type does not convert";
        attrs.set(triple.isNVPTX() ? LLVM::LLVMDialect::getByValAttrName()
                                   : LLVM::LLVMDialect::getByRefAttrName(),
                  TypeAttr::get(pointee));
      }
      attrs.set(names.nonNull, unit);
      attrs.set(names.noUndef, unit);
      return success();
    };
    // The cases build on each other by falling through. For an NVPTX kernel, `owned_in_mem`
    // collects noalias, byval, nonnull and noundef; in an ordinary function `read_mem` gets only
    // nonnull and noundef, with no promise about aliasing.
    switch (convention) {
    case ArgConvention::read:
    case ArgConvention::owned:
      attrs.set(names.noUndef, unit);
      break;
    case ArgConvention::owned_in_mem:
    case ArgConvention::deinit_mem:
      attrs.set(names.noAlias, unit);
      [[fallthrough]];
    case ArgConvention::read_mem:
      if (failed(addByMemory()))
        return failure();
      break;
    case ArgConvention::mut:
    case ArgConvention::mutref:
    case ArgConvention::byref_result:
    case ArgConvention::byref_error:
      attrs.set(names.noAlias, unit);
      [[fallthrough]];
    case ArgConvention::ref:
      attrs.set(names.nonNull, unit);
      attrs.set(names.noUndef, unit);
      break;
    }
    // Pushed even when empty, so that position i keeps describing argument i; dropEmptyParameters
    // later picks from this array by the same index.
    argAttrs.push_back(attrs.getDictionary(context));
  }
  LLVMArgAttrsMemo::Entry entry;
  entry.argAttrs = ArrayAttr::get(context, argAttrs);
  ArrayRef<Type> results = funcType.getFunctionType().getResults();
  if (results.size() == 1) {
    // Recorded even if the result has no attributes, because setAttrs then has to remove the list
    // rather than leave it alone.
    entry.singleResult = true;
    NamedAttrList attrs;
    addNonNullPointerAttrs(results.front(), attrs, names);
    if (!attrs.empty())
      entry.resultAttrs =
          ArrayAttr::get(context, {attrs.getDictionary(context)});
  }
  setAttrs(entry);
  // Reached only after success, so a signature that failed is never remembered and reports its
  // error again for the next function.
  if (memo)
    memo->entries.try_emplace(key, entry);
  translator.finish();
  return success();
}
