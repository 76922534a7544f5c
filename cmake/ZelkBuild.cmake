# Build settings shared by every library and tool of the project.
#
# One build type serves development, tests and CI (optimised, no debug info),
# so that a CI build from a fresh clone hits the ccache that a developer's own
# build filled. The settings below must stay identical in scripts/build.sh.

set(CMAKE_CXX_FLAGS_RELEASE "-O1" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_RELEASE "-O1" CACHE STRING "" FORCE)
add_compile_options(-Wall -Wno-unused-parameter -fdiagnostics-color=always)

# Source revision stamped into the version records: 8 lowercase hex digits.
# A setting of the build, fixed by default so that rebuilds of new commits
# keep hitting the cache.
set(ZELK_REVISION "2cf4d08a" CACHE STRING "Source revision of the build")
set(ZELK_ISSUE_TRACKER "https://github.com/vantrel/zelk/issues" CACHE STRING
    "Issue-tracker address printed in crash and out-of-memory messages")
set(ZELK_RELEASES_PAGE "https://github.com/vantrel/zelk/releases" CACHE STRING
    "Releases page named in the top-level manual")

# zelk_add_library(name SOURCES... [DEPENDS tblgen-targets...] [LINK libs...])
# A static library of the project. Every library links the shared libLLVM and
# libMLIR, never their static component archives.
function(zelk_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LINK" ${ARGN})
  add_library(${name} STATIC ${ARG_UNPARSED_ARGUMENTS})
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  target_link_libraries(${name} PUBLIC ${ARG_LINK} MLIR LLVM)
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
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
                       "VANTREL_CRASH_REPORTING_ENABLED=0;VANTREL_TELEMETRY_ENABLED=0")
  set_property(GLOBAL APPEND PROPERTY ZELK_UNITTESTS ${name})
endfunction()

# Every executable and shared object carries a GNU build-ID: the compiler's
# identity (and with it the compilation cache's version) is derived from it.
add_link_options(-Wl,--build-id=sha1)
