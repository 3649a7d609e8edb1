# cmake -DREADOBJ=llvm-readobj -DEXPECTED="NameA;NameB" -DPROGRAMS="a.exe;b.exe"
#       -P import_names_test.cmake
# Each program must import from Quillmar.dll exactly the plain export names EXPECTED: a
# decorated name such as MOD_GetWindowText@4 would only fail when it is first called.
set(expected ${EXPECTED})
list(SORT expected)
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND "${READOBJ}" --coff-imports "${program}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${READOBJ} ${program} failed: ${err}")
  endif()
  string(REGEX MATCH "Name: Quillmar\\.dll[^}]*" block "${listing}")
  string(REGEX MATCHALL "Symbol: [^ \n]+" symbols "${block}")
  list(TRANSFORM symbols REPLACE "^Symbol: " "")
  list(SORT symbols)
  if(NOT symbols STREQUAL expected)
    message(FATAL_ERROR "${program} imports '${symbols}' from Quillmar.dll, not '${expected}'")
  endif()
  message(STATUS "${program}: ${symbols}")
endforeach()
