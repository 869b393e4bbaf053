#pragma once
// The program's texts are written in Japanese, and these are the source texts
// of its catalogues (i18n/prismara_LANG.ts, compiled into the program as
// :/i18n/prismara_LANG.qm). Translated gives a text in the language shown
// (ShownLanguage): the catalogue's translation of the source text in its
// context, or the source text itself. It needs no application object, so the
// key store speaks the user's language in the render tool too.
//
// lupdate finds the texts through QT_TRANSLATE_NOOP and through calls of
// Translated with literal texts (an alias of translate, see
// settings/CMakeLists.txt).

#include <QString>

namespace prismara {

QString Translated(const char* context, const char* source);

// The catalogue of the language shown was found (always true for Japanese,
// which needs none).
bool CatalogueLoaded();

} // namespace prismara
