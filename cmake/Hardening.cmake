# Debian's hardening flags, the ones `DEB_BUILD_MAINT_OPTIONS=hardening=+all
# dpkg-buildflags` gives on amd64: stack protector, fortified libc calls,
# format checks, full RELRO with BIND_NOW, and PIE (the default of Debian's
# compilers, asked for here as well). Not with the sanitizers (the fuzz
# targets included), which instrument the same calls themselves, and not for
# Windows. scripts/check-deb checks the installed program and engine with
# readelf and the flags in the build's compile commands.
option(KT_HARDEN "Build with Debian's hardening flags (Linux, without the sanitizers)" ON)
if(KT_HARDEN AND NOT WIN32 AND NOT KT_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  # Fortify works only with the optimizer; glibc warns in Debug builds.
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  include(CheckPIESupported)
  check_pie_supported()  # with CMAKE_POSITION_INDEPENDENT_CODE: -pie for executables
endif()
