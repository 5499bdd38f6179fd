# The setup program: the program folder packed by NSIS (makensis from
# Debian's "nsis"), named with the version from src/resources/version.h, the
# one place the version is set.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/resources/version.h version_lines
     REGEX "^#define VANTREL_VERSION_(MAJOR|MINOR|BUILD|REVISION) +[0-9]+")
set(VANTREL_VERSION "")
foreach(field MAJOR MINOR BUILD REVISION)
    string(REGEX MATCH "VANTREL_VERSION_${field} +([0-9]+)" found "${version_lines}")
    if(NOT found)
        message(FATAL_ERROR "src/resources/version.h sets no VANTREL_VERSION_${field}")
    endif()
    list(APPEND VANTREL_VERSION ${CMAKE_MATCH_1})
endforeach()
list(JOIN VANTREL_VERSION "." VANTREL_VERSION)

find_program(MAKENSIS makensis REQUIRED)
set(SETUP_EXE ${CMAKE_BINARY_DIR}/setup/vantrel-setup-${VANTREL_VERSION}.exe)
file(GLOB_RECURSE shipped_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dist/*)
add_custom_command(OUTPUT ${SETUP_EXE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/setup
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/dist ${PROGRAM_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy ${SHIPPED_UPDATES_INI} ${PROGRAM_DIR}/Updates.ini
    COMMAND ${MAKENSIS} -V2 -DVERSION=${VANTREL_VERSION} -DPROGRAM_DIR=${PROGRAM_DIR}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTFILE=${SETUP_EXE}
            ${PROJECT_SOURCE_DIR}/installer/vantrel.nsi
    DEPENDS vantrel ${PROJECT_SOURCE_DIR}/installer/vantrel.nsi ${shipped_files}
            ${SHIPPED_UPDATES_INI}
    COMMENT "Building the setup program ${SETUP_EXE}")
add_custom_target(setup ALL DEPENDS ${SETUP_EXE})
