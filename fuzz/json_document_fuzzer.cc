// Any bytes as the JSON source of `qorv pack`: refused with a reason and a
// place inside the text, or read into a Document whose sections all hold
// entries and which goes through JSON and INI and comes back the same.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text_form_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qorv::Document document;
  if (const std::optional<qorv::text::SourceError> refused =
          qorv::text::JsonToDocument(text, document)) {
    qorv::fuzz::RequireRefusalInside(text, *refused);
    return 0;
  }
  qorv::fuzz::RequireNoEmptySection(document);
  qorv::fuzz::RequireTextFormsRoundTrip(document);
  return 0;
}
