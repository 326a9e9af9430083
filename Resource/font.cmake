# The game's one font is Liberation Sans Bold from Debian's fonts-liberation,
# copied beside the game with its licence: the package's copyright notice and
# the GNU GPL v2 text it refers to.
find_file(LIBERATION_SANS_BOLD LiberationSans-Bold.ttf
  PATHS /usr/share/fonts/truetype/liberation /usr/share/fonts/liberation
  NO_DEFAULT_PATH)
find_file(LIBERATION_COPYRIGHT copyright
  PATHS /usr/share/doc/fonts-liberation NO_DEFAULT_PATH)
find_file(GPL2_TEXT GPL-2 PATHS /usr/share/common-licenses NO_DEFAULT_PATH)
if(NOT LIBERATION_SANS_BOLD OR NOT LIBERATION_COPYRIGHT)
  message(FATAL_ERROR "LiberationSans-Bold.ttf or its copyright notice not found: "
                      "the game's font comes from the Debian package fonts-liberation")
endif()
if(NOT GPL2_TEXT)
  message(FATAL_ERROR "/usr/share/common-licenses/GPL-2 not found: the font's licence "
                      "text is copied from there (Debian package base-files)")
endif()

foreach(pair "${LIBERATION_SANS_BOLD}|LiberationSans-Bold.ttf"
             "${LIBERATION_COPYRIGHT}|LICENSE-LiberationSans.txt"
             "${GPL2_TEXT}|LICENSE-LiberationSans-GPL-2.txt")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(
    OUTPUT ${RESOURCE_OUT}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${RESOURCE_OUT}/${name}
    DEPENDS ${source}
    COMMENT "Copying Resource/${name}"
    VERBATIM)
  list(APPEND RESOURCE_OUTPUTS ${RESOURCE_OUT}/${name})
endforeach()
