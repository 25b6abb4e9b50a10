# The command-line tools: each is a thin main over tarnvel_core, built with
# the project's warnings, linked the same way and installed into bin/.
#
#   tarnvel_add_tool(tarnvel-dis src/dis/main.cc)
#
# Every tool lands in the top of the build tree, so the golden tests and the
# packages find all of them in one folder. The names of the registered tools
# are kept in the global property TARNVEL_TOOLS.

option(TARNVEL_STATIC_RUNTIME
  "Link the C++ runtime (and on Windows every other runtime library) statically" OFF)

# Links `target` against the static runtime when TARNVEL_STATIC_RUNTIME is on.
# The sanitizers need the shared runtime, so they take precedence.
function(tarnvel_link_runtime target)
  if(NOT TARNVEL_STATIC_RUNTIME OR TARNVEL_SANITIZE)
    return()
  endif()
  if(WIN32)
    # Also the threads library (libwinpthread), so that an .exe needs no DLL
    # beside it, only the system's.
    target_link_options(${target} PRIVATE -static)
  else()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()

function(tarnvel_add_tool name)
  if(NOT ARGN)
    message(FATAL_ERROR "tarnvel_add_tool(${name}): no sources given")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE tarnvel_core)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  tarnvel_set_warnings(${name})
  tarnvel_link_runtime(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TARNVEL_TOOLS ${name})
endfunction()
