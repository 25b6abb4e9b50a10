# Run by `cmake --install` (and so by CPack): installs the VS Code extension
# packaged as a .vsix, when it was built (.ci/run's vsix stage writes
# build/tarnvel-briefing.vsix), under DESTINATION. Where the tools go to a
# fixed place (a .deb, `cmake --install --prefix DIR`), the extension's
# default `tarnvel.server.path` becomes the installed tarnvel-lsp, so VS Code
# finds it whatever its PATH; in a package that unpacks anywhere (the
# .tar.gz, the Windows .zip) it stays `tarnvel-lsp` on the PATH.
#
# Set by the install code before: TARNVEL_VSIX, TARNVEL_VSIX_DESTINATION
# (relative to the prefix), TARNVEL_SERVER (the tool's path relative to the
# prefix, or empty to keep the default), TARNVEL_VSIX_WORK (a scratch folder
# in the build tree).
if(NOT EXISTS "${TARNVEL_VSIX}")
  message(STATUS "No VS Code extension to install: ${TARNVEL_VSIX} was not built")
  return()
endif()
# file(INSTALL) puts DESTDIR before an absolute destination itself.
set(destination "${CMAKE_INSTALL_PREFIX}/${TARNVEL_VSIX_DESTINATION}")
# Where the tools will stand once installed: the prefix itself, except when
# CPack installs into its staging folder for a package: a .deb installs to
# /usr, the archives unpack anywhere.
set(prefix "${CMAKE_INSTALL_PREFIX}")
if(prefix MATCHES "/_CPack_Packages/[^/]+/([A-Za-z0-9]+)/")
  if(CMAKE_MATCH_1 STREQUAL "DEB")
    set(prefix /usr)
  else()
    set(prefix "")
  endif()
endif()
string(REGEX REPLACE "/+$" "" prefix "${prefix}")
if(TARNVEL_SERVER STREQUAL "" OR prefix STREQUAL "" OR NOT IS_ABSOLUTE "${prefix}")
  file(INSTALL "${TARNVEL_VSIX}" DESTINATION "${destination}")
  return()
endif()

# A folder of its own for each run: packages may be made side by side.
string(RANDOM LENGTH 12 run)
set(scratch "${TARNVEL_VSIX_WORK}/${run}")
set(work "${scratch}/unpacked")
file(REMOVE_RECURSE "${scratch}")
file(MAKE_DIRECTORY "${work}")
file(ARCHIVE_EXTRACT INPUT "${TARNVEL_VSIX}" DESTINATION "${work}")
file(READ "${work}/extension/package.json" manifest)
string(JSON manifest SET "${manifest}" contributes configuration properties tarnvel.server.path
       default "\"${prefix}/${TARNVEL_SERVER}\"")
file(WRITE "${work}/extension/package.json" "${manifest}")
file(GLOB_RECURSE entries RELATIVE "${work}" "${work}/*")
get_filename_component(name "${TARNVEL_VSIX}" NAME)
file(MAKE_DIRECTORY "${scratch}/packed")
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf "${scratch}/packed/${name}" --format=zip ${entries}
                WORKING_DIRECTORY "${work}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "Could not pack ${name} again")
endif()
message(STATUS "The VS Code extension starts ${prefix}/${TARNVEL_SERVER}")
file(INSTALL "${scratch}/packed/${name}" DESTINATION "${destination}")
file(REMOVE_RECURSE "${scratch}")
