# The dependencies of the Windows build, under the same target names as on
# Linux: what scripts/cross-deps.sh cross-built (SORVANE_WIN_DEPS) and
# Debian's mingw zlib. The JSON library is its header alone (its CMake
# package would add the build machine's /usr/include). The simulator and
# the test servers serve plain HTTP there: no OpenSSL for mingw.

find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)

find_path(SORVANE_NLOHMANN_DIR nlohmann/json.hpp PATHS ${SORVANE_WIN_DEPS}/include NO_DEFAULT_PATH REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${SORVANE_NLOHMANN_DIR})

add_library(CURL::libcurl STATIC IMPORTED)
set_target_properties(CURL::libcurl PROPERTIES
  IMPORTED_LOCATION ${SORVANE_WIN_DEPS}/lib/libcurl.a
  INTERFACE_INCLUDE_DIRECTORIES ${SORVANE_WIN_DEPS}/include
  INTERFACE_COMPILE_DEFINITIONS CURL_STATICLIB
  INTERFACE_LINK_LIBRARIES "ZLIB::ZLIB;ws2_32;crypt32;secur32;bcrypt;advapi32;normaliz")

add_library(PkgConfig::CPPHTTPLIB INTERFACE IMPORTED)
target_include_directories(PkgConfig::CPPHTTPLIB INTERFACE ${SORVANE_WIN_DEPS}/include)
target_link_libraries(PkgConfig::CPPHTTPLIB INTERFACE ws2_32)
add_library(simdjson::simdjson STATIC IMPORTED)
set_target_properties(simdjson::simdjson PROPERTIES
  IMPORTED_LOCATION ${SORVANE_WIN_DEPS}/lib/libsimdjson.a
  INTERFACE_INCLUDE_DIRECTORIES ${SORVANE_WIN_DEPS}/include)

add_library(OpenSSL::SSL INTERFACE IMPORTED)
add_library(OpenSSL::Crypto INTERFACE IMPORTED)
