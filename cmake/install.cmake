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
  "SLIPAWAY_INSTALLED_ASSETS_FROM_BIN=\"${_assets_from_bin}\";SLIPAWAY_INSTALLED_ASSETS_DIR=\"${CMAKE_INSTALL_PREFIX}/${SLIPAWAY_INSTALL_ASSETS}\"")
