// Reads an untrusted text held in memory front to back, for the JSON and INI
// readers of `pack`. Every read first checks that enough bytes remain; a read
// that fails consumes nothing.
#pragma once

#include <cstddef>
#include <string_view>

namespace qorv::text {

class TextCursor {
 public:
  explicit TextCursor(std::string_view text) : text_(text) {}

  std::size_t Position() const { return position_; }
  std::size_t Remaining() const { return text_.size() - position_; }
  bool AtEnd() const { return position_ == text_.size(); }

  // The next byte, left in place.
  bool Peek(char& out) const {
    if (Remaining() < 1) return false;  // nothing left
    out = text_[position_];
    return true;
  }

  bool Take(char& out) {
    if (!Peek(out)) return false;
    position_ += 1;
    return true;
  }

  // Takes the next byte only when it is expected.
  bool TakeIf(char expected) {
    char next = 0;
    if (!Peek(next) || next != expected) return false;
    position_ += 1;
    return true;
  }

  // Takes word only when the text goes on with it.
  bool TakeWord(std::string_view word) {
    if (Remaining() < word.size() || text_.substr(position_, word.size()) != word) return false;
    position_ += word.size();
    return true;
  }

  // Takes bytes while they satisfy keep, and returns them.
  template <typename Keep>
  std::string_view TakeWhile(Keep keep) {
    const std::size_t start = position_;
    while (Remaining() > 0 && keep(text_[position_])) position_ += 1;
    return text_.substr(start, position_ - start);
  }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

}  // namespace qorv::text
