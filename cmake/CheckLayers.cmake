# Checks every include of the tree against the allow list of its folder: a
# file named DEPS beside the code says what the files of that folder (and
# of its subfolders without a DEPS of their own) may include besides each
# other. Fails naming every include that its DEPS does not allow, and every
# source file that no DEPS governs.
#
# A line of DEPS names what may be included: a folder or file of the tree
# (relative to its top), or Qt for Qt's headers (<Q...>). A line may end in
# ": FILE..." to allow it to those files of the folder alone (* matches any
# run of characters: *_test.cpp). # starts a comment.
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

# The folders whose files are checked, each under some DEPS.
set(checked platform src tests bench fuzz)
# Where an include is found when it is not beside the file that includes it:
# the folders that the build puts on include paths (the public ones first),
# and the layers' private folders, so that an include of another layer's
# internal header resolves to it and is seen.
set(search_dirs platform/rtl/include platform/rtl platform/engine/include platform/db/include platform/db/testing
    platform/ui/include platform/ui/testing src
    platform/rtl/src platform/engine/src platform/db/src platform/ui/src tests bench fuzz)

# The folder of the DEPS that governs `dir` (relative to ROOT); "" for none.
function(deps_of dir out)
  set(d "${dir}")
  while(NOT d STREQUAL "")
    if(EXISTS "${ROOT}/${d}/DEPS")
      set(${out} "${d}" PARENT_SCOPE)
      return()
    endif()
    get_filename_component(d "${d}" DIRECTORY)
  endwhile()
  set(${out} "" PARENT_SCOPE)
endfunction()

# Reads the DEPS of folder `d` into allow_<d> (the entries) and only_<d>_<i>
# (the regex of the files entry i is limited to; empty for all).
function(read_deps d)
  file(STRINGS "${ROOT}/${d}/DEPS" lines)
  set(entries)
  set(i 0)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    set(only "")
    if(line MATCHES "^([^:]+):(.*)$")
      set(line "${CMAKE_MATCH_1}")
      string(STRIP "${line}" line)
      string(STRIP "${CMAKE_MATCH_2}" names)
      string(REGEX REPLACE "[ \t]+" ";" names "${names}")
      foreach(name IN LISTS names)
        string(REPLACE "." "\\." name "${name}")
        string(REPLACE "*" ".*" name "${name}")
        list(APPEND only "^${name}$")
      endforeach()
      list(JOIN only "|" only)
    endif()
    if(NOT line STREQUAL "Qt" AND NOT EXISTS "${ROOT}/${line}")
      message(FATAL_ERROR "${d}/DEPS names ${line}, which is not in the tree")
    endif()
    list(APPEND entries "${line}")
    set(only_${d}_${i} "${only}" PARENT_SCOPE)
    math(EXPR i "${i} + 1")
  endforeach()
  set(allow_${d} "${entries}" PARENT_SCOPE)
  set(read_${d} TRUE PARENT_SCOPE)
endfunction()

# What an include of `file` names, relative to ROOT; Qt for Qt's headers;
# "" when it names nothing of ours (the standard library, GoogleTest, a
# generated file).
function(resolve file include angle out)
  get_filename_component(dir "${file}" DIRECTORY)
  set(bases ${search_dirs})
  if(NOT angle)
    list(PREPEND bases "${dir}")
  endif()
  foreach(base IN LISTS bases)
    if(EXISTS "${ROOT}/${base}/${include}" AND NOT IS_DIRECTORY "${ROOT}/${base}/${include}")
      file(REAL_PATH "${ROOT}/${base}/${include}" found)
      file(REAL_PATH "${ROOT}" root)
      file(RELATIVE_PATH found "${root}" "${found}")
      set(${out} "${found}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  if(angle AND include MATCHES "^Q[A-Za-z]*(/|$)")
    set(${out} Qt PARENT_SCOPE)
    return()
  endif()
  set(${out} "" PARENT_SCOPE)
endfunction()

set(files)
foreach(top IN LISTS checked)
  file(GLOB_RECURSE found RELATIVE "${ROOT}" "${ROOT}/${top}/*.h" "${ROOT}/${top}/*.cpp" "${ROOT}/${top}/*.c"
       "${ROOT}/${top}/*.inc")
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
  get_filename_component(dir "${file}" DIRECTORY)
  get_filename_component(name "${file}" NAME)
  deps_of("${dir}" deps)
  if(deps STREQUAL "")
    message("${file}: no DEPS in its folder or above says what it may include")
    math(EXPR broken "${broken} + 1")
    continue()
  endif()
  if(NOT read_${deps})
    read_deps("${deps}")
  endif()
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
    resolve("${file}" "${include}" "${angle}" target)
    if(target STREQUAL "")
      continue()
    endif()
    string(FIND "${target}" "${deps}/" own)
    if(own EQUAL 0)
      continue()  # the folder's own
    endif()
    set(allowed FALSE)
    set(i 0)
    foreach(entry IN LISTS allow_${deps})
      string(FIND "${target}" "${entry}/" under)
      if(target STREQUAL entry OR under EQUAL 0)
        if(only_${deps}_${i} STREQUAL "" OR name MATCHES "${only_${deps}_${i}}")
          set(allowed TRUE)
          break()
        endif()
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    if(NOT allowed)
      message("${file} includes ${include} (${target}), which ${deps}/DEPS does not allow")
      math(EXPR broken "${broken} + 1")
    endif()
  endforeach()
endforeach()

list(LENGTH files count)
if(broken GREATER 0)
  message(FATAL_ERROR "${broken} include(s) outside their folder's allow list")
endif()
message("${count} files, every include allowed by its folder's DEPS")
