# Cross build of igoconv.exe with Debian's mingw-w64 (g++-mingw-w64-x86-64).
# Programs built here run on Linux through wine (tools/wine-run.sh), each
# build directory with a wine prefix of its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# The posix thread model: its C++ library has std::mutex, which GoogleTest
# needs; the program itself starts no threads.

set(IGOCONV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${IGOCONV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${IGOCONV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${IGOCONV_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${IGOCONV_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes are linked in, so that igoconv.exe needs no DLL
# besides those of Windows itself.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
