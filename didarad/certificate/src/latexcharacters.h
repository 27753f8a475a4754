#pragma once

#include <QLatin1StringView>

namespace didarad::certificate {

// How the certificate's fonts print a character beyond ISO 8859-1: LaTeX that sets it (the
// letters, accents and symbols of the T1 and TS1 encodings, or the class's own composition of
// them), a single blank or no-break space for a space of another width, an empty text for a
// character of no width. Null where the fonts cannot print the character.
QLatin1StringView latexOfCharacter(char16_t character);

} // namespace didarad::certificate
