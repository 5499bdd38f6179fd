# Native build of the portable pieces, always with sanitizers.
set(SANITIZE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_compile_options(-Wall -Wextra -Werror ${SANITIZE} -g)
add_link_options(${SANITIZE})

add_library(vantrel_portable STATIC
    src/base/language_file.cpp
    src/base/ini_file.cpp)
target_sources(vantrel_portable PRIVATE
    src/analysis/findings.cpp
    src/changes/session_codec.cpp
    src/startup/blacklist.cpp
    src/update/update_texts.cpp)
target_include_directories(vantrel_portable PUBLIC src)

add_subdirectory(tests/portable)

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_subdirectory(tools/fuzz)
endif()

# The vendor web service and the parsers of its replies.
target_sources(vantrel_portable PRIVATE
    src/base/http_reply.cpp
    src/internet/download_measure.cpp
    src/internet/echo_request.cpp)
add_subdirectory(service)
