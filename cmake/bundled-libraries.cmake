# SQLite, zlib and libzip built from source, for the builds whose system has
# none (Windows, the web): SQLite is compiled in from the amalgamation that
# tools/build-windows.sh and tools/build-web.sh make from Debian's sqlite3
# source package, with the options of Debian's build that matter here;
# libzip and zlib are static libraries those scripts build from Debian's
# source packages into one prefix. Sets IGOCONV_BUNDLED_LIBRARIES.
set(IGOCONV_SQLITE_DIR "" CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS "${IGOCONV_SQLITE_DIR}/sqlite3.c")
  message(FATAL_ERROR "IGOCONV_SQLITE_DIR must name the folder of sqlite3.c (tools/build-windows.sh or tools/build-web.sh makes it)")
endif()
enable_language(C)
add_library(igoconv_sqlite3 STATIC ${IGOCONV_SQLITE_DIR}/sqlite3.c)
target_include_directories(igoconv_sqlite3 SYSTEM PUBLIC ${IGOCONV_SQLITE_DIR})
target_compile_definitions(igoconv_sqlite3 PRIVATE
  SQLITE_THREADSAFE=${IGOCONV_SQLITE_THREADSAFE}
  SQLITE_SECURE_DELETE
  SQLITE_OMIT_LOOKASIDE=1
  SQLITE_LIKE_DOESNT_MATCH_BLOBS
  SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_USE_URI=1
  SQLITE_OMIT_LOAD_EXTENSION)
# The amalgamation is not ours: no warnings from it.
set_source_files_properties(${IGOCONV_SQLITE_DIR}/sqlite3.c PROPERTIES COMPILE_OPTIONS "-w")
target_compile_options(igoconv_sqlite3 PRIVATE ${IGOCONV_SQLITE_OPTIMIZATION})
add_library(SQLite::SQLite3 ALIAS igoconv_sqlite3)

set(IGOCONV_LIBZIP_DIR "" CACHE PATH "Prefix holding include/zip.h, lib/libzip.a and lib/libz.a")
if(NOT EXISTS "${IGOCONV_LIBZIP_DIR}/lib/libzip.a")
  message(FATAL_ERROR "IGOCONV_LIBZIP_DIR must name the prefix of libzip (tools/build-windows.sh or tools/build-web.sh makes it)")
endif()
add_library(igoconv_libzip INTERFACE)
target_include_directories(igoconv_libzip SYSTEM INTERFACE ${IGOCONV_LIBZIP_DIR}/include)
target_compile_definitions(igoconv_libzip INTERFACE ZIP_STATIC)
target_link_libraries(igoconv_libzip INTERFACE
  ${IGOCONV_LIBZIP_DIR}/lib/libzip.a ${IGOCONV_LIBZIP_DIR}/lib/libz.a)

set(IGOCONV_BUNDLED_LIBRARIES SQLite::SQLite3 igoconv_libzip)
