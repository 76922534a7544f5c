# Runs a libFuzzer target once over one shard of its seeds: the files of the
# seed folders whose index in their sorted list is SHARD modulo SHARDS.
# libFuzzer takes a folder as a corpus and has no way to run part of one, so
# the sanitizer build names the shard's files one by one (the replay driver
# of the other build selects them itself, from -zelk_shard).
#   cmake -DFUZZER=path -DSHARD=k -DSHARDS=n "-DSEEDS=dir;dir" -P ReplayFuzzerShard.cmake
set(files)
foreach(dir IN LISTS SEEDS)
  file(GLOB_RECURSE found LIST_DIRECTORIES false "${dir}/*")
  list(APPEND files ${found})
endforeach()
list(SORT files)
set(mine)
set(index 0)
foreach(file IN LISTS files)
  math(EXPR rest "${index} % ${SHARDS}")
  if(rest EQUAL SHARD)
    list(APPEND mine ${file})
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(NOT mine)
  return()
endif()
execute_process(COMMAND ${FUZZER} -runs=0 ${mine} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${FUZZER} failed on seed shard ${SHARD}/${SHARDS}: ${status}")
endif()
