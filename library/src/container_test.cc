/*
 * Checks the container reader from three sides: files that must be refused with a given reason,
 * files that must parse to a given Document, and damaged or random files that may do either but
 * must not change anything when refused. The two case tables are functions that build files with
 * BodyBuilder, WriteContainer and SealPayload, and each table is run both in memory through
 * ParseContainer and from disk through OpenDocument. Parsing rewrites its buffer, so the tests
 * hand it a copy and keep the original bytes. The last part compares CheckBodyOrder and
 * VisitBodyInNameOrder with what ParseContainer stores for the same body.
 */
#include "qorv/container.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "qorv/document_table.h"
#include "qorv/refusal.h"
#include "qorv/writer.h"
#include "qorv_test_support.h"

namespace qorv {
namespace {

using namespace std::string_literals;
using test::Bytes;
using test::Dump;

// A body with every value type, two sections and a repetitive text, so that
// a compressed form holds back-references.
ByteBuffer SampleBody() {
  // Must hold the same five entries as SampleDocument; the tests that parse this body also expect
  // the count 5. The keys of the second section are not in ascending order ("note" before "big"),
  // so the parser has to sort them in.
  BodyBuilder body;
  const std::uint32_t general = body.AddSection("general");
  const std::uint32_t other = body.AddSection("\x82\xA0 other");
  body.AddInt(general, "count", -42);
  body.AddReal(general, "ratio", 0.375);
  body.AddText(general, "title", "abcabcabcabcabcabcabcabcabcabc, then some other words");
  // The s suffix keeps the bytes after the embedded zero; a plain literal taken as a C string
  // would end there.
  body.AddText(other, "note", "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ\0zero"s);
  body.AddInt(other, "big", 0x0102030405060708);
  return body.Build();
}

// The contents that SampleBody has to parse to, put in directly without any container code, so
// that an error shared by writer and reader still shows.
Document SampleDocument() {
  Document document;
  PutInt(document, "general", "count", -42);
  PutReal(document, "general", "ratio", 0.375);
  PutText(document, "general", "title", "abcabcabcabcabcabcabcabcabcabc, then some other words");
  PutText(document, "\x82\xA0 other", "note", "QQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQQ\0zero"s);
  PutInt(document, "\x82\xA0 other", "big", 0x0102030405060708);
  return document;
}

// The default marker 0x41 matters to compressed containers: it is the byte that introduces a
// back-reference, and the tests vary it to make it collide with bytes of the data.
ContainerOptions Options(bool compress, bool scramble, std::string pass = "",
                         std::uint8_t marker = 0x41) {
  ContainerOptions options;
  options.compress = compress;
  options.scramble = scramble;
  options.pass = std::move(pass);
  options.marker = marker;
  return options;
}

// A Document that already holds something, so that "unchanged" means more
// than "still empty".
Document Bystander() {
  Document document;
  PutText(document, "kept", "key", "value");
  return document;
}

// Writes file to a fresh name in dir and opens it.
DocumentHandle OpenBytes(const test::TempDir& dir, const ByteBuffer& file, const char* pass,
                         Refusal& why) {
  // Counts across all calls in the process, so that no two calls share a path, whichever directory
  // they use.
  static int serial = 0;
  const std::string path = dir.File("c" + std::to_string(serial++) + ".qorv");
  EXPECT_TRUE(WriteFileBytes(path, file));
  const DocumentHandle handle = OpenDocument(path.c_str(), pass, why);
  // The file goes away before the handle is used, so a test that reads the Document afterwards
  // sees what was loaded, not the file. On success the caller has to close the handle.
  std::filesystem::remove(path);
  return handle;
}

// A file that must be refused under pass, with the reason that both ParseContainer and
// OpenDocument have to report.
struct RefusalCase {
  std::string name;
  ByteBuffer file;
  std::string pass;
  RefusalReason reason;
};

// Takes the file by value, so the source stays whole and calls can be nested to change several
// bytes. The offset must lie inside the file.
ByteBuffer WithByte(ByteBuffer file, std::size_t offset, std::uint8_t value) {
  file[offset] = value;
  return file;
}

// Puts a header with a fitting check value before the bytes as they are. The options set the flags
// and the pass but do not compress or scramble anything, so a case can carry a broken stream past
// the check value; WriteContainer, in contrast, encodes the body itself.
ByteBuffer Sealed(const ByteBuffer& body, ContainerOptions options = {}) {
  return SealPayload(body, options);
}

// The reasons follow the order of the checks in DecodeContainer: size, magic, check value, then
// decoding, and last the body. A case for a later check must therefore pass all the earlier ones,
// which is why broken bodies go through Sealed.
std::vector<RefusalCase> RefusalCases() {
  const ByteBuffer plain = WriteContainer(SampleBody(), {});
  const ByteBuffer withPass = WriteContainer(SampleBody(), Options(true, true, "pw"));
  // Offsets used below: the magic is bytes 0 to 3, the check value bytes 22 to 29 with the low
  // byte first, and the payload starts at 30. Offset 40 is thus the eleventh payload byte.
  std::vector<RefusalCase> cases = {
      {"empty file", {}, "", RefusalReason::TooShort},
      {"header only", ByteBuffer(plain.begin(), plain.begin() + 30), "", RefusalReason::TooShort},
      {"31 bytes with a correct magic and check value", Sealed(Bytes({0x00})), "",
       RefusalReason::TooShort},
      {"magic in lower case", WithByte(WithByte(WithByte(WithByte(plain, 0, 'q'), 1, 'o'), 2, 'r'),
                                       3, 'v'),
       "", RefusalReason::NotAContainer},
      {"last magic letter in lower case", WithByte(plain, 3, 'v'), "",
       RefusalReason::NotAContainer},
      {"magic with a zero byte", WithByte(plain, 0, 0), "", RefusalReason::NotAContainer},
      {"check value, low half", WithByte(plain, 22, plain[22] ^ 0x01), "",
       RefusalReason::CheckValueMismatch},
      {"check value, high half", WithByte(plain, 29, plain[29] ^ 0x80), "",
       RefusalReason::CheckValueMismatch},
      {"damaged payload", WithByte(plain, 40, plain[40] ^ 0x10), "",
       RefusalReason::CheckValueMismatch},
      {"pass for a file without one", plain, "pw", RefusalReason::CheckValueMismatch},
      {"no pass for a file with one", withPass, "", RefusalReason::CheckValueMismatch},
      {"wrong pass", withPass, "pW", RefusalReason::CheckValueMismatch},
      {"pass that is a prefix of the right one", withPass, "p", RefusalReason::CheckValueMismatch},
      {"body of 2 bytes", Sealed(Bytes({0, 0})), "", RefusalReason::MalformedBody},
      {"body of 3 bytes", Sealed(Bytes({0, 0, 0})), "", RefusalReason::MalformedBody},
      {"compressed body of 3 bytes", Sealed(Bytes({0x05, 0, 0, 0}), Options(true, false)), "",
       RefusalReason::MalformedBody},
      {"name table shorter than its count",
       [] {
         // The count says two names but one follows, so the read of the second length byte already
         // meets the end of the body.
         BodyBuilder body;
         body.AddSection("only");
         body.OverrideSectionCount(2);
         return Sealed(body.Build());
       }(),
       "", RefusalReason::MalformedBody},
      {"name longer than the body", Sealed(Bytes({1, 0, 0, 0, 5, 'a', 'b'})), "",
       RefusalReason::MalformedBody},
      {"huge section count", Sealed(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0})), "",
       RefusalReason::MalformedBody},
      {"text size past the end",
       [] {
         // The text begins at offset 15 (4 for the count, 11 for the record head with its one-byte
         // key) and the body is 20 bytes long. A size of 6 ends at 21, one byte too far.
         BodyBuilder body;
         body.AddRecord(0, "k", 3, 6, "abcde");
         return Sealed(body.Build());
       }(),
       "", RefusalReason::MalformedBody},
      {"text size of 2^32-1",
       [] {
         // Catches a bounds test that adds in 32 bits: offset 15 plus 0xFFFFFFFF wraps to 14,
         // which looks as if it were inside the 20-byte body.
         BodyBuilder body;
         body.AddRecord(0, "k", 3, 0xFFFFFFFF, "abcde");
         return Sealed(body.Build());
       }(),
       "", RefusalReason::MalformedBody},
      {"stream cut inside a back-reference", Sealed(Bytes({0x05, 0x41, 0x05, 0x01}),
                                                    Options(true, false)),
       "", RefusalReason::MalformedBody},
      {"back-reference before the first byte",
       Sealed(Bytes({0x05, 0, 0, 0, 0, 0x05, 0x00, 0x01}), Options(true, false)), "",
       RefusalReason::MalformedBody},
      {"scrambled stream with a back-reference before the first byte",
       [] {
         // The stream is scrambled before it is sealed, because the check value covers the payload
         // as stored. With the right pass the check value fits, so the refusal has to come from
         // expanding the descrambled stream.
         ByteBuffer stream = Bytes({0x05, 0x05, 0x01, 0x04, 0, 0, 0, 0});
         Scramble(stream);
         return Sealed(stream, Options(true, true, "pw"));
       }(),
       "pw", RefusalReason::MalformedBody},
  };

  // The defined tags are 1 to 3; these are the values just outside that range and the largest a
  // byte can hold.
  for (int tag : {0, 4, 255}) {
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s");
    // A good record ahead of the bad one: a parser that stored while it read would already have
    // changed the Document.
    body.AddInt(s, "before", 1);
    // Size 8 and eight bytes of payload agree, so a reader that skipped the unknown record by its
    // size would go on to "after" and accept the file.
    body.AddRecord(s, "odd", static_cast<std::uint8_t>(tag), 8, "\1\2\3\4\5\6\7\x08");
    body.AddInt(s, "after", 2);
    cases.push_back({"type tag " + std::to_string(tag), Sealed(body.Build()), "",
                     RefusalReason::MalformedBody});

    // Nothing follows the size field, so a reader that resumed there or
    // skipped the size would find a whole body.
    BodyBuilder last;
    last.AddInt(last.AddSection("s"), "before", 1);
    last.AddRecord(0, "odd", static_cast<std::uint8_t>(tag), 0, "");
    cases.push_back({"type tag " + std::to_string(tag) + " in the last record",
                     Sealed(last.Build()), "", RefusalReason::MalformedBody});
  }

  // An entry record cut at every length: a record head or value ends early.
  BodyBuilder oneRecord;
  oneRecord.AddInt(oneRecord.AddSection("s"), "key", 7);
  const ByteBuffer whole = oneRecord.Build();
  // The name table takes 6 bytes: the count, one length byte and "s". The record takes 21 (4 + 1 +
  // 3 + 1 + 4 + 8), so the whole body has 27.
  const std::size_t recordStart = 4 + 1 + 1;
  // Starts one byte into the record, since a cut right at recordStart leaves a valid body without
  // records. It stops before the full length, which gives cuts to 1 through 20 bytes.
  for (std::size_t length = recordStart + 1; length < whole.size(); ++length) {
    cases.push_back({"entry record cut to " + std::to_string(length - recordStart) + " bytes",
                     Sealed(ByteBuffer(whole.begin(), whole.begin() + length)), "",
                     RefusalReason::MalformedBody});
  }
  return cases;
}

TEST(ParseContainer, RefusesWithTheReasonAndLeavesTheDocumentAlone) {
  for (const RefusalCase& c : RefusalCases()) {
    // ParseContainer erases the header and decodes in place, so it gets a copy.
    ByteBuffer buffer = c.file;
    Document document = Bystander();
    const std::string before = Dump(document);
    RefusalReason why = RefusalReason::None;
    EXPECT_EQ(ParseContainer(buffer, document, MakePassKey(c.pass.c_str()), why), -1) << c.name;
    EXPECT_EQ(why, c.reason) << c.name;
    EXPECT_EQ(Dump(document), before) << c.name;
  }
}

TEST(OpenDocument, RefusesWithTheReasonAndLeavesTheTableAlone) {
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const RefusalCase& c : RefusalCases()) {
    // A copy of the table taken anew for each case, so a handle left behind is reported under the
    // case that left it.
    const DocumentTable before = GetDocumentTable();
    Refusal why;
    EXPECT_EQ(OpenBytes(dir, c.file, c.pass.c_str(), why), -1) << c.name;
    EXPECT_EQ(why.reason, c.reason) << c.name;
    // The file itself could be read; a system error belongs to files that cannot be opened.
    EXPECT_EQ(why.systemError, 0) << c.name;
    EXPECT_EQ(GetDocumentTable(), before) << c.name;
  }
}

TEST(ParseContainer, A32ByteFilePassesTheSizeTest) {
  // Two payload bytes cannot hold a body, but the refusal comes later.
  ByteBuffer buffer = Sealed(Bytes({0, 0}));
  // Thirty header bytes and two of payload. Together with the 31-byte case among the refusals this
  // pins the limit: 31 is TooShort, 32 goes on to the body.
  ASSERT_EQ(buffer.size(), 32u);
  Document document;
  RefusalReason why = RefusalReason::None;
  EXPECT_EQ(ParseContainer(buffer, document, PassKey{}, why), -1);
  EXPECT_EQ(why, RefusalReason::MalformedBody);
}

// A file that must be accepted. The number of records can exceed the number of entries in
// expected, because a repeated key counts each time it is read.
struct AcceptedCase {
  std::string name;
  ByteBuffer file;
  std::string pass;
  std::int32_t records;
  Document expected;
};

std::vector<AcceptedCase> AcceptedCases() {
  std::vector<AcceptedCase> cases;
  {
    ContainerOptions options = Options(true, true, "pw");
    // Gives the reserved bytes varied values, 0xF0, 0xD5 and so on. DecodeContainer does not look
    // at them, so the result must equal that of an ordinary file.
    for (std::size_t i = 0; i < options.reserved.size(); ++i) {
      options.reserved[i] = static_cast<std::uint8_t>(0xF0 ^ (i * 37));
    }
    cases.push_back({"reserved header bytes set", WriteContainer(SampleBody(), options), "pw", 5,
                     SampleDocument()});
  }
  // The reader compares the flags with 0 and nothing else, so 2 and 255 have to count as set just
  // as 1 does. The payload is still really compressed and scrambled; only the flag bytes differ.
  for (int flag : {2, 255}) {
    ContainerOptions options = Options(true, true, "pw");
    options.compressedFlagValue = static_cast<std::uint8_t>(flag);
    options.scrambledFlagValue = static_cast<std::uint8_t>(257 - flag);  // 255 or 2
    cases.push_back({"flag bytes " + std::to_string(flag) + " and " +
                         std::to_string(options.scrambledFlagValue),
                     WriteContainer(SampleBody(), options), "pw", 5, SampleDocument()});
  }
  cases.push_back({"plain", WriteContainer(SampleBody(), {}), "", 5, SampleDocument()});
  cases.push_back({"body of 4 bytes, no sections", Sealed(Bytes({0, 0, 0, 0})), "", 0, {}});
  cases.push_back({"no sections, compressed", WriteContainer(Bytes({0, 0, 0, 0}), Options(true, false)),
                   "", 0, {}});
  {
    // With an empty table even index 0 is past the end. Indexes 0 and 7 both stand for the empty
    // name, so the two entries land in one section although the index changes between them.
    BodyBuilder body;
    body.AddInt(0, "a", 1);
    body.AddText(7, "b", "x");
    Document expected;
    PutInt(expected, "", "a", 1);
    PutText(expected, "", "b", "x");
    cases.push_back({"no sections, then entries", Sealed(body.Build()), "", 2, expected});
  }
  {
    // The table lists indexes 0 and 1, so 2 is the first one past it and 0xFFFFFFFF the largest
    // possible. The unused name must not turn into a section, since sections are selected by
    // records and not by the table.
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s");
    body.AddSection("unused");
    body.AddInt(s, "k", 1);
    body.AddInt(2, "j", 2);
    body.AddReal(0xFFFFFFFF, "r", -1.0);
    Document expected;
    PutInt(expected, "s", "k", 1);
    PutInt(expected, "", "j", 2);
    PutReal(expected, "", "r", -1.0);
    cases.push_back({"index past the table goes to the empty name", Sealed(body.Build()), "", 3,
                     expected});
  }
  {
    BodyBuilder body;
    const std::uint32_t empty = body.AddSection("");
    body.AddText(empty, "listed", "1");
    body.AddText(9, "unlisted", "2");
    Document expected;
    PutText(expected, "", "listed", "1");
    PutText(expected, "", "unlisted", "2");
    cases.push_back({"empty name and unlisted index share a section", Sealed(body.Build()), "", 2,
                     expected});
  }
  {
    // The second index makes StoreRecords select "x" again; it has to come back to the section
    // that already holds "a" instead of replacing it.
    BodyBuilder body;
    const std::uint32_t first = body.AddSection("x");
    const std::uint32_t second = body.AddSection("x");
    body.AddInt(first, "a", 1);
    body.AddInt(second, "b", 2);
    Document expected;
    PutInt(expected, "x", "a", 1);
    PutInt(expected, "x", "b", 2);
    cases.push_back({"two indexes with the same name merge", Sealed(body.Build()), "", 2, expected});
  }
  {
    // The later record also changes the type, from Int to Text, so the old value must be replaced
    // as a whole. Three records are read but two entries remain.
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s");
    body.AddInt(s, "k", 1);
    body.AddInt(s, "z", 3);
    body.AddText(s, "k", "later");
    Document expected;
    PutText(expected, "s", "k", "later");
    PutInt(expected, "s", "z", 3);
    cases.push_back({"same key twice, the later wins", Sealed(body.Build()), "", 3, expected});
  }
  {
    // A zero-length read must succeed and leave the cursor in place; the record after it shows
    // that nothing was skipped.
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s");
    body.AddText(s, "empty", "");
    body.AddInt(s, "after", 5);
    Document expected;
    PutText(expected, "s", "empty", "");
    PutInt(expected, "s", "after", 5);
    cases.push_back({"text of size 0", Sealed(body.Build()), "", 2, expected});
  }
  {
    // Each number is eight bytes whatever the size field says: 0, 12345 and 0xFFFFFFFF here. The
    // bytes are little-endian, so 01 to 08 read as 0x0807060504030201, and F0 3F at the top end is
    // the double 1.0. The entry "after" is found only if the walk advanced by exactly eight each
    // time.
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s");
    body.AddRecord(s, "i", 1, 0, "\x01\x02\x03\x04\x05\x06\x07\x08");
    body.AddRecord(s, "r", 2, 12345, "\0\0\0\0\0\0\xF0\x3F"s);
    body.AddRecord(s, "n", 1, 0xFFFFFFFF, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
    body.AddInt(s, "after", 9);
    Document expected;
    PutInt(expected, "s", "i", 0x0807060504030201);
    PutReal(expected, "s", "r", 1.0);
    PutInt(expected, "s", "n", -1);
    PutInt(expected, "s", "after", 9);
    cases.push_back({"number records ignore their size field", Sealed(body.Build()), "", 4,
                     expected});
  }
  {
    BodyBuilder body;
    const std::uint32_t s = body.AddSection("s\0x"s);
    body.AddText(s, "k\0y"s, "t\0z\0"s);
    body.AddText(s, "\0"s, "\0"s);
    Document expected;
    PutText(expected, "s\0x"s, "k\0y"s, "t\0z\0"s);
    PutText(expected, "s\0x"s, "\0"s, "\0"s);
    // Marker 0x00 makes the zero bytes of the data equal to the marker, so the compressed form
    // must keep the two apart as well.
    cases.push_back({"zero bytes stay whole", WriteContainer(body.Build(), Options(true, false, "",
                                                                                   0x00)),
                     "", 2, expected});
  }
  {
    // 255 is the longest name or key that a one-byte length can state.
    const std::string longName(255, '\xE0');
    // Longer than 65535, so a size kept in 16 bits would come out as 4464.
    const std::string longText(70000, 't');
    BodyBuilder body;
    const std::uint32_t s = body.AddSection(longName);
    body.AddText(s, longName, longText);
    Document expected;
    PutText(expected, longName, longName, longText);
    cases.push_back({"255-byte names, 70000-byte text", WriteContainer(body.Build(),
                                                                       Options(true, true, "x")),
                     "x", 1, expected});
  }
  return cases;
}

TEST(ParseContainer, AcceptsWhatTheFormatAllows) {
  for (const AcceptedCase& c : AcceptedCases()) {
    ByteBuffer buffer = c.file;
    Document document;
    // Starts with a reason that is wrong for success, so the check below shows that the parser
    // resets it.
    RefusalReason why = RefusalReason::TooShort;
    EXPECT_EQ(ParseContainer(buffer, document, MakePassKey(c.pass.c_str()), why), c.records)
        << c.name;
    EXPECT_EQ(why, RefusalReason::None) << c.name;
    EXPECT_EQ(Dump(document), Dump(c.expected)) << c.name;
  }
}

// Decoding, then parsing the body that is kept, is ParseContainer in two
// steps; the check value without a pass comes out on a mismatch too.
TEST(ParseContainerBody, DecodedThenParsedIsParseContainer) {
  for (const AcceptedCase& c : AcceptedCases()) {
    // Taken over the stored payload, still compressed and scrambled and without the pass, which is
    // the value DecodeContainer hands back as computed.
    const CheckValue payloadValue = ComputeCheckValue(std::span(c.file).subspan(HeaderSize));
    ByteBuffer body = c.file;
    RefusalReason why = RefusalReason::TooShort;
    CheckValue computed = 0;
    ASSERT_TRUE(DecodeContainer(body, MakePassKey(c.pass.c_str()), why, computed)) << c.name;
    EXPECT_EQ(computed, payloadValue) << c.name;
    // DecodeContainer has turned the buffer into the bare body; this copy shows below that parsing
    // only reads it.
    const ByteBuffer decoded = body;
    Document document;
    EXPECT_EQ(ParseContainerBody(body, document, why), c.records) << c.name;
    EXPECT_EQ(why, RefusalReason::None) << c.name;
    EXPECT_EQ(Dump(document), Dump(c.expected)) << c.name;
    EXPECT_EQ(body, decoded) << c.name << ": the body is left as it is";

    ByteBuffer wrong = c.file;
    // Cleared so that the result of the successful call above cannot satisfy the check below.
    computed = 0;
    EXPECT_FALSE(DecodeContainer(wrong, MakePassKey((c.pass + "?").c_str()), why, computed))
        << c.name;
    EXPECT_EQ(why, RefusalReason::CheckValueMismatch) << c.name;
    // The value is computed before the pass is applied, so it is right even though the pass is
    // wrong.
    EXPECT_EQ(computed, payloadValue) << c.name;
  }
  BodyBuilder cut;
  cut.AddInt(cut.AddSection("s"), "k", 1);
  ByteBuffer body = cut.Build();
  // Drops the last of the eight value bytes, so the record head is whole but its value is cut off.
  body.pop_back();
  Document document;
  PutInt(document, "kept", "k", 2);
  RefusalReason why = RefusalReason::None;
  EXPECT_EQ(ParseContainerBody(body, document, why), -1);
  EXPECT_EQ(why, RefusalReason::MalformedBody);
  // Section "s" was not added: the body is walked to its end before anything is stored.
  EXPECT_EQ(document.sections.size(), 1u);
}

TEST(OpenDocument, OpensWhatTheFormatAllows) {
  const test::TableGuard guard;
  const test::TempDir dir;
  for (const AcceptedCase& c : AcceptedCases()) {
    const std::string path = dir.File("accepted.qorv");
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    // Both fields start out nonzero, so a successful open has to clear them.
    Refusal why{RefusalReason::TooShort, 5};
    const DocumentHandle handle = OpenDocument(path.c_str(), c.pass.c_str(), why);
    ASSERT_GE(handle, 1) << c.name;
    EXPECT_EQ(why.reason, RefusalReason::None) << c.name;
    EXPECT_EQ(why.systemError, 0) << c.name;
    const Document* document = FindDocument(handle);
    ASSERT_NE(document, nullptr) << c.name;
    EXPECT_EQ(Dump(*document), Dump(c.expected)) << c.name;
    EXPECT_EQ(document->path, path) << c.name;
    // The pass key stays with the open Document and must be the one made from the given pass.
    EXPECT_EQ(document->passKey, MakePassKey(c.pass.c_str())) << c.name;
    CloseDocument(handle);
  }
}

TEST(OpenDocument, TakesANullPassAsNoPass) {
  const test::TableGuard guard;
  const test::TempDir dir;
  Refusal why;
  const DocumentHandle handle = OpenBytes(dir, WriteContainer(SampleBody(), {}), nullptr, why);
  ASSERT_GE(handle, 1) << DescribeRefusal(why);
  EXPECT_EQ(FindDocument(handle)->passKey[0], 0);
  CloseDocument(handle);
}

TEST(ParseContainer, DescramblingDoesNotDependOnThePass) {
  // Scrambled under one pass, then sealed again under another: the second
  // pass opens it to the same contents.
  const ByteBuffer file = WriteContainer(SampleBody(), Options(true, true, "first"));
  // The payload is still scrambled as it was written under "first"; SealPayload below gives it a
  // new header without touching it.
  const ByteBuffer payload(file.begin() + HeaderSize, file.end());
  const ByteBuffer resealed = SealPayload(payload, Options(true, true, "second"));

  ByteBuffer buffer = resealed;
  Document document;
  EXPECT_EQ(ParseContainer(buffer, document, MakePassKey("second")), 5);
  EXPECT_EQ(Dump(document), Dump(SampleDocument()));

  // The first parse rewrote the buffer, so it is filled again.
  buffer = resealed;
  Document refused;
  // The pass counts only for the check value, so the one the payload was first written with no
  // longer opens the file.
  EXPECT_EQ(ParseContainer(buffer, refused, MakePassKey("first")), -1);
}

TEST(ParseContainer, RewritesTheBufferToTheBody) {
  const ByteBuffer body = SampleBody();
  ByteBuffer buffer = WriteContainer(body, Options(true, true, "pw"));
  Document document;
  ASSERT_EQ(ParseContainer(buffer, document, MakePassKey("pw")), 5);
  // The header is gone and the payload is descrambled and expanded in the caller's own buffer, so
  // what remains is the body itself, byte for byte.
  EXPECT_EQ(buffer, body);
}

// The container is cut or damaged in every way below; each result must be
// a refusal that leaves the Document and the table alone, or a count. The
// sanitizer build turns any stray read into a failure.
class DamagedContainers : public ::testing::Test {
 protected:
  // Keeps the options beside the file, because a damaged payload has to be sealed again with the
  // same flags and pass.
  struct Source {
    std::string name;
    ContainerOptions options;
    ByteBuffer file;
  };

  static std::vector<Source> Sources() {
    // The four combinations of the two flags, so that damage reaches the body parser directly as
    // well as through descrambling and expanding.
    std::vector<Source> sources;
    for (const auto& [name, options] :
         std::vector<std::pair<std::string, ContainerOptions>>{
             {"plain", Options(false, false)},
             {"compressed", Options(true, false, "", 0x00)},
             {"scrambled", Options(false, true, "pass")},
             {"scrambled and compressed", Options(true, true, "a longer pass", 0x51)}}) {
      // The markers are chosen to occur in the data: 0x00 fills the high bytes of the size fields,
      // and 0x51 is the letter Q that the sample's "note" text repeats.
      sources.push_back({name, options, WriteContainer(SampleBody(), options)});
    }
    return sources;
  }

  // Parses file both in memory and through a file, and checks that both
  // agree and that a refusal changed nothing.
  void Survives(const ByteBuffer& file, const std::string& pass, const std::string& label) {
    // An ASSERT in this helper ends the helper alone, so the loops that call it must test
    // HasFatalFailure to stop at the first failure.
    ByteBuffer buffer = file;
    Document document = Bystander();
    const std::string before = Dump(document);
    const std::int32_t records = ParseContainer(buffer, document, MakePassKey(pass.c_str()));
    ASSERT_GE(records, -1) << label;
    if (records == -1) {
      ASSERT_EQ(Dump(document), before) << label;
    }

    const DocumentTable tableBefore = GetDocumentTable();
    Refusal why;
    const DocumentHandle handle = OpenBytes(dir_, file, pass.c_str(), why);
    if (records == -1) {
      ASSERT_EQ(handle, -1) << label;
      ASSERT_NE(why.reason, RefusalReason::None) << label;
      ASSERT_EQ(GetDocumentTable(), tableBefore) << label;
    } else {
      ASSERT_GE(handle, 1) << label << ": " << DescribeRefusal(why);
      // Parsed again into an empty Document, since the one above also holds the entry from
      // Bystander and the buffer has been rewritten.
      Document parsed;
      buffer = file;
      ParseContainer(buffer, parsed, MakePassKey(pass.c_str()));
      ASSERT_EQ(Dump(*FindDocument(handle)), Dump(parsed)) << label;
      CloseDocument(handle);
    }
  }

  // The same payload bytes under a header whose check value fits them, so
  // that the damage reaches the decoder and the body parser.
  static ByteBuffer Resealed(const ByteBuffer& file, const ContainerOptions& options) {
    // The file must have at least HeaderSize bytes, or subspan would start past its end; both
    // callers test this first.
    return SealPayload(std::span(file).subspan(HeaderSize), options);
  }

  const test::TableGuard guard_;
  const test::TempDir dir_;
};

TEST_F(DamagedContainers, CutAtEveryLength) {
  for (const Source& source : Sources()) {
    for (std::size_t length = 0; length < source.file.size(); ++length) {
      const ByteBuffer cut(source.file.begin(), source.file.begin() + length);
      const std::string label = source.name + " cut to " + std::to_string(length);
      Survives(cut, source.options.pass, label);
      // A cut alone usually stops at the size or check value test. Sealing the rest again carries
      // it further; a cut at exactly HeaderSize leaves an empty payload, which is still too short.
      if (length >= HeaderSize) Survives(Resealed(cut, source.options), source.options.pass,
                                         label + ", resealed");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DamagedContainers, EverySingleBitFlipped) {
  for (const Source& source : Sources()) {
    for (std::size_t bit = 0; bit < source.file.size() * 8; ++bit) {
      ByteBuffer flipped = source.file;
      // Bit 13, for example, is bit 5 of byte 1. Some flips, such as those in the reserved bytes,
      // leave a readable file, which is why Survives accepts a count too.
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      const std::string label = source.name + " bit " + std::to_string(bit);
      Survives(flipped, source.options.pass, label);
      // Only payload damage is sealed again: a new header would undo a flip in the old one.
      if (bit / 8 >= HeaderSize) Survives(Resealed(flipped, source.options), source.options.pass,
                                          label + ", resealed");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_F(DamagedContainers, RandomPayloads) {
  // The fixed seed gives the same payloads on each run, so a round number in a failure message can
  // be reproduced.
  std::mt19937 rng(1234);
  for (int round = 0; round < 3000; ++round) {
    const bool compress = rng() % 2 == 0;
    const bool scramble = rng() % 2 == 0;
    const ContainerOptions options =
        Options(compress, scramble, "", static_cast<std::uint8_t>(rng()));
    // From 0 to 119 bytes, which includes payloads too short to be a container.
    ByteBuffer payload(rng() % 120);
    for (auto& b : payload) {
      // Mostly small values and the marker, which make plausible counts,
      // lengths and tokens.
      const unsigned pick = rng() % 4;
      // About a quarter of the bytes are arbitrary, a quarter are the marker, and half lie between
      // 0 and 4, which covers the type tags 1 to 3.
      b = static_cast<std::uint8_t>(pick == 0 ? rng() : pick == 1 ? options.marker : rng() % 5);
    }
    // A compressed stream begins with its marker; without this the marker bytes strewn above would
    // be plain data to the decoder.
    if (options.compress && !payload.empty()) payload[0] = options.marker;
    // Scrambling comes last because decoding undoes it first; the marker set above is then back in
    // place when the stream is expanded.
    if (options.scramble) Scramble(payload);
    Survives(SealPayload(payload, options), "", "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST(OpenDocument, KeepsAPathLongerThan256Characters) {
  const test::TableGuard guard;
  const test::TempDir dir;
  std::filesystem::path deep = dir.path();
  // Six directories of 60 characters make 360 in all, while each single name stays short enough
  // for common file systems.
  for (int level = 0; level < 6; ++level) deep /= std::string(60, static_cast<char>('a' + level));
  std::filesystem::create_directories(deep);
  const std::string path = (deep / "long.qorv").string();
  ASSERT_GT(path.size(), 256u);
  ASSERT_TRUE(WriteFileBytes(path, WriteContainer(SampleBody(), {})));

  Refusal why;
  const DocumentHandle handle = OpenDocument(path.c_str(), "", why);
  ASSERT_GE(handle, 1) << DescribeRefusal(why);
  EXPECT_EQ(FindDocument(handle)->path, path);
  CloseDocument(handle);
}

TEST(OpenDocument, RefusesWhatCannotBeOpened) {
  const test::TableGuard guard;
  const test::TempDir dir;
  const DocumentTable before = GetDocumentTable();

  Refusal why;
  EXPECT_EQ(OpenDocument(dir.path().c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::CannotOpen);
  // For a directory it is enough that some system error is reported; the missing file below pins
  // the exact code.
  EXPECT_NE(why.systemError, 0);

  const std::string missing = dir.File("missing.qorv");
  EXPECT_EQ(OpenDocument(missing.c_str(), "", why), -1);
  EXPECT_EQ(why.reason, RefusalReason::CannotOpen);
  EXPECT_EQ(why.systemError, ENOENT);
  // The words in parentheses are the C library's message for ENOENT, so this comparison depends on
  // the platform's wording.
  EXPECT_EQ(DescribeRefusal(why), "cannot open (No such file or directory)");

  EXPECT_EQ(GetDocumentTable(), before);
}

TEST(ReadContainerHeader, ReadsEveryField) {
  ContainerHeader header;
  header.magic = {'Q', 'O', 'R', 'V'};
  // Neither 0 nor 1, to show that the flag byte is handed on as it is and not reduced to true or
  // false.
  header.compressedFlag = 7;
  header.scrambledFlag = 0;
  // Distinct values, so that reserved bytes read from a shifted offset or in another order would
  // not compare equal.
  for (std::size_t i = 0; i < header.reserved.size(); ++i) {
    header.reserved[i] = static_cast<std::uint8_t>(i + 1);
  }
  header.checkValue = 0x8877665544332211ULL;
  const ByteBuffer bytes = EncodeHeader(header);
  ASSERT_EQ(bytes.size(), HeaderSize);
  EXPECT_EQ(bytes[22], 0x11);  // little-endian, low half first
  EXPECT_EQ(bytes[29], 0x88);
  const ContainerHeader read = ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(
      bytes.data(), HeaderSize));
  EXPECT_EQ(read.magic, header.magic);
  EXPECT_EQ(read.compressedFlag, 7);
  EXPECT_EQ(read.scrambledFlag, 0);
  EXPECT_EQ(read.reserved, header.reserved);
  EXPECT_EQ(read.checkValue, header.checkValue);
  EXPECT_TRUE(HasContainerMagic(read));
}

}  // namespace
}  // namespace qorv

namespace qorv {
namespace {

// What a Document holds, entry by entry in its order, as views.
std::vector<std::tuple<std::string, std::string, ValueType, std::string>> EntriesOf(
    const Document& document) {
  // The strings are copies, so the list stays valid after the Document is gone and can be compared
  // with the visited entries directly.
  std::vector<std::tuple<std::string, std::string, ValueType, std::string>> entries;
  for (const auto& [section, keys] : document.sections) {
    for (const auto& [key, value] : keys) {
      entries.emplace_back(std::string(section), std::string(key), value.type,
                           std::string(value.payload));
    }
  }
  return entries;
}

// The body walk agrees with ParseContainer: a body in name order is visited
// as exactly the Document's entries in the Document's order; another order
// still parses; a malformed body is refused by both.
void ExpectWalkAgreesWithParse(const ByteBuffer& body, BodyOrder expected) {
  EXPECT_EQ(CheckBodyOrder(body), expected);
  // The container has no pass, so a refusal below can be put down to the body.
  ByteBuffer container = WriteContainer(body, {});
  Document document;
  RefusalReason why = RefusalReason::None;
  const std::int32_t records = ParseContainer(container, document, PassKey{}, why);
  if (expected == BodyOrder::Malformed) {
    EXPECT_EQ(records, -1);
    EXPECT_EQ(why, RefusalReason::MalformedBody);
    return;
  }
  ASSERT_GE(records, 0);
  // In any other order the Document rearranges or replaces entries, so its list need not match the
  // records one by one.
  if (expected != BodyOrder::NameOrder) return;
  std::vector<std::tuple<std::string, std::string, ValueType, std::string>> visited;
  // The visitor is handed the same view object for each record with its fields changed, so the
  // contents are copied out here.
  VisitBodyInNameOrder(body, [&](const EntryRecordView& entry) {
    visited.emplace_back(std::string(entry.section), std::string(entry.key), entry.type,
                         std::string(entry.payload));
  });
  EXPECT_EQ(visited, EntriesOf(document));
}

TEST(BodyOrder, TellsTheBodiesThatADocumentWouldListAsTheyAre) {
  struct Case {
    const char* name;
    std::function<void(BodyBuilder&)> build;
    BodyOrder expected;
  };
  // NameOrder requires each record to come strictly after the one before, by section name and then
  // by key.
  const Case cases[] = {
      {"empty", [](BodyBuilder&) {}, BodyOrder::NameOrder},
      {"sorted", [](BodyBuilder& b) {
         const auto a = b.AddSection("a");
         const auto c = b.AddSection("c");
         b.AddInt(a, "k", 1);
         b.AddText(a, "l", "x");
         b.AddReal(c, "", 0.5);
       }, BodyOrder::NameOrder},
      {"a prefix sorts first", [](BodyBuilder& b) {
         // The last key holds only if bytes compare as unsigned: as a signed char, \xff would be
         // -1 and sort before \x01.
         const auto s = b.AddSection("s");
         b.AddInt(s, "key", 1);
         b.AddInt(s, "key\x01", 2);
         b.AddInt(s, "key\xff", 3);
       }, BodyOrder::NameOrder},
      {"two indexes of one name, in a row", [](BodyBuilder& b) {
         // The index changes but the name does not, so the keys decide, and "b" follows "a".
         const auto first = b.AddSection("s");
         const auto second = b.AddSection("s");
         b.AddInt(first, "a", 1);
         b.AddInt(second, "b", 2);
       }, BodyOrder::NameOrder},
      {"an unlisted index is the empty name, first", [](BodyBuilder& b) {
         // Index 9 is not in the table and stands for the empty name, which sorts before "s"; the
         // same key in both sections is no conflict.
         const auto s = b.AddSection("s");
         b.AddInt(9, "k", 1);
         b.AddInt(s, "k", 2);
       }, BodyOrder::NameOrder},
      {"keys out of order", [](BodyBuilder& b) {
         const auto s = b.AddSection("s");
         b.AddInt(s, "b", 1);
         b.AddInt(s, "a", 2);
       }, BodyOrder::OtherOrder},
      {"a key twice", [](BodyBuilder& b) {
         // An equal key is not strictly later. The Document would keep one entry where the body
         // has two records, so the body cannot be listed as it is.
         const auto s = b.AddSection("s");
         b.AddInt(s, "k", 1);
         b.AddInt(s, "k", 2);
       }, BodyOrder::OtherOrder},
      {"sections out of order", [](BodyBuilder& b) {
         const auto a = b.AddSection("a");
         const auto c = b.AddSection("c");
         b.AddInt(c, "k", 1);
         b.AddInt(a, "k", 2);
       }, BodyOrder::OtherOrder},
      {"a section that comes back", [](BodyBuilder& b) {
         // The third record goes back from "c" to "a", which breaks the order even though its key
         // is after the earlier one in "a".
         const auto a = b.AddSection("a");
         const auto c = b.AddSection("c");
         b.AddInt(a, "k", 1);
         b.AddInt(c, "k", 2);
         b.AddInt(a, "l", 3);
       }, BodyOrder::OtherOrder},
      {"out of order, then an unknown tag", [](BodyBuilder& b) {
         // The order is lost at the second record, but the walk still has to reach the third: its
         // tag 9 makes the whole body Malformed, as it does for the parser.
         const auto s = b.AddSection("s");
         b.AddInt(s, "b", 1);
         b.AddInt(s, "a", 2);
         b.AddRecord(s, "c", 9, 0, "");
       }, BodyOrder::Malformed},
      {"a text longer than the body", [](BodyBuilder& b) {
         b.AddRecord(b.AddSection("s"), "k", 3, 100, "short");
       }, BodyOrder::Malformed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BodyBuilder builder;
    c.build(builder);
    ExpectWalkAgreesWithParse(builder.Build(), c.expected);
  }
  // A name table cut off.
  BodyBuilder cut;
  // Announces three names and lists none.
  cut.OverrideSectionCount(3);
  ExpectWalkAgreesWithParse(cut.Build(), BodyOrder::Malformed);
}

// Random records over few names: whatever the order says, the walk and the
// parse agree.
TEST(BodyOrder, AgreesWithTheParseOnRandomBodies) {
  std::mt19937 rng(5);
  // Few names, so that repeated sections and keys come up often; the empty one and \xff are the
  // ends of the order.
  const char* const names[] = {"", "a", "ab", "b", "\xff"};
  for (int trial = 0; trial < 400; ++trial) {
    BodyBuilder builder;
    const std::size_t sections = rng() % 4;
    for (std::size_t i = 0; i < sections; ++i) builder.AddSection(names[rng() % 5]);
    std::string lastKey;
    std::uint32_t section = 0;
    for (std::size_t records = rng() % 12; records > 0; --records) {
      // The range includes the index just past the table, which stands for the empty name. Two
      // times out of three the section stays, which gives runs of records.
      if (rng() % 3 == 0) section = static_cast<std::uint32_t>(rng() % (sections + 1));
      // Mostly ascending keys, so that both outcomes come up.
      lastKey = rng() % 4 == 0 ? std::string(names[rng() % 5]) : lastKey + "k";
      // A key grows by one byte per record at most, and there are at most 11 records, so it stays
      // far below the 255-byte limit.
      builder.AddInt(section, lastKey, static_cast<std::int64_t>(rng()));
    }
    const ByteBuffer body = builder.Build();
    SCOPED_TRACE("trial " + std::to_string(trial));
    const BodyOrder order = CheckBodyOrder(body);
    // The builder writes whole records with a defined tag, so the walk has no reason to refuse.
    // The order found here is then passed on as the expected one; the real test is the comparison
    // with the parsed Document.
    ASSERT_NE(order, BodyOrder::Malformed);
    ExpectWalkAgreesWithParse(body, order);
  }
}

}  // namespace
}  // namespace qorv
