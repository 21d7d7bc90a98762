# Cross-build for 64-bit Windows with Debian's mingw-w64 (posix thread model).
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/windows-deps.sh builds the image libraries and GoogleTest for this target
# into TQ_WINDOWS_DEPS (default: <build>/deps/prefix); scripts/windows-build.sh uses it.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TQ_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TQ_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TQ_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TQ_MINGW_TRIPLE}-windres)

# Where the libraries built for this target live; handed on to try_compile.
if(NOT TQ_WINDOWS_DEPS)
    if(DEFINED ENV{TQ_WINDOWS_DEPS})
        set(TQ_WINDOWS_DEPS "$ENV{TQ_WINDOWS_DEPS}")
    else()
        set(TQ_WINDOWS_DEPS "${CMAKE_BINARY_DIR}/deps/prefix")
    endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TQ_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH "/usr/${TQ_MINGW_TRIPLE}" "${TQ_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The JUCE modules and the prebuilt juceaide are the host's own; juceaide only
# writes sources, resource scripts and icons, so it serves this target too.
set(JUCE_DIR "/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5" CACHE PATH "Debian's JUCE package")

# The static zlib: the import library would make the program need zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

# One .exe with no runtime DLL beside it: libgcc, libstdc++ and winpthread go in statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# GCC 12 at -O2 takes JUCE's ListenerList iterator (juce_ListenerList.h) for a
# dangling pointer in every class with listeners; warnings are errors in our code.
set(CMAKE_CXX_FLAGS_INIT "-Wno-dangling-pointer")

# ctest runs the Windows executables through Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
