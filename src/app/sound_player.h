#pragma once

// The sounds after a save, played from the WAV data that the program carries, straight from
// memory: nothing is written to disk.

#include <QObject>
#include <array>
#include <memory>
#include <span>

#include "download/media_downloader.h"

class QAudioSink;
class QBuffer;

namespace quelvo {

class SoundPlayer : public QObject {
  Q_OBJECT

 public:
  // Each sound is a whole WAV file (RIFF, PCM). The bytes are played where they are, so they
  // must outlive the player, as the program's embedded sounds do.
  SoundPlayer(std::span<const unsigned char> savedWav, std::span<const unsigned char> failedWav,
              QObject* parent = nullptr);
  ~SoundPlayer() override;

  // Starts the sound and returns at once; a sound started while it plays starts it over. Call on
  // the thread that made the player.
  void play(Sound sound);

  // How often each sound was started, for the window's own checks.
  int startedCount(Sound sound) const;
  // Whether the sound's data is a WAV that the sound output can be given.
  bool loaded(Sound sound) const;

 private:
  struct Voice;
  static std::size_t indexOf(Sound sound);

  std::array<std::unique_ptr<Voice>, 2> voices_;
};

}  // namespace quelvo
