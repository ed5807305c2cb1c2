# The libraries the program calls: OpenSSL 3 libcrypto, libcurl, nlohmann-json, qrcodegen, gumbo-parser,
# GoogleTest.
# Cross build: the prefix made by scripts/setup-deps.sh. Native build: Debian's packages.

if(WIN32)
  set(DEPS_PREFIX "" CACHE PATH "folder with include/, lib/ and bin/ of the cross-built dependencies")
  if(NOT EXISTS "${DEPS_PREFIX}/.done")
    message(FATAL_ERROR "DEPS_PREFIX must name the folder printed by scripts/setup-deps.sh")
  endif()
  function(qm_dep_dll name implib dll)
    add_library(${name} SHARED IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES IMPORTED_IMPLIB ${DEPS_PREFIX}/lib/${implib}
      IMPORTED_LOCATION ${DEPS_PREFIX}/bin/${dll} INTERFACE_INCLUDE_DIRECTORIES ${DEPS_PREFIX}/include)
  endfunction()
  qm_dep_dll(dep_crypto libcrypto.dll.a libcrypto-3-x64.dll)
  qm_dep_dll(dep_curl libcurl.dll.a libcurl.dll)
  add_library(dep_json INTERFACE)
  target_include_directories(dep_json INTERFACE ${DEPS_PREFIX}/include)
  add_library(dep_qrcodegen STATIC IMPORTED GLOBAL)
  set_target_properties(dep_qrcodegen PROPERTIES IMPORTED_LOCATION ${DEPS_PREFIX}/lib/libqrcodegen.a
    INTERFACE_INCLUDE_DIRECTORIES ${DEPS_PREFIX}/include)
  # gumbo is linked into the program: it ships no DLL of its own.
  add_library(dep_gumbo STATIC IMPORTED GLOBAL)
  set_target_properties(dep_gumbo PROPERTIES IMPORTED_LOCATION ${DEPS_PREFIX}/lib/libgumbo.a
    INTERFACE_INCLUDE_DIRECTORIES ${DEPS_PREFIX}/include)
  add_library(dep_gtest STATIC IMPORTED GLOBAL)
  set_target_properties(dep_gtest PROPERTIES IMPORTED_LOCATION ${DEPS_PREFIX}/lib/libgtest.a
    INTERFACE_INCLUDE_DIRECTORIES ${DEPS_PREFIX}/include)
  set(QM_RUNTIME_DLLS ${DEPS_PREFIX}/bin/libcrypto-3-x64.dll ${DEPS_PREFIX}/bin/libcurl.dll ${DEPS_PREFIX}/bin/z.dll)
  set(QM_SYSTEM_LIBS crypt32 bcrypt shell32 ole32 uuid user32 gdi32 gdiplus comctl32 uxtheme dwmapi msimg32
    shlwapi advapi32 comdlg32 winspool ws2_32)
  # Test programs run under Wine through a wrapper that retries a run Wine failed to start.
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/tests/tools/wine_run.sh)
  # -static puts libstdc++, libgcc and winpthread inside the exe; the three DLLs link through import libs.
  add_link_options(-static)
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
else()
  find_package(OpenSSL 3 REQUIRED)
  find_package(CURL REQUIRED)
  find_package(GTest REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  add_library(dep_crypto INTERFACE)
  target_link_libraries(dep_crypto INTERFACE OpenSSL::Crypto)
  add_library(dep_curl INTERFACE)
  target_link_libraries(dep_curl INTERFACE CURL::libcurl)
  add_library(dep_json INTERFACE)
  target_link_libraries(dep_json INTERFACE nlohmann_json::nlohmann_json)
  add_library(dep_qrcodegen INTERFACE)
  find_path(GUMBO_INCLUDE_DIR gumbo.h REQUIRED)
  find_library(GUMBO_LIBRARY gumbo REQUIRED)
  add_library(dep_gumbo INTERFACE)
  target_include_directories(dep_gumbo INTERFACE ${GUMBO_INCLUDE_DIR})
  target_link_libraries(dep_gumbo INTERFACE ${GUMBO_LIBRARY})
  add_library(dep_gtest INTERFACE)
  target_link_libraries(dep_gtest INTERFACE GTest::gtest)
  set(QM_RUNTIME_DLLS "")
  set(QM_SYSTEM_LIBS pthread)
  option(QM_SANITIZE "AddressSanitizer and UndefinedBehaviorSanitizer" ON)
  if(QM_SANITIZE)
    # float-cast-overflow is not part of "undefined" in GCC; a huge number read from a file must trip it
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
  endif()
endif()

# The deprecated EC_KEY and one-shot digest calls are the ones the key code is written against.
add_compile_definitions(OPENSSL_SUPPRESS_DEPRECATED)

function(qm_copy_runtime_dlls target)
  if(QM_RUNTIME_DLLS)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QM_RUNTIME_DLLS} $<TARGET_FILE_DIR:${target}>)
  endif()
endfunction()
