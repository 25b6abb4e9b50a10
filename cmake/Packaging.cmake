# CPack: a .deb and a .tar.gz on Linux, a .zip on Windows, each holding what
# cmake --install puts in place (cmake/Install.cmake).

set(CPACK_PACKAGE_NAME tarnvel)
set(CPACK_PACKAGE_VENDOR "the tarnvel developers")
set(CPACK_PACKAGE_CONTACT "the tarnvel developers")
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
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Briefing file assembler and tools for X-Wing mission designers\n\
tarnvel assembles a mission briefing written as a keyword source into the\n\
binary briefing file the game reads, and prints a listing of it.")
  # The dependencies are read from the binaries when dpkg-shlibdeps is there;
  # otherwise the C and C++ runtimes are named.
  find_program(TARNVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(TARNVEL_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  elseif(TARNVEL_STATIC_RUNTIME)
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  endif()
endif()

include(CPack)
