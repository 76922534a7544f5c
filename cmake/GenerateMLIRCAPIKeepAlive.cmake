# Writes a C file whose function takes the address of every function that the
# given MLIR C API archives define, rewriting it only when the list changes.
# Arguments: -DNM=llvm-nm -DARCHIVES=a.a|b.a -DOUTPUT=...
string(REPLACE "|" ";" ARCHIVES "${ARCHIVES}")
set(names)
foreach(archive IN LISTS ARCHIVES)
  execute_process(COMMAND ${NM} --defined-only --extern-only --format=posix ${archive}
                  OUTPUT_VARIABLE listing ERROR_QUIET)
  string(REGEX MATCHALL "(^|\n)mlir[A-Za-z0-9_]* T" found "${listing}")
  foreach(entry IN LISTS found)
    string(REGEX REPLACE "^\n?(mlir[A-Za-z0-9_]*) T$" "\\1" name "${entry}")
    list(APPEND names ${name})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

set(declarations "")
set(addresses "")
foreach(name IN LISTS names)
  string(APPEND declarations "extern void ${name}(void);\n")
  string(APPEND addresses "    (void *)&${name},\n")
endforeach()
set(content "/* Generated from the MLIR C API archives; do not edit. */
/* Only the addresses are taken: the declared signatures are placeholders. */
${declarations}
static void *const functions[] = {
${addresses}};

/* Taking every address keeps each function in the executable. */
void zelkKeepMLIRCAPILinked(void) {
  void *const *volatile sink = functions;
  (void)sink;
}
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUTPUT} "${content}")
endif()
