// The numbers the page's worker passes to the module's exported functions
// (page_exports.cc), beside the byte buffers. The page's scripts have the
// same numbers in web/page/abi.js, each under this name with its first letter
// in lower case (ValueType::Int is valueType.int there, kNewSection is
// newSection); web/check_page_abi.py, a test, fails when the two differ. So
// keep every declaration here an enum with its numbers written out, or an
// int constant.
#pragma once

#include <cstdint>

namespace qorv::web::abi {

// The type a value is set to (set_value, add_entry), named as the edit form
// names it and numbered as the library's ValueType; Keep: the type it has.
enum class ValueType : std::int32_t { Keep = 0, Int = 1, Real = 2, Text = 3 };

// The field stage_field fills with one of an edit's texts: a name (a new
// section's, a new name, a file of changes' name), a new key, and a text (a
// value typed, a file of changes, a new pass).
enum class Field : std::uint32_t { Name = 0, Key = 1, Text = 2 };

// The form of a file of changes (merge_changes; Tell: told by its start),
// and the form export_container writes (JSON unless Ini).
enum class TextForm : std::int32_t { Tell = 0, Json = 1, Ini = 2 };

// The pass save_container seals with: the one the container was opened with,
// a new one (field Text), or none.
enum class PassChoice : std::int32_t { Keep = 0, New = 1, None = 2 };

// The section number add_entry takes for a new section (named in field Name).
inline constexpr std::int32_t kNewSection = -1;

}  // namespace qorv::web::abi
