# The web build (tools/build-web.sh, with emscripten's toolchain): the core
# as WebAssembly, with SQLite, zlib and libzip built from source (see
# bundled-libraries.cmake); the C library's iconv converts other encodings.
# Only the module of web/ is linked: no command line, tests or plugin.
set(IGOCONV_SQLITE_THREADSAFE 0)  # one thread: the page's worker
set(IGOCONV_SQLITE_OPTIMIZATION -O2)
include(${CMAKE_CURRENT_LIST_DIR}/bundled-libraries.cmake)
set(IGOCONV_SYSTEM_LIBRARIES ${IGOCONV_BUNDLED_LIBRARIES})

# The core catches exceptions (out of memory, a failed conversion): with
# WebAssembly's own exception handling, in every object and in the link.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
