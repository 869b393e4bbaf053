#include "host/SaverMusic.h"

#include "settings/UBGMReg.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QUrl>

namespace prismara {

TSaverMusic::TSaverMusic() = default;

TSaverMusic::~TSaverMusic()
{
    Stop();
}

void TSaverMusic::Start()
{
    try {
        TBGMReg music;
        if (music.Flag && !music.File.isEmpty() && !QMediaDevices::audioOutputs().isEmpty()) {
            PlayerOutput = std::make_unique<QAudioOutput>();
            Player = std::make_unique<QMediaPlayer>();
            Player->setAudioOutput(PlayerOutput.get());
            connect(Player.get(), &QMediaPlayer::errorOccurred, this, [this] { Drop(); });
            connect(Player.get(), &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::EndOfMedia)
                    MusicNotify();
            });
            Player->setSource(QUrl::fromLocalFile(music.File));
            Player->play();
        }
        music.Close();
    } catch (...) {
        Drop();
    }
}

void TSaverMusic::MusicNotify()
{
    // The end of the piece: from the start again, for as long as the saver runs.
    if (!Player)
        return;
    Player->setPosition(0);
    Player->play();
}

void TSaverMusic::Drop() noexcept
{
    if (!Player)
        return;
    QMediaPlayer* player = Player.get();
    player->disconnect(this);
    player->stop();
    // An error signal may be what brought us here: the player goes once its
    // signal has returned.
    Player.release()->deleteLater();
    PlayerOutput.release()->deleteLater();
}

void TSaverMusic::Stop() noexcept
{
    if (!Player)
        return;
    Player->disconnect(this);
    Player->stop();
    Player.reset();
    PlayerOutput.reset();
}

} // namespace prismara
