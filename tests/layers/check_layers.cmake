# The layers keep to CONTRIBUTING.md's table, checked two ways:
#  1. every quoted include of engine/, net/ and game/ names a folder the
#     table lets that folder use (of app/ the game uses only app/settings.h);
#  2. an include that climbs a layer does not compile against the include
#     path the build gives that layer.
# Run by CTest: cmake -DSOURCE_DIR=... -DCOMPILER=... -DWORK_DIR=...
#   -DENGINE_PATH=... -DNET_PATH=... -DGAME_PATH=... -P check_layers.cmake
# where each *_PATH is the layer's include folders, separated by "|".

set(allowed_engine "engine/")
set(allowed_net "engine/;net/")
set(allowed_game "engine/;net/;game/;app/settings.h")

set(faults "")
foreach(layer engine net game)
  file(GLOB files ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
      set(ok FALSE)
      foreach(prefix ${allowed_${layer}})
        string(FIND "${header}" "${prefix}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${file})
        list(APPEND faults "${name} includes ${header}")
      endif()
    endforeach()
  endforeach()
endforeach()

# Headers of the layers above each one; none may be found on its path.
set(above_engine "net/messages.h;game/map.h;app/settings.h;app/frame.h")
set(above_net "game/map.h;game/engine_screen.h;app/settings.h;app/frame.h")
set(above_game "app/frame.h;app/options.h;app/clock.h")
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(layer engine net game)
  string(TOUPPER ${layer} upper)
  string(REPLACE "|" ";" folders "${${upper}_PATH}")
  set(flags "")
  foreach(folder ${folders})
    list(APPEND flags "-I${folder}")
  endforeach()
  foreach(header ${above_${layer}})
    if(NOT EXISTS ${SOURCE_DIR}/${header})
      list(APPEND faults "${header} is no file of the tree: the check is out of date")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${layer}_${header}" probe)
    file(WRITE ${WORK_DIR}/${probe}.cpp "#include \"${header}\"\n")
    execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${flags} ${WORK_DIR}/${probe}.cpp
                    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_QUIET)
    if(result EQUAL 0)
      list(APPEND faults "${layer}/ can include ${header}")
    elseif(NOT errors MATCHES "No such file or directory")
      list(APPEND faults "${layer}/ probe of ${header} failed otherwise: ${errors}")
    endif()
  endforeach()
endforeach()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The layers are crossed:\n  ${text}")
endif()
message(STATUS "engine <- net <- game <- app: every include keeps to its layer")
