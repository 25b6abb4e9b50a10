# CPack: a .deb and a .tar.gz on Linux, a .zip on Windows, each holding what
# cmake --install puts in place (cmake/Install.cmake).

set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VENDOR "the tarnvel developers")
set(CPACK_PACKAGE_CONTACT "${TARNVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Briefing file assembler and tools for X-Wing mission designers")
set(CPACK_PACKAGE_HOMEPAGE_URL "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 1)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Tools for making the game's files, not a game.
  set(CPACK_DEBIAN_PACKAGE_SECTION devel)
  # tarnvel-lsp.el needs eglot, which Emacs 28 lacks.
  set(CPACK_DEBIAN_PACKAGE_SUGGESTS "elpa-eglot")
  # The long description; CPack puts the summary before it and indents its
  # lines.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A mission briefing of the X-Wing space combat game is written as a plain-text
keyword source (MISSION.B) and played by the game from a binary briefing
file (MISSION.BRF). This package holds the tools around that format:
tarnvel, the assembler, which writes the briefing file byte for byte as the
game expects; tarnvel-build, which builds many briefing files at once with
compiler-style messages and replaces old ones safely; tarnvel-check, which
points at every error and likely mistake with its line and column;
tarnvel-dis, which turns a briefing file back into its source; tarnvel-lsp,
a language server that gives editors the same messages, fixes, hover and
completion as the designer types; and
tarnvel-preview, which writes an HTML page that plays a briefing in a
browser. The manual pages describe the tools and the source language; an
example briefing and syntax files for Vim and VS Code are included.")
  # The dependencies, with the versions the binaries need (libstdc++ from
  # GCC 12 on, for one), are read from the binaries by dpkg-shlibdeps, which
  # CPack runs with `file`; the packages of the package preset must have
  # them. Elsewhere, without them, the C and C++ runtimes are named.
  find_program(TARNVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  find_program(TARNVEL_FILE file)
  if(TARNVEL_PACKAGE_COMPLETE AND NOT (TARNVEL_DPKG_SHLIBDEPS AND TARNVEL_FILE))
    message(FATAL_ERROR "The .deb's versioned dependencies need dpkg-shlibdeps and file: "
                        "apt-get install dpkg-dev file")
  endif()
  if(TARNVEL_DPKG_SHLIBDEPS AND TARNVEL_FILE)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  elseif(TARNVEL_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()

include(CPack)
