#pragma once
// The one way a path the user typed or the store holds (a QString) becomes a
// file name for the calls below Qt: in the file system's encoding, as the
// toolkit itself opens it.

#include <QFile>
#include <QString>

#include <string>

namespace prismara {

inline std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace prismara
