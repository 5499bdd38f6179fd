// The program's version: the one place it is set. The version resource is
// built from it, and the release command names its files after it.
#pragma once

#define VANTREL_VERSION_MAJOR 1
#define VANTREL_VERSION_MINOR 5
#define VANTREL_VERSION_BUILD 10
#define VANTREL_VERSION_REVISION 0

#define VANTREL_STRINGIFY_(x) #x
#define VANTREL_STRINGIFY(x) VANTREL_STRINGIFY_(x)
// clang-format off
#define VANTREL_VERSION_TEXT                                                     \
    VANTREL_STRINGIFY(VANTREL_VERSION_MAJOR) "."                                 \
    VANTREL_STRINGIFY(VANTREL_VERSION_MINOR) "."                                 \
    VANTREL_STRINGIFY(VANTREL_VERSION_BUILD) "."                                 \
    VANTREL_STRINGIFY(VANTREL_VERSION_REVISION)
// clang-format on
