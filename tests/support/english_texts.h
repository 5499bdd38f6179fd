// The one way the tests load the program's texts: the shipped English
// language file, as the program loads a language.
#pragma once

#include "base/language_file.h"
#include "support/test_paths.h"

// Loads dist/Languages/english.lng into the program's table; false when it
// cannot be read.
inline bool UseEnglishTexts() {
    return LoadLanguageFile(SourcePath("dist/Languages/english.lng").c_str());
}
