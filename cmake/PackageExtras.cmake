# The studio page and the VS Code extension for the packages, built by the
# package preset's build before the Windows .zip and the packages take them.
# Every tool they need is looked for at configure time, and the configure
# step stops with all that is missing and how to get it, rather than make
# packages without them.
set(missing)
find_program(TARNVEL_EMCC emcc)
find_program(TARNVEL_NPX npx)
find_program(TARNVEL_PACKAGE_NODE node)
if(NOT TARNVEL_EMCC)
  list(APPEND missing "emscripten (the studio page): apt-get install emscripten")
endif()
if(TARNVEL_PACKAGE_NODE)
  execute_process(COMMAND ${TARNVEL_PACKAGE_NODE} -p "process.versions.node.split('.')[0]"
                  OUTPUT_VARIABLE node_major OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()
if(NOT TARNVEL_PACKAGE_NODE OR NOT TARNVEL_NPX OR node_major LESS 20)
  list(APPEND missing "Node 20 or later with npm (the page's bundler, the extension's packager): "
       "apt-get install nodejs npm, and where Debian's is older, as .ci/run brings it")
endif()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/src/studio/web/node_modules/esbuild)
  list(APPEND missing "the studio page's npm packages: npm ci in src/studio/web")
endif()
if(NOT EXISTS ${PROJECT_SOURCE_DIR}/editors/textmate/node_modules/@vscode/vsce)
  list(APPEND missing "the extension's npm packages: npm ci in editors/textmate")
endif()
if(missing)
  list(JOIN missing "\n  " missing)
  message(FATAL_ERROR "The packages carry the studio page and the VS Code extension, "
                      "which need:\n  ${missing}")
endif()

add_custom_target(studio_page
  COMMAND ${CMAKE_COMMAND} --preset studio
  COMMAND ${CMAKE_COMMAND} --build --preset studio
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  BYPRODUCTS ${PROJECT_SOURCE_DIR}/build/studio/tarnvel-studio.html
  USES_TERMINAL
  COMMENT "Building the studio page (build/studio)")
add_custom_target(vscode_extension
  COMMAND ${TARNVEL_NPX} --no-install vsce package --allow-missing-repository --skip-license
          -o ${PROJECT_SOURCE_DIR}/build/tarnvel-briefing.vsix
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}/editors/textmate
  BYPRODUCTS ${PROJECT_SOURCE_DIR}/build/tarnvel-briefing.vsix
  USES_TERMINAL
  COMMENT "Packaging the VS Code extension (build/tarnvel-briefing.vsix)")
add_custom_target(package_extras ALL DEPENDS studio_page vscode_extension)
