#include "qorv/hostile_containers.h"

#include <algorithm>
#include <string_view>

#include "qorv/writer.h"

namespace qorv {

namespace {

using namespace std::string_literals;

HostileContainer Case(std::string name, ByteBuffer file, std::string pass) {
  HostileContainer c;
  c.name = std::move(name);
  c.file = std::move(file);
  c.pass = std::move(pass);
  return c;
}

// A body and the Document it reads as, built side by side: every record goes
// into the builder and, under the name that its section index gives (the
// empty name for an index that the table does not list), into the Document.
class Recipe {
 public:
  std::uint32_t AddSection(std::string_view name) {
    names_.emplace_back(name);
    return body_.AddSection(name);
  }
  void AddInt(std::uint32_t section, std::string_view key, std::int64_t value) {
    body_.AddInt(section, key, value);
    PutInt(document_, NameOf(section), key, value);
    ++records_;
  }
  void AddReal(std::uint32_t section, std::string_view key, double value) {
    body_.AddReal(section, key, value);
    PutReal(document_, NameOf(section), key, value);
    ++records_;
  }
  void AddText(std::uint32_t section, std::string_view key, std::string_view text) {
    body_.AddText(section, key, text);
    PutText(document_, NameOf(section), key, text);
    ++records_;
  }
  // A number record whose size field holds anything: it still has 8 bytes.
  void AddIntWithSizeField(std::uint32_t section, std::string_view key, std::int64_t value,
                           std::uint32_t sizeField) {
    std::string bytes(8, '\0');
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>(value >> (8 * i));
    body_.AddRecord(section, key, static_cast<std::uint8_t>(ValueType::Int), sizeField, bytes);
    PutInt(document_, NameOf(section), key, value);
    ++records_;
  }

  ByteBuffer Body() const { return body_.Build(); }

  HostileContainer Read(std::string name, ByteBuffer file, std::string pass = {}) const {
    HostileContainer c = Case(std::move(name), std::move(file), std::move(pass));
    c.records = records_;
    c.document = document_;
    return c;
  }

 private:
  std::string_view NameOf(std::uint32_t section) const {
    return section < names_.size() ? std::string_view(names_[section]) : std::string_view();
  }

  BodyBuilder body_;
  std::vector<std::string> names_;
  Document document_;
  std::int32_t records_ = 0;
};

HostileContainer Refused(std::string name, ByteBuffer file, RefusalReason reason,
                         std::string pass = {}) {
  HostileContainer c = Case(std::move(name), std::move(file), std::move(pass));
  c.reason = reason;
  return c;
}

ByteBuffer Sealed(const ByteBuffer& payload, const ContainerOptions& options = {}) {
  return SealPayload(payload, options);
}

ByteBuffer Prefix(const ByteBuffer& bytes, std::size_t length) {
  return ByteBuffer(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

std::string Number(std::size_t n) { return std::to_string(n); }

// One section "s" with an Int under "k". Read as a compressed stream, its
// first byte (0x01) is the marker, and the reference 01 6B 01 then reaches
// 107 bytes back after only 6 bytes of output; read as scrambled, its count
// descrambles to 0x10B55AFE. So every flag that a bit flip sets refuses it.
Recipe FlipBase() {
  Recipe recipe;
  recipe.AddInt(recipe.AddSection("s"), "k", 0x1122334455667788);
  return recipe;
}

// Every value type, names in two code pages, a repeated text for the
// compressor, and an index past the table.
Recipe Sample() {
  Recipe recipe;
  const std::uint32_t network = recipe.AddSection("network");
  const std::uint32_t overall =
      recipe.AddSection("\x91\x53\x94\xCA");  // "general" in code page 932
  recipe.AddInt(network, "port", 8080);
  recipe.AddReal(network, "timeout", 2.5);
  recipe.AddText(network, "motd", "hello hello hello hello hello, and welcome");
  recipe.AddText(overall, "\x96\xBC\x91\x4F", "----------------\0after a zero"s);
  recipe.AddInt(12, "unlisted", -1);
  return recipe;
}

void AddHeaderCases(std::vector<HostileContainer>& cases) {
  const Recipe base = FlipBase();
  const ByteBuffer file = WriteContainer(base.Body(), {});

  cases.push_back(Refused("empty-file", {}, RefusalReason::TooShort));
  // Every cut of the header, and the two lengths after it that are still
  // shorter than a container.
  for (std::size_t length = 1; length < MinimumContainerSize; ++length) {
    cases.push_back(
        Refused("header-cut-at-" + Number(length), Prefix(file, length), RefusalReason::TooShort));
  }

  for (std::size_t bit = 0; bit < HeaderSize * 8; ++bit) {
    ByteBuffer flipped = file;
    const std::size_t offset = bit / 8;
    flipped[offset] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    std::string name = "header-bit-" + Number(bit);
    if (offset < CompressedFlagOffset) {
      cases.push_back(Refused(std::move(name), flipped, RefusalReason::NotAContainer));
    } else if (offset < ReservedOffset) {
      // A flag set on a body that is neither compressed nor scrambled.
      cases.push_back(Refused(std::move(name), flipped, RefusalReason::MalformedBody));
    } else if (offset < CheckValueOffset) {
      cases.push_back(base.Read(std::move(name), flipped));  // reserved: anything goes
    } else {
      cases.push_back(Refused(std::move(name), flipped, RefusalReason::CheckValueMismatch));
    }
  }

  // Every other spelling of the magic in upper and lower case.
  for (unsigned lowered = 1; lowered < 16; ++lowered) {
    ByteBuffer spelled = file;
    for (std::size_t i = 0; i < 4; ++i) {
      if ((lowered >> i & 1) != 0) spelled[i] = static_cast<std::uint8_t>(spelled[i] + 0x20);
    }
    cases.push_back(
        Refused("magic-case-" + Number(lowered), spelled, RefusalReason::NotAContainer));
  }
}

void AddTruncations(std::vector<HostileContainer>& cases) {
  const Recipe sample = Sample();
  const std::vector<std::pair<std::string, ContainerOptions>> shapes = {
      {"plain", {}},
      {"compressed-marker-0", {.compress = true, .marker = 0x00, .pass = {}}},
      {"scrambled-compressed-pass",
       {.compress = true, .marker = 0x61, .scramble = true, .pass = "pass"}},
  };
  for (const auto& [shape, options] : shapes) {
    const ByteBuffer file = WriteContainer(sample.Body(), options);
    cases.push_back(sample.Read(shape + "-whole", file, options.pass));
    // The stored check value no longer fits a shorter payload.
    for (std::size_t length = MinimumContainerSize; length < file.size(); ++length) {
      cases.push_back(Refused(shape + "-cut-at-" + Number(length), Prefix(file, length),
                              RefusalReason::CheckValueMismatch, options.pass));
    }
  }

  // The body cut at every length under a check value that fits: a cut at a
  // record boundary reads the records before it, any other cut is refused.
  Recipe prefix;
  std::vector<Recipe> boundaries;
  const std::uint32_t s = prefix.AddSection("s");
  prefix.AddSection("t");
  boundaries.push_back(prefix);
  prefix.AddInt(s, "int", 1);
  boundaries.push_back(prefix);
  prefix.AddText(1, "text", "some text");
  boundaries.push_back(prefix);
  prefix.AddReal(s, "real", 2.5);
  boundaries.push_back(prefix);
  const ByteBuffer body = prefix.Body();
  std::size_t next = 0;
  for (std::size_t length = 2; length < body.size(); ++length) {
    while (next < boundaries.size() && boundaries[next].Body().size() < length) ++next;
    const std::string name = "body-cut-at-" + Number(length);
    const ByteBuffer file = Sealed(Prefix(body, length));
    if (next < boundaries.size() && boundaries[next].Body().size() == length) {
      cases.push_back(boundaries[next].Read(name, file));
    } else {
      cases.push_back(Refused(name, file, RefusalReason::MalformedBody));
    }
  }
}

void AddSizeFieldCases(std::vector<HostileContainer>& cases) {
  // A text record last in the body, followed by five bytes: its size field
  // decides whether they are its text, too few, or a cut next record.
  struct SizeCase {
    std::string name;
    std::uint32_t size;
  };
  const std::vector<SizeCase> sizes = {{"0", 0},
                                       {"exactly-the-rest", 5},
                                       {"one-more", 6},
                                       {"0x7fffffff", 0x7FFFFFFF},
                                       {"0xffffffff", 0xFFFFFFFF}};
  for (const SizeCase& size : sizes) {
    BodyBuilder body;
    body.AddRecord(body.AddSection("s"), "k", static_cast<std::uint8_t>(ValueType::Text), size.size,
                   "abcde");
    const ByteBuffer file = Sealed(body.Build());
    if (size.size == 5) {
      Recipe recipe;
      recipe.AddText(recipe.AddSection("s"), "k", "abcde");
      cases.push_back(recipe.Read("text-size-" + size.name, file));
    } else {
      cases.push_back(Refused("text-size-" + size.name, file, RefusalReason::MalformedBody));
    }

    // A number record has eight value bytes whatever its size field holds.
    Recipe number;
    number.AddIntWithSizeField(number.AddSection("s"), "k", -7, size.size);
    number.AddText(0, "after", "x");
    cases.push_back(number.Read("int-size-" + size.name, Sealed(number.Body())));
  }
  Recipe emptyText;
  emptyText.AddText(emptyText.AddSection("s"), "k", "");
  cases.push_back(emptyText.Read("text-size-0-last", Sealed(emptyText.Body())));

  for (const auto& [name, count] : std::vector<std::pair<std::string, std::uint32_t>>{
           {"section-count-2p32-1-ten-bytes-left", 0xFFFFFFFF},
           {"section-count-2p31-ten-bytes-left", 0x80000000},
           {"section-count-11-ten-bytes-left", 11}}) {
    BodyBuilder body;
    body.OverrideSectionCount(count);
    ByteBuffer bytes = body.Build();
    bytes.insert(bytes.end(), 10, 0);  // ten names of length 0, and no more
    cases.push_back(Refused(name, Sealed(bytes), RefusalReason::MalformedBody));
  }
  {
    Recipe ten;  // exactly as many names as there are bytes
    for (int i = 0; i < 10; ++i) ten.AddSection("");
    cases.push_back(ten.Read("section-count-10-ten-bytes-left", Sealed(ten.Body())));
  }
  for (const auto& [name, length] : std::vector<std::pair<std::string, std::size_t>>{
           {"body-of-0-bytes", 0}, {"body-of-2-bytes", 2}, {"body-of-3-bytes", 3}}) {
    const ByteBuffer bytes(length, 0);
    cases.push_back(Refused(name, Sealed(bytes),
                            length < 2 ? RefusalReason::TooShort : RefusalReason::MalformedBody));
  }
}

// Streams made by hand under marker 0xF0. The head is a body with no names
// and one text record of 14 bytes: 14 literal bytes of output, after which a
// reference of distance 14 reaches exactly the first byte.
void AddStreamCases(std::vector<HostileContainer>& cases) {
  constexpr std::uint8_t M = 0xF0;
  const ByteBuffer head = {0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 14, 0, 0, 0};
  const auto stream = [&](std::initializer_list<std::uint8_t> tail, bool withHead = true) {
    ByteBuffer bytes = {M};
    if (withHead) bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), tail);
    return Sealed(bytes, {.compress = true, .pass = {}});
  };
  Recipe exact;
  exact.AddText(0, "", std::string_view(reinterpret_cast<const char*>(head.data()), head.size()));
  cases.push_back(exact.Read("reference-to-the-first-byte", stream({M, 14, 14})));
  cases.push_back(Refused("reference-one-before-the-first-byte", stream({M, 15, 14}),
                          RefusalReason::MalformedBody));
  cases.push_back(Refused("reference-before-any-output", stream({M, 1, 1}, false),
                          RefusalReason::MalformedBody));
  cases.push_back(Refused("reference-distance-byte-0-is-the-marker", stream({M, 0, 14}),
                          RefusalReason::MalformedBody));
  cases.push_back(Refused("reference-distance-255-after-14", stream({M, 255, 1}),
                          RefusalReason::MalformedBody));
  // Length 0 reads nothing, so it may name any distance; here the text is
  // then supplied by literals.
  Recipe far;
  far.AddText(0, "", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E");
  cases.push_back(far.Read("reference-of-length-0-reaching-anywhere",
                           stream({M, 200, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14})));
  cases.push_back(Refused("token-cut-after-one-byte", stream({M}), RefusalReason::MalformedBody));
  cases.push_back(
      Refused("token-cut-after-two-bytes", stream({M, 14}), RefusalReason::MalformedBody));
}

// A compressed stream that writes head literally, then one literal byte and
// `tokens` references of distance 1 and length 255: a body of head, then
// 1 + 255 * tokens copies of that byte.
ByteBuffer RunStream(const ByteBuffer& head, std::uint8_t byte, std::size_t tokens) {
  std::uint8_t marker = 0xFF;
  while (marker == byte || std::find(head.begin(), head.end(), marker) != head.end()) --marker;
  ByteBuffer stream = {marker};
  stream.insert(stream.end(), head.begin(), head.end());
  stream.push_back(byte);
  std::size_t at = stream.size();
  stream.resize(at + 3 * tokens);
  for (std::size_t i = 0; i < tokens; ++i, at += 3) {
    stream[at] = marker;
    stream[at + 1] = 0x01;
    stream[at + 2] = 0xFF;
  }
  return stream;
}

ByteBuffer Compressed(const ByteBuffer& stream) {
  return Sealed(stream, {.compress = true, .pass = {}});
}

void AddBombCases(std::vector<HostileContainer>& cases) {
  HostileContainer bomb = ExpansionBomb(20000);
  bomb.name = "expansion-bomb-60k";
  cases.push_back(std::move(bomb));

  // All zero bytes: no names, then a record with type tag 0.
  cases.push_back(Refused("expansion-bomb-of-zero-bytes", Compressed(RunStream({}, 0, 20000)),
                          RefusalReason::MalformedBody));

  // A count of 2^32 - 1 over five million names of length 0.
  cases.push_back(Refused("name-table-bomb-cut",
                          Compressed(RunStream({0xFF, 0xFF, 0xFF, 0xFF}, 0, 20000)),
                          RefusalReason::MalformedBody));

  // The same names, counted exactly, then a named last section that a record
  // uses: the lookup of the last index walks from the nearest mark.
  {
    const std::uint32_t zeros = 1 + 255 * 20000;
    const std::uint32_t count = zeros + 1;
    const ByteBuffer head = {
        static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8),
        static_cast<std::uint8_t>(count >> 16), static_cast<std::uint8_t>(count >> 24)};
    ByteBuffer stream = RunStream(head, 0, 20000);
    BodyBuilder tail;
    tail.AddInt(zeros, "k", 5);
    tail.AddInt(zeros - 1, "k", 6);
    ByteBuffer records = tail.Build();
    records.erase(records.begin(), records.begin() + 4);  // the tail's own count
    ByteBuffer lastName = {4, 'l', 'a', 's', 't'};
    lastName.insert(lastName.end(), records.begin(), records.end());
    for (std::uint8_t b : lastName) {
      stream.push_back(b);
      if (b == stream[0]) stream.push_back(b);  // escaped marker
    }
    // Index zeros - 1 names a section of the empty name, index zeros "last".
    HostileContainer c = Case("name-table-bomb-read", Compressed(stream), "");
    c.records = 2;
    PutInt(c.document, "last", "k", 5);
    PutInt(c.document, "", "k", 6);
    cases.push_back(std::move(c));
  }
}

// A record whose tag defines no payload: in the middle, followed by a whole
// record that a reader resuming after the tag or after the size field could
// take; and last, where such a reader would find nothing left.
void AddTagCases(std::vector<HostileContainer>& cases) {
  for (const std::size_t tag : {0, 4, 255}) {
    for (const bool last : {false, true}) {
      BodyBuilder body;
      body.AddInt(body.AddSection("s"), "before", 1);
      body.AddRecord(0, "odd", static_cast<std::uint8_t>(tag), last ? 0 : 8,
                     last ? "" : "\1\2\3\4\5\6\7\x08");
      if (!last) body.AddInt(0, "after", 2);
      cases.push_back(Refused("type-tag-" + Number(tag) + (last ? "-last" : ""),
                              Sealed(body.Build()), RefusalReason::MalformedBody));
    }
  }
}

void AddNameAndTextCases(std::vector<HostileContainer>& cases) {
  struct Bytes {
    std::string name;
    std::string bytes;
  };
  const std::vector<Bytes> samples = {
      {"zero-bytes", "a\0b\0\0"s},
      {"only-a-zero-byte", "\0"s},
      {"control-characters", "\x01\x07\x08\t\n\r\x1B[2J\x7F"},
      {"lone-lead-byte-at-the-end", "abc\x81"},
      {"lead-byte-before-a-space", "\x81 \x82"},
      {"bytes-no-code-page-maps", "\x80\xA0\xFD\xFE\xFF"},
      {"trail-byte-alone", "\x40\x7F\xFC"},
      {"longest-name", std::string(255, '\x82')},
  };
  for (const Bytes& sample : samples) {
    Recipe recipe;
    const std::uint32_t s = recipe.AddSection(sample.bytes);
    recipe.AddText(s, sample.bytes, sample.bytes + sample.bytes);
    recipe.AddInt(s, "plain", 1);
    cases.push_back(recipe.Read(
        "names-and-texts-" + sample.name,
        WriteContainer(recipe.Body(),
                       {.compress = true, .marker = 0x82, .scramble = true, .pass = {}})));
  }

  // The section and key rules around names.
  Recipe rules;
  const std::uint32_t a = rules.AddSection("dup");
  const std::uint32_t b = rules.AddSection("dup");
  rules.AddInt(a, "k", 1);
  rules.AddText(b, "k", "replaced through another index of the same name");
  rules.AddReal(4000000000u, "unlisted", -1.0);
  rules.AddText(rules.AddSection(""), "empty name", "");
  cases.push_back(rules.Read("same-name-twice-and-unlisted-index", Sealed(rules.Body())));

  Recipe noNames;
  noNames.AddInt(0, "k", 1);
  noNames.AddInt(1, "k", 2);
  cases.push_back(noNames.Read("no-names-then-records", Sealed(noNames.Body())));

  const Recipe sample = Sample();
  for (int flag : {2, 255}) {
    ContainerOptions options{.compress = true, .marker = 0x51, .scramble = true, .pass = "pw"};
    options.compressedFlagValue = static_cast<std::uint8_t>(flag);
    options.scrambledFlagValue = static_cast<std::uint8_t>(flag);
    cases.push_back(sample.Read("flag-bytes-" + Number(static_cast<std::size_t>(flag)),
                                WriteContainer(sample.Body(), options), "pw"));
  }
  const ByteBuffer withPass = WriteContainer(
      sample.Body(), {.compress = true, .marker = 0x51, .scramble = true, .pass = "secret"});
  cases.push_back(sample.Read("pass-right", withPass, "secret"));
  cases.push_back(Refused("pass-wrong", withPass, RefusalReason::CheckValueMismatch, "Secret"));
  cases.push_back(Refused("pass-missing", withPass, RefusalReason::CheckValueMismatch));
  cases.push_back(Refused("pass-given-for-none", WriteContainer(sample.Body(), {}),
                          RefusalReason::CheckValueMismatch, "secret"));
}

}  // namespace

HostileContainer ExpansionBomb(std::size_t tokens) {
  const std::uint64_t textLength = 1 + 255 * static_cast<std::uint64_t>(tokens);
  // No names; one text record in the section with the empty name, empty key.
  const ByteBuffer head = {0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           0,
                           3,
                           static_cast<std::uint8_t>(textLength),
                           static_cast<std::uint8_t>(textLength >> 8),
                           static_cast<std::uint8_t>(textLength >> 16),
                           static_cast<std::uint8_t>(textLength >> 24)};
  const ByteBuffer file = Compressed(RunStream(head, 'A', tokens));
  const std::string name = "expansion-bomb-" + Number(tokens);
  if (head.size() + textLength >= BodySizeLimit) {
    return Refused(name, file, RefusalReason::TooLarge);
  }
  Recipe recipe;
  recipe.AddText(0, "", std::string(static_cast<std::size_t>(textLength), 'A'));
  return recipe.Read(name, file);
}

std::vector<HostileContainer> HostileContainers() {
  std::vector<HostileContainer> cases;
  AddHeaderCases(cases);
  AddTruncations(cases);
  AddSizeFieldCases(cases);
  AddStreamCases(cases);
  AddBombCases(cases);
  AddTagCases(cases);
  AddNameAndTextCases(cases);
  return cases;
}

}  // namespace qorv
