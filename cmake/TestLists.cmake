# A test program whose discovery lists no tests (a run under Wine that
# prints nothing, say) would add nothing to CTest, and the run would pass
# without it. At the end of the configuration, every gtest_discover_tests
# of the tree gets a check that CTest reads right after the discovered
# list: a program that listed none is a failing test "<target>_lists_no_tests".
function(kt_check_test_lists dir)
  get_property(includes DIRECTORY ${dir} PROPERTY TEST_INCLUDE_FILES)
  get_property(bindir DIRECTORY ${dir} PROPERTY BINARY_DIR)
  set(checks "")
  foreach(file IN LISTS includes)
    # gtest_discover_tests names its file <binary dir>/<target>[<n>]_include.cmake
    # and sets <target>_TESTS in it.
    if(file MATCHES "/([^/]+)\\[[0-9]+\\]_include\\.cmake$")
      string(APPEND checks "if(NOT ${CMAKE_MATCH_1}_TESTS)\n"
                           "  add_test(${CMAKE_MATCH_1}_lists_no_tests \"${CMAKE_COMMAND}\" -E false)\n"
                           "endif()\n")
    endif()
  endforeach()
  if(checks)
    file(WRITE ${bindir}/test_lists_check.cmake "${checks}")
    set_property(DIRECTORY ${dir} APPEND PROPERTY TEST_INCLUDE_FILES ${bindir}/test_lists_check.cmake)
  endif()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    kt_check_test_lists(${sub})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kt_check_test_lists ${CMAKE_SOURCE_DIR})
