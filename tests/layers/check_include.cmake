# cmake -DCXX=compiler -DROOTS=dir|dir|... -DHEADER=path -DEXPECT=found|missing -DWORK=dir -P
# Compiles a file holding only #include "HEADER" against the roots, outside the source tree.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" roots "${ROOTS}")
set(flags -std=c++20 -fsyntax-only)
foreach(root ${roots})
  list(APPEND flags -I${root})
endforeach()
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/probe.cpp "#include \"${HEADER}\"\n")
execute_process(COMMAND ${CXX} ${flags} ${WORK}/probe.cpp
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
# GCC says "No such file or directory", clang "file not found".
string(REGEX MATCH "${HEADER}: No such file or directory|.${HEADER}. file not found" not_found "${output}")
if(EXPECT STREQUAL "found" AND NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} should compile with these roots:\n${ROOTS}\n${output}")
elseif(EXPECT STREQUAL "missing" AND (result EQUAL 0 OR NOT not_found))
  message(FATAL_ERROR "${HEADER} should not be reachable with these roots:\n${ROOTS}\n${output}")
endif()
