# Fails when a folder of an application includes a header of a folder that is not at or below
# it. The layers file names each folder that is a library, one a line, with the folders it links:
#   model: i18n
# A folder may include its own headers and those of every folder it reaches through these links;
# a folder of SOURCE_DIR that the file does not name (the window's code) may include anything,
# and no named folder may include one of those.
#   cmake -DSOURCE_DIR=<src> -DLAYERS_FILE=<file> [-DSTAMP=<file>] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT LAYERS_FILE)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=DIR -DLAYERS_FILE=FILE [-DSTAMP=FILE] -P check_layers.cmake")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

file(STRINGS "${LAYERS_FILE}" layer_lines REGEX "^[ \t]*[A-Za-z0-9_]+[ \t]*:")
set(layers "")
foreach(line IN LISTS layer_lines)
  string(REGEX MATCH "^[ \t]*([A-Za-z0-9_]+)[ \t]*:(.*)$" _ "${line}")
  set(folder "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" links)
  separate_arguments(links UNIX_COMMAND "${links}")
  list(APPEND layers ${folder})
  set(links_of_${folder} ${links})
endforeach()

# A link to a folder the file does not name is a mistake in the file itself, not in the code.
foreach(folder IN LISTS layers)
  foreach(link IN LISTS links_of_${folder})
    if(NOT link IN_LIST layers)
      message(FATAL_ERROR "${LAYERS_FILE}: ${folder} links ${link}, which is no folder of the file")
    endif()
  endforeach()
endforeach()

# Everything a folder reaches: itself and, transitively, what it links. A cycle in the links is
# reported, since it would let two folders include each other.
foreach(folder IN LISTS layers)
  set(reached ${folder})
  set(pending ${links_of_${folder}})
  while(pending)
    list(POP_FRONT pending next)
    if(next STREQUAL folder)
      message(FATAL_ERROR "${LAYERS_FILE}: the links of ${folder} lead back to it")
    endif()
    if(NOT next IN_LIST reached)
      list(APPEND reached ${next})
      list(APPEND pending ${links_of_${next}})
    endif()
  endwhile()
  set(allowed_${folder} ${reached})
endforeach()

# Only the folders of SOURCE_DIR count: "kavo_ui/…" and other platform headers are no layer here.
file(GLOB children LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*")
set(folders "")
foreach(child IN LISTS children)
  if(IS_DIRECTORY "${SOURCE_DIR}/${child}")
    list(APPEND folders ${child})
  endif()
endforeach()

set(problems "")
foreach(folder IN LISTS layers)
  file(GLOB_RECURSE sources LIST_DIRECTORIES false
       "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.hpp" "${SOURCE_DIR}/${folder}/*.h")
  list(SORT sources)
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"([^\"/]+)/" _ "${line}")
      set(included "${CMAKE_MATCH_1}")
      if(included IN_LIST folders AND NOT included IN_LIST allowed_${folder})
        file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
        string(STRIP "${line}" line)
        list(JOIN allowed_${folder} " " allowed)
        string(APPEND problems "  ${shown}: ${line} (${folder} may include: ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that run up the layers (declared in ${LAYERS_FILE}):\n${problems}"
                      "Move the type down to a folder both use, or the file up to where it belongs.")
endif()
if(STAMP)
  file(TOUCH "${STAMP}")
endif()
