# One static library per subsystem folder. A folder's *_win.cpp files hold its Win32 calls and build only
# for Windows; a *_posix.cpp twin, where one exists, stands in for it in the native sanitizer build.
# Files named *_main_win.cpp or winmain_win.cpp are program entry points and stay out of the library.

set(QM_WARNINGS -Wall -Wextra -Wno-unused-parameter)

function(qm_subsystem name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(winmain_win|_main_win)\\.cpp$")
  if(WIN32)
    list(FILTER srcs EXCLUDE REGEX "_posix(_test)?\\.cpp$")
  else()
    list(FILTER srcs EXCLUDE REGEX "_win(_test)?\\.cpp$")
  endif()
  if(NOT srcs)
    # a subsystem that has no code yet still gets its target, so the link group stays the same
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(qm_${name} STATIC ${srcs})
  target_include_directories(qm_${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(qm_${name} PUBLIC dep_crypto dep_curl dep_json dep_qrcodegen)
  target_compile_options(qm_${name} PRIVATE ${QM_WARNINGS})
endfunction()
