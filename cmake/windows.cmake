enable_language(RC)

add_compile_options(-Wall -Wextra -Werror)
# ANSI API, Windows XP headers; anything newer is looked up at run time.
# 32-bit time_t keeps the C runtime imports to those every Windows has.
add_compile_definitions(_USE_32BIT_TIME_T WINVER=0x0501 _WIN32_WINNT=0x0501 _WIN32_IE=0x0600)
# The C and C++ runtimes are linked in; only system DLLs are imported.
add_link_options(-static -static-libgcc -static-libstdc++)
# Reproducible binaries: no link time in the PE header, no build folder in
# anything the compiler writes down, so that two builds of the same sources
# in different folders give the same bytes.
add_link_options(-Wl,--no-insert-timestamp)
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                    -ffile-prefix-map=${CMAKE_BINARY_DIR}=build)

# The program folder, laid out as a user installs it.
set(PROGRAM_DIR ${CMAKE_BINARY_DIR}/program)

# The update service a release asks (tools/release.sh --update-url): its
# "Updates.ini" replaces the one in dist/ in the program folder and setup.
set(VANTREL_UPDATE_URL "" CACHE STRING "The update service address a release's Updates.ini names")
set(SHIPPED_UPDATES_INI ${PROJECT_SOURCE_DIR}/dist/Updates.ini)
if(VANTREL_UPDATE_URL)
    set(SHIPPED_UPDATES_INI ${CMAKE_BINARY_DIR}/generated/Updates.ini)
    # Written only when it changes, so that the setup is not rebuilt for nothing.
    file(GENERATE OUTPUT ${SHIPPED_UPDATES_INI} CONTENT
         "; Kestrova Vantrel update service: the first word below is the address the program asks for updates.\r\n${VANTREL_UPDATE_URL}\r\n")
endif()

add_subdirectory(src)
include(cmake/setup.cmake)
add_subdirectory(tests)
add_subdirectory(tools/uidriver)
add_subdirectory(tools/make_shortcut)
add_subdirectory(tools/benchmarks)
