# One static library per subsystem folder. A folder's *_win.cpp files hold its Win32 calls and build only
# for Windows; a *_posix.cpp twin, where one exists, stands in for it in the native sanitizer build.
# Files named *_main_win.cpp or winmain_win.cpp are program entry points and stay out of the library,
# and so does core/operator_new_win.cpp, which an executable links as an object (qm_thread_heaps).
#
# The folders are layers: qm_subsystem(name BELOW lower...) links the library to the layers right
# under it, and the library compiles against an include root that holds only its own folder and the
# folders under it (build/layers/<name>/<folder> links to the source folder), so an include of a
# higher layer fails to compile.

set(QM_WARNINGS -Wall -Wextra -Wno-unused-parameter)
if(NOT WIN32)
  # The native build also flags a name that hides another one.
  list(APPEND QM_WARNINGS -Wshadow)
else()
  # The cross compiler (GCC 12) reports overlapping copies inside std::string for a literal joined to a
  # temporary string, which cannot overlap; the native build (the same code, ASan on) keeps the check.
  list(APPEND QM_WARNINGS -Wno-restrict)
endif()
# scripts/test (and so CI) turns it on: a new warning fails the build there.
option(QM_WERROR "treat compiler warnings as errors" OFF)
if(QM_WERROR)
  list(APPEND QM_WARNINGS -Werror)
endif()

function(qm_subsystem name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "BELOW")
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(winmain_win|_main_win|operator_new_win)\\.cpp$")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  if(NOT srcs)
    # a subsystem that has no code yet still gets its target, so the layers stay the same
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qm_${name} STATIC ${srcs})
  set_property(GLOBAL APPEND PROPERTY qm_layer_libraries qm_${name})

  set(visible ${name})
  foreach(lower ${arg_BELOW})
    if(NOT TARGET qm_${lower})
      message(FATAL_ERROR "layer ${name} is declared before the layer ${lower} under it")
    endif()
    target_link_libraries(qm_${name} PUBLIC qm_${lower})
    get_property(lower_visible GLOBAL PROPERTY qm_layer_${lower})
    list(APPEND visible ${lower_visible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(GLOBAL PROPERTY qm_layer_${name} ${visible})

  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${visible})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(qm_${name} PRIVATE ${root})
  target_link_libraries(qm_${name} PUBLIC dep_crypto dep_curl dep_json dep_qrcodegen ${QM_SYSTEM_LIBS})
  target_compile_options(qm_${name} PRIVATE ${QM_WARNINGS})
endfunction()

# A program entry of a layer (a *_main_win.cpp or winmain_win.cpp in its folder) compiles against the
# same include root as the layer's library, so it too includes only its own folder and those under it.
function(qm_layer_entry target name)
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/layers/${name})
  target_link_libraries(${target} PRIVATE qm_${name})
  target_compile_options(${target} PRIVATE ${QM_WARNINGS})
endfunction()

# The program's heap of one private Win32 heap per group of threads (core/operator_new_win.cpp), for
# executables whose threads allocate at once. An executable with an allocator of its own leaves it out.
function(qm_thread_heaps target)
  if(WIN32)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/core/operator_new_win.cpp)
  endif()
endfunction()
