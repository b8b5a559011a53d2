# The fuzz build (`make fuzz`, build/fuzz): only the libraries the fuzz targets test, built from
# their own CMakeLists with the product's definitions, instrumented for libFuzzer and the
# sanitizers. Needs clang.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "KORVANE_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()
set(korvane_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined)
add_compile_options(-g -O1 -fsanitize=fuzzer-no-link ${korvane_sanitizers})
add_link_options(${korvane_sanitizers})

add_subdirectory(${CMAKE_SOURCE_DIR}/host/src/url ${CMAKE_BINARY_DIR}/url)
add_subdirectory(${CMAKE_SOURCE_DIR}/host/src/net ${CMAKE_BINARY_DIR}/net)
