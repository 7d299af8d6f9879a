# The Windows program: one self-contained sorbelitune.exe that needs no DLL
# beyond the system's own, with a wide entry point (UTF-8 arguments whatever
# the code page), its manifest and its version information. Included by the
# top-level CMakeLists.txt when building for Windows (cmake/mingw-w64.cmake).
enable_language(RC)

# -O2 as on Linux: at -O3 g++ 12 warns falsely (-Wrestrict) inside std::string.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

# Everything static: libstdc++, libgcc, winpthread and zlib go into the .exe.
add_link_options(-static $<$<CONFIG:Release,MinSizeRel>:-s>)

# The HTTPS client (WinHTTP) and SHA-256 (BCrypt) are the system's.
target_link_libraries(sorbelitune_core PUBLIC winhttp bcrypt)

set(manifest_file ${PROJECT_SOURCE_DIR}/res/sorbelitune.manifest)
configure_file(${PROJECT_SOURCE_DIR}/res/sorbelitune.rc.in ${PROJECT_BINARY_DIR}/generated/sorbelitune.rc @ONLY)
set_property(SOURCE ${PROJECT_BINARY_DIR}/generated/sorbelitune.rc APPEND PROPERTY OBJECT_DEPENDS ${manifest_file})
add_library(sorbelitune_resources OBJECT ${PROJECT_BINARY_DIR}/generated/sorbelitune.rc)

# A program of the tool: wmain as its entry point, and the resources.
function(sorbelitune_windows_program target)
  target_link_options(${target} PRIVATE -municode)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:sorbelitune_resources>)
  target_link_libraries(${target} PRIVATE sorbelitune_core)
endfunction()

add_executable(sorbelitune ${PROJECT_SOURCE_DIR}/src/main_windows.cpp)
sorbelitune_windows_program(sorbelitune)

# GoogleTest is built from Debian's sources (package googletest).
if(SORBELITUNE_TESTS AND EXISTS /usr/src/googletest/CMakeLists.txt)
  enable_testing()
  add_subdirectory(tests/windows)
elseif(SORBELITUNE_TESTS)
  message(STATUS "No /usr/src/googletest: the Windows tests are not built")
endif()
