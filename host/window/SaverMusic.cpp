#include "host/window/SaverMusic.h"

#include "host/window/MusicNote.h"
#include "settings/UBGMReg.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QFileInfo>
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
    // Silent where the music cannot play, as always; standard error says why
    // (MusicNote.h).
    try {
        TBGMReg music;
        QString silent;
        if (music.File.isEmpty())
            silent = QStringLiteral("no music file is named");
        else if (!QFileInfo(music.File).isFile())
            silent = QStringLiteral("no such file");
        else if (QMediaDevices::audioOutputs().isEmpty())
            silent = QStringLiteral("no sound device");
        if (music.Flag && !silent.isEmpty())
            NoteMusicSilent(music.File, silent);
        if (music.Flag && silent.isEmpty()) {
            PlayerOutput = std::make_unique<QAudioOutput>();
            Player = std::make_unique<QMediaPlayer>();
            Player->setAudioOutput(PlayerOutput.get());
            const QString file = music.File;
            connect(Player.get(), &QMediaPlayer::errorOccurred, this,
                    [this, file](QMediaPlayer::Error, const QString& why) {
                        NoteMusicSilent(file, why.isEmpty() ? QStringLiteral("it cannot be played") : why);
                        Drop();
                    });
            connect(Player.get(), &QMediaPlayer::mediaStatusChanged, this,
                    [this, file](QMediaPlayer::MediaStatus status) {
                        if (status == QMediaPlayer::EndOfMedia)
                            MusicNotify();
                        else if (status == QMediaPlayer::InvalidMedia)
                            NoteMusicSilent(file, QStringLiteral("it cannot be played"));
                    });
            connect(Player.get(), &QMediaPlayer::positionChanged, this, [file](qint64 position) {
                if (position > 0)
                    NoteMusicPlaying(file);
            });
            Player->setSource(QUrl::fromLocalFile(music.File));
            Player->play();
        }
        // The record writes itself back as it goes, and a store that cannot
        // be written (a full disk) says so on standard error: nothing to do
        // with whether the music plays.
    } catch (const std::exception& error) {
        NoteMusicSilent(QString(), QString::fromLocal8Bit(error.what()));
        Drop();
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
