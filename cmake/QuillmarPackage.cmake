# Everything a host programmer picks up next to Quillmar.dll: import libraries for
# MinGW and MSVC-style linkers, the install layout, the CMake package and the ZIP.

set(QUILLMAR_IMPORTS_DEF ${PROJECT_SOURCE_DIR}/module/quillmar_imports.def)

# The import .def must name the same exports, ordinals and argument sizes as the
# DLL's own .def: compare them entry by entry.
function(quillmar_check_import_def)
  file(STRINGS ${PROJECT_SOURCE_DIR}/module/quillmar.def dll_lines REGEX "^[ \t]+[A-Za-z_]")
  file(STRINGS ${QUILLMAR_IMPORTS_DEF} import_lines REGEX "^[ \t]+[A-Za-z_]")
  set(from_dll "")
  foreach(line IN LISTS dll_lines)
    if(NOT line MATCHES "^[ \t]+([A-Za-z0-9_]+)[ \t]*=[ \t]*([A-Za-z0-9_]+@[0-9]+)[ \t]+@([0-9]+)")
      message(FATAL_ERROR "module/quillmar.def: unexpected line '${line}'")
    endif()
    set(name "${CMAKE_MATCH_1}")
    set(entry "${CMAKE_MATCH_2}/${CMAKE_MATCH_3}")
    if(NOT entry MATCHES "^${name}@")
      message(FATAL_ERROR "module/quillmar.def: '${line}' exports another function's name")
    endif()
    list(APPEND from_dll "${entry}")
  endforeach()
  set(from_imports "")
  foreach(line IN LISTS import_lines)
    if(NOT line MATCHES "^[ \t]+([A-Za-z0-9_]+@[0-9]+)[ \t]+@([0-9]+)")
      message(FATAL_ERROR "module/quillmar_imports.def: unexpected line '${line}'")
    endif()
    list(APPEND from_imports "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
  endforeach()
  if(NOT from_dll STREQUAL from_imports)
    message(FATAL_ERROR "module/quillmar_imports.def (${from_imports}) does not match "
                        "module/quillmar.def (${from_dll})")
  endif()
endfunction()
quillmar_check_import_def()

# x64 compilers emit the plain names (MOD_GetWindowText): the x64 import libraries
# come from the same list without the i386 argument-size suffixes, and the copy that
# ships as lib/Quillmar.def says so in its own heading.
if(QUILLMAR_MACHINE STREQUAL x64)
  file(READ ${QUILLMAR_IMPORTS_DEF} def_text)
  string(REGEX REPLACE "@[0-9]+ +@" " @" def_text "${def_text}")
  string(REGEX REPLACE "^(;[^\n]*\n)+" [[
; Import libraries of the x64 Quillmar.dll. x64 has a single calling convention and
; no stdcall decoration: compilers emit the plain names for the declarations in
; quillmar.h (MOD_GetWindowText), which the DLL exports. Built with "dlltool -k"
; (MinGW) and "llvm-dlltool -k -m i386:x86-64" (MSVC-style .lib).
]] def_text "${def_text}")
  string(REGEX REPLACE "^\n" "" def_text "${def_text}")
  set(QUILLMAR_IMPORTS_DEF ${PROJECT_BINARY_DIR}/quillmar_imports_x64.def)
  file(WRITE ${QUILLMAR_IMPORTS_DEF} "${def_text}")
endif()

find_program(QUILLMAR_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16)
if(NOT CMAKE_DLLTOOL OR NOT QUILLMAR_LLVM_DLLTOOL)
  message(FATAL_ERROR "dlltool and llvm-dlltool are needed for the import libraries "
                      "(scripts/setup.sh installs them)")
endif()

# The linker's own import library would define _MOD_GetWindowText, which code
# compiled against quillmar.h never asks for: replace it with one made from the
# decorated names, and make the MSVC-style Quillmar.lib beside it.
set_property(TARGET Quillmar APPEND PROPERTY LINK_DEPENDS ${QUILLMAR_IMPORTS_DEF})
add_custom_command(TARGET Quillmar POST_BUILD
  COMMAND ${CMAKE_DLLTOOL} -k -d ${QUILLMAR_IMPORTS_DEF} -l $<TARGET_LINKER_FILE:Quillmar>
  COMMAND ${QUILLMAR_LLVM_DLLTOOL} -k -m ${QUILLMAR_DLLTOOL_MACHINE} -d ${QUILLMAR_IMPORTS_DEF}
          -l $<TARGET_FILE_DIR:Quillmar>/Quillmar.lib
  VERBATIM)
set_target_properties(Quillmar PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>)

# Layout: bin/ the DLL, qmtitle.exe, qmspy.exe and help/index.html (OpenHelp opens help\index.html
# relative to the host's current directory); include/ the header; lib/ both import
# libraries, the .def they come from and the CMake package.
install(TARGETS Quillmar qmtitle qmspy
        RUNTIME DESTINATION bin
        ARCHIVE DESTINATION lib)
install(FILES $<TARGET_FILE_DIR:Quillmar>/Quillmar.lib DESTINATION lib)
install(FILES ${QUILLMAR_IMPORTS_DEF} DESTINATION lib RENAME Quillmar.def)
install(FILES ${PROJECT_SOURCE_DIR}/include/quillmar.h DESTINATION include)
install(FILES ${PROJECT_SOURCE_DIR}/help/index.html DESTINATION bin/help)
install(FILES ${PROJECT_SOURCE_DIR}/package/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

math(EXPR QUILLMAR_BITS "${CMAKE_SIZEOF_VOID_P} * 8")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QuillmarConfigVersion.cmake.in
               ${PROJECT_BINARY_DIR}/QuillmarConfigVersion.cmake @ONLY)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/QuillmarConfig.cmake
              ${PROJECT_BINARY_DIR}/QuillmarConfigVersion.cmake
        DESTINATION lib/cmake/Quillmar)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Quillmar)
set(CPACK_PACKAGE_VENDOR "Quillmar Project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Quillmar Core: read and change window titles")
set(CPACK_PACKAGE_FILE_NAME Quillmar-${PROJECT_VERSION}-${QUILLMAR_PLATFORM})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
