#pragma once

// The two kinds of byte strings the system handles.
//
// A Text is a string in code page 936 (GBK): a byte below 0x80 is one character, a byte of 0x80 or
// more leads a two-byte character. Every text inside the system (the edit box, the result block,
// header lines, JSON values, file names before they reach the file system) is a Text. Positions in
// a Text are 1-based byte positions; -1 means "not found".
//
// Bytes are raw octets with no encoding: request and response bodies, decoded base64, UTF-8 or
// UTF-16 on their way to or from a library. Turning one into the other is always an explicit call.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelvo {

// A 1-based byte position in a text, kNotFound when there is none.
using Position = std::int64_t;
inline constexpr Position kNotFound = -1;

// A 0-based byte offset into a text, the form the script objects report. It is a type of its own
// so that it is never taken for a 1-based Position or the other way round.
enum class ByteOffset : std::int64_t { kNone = -1 };

// How letters compare: exactly, or with ASCII letters (and, where a caller says so, other
// cased letters) matched without regard to case. Every operation that can ignore case takes one.
enum class CaseRule { kMatchCase, kIgnoreCase };

class Bytes;

class Text {
 public:
  Text() = default;
  // Takes GBK bytes as they are. A string literal given here must be ASCII or spelled with hex
  // escapes; see literals.h for the system's own Chinese texts.
  explicit Text(std::string gbk) : bytes_(std::move(gbk)) {}
  explicit Text(std::string_view gbk) : bytes_(gbk) {}
  explicit Text(const char* gbk) : bytes_(gbk) {}

  const std::string& str() const& { return bytes_; }
  std::string&& str() && { return std::move(bytes_); }
  std::string_view view() const { return bytes_; }
  const char* data() const { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  unsigned char byteAt(std::size_t index) const {
    return static_cast<unsigned char>(bytes_[index]);
  }

  Text& operator+=(const Text& other) {
    bytes_ += other.bytes_;
    return *this;
  }
  Text& operator+=(std::string_view ascii) {
    bytes_ += ascii;
    return *this;
  }
  friend Text operator+(Text left, const Text& right) { return left += right; }
  friend Text operator+(Text left, std::string_view ascii) { return left += ascii; }
  friend bool operator==(const Text&, const Text&) = default;
  friend auto operator<=>(const Text&, const Text&) = default;

 private:
  std::string bytes_;
};

class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(std::string octets) : octets_(std::move(octets)) {}
  explicit Bytes(std::string_view octets) : octets_(octets) {}
  explicit Bytes(const char* octets) : octets_(octets) {}
  Bytes(const void* data, std::size_t size) : octets_(static_cast<const char*>(data), size) {}

  const std::string& str() const& { return octets_; }
  std::string&& str() && { return std::move(octets_); }
  std::string_view view() const { return octets_; }
  const char* data() const { return octets_.data(); }
  std::size_t size() const { return octets_.size(); }
  bool empty() const { return octets_.empty(); }
  unsigned char at(std::size_t index) const { return static_cast<unsigned char>(octets_[index]); }

  void append(const void* data, std::size_t size) {
    octets_.append(static_cast<const char*>(data), size);
  }
  void append(std::string_view octets) { octets_ += octets; }
  void pushBack(unsigned char octet) { octets_.push_back(static_cast<char>(octet)); }
  void popBack() { octets_.pop_back(); }
  void resize(std::size_t size) { octets_.resize(size); }

  friend bool operator==(const Bytes&, const Bytes&) = default;

 private:
  std::string octets_;
};

// A byte of 0x80 or more leads a two-byte character.
inline bool isLeadByte(unsigned char byte) { return byte >= 0x80; }

// The bytes taken as text up to their first zero byte, without any conversion. This is how the
// system reads a page or a decoded address "as text".
Text bytesToText(const Bytes& bytes);

// The bytes of a text, for sending it as a body.
inline Bytes textToBytes(const Text& text) { return Bytes(text.str()); }

}  // namespace quelvo
