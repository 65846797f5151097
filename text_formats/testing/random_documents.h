// Random Documents made from the pieces that trouble text forms most, for
// the round trips of the text formats and of the front ends that use them.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "qorv/document.h"

namespace qorv::text::test {

// Makes documents from the pieces that trouble text forms most.
class RandomDocuments {
 public:
  explicit RandomDocuments(std::uint64_t seed) : random_(seed) {}

  Document Next() {
    Document document;
    const std::size_t sections = Below(5);
    for (std::size_t s = 0; s < sections; ++s) {
      const std::string section = Bytes(12);
      const std::size_t entries = 1 + Below(6);
      for (std::size_t e = 0; e < entries; ++e) PutRandomValue(document, section, Bytes(10));
    }
    return document;
  }

 private:
  void PutRandomValue(Document& document, const std::string& section, const std::string& key) {
    switch (Below(3)) {
      case 0: PutInt(document, section, key, static_cast<std::int64_t>(Edge(IntEdges))); break;
      case 1: PutRealBits(document, section, key, Edge(RealEdges)); break;
      default: PutText(document, section, key, Bytes(30)); break;
    }
  }

  // Half the time an edge, otherwise any 64 bits.
  template <std::size_t N>
  std::uint64_t Edge(const std::array<std::uint64_t, N>& edges) {
    return Below(2) == 0 ? edges[Below(N)] : random_();
  }

  std::string Bytes(std::size_t maxPieces) {
    std::string bytes;
    const std::size_t pieces = Below(maxPieces + 1);
    for (std::size_t i = 0; i < pieces; ++i) {
      if (Below(8) == 0) {
        bytes += static_cast<char>(Below(256));
      } else {
        bytes += Pieces[Below(Pieces.size())];
      }
    }
    return bytes;
  }

  std::size_t Below(std::size_t bound) {
    return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_);
  }

  static constexpr std::array<std::uint64_t, 6> IntEdges = {
      0, 1, 0xFFFFFFFFFFFFFFFF, 0x8000000000000000, 0x7FFFFFFFFFFFFFFF, 0x00000000FFFFFFFF};
  static constexpr std::array<std::uint64_t, 9> RealEdges = {
      0x0000000000000000, 0x8000000000000000, 0x7FF0000000000000, 0xFFF0000000000000,
      0x7FF8000000000000, 0xFFF8000000000000, 0x7FF0000000000001, 0x0000000000000001,
      0x3FB999999999999A};
  static constexpr std::array<std::string_view, 37> Pieces = {
      "a", "Z", "0", "-", " ", "=", "[", "]", ";", "#", "\"", "\\", "~", "\t", "\n", "\r",
      std::string_view("\0", 1), "\x1B", "\x7F", "\x80", "\xFF",
      "\x93",      // a lead byte alone, or before the next piece
      "\x93\xFA",  // 日
      "\x82\xA0",  // あ
      "\xB1",      // half-width ｱ
      "\xEE\xF9",  // the IBM copy of ￢, which converts back to 0x81CA
      "\x81\xCA", "\x87\x90", "\xED\x40",
      "\x85\x40",  // a pair without a mapping
      // The characters whose look-alikes the converter would also map to
      // these bytes: ＼ ～ － ― ￠ ∥
      "\x81\x5F", "\x81\x60", "\x81\x7C", "\x81\x5C", "\x81\x91", "\x81\x61",
      "x\\x41"};   // looks like an escape
  std::mt19937_64 random_;
};

}  // namespace qorv::text::test
