# Prints inline MLIR that MLIR's parser cannot be given, one case a line,
# between lines it can: nesting one level past the limit (of every kind of
# bracket, through function types whose arrow closes nothing, and in the
# deferred forms) and dense arrays of `index`.
def nested(opening, closing, depth, inner=""):
    return opening * depth + inner + closing * depth

lines = [
    "__mlir_attr.`" + nested("[", "]", 256) + "`",
    "__mlir_attr.`" + nested("[", "]", 257) + "`",
    "__mlir_type.`" + nested("tuple<", ">", 50000) + "`",
    "__mlir_type.`" + nested("tuple<() -> (), ", ">", 300, "i32") + "`",
    "__mlir_attr.`{a = " + nested("{b = ", "}", 300, "unit") + "}`",
    "__mlir_deferred_attr[`" + nested("[", "]", 8000) + "`]",
    "__mlir_deferred_type[`" + nested("tuple<", ">", 8000) + "`]",
    "__mlir_attr.`array<i64: 1, 2>`",
    "__mlir_attr.`array<index: 1, 2>`",
    "__mlir_attr.`[array < index >]`",
    '__mlir_attr.`"array<index: 1>"`',
]
print("\n".join(lines))
