// Writes the program's two sounds, synthesised here, as C++ arrays of WAV bytes: the chime that
// follows a save and the tone that follows a failed one. The build runs it and compiles the
// header it writes into the download library, so the program carries no sound file.
//
// Both are RIFF/WAVE, PCM, 2 channels, 48,000 samples per second, 16 bits per sample. The chime
// is 1.2 s long: two bell-like notes a fifth apart, each of three decaying harmonic partials
// with a soft attack, the second slightly later and to the right. The error tone is 0.45 s: two
// short, darker notes a minor third apart, falling. Every note starts and ends at zero, and the
// whole sound fades to silence before its last sample, so nothing clicks.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kBits = 16;

struct Partial {
  double ratio;      // Frequency as a multiple of the note's.
  double amplitude;  // Relative to the note's.
  double decay;      // Time constant of the exponential decay, in seconds; 0 for none.
};

struct Note {
  double start;      // Seconds.
  double length;     // Seconds until the note's own release has ended.
  double frequency;  // Hz.
  double gain;
  double left;  // Channel gains.
  double right;
  double attack;   // Seconds of raised-cosine rise.
  double release;  // Seconds of raised-cosine fall at the note's end.
  std::vector<Partial> partials;
};

double raisedCosine(double x) { return 0.5 - 0.5 * std::cos(std::numbers::pi * x); }

// Frames of interleaved left and right samples, in the range -1 to 1.
std::vector<std::array<double, 2>> render(const std::vector<Note>& notes, double seconds,
                                          double fadeOut) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * kRate));
  std::vector<std::array<double, 2>> out(frames, {0.0, 0.0});
  for (const Note& note : notes) {
    const auto first = static_cast<std::size_t>(std::lround(note.start * kRate));
    const auto count = static_cast<std::size_t>(std::lround(note.length * kRate));
    for (std::size_t i = 0; i < count && first + i < frames; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double envelope = 1.0;
      if (t < note.attack) envelope *= raisedCosine(t / note.attack);
      const double untilEnd = note.length - t;
      if (untilEnd < note.release) envelope *= raisedCosine(untilEnd / note.release);
      double value = 0.0;
      for (const Partial& partial : note.partials) {
        const double decay = partial.decay > 0 ? std::exp(-t / partial.decay) : 1.0;
        value += partial.amplitude * decay *
                 std::sin(2 * std::numbers::pi * note.frequency * partial.ratio * t);
      }
      value *= note.gain * envelope;
      out[first + i][0] += value * note.left;
      out[first + i][1] += value * note.right;
    }
  }
  const auto fadeFrames = static_cast<std::size_t>(std::lround(fadeOut * kRate));
  for (std::size_t i = 0; i < fadeFrames && i < frames; ++i) {
    const double factor = raisedCosine(static_cast<double>(i) / fadeFrames);
    out[frames - 1 - i][0] *= factor;
    out[frames - 1 - i][1] *= factor;
  }
  return out;
}

void putLittleEndian(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void putTag(std::vector<unsigned char>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(tag[i]));
}

std::vector<unsigned char> wav(const std::vector<std::array<double, 2>>& frames) {
  const auto dataBytes = static_cast<std::uint32_t>(frames.size() * kChannels * kBits / 8);
  std::vector<unsigned char> out;
  putTag(out, "RIFF");
  putLittleEndian(out, 36 + dataBytes, 4);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putLittleEndian(out, 16, 4);
  putLittleEndian(out, 1, 2);  // PCM.
  putLittleEndian(out, kChannels, 2);
  putLittleEndian(out, kRate, 4);
  putLittleEndian(out, kRate * kChannels * kBits / 8, 4);
  putLittleEndian(out, kChannels * kBits / 8, 2);
  putLittleEndian(out, kBits, 2);
  putTag(out, "data");
  putLittleEndian(out, dataBytes, 4);
  for (const auto& frame : frames) {
    for (double value : frame) {
      const long sample = std::lround(std::clamp(value, -1.0, 1.0) * 32767.0);
      putLittleEndian(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(sample)), 2);
    }
  }
  return out;
}

std::vector<unsigned char> chime() {
  const std::vector<Partial> bell = {{1.0, 1.0, 0.42}, {2.0, 0.30, 0.20}, {3.0, 0.10, 0.11}};
  const std::vector<Note> notes = {
      {0.00, 1.10, 1046.50, 0.34, 1.00, 0.78, 0.006, 0.05, bell},  // C6
      {0.13, 1.05, 1567.98, 0.26, 0.78, 1.00, 0.006, 0.05, bell},  // G6
  };
  return wav(render(notes, 1.2, 0.12));
}

std::vector<unsigned char> errorTone() {
  const std::vector<Partial> reed = {{1.0, 1.0, 0.0}, {3.0, 0.22, 0.0}, {5.0, 0.07, 0.0}};
  const std::vector<Note> notes = {
      {0.00, 0.18, 392.00, 0.30, 1.0, 1.0, 0.008, 0.03, reed},  // G4
      {0.21, 0.22, 311.13, 0.30, 1.0, 1.0, 0.008, 0.05, reed},  // E-flat 4
  };
  return wav(render(notes, 0.45, 0.02));
}

void writeArray(std::ofstream& out, const char* name, const std::vector<unsigned char>& bytes) {
  out << "inline constexpr unsigned char " << name << "[" << bytes.size() << "] = {";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n";
    out << static_cast<unsigned>(bytes[i]) << ',';
  }
  out << "\n};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.h\n", argv[0]);
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Written by the sound generator at build time.\n#pragma once\n\n";
  writeArray(out, "kNotificationWav", chime());
  writeArray(out, "kErrorWav", errorTone());
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
