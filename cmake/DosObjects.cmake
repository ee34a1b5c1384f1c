# Real-mode objects for the DOS programs (the viewer stub, the decoder benchmark).
#
#   add_dos_objects(<out-var> DIR <object dir> FOR <what, for the build log>
#                   FLAGS <compiler flags...> SOURCES <files...>)
#
# The compiler is called directly rather than through a CMake target, so that no flag of
# the host build (build type, sanitizers, host_flags) reaches real-mode code. C++ becomes
# link-time-optimisation objects, compiled for real when the whole program is linked;
# assembly becomes ordinary object code. The list of objects goes into <out-var>.
function(add_dos_objects out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR;FOR" "FLAGS;SOURCES")
  set(objects "")
  foreach(source IN LISTS arg_SOURCES)
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" base ${rel})
    set(object ${arg_DIR}/${base}.o)
    if(source MATCHES "\\.S$")
      set(mode "")
    else()
      set(mode -flto)
    endif()
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${arg_DIR}
      COMMAND ${CMAKE_CXX_COMPILER} ${arg_FLAGS} ${mode} -MD -MF ${object}.d -c ${source}
              -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${rel} for ${arg_FOR}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
