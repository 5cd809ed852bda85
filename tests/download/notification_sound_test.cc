/*
 * Parses the WAV bytes returned by notificationSound and errorSound with a small RIFF chunk walker
 * into a Wave of format fields and left and right samples. It then checks the sample format, the
 * length, near-silent edges and peak level, and measures the strength of single frequencies with a
 * Goertzel filter to confirm which tones sound, and when.
 */
#include "download/notification_sound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace quelvo {
namespace {

// Reads a little-endian value from the highest byte down: bytes 0x10 0x27 give 0x2710, which is
// 10000.
std::uint32_t little(std::span<const unsigned char> bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + i];
  return value;
}

// The caller must make sure four bytes exist at the offset.
std::string tag(std::span<const unsigned char> bytes, std::size_t at) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + at), 4);
}

// The left and right vectors hold the interleaved 16-bit stereo frames split into one channel
// each.
struct Wave {
  std::uint32_t channels = 0, rate = 0, bits = 0, format = 0;
  std::vector<std::int16_t> left, right;
};

// Walks the chunks the way a player does and takes the format and the samples.
Wave parse(std::span<const unsigned char> bytes) {
  Wave wave;
  EXPECT_GE(bytes.size(), 12u);
  if (bytes.size() < 12) return wave;
  EXPECT_EQ(tag(bytes, 0), "RIFF");
  EXPECT_EQ(tag(bytes, 8), "WAVE");
  // The RIFF size field counts everything after its own 8-byte header.
  EXPECT_EQ(little(bytes, 4, 4), bytes.size() - 8);
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = tag(bytes, at);
    const std::uint32_t size = little(bytes, at + 4, 4);
    EXPECT_LE(at + 8 + size, bytes.size()) << id;
    if (id == "fmt ") {
      wave.format = little(bytes, at + 8, 2);
      wave.channels = little(bytes, at + 10, 2);
      wave.rate = little(bytes, at + 12, 4);
      // Byte rate and block align are only consistent if each sample is 2 bytes, which ties these
      // checks to 16-bit audio.
      EXPECT_EQ(little(bytes, at + 16, 4), wave.rate * wave.channels * 2);
      EXPECT_EQ(little(bytes, at + 20, 2), wave.channels * 2);
      wave.bits = little(bytes, at + 22, 2);
    } else if (id == "data") {
      // Steps one 4-byte stereo frame at a time and takes only complete frames inside the chunk.
      for (std::size_t i = at + 8; i + 3 < at + 8 + size; i += 4) {
        wave.left.push_back(static_cast<std::int16_t>(little(bytes, i, 2)));
        wave.right.push_back(static_cast<std::int16_t>(little(bytes, i + 2, 2)));
      }
    }
    // Chunks with an odd size carry one pad byte, so skipping it keeps the next header aligned.
    at += 8 + size + (size & 1);
  }
  return wave;
}

// The strength of one frequency in the samples (Goertzel), relative to full scale.
double strengthAt(const std::vector<std::int16_t>& samples, double frequency, std::size_t from,
                  std::size_t count) {
  // Angle per sample for the frequency, with the 48000 Hz rate fixed here rather than taken from
  // the parsed header.
  const double w = 2 * std::numbers::pi * frequency / 48000.0;
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
    const double s = samples[i] / 32768.0 + 2 * std::cos(w) * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  // Dividing by count/2 scales the result so that a full-scale sine at exactly this frequency
  // gives about 1.0.
  return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / (count / 2.0);
}

TEST(NotificationSoundTest, IsAShortStereoChimeThatStartsAndEndsInSilence) {
  const Wave wave = parse(notificationSound());
  EXPECT_EQ(wave.format, 1u);
  EXPECT_EQ(wave.channels, 2u);
  EXPECT_EQ(wave.rate, 48000u);
  EXPECT_EQ(wave.bits, 16u);
  // 230400 bytes are 57600 stereo frames, which is 1.2 seconds at 48000 Hz.
  ASSERT_EQ(wave.left.size() * 4, 230400u);

  int peak = 0;
  for (std::size_t i = 0; i < wave.left.size(); ++i) {
    peak = std::max({peak, std::abs(int{wave.left[i]}), std::abs(int{wave.right[i]})});
  }
  EXPECT_GT(peak, 8000) << "audible";
  EXPECT_LT(peak, 30000) << "headroom, no clipping";
  // A soft attack and a fade to silence: no click at either end.
  EXPECT_EQ(wave.left.front(), 0);
  EXPECT_EQ(wave.right.back(), 0);
  // The first 48 samples are the first millisecond, which must stay well below the peak.
  for (std::size_t i = 0; i < 48; ++i) EXPECT_LT(std::abs(int{wave.left[i]}), 2000) << i;
  for (std::size_t i = wave.left.size() - 48; i < wave.left.size(); ++i) {
    EXPECT_LT(std::abs(int{wave.left[i]}), 50) << i;
  }
  // The two notes, the first sounding before the second begins.
  EXPECT_GT(strengthAt(wave.left, 1046.5, 0, 4800), 0.1);
  EXPECT_LT(strengthAt(wave.left, 1568.0, 0, 4800), 0.01);
  EXPECT_GT(strengthAt(wave.right, 1568.0, 7200, 4800), 0.1);
}

TEST(NotificationSoundTest, ErrorToneIsADistinctShorterLowSound) {
  const Wave chime = parse(notificationSound());
  const Wave error = parse(errorSound());
  EXPECT_EQ(error.format, 1u);
  EXPECT_EQ(error.channels, 2u);
  EXPECT_EQ(error.rate, 48000u);
  EXPECT_EQ(error.bits, 16u);
  ASSERT_FALSE(error.left.empty());
  EXPECT_LT(error.left.size(), chime.left.size());
  EXPECT_EQ(error.left.front(), 0);
  EXPECT_EQ(error.left.back(), 0);
  // The error tone is strong at 392 Hz and carries almost nothing at the chime's first frequency,
  // so the two sounds are told apart by pitch as well as length.
  EXPECT_GT(strengthAt(error.left, 392.0, 0, 4800), 0.1);
  EXPECT_LT(strengthAt(error.left, 1046.5, 0, 4800), 0.01);
}

}  // namespace
}  // namespace quelvo
