# What `cmake --install` puts where: the tools (tarnvel_add_tool) in bin/,
# the manual pages in share/man/man1 and man5, and the documents, the
# example and the editor files in share/doc/tarnvel.

file(GLOB TARNVEL_MAN1_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.1)
file(GLOB TARNVEL_MAN5_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.5)
install(FILES ${TARNVEL_MAN1_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TARNVEL_MAN5_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)

install(FILES README.md LICENSE CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/editors)
  install(DIRECTORY editors/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/editors
          PATTERN node_modules EXCLUDE)
endif()
