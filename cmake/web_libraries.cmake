# The browser build links the libraries that scripts/web-deps.sh builds with emscripten from Debian's
# source packages; they get the same target names as the system libraries of the native build.
set(KALO_WEB_PREFIX "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH "Libraries built for the browser")
if(NOT EXISTS "${KALO_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "No browser libraries in ${KALO_WEB_PREFIX}: run scripts/web-deps.sh (scripts/web.sh does)")
endif()

function(kalo_web_library target)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(name ${ARGN})
    list(APPEND libs "${KALO_WEB_PREFIX}/lib/lib${name}.a")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

kalo_web_library(SQLite::SQLite3 sqlite3)
target_include_directories(SQLite::SQLite3 INTERFACE "${KALO_WEB_PREFIX}/include")
kalo_web_library(PkgConfig::BULLET BulletDynamics BulletCollision LinearMath)
target_include_directories(PkgConfig::BULLET INTERFACE "${KALO_WEB_PREFIX}/include/bullet")
kalo_web_library(PkgConfig::SDL2 SDL2)
target_include_directories(PkgConfig::SDL2 INTERFACE "${KALO_WEB_PREFIX}/include/SDL2")
# WebGL2 is OpenGL ES 3.0: emscripten brings the headers and the library.
add_library(PkgConfig::GLES INTERFACE IMPORTED GLOBAL)
target_link_options(PkgConfig::GLES INTERFACE "-sMIN_WEBGL_VERSION=2" "-sMAX_WEBGL_VERSION=2")

# Header-only libraries from Debian: their folders alone, never the host's whole /usr/include.
set(KALO_WEB_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
file(MAKE_DIRECTORY "${KALO_WEB_HEADERS}")
if(NOT EXISTS "${KALO_WEB_HEADERS}/nlohmann")
  file(CREATE_LINK /usr/include/nlohmann "${KALO_WEB_HEADERS}/nlohmann" SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE "${KALO_WEB_HEADERS}")
