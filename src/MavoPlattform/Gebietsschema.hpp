// The locale that orders and formats what users read: ICU's default locale, which comes from the
// environment (LC_ALL, LC_MESSAGES, LANG) and which tests and tools can set.
#pragma once

#include <unicode/locid.h>

#include <string_view>

namespace mavo::plattform {

// ICU's default locale, but the root locale where the environment names none (C, POSIX): ICU turns those
// into en_US_POSIX, whose order is that of the code points and puts "B" before "a".
icu::Locale anzeigeort();

// The locale numbers and the names of languages are written in: anzeigeort(), and where the environment
// names none, the language the texts are shown in (the first of the catalogue's languages, else German),
// so that a German text never carries "50000" or "German".
icu::Locale formatort();

// Sets ICU's default locale ("de_DE", "en-US") and makes the text catalogue use that language, for tools
// and tests that must not depend on the environment.
void setzeGebietsschema(std::string_view name);

}  // namespace mavo::plattform
