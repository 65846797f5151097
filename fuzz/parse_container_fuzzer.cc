// ParseContainer on arbitrary bodies. Byte 0 of the input picks the header
// flags and the pass; the rest is the body, or the compressed stream, as the
// parser will see it after descrambling. The harness scrambles it when the
// flag is set and seals it under a valid header and check value, so that
// every mutation reaches the decoder and the body parser.
#include "fuzz_support.h"
#include "qorv/container.h"
#include "qorv/writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qorv::RefusalReason;
  using qorv::fuzz::Require;
  qorv::fuzz::FuzzInput input(data, size);
  const std::uint8_t choice = input.Byte();
  qorv::ContainerOptions options;
  options.compress = (choice & 1) != 0;
  options.scramble = (choice & 2) != 0;
  if ((choice & 4) != 0) options.pass = "fuzz";
  const std::span<const std::uint8_t> rest = input.Rest();
  qorv::ByteBuffer payload(rest.begin(), rest.end());
  if (options.scramble) qorv::Scramble(payload);
  qorv::ByteBuffer buffer = qorv::SealPayload(payload, options);

  qorv::Document document;
  RefusalReason why = RefusalReason::None;
  const std::int32_t records =
      qorv::ParseContainer(buffer, document, qorv::MakePassKey(options.pass.c_str()), why);
  if (records < 0) {
    Require(document.sections.empty(), "a refusal leaves the Document alone");
    Require(why == (payload.size() < 2 ? RefusalReason::TooShort : RefusalReason::MalformedBody),
            "a sealed container is refused only as too short or malformed");
    return 0;
  }
  Require(why == RefusalReason::None, "a read container gives no reason");
  Require(static_cast<std::size_t>(records) >= qorv::fuzz::EntryCount(document),
          "every entry came from a record");

  // What was read writes back and reads again as the same model.
  qorv::ByteBuffer again = qorv::WriteContainer(qorv::EncodeDocument(document), {});
  qorv::Document reread;
  Require(qorv::ParseContainer(again, reread, qorv::PassKey{}) ==
              static_cast<std::int32_t>(qorv::fuzz::EntryCount(document)),
          "the model written back reads again");
  Require(qorv::fuzz::SameSections(reread, document), "the model written back is the same");
  return 0;
}
