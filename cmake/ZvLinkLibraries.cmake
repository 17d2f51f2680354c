# The libraries a target links directly, for the checks that walk a target's link closure.
include_guard(GLOBAL)

# zv_direct_link_libraries(<target> <out>): what `target` names in its link properties (an interface
# library has only its interface's), each $<LINK_ONLY:x> and the like as the library x inside it.
function(zv_direct_link_libraries target out)
  get_target_property(type ${target} TYPE)
  set(props INTERFACE_LINK_LIBRARIES)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    list(APPEND props LINK_LIBRARIES)
  endif()
  set(direct)
  foreach(prop IN LISTS props)
    get_target_property(libs ${target} ${prop})
    if(libs)
      foreach(lib IN LISTS libs)
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
        list(APPEND direct ${lib})
      endforeach()
    endif()
  endforeach()
  set(${out} ${direct} PARENT_SCOPE)
endfunction()
