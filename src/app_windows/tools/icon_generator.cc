// Writes the program's icon, drawn here, as an .ico file: a rounded square in a blue gradient
// with a white play triangle above a white bar, the picture of a video that lands on disk. Each
// size is drawn on its own with 4 x 4 samples per pixel, so the small ones stay sharp. The build
// runs it and compiles the file into the program's resources, so no picture is kept in the tree.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr std::array<int, 7> kSizes{16, 20, 24, 32, 40, 48, 64};
constexpr int kSamples = 4;

struct Colour {
  double r, g, b, a;
};

// Distance-style tests in a unit square (0..1, y down).
bool insideRoundedSquare(double x, double y) {
  constexpr double kMargin = 0.04;
  constexpr double kRadius = 0.2;
  const double left = kMargin + kRadius;
  const double right = 1 - kMargin - kRadius;
  const double cx = std::clamp(x, left, right);
  const double cy = std::clamp(y, left, right);
  return std::hypot(x - cx, y - cy) <= kRadius;
}

bool insidePlay(double x, double y) {
  // A triangle pointing right: corners (0.36, 0.2), (0.36, 0.6), (0.7, 0.4).
  if (x < 0.36) return false;
  const double half = 0.2 * (0.7 - x) / (0.7 - 0.36);
  return std::abs(y - 0.4) <= half;
}

bool insideBar(double x, double y) { return x >= 0.24 && x <= 0.76 && y >= 0.72 && y <= 0.8; }

Colour shade(double x, double y) {
  if (!insideRoundedSquare(x, y)) return {0, 0, 0, 0};
  if (insidePlay(x, y) || insideBar(x, y)) return {1, 1, 1, 1};
  // From a light blue at the top left to a deep blue at the bottom right.
  const double t = std::clamp((x + y) / 2, 0.0, 1.0);
  return {0.16 + (0.05 - 0.16) * t, 0.62 + (0.32 - 0.62) * t, 0.96 + (0.78 - 0.96) * t, 1};
}

void putLe(std::vector<unsigned char>& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// One image of the file: a 32-bit bottom-up bitmap with its (unused) AND mask.
std::vector<unsigned char> image(int size) {
  std::vector<unsigned char> out;
  putLe(out, 40, 4);
  putLe(out, static_cast<std::uint32_t>(size), 4);
  putLe(out, static_cast<std::uint32_t>(size * 2), 4);
  putLe(out, 1, 2);
  putLe(out, 32, 2);
  for (int i = 0; i < 6; ++i) putLe(out, 0, 4);
  for (int row = size - 1; row >= 0; --row) {
    for (int column = 0; column < size; ++column) {
      Colour sum{0, 0, 0, 0};
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c =
              shade((column + (sx + 0.5) / kSamples) / size, (row + (sy + 0.5) / kSamples) / size);
          sum = {sum.r + c.r * c.a, sum.g + c.g * c.a, sum.b + c.b * c.a, sum.a + c.a};
        }
      }
      const double alpha = sum.a / (kSamples * kSamples);
      const auto channel = [&](double premultiplied) {
        return static_cast<unsigned char>(sum.a > 0 ? std::lround(255 * premultiplied / sum.a) : 0);
      };
      out.push_back(channel(sum.b));
      out.push_back(channel(sum.g));
      out.push_back(channel(sum.r));
      out.push_back(static_cast<unsigned char>(std::lround(255 * alpha)));
    }
  }
  const int maskRow = ((size + 31) / 32) * 4;
  out.insert(out.end(), static_cast<std::size_t>(maskRow * size), 0);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s output.ico\n", argv[0]);
    return 2;
  }
  std::vector<std::vector<unsigned char>> images;
  for (int size : kSizes) images.push_back(image(size));

  std::vector<unsigned char> file;
  putLe(file, 0, 2);
  putLe(file, 1, 2);
  putLe(file, static_cast<std::uint32_t>(images.size()), 2);
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    file.push_back(static_cast<unsigned char>(kSizes[i]));
    file.push_back(static_cast<unsigned char>(kSizes[i]));
    file.push_back(0);
    file.push_back(0);
    putLe(file, 1, 2);
    putLe(file, 32, 2);
    putLe(file, static_cast<std::uint32_t>(images[i].size()), 4);
    putLe(file, offset, 4);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& data : images) file.insert(file.end(), data.begin(), data.end());

  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return out.good() ? 0 : 1;
}
