# Finds nlohmann-json (header-only) and offers it as the interface target
# tarnvel_json; sets TARNVEL_HAVE_JSON.
#
# A cross build cannot use the package's own target: it names the host's
# /usr/include, whose C library headers must not reach the Windows compiler.
# There the header folder alone is linked into the build tree.
set(TARNVEL_HAVE_JSON OFF)
if(CMAKE_CROSSCOMPILING)
  find_path(TARNVEL_JSON_HEADER_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(TARNVEL_JSON_HEADER_DIR)
    set(json_include ${PROJECT_BINARY_DIR}/third_party/include)
    file(MAKE_DIRECTORY ${json_include})
    if(NOT EXISTS ${json_include}/nlohmann)
      file(CREATE_LINK ${TARNVEL_JSON_HEADER_DIR}/nlohmann ${json_include}/nlohmann SYMBOLIC)
    endif()
    add_library(tarnvel_json INTERFACE)
    target_include_directories(tarnvel_json SYSTEM INTERFACE ${json_include})
    set(TARNVEL_HAVE_JSON ON)
  endif()
else()
  find_package(nlohmann_json 3 QUIET)
  if(nlohmann_json_FOUND)
    add_library(tarnvel_json INTERFACE)
    target_link_libraries(tarnvel_json INTERFACE nlohmann_json::nlohmann_json)
    set(TARNVEL_HAVE_JSON ON)
  endif()
endif()
if(NOT TARNVEL_HAVE_JSON)
  if(TARNVEL_BUILD_TESTS)
    message(FATAL_ERROR "The tests need tarnvel-lsp, which needs nlohmann-json3-dev.")
  endif()
  message(STATUS "nlohmann-json3-dev not found: tarnvel-lsp and tarnvel-preview --serve are not built")
endif()
