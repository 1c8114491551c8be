# The browser build (emscripten): the same library targets as cmake/libraries.cmake, made from
# the folders scripts/web.sh builds SDL2, Bullet and Recast/Detour into from Debian's sources,
# and the header-only libraries seen through a folder of their own.
foreach(var SLIPAWAY_WEB_SDL SLIPAWAY_WEB_BULLET SLIPAWAY_WEB_RECAST SLIPAWAY_WEB_HEADERS)
  if(NOT IS_DIRECTORY "${${var}}")
    message(FATAL_ERROR "${var} names no folder (\"${${var}}\"): build the web preset with scripts/web.sh")
  endif()
endforeach()
set(SLIPAWAY_TESTS OFF CACHE BOOL "" FORCE)
set(SLIPAWAY_BENCH OFF CACHE BOOL "" FORCE)

# nlohmann-json and CLI11 report errors by throwing: emscripten's JavaScript-based exceptions.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(slipaway_web_library target)
  cmake_parse_arguments(L "" "" "INCLUDES;LIBRARIES;DEFINES" ${ARGN})
  add_library(${target} INTERFACE IMPORTED)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${L_INCLUDES}"
                        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${L_INCLUDES}"
                        INTERFACE_LINK_LIBRARIES "${L_LIBRARIES}"
                        INTERFACE_COMPILE_DEFINITIONS "${L_DEFINES}")
endfunction()

set(_h ${SLIPAWAY_WEB_HEADERS})
slipaway_web_library(glm::glm INCLUDES ${_h})
slipaway_web_library(nlohmann_json::nlohmann_json INCLUDES ${_h})
slipaway_web_library(CLI11::CLI11 INCLUDES ${_h})
# spdlog and fmt from their headers alone (Debian's spdlog takes fmt from outside).
slipaway_web_library(spdlog::spdlog INCLUDES ${_h} DEFINES SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)
# stb's headers are included as <stb/...> from anywhere.
include_directories(SYSTEM ${_h})

set(_sdl ${SLIPAWAY_WEB_SDL})
slipaway_web_library(SDL2::SDL2 INCLUDES ${_sdl}/include/SDL2 LIBRARIES ${_sdl}/lib/libSDL2.a)
# WebGL 2 is the browser's OpenGL ES 3.0: emscripten's own headers and library.
slipaway_web_library(PkgConfig::GLESV2 LIBRARIES "-sMIN_WEBGL_VERSION=2;-sMAX_WEBGL_VERSION=2")
set(_b ${SLIPAWAY_WEB_BULLET})
slipaway_web_library(PkgConfig::BULLET INCLUDES ${_b}/include/bullet
  LIBRARIES ${_b}/lib/libBulletDynamics.a ${_b}/lib/libBulletCollision.a ${_b}/lib/libLinearMath.a)
set(_r ${SLIPAWAY_WEB_RECAST})
foreach(lib Recast DetourCrowd Detour)
  slipaway_web_library(recast::${lib} INCLUDES ${_r}/include/recastnavigation LIBRARIES ${_r}/lib/lib${lib}.a)
endforeach()
