# The contact sheet of every picture, drawn by the game's own code (see
# tools/contact_sheet.cpp). It sits beside the game so that it finds the same
# Resource folder. `cmake --build <dir> --target contact-sheet` draws it under
# a private X server into contact-sheet.png, with one PNG per page in
# contact-sheet/.
add_executable(contact_sheet ${CMAKE_SOURCE_DIR}/tools/contact_sheet.cpp
                             ${CMAKE_SOURCE_DIR}/tools/mapgen_png.cpp)
target_include_directories(contact_sheet PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(contact_sheet PRIVATE corrivane_app)
set_target_properties(contact_sheet PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

find_program(XVFB_RUN xvfb-run)
if(XVFB_RUN)
  add_custom_target(contact-sheet
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/contact-sheet
    # The game keeps its pictures for the whole run, so a sanitizer build would
    # report them as leaks at the end.
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
            ${XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp"
            $<TARGET_FILE:contact_sheet> ${CMAKE_BINARY_DIR}/contact-sheet.png
            ${CMAKE_BINARY_DIR}/contact-sheet
    DEPENDS contact_sheet corrivane_resources
    COMMENT "Drawing the contact sheet of every picture"
    VERBATIM)
endif()
