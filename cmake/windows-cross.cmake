# Toolchain for the cross build to 64-bit Windows: Debian's mingw-w64 (posix
# threads) and a Qt 6 for Windows. The Qt is KT_QT_MINGW_DIR when set (a Qt
# unpacked anywhere); otherwise the archive next to the project
# (../shared/windows/qt6-mingw-6.4.2.tar.xz, or KT_QT_MINGW_ARCHIVE) is
# unpacked once into build/qt6-mingw, never into the source tree.
# Used by the "windows-cross" preset.

# try_compile runs this file again in other folders: hand the choice on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KT_QT_MINGW_DIR)

get_filename_component(_kt_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
if(NOT KT_QT_MINGW_DIR)
  set(_kt_qt "${_kt_source}/build/qt6-mingw")
  if(NOT EXISTS "${_kt_qt}/lib/cmake/Qt6/qt.toolchain.cmake")
    if(NOT KT_QT_MINGW_ARCHIVE)
      get_filename_component(KT_QT_MINGW_ARCHIVE "${_kt_source}/../shared/windows/qt6-mingw-6.4.2.tar.xz" ABSOLUTE)
    endif()
    if(NOT EXISTS "${KT_QT_MINGW_ARCHIVE}")
      message(FATAL_ERROR "No Qt for Windows: set KT_QT_MINGW_DIR to an unpacked qt6-mingw folder, "
                          "or KT_QT_MINGW_ARCHIVE to its archive (looked for ${KT_QT_MINGW_ARCHIVE})")
    endif()
    message(STATUS "Unpacking ${KT_QT_MINGW_ARCHIVE} into ${_kt_source}/build")
    file(MAKE_DIRECTORY "${_kt_source}/build")
    file(ARCHIVE_EXTRACT INPUT "${KT_QT_MINGW_ARCHIVE}" DESTINATION "${_kt_source}/build")
  endif()
  set(KT_QT_MINGW_DIR "${_kt_qt}" CACHE PATH "Qt 6 for Windows (mingw-w64) to build against")
endif()

# Qt's own toolchain file: it chain-loads its mingw-posix.cmake and makes
# find_package(Qt6) find this Qt while the host tools stay Debian's.
include("${KT_QT_MINGW_DIR}/lib/cmake/Qt6/qt.toolchain.cmake")
