# The web build: the same engine, game code and screens, compiled with emscripten against the
# libraries scripts/bootstrap-web built from Debian's sources into QUINDAL_WEB_PREFIX, with the drawn
# art of a native build (QUINDAL_WEB_RESOURCES) packed beside it. No server, tools or tests here.
set(QUINDAL_WEB_PREFIX "" CACHE PATH "the libraries built for the browser (scripts/bootstrap-web)")
set(QUINDAL_WEB_RESOURCES "" CACHE PATH "the drawn Resources folder of a native build")
if(NOT EXISTS "${QUINDAL_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "QUINDAL_WEB_PREFIX must name the prefix scripts/bootstrap-web prints")
endif()
if(NOT IS_DIRECTORY "${QUINDAL_WEB_RESOURCES}")
  message(FATAL_ERROR "QUINDAL_WEB_RESOURCES must name a native build's Resources folder")
endif()
set(P ${QUINDAL_WEB_PREFIX})
# rapidjson's iterators compare in both orders under C++20, which emscripten's clang warns about.
target_compile_options(quindal_warnings INTERFACE -Wno-ambiguous-reversed-operator)

# rapidjson is header-only: Debian's headers, seen through a folder that holds nothing else.
find_path(QUINDAL_RAPIDJSON_HOST rapidjson/document.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(QUINDAL_RAPIDJSON_DIR ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${QUINDAL_RAPIDJSON_DIR})
file(CREATE_LINK ${QUINDAL_RAPIDJSON_HOST}/rapidjson ${QUINDAL_RAPIDJSON_DIR}/rapidjson SYMBOLIC)
add_library(quindal_rapidjson INTERFACE)
target_include_directories(quindal_rapidjson SYSTEM INTERFACE ${QUINDAL_RAPIDJSON_DIR})
target_compile_definitions(quindal_rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

# The native targets' dependencies, as the browser has them. Libraries by path: a -l name would
# summon emscripten's own port of it.
function(quindal_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_LINK_LIBRARIES "${ARGN}"
                                           INTERFACE_INCLUDE_DIRECTORIES "${P}/include")
endfunction()
quindal_web_library(Threads::Threads)
quindal_web_library(SQLite::SQLite3)
quindal_web_library(CURL::libcurl)
quindal_web_library(Boost::system)
quindal_web_library(PNG::PNG ${P}/lib/libpng16.a ${P}/lib/libz.a)
quindal_web_library(OpenSSL::Crypto ${P}/lib/libcrypto.a)
quindal_web_library(PkgConfig::SDL2
  ${P}/lib/libSDL2_mixer.a ${P}/lib/libvorbisfile.a ${P}/lib/libvorbis.a ${P}/lib/libogg.a
  ${P}/lib/libSDL2_ttf.a ${P}/lib/libfreetype.a ${P}/lib/libSDL2_image.a ${P}/lib/libpng16.a ${P}/lib/libz.a
  ${P}/lib/libSDL2.a)
set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_INCLUDE_DIRECTORIES ${P}/include/SDL2)

set(QUINDAL_RESOURCES_DIR ${CMAKE_SOURCE_DIR}/Resources)
include(cmake/testing.cmake OPTIONAL)
include(cmake/headers.cmake)
add_subdirectory(json)
add_subdirectory(engine)
add_subdirectory(Classes)
add_subdirectory(platform/web)
