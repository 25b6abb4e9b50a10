# Finds cpp-httplib (Debian's libcpp-httplib-dev, a compiled library with
# its header) for the live preview server, and builds the server as the
# static library tarnvel_preview_server; sets TARNVEL_HAVE_PREVIEW_SERVER.
#
# The page's gestures arrive as JSON, read with nlohmann-json.
#
# Debian builds the library with OpenSSL, zlib and Brotli support, and its
# classes change shape with those options: the compile flags come from its
# pkg-config file, so the header is read as the library was built. A cross
# build (Windows) has no such library: there tarnvel-preview is built
# without --serve.
set(TARNVEL_HAVE_PREVIEW_SERVER OFF)
if(NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(TARNVEL_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
  endif()
  if(TARNVEL_HTTPLIB_FOUND AND TARNVEL_HAVE_JSON)
    add_library(tarnvel_preview_server STATIC src/preview_server/preview_server.cc)
    target_link_libraries(tarnvel_preview_server PUBLIC tarnvel_core PRIVATE PkgConfig::TARNVEL_HTTPLIB tarnvel_json)
    tarnvel_set_warnings(tarnvel_preview_server)
    set(TARNVEL_HAVE_PREVIEW_SERVER ON)
  else()
    message(STATUS "Live preview off: tarnvel-preview --serve needs libcpp-httplib-dev and nlohmann-json3-dev")
  endif()
endif()
