/*
 * Keeps one text for the whole process on how the music went: the two notices write it, and the
 * frame report reads it when the window goes.
 */
#include "host/window/MusicNote.h"

#include "settings/LocalPath.h"

#include <QFileInfo>

#include <cstdio>

namespace prismara {

namespace {

std::string& note()
{
    static std::string text;
    return text;
}

} // namespace

QString MusicPackageHint(const QString& file)
{
    // What Debian's GStreamer needs for the kinds the music dialog names that
    // its base and good plug-ins do not play.
    const QString suffix = QFileInfo(file).suffix().toLower();
    // The suffix is in lower case by now, so SONG.WMA matches too.
    if (suffix == QLatin1String("wma"))
        return QStringLiteral("WMA needs gstreamer1.0-plugins-ugly and gstreamer1.0-libav");
    if (suffix == QLatin1String("mid") || suffix == QLatin1String("midi"))
        return QStringLiteral("MIDI needs gstreamer1.0-plugins-bad and a soundfont (timgm6mb-soundfont)");
    return {};
}

void NoteMusicSilent(const QString& file, const QString& why)
{
    // The first failure stands: later ones neither replace its reason nor print again. A "playing"
    // note does give way to a failure.
    if (note().rfind("silent", 0) == 0)
        return;
    QString text = why;
    const QString hint = MusicPackageHint(file);
    if (!hint.isEmpty())
        text += QStringLiteral(" (") + hint + QLatin1Char(')');
    note() = "silent: " + LocalPath(file) + ": " + LocalText(text);
    std::fprintf(stderr, "prismara: the music stays silent: %s: %s\n", LocalPath(file).c_str(), LocalText(text).c_str());
    std::fflush(stderr);
}

void NoteMusicPlaying(const QString& file)
{
    // Only an empty note is filled, so a failure noted earlier stays.
    if (note().empty())
        note() = "playing " + LocalPath(file);
}

std::string MusicNote()
{
    return note();
}

} // namespace prismara
