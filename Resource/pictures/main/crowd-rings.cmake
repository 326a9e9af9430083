# Writes the spectators of the menu background: one ring of people for each
# row of the stands, round the ellipse of the ring seen from high above
# (height 72 % of the width). Each row is a few dashed ellipses drawn on top
# of each other: the dashes of one colour are the shoulders of every fifth
# spectator, round dots on top are the heads. Rows shift their colours and
# their start so that neighbouring rows do not line up.
#
# corrivane_crowd_rings(<cx> <cy> <first rx> <last rx> <step> <result variable>)
function(corrivane_crowd_rings cx cy first_rx last_rx step result)
  set(shirts "#e8262b" "#2f6fe0" "#f5c518" "#2fae4a" "#f07f20" "#9b3fd0" "#ffffff"
             "#f060b0" "#1fc0c0")
  set(heads "#2a1a10" "#e0b48a" "#111111" "#c68c5c" "#f2eee2" "#5a3a1e" "#d9b25a"
            "#8d5a3a")
  set(pitch 11) # along the row, from one spectator to the next
  math(EXPR period "${pitch} * 5")
  math(EXPR shirt_gap "${period} - 8")
  math(EXPR head_period "${pitch} * 3")
  set(svg "")
  set(row 0)
  foreach(rx RANGE ${first_rx} ${last_rx} ${step})
    math(EXPR ry "${rx} * 72 / 100")
    set(ring "cx=\"${cx}\" cy=\"${cy}\" rx=\"${rx}\" ry=\"${ry}\"")
    math(EXPR start "(${row} * 7) % ${pitch}")
    string(APPEND svg "  <g fill=\"none\">\n")
    foreach(fan RANGE 0 4)
      math(EXPR colour "(${row} * 2 + ${fan}) % 9")
      list(GET shirts ${colour} shirt)
      math(EXPR offset "-(${start} + ${fan} * ${pitch})")
      string(APPEND svg "    <ellipse ${ring} stroke=\"${shirt}\" stroke-width=\"7\""
                        " stroke-dasharray=\"8 ${shirt_gap}\" stroke-dashoffset=\"${offset}\"/>\n")
    endforeach()
    foreach(fan RANGE 0 2)
      math(EXPR colour "(${row} * 3 + ${fan}) % 8")
      list(GET heads ${colour} head)
      math(EXPR offset "-(${start} + 4 + ${fan} * ${pitch})")
      string(APPEND svg "    <ellipse ${ring} stroke=\"${head}\" stroke-width=\"4.6\""
                        " stroke-linecap=\"round\" stroke-dasharray=\"0 ${head_period}\""
                        " stroke-dashoffset=\"${offset}\"/>\n")
    endforeach()
    string(APPEND svg "  </g>\n")
    math(EXPR row "${row} + 1")
  endforeach()
  set(${result} "${svg}" PARENT_SCOPE)
endfunction()
