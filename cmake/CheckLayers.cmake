# Checks that no file of a layer includes a header of a layer above it:
# rtl < engine < db < ui < the program (src/). Qt's headers belong to the
# ui layer, so nothing below it may include one either. Fails naming every
# file and include that breaks the order.
#
#   cmake -DROOT=<source tree> [-DPLANT=<file>:<include>] -P CheckLayers.cmake
#   (an include in angle brackets as <QString>)
#
# PLANT adds one include to one file as if it were written there, so the
# check can be seen to fail on a tree it would otherwise pass.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT not given")
endif()

set(layers rtl engine db ui program)
set(dir_rtl platform/rtl)
set(dir_engine platform/engine)
set(dir_db platform/db)
set(dir_ui platform/ui)
set(dir_program src)
# Where an include is found when it is not beside the file that includes it.
set(search_dirs platform/rtl/include platform/rtl/testing platform/engine/include platform/engine/src
    platform/db/include platform/db/testing platform/ui/include platform/ui/testing src)

# The rank of a path relative to ROOT in the order above; -1 outside every layer.
function(layer_of path out)
  set(rank 0)
  foreach(layer IN LISTS layers)
    string(FIND "${path}" "${dir_${layer}}/" at)
    if(at EQUAL 0)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()

# The rank of the layer an include of `file` (relative to ROOT) names; -1 when
# it names none of ours (the standard library, GoogleTest, a generated file).
function(layer_of_include file include angle out)
  set(${out} -1 PARENT_SCOPE)
  if(angle)
    if(include MATCHES "^Q[A-Za-z]*(/|$)")
      set(${out} 3 PARENT_SCOPE)  # Qt: the ui layer's
    endif()
    return()
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  foreach(base IN ITEMS "${dir}" ${search_dirs})
    if(EXISTS "${ROOT}/${base}/${include}")
      file(RELATIVE_PATH found "${ROOT}" "${ROOT}/${base}/${include}")
      layer_of("${found}" rank)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(files)
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${dir_${layer}}/*.h" "${ROOT}/${dir_${layer}}/*.cpp"
       "${ROOT}/${dir_${layer}}/*.c")
  list(APPEND files ${found})
endforeach()
if(NOT files)
  message(FATAL_ERROR "no sources under ${ROOT}")
endif()

set(planted_file "")
if(PLANT)
  string(REPLACE ":" ";" plant "${PLANT}")
  list(GET plant 0 planted_file)
  list(GET plant 1 planted_include)
endif()

set(broken 0)
foreach(file IN LISTS files)
  layer_of("${file}" own)
  file(STRINGS "${ROOT}/${file}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  if(file STREQUAL planted_file)
    if(planted_include MATCHES "^<")
      list(APPEND lines "#include ${planted_include}")
    else()
      list(APPEND lines "#include \"${planted_include}\"")
    endif()
  endif()
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[<\"]([^>\"]+)[>\"]" _ "${line}")
    set(include "${CMAKE_MATCH_1}")
    string(FIND "${line}" "<" lt)
    string(FIND "${line}" "\"" quote)
    set(angle FALSE)
    if(lt GREATER_EQUAL 0 AND (quote LESS 0 OR lt LESS quote))
      set(angle TRUE)
    endif()
    layer_of_include("${file}" "${include}" "${angle}" theirs)
    if(theirs GREATER own)
      list(GET layers ${own} own_name)
      list(GET layers ${theirs} their_name)
      message("${file} (${own_name}) includes ${include} (${their_name})")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include(s) of a higher layer")
endif()
message("${count} files, every include of its own layer or below")
