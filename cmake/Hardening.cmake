# Debian's hardening of its packages' binaries (what dpkg-buildflags gives):
# the checked variants of the C library's string and memory functions
# (_FORTIFY_SOURCE, which needs optimisation), a stack protector, format
# checks, and relocations read-only and bound at start (-z relro, -z now).
# The tools' .comment sections (the compiler's name, one per object) are
# removed after linking, as Debian's packaging strips them. Native Linux
# builds only: the sanitizers bring their own checks, and the Windows and
# WebAssembly builds have neither the flags nor the section.
if(NOT TARNVEL_HARDEN OR TARNVEL_SANITIZE OR WIN32 OR EMSCRIPTEN)
  set(TARNVEL_HARDENED OFF)
  return()
endif()
set(TARNVEL_HARDENED ON)
if(NOT CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  message(FATAL_ERROR "TARNVEL_HARDEN needs an optimised build (_FORTIFY_SOURCE), not '${CMAKE_BUILD_TYPE}'")
endif()
# Undefined first: some compilers define it themselves.
add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
add_link_options(-Wl,-z,relro -Wl,-z,now)
