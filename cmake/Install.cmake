# What `cmake --install` puts where, and so what the packages hold: the tools
# (tarnvel_add_tool) in bin/; the documents, the example and the editor files
# a user installs (not their tests or lock files) in share/doc/tarnvel. The
# editor files also go where the editors look for them on Linux: Vim's in
# share/vim/vimfiles, Neovim's (tarnvel.lua and the same Vim files) in
# share/nvim/site, Emacs's in share/emacs/site-lisp; the VS Code extension,
# when its .vsix was built, to share/tarnvel (Windows: the top folder). On
# Linux the manual pages go to share/man/man1 and man5 and a Debian
# copyright file to the documents; on Windows the manual pages go as text
# files, made from the same pages at build time, to doc/, with a README.txt
# on running the tools from a command prompt at the top.
#
# tests/scripts/package_contents.sh lists what each package must hold.

file(GLOB TARNVEL_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-8])

install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(DIRECTORY editors/vim/compiler editors/vim/ftdetect editors/vim/ftplugin editors/vim/syntax
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors/vim)
install(FILES editors/textmate/package.json editors/textmate/tarnvel.tmLanguage.json
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors/textmate)
install(FILES editors/neovim/tarnvel.lua DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors/neovim)
install(FILES editors/emacs/tarnvel-lsp.el DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors/emacs)
set(TARNVEL_VIM_FOLDERS editors/vim/compiler editors/vim/ftdetect editors/vim/ftplugin
    editors/vim/syntax)
if(NOT WIN32)
  install(DIRECTORY ${TARNVEL_VIM_FOLDERS} DESTINATION ${CMAKE_INSTALL_DATADIR}/vim/vimfiles)
  install(DIRECTORY ${TARNVEL_VIM_FOLDERS} DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site)
  install(FILES editors/neovim/tarnvel.lua DESTINATION ${CMAKE_INSTALL_DATADIR}/nvim/site/lua)
  install(FILES editors/emacs/tarnvel-lsp.el DESTINATION ${CMAKE_INSTALL_DATADIR}/emacs/site-lisp)
endif()

# The VS Code extension as .ci/run's vsix stage builds it.
set(TARNVEL_VSIX ${PROJECT_SOURCE_DIR}/build/tarnvel-briefing.vsix
    CACHE FILEPATH "The VS Code extension to install, when it exists")
set(vsix_destination ${CMAKE_INSTALL_DATADIR}/tarnvel)
set(vsix_server "")
if(WIN32)
  set(vsix_destination .)
elseif(TARGET tarnvel-lsp)
  set(vsix_server ${CMAKE_INSTALL_BINDIR}/tarnvel-lsp)
endif()
install(CODE "set(TARNVEL_VSIX \"${TARNVEL_VSIX}\")
set(TARNVEL_VSIX_DESTINATION \"${vsix_destination}\")
set(TARNVEL_SERVER \"${vsix_server}\")
set(TARNVEL_VSIX_WORK \"${PROJECT_BINARY_DIR}/vsix-install\")")
install(SCRIPT cmake/InstallVsix.cmake)

# The studio, one HTML page that opens from disk, as the studio preset
# builds it (before the packages, in .ci/run): beside the .vsix, at the top
# of the Windows zip, where a designer double-clicks it.
set(TARNVEL_STUDIO_PAGE ${PROJECT_SOURCE_DIR}/build/studio/tarnvel-studio.html
    CACHE FILEPATH "The studio page to install, when it exists")
install(FILES ${TARNVEL_STUDIO_PAGE} DESTINATION ${vsix_destination} OPTIONAL)

if(WIN32)
  # The manual pages as plain text with CR-LF line ends, made by the host's
  # groff (groff-base): NAME.SECTION.txt.
  find_program(TARNVEL_GROFF groff NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(manual_texts)
  foreach(page ${TARNVEL_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    set(text ${PROJECT_BINARY_DIR}/manuals/${name}.txt)
    add_custom_command(
      OUTPUT ${text}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${TARNVEL_GROFF} -DPAGE=${page} -DOUTPUT=${text}
              -P ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/ManualText.cmake
      COMMENT "Writing the manual page ${name} as text")
    list(APPEND manual_texts ${text})
  endforeach()
  add_custom_target(manual_texts ALL DEPENDS ${manual_texts})
  install(FILES ${manual_texts} DESTINATION doc)
  # README.txt with CR-LF line ends too, as Windows's editors expect.
  file(READ ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt readme)
  string(REPLACE "\r\n" "\n" readme "${readme}")
  string(REPLACE "\n" "\r\n" readme "${readme}")
  file(WRITE ${PROJECT_BINARY_DIR}/README.txt "${readme}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt)
  install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
else()
  # The manual pages compressed, as Debian keeps them (gzip -9n: no name or
  # time in the header, so a build gives the same bytes again).
  find_program(TARNVEL_GZIP gzip REQUIRED)
  set(manual_pages)
  foreach(page ${TARNVEL_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    get_filename_component(section ${page} LAST_EXT)
    string(SUBSTRING ${section} 1 -1 section)
    set(packed ${PROJECT_BINARY_DIR}/man/${name}.gz)
    add_custom_command(
      OUTPUT ${packed}
      COMMAND ${CMAKE_COMMAND} -E copy ${page} ${PROJECT_BINARY_DIR}/man/${name}
      COMMAND ${TARNVEL_GZIP} -9nf ${PROJECT_BINARY_DIR}/man/${name}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${name}")
    list(APPEND manual_pages ${packed})
    install(FILES ${packed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endforeach()
  add_custom_target(manual_pages ALL DEPENDS ${manual_pages})
  # A Debian changelog for the release, pointing at CHANGELOG.md beside it;
  # its date is the build's (SOURCE_DATE_EPOCH, where set).
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/changelog CONTENT
"tarnvel (${PROJECT_VERSION}) unstable; urgency=medium

  * Release ${PROJECT_VERSION}. What changed is told in CHANGELOG.md beside this file.

 -- ${TARNVEL_PACKAGE_MAINTAINER}  ${changelog_date}
")
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E copy changelog debian-changelog/changelog
    COMMAND ${TARNVEL_GZIP} -9nf debian-changelog/changelog
    COMMAND ${CMAKE_COMMAND} -E rename debian-changelog/changelog.gz changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    COMMENT "Compressing the Debian changelog")
  add_custom_target(debian_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
  # lintian's overrides, with their reasons, in the .deb alone: CPack
  # installs each package into a staging folder of its own generator.
  install(CODE "if(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" MATCHES \"/_CPack_Packages/[^/]+/DEB/\")
  file(INSTALL \"${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides\"
       DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATADIR}/lintian/overrides\"
       RENAME tarnvel)
endif()")
  # The licence in the machine-readable form of a Debian copyright file.
  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "\n+$" "" licence "${licence}")
  string(REGEX MATCH "Copyright \\(c\\) [^\n]*" holder "${licence}")
  string(REGEX REPLACE "^Copyright \\(c\\) " "" holder "${holder}")
  # The licence text without its title and copyright line, each line
  # indented, an empty line as " .".
  string(REGEX REPLACE "^MIT License\n+Copyright[^\n]*\n+" "" terms "${licence}")
  string(REPLACE "\n\n" "\n.\n" terms "${terms}")
  string(REPLACE "\n" "\n " terms "${terms}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: tarnvel

Files: *
Copyright: ${holder}
License: Expat
 ${terms}
")
  install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
