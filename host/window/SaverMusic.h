#pragma once
// The background music of the run mode: the stored piece, played from the
// start again whenever it ends, for as long as the saver runs. Music is a
// pleasure, not a duty: whatever fails, the saver runs on without it, and only
// standard error and the frame report say why (MusicNote.h).

#include <QObject>

#include <memory>

class QAudioOutput;
class QMediaPlayer;

namespace prismara {

class TSaverMusic : public QObject {
public:
    TSaverMusic();
    ~TSaverMusic() override;
    TSaverMusic(const TSaverMusic&) = delete;
    TSaverMusic& operator=(const TSaverMusic&) = delete;

    // Reads the music record (which writes itself back) and plays its piece
    // when it is switched on and there is an audio output.
    void Start();
    // Stops the music at once.
    void Stop() noexcept;

private:
    void MusicNotify();
    // Stops the music from within the player's own signal.
    void Drop() noexcept;

    std::unique_ptr<QMediaPlayer> Player;
    std::unique_ptr<QAudioOutput> PlayerOutput;
};

} // namespace prismara
