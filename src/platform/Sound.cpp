#include "platform/Sound.h"

#include <QApplication>

#ifdef KV_WITHOUT_QT_MULTIMEDIA
#include <windows.h>
#include <mmsystem.h>

#include "text/Files.h"
#else
#include <QFile>
#include <QSoundEffect>
#include <QUrl>
#endif

#include "config/SoundFiles.h"

namespace kv {

#ifdef KV_WITHOUT_QT_MULTIMEDIA

// Without Qt's multimedia module (the Windows build) the system's own sound calls play the wave
// file; a new sound, or the player's end, stops the one before.
struct SoundPlayer::Impl {
    bool playing = false;
    ~Impl()
    {
        if (playing)
            PlaySoundW(nullptr, nullptr, 0);
    }
};

#else

struct SoundPlayer::Impl {
    QSoundEffect effect;
};

#endif

SoundPlayer::SoundPlayer() : impl_(std::make_unique<Impl>()) {}
SoundPlayer::~SoundPlayer() = default;

bool SoundPlayer::canPlay(const std::string& path) const
{
    return isPlayableWaveFile(path);
}

void SoundPlayer::play(const std::string& path)
{
    if (!canPlay(path)) {
        beep();
        return;
    }
#ifdef KV_WITHOUT_QT_MULTIMEDIA
    impl_->playing = PlaySoundW(text::toUtf16(path).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT) != 0;
    if (!impl_->playing)
        beep();
#else
    impl_->effect.setSource(QUrl::fromLocalFile(QString::fromStdString(path)));
    impl_->effect.play();
#endif
}

void SoundPlayer::beep()
{
    QApplication::beep();
}

} // namespace kv
