# The command-line tools: each is a thin main over its command's sources,
# which are built as the static library NAME_command over tarnvel_platform
# (and so over the core), so that the tests and fuzzers run the command
# in-process. Built with the
# project's warnings, linked the same way and installed into bin/.
#
#   tarnvel_add_tool(tarnvel-dis MAIN src/tools/tarnvel-dis/main.cc
#                    SOURCES src/tools/tarnvel-dis/dis.cc)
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
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "MAIN" "SOURCES")
  if(NOT arg_MAIN OR NOT arg_SOURCES)
    message(FATAL_ERROR "tarnvel_add_tool(${name}): needs MAIN and SOURCES")
  endif()
  add_library(${name}_command STATIC ${arg_SOURCES})
  target_link_libraries(${name}_command PUBLIC tarnvel_platform)
  tarnvel_set_warnings(${name}_command)
  add_executable(${name} ${arg_MAIN})
  target_link_libraries(${name} PRIVATE ${name}_command)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
  tarnvel_set_warnings(${name})
  tarnvel_link_runtime(${name})
  if(TARNVEL_HARDENED)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:${name}>)
  endif()
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY TARNVEL_TOOLS ${name})
endfunction()
