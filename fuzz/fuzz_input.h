#pragma once

// Splits one fuzzer input into several arguments, so that a target can vary markers, positions
// and texts together. Pieces are separated by the byte 0xFF 0x00 pair; what is missing is empty.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo::fuzzing {

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  // The next piece up to the separator, or everything left.
  std::string text() {
    static constexpr std::string_view kSeparator("\xFF\x00", 2);
    const std::size_t at = rest_.find(kSeparator);
    std::string piece(rest_.substr(0, at));
    rest_ = at == std::string_view::npos ? std::string_view() : rest_.substr(at + 2);
    return piece;
  }

  // A small signed number taken from the next piece's first bytes.
  std::int64_t number() {
    const std::string piece = text();
    std::int64_t value = 0;
    std::memcpy(&value, piece.data(), piece.size() < sizeof value ? piece.size() : sizeof value);
    return value;
  }

  bool flag() {
    const std::string piece = text();
    return !piece.empty() && (piece[0] & 1);
  }

 private:
  std::string_view rest_;
};

}  // namespace quelvo::fuzzing
