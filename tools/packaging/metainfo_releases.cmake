# Fills the AppStream template's @RELEASES@ with one <release> for each entry
# of debian/changelog, newest first as there: its version (the game's, without
# the package's revision), its date, and its items as the release's notes. Run by the build:
#   cmake -DTEMPLATE=... -DCHANGELOG=... -DOUTPUT=... -P metainfo_releases.cmake
foreach(required TEMPLATE CHANGELOG OUTPUT)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "metainfo_releases: -D${required}=... is missing")
  endif()
endforeach()

set(MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)

function(xml_escape text result)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# "Fri, 18 Dec 2026 15:41:09 +0000" as 2026-12-18.
function(iso_date rfc2822 result)
  if(NOT rfc2822 MATCHES "^[A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "metainfo_releases: '${rfc2822}' is no changelog date")
  endif()
  set(day ${CMAKE_MATCH_1})
  set(year ${CMAKE_MATCH_3})
  list(FIND MONTHS ${CMAKE_MATCH_2} month)
  if(month LESS 0)
    message(FATAL_ERROR "metainfo_releases: no month '${CMAKE_MATCH_2}' in '${rfc2822}'")
  endif()
  math(EXPR month "${month} + 1")
  if(month LESS 10)
    set(month 0${month})
  endif()
  if(day LESS 10)
    set(day 0${day})
  endif()
  set(${result} "${year}-${month}-${day}" PARENT_SCOPE)
endfunction()

# An item, once all its lines are read, as a line of the notes. Built as text
# rather than a list, so that a semicolon in an item stays one.
macro(end_item)
  if(NOT item STREQUAL "")
    string(REPLACE "${SEMICOLON}" ";" item "${item}")
    xml_escape("${item}" item)
    string(APPEND notes "          <li>${item}</li>\n")
  endif()
  set(item "")
endmacro()

# Lines as a list: a semicolon would split one, so each stands in for one
# while the lines are read.
set(SEMICOLON "@SEMICOLON@")
file(READ "${CHANGELOG}" text)
string(REPLACE ";" "${SEMICOLON}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(releases "")
set(version "")
set(notes "")
set(item "")
foreach(line IN LISTS lines)
  # The game's own version, without Debian's revision after the last dash.
  if(line MATCHES "^[a-z0-9][a-z0-9.+-]* \\(([^)]+)\\) ")
    string(REGEX REPLACE "-[^-]*$" "" version "${CMAKE_MATCH_1}")
    set(notes "")
    set(item "")
  elseif(line MATCHES "^  \\* (.*)$")
    end_item()
    set(item "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^    +(.*)$" AND NOT item STREQUAL "")
    string(APPEND item " ${CMAKE_MATCH_1}")
  elseif(line MATCHES "^ -- [^<]+<[^>]+>  (.*)$")
    if(version STREQUAL "")
      message(FATAL_ERROR "metainfo_releases: a sign-off with no entry above it in ${CHANGELOG}")
    endif()
    end_item()
    iso_date("${CMAKE_MATCH_1}" date)
    string(APPEND releases "    <release version=\"${version}\" date=\"${date}\">\n"
                           "      <description>\n        <ul>\n${notes}"
                           "        </ul>\n      </description>\n    </release>\n")
    set(version "")
  endif()
endforeach()
if(releases STREQUAL "")
  message(FATAL_ERROR "metainfo_releases: no entry in ${CHANGELOG}")
endif()

file(READ "${TEMPLATE}" text)
string(REPLACE "@RELEASES@\n" "${releases}" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
