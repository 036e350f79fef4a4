# Installing the program and packaging it with CPack.
# - Linux: `cmake --install` lays it out as a desktop expects (GNUInstallDirs):
#   bin/keytables, the engine in lib/keytables/ (the program looks there, from
#   its own folder, when the engine is not beside it), the .desktop file, the
#   icon at the hicolor sizes and as SVG, and AppStream metainfo. CPack makes a
#   DEB of it (`cpack -G DEB` in the build folder).
# - Windows: a folder that starts anywhere without Qt: keytables.exe with
#   dsengine.dll beside it, Qt's DLLs, platforms/qwindows.dll,
#   styles/qwindowsvistastyle.dll and the mingw runtime. CPack makes a ZIP
#   of it.
# Included from the top-level CMakeLists.txt when the program is built.

set(CPACK_PACKAGE_NAME keytables)
set(CPACK_PACKAGE_VENDOR "The keytables developers")
set(CPACK_PACKAGE_CONTACT "The keytables developers <keytables@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Edit a cached table of integer keys and apply or cancel the changes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY keytables)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)  # its targets, in this folder's scope
  install(TARGETS keytables dsengine RUNTIME DESTINATION . LIBRARY DESTINATION .)
  foreach(qt Core Gui Widgets)
    install(FILES $<TARGET_FILE:Qt6::${qt}> DESTINATION .)
  endforeach()
  install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
  install(FILES $<TARGET_FILE:Qt6::QWindowsVistaStylePlugin> DESTINATION styles)
  # Qt's DLLs use the compiler's runtime as DLLs: ship the ones it names.
  if(MINGW)
    foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                      OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
      if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
        # winpthread sits with the target's libraries, not the compiler's.
        find_file(path_${dll} ${dll} PATHS /usr/${CMAKE_CXX_COMPILER_TARGET} /usr/x86_64-w64-mingw32
                  PATH_SUFFIXES lib bin NO_DEFAULT_PATH)
        set(path ${path_${dll}})
      endif()
      if(NOT EXISTS "${path}")
        message(FATAL_ERROR "The mingw runtime ${dll} was not found; the deployed folder needs it")
      endif()
      install(FILES ${path} DESTINATION .)
    endforeach()
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS keytables RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS dsengine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${KT_ENGINE_SUBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/keytables.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/keytables.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/keytables-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME keytables.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/keytables.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the Qt and C++ runtime packages, from dpkg-shlibdeps
  # Qt's platform plugins (X11, Wayland) are loaded at run time: no library names them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Edit a cached table of integer keys and apply or cancel the changes\n One window over an in-memory table of integer keys that starts as 0, 1 and 2.\n Pending changes are applied through a rule that accepts a change when the\n row's old key is even; nothing is saved.")
endif()

include(CPack)
