# The test programs of a Windows build, for scripts/windows.sh to run under Wine: one line a
# program or an exclusion, fields separated by tabs, in windows-tests.txt of the build folder.
#
#   gtest    NAME  FILE                a GoogleTest program, run once with all its tests
#   replay   NAME  FILE  CORPUS        a fuzz target's replay of its seed corpus
#   exclude  NAME  FILTER  REASON      tests (a GoogleTest filter) that cannot pass on Windows
#
# The exclusions are kv_windows_excluded in tests/CMakeLists.txt, each with its reason.
get_property(kv_gtests GLOBAL PROPERTY KV_GTEST_PROGRAMS)
get_property(kv_replays GLOBAL PROPERTY KV_REPLAY_PROGRAMS)
get_property(kv_excluded GLOBAL PROPERTY KV_WINDOWS_EXCLUDED)
set(kv_lines "")
foreach(t ${kv_gtests})
  string(APPEND kv_lines "gtest\t${t}\t$<TARGET_FILE:${t}>\n")
endforeach()
foreach(r ${kv_replays})
  string(REPLACE "|" ";" r "${r}")
  list(GET r 0 t)
  list(GET r 1 corpus)
  string(APPEND kv_lines "replay\t${t}\t$<TARGET_FILE:${t}>\t${corpus}\n")
endforeach()
foreach(e ${kv_excluded})
  string(REPLACE "|" "\t" e "${e}")
  string(APPEND kv_lines "exclude\t${e}\n")
endforeach()
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/windows-tests.txt CONTENT "${kv_lines}")
