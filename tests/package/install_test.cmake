# Runs on the build machine, not under Wine:
#   cmake -DMODE=install|zip -DBUILD_DIR=... -DSOURCE_DIR=... -DWORK_DIR=... -DPLATFORM=win32|win64
#         -DTOOLCHAIN=... -DIMPORTS_DEF=... -P install_test.cmake
# install: installs the build into WORK_DIR/prefix, checks the layout file by file,
#          then configures, builds and runs (under Wine) a consumer project that
#          finds the package with find_package(Quillmar).
# zip:     makes the ZIP with CPack and checks that it holds the same layout.
# other_machine: installs the other machine's build (PEER_DIR) and checks that a
#          consumer built for this machine is refused with the reason.

set(layout
  LICENSE
  README.txt
  bin/Quillmar.dll
  bin/help/index.html
  bin/qmspy.exe
  bin/qmtitle.exe
  include/quillmar.h
  lib/Quillmar.def
  lib/Quillmar.lib
  lib/cmake/Quillmar/QuillmarConfig.cmake
  lib/cmake/Quillmar/QuillmarConfigVersion.cmake
  lib/libQuillmar.dll.a)
list(SORT layout)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "${shown}\nfailed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_layout what actual)
  list(SORT actual)
  if(NOT actual STREQUAL layout)
    string(REPLACE ";" "\n  " got "${actual}")
    string(REPLACE ";" "\n  " want "${layout}")
    message(FATAL_ERROR "${what} holds\n  ${got}\nbut should hold\n  ${want}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

if(MODE STREQUAL "install")
  set(prefix "${WORK_DIR}/prefix")
  run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")
  file(GLOB_RECURSE installed RELATIVE "${prefix}" "${prefix}/*")
  expect_layout("the installed tree" "${installed}")
  foreach(pair "include/quillmar.h=${SOURCE_DIR}/include/quillmar.h"
               "bin/help/index.html=${SOURCE_DIR}/help/index.html"
               "lib/Quillmar.def=${IMPORTS_DEF}"
               "README.txt=${SOURCE_DIR}/package/README.txt" "LICENSE=${SOURCE_DIR}/LICENSE")
    string(REPLACE "=" ";" pair "${pair}")
    list(GET pair 0 target)
    list(GET pair 1 source)
    run(${CMAKE_COMMAND} -E compare_files "${prefix}/${target}" "${source}")
  endforeach()

  set(consumer "${WORK_DIR}/consumer")
  run(${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/consumer" -B "${consumer}" -G Ninja
      "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
      # The cross toolchain confines package search to its own root: name the package.
      "-DQuillmar_DIR=${prefix}/lib/cmake/Quillmar")
  run(${CMAKE_COMMAND} --build "${consumer}")
  if(NOT EXISTS "${consumer}/Quillmar.dll")
    message(FATAL_ERROR "the package did not name Quillmar.dll as the consumer's run-time DLL")
  endif()
  execute_process(COMMAND "${BUILD_DIR}/wine-run.sh" consumer.exe WORKING_DIRECTORY "${consumer}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  message(STATUS "consumer.exe: ${out}")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "consumer.exe failed (${status}):\n${out}\n${err}")
  endif()
  # Under Wine a process that dies half-way can end with code 0: it must also have
  # written its closing line.
  if(NOT out MATCHES "set -?[0-9]+, title \\[consumer\\], help -?[0-9]+")
    message(FATAL_ERROR "consumer.exe ended with code 0 without its closing line:\n${out}\n${err}")
  endif()
elseif(MODE STREQUAL "zip")
  run("${CPACK_COMMAND}" --config "${BUILD_DIR}/CPackConfig.cmake" -B "${WORK_DIR}")
  set(zip "${WORK_DIR}/Quillmar-1.0.0-${PLATFORM}.zip")
  if(NOT EXISTS "${zip}")
    file(GLOB made "${WORK_DIR}/*.zip")
    message(FATAL_ERROR "CPack made '${made}', not ${zip}")
  endif()
  run(${CMAKE_COMMAND} -E tar tf "${zip}")
  string(REGEX REPLACE "\r?\n$" "" listing "${run_output}")
  string(REGEX REPLACE "\r?\n" ";" listing "${listing}")
  set(files "")
  foreach(entry IN LISTS listing)
    if(entry MATCHES "/$")
      continue()
    endif()
    if(NOT entry MATCHES "^Quillmar-1.0.0-${PLATFORM}/(.+)$")
      message(FATAL_ERROR "zip entry '${entry}' is outside Quillmar-1.0.0-${PLATFORM}/")
    endif()
    list(APPEND files "${CMAKE_MATCH_1}")
  endforeach()
  expect_layout("${zip}" "${files}")
elseif(MODE STREQUAL "other_machine")
  set(prefix "${WORK_DIR}/prefix")
  run(${CMAKE_COMMAND} --install "${PEER_DIR}" --prefix "${prefix}")
  execute_process(COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}/tests/package/consumer"
                          -B "${WORK_DIR}/consumer" -G Ninja "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}"
                          "-DQuillmar_DIR=${prefix}/lib/cmake/Quillmar"
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(status EQUAL 0)
    message(FATAL_ERROR "a ${PLATFORM} consumer accepted the other machine's package:\n${out}")
  endif()
  if(PLATFORM STREQUAL "win64")
    set(reason "the win32 package for 32-bit hosts; this project builds for 64-bit: use the win64 package")
  else()
    set(reason "the win64 package for 64-bit hosts; this project builds for 32-bit: use the win32 package")
  endif()
  string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
  string(FIND "${said}" "${reason}" at)
  if(at LESS 0)
    message(FATAL_ERROR "find_package did not say '${reason}':\n${err}")
  endif()
  message(STATUS "refused as expected: ${reason}")
else()
  message(FATAL_ERROR "MODE must be install, zip or other_machine")
endif()
