# Each header of src/ compiled on its own, from a one-line file that includes
# it (BUILD/headers_alone/<layer>/<name>.h.cpp): what a header reads, even
# through a macro, is then in Ninja's record of the build, where the layer
# check (scripts/check-layers.py) finds it. The other system's headers are
# left out. Only a build of everything compiles them (not --target
# sorbelitune).
option(SORBELITUNE_HEADERS_ALONE "Compile each header of src/ on its own, for the layer check" ON)

# sorbelitune_headers_alone(TARGET SRC LIKE [HEADER...]): the object
# library TARGET of the headers under SRC, compiled with the include folders
# and definitions of the target LIKE; the HEADERs (standard ones that most
# of them read) are parsed once for all.
function(sorbelitune_headers_alone target src like)
  if(NOT SORBELITUNE_HEADERS_ALONE)
    return()
  endif()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${src} ${src}/*.h)
  if(WIN32)
    list(FILTER headers EXCLUDE REGEX "_posix\\.h$")
  else()
    list(FILTER headers EXCLUDE REGEX "_windows\\.h$")
  endif()
  set(stubs)
  foreach(header ${headers})
    set(stub ${CMAKE_BINARY_DIR}/headers_alone/${header}.cpp)
    file(CONFIGURE OUTPUT ${stub} CONTENT "#include \"${header}\"\n")
    list(APPEND stubs ${stub})
  endforeach()
  add_library(${target} OBJECT ${stubs})
  # One object a header, whatever the unity setting.
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${like},INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE ${like})
  # Nothing here is debugged.
  target_compile_options(${target} PRIVATE -g0)
  if(ARGN)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
