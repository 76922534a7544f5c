# Build settings shared by every library and tool of the project.
#
# One build type serves development, tests and CI (optimised, no debug info),
# so that a CI build from a fresh clone hits the ccache that a developer's own
# build filled. The settings below must stay identical in scripts/build.sh.
#
# The driver users run is optimised and built without assertions: the
# assertions of MLIR's and LLVM's headers (interface-promise checks, cast
# checks in every template instance) cost the compiler a good part of its
# time. Tests run against that same build, since a second, checked build of
# everything would double CI's build time. The sanitizer build
# (ZELK_ENABLE_FUZZERS, scripts/fuzz.sh) is the checked one: it keeps the
# assertions on.
option(ZELK_ENABLE_FUZZERS "Build with sanitizers and libFuzzer targets" OFF)
if(ZELK_ENABLE_FUZZERS)
  set(ZELK_RELEASE_FLAGS "-O1")
else()
  set(ZELK_RELEASE_FLAGS "-O2 -DNDEBUG")
endif()
set(CMAKE_CXX_FLAGS_RELEASE "${ZELK_RELEASE_FLAGS}" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "${ZELK_RELEASE_FLAGS}" CACHE STRING "" FORCE)
add_compile_options(-Wall -Wno-unused-parameter -fdiagnostics-color=always)

# Source revision stamped into the version records: 8 lowercase hex digits.
# A setting of the build, fixed by default so that rebuilds of new commits
# keep hitting the cache.
set(ZELK_REVISION "2cf4d08a" CACHE STRING "Source revision of the build")
set(ZELK_ISSUE_TRACKER "https://github.com/vantrel/zelk/issues" CACHE STRING
    "Issue-tracker address printed in crash and out-of-memory messages")
set(ZELK_RELEASES_PAGE "https://github.com/vantrel/zelk/releases" CACHE STRING
    "Releases page named in the top-level manual")

# zelk_interface_tablegen(name attr|type|op): the declarations and
# definitions of the interfaces of LLVM_TARGET_DEFINITIONS, as name.h.inc and
# name.cpp.inc. A macro, so that mlir_tablegen's outputs reach the caller's
# tablegen target.
macro(zelk_interface_tablegen name kind)
  mlir_tablegen(${name}.h.inc -gen-${kind}-interface-decls)
  mlir_tablegen(${name}.cpp.inc -gen-${kind}-interface-defs)
endmacro()

# zelk_add_library(name SOURCES... [DEPENDS tblgen-targets...]
#                  [PUBLIC libs...] [LINK libs...])
# A static library of the project. Libraries its public headers include are
# PUBLIC; the others (LINK) are private, so that a new edge between libraries
# shows where it is made (scripts/check-layering.py checks the order). Every
# library links the shared libLLVM and libMLIR, never their static component
# archives. Their code is position-independent: the compiler library that
# the `zelk` executable loads is linked from them.
function(zelk_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} MLIR LLVM PRIVATE ${ARG_LINK})
endfunction()

# zelk_add_unittest(name SOURCES... [LINK libs...]): a GoogleTest binary run by ctest.
find_package(GTest)
include(GoogleTest)
function(zelk_add_unittest name)
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/unittests)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} GTest::gtest GTest::gtest_main GTest::gmock)
  # One ctest entry per binary: every test process loads the shared LLVM and
  # MLIR libraries, which costs more than most unit tests themselves.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ZELK_TEST_ENVIRONMENT}")
  set_property(GLOBAL APPEND PROPERTY ZELK_UNITTESTS ${name})
endfunction()

# Every executable and shared object carries a GNU build-ID: the compiler's
# identity (and with it the compilation cache's version) is derived from it.
add_link_options(-Wl,--build-id=sha1)

# The sanitizer and fuzzing build (ZELK_ENABLE_FUZZERS=ON, in a build folder
# of its own; scripts/fuzz.sh makes one): every object is built with
# AddressSanitizer and UndefinedBehaviorSanitizer and with libFuzzer's
# coverage, the fuzz targets link libFuzzer, and ctest runs every test under
# the sanitizers. Off by default: the normal build links each fuzz target with
# a small main that replays its seeds, so ctest still runs every target over
# them. The vptr check needs run-time type information, which LLVM and MLIR
# are built without.
if(ZELK_ENABLE_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZELK_ENABLE_FUZZERS needs clang")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr
                      -fno-sanitize-recover=undefined -fsanitize=fuzzer-no-link
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# zelk_without_sanitizers(targets...): libraries that processes built without
# the sanitizers load (compiled programs, the debugger) are built without
# them in the sanitizer build too; instrumented, they would not load.
function(zelk_without_sanitizers)
  if(ZELK_ENABLE_FUZZERS)
    foreach(target ${ARGN})
      target_compile_options(${target} PRIVATE -fno-sanitize=all)
      target_link_options(${target} PRIVATE -fno-sanitize=all)
    endforeach()
  endif()
endfunction()

# The system MLIR is not built with AddressSanitizer: its allocators' own
# poisoning, seen through our instrumented inline code, reads as false
# reports.
# A request the allocator cannot meet returns null, as it does without the
# sanitizer, so that the out-of-memory paths run as they do for users.
set(ZELK_SANITIZER_OPTIONS "allow_user_poisoning=0:detect_leaks=1:allocator_may_return_null=1")
# The environment of every ctest entry: no crash reporting, no telemetry, and
# the sanitizers' settings (harmless without them).
set(ZELK_TEST_ENVIRONMENT
    "VANTREL_CRASH_REPORTING_ENABLED=0;VANTREL_TELEMETRY_ENABLED=0"
    "ASAN_OPTIONS=${ZELK_SANITIZER_OPTIONS}"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# zelk_add_fuzzer(name SOURCES... [LINK libs...] SEEDS dir [SEED_TARGET t]
#                 [SHARDS n])
# A fuzz target, built into fuzz/: the sources define LLVMFuzzerTestOneInput
# (and optionally LLVMFuzzerInitialize). ctest runs it once over every file of
# its seed folder, which SEED_TARGET fills, and of test/fuzz/seeds/<name>,
# which keeps the inputs that once failed it; scripts/fuzz.sh fuzzes it from
# there. A target whose seeds take long is replayed as n tests of a part each.
function(zelk_add_fuzzer name)
  cmake_parse_arguments(ARG "" "SEEDS;SEED_TARGET;SHARDS" "LINK" ${ARGN})
  set(kept ${PROJECT_SOURCE_DIR}/test/fuzz/seeds/${name})
  if(IS_DIRECTORY ${kept} AND NOT ARG_SEEDS STREQUAL kept)
    set(ARG_SEEDS ${ARG_SEEDS} ${kept})
  endif()
  add_executable(${name} ${ARG_UNPARSED_ARGUMENTS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  if(ZELK_ENABLE_FUZZERS)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/test/fuzz/ReplayMain.cpp)
  endif()
  if(ARG_SEED_TARGET)
    add_dependencies(${name} ${ARG_SEED_TARGET})
  endif()
  if(NOT ARG_SHARDS OR ARG_SHARDS LESS 2)
    add_test(NAME fuzz-seeds-${name} COMMAND ${name} -runs=0 ${ARG_SEEDS})
    set_tests_properties(fuzz-seeds-${name} PROPERTIES ENVIRONMENT "${ZELK_TEST_ENVIRONMENT}")
    return()
  endif()
  math(EXPR last "${ARG_SHARDS} - 1")
  foreach(shard RANGE ${last})
    if(ZELK_ENABLE_FUZZERS)
      # libFuzzer ignores -zelk_shard and replays a folder whole: every
      # shard would run every seed.
      add_test(NAME fuzz-seeds-${name}-${shard}
               COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
                       -DSHARD=${shard} -DSHARDS=${ARG_SHARDS} "-DSEEDS=${ARG_SEEDS}"
                       -P ${PROJECT_SOURCE_DIR}/cmake/ReplayFuzzerShard.cmake)
    else()
      add_test(NAME fuzz-seeds-${name}-${shard}
               COMMAND ${name} -runs=0 -zelk_shard=${shard}/${ARG_SHARDS} ${ARG_SEEDS})
    endif()
    set_tests_properties(fuzz-seeds-${name}-${shard} PROPERTIES
                         ENVIRONMENT "${ZELK_TEST_ENVIRONMENT}")
  endforeach()
endfunction()
