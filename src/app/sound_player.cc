/*
 * Plays two WAV sounds, one for kSaved and one for the other value. The constructor parses each
 * RIFF/WAVE file into a format and a span of its samples. It wraps the samples in a QBuffer
 * without copying, so the spans passed in must outlive the player. play() makes the audio output
 * on first use, then rewinds and restarts the buffer, cutting off a sound still playing. A sound
 * that failed to parse, or a machine with no output, stays silent, but the request is still
 * counted.
 */
#include "app/sound_player.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QByteArray>
#include <QMediaDevices>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quelvo {

namespace {

// Builds the value from the last byte down, so bytes 0x10 0x27 with size 2 give 0x2710, which is
// 10000.
std::uint32_t littleEndian(std::span<const unsigned char> bytes, std::size_t at, std::size_t size) {
  std::uint32_t value = 0;
  for (std::size_t i = size; i > 0; --i) {
    value = (value << 8) | bytes[at + i - 1];
  }
  return value;
}

struct PcmSound {
  QAudioFormat format;
  std::span<const unsigned char> samples;
};

// Reads the format and the samples of a RIFF/WAVE file of PCM samples; nothing for anything else.
std::optional<PcmSound> readWav(std::span<const unsigned char> wav) {
  const auto tagIs = [&](std::size_t at, const char* tag) {
    return at + 4 <= wav.size() &&
           std::equal(tag, tag + 4, wav.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (!tagIs(0, "RIFF") || !tagIs(8, "WAVE")) {
    return std::nullopt;
  }
  std::optional<QAudioFormat> format;
  std::size_t at = 12;
  // Walks the chunks after the 12-byte RIFF header: each is a 4-byte tag, a 4-byte little-endian
  // size and its body.
  while (at + 8 <= wav.size()) {
    const std::size_t size = littleEndian(wav, at + 4, 4);
    const std::size_t body = at + 8;
    // Comparing against the bytes left avoids adding a huge declared size to body; a chunk running
    // past the end rejects the whole file.
    if (size > wav.size() - body) {
      return std::nullopt;
    }
    if (tagIs(at, "fmt ") && size >= 16) {
      const std::uint32_t encoding = littleEndian(wav, body, 2);
      const int channels = static_cast<int>(littleEndian(wav, body + 2, 2));
      const int rate = static_cast<int>(littleEndian(wav, body + 4, 4));
      // Bits per sample sit at byte 14 of the fmt body, past the byte rate and block align, which
      // are not read.
      const std::uint32_t bits = littleEndian(wav, body + 14, 2);
      QAudioFormat read;
      read.setChannelCount(channels);
      read.setSampleRate(rate);
      read.setSampleFormat(bits == 8    ? QAudioFormat::UInt8
                           : bits == 16 ? QAudioFormat::Int16
                           : bits == 32 ? QAudioFormat::Int32
                                        : QAudioFormat::Unknown);
      if (encoding != 1 || !read.isValid()) {
        return std::nullopt;
      }
      format = read;
    } else if (tagIs(at, "data") && format) {
      return PcmSound{*format, wav.subspan(body, size)};
    }
    // Chunks are padded to an even size.
    at = body + size + (size % 2);
  }
  return std::nullopt;
}

}  // namespace

// One sound: its samples, read in place through a buffer, and the output that plays them, made
// when the sound is first played.
struct SoundPlayer::Voice {
  std::optional<PcmSound> sound;
  QBuffer* buffer = nullptr;
  QAudioSink* sink = nullptr;
  int started = 0;
};

SoundPlayer::SoundPlayer(std::span<const unsigned char> savedWav,
                         std::span<const unsigned char> failedWav, QObject* parent)
    : QObject(parent) {
  const std::array<std::span<const unsigned char>, 2> wavs{savedWav, failedWav};
  for (std::size_t i = 0; i < voices_.size(); ++i) {
    voices_[i] = std::make_unique<Voice>();
    voices_[i]->sound = readWav(wavs[i]);
    if (voices_[i]->sound) {
      const std::span<const unsigned char> samples = voices_[i]->sound->samples;
      // Refers to the samples without copying them.
      voices_[i]->buffer = new QBuffer(this);
      voices_[i]->buffer->setData(QByteArray::fromRawData(
          reinterpret_cast<const char*>(samples.data()), static_cast<qsizetype>(samples.size())));
    }
  }
}

SoundPlayer::~SoundPlayer() {
  for (const auto& voice : voices_) {
    if (voice->sink != nullptr) {
      voice->sink->stop();
    }
  }
}

std::size_t SoundPlayer::indexOf(Sound sound) { return sound == Sound::kSaved ? 0 : 1; }

void SoundPlayer::play(Sound sound) {
  Voice& voice = *voices_[indexOf(sound)];
  // Counted before any check, so startedCount reports requests, silent ones included.
  ++voice.started;
  if (!voice.sound) {
    return;
  }
  if (voice.sink == nullptr) {
    // The machine may have no sound output; the sound is then simply not heard.
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
      return;
    }
    voice.sink = new QAudioSink(device, voice.sound->format, this);
  }
  // Stopping and reopening the buffer rewinds it, so a repeated play starts the sound over.
  voice.sink->stop();
  voice.buffer->close();
  if (voice.buffer->open(QIODevice::ReadOnly)) {
    voice.sink->start(voice.buffer);
  }
}

int SoundPlayer::startedCount(Sound sound) const { return voices_[indexOf(sound)]->started; }

bool SoundPlayer::loaded(Sound sound) const { return voices_[indexOf(sound)]->sound.has_value(); }

}  // namespace quelvo
