# Windows build: SQLite, zlib and libzip built from source (see
# bundled-libraries.cmake).
set(IGOCONV_SQLITE_THREADSAFE 1)
set(IGOCONV_SQLITE_OPTIMIZATION -O2)
include(${CMAKE_CURRENT_LIST_DIR}/bundled-libraries.cmake)
target_link_libraries(igoconv_libzip INTERFACE advapi32)

# Other encodings than UTF-8 are converted through the system's code pages,
# so no iconv. The arguments are read as UTF-16 through shell32.
set(IGOCONV_SYSTEM_LIBRARIES ${IGOCONV_BUNDLED_LIBRARIES} shell32)

# gmtime_r and the other reentrant time functions of the C runtime.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS=200112L)

# GCC 12 warns wrongly about overlapping copies inside std::string's operator+
# when it inlines deeply (GCC bug 105329).
add_compile_options(-Wno-restrict)
