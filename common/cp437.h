// Code page 437, the character set of every file, log and mail the system writes.
//
// The system's texts are written in the sources as readable UTF-8 and converted once, at
// compile time: "Größe"_cp is a NUL-terminated array of CP437 bytes. A glyph that CP437
// cannot show is a compile error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftn {

// Unicode code points of the bytes 0x80-0xFF.
inline constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// The CP437 text as UTF-8, for a console that speaks UTF-8. Bytes below 0x80 stay as
// they are.
[[nodiscard]] std::string cp437ToUtf8(std::string_view cp437);

namespace cp437_detail {

// Called only when a literal holds a glyph outside CP437 or broken UTF-8; being no
// constant expression, it turns the conversion into a compile error that names it.
void glyphOutsideCp437OrBrokenUtf8();

template <std::size_t N>
struct Utf8Literal {
  char bytes[N]{};
  consteval Utf8Literal(const char (&text)[N]) {
    for (std::size_t i = 0; i < N; ++i) bytes[i] = text[i];
  }
};

template <std::size_t N>
struct Cp437Text {
  char bytes[N]{};
  std::size_t length = 0;
  [[nodiscard]] constexpr const char* c_str() const { return bytes; }
  [[nodiscard]] constexpr std::string_view view() const { return {bytes, length}; }
  constexpr operator std::string_view() const { return view(); }
};

consteval char cp437Byte(char32_t codePoint) {
  if (codePoint < 0x80) return static_cast<char>(codePoint);
  for (std::size_t i = 0; i < 128; ++i) {
    if (kCp437High[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  glyphOutsideCp437OrBrokenUtf8();
  return 0;
}

template <std::size_t N>
consteval Cp437Text<N> convert(const char (&utf8)[N]) {
  Cp437Text<N> result;
  std::size_t in = 0;
  while (in + 1 < N) {
    unsigned char lead = static_cast<unsigned char>(utf8[in]);
    char32_t codePoint = 0;
    std::size_t continuation = 0;
    if (lead < 0x80) {
      codePoint = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      codePoint = lead & 0x1F;
      continuation = 1;
    } else if ((lead & 0xF0) == 0xE0) {
      codePoint = lead & 0x0F;
      continuation = 2;
    } else {
      glyphOutsideCp437OrBrokenUtf8();
    }
    ++in;
    for (std::size_t k = 0; k < continuation; ++k, ++in) {
      unsigned char next = static_cast<unsigned char>(utf8[in]);
      if (in + 1 >= N || (next & 0xC0) != 0x80) glyphOutsideCp437OrBrokenUtf8();
      codePoint = (codePoint << 6) | (next & 0x3F);
    }
    result.bytes[result.length++] = cp437Byte(codePoint);
  }
  result.bytes[result.length] = '\0';
  return result;
}

template <Utf8Literal S>
inline constexpr auto kConverted = convert(S.bytes);

}  // namespace cp437_detail

namespace literals {

// "Größe"_cp: the CP437 bytes of the literal, NUL-terminated, with static storage.
template <cp437_detail::Utf8Literal S>
constexpr const auto& operator""_cp() {
  return cp437_detail::kConverted<S>;
}

}  // namespace literals
}  // namespace ftn
