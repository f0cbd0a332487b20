# Manual pages are written in scdoc and turned into roff at build time; the roff is installed,
# never kept in the tree. Every page a program adds is listed in the global property
# KAVO_MANUAL_PAGES, which the manual page check reads.
find_program(SCDOC_PROGRAM scdoc REQUIRED)

function(kavo_add_manual_page source)
  get_filename_component(page "${source}" NAME_WE)
  get_filename_component(section_ext "${source}" EXT)
  # page.1.scd: the section is the number between the name and ".scd".
  string(REGEX REPLACE "^\\.([0-9])\\.scd$" "\\1" section "${section_ext}")
  set(source_path "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
  set(output "${CMAKE_CURRENT_BINARY_DIR}/${page}.${section}")
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${SCDOC_PROGRAM}" < "${source_path}" > "${output}"
    DEPENDS "${source_path}"
    COMMENT "Writing the manual page ${page}(${section})"
    VERBATIM)
  add_custom_target("man_${page}" ALL DEPENDS "${output}")
  install(FILES "${output}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man${section}")
  set_property(GLOBAL APPEND PROPERTY KAVO_MANUAL_PAGES "${output}")
endfunction()
