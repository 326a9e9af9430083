# Every picture of the game is drawn as an SVG source in Resource/pictures and
# rendered to its PNG at its exact size by rsvg-convert. Pictures that differ
# only in colour, pose or text (the helicopters, the menu options, the fast
# bull with and without its thrusters) come from one template each, filled in
# here at configure time; CMake re-runs by itself when a template changes.
find_program(RSVG_CONVERT rsvg-convert)
if(NOT RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert not found: the pictures are rendered from SVG "
                      "with it (Debian package librsvg2-bin)")
endif()

set(PICTURE_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/pictures)
set(PICTURE_GENERATED ${CMAKE_BINARY_DIR}/picture-sources)

# Renders one SVG file to Resource/<output> at width x height pixels.
function(corrivane_picture svg output width height)
  set(png ${RESOURCE_OUT}/${output})
  get_filename_component(png_dir ${png} DIRECTORY)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${png_dir}
    COMMAND ${RSVG_CONVERT} -w ${width} -h ${height} -f png -o ${png} ${svg}
    DEPENDS ${svg}
    COMMENT "Drawing Resource/${output}"
    VERBATIM)
  set(RESOURCE_OUTPUTS ${RESOURCE_OUTPUTS} ${png} PARENT_SCOPE)
endfunction()

# Fills a template with the variables set by the caller and renders it.
function(corrivane_templated_picture template output width height)
  set(svg ${PICTURE_GENERATED}/${output}.svg)
  configure_file(${PICTURE_SOURCES}/${template} ${svg} @ONLY)
  corrivane_picture(${svg} ${output} ${width} ${height})
  set(RESOURCE_OUTPUTS ${RESOURCE_OUTPUTS} PARENT_SCOPE)
endfunction()

# A shared piece of SVG text, filled with the caller's variables; the caller's
# configure re-runs when the piece changes.
function(corrivane_read_piece piece result)
  set(path ${PICTURE_SOURCES}/${piece})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  file(READ ${path} text)
  string(CONFIGURE "${text}" text @ONLY)
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# Arena: sand under every tile, the wall pieces and the crowd on the border.
corrivane_picture(${PICTURE_SOURCES}/arena/sand.svg sandline.png 32 32)
foreach(piece "Wall Corner" "Wall End" "Wall Line" "Wall T-Junction" "Wall Single"
              "Crowd Lines" "Crowd Corner")
  string(TOLOWER "${piece}" source)
  string(REPLACE " " "-" source "${source}")
  corrivane_picture(${PICTURE_SOURCES}/arena/${source}.svg "tile/${piece}.png" 32 32)
endforeach()

# Helicopters: one strong colour per slot (body, shade, highlight), five
# frames each from the templates in pictures/player.
set(SLOT_1_COLOURS "#e0282c" "#8e1216" "#ff8a80") # red
set(SLOT_2_COLOURS "#2a62e8" "#12307e" "#8ab4ff") # blue
set(SLOT_3_COLOURS "#22b041" "#0e6322" "#8ae89c") # green
set(SLOT_4_COLOURS "#f4c81c" "#9a7604" "#fff2a0") # yellow
foreach(slot 1 2 3 4)
  list(GET SLOT_${slot}_COLOURS 0 BODY)
  list(GET SLOT_${slot}_COLOURS 1 BODY_DARK)
  list(GET SLOT_${slot}_COLOURS 2 BODY_LIGHT)
  corrivane_read_piece(player/parts.svg.in HELICOPTER_PARTS)
  set(prefix "player/Player ${slot}")
  corrivane_templated_picture(player/idle.svg.in "${prefix} Idel.png" 32 32)
  corrivane_templated_picture(player/ole-forward.svg.in "${prefix} Ole Forward.png" 32 32)
  set(MIRROR "")
  corrivane_templated_picture(player/ole-side.svg.in "${prefix} Ole Left.png" 32 32)
  set(MIRROR "matrix(-1 0 0 1 32 0)")
  corrivane_templated_picture(player/ole-side.svg.in "${prefix} Ole Right.png" 32 32)
  corrivane_templated_picture(player/death.svg.in "${prefix} Death.png" 32 32)
endforeach()

# Bulls: four kinds told apart by outline as well as colour, the fast one also
# with burning thrusters, and the propeller drawn over every bull.
set(enemy ${PICTURE_SOURCES}/enemy)
corrivane_picture(${enemy}/bull.svg "enemy/BULL.png" 32 32)
set(FLAMES_DISPLAY none)
corrivane_templated_picture(enemy/fast-bull.svg.in "enemy/Fast BULL.png" 32 32)
set(FLAMES_DISPLAY inline)
corrivane_templated_picture(enemy/fast-bull.svg.in "enemy/FAST BULL THRUSTERS.png" 32 32)
corrivane_picture(${enemy}/curve-bull.svg "enemy/Curve BULL.png" 32 32)
corrivane_picture(${enemy}/knuckle-bull.svg "enemy/Knuckle BULL.png" 32 32)
corrivane_picture(${enemy}/bull-prop.svg "enemy/BULL PROP.png" 32 32)

# The two frames of a bull collision and the black of the fades.
corrivane_picture(${PICTURE_SOURCES}/effects/white-circle.svg whitecircle.png 48 48)
corrivane_picture(${PICTURE_SOURCES}/effects/black-circle.svg blackcircle.png 48 48)
corrivane_picture(${PICTURE_SOURCES}/effects/black.svg black.png 32 32)

# Main menu: the background, the title, the matador, two helicopters, the
# address window and the four options.
include(${PICTURE_SOURCES}/main/crowd-rings.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PICTURE_SOURCES}/main/crowd-rings.cmake)
corrivane_crowd_rings(512 430 412 812 12 CROWD_RINGS)
corrivane_templated_picture(main/bg.svg.in main/bg.png 1024 768)
corrivane_picture(${PICTURE_SOURCES}/main/title.svg main/Title.png 600 120)
set(BODY "#e0282c")
set(BODY_DARK "#8e1216")
set(BODY_LIGHT "#ff8a80")
corrivane_templated_picture(main/copter.svg.in main/copter1.png 128 96)
set(BODY "#2a62e8")
set(BODY_DARK "#12307e")
set(BODY_LIGHT "#8ab4ff")
corrivane_templated_picture(main/copter.svg.in main/copter2.png 128 96)
corrivane_picture(${PICTURE_SOURCES}/main/ipwindow.svg main/ipwindow.png 680 520)
foreach(option "local;Local Game" "host;Host Game" "join;Join Game" "quit;Quit")
  list(GET option 0 name)
  list(GET option 1 LABEL)
  corrivane_templated_picture(main/option.svg.in main/opt_${name}.png 240 48)
endforeach()
corrivane_picture(${PICTURE_SOURCES}/main/matador.svg main/matador.png 200 300)

# The intro: the opening card (shown four times its size), the credits and
# the controls.
corrivane_picture(${PICTURE_SOURCES}/intro/quillby.svg "Old Man Quillby.png" 256 192)
corrivane_picture(${PICTURE_SOURCES}/intro/credits.svg "Credits QVX version.png" 1024 768)
corrivane_picture(${PICTURE_SOURCES}/intro/controls.svg "Controls Screen.png" 1024 768)

# The contact sheet draws all of the above through the game's own code.
include(${CMAKE_SOURCE_DIR}/tools/contact_sheet.cmake)
