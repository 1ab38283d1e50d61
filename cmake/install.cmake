# Installation and packages. On Linux: the program and its manual page in the
# usual places, packed by cpack into a .deb. On Windows: igoconv.exe, the
# README, its manual (doc/manual.md) and the license texts, packed into a .zip.
include(GNUInstallDirs)

if(WIN32)
  install(TARGETS igoconv RUNTIME DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/manual.md DESTINATION doc)
  # The license texts of zlib and libzip, which igoconv.exe carries.
  install(DIRECTORY ${IGOCONV_LIBZIP_DIR}/licenses/ DESTINATION licenses)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  install(TARGETS igoconv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/igoconv.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/manual.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/doc)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # libsqlite3-0, libzip4, libstdc++6, libc6
endif()

set(CPACK_PACKAGE_NAME igoconv)
set(CPACK_PACKAGE_VENDOR "igoconv developers")
set(CPACK_PACKAGE_CONTACT "igoconv developers <igoconv@example.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
include(CPack)
