#pragma once

// The sounds after a save, played from the WAV data that the program carries. The sound output
// wants an address, so each sound is written once to a temporary file that lives as long as the
// player.

#include <QObject>
#include <QTemporaryDir>
#include <array>
#include <memory>

#include "download/media_downloader.h"
#include "text/text.h"

class QSoundEffect;

namespace quelvo {

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  SoundPlayer(const Bytes& savedWav, const Bytes& failedWav, QObject* parent = nullptr);
  ~SoundPlayer() override;

  // Starts the sound and returns at once; a sound started while it plays starts it over. Call on
  // the thread that made the player.
  void play(Sound sound);

  // How often each sound was started, for the window's own checks.
  int startedCount(Sound sound) const;
  // Whether the sound's data could be handed to the sound output.
  bool loaded(Sound sound) const;

 private:
  static std::size_t indexOf(Sound sound);

  QTemporaryDir folder_;
  std::array<QSoundEffect*, 2> effects_{};
  std::array<bool, 2> loaded_{};
  std::array<int, 2> started_{};
};

}  // namespace quelvo
