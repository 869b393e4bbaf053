#pragma once
// The one way a text leaves Qt for what lies below it: a path the user typed
// or the store holds (a QString) becomes a file name for the calls below Qt,
// in the file system's encoding, as the toolkit itself opens it; and a text
// written to standard error beside such a path (a reason, a note) is in the
// same encoding, so that the line reads as one.

#include <QFile>
#include <QString>

#include <string>

namespace prismara {

inline std::string LocalText(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

// A path is such a text; the name says which one a call hands down.
inline std::string LocalPath(const QString& path)
{
    return LocalText(path);
}

} // namespace prismara
