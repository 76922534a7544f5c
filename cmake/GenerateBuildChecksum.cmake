# Writes BuildChecksum.inc with a 64-digit hex checksum of the source tree's
# state (HEAD and any uncommitted change), rewriting it only when it changes,
# so that exactly one translation unit recompiles when the source moves on.
# Arguments: -DSOURCE_DIR=... -DOUTPUT=...
execute_process(COMMAND git rev-parse HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE head ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND git diff HEAD WORKING_DIRECTORY ${SOURCE_DIR}
                OUTPUT_VARIABLE diff ERROR_QUIET)
if(NOT head)
  string(TIMESTAMP head "%s")
endif()
string(SHA256 checksum "zelk;${head};${diff}")
set(content "#define ZELK_BUILD_CHECKSUM \"${checksum}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT "${old}" STREQUAL "${content}")
  file(WRITE ${OUTPUT} "${content}")
endif()
