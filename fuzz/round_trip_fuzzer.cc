// A random Document written by the writer (random marker, compressor, flags,
// flag values, reserved bytes and pass) reads back exactly: the same sections, keys, types
// and values, one record per entry. Its JSON and INI forms, as `export`
// writes them, read back to the same Document too.
#include <bit>
#include <string>

#include "fuzz_support.h"
#include "qorv/container.h"
#include "qorv/writer.h"
#include "text_form_support.h"

namespace {

using qorv::fuzz::FuzzInput;

qorv::ContainerOptions TakeOptions(FuzzInput& input) {
  qorv::ContainerOptions options;
  const std::uint8_t choice = input.Byte();
  options.compress = (choice & 1) != 0;
  options.scramble = (choice & 2) != 0;
  // Every compressor must give a stream that expands to the body exactly.
  options.compression =
      (choice & 4) != 0 ? qorv::CompressionLevel::Best : qorv::CompressionLevel::Fast;
  options.marker = input.Byte();
  // Any non-zero flag byte means set.
  options.compressedFlagValue = std::max<std::uint8_t>(input.Byte(), 1);
  options.scrambledFlagValue = std::max<std::uint8_t>(input.Byte(), 1);
  for (std::uint8_t& b : options.reserved) b = input.Byte();
  // The pass is a zero-terminated text: it ends at its first zero byte.
  const std::string_view pass = input.Bytes(input.Byte() % 12);
  options.pass = std::string(pass.substr(0, pass.find('\0')));
  return options;
}

// Names and keys of any bytes up to the 255 that a length byte can give.
std::string_view TakeName(FuzzInput& input) { return input.Bytes(input.Byte()); }

qorv::Document TakeDocument(FuzzInput& input) {
  qorv::Document document;
  while (!input.Empty()) {
    const std::string_view section = TakeName(input);
    const std::string_view key = TakeName(input);
    switch (input.Byte() % 3) {
      case 0:
        qorv::PutInt(document, section, key, static_cast<std::int64_t>(input.Word()));
        break;
      case 1:
        qorv::PutRealBits(document, section, key, input.Word());
        break;
      default: {
        const std::size_t length = input.Byte() | static_cast<std::size_t>(input.Byte()) << 8;
        qorv::PutText(document, section, key, input.Bytes(length));
        break;
      }
    }
  }
  return document;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qorv::fuzz::Require;
  FuzzInput input(data, size);
  const qorv::ContainerOptions options = TakeOptions(input);
  const qorv::Document written = TakeDocument(input);

  const qorv::ByteBuffer body = qorv::EncodeDocument(written);
  qorv::ByteBuffer buffer = qorv::WriteContainer(body, options);
  qorv::Document read;
  qorv::RefusalReason why = qorv::RefusalReason::None;
  const std::int32_t records =
      qorv::ParseContainer(buffer, read, qorv::MakePassKey(options.pass.c_str()), why);

  Require(why == qorv::RefusalReason::None, "a written container is read");
  Require(records == static_cast<std::int32_t>(qorv::fuzz::EntryCount(written)),
          "one record per entry");
  Require(qorv::fuzz::SameSections(read, written), "the same sections, keys and values");
  Require(buffer == body, "the payload decodes to the body that was written");
  qorv::fuzz::RequireTextFormsRoundTrip(written);
  return 0;
}
