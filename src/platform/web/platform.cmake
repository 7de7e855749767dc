# The game for a browser: skarnel.js with skarnel.wasm, and skarnel.data, the generated assets
# as the installed data folder beside the program (bin/../share/skarnel, the program being in
# "/"), put together with the page in site/, which any static web server can serve.
set(SKARNEL_WEB ${CMAKE_CURRENT_SOURCE_DIR}/platform/web)
set(SKARNEL_SITE ${CMAKE_BINARY_DIR}/site CACHE PATH "Where the page is put together")
set(SKARNEL_PAGE_FILES ${SKARNEL_WEB}/index.html ${SKARNEL_WEB}/page.js)

set_target_properties(skarnel PROPERTIES SUFFIX .js)
target_link_options(skarnel PRIVATE
  # The loop paces itself as on the desktop: its waits (SDL_Delay) let the page run meanwhile.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  # What SDL's own script calls (the sound's start on the first click or key, its callback),
  # named in a file: CMake would not hand on their names' dollar signs as they are.
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${SKARNEL_WEB}/sdl_script_needs.json
  # The exit handlers run when the game ends: the allocation checker's report among them.
  -sEXIT_RUNTIME=1
  # The player's data folder in the browser's storage (IndexedDB).
  -lidbfs.js
  --pre-js ${SKARNEL_WEB}/pre.js
  --preload-file ${CMAKE_BINARY_DIR}/assets@/share/skarnel/assets)
# Linked again when pre.js or an asset (tools/CMakeLists.txt) changes.
set_property(TARGET skarnel APPEND PROPERTY LINK_DEPENDS ${SKARNEL_WEB}/pre.js)
add_dependencies(skarnel skarnel_assets)

set(SKARNEL_BUILT_FILES ${CMAKE_BINARY_DIR}/skarnel.js ${CMAKE_BINARY_DIR}/skarnel.wasm
    ${CMAKE_BINARY_DIR}/skarnel.data)
add_custom_command(
  OUTPUT ${SKARNEL_SITE}/index.html
  COMMAND ${CMAKE_COMMAND} -E make_directory ${SKARNEL_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy ${SKARNEL_PAGE_FILES} ${SKARNEL_BUILT_FILES} ${SKARNEL_SITE}
  DEPENDS skarnel ${SKARNEL_PAGE_FILES}
  COMMENT "Putting the page together in ${SKARNEL_SITE}"
  VERBATIM)
add_custom_target(skarnel_site ALL DEPENDS ${SKARNEL_SITE}/index.html)
