# `cmake --install` lays out the program and its assets:
#   <prefix>/bin/slipaway
#   <prefix>/share/slipaway/assets/...
# The program looks for its assets beside itself, then at that place relative to its own
# folder (so an installed tree can be moved or packaged), then under the install prefix, and
# last in the source tree it was built from.
include(GNUInstallDirs)

set(SLIPAWAY_INSTALL_ASSETS "${CMAKE_INSTALL_DATADIR}/slipaway/assets")
install(TARGETS slipaway RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${SLIPAWAY_ASSETS_DIR}/ DESTINATION ${SLIPAWAY_INSTALL_ASSETS})

file(RELATIVE_PATH _assets_from_bin "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${SLIPAWAY_INSTALL_ASSETS}")
set_source_files_properties(${CMAKE_SOURCE_DIR}/app/options.cpp DIRECTORY ${CMAKE_SOURCE_DIR}/app
  PROPERTIES COMPILE_DEFINITIONS
  "SLIPAWAY_INSTALLED_ASSETS_FROM_BIN=\"${_assets_from_bin}\";SLIPAWAY_INSTALLED_ASSETS_DIR=\"${CMAKE_INSTALL_PREFIX}/${SLIPAWAY_INSTALL_ASSETS}\";SLIPAWAY_BUILD_DIR=\"${CMAKE_BINARY_DIR}\"")

# The desktop's view of the game: its menu entry and icon, its manual page, its licence.
#   <prefix>/share/applications/slipaway.desktop
#   <prefix>/share/icons/hicolor/scalable/apps/slipaway.svg
#   <prefix>/share/man/man6/slipaway.6.gz
#   <prefix>/share/doc/slipaway/copyright
set(_packaging ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${_packaging}/slipaway.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_packaging}/slipaway.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
configure_file(${_packaging}/slipaway.6 ${CMAKE_BINARY_DIR}/packaging/slipaway.6 @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/slipaway.6.gz
                   COMMAND gzip -9n -c ${CMAKE_BINARY_DIR}/packaging/slipaway.6 > ${CMAKE_BINARY_DIR}/packaging/slipaway.6.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/slipaway.6 VERBATIM)
add_custom_target(slipaway_manual ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/slipaway.6.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/slipaway.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)

# `cpack` makes a Debian package that installs under /usr: the run-time libraries come from
# dpkg-shlibdeps, the fonts the game draws its text with are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME slipaway)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "the Slip Away developers")
set(CPACK_PACKAGE_CONTACT "the Slip Away developers <maintainers@slipaway.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "stealth-runner arcade game: run, hide in the crowd, slip away")
set(CPACK_PACKAGE_DESCRIPTION "Your character runs by itself along a curved track; drag sideways to steer. Police officers chase you and leap at you; slip into the crowds walking down the track to hide. Treasures stack on you as extra lives, and every level ends in a finish-line show.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core, fonts-league-spartan, libgl1-mesa-dri")
set(CPACK_STRIP_FILES ON)
include(CPack)
