# The three arenas, drawn as text grids in Resource/maps and written by
# tools/mapgen as layout pictures with exact colours, one pixel per tile:
#   map1  an open ring: nothing to hide behind, bulls see you from afar
#   map2  pillars and blocks to duck behind, breaking the lines of a charge
#   map3  long walls that make corridors, so charges run long and straight
# Each is mirrored left to right and top to bottom, so no spawn is favoured,
# and every gap has its twin on the opposite side, where a thing that flies
# out through it comes back in. They are 31 x 23 tiles: the game centres the
# tiles' anchors in the window and draws each tile centred on its anchor, so
# this size shows whole, where 32 x 24 would lose half a tile at the top and
# at the left.
foreach(number 1 2 3)
  set(grid ${CMAKE_CURRENT_SOURCE_DIR}/maps/map${number}.txt)
  set(layout ${RESOURCE_OUT}/maps/map${number}.png)
  add_custom_command(
    OUTPUT ${layout}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RESOURCE_OUT}/maps
    COMMAND $<TARGET_FILE:mapgen> ${grid} ${layout}
    DEPENDS ${grid} mapgen
    COMMENT "Writing Resource/maps/map${number}.png"
    VERBATIM)
  list(APPEND RESOURCE_OUTPUTS ${layout})
endforeach()
