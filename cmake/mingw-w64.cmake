# Cross-building for 64-bit Windows 10/11 with Debian's mingw-w64 (the posix-thread compilers: the
# win32-thread ones have no std::mutex or std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TOVRA_MINGW_TRIPLET x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${TOVRA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOVRA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOVRA_MINGW_TRIPLET}-windres)

# The libraries built by tools/build-windows-deps (TOVRA_MINGW_PREFIX, passed on the command line or
# in the environment) come before the compiler's own prefix.
if(NOT TOVRA_MINGW_PREFIX AND DEFINED ENV{TOVRA_MINGW_PREFIX})
  set(TOVRA_MINGW_PREFIX $ENV{TOVRA_MINGW_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOVRA_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH ${TOVRA_MINGW_PREFIX} /usr/${TOVRA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 10 APIs, the wide-character Win32 names, and a runtime linked in whole so the programs
# need no mingw DLLs beside them.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(TOVRA_WINE wine)
if(TOVRA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TOVRA_WINE})
endif()
