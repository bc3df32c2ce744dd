# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers, the posix threads variant
# (std::thread and std::mutex need it; the win32 variant has neither in GCC 12).
#
# The dependencies built by scripts/windows.sh live in a prefix of their own: pass it as
# -DKV_MINGW_PREFIX=... (or in the environment) and everything is looked up there and in the
# compilers' own root, never in the host's /usr. Qt's host tools (moc, rcc, uic) come from
# Debian's Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KV_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${KV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile() projects read the toolchain file again; hand the prefix on to them.
if(NOT KV_MINGW_PREFIX AND DEFINED ENV{KV_MINGW_PREFIX})
  set(KV_MINGW_PREFIX "$ENV{KV_MINGW_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KV_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${KV_MINGW_TRIPLET})
if(KV_MINGW_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${KV_MINGW_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${KV_MINGW_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows libraries: the prefix's and the MinGW root's (zlib).
set(PKG_CONFIG_EXECUTABLE ${KV_MINGW_TRIPLET}-pkg-config CACHE FILEPATH "")
if(KV_MINGW_PREFIX)
  set(ENV{PKG_CONFIG_PATH} "${KV_MINGW_PREFIX}/lib/pkgconfig")
endif()

# Qt for Windows is built with, and used through, Debian's host Qt tools of the same version.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
endif()

# The MinGW runtime (libstdc++, libgcc_s, libwinpthread) stays in DLLs, deployed beside the
# programs like Qt's: the libraries built here and the programs then share one C++ runtime, and
# exceptions and heap blocks may cross between them.
