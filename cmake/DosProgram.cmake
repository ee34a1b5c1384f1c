# The link of a DOS program from real-mode objects (add_dos_objects) into one flat
# code segment.
#
#   add_dos_program(<target> BIN <flat binary> FOR <what, for the build log>
#                   LINKER_SCRIPT <script.ld.in> [SCRIPT_DEFINES <NAME=VALUE...>]
#                   OBJECTS <objects...> [MAP <map file>]
#                   [STACK_BUDGET <bytes> [ASM_FRAMES <symbol=bytes...>]]
#                   [PACKER <host program target>])
#
# Three steps, all in the current binary directory:
# - the linker script is run through the C preprocessor (so that it can take the
#   layout's figures from headers), with -D for each of SCRIPT_DEFINES; the result is
#   named like the script without its .in;
# - the objects are linked with DOS_CXX_FLAGS into one link-time-optimised unit, an ELF
#   file next to BIN with the extension .elf (with a map file if MAP is given);
# - objcopy turns the ELF file into the flat binary BIN; with PACKER, that host program
#   makes BIN from the ELF file instead (the viewer stub's packer, tools/stubpack), and
#   is given the symbol listing of nm and the source line of every code byte from
#   addr2line, both from debug information (the link then has -g, which changes no byte
#   of the program), for its size report.
# With STACK_BUDGET, gcc writes its call graph with the stack figure of every function
# and stack_depth.cmake fails the link when the deepest call chain needs more than
# STACK_BUDGET bytes; ASM_FRAMES gives the figures of the routines written in assembly.
# <target> (built by default) stands for BIN.

set(DOS_STACK_DEPTH_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/stack_depth.cmake)

function(add_dos_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "BIN;FOR;LINKER_SCRIPT;MAP;STACK_BUDGET;PACKER"
                        "SCRIPT_DEFINES;OBJECTS;ASM_FRAMES")
  foreach(required IN ITEMS BIN FOR LINKER_SCRIPT OBJECTS)
    if(NOT arg_${required})
      message(FATAL_ERROR "add_dos_program(${target}): ${required} is missing")
    endif()
  endforeach()

  cmake_path(GET arg_LINKER_SCRIPT FILENAME script_name)
  cmake_path(REMOVE_EXTENSION script_name LAST_ONLY)
  set(linker_script ${CMAKE_CURRENT_BINARY_DIR}/${script_name})
  list(TRANSFORM arg_SCRIPT_DEFINES PREPEND -D OUTPUT_VARIABLE script_defines)
  add_custom_command(
    OUTPUT ${linker_script}
    COMMAND ${DOS_CXX_COMPILER} -E -P -x c -I${CMAKE_SOURCE_DIR} ${script_defines} -MD -MF
            ${linker_script}.d -MT ${linker_script} ${arg_LINKER_SCRIPT} -o ${linker_script}
    DEPENDS ${arg_LINKER_SCRIPT}
    DEPFILE ${linker_script}.d
    COMMENT "Preparing the linker script of ${arg_FOR}"
    VERBATIM)

  cmake_path(REPLACE_EXTENSION arg_BIN LAST_ONLY .elf OUTPUT_VARIABLE elf)
  set(outputs ${arg_BIN} ${elf})
  set(stack_flags "")
  set(stack_check "")
  set(stack_depends "")
  if(DEFINED arg_STACK_BUDGET)
    set(stack_flags -fstack-usage -fcallgraph-info=su)
    set(stack_check
        COMMAND ${CMAKE_COMMAND} -DCALLGRAPH=${elf}.ltrans0.ltrans.ci
                -DBUDGET=${arg_STACK_BUDGET} "-DASM_FRAMES=${arg_ASM_FRAMES}"
                "-DPROGRAM=${arg_FOR}" -P ${DOS_STACK_DEPTH_SCRIPT})
    set(stack_depends ${DOS_STACK_DEPTH_SCRIPT})
  endif()
  set(map_option "")
  if(arg_MAP)
    set(map_option -Wl,-Map,${arg_MAP})
    list(APPEND outputs ${arg_MAP})
  endif()

  if(arg_PACKER)
    set(debug_flags -g)
    set(symbols ${elf}.symbols)
    set(lines ${elf}.lines)
    set(make_bin
        COMMAND sh -c "${DOS_NM} -S -l --defined-only ${elf} > ${symbols}"
        COMMAND sh -c "$<TARGET_FILE:${arg_PACKER}> --code-addresses ${elf} | ${DOS_ADDR2LINE} -e ${elf} > ${lines}"
        COMMAND $<TARGET_FILE:${arg_PACKER}> ${elf} ${arg_BIN} ${symbols} ${lines}
                ${CMAKE_SOURCE_DIR})
    list(APPEND outputs ${symbols} ${lines})
    set(packer_depends ${arg_PACKER})
  else()
    set(debug_flags "")
    set(make_bin COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${arg_BIN})
    set(packer_depends "")
  endif()

  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${DOS_CXX_COMPILER} ${DOS_CXX_FLAGS} -flto -flto-partition=one ${stack_flags}
            ${debug_flags}
            -nostdlib -static -no-pie -Wl,-T,${linker_script} -Wl,--gc-sections
            -Wl,--orphan-handling=error -Wl,--build-id=none -Wl,--no-warn-rwx-segments
            ${map_option} -o ${elf} ${arg_OBJECTS}
    ${stack_check}
    ${make_bin}
    DEPENDS ${arg_OBJECTS} ${linker_script} ${stack_depends} ${packer_depends}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Linking ${arg_FOR} ${arg_BIN}"
    VERBATIM)

  add_custom_target(${target} ALL DEPENDS ${arg_BIN})
endfunction()
