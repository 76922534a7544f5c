# Precompiles each package directory of PACKAGES ("|"-separated) with ZELK
# into WORK and writes a seed of each into OUT through SEED_WRITER: the
# package's name on a line, then the bytecode the file holds (a package names
# itself in its own code, so it is imported under its name). A package that
# does not precompile on its own (one that imports another package of its
# test) gives no seed.
string(REPLACE "|" ";" packages "${PACKAGES}")
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/home ${WORK}/cache)
set(ENV{HOME} ${WORK}/home)
set(ENV{VANTREL_CACHE_DIR} ${WORK}/cache)
set(files)
set(index 0)
foreach(dir ${packages})
  get_filename_component(name ${dir} NAME)
  math(EXPR index "${index} + 1")
  file(MAKE_DIRECTORY ${WORK}/${index})
  set(output ${WORK}/${index}/${name}.zelkc)
  execute_process(COMMAND ${ZELK} precompile ${dir} -o ${output}
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  if(status EQUAL 0 AND EXISTS ${output})
    list(APPEND files ${output})
    get_filename_component(group ${dir} DIRECTORY)
    get_filename_component(groupName ${group} NAME)
    get_filename_component(inputs ${group} DIRECTORY)
    foreach(program ${inputs}/${groupName}-use.zelk ${group}/use.zelk)
      if(EXISTS ${program})
        configure_file(${program} ${WORK}/${index}/${name}.zelk COPYONLY)
        break()
      endif()
    endforeach()
  endif()
endforeach()
if(NOT files)
  message(FATAL_ERROR "no package of the tests precompiled")
endif()
execute_process(COMMAND ${SEED_WRITER} named-payload ${OUT} ${files}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "writing the package seeds failed")
endif()
