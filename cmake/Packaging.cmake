# Installing the program and packaging it with CPack.
# - Linux: `cmake --install` lays it out as a desktop expects (GNUInstallDirs):
#   bin/keytables, the engine in lib/keytables/ (the program looks there, from
#   its own folder, when the engine is not beside it), the .desktop file, the
#   icon at the hicolor sizes and as SVG, AppStream metainfo, the manual page,
#   and in the doc folder the copyright (MIT), THIRD-PARTY-NOTICES and the
#   Debian changelog. CPack makes a DEB of it (`cpack -G DEB` in the build
#   folder) that lintian passes.
# - Windows: a folder that starts anywhere without Qt: keytables.exe with
#   dsengine.dll beside it, Qt's DLLs, platforms/qwindows.dll,
#   styles/qwindowsvistastyle.dll, Qt's translations (translations/qtbase_*.qm),
#   the mingw runtime (stripped), LICENSE.txt, THIRD-PARTY-NOTICES.txt and the
#   LGPL and GPL texts. CPack makes a ZIP of
#   it; scripts/package-windows also an MSI (resources/windows/keytables.wxs).
# Included from the top-level CMakeLists.txt when the program is built.

set(CPACK_PACKAGE_NAME keytables)
set(CPACK_PACKAGE_VENDOR "The Key tables developers")
set(KT_CONTACT "Key tables developers <keytables@users.noreply.github.com>")
set(KT_HOMEPAGE "https://github.com/keytables/keytables")
set(CPACK_PACKAGE_CONTACT "${KT_CONTACT}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${KT_HOMEPAGE}")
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
  # Qt's DLLs use the compiler's runtime as DLLs: ship the ones it names,
  # stripped (libstdc++-6.dll shrinks from 24 MB to 2 MB).
  if(MINGW)
    if(NOT CMAKE_STRIP)
      message(FATAL_ERROR "No strip for the mingw runtime DLLs (x86_64-w64-mingw32-strip)")
    endif()
    set(stripped)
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
      add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/runtime/${dll}
                         COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${CMAKE_BINARY_DIR}/runtime/${dll} ${path}
                         DEPENDS ${path} VERBATIM)
      list(APPEND stripped ${CMAKE_BINARY_DIR}/runtime/${dll})
    endforeach()
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/runtime)
    add_custom_target(runtime_dlls ALL DEPENDS ${stripped})
    install(FILES ${stripped} DESTINATION .)
  endif()
  # Qt's own translations of its base module (the boxes' buttons, the edit
  # box's menu), the same files as Linux has them from qt6-translations-l10n,
  # in translations/ beside the program, where the application looks after
  # Qt's own folder; copied into the build's bin/ too, for the tests.
  set(KT_QT_TRANSLATIONS "" CACHE PATH "Where Qt's qtbase_*.qm translations are (default: the Qt for Windows', else Debian's)")
  set(qm_dirs ${KT_QT_TRANSLATIONS})
  if(QT6_INSTALL_PREFIX AND QT6_INSTALL_TRANSLATIONS)
    list(APPEND qm_dirs ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS})
  endif()
  list(APPEND qm_dirs /usr/share/qt6/translations)
  set(qm_files)
  foreach(dir IN LISTS qm_dirs)
    file(GLOB qm_files ${dir}/qtbase_*.qm)
    if(qm_files)
      break()
    endif()
  endforeach()
  if(NOT qm_files)
    message(FATAL_ERROR "No qtbase_*.qm in ${qm_dirs}: install qt6-translations-l10n or set KT_QT_TRANSLATIONS")
  endif()
  file(COPY ${qm_files} DESTINATION ${CMAKE_BINARY_DIR}/bin/translations)
  install(FILES ${qm_files} DESTINATION translations)
  # The licence, the notices, and the texts of the LGPL 3 and the GPL 3 that
  # Qt's licence asks to go with its DLLs (Debian's copies).
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES DESTINATION . RENAME THIRD-PARTY-NOTICES.txt)
  foreach(text LGPL-3 GPL-3)
    if(NOT EXISTS /usr/share/common-licenses/${text})
      message(FATAL_ERROR "/usr/share/common-licenses/${text} is missing (Debian's base-files has it)")
    endif()
    install(FILES /usr/share/common-licenses/${text} DESTINATION . RENAME COPYING.${text}.txt)
  endforeach()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  install(TARGETS keytables RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS dsengine LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/${KT_ENGINE_SUBDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/keytables.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${PROJECT_SOURCE_DIR}/resources/linux/io.github.keytables.keytables.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/keytables-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME keytables.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/keytables.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

  # The licence as Debian's machine-readable copyright file (LICENSE's text,
  # indented, blank lines as " ."), the notices, the Debian changelog and the
  # manual page, compressed as Debian wants them (gzip -9n: reproducible).
  set(KT_DEBIAN_REVISION 1)
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
  set(KT_LICENSE_TEXT "")
  foreach(line IN LISTS license_lines)
    if(line STREQUAL "")
      string(APPEND KT_LICENSE_TEXT " .\n")
    else()
      string(APPEND KT_LICENSE_TEXT " ${line}\n")
    endif()
  endforeach()
  string(REGEX REPLACE "\n$" "" KT_LICENSE_TEXT "${KT_LICENSE_TEXT}")
  configure_file(${PROJECT_SOURCE_DIR}/resources/linux/copyright.in ${CMAKE_BINARY_DIR}/doc/copyright @ONLY)
  file(STRINGS ${PROJECT_SOURCE_DIR}/resources/linux/changelog.Debian changelog_head LIMIT_COUNT 1)
  if(NOT changelog_head MATCHES "^keytables \\(${PROJECT_VERSION}-${KT_DEBIAN_REVISION}\\) ")
    message(FATAL_ERROR "resources/linux/changelog.Debian must start with the version ${PROJECT_VERSION}-${KT_DEBIAN_REVISION}")
  endif()
  set(docs_gz)
  foreach(pair "resources/linux/changelog.Debian|changelog.Debian.gz" "resources/linux/keytables.1|keytables.1.gz")
    string(REPLACE "|" ";" pair "${pair}")
    list(GET pair 0 from)
    list(GET pair 1 to)
    add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/doc/${to}
                       COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/${from} > ${CMAKE_BINARY_DIR}/doc/${to}
                       DEPENDS ${PROJECT_SOURCE_DIR}/${from} VERBATIM)
    list(APPEND docs_gz ${CMAKE_BINARY_DIR}/doc/${to})
  endforeach()
  add_custom_target(linux_docs ALL DEPENDS ${docs_gz})
  install(FILES ${CMAKE_BINARY_DIR}/doc/copyright ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES
                ${CMAKE_BINARY_DIR}/doc/changelog.Debian.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${CMAKE_BINARY_DIR}/doc/keytables.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # The lintian override speaks of the Debian package: only an install into
  # /usr (the DEB's, or a Debian source package's build) carries it, not one
  # into a folder of the user's own.
  install(CODE "if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\" TYPE FILE
         RENAME keytables FILES \"${PROJECT_SOURCE_DIR}/resources/linux/lintian-overrides\")
  endif()")

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${KT_DEBIAN_REVISION})
  set(CPACK_DEBIAN_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the Qt and C++ runtime packages, from dpkg-shlibdeps
  # Qt's platform plugins (X11, Wayland) are loaded at run time: no library names them.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
  # The toolkit's own texts in the user's language come from Qt's translations.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "qt6-translations-l10n")
  # The extended description; CPack puts the summary above it as the synopsis.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Key tables is one window over an in-memory table of integer keys that\nstarts as 0, 1 and 2. The user edits a cached copy in a grid and a record\nnavigator, then applies the pending changes through a rule that accepts a\nchange when the row's old key is even and refuses it otherwise, or cancels\nthem. Nothing is saved.")
  # CPack calls ldconfig from postinst and postrm for any shared library
  # under /usr/lib, the private engine folder included; ldconfig has nothing
  # to do there, so the package is rebuilt without those two scripts.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebDropLdconfig.cmake)
endif()

include(CPack)
