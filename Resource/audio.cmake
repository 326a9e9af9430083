# The game's sounds and its tune, made from the text sources in Resource/audio:
# the effects by the sox recipes in sfx.sh, the tune by tools/tunesynth playing
# the ABC score qvx.abc with our own band, then encoded to Ogg Vorbis.
find_program(SOX_PROGRAM sox)
find_program(OGGENC_PROGRAM oggenc)
if(NOT SOX_PROGRAM)
  message(FATAL_ERROR "sox not found: the sound effects are synthesised with it "
                      "(Debian packages sox and libsox-fmt-base)")
endif()
if(NOT OGGENC_PROGRAM)
  message(FATAL_ERROR "oggenc not found: the tune is encoded with it (Debian package vorbis-tools)")
endif()

set(AUDIO_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/audio)
# Outside the Resource folder, which is the game's data as installed.
set(AUDIO_SCRATCH ${CMAKE_BINARY_DIR}/audio-scratch)

foreach(pair "charge|BULL Charge.wav" "explosion|BULL Explosion.wav" "menu-move|Menu 1.wav")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 recipe)
  list(GET pair 1 name)
  set(wav ${RESOURCE_OUT}/sfx/${name})
  add_custom_command(
    OUTPUT ${wav}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${RESOURCE_OUT}/sfx
    COMMAND sh ${AUDIO_SOURCES}/sfx.sh ${SOX_PROGRAM} ${recipe} ${wav} ${AUDIO_SCRATCH}/${recipe}
    DEPENDS ${AUDIO_SOURCES}/sfx.sh
    COMMENT "Synthesising Resource/sfx/${name}"
    VERBATIM)
  list(APPEND RESOURCE_OUTPUTS ${wav})
endforeach()

# A fixed stream serial number keeps the file the same from build to build.
set(tune_wav ${AUDIO_SCRATCH}/qvx.wav)
set(tune_ogg ${RESOURCE_OUT}/sfx/qvx.ogg)
add_custom_command(
  OUTPUT ${tune_ogg}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${RESOURCE_OUT}/sfx ${AUDIO_SCRATCH}
  COMMAND $<TARGET_FILE:tunesynth> ${AUDIO_SOURCES}/qvx.abc ${tune_wav}
  COMMAND ${OGGENC_PROGRAM} -Q -q 5 --serial 3724 -t "Corrivane" -a "The Corrivane developers"
          -o ${tune_ogg} ${tune_wav}
  DEPENDS ${AUDIO_SOURCES}/qvx.abc tunesynth
  COMMENT "Playing and encoding Resource/sfx/qvx.ogg"
  VERBATIM)
list(APPEND RESOURCE_OUTPUTS ${tune_ogg})
