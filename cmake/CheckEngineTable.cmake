# Checks the engine's table of entry points against its one caller: every
# entry of dse_api (platform/engine/include/dsengine/dsengine.h) is called
# by platform/db's code (tests and comments aside), or its comment says "Superseded by X"
# where X is an entry that db calls. Fails naming each entry that is
# neither, so an entry that loses its last caller gets its successor named.
#
#   cmake -DROOT=<source tree> [-DUNCALLED=<entry>] -P CheckEngineTable.cmake
#
# UNCALLED counts db's calls of one entry as absent, so the check can be
# seen to fail on a tree it would otherwise pass.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT not given")
endif()

set(header "${ROOT}/platform/engine/include/dsengine/dsengine.h")
file(STRINGS "${header}" lines)

# db's own code: what it calls. Its tests and the fake engine it builds for
# the loader's tests do not count.
file(GLOB_RECURSE db_files "${ROOT}/platform/db/src/*.cpp" "${ROOT}/platform/db/src/*.h"
     "${ROOT}/platform/db/include/*.h")
list(FILTER db_files EXCLUDE REGEX "_test\\.cpp$")
set(db_code "")
foreach(f IN LISTS db_files)
  file(READ "${f}" text)
  string(APPEND db_code "${text}\n")
endforeach()

# Comments do not call: an entry named in one (as a call would name it)
# still counts as uncalled.
string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" db_code "${db_code}")
string(REGEX REPLACE "//[^\n]*" "" db_code "${db_code}")

function(called_by_db entry out)
  set(${out} FALSE PARENT_SCOPE)
  if(entry STREQUAL UNCALLED)
    return()
  endif()
  # Through the table: api_->entry(, api.entry(, SrcApi().entry(.
  if(db_code MATCHES "([Aa]pi_?->|[Aa]pi\\.|[Aa]pi\\(\\)\\.)${entry}\\(")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The entries in table order, each with the comment just above it.
set(entries)
set(inside FALSE)
set(comment "")
foreach(line IN LISTS lines)
  if(line MATCHES "^typedef struct dse_api {")
    set(inside TRUE)
  elseif(inside AND line MATCHES "^} dse_api;")
    break()
  elseif(inside AND line MATCHES "\\(\\*([a-z_0-9]+)\\)\\(")
    set(entry "${CMAKE_MATCH_1}")
    list(APPEND entries ${entry})
    set(successor_${entry} "")
    if(comment MATCHES "Superseded by ([a-z_0-9]+)")
      set(successor_${entry} "${CMAKE_MATCH_1}")
    endif()
    set(comment "")
  elseif(inside)
    string(APPEND comment " ${line}")
  endif()
endforeach()
if(NOT entries)
  message(FATAL_ERROR "no entries found in ${header}")
endif()

set(broken 0)
foreach(entry IN LISTS entries)
  called_by_db(${entry} called)
  set(successor "${successor_${entry}}")
  if(successor)
    called_by_db(${successor} successor_called)
    if(NOT successor IN_LIST entries)
      message("${entry}: superseded by ${successor}, which is no entry of the table")
      math(EXPR broken "${broken} + 1")
    elseif(NOT successor_called)
      message("${entry}: superseded by ${successor}, which db does not call")
      math(EXPR broken "${broken} + 1")
    endif()
  elseif(NOT called)
    message("${entry}: not called by db and not marked superseded")
    math(EXPR broken "${broken} + 1")
  endif()
endforeach()

list(LENGTH entries count)
if(broken GREATER 0)
  message(FATAL_ERROR "${broken} of the engine's ${count} entries neither called by db nor superseded")
endif()
message("${count} entries, each called by db or superseded by one it calls")
