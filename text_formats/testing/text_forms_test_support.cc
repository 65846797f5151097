/*
 * Checks a reader by comparing dumps of whole documents, and builds one fixed document whose names
 * and values strain escaping and number forms.
 */
#include "text_forms_test_support.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "qorv_test_support.h"

namespace qorv::text::test {

std::string Describe(const std::optional<SourceError>& error) {
  if (!error) return "no error";
  return std::to_string(error->line) + ":" + std::to_string(error->column) + ": " + error->message;
}

void ExpectReads(std::optional<SourceError> (*read)(std::string_view, Document&),
                 std::string_view text, const Document& expected) {
  Document document;
  const std::optional<SourceError> error = read(text, document);
  // Not fatal: after a refusal the dumps are still compared, so the failure also shows what the
  // reader left in document.
  EXPECT_FALSE(error) << Describe(error) << "\n" << text;
  EXPECT_EQ(qorv::test::Dump(document), qorv::test::Dump(expected));
}

Document EveryKindDocument() {
  Document document;
  PutInt(document, "", "n", -1);
  PutText(document, "b", "broken", "ok\x93");
  // A backslash followed by the letter n stands right before a real newline, so a form that mixes
  // up the two changes the text.
  PutText(document, "b", "escapes", "q\"b\\n\nt\t\x01\x7F");
  PutReal(document, "b", "inf", -std::numeric_limits<double>::infinity());
  PutInt(document, "b", "min", std::numeric_limits<std::int64_t>::min());
  // Built from its bits to fix the sign bit and payload, which the name NaN alone does not settle.
  PutReal(document, "b", "nan", std::bit_cast<double>(std::uint64_t{0xFFF8000000000000}));
  PutReal(document, "b", "whole", 1280.0);
  // The length is explicit because a plain literal would end at the zero byte and leave only "a".
  PutText(document, "b", "zeros", std::string_view("a\0b", 3));
  PutText(document, "b", "\x80", "x");
  PutText(document, "\x93\xFA", "\x96\x7B", "\x96\x7B");
  // These bytes read as the same character as 0x81CA, so written as that character they would come
  // back as the other pair.
  PutInt(document, "\xEE\xF9", "k", 0);
  return document;
}

}  // namespace qorv::text::test
