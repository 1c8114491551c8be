# The libraries the game is built on, as the desktop build finds them on the machine (Debian's
# packages). Each is one target the modules link by name; cmake/web.cmake makes the same targets
# for the browser build.
find_package(PkgConfig REQUIRED)
find_package(glm CONFIG REQUIRED)
find_package(nlohmann_json 3.11 CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(CLI11 CONFIG REQUIRED)
find_package(SDL2 REQUIRED CONFIG)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
# Recast/Detour ship no CMake or pkg-config files, so their imported targets are made by hand.
find_path(RECAST_INCLUDE_DIR DetourCrowd.h PATH_SUFFIXES recastnavigation REQUIRED)
foreach(lib Recast DetourCrowd Detour)
  find_library(RECAST_${lib}_LIBRARY ${lib} REQUIRED)
  add_library(recast::${lib} UNKNOWN IMPORTED)
  set_target_properties(recast::${lib} PROPERTIES IMPORTED_LOCATION ${RECAST_${lib}_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${RECAST_INCLUDE_DIR})
endforeach()
