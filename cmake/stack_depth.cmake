# Finds the deepest call chain of a DOS program from the call graph that gcc writes with
# -fstack-usage -fcallgraph-info=su, and fails when it needs more stack than the budget
# that the linker script reserves for compiled code. Run by add_dos_program after the
# link when it is given STACK_BUDGET.
#
#   cmake -DCALLGRAPH=<file.ci> -DBUDGET=<bytes> -DASM_FRAMES=<sym=bytes;...>
#         -DPROGRAM=<what, for the messages> -P stack_depth.cmake
#
# Each function's figure is its whole frame including the return address that its
# caller's `calll` pushed. Routines written in assembly have no figure in the graph:
# ASM_FRAMES gives theirs. An indirect call is counted as the deepest chain that starts
# at any function of the graph (ignoring further indirect calls), an upper bound as long
# as function pointers only lead to functions without indirect calls of their own.

if(NOT EXISTS "${CALLGRAPH}")
  message(FATAL_ERROR "no call graph at ${CALLGRAPH}")
endif()

file(STRINGS "${CALLGRAPH}" lines)
set(nodes "")
foreach(line IN LISTS lines)
  if(line MATCHES "^node: { title: \"([^\"]+)\" label: \"([^\"]*)\"")
    set(title "${CMAKE_MATCH_1}")
    set(label "${CMAKE_MATCH_2}")
    string(MD5 key "${title}")
    string(REGEX REPLACE "\\\\n.*" "" name "${label}")
    if(label MATCHES "\\\\n([0-9]+) bytes \\(([a-z,]+)\\)$")
      set(frame "${CMAKE_MATCH_1}")
      if(CMAKE_MATCH_2 STREQUAL "dynamic")
        message(FATAL_ERROR "${name} uses an unbounded amount of stack")
      endif()
    elseif(title STREQUAL "__indirect_call")
      set(frame indirect)
    else()
      set(frame "")
      foreach(entry IN LISTS ASM_FRAMES)
        if(entry MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL title)
          set(frame "${CMAKE_MATCH_2}")
        endif()
      endforeach()
      if(frame STREQUAL "")
        message(FATAL_ERROR "no stack figure for ${title} (${name}); add it to ASM_FRAMES")
      endif()
    endif()
    set(frame_${key} "${frame}")
    set(name_${key} "${name}")
    set(callees_${key} "")
    list(APPEND nodes "${key}")
  elseif(line MATCHES "^edge: { sourcename: \"([^\"]+)\" targetname: \"([^\"]+)\"")
    string(MD5 from "${CMAKE_MATCH_1}")
    string(MD5 to "${CMAKE_MATCH_2}")
    list(APPEND callees_${from} "${to}")
  endif()
endforeach()

# depth(key): stack of the deepest chain from this function down, in bytes, and the
# chain itself. Memoised; a function met again on the way down is recursion.
function(chain_depth key follow_indirect)
  set(memo depth_${follow_indirect}_${key})
  get_property(known GLOBAL PROPERTY ${memo} SET)
  if(known)
    return()
  endif()
  get_property(busy GLOBAL PROPERTY busy_${key})
  if(busy)
    message(FATAL_ERROR "recursion through ${name_${key}}: the stack cannot be bounded")
  endif()
  set_property(GLOBAL PROPERTY busy_${key} TRUE)

  if(frame_${key} STREQUAL "indirect")
    set(best 0)
    set(best_chain "(indirect call)")
    if(follow_indirect)
      foreach(other IN LISTS nodes)
        if(NOT frame_${other} STREQUAL "indirect")
          chain_depth(${other} FALSE)
          get_property(d GLOBAL PROPERTY depth_FALSE_${other})
          get_property(c GLOBAL PROPERTY chain_FALSE_${other})
          if(d GREATER best)
            set(best ${d})
            set(best_chain "(indirect) ${c}")
          endif()
        endif()
      endforeach()
    endif()
    set(total ${best})
    set(chain "${best_chain}")
  else()
    set(best 0)
    set(best_chain "")
    list(REMOVE_DUPLICATES callees_${key})
    foreach(callee IN LISTS callees_${key})
      chain_depth(${callee} ${follow_indirect})
      get_property(d GLOBAL PROPERTY depth_${follow_indirect}_${callee})
      get_property(c GLOBAL PROPERTY chain_${follow_indirect}_${callee})
      if(d GREATER best)
        set(best ${d})
        set(best_chain " > ${c}")
      endif()
    endforeach()
    math(EXPR total "${frame_${key}} + ${best}")
    set(chain "${name_${key}} (${frame_${key}})${best_chain}")
  endif()

  set_property(GLOBAL PROPERTY busy_${key} FALSE)
  set_property(GLOBAL PROPERTY ${memo} ${total})
  set_property(GLOBAL PROPERTY chain_${follow_indirect}_${key} "${chain}")
endfunction()

set(deepest 0)
set(deepest_chain "")
foreach(key IN LISTS nodes)
  chain_depth(${key} TRUE)
  get_property(d GLOBAL PROPERTY depth_TRUE_${key})
  if(d GREATER deepest)
    set(deepest ${d})
    get_property(deepest_chain GLOBAL PROPERTY chain_TRUE_${key})
  endif()
endforeach()

message(STATUS "${PROGRAM}: deepest call chain ${deepest} bytes of ${BUDGET}: ${deepest_chain}")
if(deepest GREATER BUDGET)
  message(FATAL_ERROR "the deepest call chain of ${PROGRAM} needs ${deepest} bytes of stack, "
                      "more than the ${BUDGET} reserved for compiled code: raise its "
                      "STACK_BUDGET (for the stub VIEWER_COMPILED_STACK in "
                      "viewer/CMakeLists.txt, and RUN_AREA_PARAGRAPHS if the run area is full)")
endif()
