# Cross build for 32-bit Windows with Debian's i686-w64-mingw32 compiler (g++-mingw-w64-i686):
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
#         -DQDL_BUILD_TESTS=OFF -DQDL_BUILD_BENCH=OFF
# The plug-ins become quendal.dll and qndlpro.dll, the hosts quendal-modeler.exe and
# quendal-layout.exe; the floating-point and runtime settings that keep their results equal to
# the Linux build's are in the top-level CMakeLists.txt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QDL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QDL_MINGW_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${QDL_MINGW_TRIPLE}-g++)
set(CMAKE_RC_COMPILER ${QDL_MINGW_TRIPLE}-windres)
set(CMAKE_OBJDUMP ${QDL_MINGW_TRIPLE}-objdump)

# Libraries and headers come from the cross compiler's own root only, never from the build
# machine's /usr (the few header-only libraries the hosts need are added by name).
set(CMAKE_FIND_ROOT_PATH /usr/${QDL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets CMake run the built programs (and tells scripts how) on the build machine.
find_program(QDL_WINE wine)
if(QDL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QDL_WINE})
endif()
