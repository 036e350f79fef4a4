# Runs a program for a test and passes only when it ends with status 0, its
# output (standard output and error together) matches EXPECT, and none of it
# matches REFUSE. CTest's own PASS_REGULAR_EXPRESSION ignores the exit
# status, so a program that printed the right thing and then failed passed.
# Usage: cmake -DPROGRAM=exe [-DEMULATOR=runner] -DEXPECT=regex [-DREFUSE=regex] -P expect_output.cmake
if(NOT DEFINED PROGRAM OR NOT DEFINED EXPECT)
  message(FATAL_ERROR "expect_output.cmake needs PROGRAM and EXPECT")
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
message("${out}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${PROGRAM} ended with status ${status}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "${PROGRAM} did not print \"${EXPECT}\"")
endif()
if(DEFINED REFUSE AND NOT REFUSE STREQUAL "" AND out MATCHES "${REFUSE}")
  message(FATAL_ERROR "${PROGRAM} printed \"${REFUSE}\"")
endif()
