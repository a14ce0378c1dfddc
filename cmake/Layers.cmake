# recolor_add_layer(NAME [PATTERN...]) makes the static library of one folder from the sources
# that PATTERN finds in it (*.cpp when none is given). The folder's CMakeLists.txt then links
# only the layers below it, the same map that scripts/check_layers.sh holds for the includes;
# a call into a higher layer fails to link in the lower layer's own tests.
function(recolor_add_layer name)
  set(patterns ${ARGN})
  if(NOT patterns)
    set(patterns *.cpp)
  endif()
  list(TRANSFORM patterns PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  file(GLOB sources CONFIGURE_DEPENDS ${patterns})
  # The system is called from files named for it, beside the neutral header they implement:
  # only those of the system built for are compiled.
  if(WIN32)
    list(FILTER sources EXCLUDE REGEX "_posix\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win\\.cpp$")
  endif()
  add_library(${name} STATIC ${sources})
  # Every header is named from the top ("picture/picture.h"), in every folder alike.
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  # The fuzz build instruments every layer.
  set_property(GLOBAL APPEND PROPERTY RECOLOR_LAYER_LIBRARIES ${name})
endfunction()
