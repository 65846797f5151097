// Why an operation of the shared libraries (the text formats, editing, the
// session and files) did not do what it was asked: a code that a front end
// can act on, and the detail in words that hold for every front end. How a
// user gets past a refusal differs by front end (a command-line option, a
// keyword argument, a box to tick), so that advice is never in the detail:
// each front end adds its own through Message.
//
// Opening a container keeps the library's own Refusal (refusal.h), which the
// viewer's interface fixes.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace qorv {

enum class StatusCode {
  Ok,
  NotFound,       // a section or key that is not there
  AlreadyExists,  // a new name that is there already
  CaseTwin,       // a new name that differs from one beside it only in ASCII case
  InvalidName,    // typed text that gives no name (not UTF-8, no code page 932 form, ...)
  InvalidValue,   // a value's text that is not of its type
  NotWritable,    // what no container can hold: a name over 255 bytes, a body of 2 GiB
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(StatusCode code, std::string detail, std::string where = {})
      : code_(code), detail_(std::move(detail)), where_(std::move(where)) {}

  static Status Ok() { return {}; }

  bool ok() const { return code_ == StatusCode::Ok; }
  StatusCode code() const { return code_; }
  // What was refused ("new key 'K' differs from 'k' only in case").
  const std::string& detail() const { return detail_; }
  // Where, when the detail needs it: " (in section 'S')".
  const std::string& where() const { return where_; }

  // The message a front end shows: the detail, then its advice (how to do
  // it anyway, or "" for none), then where.
  std::string Message(std::string_view advice = {}) const {
    std::string message = detail_;
    if (!advice.empty()) {
      message += "; ";
      message += advice;
    }
    return message + where_;
  }

 private:
  StatusCode code_ = StatusCode::Ok;
  std::string detail_;
  std::string where_;
};

}  // namespace qorv
