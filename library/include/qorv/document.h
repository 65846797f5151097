// In-memory model of one opened container: named sections, each holding keys
// with typed values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>

#include "qorv/codec.h"

namespace qorv {

// The numbers are also the type tags of entry records in a container.
enum class ValueType : std::int32_t { None = 0, Int = 1, Real = 2, Text = 3 };

// One typed value. The payload is owned by this Value alone:
//   Int and Real: the eight bytes as stored in the file (little-endian);
//   Text: the text's bytes, zero bytes included, with no terminator;
//   None: empty.
// Its allocator is the one of the map it lives in: inside a Document, that
// Document's arena (a map copies and moves Values into its own allocator).
struct Value {
  using allocator_type = std::pmr::polymorphic_allocator<char>;

  Value() = default;
  Value(std::string_view bytes, ValueType type_, const allocator_type& allocator = {})
      : payload(bytes, allocator), type(type_) {}
  explicit Value(const allocator_type& allocator) : payload(allocator) {}
  Value(const Value& other, const allocator_type& allocator)
      : payload(other.payload, allocator), type(other.type) {}
  Value(Value&& other, const allocator_type& allocator)
      : payload(std::move(other.payload), allocator), type(other.type) {}
  Value(const Value&) = default;
  Value(Value&&) = default;
  Value& operator=(const Value&) = default;
  Value& operator=(Value&&) = default;

  std::pmr::string payload;
  ValueType type = ValueType::None;
};

// Readers of a Value's payload. IntOf and RealOf give 0 for a Value of any
// other type; TextOf gives the payload's bytes whatever the type.
std::int64_t IntOf(const Value& value);
double RealOf(const Value& value);
// A Real's eight payload bytes as one 64-bit pattern, 0 for any other type.
// Unlike RealOf, no floating-point register ever holds it: an x87 unit (i386
// and i686 builds) would turn a signalling NaN into a quiet one.
std::uint64_t RealBitsOf(const Value& value);
std::string_view TextOf(const Value& value);

// Name order of keys and section names: byte by byte as unsigned values, a
// string before every longer string that it begins. No case folding, no
// locale, zero bytes compare like any other byte.
struct NameOrder {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept;
};

// Names and payloads are allocated from the arena of the Document that holds
// the maps; a map made outside a Document uses the default resource.
using EntryMap = std::pmr::map<std::pmr::string, Value, NameOrder>;
using SectionMap = std::pmr::map<std::pmr::string, EntryMap, NameOrder>;

// A Document owns one arena that its maps, names and payloads are allocated
// from: an open fills memory chunk after chunk, and ClearDocument or the
// Document's end gives the chunks back at once, without visiting the nodes.
// Released chunks of 1 MiB are kept, up to 256 MiB in all, for the arenas of
// the Documents that come next, so that opening one large file after another
// does not map fresh memory each time.
//
// What an erase costs: erasing an entry or a section, or replacing a value,
// destroys the nodes but returns nothing to the arena (a payload above
// 256 KiB excepted, which has an allocation of its own and is freed); their
// memory stays held until ClearDocument, CompactDocument or the Document's
// end. A process that keeps one Document and edits it for long calls
// CompactDocument, which keeps the arena within twice what the model uses.
//
// Copies have an arena of their own and share nothing. A move takes the
// source's arena with its maps; the source is left empty with a fresh arena
// and stays usable. Swapping the `sections` of two Documents (their
// allocators differ) is not allowed; move the Documents instead.
class DocumentArena;  // library/src/document_arena.h

struct Document {
  Document();
  Document(const Document& other);
  Document(Document&& other);
  Document& operator=(const Document& other);
  Document& operator=(Document&& other);
  ~Document();

  // The resource that sections allocates from. Declared first, so that the
  // maps are destroyed before it.
  std::unique_ptr<DocumentArena> arena;
  SectionMap sections;
  // Path the Document was read from; empty until the open succeeds.
  std::string path;
  // Key folded into the check value when the file was opened.
  PassKey passKey{};
};

// Bytes the Document's arena has handed out (live or released by an erase)
// and of these the bytes that erases and replacements have given back.
struct ArenaUse {
  std::size_t handedOut = 0;
  std::size_t givenBack = 0;
};
ArenaUse GetArenaUse(const Document& document);

// Moves the model into a fresh arena when erased and replaced nodes hold more
// than half of the arena's memory (and at least 64 KiB), releasing the old
// one. Invalidates every reference and iterator into sections then; returns
// whether it did. Time and extra memory are linear in the model.
bool CompactDocument(Document& document);

// Releases the payload and leaves the Value None.
void FreeValue(Value& value);

// Empties path and key, removes every section with its values and releases
// the arena's memory at once.
void ClearDocument(Document& document);

// Store a value under section and key, creating either when missing. A value
// of any type replaces the one there; the entry keeps its place in key order.
void PutInt(Document& document, std::string_view section, std::string_view key,
            std::int64_t value);
void PutReal(Document& document, std::string_view section, std::string_view key,
             double value);
// PutReal of a real given as its 64-bit pattern, stored bit for bit.
void PutRealBits(Document& document, std::string_view section, std::string_view key,
                 std::uint64_t bits);
void PutText(Document& document, std::string_view section, std::string_view key,
             std::string_view text);

// Sets text to exactly length bytes from bytes, zero bytes included.
void BytesToText(std::string& text, std::size_t length, const std::uint8_t* bytes);

}  // namespace qorv
