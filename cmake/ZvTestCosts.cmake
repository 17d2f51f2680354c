# Included by the test discovery scripts. COSTS arrive as "name=seconds,...": a key names a Qt Test
# function, or a part of a GoogleTest case's full name ("Links/KcpSimulatedTransfer.Delivers/0" has
# the parts Links, KcpSimulatedTransfer, Delivers and 0).
string(REPLACE "," ";" zv_test_costs "${COSTS}")

# The cost COSTS gives the test NAME, or "".
function(zv_test_cost name out)
  string(REGEX REPLACE "[./]" ";" parts "${name}")
  set(found "")
  foreach(cost IN LISTS zv_test_costs)
    if(cost MATCHES "^(.+)=([0-9.]+)$")
      set(key "${CMAKE_MATCH_1}")
      set(seconds "${CMAKE_MATCH_2}")
      if(key IN_LIST parts)
        set(found "${seconds}")
        set_property(GLOBAL APPEND PROPERTY ZV_MATCHED_COSTS "${key}")
      endif()
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Fails on a key of COSTS that named no test: a renamed test would otherwise lose its cost unseen.
function(zv_check_costs_matched program)
  get_property(matched GLOBAL PROPERTY ZV_MATCHED_COSTS)
  foreach(cost IN LISTS zv_test_costs)
    string(REGEX REPLACE "=.*$" "" key "${cost}")
    if(NOT key IN_LIST matched)
      message(FATAL_ERROR "COSTS names ${key}, which ${program} does not have")
    endif()
  endforeach()
endfunction()
