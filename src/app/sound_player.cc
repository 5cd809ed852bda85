#include "app/sound_player.h"

#include <QFile>
#include <QSoundEffect>
#include <QUrl>

namespace quelvo {

SoundPlayer::SoundPlayer(const Bytes& savedWav, const Bytes& failedWav, QObject* parent)
    : QObject(parent) {
  const std::array<const Bytes*, 2> data{&savedWav, &failedWav};
  const std::array<const char*, 2> names{"saved.wav", "failed.wav"};
  for (std::size_t i = 0; i < effects_.size(); ++i) {
    effects_[i] = new QSoundEffect(this);
    if (!folder_.isValid() || data[i]->empty()) {
      continue;
    }
    const QString path = folder_.filePath(QString::fromLatin1(names[i]));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(data[i]->data(), static_cast<qint64>(data[i]->size())) !=
            static_cast<qint64>(data[i]->size())) {
      continue;
    }
    file.close();
    effects_[i]->setSource(QUrl::fromLocalFile(path));
    loaded_[i] = true;
  }
}

SoundPlayer::~SoundPlayer() = default;

std::size_t SoundPlayer::indexOf(Sound sound) { return sound == Sound::kSaved ? 0 : 1; }

void SoundPlayer::play(Sound sound) {
  const std::size_t index = indexOf(sound);
  ++started_[index];
  if (loaded_[index]) {
    // The sound output of the machine may be missing; the sound is then simply not heard.
    effects_[index]->stop();
    effects_[index]->play();
  }
}

int SoundPlayer::startedCount(Sound sound) const { return started_[indexOf(sound)]; }

bool SoundPlayer::loaded(Sound sound) const { return loaded_[indexOf(sound)]; }

}  // namespace quelvo
