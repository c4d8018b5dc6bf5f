# The browser build: kalo.js + kalo.wasm, the page around them, the fonts cut down to the letters the game
# writes, the web app manifest with its icons and the service worker, all in KALO_SITE_DIR.
set(KALO_SITE_DIR "${CMAKE_BINARY_DIR}/site" CACHE PATH "Where the browser build's files go")
set(web ${CMAKE_CURRENT_SOURCE_DIR}/web)

add_executable(kalo_page web/main.cpp)
target_link_libraries(kalo_page PRIVATE kalo_app kalo_app_window kalo_webplatform)
set_target_properties(kalo_page PROPERTIES OUTPUT_NAME kalo SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY "${KALO_SITE_DIR}")
target_link_options(kalo_page PRIVATE
  "-sALLOW_MEMORY_GROWTH=1" "-sINITIAL_MEMORY=67108864" "-sTOTAL_STACK=1048576"
  "-sENVIRONMENT=web" "-sEXIT_RUNTIME=0" "-sFORCE_FILESYSTEM=1" "-lidbfs.js"
  "-sEXPORTED_RUNTIME_METHODS=['FS','ccall','UTF8ToString','addRunDependency','removeRunDependency']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "--js-library=${CMAKE_SOURCE_DIR}/platform/backends/web/web_library.js")
set_property(TARGET kalo_page APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/platform/backends/web/web_library.js")

# Only the letters the game can show: Latin with the Turkish ones, and a few signs.
set(KALO_FONT_GLYPHS "U+0020-007E,U+00A0-00FF,U+011E-011F,U+0130-0131,U+015E-015F,U+2013-2014,U+2022,U+2026,U+2190-2193,U+FFFD")
set(site_fonts)
foreach(face Regular Bold)
  set(out "${KALO_SITE_DIR}/fonts/Play-${face}.ttf")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${KALO_SITE_DIR}/fonts"
    COMMAND pyftsubset /usr/share/fonts/truetype/play/Play-${face}.ttf "--unicodes=${KALO_FONT_GLYPHS}"
            --layout-features=kern --no-hinting --desubroutinize "--output-file=${out}"
    DEPENDS /usr/share/fonts/truetype/play/Play-${face}.ttf
    COMMENT "Cutting Play ${face} down to the game's letters" VERBATIM)
  list(APPEND site_fonts "${out}")
endforeach()

set(site_pages)
foreach(file index.html page.js manifest.webmanifest)
  add_custom_command(OUTPUT "${KALO_SITE_DIR}/${file}"
    COMMAND ${CMAKE_COMMAND} -E copy "${web}/${file}" "${KALO_SITE_DIR}/${file}"
    DEPENDS "${web}/${file}" VERBATIM)
  list(APPEND site_pages "${KALO_SITE_DIR}/${file}")
endforeach()

add_custom_target(kalo_site ALL DEPENDS ${site_fonts} ${site_pages})
add_dependencies(kalo_page kalo_site)

# The offline copy's version follows the files it keeps, so each new build replaces the old copy.
add_custom_command(OUTPUT "${KALO_SITE_DIR}/sw.js"
  COMMAND ${CMAKE_COMMAND} -DSITE=${KALO_SITE_DIR} -DTEMPLATE=${web}/sw.js -P ${web}/site_version.cmake
  DEPENDS kalo_page "$<TARGET_FILE:kalo_page>" ${site_pages} "${web}/sw.js" "${web}/site_version.cmake"
  VERBATIM)
add_custom_target(kalo_offline_copy ALL DEPENDS "${KALO_SITE_DIR}/sw.js")

# Precompressed copies for the server to pick from by the browser's Accept-Encoding.
add_custom_target(kalo_site_compressed ALL
  COMMAND ${CMAKE_COMMAND} -DSITE=${KALO_SITE_DIR} -P ${web}/site_compress.cmake
  DEPENDS "${web}/site_compress.cmake" VERBATIM)
add_dependencies(kalo_site_compressed kalo_offline_copy kalo_page kalo_site)
