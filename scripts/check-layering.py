#!/usr/bin/env python3
"""Checks that the compiler's libraries include each other only downwards.

Every library sits at a level; a file may include headers of its own library
and of libraries at lower levels, never of a library at its own level or
above. The levels break the circles between the subsystems (attributes hold
types, types hold attributes, dialects materialise each other's constants):
a new edge against them must be broken by a hook or by moving the code to the
later library that sees both, never by a cyclic link.

Each `#include "ZADO/..."` (and TableGen `include "ZADO/..."`) under ZADO/ is
an edge. A file must belong to a library below; a new folder or file that
belongs to none fails the check until it is given one.

Usage: check-layering.py <source root>
"""

import os
import re
import sys

# (library, level, path prefixes). The longest matching prefix names the
# library of a file. Libraries at the same level are siblings and may not
# include each other.
LIBRARIES = [
    # The process-wide shared objects that every library of a process shares.
    ("VSupportGlobals", 0, ["ZADO/support/globals/"]),
    ("VLRT", 0, ["ZADO/support/runtime/"]),
    # The runtime libraries of compiled programs: plain C over libc alone.
    ("ZADOCompilerRTShared", 0, ["ZADO/runtime/"]),
    ("ZADOSupport", 1, ["ZADO/support/"]),
    # Libraries that the compiler loads on first use (config/CompilerLibraries.h):
    # each includes only the header of its own table, above ZADOSupport.
    ("ZADOClangTarget", 2, ["ZADO/support/ir/clang/"]),
    ("ZADOTelemetry", 2, ["ZADO/support/telemetry/"]),
    ("ZADOTelemetryHTTP", 3, ["ZADO/support/telemetry/transport/"]),
    ("ZADOInterfaces", 3, ["ZADO/interfaces/"]),
    # The leaf dialects and the interpreter's data.
    ("ZADOTarget", 4, ["ZADO/dialects/target/"]),
    ("ZADODebugInfo", 4, ["ZADO/dialects/debuginfo/"]),
    ("ZADOInterpDialect", 4, ["ZADO/interpreter/InterpDialect",
                              "ZADO/interpreter/InterpAttributes",
                              "ZADO/interpreter/InterpBytecode"]),
    ("ZADODebugInfoTransforms", 5, ["ZADO/dialects/debuginfo/Transforms/"]),
    ("ZADOInterpreterMemory", 5, ["ZADO/interpreter/memory/"]),
    ("ZADODialect", 6, ["ZADO/dialects/zado/"]),
    # The dialects over zado, in the order they may use each other.
    ("ZADOPOPDialect", 7, ["ZADO/dialects/pop/"]),
    ("ZADOHLCFDialect", 8, ["ZADO/dialects/hlcf/"]),
    ("ZADOCODialect", 9, ["ZADO/dialects/co/"]),
    ("ZADOLITDialect", 10, ["ZADO/dialects/lit/"]),
    ("ZADOInterpreter", 11, ["ZADO/interpreter/"]),
    ("ZADOFrontend", 12, ["ZADO/frontend/"]),
    ("ZADOTransforms", 13, ["ZADO/transforms/"]),
    # The elaborator's pipelines name the passes of every transform library.
    ("ZADOElaborator", 14, ["ZADO/transforms/elaborator/"]),
    ("ZADOLowering", 15, ["ZADO/lowering/"]),
    # Code generation: the GPU rewrites and the AIR writer, the LLVM
    # pipelines, and the object compiler that drives them all.
    ("ZADOMetal", 16, ["ZADO/codegen/metal/"]),
    ("ZADOLLVMPipeline", 17, ["ZADO/codegen/pipeline/"]),
    ("ZADOAIRWriter", 17, ["ZADO/codegen/air/"]),
    ("ZADOObjectCompiler", 18, ["ZADO/codegen/object/"]),
    ("ZADODocgen", 19, ["ZADO/docgen/"]),
    ("ZADODriver", 20, ["ZADO/tools/zelk/"]),
    ("zado-opt", 20, ["ZADO/tools/zado-opt/"]),
]

SOURCE_SUFFIXES = (".h", ".cpp", ".def", ".inc", ".td")
INCLUDE = re.compile(r'^\s*#?\s*include\s+"(ZADO/[^"]+)"', re.MULTILINE)


def library_of(path):
    best = None
    for name, level, prefixes in LIBRARIES:
        for prefix in prefixes:
            if path.startswith(prefix) and (best is None or len(prefix) > best[2]):
                best = (name, level, len(prefix))
    return best


def main(root):
    errors = []
    for folder, _, files in os.walk(os.path.join(root, "ZADO")):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(folder, file)
            path = os.path.relpath(full, root).replace(os.sep, "/")
            source = library_of(path)
            if source is None:
                errors.append(f"{path}: belongs to no library; add it to "
                              f"LIBRARIES in scripts/check-layering.py")
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                target = library_of(match.group(1))
                line = text.count("\n", 0, match.start()) + 1
                if target is None:
                    errors.append(f"{path}:{line}: includes {match.group(1)}, "
                                  f"which belongs to no library")
                elif target[0] != source[0] and target[1] >= source[1]:
                    errors.append(
                        f"{path}:{line}: {source[0]} (level {source[1]}) "
                        f"includes {match.group(1)} of {target[0]} "
                        f"(level {target[1]}), against the library order")
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} include(s) against the library order")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
