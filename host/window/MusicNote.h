#pragma once
// What became of the background music. Music is a pleasure, not a duty: a file
// that cannot be played leaves the saver silent, as it always did, but the
// reason is said once on standard error (a daemon keeps it in its log), and the
// frame report (PRISMARA_FRAME_REPORT=1) says at the end whether it played.

#include <QString>

#include <string>

namespace prismara {

// The music of this run stays silent, for that reason. Said on standard error
// the first time only.
void NoteMusicSilent(const QString& file, const QString& why);
// The music plays: its position has moved.
void NoteMusicPlaying(const QString& file);
// "playing FILE", "silent: FILE: WHY", or empty when no music was wanted.
std::string MusicNote();
// The packages a kind of file needs beyond the plain install, by its suffix,
// as a hint after the reason; empty for the other kinds.
QString MusicPackageHint(const QString& file);

} // namespace prismara
