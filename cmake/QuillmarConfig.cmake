# CMake package of Quillmar Core, for find_package(Quillmar).
#
# Gives the imported target Quillmar::Quillmar: link it and include "quillmar.h".
# Compilers in MSVC mode (cl, clang-cl, clang --target=*-msvc) link Quillmar.lib,
# all others libQuillmar.dll.a. Quillmar_HELP_DIR is the folder that holds
# index.html: copy it as help\ beside your program for OpenHelp to find it.

get_filename_component(_quillmar_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

if(NOT TARGET Quillmar::Quillmar)
  if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
    set(_quillmar_implib "${_quillmar_prefix}/lib/Quillmar.lib")
  else()
    set(_quillmar_implib "${_quillmar_prefix}/lib/libQuillmar.dll.a")
  endif()
  add_library(Quillmar::Quillmar SHARED IMPORTED)
  set_target_properties(Quillmar::Quillmar PROPERTIES
    IMPORTED_LOCATION "${_quillmar_prefix}/bin/Quillmar.dll"
    IMPORTED_IMPLIB "${_quillmar_implib}"
    INTERFACE_INCLUDE_DIRECTORIES "${_quillmar_prefix}/include")
  unset(_quillmar_implib)
endif()

set(Quillmar_HELP_DIR "${_quillmar_prefix}/bin/help")
set(Quillmar_QMTITLE "${_quillmar_prefix}/bin/qmtitle.exe")
unset(_quillmar_prefix)
