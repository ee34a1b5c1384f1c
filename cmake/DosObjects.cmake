# Real-mode objects for the DOS programs (the viewer stub, the decoder benchmark).

# Real-mode code is g++'s (-m16 and the flags below are its own), and its objects are
# read with the GNU binutils: the host's tools when the host compiler is g++, else the
# machine's (a host build with clang, such as the fuzz build).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(DOS_CXX_COMPILER ${CMAKE_CXX_COMPILER})
  set(DOS_NM ${CMAKE_NM})
  set(DOS_OBJCOPY ${CMAKE_OBJCOPY})
  set(DOS_ADDR2LINE ${CMAKE_ADDR2LINE})
else()
  find_program(DOS_CXX_COMPILER g++ REQUIRED)
  find_program(DOS_NM nm REQUIRED)
  find_program(DOS_OBJCOPY objcopy REQUIRED)
  find_program(DOS_ADDR2LINE addr2line REQUIRED)
endif()

# Compiler flags of all real-mode C++: code for a 386 in real mode, built by the
# machine's own g++ with -m16, freestanding (no heap, exceptions, RTTI or library), for
# size. The same flags go to the compiler and to the link, where the link-time
# optimiser compiles the program for real.
set(DOS_CXX_FLAGS
    -m16 -march=i386 -std=c++20 -ffreestanding -fno-exceptions -fno-rtti -fno-pie
    -fno-threadsafe-statics -fno-use-cxa-atexit -fno-stack-protector -fcf-protection=none
    -mno-mmx -mno-sse -mgeneral-regs-only -fno-asynchronous-unwind-tables
    -fno-delete-null-pointer-checks -fno-strict-aliasing
    # First three arguments in EAX, EDX, ECX: startup.S and the interrupt call rely on it.
    -mregparm=3
    # 4-byte stack alignment: nothing here needs more, and it keeps frames small.
    -mpreferred-stack-boundary=2
    # For size, and no value kept across a call in a register that the call clobbers,
    # saved and restored around it. (-Oz makes shorter code that packs worse.)
    -Os -fno-caller-saves -ffunction-sections -fdata-sections
    # No frame pointer: EBP is one more register, and no function pays the 32-bit
    # pushes and moves of a frame (the stack check reads the frames from gcc itself).
    -fomit-frame-pointer
    # Data at the alignment of its type: gcc would put every array of 32 bytes or more
    # on a 32-byte boundary, padding that only a cache line of a later processor uses.
    -malign-data=abi
    -Wall -Wextra -Werror -Wshadow
    -I${CMAKE_SOURCE_DIR})

#   add_dos_objects(<out-var> DIR <object dir> FOR <what, for the build log>
#                   SOURCES <files...>)
#
# The compiler is called directly with DOS_CXX_FLAGS rather than through a CMake target,
# so that no flag of the host build (build type, sanitizers, host_flags) reaches
# real-mode code. C++ becomes link-time-optimisation objects, compiled for real when the
# whole program is linked (add_dos_program); assembly becomes ordinary object code. The
# list of objects goes into <out-var>.
function(add_dos_objects out_var)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DIR;FOR" "SOURCES")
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
      COMMAND ${DOS_CXX_COMPILER} ${DOS_CXX_FLAGS} ${mode} -MD -MF ${object}.d -c ${source}
              -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${rel} for ${arg_FOR}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()
