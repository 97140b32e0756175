# The embedded page, brotli-compressed at build time (window 22 bits) and
# compiled into lv_config as a byte table.
find_program(BROTLI_TOOL brotli REQUIRED)
set(page_source "${CMAKE_CURRENT_SOURCE_DIR}/page/index.html")
set(page_dir "${PROJECT_BINARY_DIR}/generated/config")
set(page_stream "${page_dir}/index.html.br")
set(page_cpp "${page_dir}/embedded_assets.cpp")
add_custom_command(
  OUTPUT "${page_stream}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${page_dir}"
  COMMAND "${BROTLI_TOOL}" --quality=11 --lgwin=22 --force --no-copy-stat
          "--output=${page_stream}" "${page_source}"
  DEPENDS "${page_source}"
  COMMENT "Compressing the embedded page"
  VERBATIM)
add_custom_command(
  OUTPUT "${page_cpp}"
  COMMAND "${CMAKE_COMMAND}" "-DOUTPUT=${page_cpp}" "-DASSETS=/index.html=${page_stream}"
          -P "${CMAKE_CURRENT_SOURCE_DIR}/embed_assets.cmake"
  DEPENDS "${page_stream}" "${CMAKE_CURRENT_SOURCE_DIR}/embed_assets.cmake"
  VERBATIM)
target_sources(lv_config PRIVATE "${page_cpp}")
target_link_libraries(lv_config PUBLIC PkgConfig::BROTLI)
