// The extension module qorv._qorv: containers as mappings of sections, each
// a mapping of keys to int, float and str (or bytes), on the library, the
// writer and the text formats. The package around it (python/qorv/) names
// the public interface; the stubs (__init__.pyi) state its contract.
//
// Threads: the GIL is released while bytes are read, parsed, encoded,
// converted to or from text and written. A Container's Document is then
// read under its shared lock; a change takes the lock exclusively, and is
// made with the GIL held, so that the lock is never waited for while holding
// something the lock's holder needs. A body is read without the GIL only
// through a reference of its own, and a body so held (or shared with a
// copy) is never changed where it lies: a save then splices into a new one.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qorv/codec.h"
#include "qorv/container.h"
#include "qorv/document.h"
#include "qorv/editing/container_session.h"
#include "qorv/editing/document_edits.h"
#include "qorv/editing/section_splice.h"
#include "qorv/file_bytes.h"
#include "qorv/files/edit_lock.h"
#include "qorv/files/native_files.h"
#include "qorv/files/replace_in_place.h"
#include "qorv/files/whole_file_output.h"
#include "qorv/refusal.h"
#include "qorv/text/code_page.h"
#include "qorv/text/container_facts.h"
#include "qorv/text/container_settings.h"
#include "qorv/text/container_writing.h"
#include "qorv/text/ini_document.h"
#include "qorv/text/json_document.h"
#include "qorv/text/pass_forms.h"
#include "qorv/writer.h"

namespace py = pybind11;

namespace qorv::python {
namespace {

using text::ContainerSettings;

// The exception classes, made once when the module is imported.
struct ErrorClasses {
  py::object error, refused, cannotOpen, tooShort, notAContainer, checkValueMismatch,
      passNotNeeded, malformedBody, tooLarge, sourceError, notWritable, writeError;
  // CannotOpen and WriteError for an errno that Python's OSError has a
  // subclass for (FileNotFoundError, PermissionError, ...): a class of both,
  // so that `except FileNotFoundError` catches a missing file.
  std::map<std::pair<PyObject*, int>, py::object> bySystemError;
};
ErrorClasses* errors = nullptr;

// A path as Python names it: the file system's encoding, with
// surrogateescape for bytes that do not decode, as os.fsdecode gives it.
py::str FsName(const std::string& path) {
  PyObject* name = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!name) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(name);
}

// A message in UTF-8; a byte that is not (never expected) shows as U+FFFD
// rather than raising while an error is being raised.
py::str Utf8Text(const std::string& text) {
  PyObject* out = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  if (!out) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(out);
}

[[noreturn]] void Raise(const py::object& type, const py::str& message,
                        const std::string& reason, const py::dict& extra = {}) {
  py::object error = type(message);
  error.attr("reason") = Utf8Text(reason);
  for (const auto& [name, value] : extra) py::setattr(error, name, value);
  PyErr_SetObject(type.ptr(), error.ptr());
  throw py::error_already_set();
}

// The class to raise for base (CannotOpen, WriteError) and a system error:
// also the subclass of OSError that Python itself raises for it.
const py::object& SystemErrorClass(const py::object& base, int error) {
  PyObject* builtin = nullptr;
  switch (error) {
    case ENOENT: builtin = PyExc_FileNotFoundError; break;
    case EEXIST: builtin = PyExc_FileExistsError; break;
    case EACCES:
    case EPERM: builtin = PyExc_PermissionError; break;
    case EISDIR: builtin = PyExc_IsADirectoryError; break;
    case ENOTDIR: builtin = PyExc_NotADirectoryError; break;
    default: return base;
  }
  py::object& made = errors->bySystemError[{base.ptr(), error}];
  if (!made) {
    const std::string name = "qorv." + base.attr("__name__").cast<std::string>();
    py::tuple bases = py::make_tuple(base, py::handle(builtin));
    PyObject* type = PyErr_NewException(name.c_str(), bases.ptr(), nullptr);
    if (!type) throw py::error_already_set();
    made = py::reinterpret_steal<py::object>(type);
  }
  return made;
}

// What OSError holds of a system error, for the classes that are OSErrors.
// A refusal without one (a directory where a file is written) has errno 0
// and no strerror.
void AddSystemError(py::dict& extra, int error, const py::str& filename) {
  extra["errno"] = error;
  extra["strerror"] = error != 0 ? py::object(Utf8Text(std::strerror(error))) : py::none();
  extra["filename"] = filename;
}

// Why the library refused, as qorv words it, raised as the matching class.
[[noreturn]] void RaiseRefusal(const Refusal& why, const std::string& name,
                               const std::string& detail = {}) {
  const ErrorClasses& e = *errors;
  const py::object* type = &e.refused;
  switch (why.reason) {
    case RefusalReason::CannotOpen: type = &e.cannotOpen; break;
    case RefusalReason::TooShort: type = &e.tooShort; break;
    case RefusalReason::NotAContainer: type = &e.notAContainer; break;
    case RefusalReason::CheckValueMismatch: type = &e.checkValueMismatch; break;
    case RefusalReason::MalformedBody: type = &e.malformedBody; break;
    case RefusalReason::TooLarge: type = &e.tooLarge; break;
    default: break;
  }
  std::string reason = detail.empty() ? DescribeRefusal(why) : DescribeRefusal(why) + "; " + detail;
  py::dict extra;
  const py::str path = FsName(name);
  extra["path"] = path;
  if (why.reason == RefusalReason::CannotOpen) {
    type = &SystemErrorClass(e.cannotOpen, why.systemError);
    AddSystemError(extra, why.systemError, path);
  } else {
    extra["errno"] = why.systemError;
  }
  Raise(*type, py::str("{}: {}").format(path, Utf8Text(reason)), reason, extra);
}

// A key or section name that is not there: KeyError with the name itself,
// as a dict raises it.
[[noreturn]] void RaiseKeyError(const py::handle& key) {
  PyErr_SetObject(PyExc_KeyError, key.ptr());
  throw py::error_already_set();
}

// --- names and texts --------------------------------------------------------

// Code page 932 bytes as str: characters that convert and convert back as
// themselves; every other byte at or above 0x80 as the lone surrogate
// U+DC80..U+DCFF (Python's surrogateescape), so the bytes always come back.
py::str DecodeName(std::string_view bytes) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return py::reinterpret_steal<py::str>(
      PyUnicode_FromStringAndSize(bytes.data(), static_cast<Py_ssize_t>(bytes.size())));
  std::u32string points;
  points.reserve(bytes.size());
  text::Cp932Characters characters(bytes);
  text::Cp932Character character;
  while (characters.Next(character)) {
    if (character.utf8 && text::ConvertsBack(character)) {
      const std::string& u = *character.utf8;
      const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(u[i])); };
      if (u.size() == 1) points += b(0);
      else if (u.size() == 2) points += (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
      else if (u.size() == 3) points += (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
      else points += (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
      continue;
    }
    for (char c : character.bytes) {
      const auto byte = static_cast<unsigned char>(c);
      points += byte < 0x80 ? char32_t{byte} : char32_t{0xDC00u + byte};
    }
  }
  PyObject* text = PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, points.data(),
                                             static_cast<Py_ssize_t>(points.size()));
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

void AppendUtf8(std::string& out, Py_UCS4 point) {
  if (point < 0x80) {
    out += static_cast<char>(point);
  } else if (point < 0x800) {
    out += static_cast<char>(0xC0 | point >> 6);
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    out += static_cast<char>(0xE0 | point >> 12);
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | point >> 18);
    out += static_cast<char>(0x80 | (point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The inverse of DecodeName; a character without an exact code page 932
// form raises ValueError (a look-alike is never substituted).
std::string EncodeName(const py::handle& object, const char* what) {
  if (PyBytes_Check(object.ptr())) return std::string(object.cast<std::string_view>());
  if (!PyUnicode_Check(object.ptr())) {
    throw py::type_error(std::string(what) + " must be str or bytes, not " +
                         std::string(py::str(py::type::of(object).attr("__name__"))));
  }
  PyObject* text = object.ptr();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  if (PyUnicode_IS_ASCII(text)) {
    return std::string(static_cast<const char*>(PyUnicode_DATA(text)), static_cast<std::size_t>(length));
  }
  std::string out;
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 point = PyUnicode_READ(kind, data, i);
    if (point < 0x80) {
      out += static_cast<char>(point);
    } else if (point >= 0xDC80 && point <= 0xDCFF) {
      out += static_cast<char>(point - 0xDC00);
    } else {
      std::string utf8;
      AppendUtf8(utf8, point);
      const std::optional<std::string> bytes =
          (point >= 0xD800 && point <= 0xDFFF) ? std::nullopt : text::EncodeCp932(utf8);
      if (!bytes) {
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(point));
        throw py::value_error(std::string(what) + ": character " + code + " at " +
                              std::to_string(i) + " has no exact code page 932 form");
      }
      out += *bytes;
    }
  }
  return out;
}

// The forms of a pass to open with: bytes as they are; a str as qorv takes
// a typed pass (pass_forms.h: code page 932, as the viewer takes it, then
// UTF-8); None as no pass.
std::vector<text::PassForm> PassForms(const py::handle& pass) {
  if (pass.is_none()) return {text::PassForm{"", {}}};
  if (PyBytes_Check(pass.ptr())) return {text::PassForm{pass.cast<std::string>(), {"given"}}};
  if (!PyUnicode_Check(pass.ptr())) throw py::type_error("pass_ must be str, bytes or None");
  return text::TypedPassForms(pass.cast<std::string>());
}

// The bytes to seal with: bytes as they are; a str as its code page 932
// bytes, which is what a viewer user types, so a character without an exact
// form there is refused (ValueError), as `qorv pack` refuses it.
std::string SealingPass(const py::handle& pass) {
  if (pass.is_none()) return {};
  if (PyBytes_Check(pass.ptr())) return pass.cast<std::string>();
  if (!PyUnicode_Check(pass.ptr())) throw py::type_error("pass_ must be str, bytes or None");
  text::SealingPass sealing = text::SealingPassOfTyped(pass.cast<std::string>());
  if (!sealing.bytes) throw py::value_error(sealing.refusal);
  return std::move(*sealing.bytes);
}

// --- the container ----------------------------------------------------------

// The decoded body of a container as it was read or last saved, with where
// each section's records are: reading a container needs no Document, whose
// maps hold several times the body, and the index only four bytes a record.
// A body laid out as the writer lays one out (runs) is also edited without
// one (editing::SectionSplice); its index is made at the first read of a
// key. Any other is indexed when read, from a body that CheckBodyOrder has
// found whole and in name order. A record is read again at its offset all
// the same, with every read held to the body.
struct BodyIndex {
  // An entry record from its key length byte on: K, the key, the type tag,
  // a u32 size, then 8 value bytes (Int, Real) or size bytes (Text).
  struct Record {
    std::string_view key;
    ValueType type = ValueType::None;
    std::string_view payload;
  };
  struct IndexedSection {
    std::string_view name;  // into the body (or the empty name)
    std::uint32_t first = 0;  // into entries
    std::uint32_t count = 0;
  };
  // The body from start on: at 0 as read, behind the header's room once a
  // save has spliced it (and, when it is stored as it is, sealed it there).
  ByteBuffer bytes;
  std::size_t start = 0;
  // Where its sections lie, in name order, for a body in the writer's layout.
  std::optional<std::vector<SectionRun>> runs;
  // By section (for a body with runs, by run) in name order, and where each
  // record's key length byte is, section by section, in key order. Made
  // with the GIL held, which every read of it holds.
  mutable std::vector<IndexedSection> sections;
  mutable std::vector<std::uint32_t> entries;
  mutable bool indexed = false;

  std::span<const std::uint8_t> Body() const {
    return std::span<const std::uint8_t>(bytes).subspan(start);
  }
  // The index, made now for a body with runs if it is not there yet.
  void Index() const {
    if (indexed) return;
    const std::span<const std::uint8_t> body = Body();
    const std::uint8_t* begin = body.data();
    sections.reserve(runs->size());
    for (const SectionRun& run : *runs) {
      IndexedSection& section = sections.emplace_back();
      section.name = run.name;
      section.first = static_cast<std::uint32_t>(entries.size());
      VisitSectionRun(body, run, [&](const EntryRecordView& record) {
        entries.push_back(static_cast<std::uint32_t>(
            reinterpret_cast<const std::uint8_t*>(record.key.data()) - begin - 1));
      });
      section.count = static_cast<std::uint32_t>(entries.size()) - section.first;
    }
    indexed = true;
  }

  // size bytes at at, or as many as the body holds.
  std::string_view At(std::size_t at, std::size_t size) const {
    const std::span<const std::uint8_t> body = Body();
    at = std::min(at, body.size());
    return {reinterpret_cast<const char*>(body.data()) + at, std::min(size, body.size() - at)};
  }
  std::uint8_t ByteAt(std::size_t at) const { return at < bytes.size() - start ? bytes[start + at] : 0; }
  std::string_view KeyAt(std::uint32_t at) const { return At(std::size_t{at} + 1, ByteAt(at)); }
  Record RecordAt(std::uint32_t at) const {
    Record record;
    const std::size_t tagAt = std::size_t{at} + 1 + ByteAt(at);
    record.key = At(std::size_t{at} + 1, ByteAt(at));
    record.type = static_cast<ValueType>(ByteAt(tagAt));
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4; ++i) size |= std::uint32_t{ByteAt(tagAt + 1 + i)} << (8 * i);
    // The size field of a number means nothing; the value is 8 bytes.
    const bool number = record.type == ValueType::Int || record.type == ValueType::Real;
    record.payload = At(tagAt + 5, number ? 8 : size);
    return record;
  }
  // The section of a body without runs, by its name.
  const IndexedSection* Find(std::string_view name) const {
    const auto found = std::lower_bound(
        sections.begin(), sections.end(), name,
        [](const IndexedSection& s, std::string_view n) { return NameOrder{}(s.name, n); });
    return found != sections.end() && found->name == name ? &*found : nullptr;
  }
};

// What `qorv info` tells of the bytes a container was read from, kept in
// place of the bytes.
struct ReadFacts {
  ByteBuffer header;  // the first HeaderSize bytes
  CheckValue computed = 0;  // over the payload, without a pass
  std::optional<std::uint8_t> marker;  // of a compressed body
  std::size_t bodySize = 0;
};

struct Container {
  // The sections, for a container without a body (made from a text, or read
  // from a body in another order, or changed when it had no runs); for one
  // with a body and its splice, only the sections edited since the body was
  // read or last saved, with the stand-ins the splice puts in.
  Document document;
  // The body, while the container has one: shared with copies, and so
  // changed where it lies only by the one container that holds it.
  std::shared_ptr<BodyIndex> body;
  // For a body with runs: which of its sections the Document holds in its
  // place. Without one, the Document is built (BuildDocument) at the first
  // change.
  std::optional<editing::SectionSplice> splice;
  ContainerSettings settings;
  std::string pass;  // the bytes that opened it; saved with it again
  std::string path;  // empty for one made in memory
  std::optional<ReadFacts> read;  // for one read from bytes
  std::uint64_t fileSize = 0;
  std::uint64_t storedCheckValue = 0;
  // A compressed container made from settings that named no marker takes
  // the byte its body holds least often, as `qorv pack` does.
  bool markerChosen = true;
  // Whether a new name may differ from another only in ASCII case (the
  // editing library refuses it as a likely typo otherwise).
  bool caseSensitive = false;
  // The file as it was read (under the edit lock): a save in place refuses
  // to replace any other version of it. Unknown when it could not be locked.
  std::optional<files::FileVersion> version;
  int lockError = 0;  // why it could not be locked (errno), where that was the reason
  std::mutex saveLock;
  mutable std::shared_mutex lock;

  // Whether the body holds the whole container, with nothing edited beside it.
  bool BodyIsWhole() const {
    return !splice || (splice->LoadedCount() == 0 && document.sections.size() == splice->StandInCount());
  }
};

using ContainerPtr = std::shared_ptr<Container>;

// A refusal of the editing library as a Python exception: a name that is
// not there is a KeyError (key is what was asked for), one that no
// container can hold NotWritable, and anything else a ValueError. The words
// are qorv's, with this module's way around a case twin.
[[noreturn]] void RaiseEditRefusal(const Status& status, const py::handle& key) {
  switch (status.code()) {
    case StatusCode::NotFound:
      RaiseKeyError(key);
    case StatusCode::NotWritable:
      Raise(errors->notWritable, Utf8Text(status.Message()), status.Message());
    case StatusCode::CaseTwin:
      throw py::value_error(
          Utf8Text(status.Message("set case_sensitive = True on the container to have both")));
    default:
      throw py::value_error(Utf8Text(status.Message()));
  }
}

// The body of a container, kept with its runs when it is in the writer's
// layout, else indexed when it is in name order; or (for a body in another
// order) the Document, as ParseContainer would build it. False with why when
// the body is malformed. Running out of memory throws std::bad_alloc.
bool ReadBody(ByteBuffer bytes, Container& container, RefusalReason& why) {
  auto body = std::make_shared<BodyIndex>();
  if (std::optional<std::vector<SectionRun>> runs = FindSectionRuns(bytes)) {
    body->bytes = std::move(bytes);
    body->runs = std::move(runs);
    container.splice.emplace();
    container.splice->Attach(body->Body(), *body->runs);
    container.body = std::move(body);
    return true;
  }
  switch (CheckBodyOrder(bytes)) {
    case BodyOrder::Malformed:
      why = RefusalReason::MalformedBody;
      return false;
    case BodyOrder::OtherOrder: {
      Document document;
      if (ParseContainerBody(bytes, document, why) < 0) return false;
      container.document = std::move(document);
      return true;
    }
    case BodyOrder::NameOrder:
      break;
  }
  body->bytes = std::move(bytes);
  const std::uint8_t* start = body->bytes.data();
  // Bodies are shorter than BodySizeLimit (2 GiB): an offset fits in 32 bits.
  const auto recordAt = [&](std::string_view key) {
    return static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(key.data()) - start - 1);
  };
  VisitBodyInNameOrder(body->bytes, [&](const EntryRecordView& record) {
    if (body->sections.empty() || body->sections.back().name != record.section) {
      body->sections.push_back({record.section, static_cast<std::uint32_t>(body->entries.size()), 0});
    }
    ++body->sections.back().count;
    body->entries.push_back(recordAt(record.key));
  });
  body->indexed = true;
  container.body = std::move(body);
  return true;
}

// Parses bytes with the form of the pass whose key matches the stored check
// value (the first when none does), as qorv opens a container; keeps the
// decoded body and what `qorv info` needs of the bytes, not the bytes.
ContainerPtr Parse(ByteBuffer bytes, const std::vector<text::PassForm>& forms, const std::string& name) {
  auto container = std::make_shared<Container>();
  Refusal why;
  bool matchesWithoutPass = false;
  {
    py::gil_scoped_release release;
    container->fileSize = bytes.size();
    ReadFacts facts;
    facts.header.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(
                                                          std::min(bytes.size(), HeaderSize)));
    if (bytes.size() >= HeaderSize) {
      const ContainerHeader header =
          ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(bytes.data(), HeaderSize));
      container->storedCheckValue = header.checkValue;
      if (header.compressedFlag != 0 && bytes.size() > HeaderSize) {
        std::uint8_t marker = bytes[HeaderSize];
        if (header.scrambledFlag != 0) Descramble(std::span(&marker, 1));
        facts.marker = marker;
      }
    }
    editing::OpenedWith with;
    CheckValue computed = 0;
    try {
      if (editing::DecodeContainerBytes(bytes, forms, why.reason, with, computed)) {
        facts.computed = computed;
        facts.bodySize = bytes.size();
        if (ReadBody(std::move(bytes), *container, why.reason)) {
          container->document.path = name;
          container->document.passKey = MakePassKey(with.pass.c_str());
          container->pass = std::move(with.pass);
          container->settings = with.settings;
          container->read = std::move(facts);
        }
      } else if (why.reason == RefusalReason::CheckValueMismatch) {
        matchesWithoutPass = computed == container->storedCheckValue;
      }
    } catch (const std::bad_alloc&) {
      container->body.reset();
      container->splice.reset();
      why.reason = RefusalReason::TooLarge;
    }
  }
  // A pass for a container that has none: said as qorv says it, in a class
  // of its own, so that a script over a mixed folder can tell.
  const bool passGiven = !forms.empty() && forms.front().bytes.c_str()[0] != '\0';
  if (why.reason == RefusalReason::CheckValueMismatch && passGiven && matchesWithoutPass) {
    const std::string reason = DescribeRefusal(why);
    py::dict extra;
    extra["path"] = FsName(name);
    extra["errno"] = 0;
    Raise(errors->passNotNeeded,
          py::str("{}: {}; it has no pass: give pass_=None").format(FsName(name), Utf8Text(reason)),
          reason, extra);
  }
  if (why.reason != RefusalReason::None) {
    RaiseRefusal(why, name,
                 why.reason == RefusalReason::CheckValueMismatch ? text::DescribeTriedForms(forms) : "");
  }
  return container;
}

// A Document as the container's, without sections: what the Document of a
// container with a body is once the body holds everything again.
Document EmptyDocumentLike(const Document& document) {
  Document empty;
  empty.path = document.path;
  empty.passKey = document.passKey;
  return empty;
}

// The Document of a container whose body has no runs, built from its body
// (and the body let go): before the first change. With the GIL held, as
// changes are made, and the lock held exclusively.
void BuildDocument(Container& container) {
  if (!container.body || container.splice) return;
  Document document = EmptyDocumentLike(container.document);
  RefusalReason why;
  // The body was read whole when it was indexed: it cannot be refused here.
  // Running out of memory raises MemoryError (pybind11).
  ParseContainerBody(container.body->Body(), document, why);
  container.document = std::move(document);
  container.body.reset();
}

// The Document to edit section in, with the GIL held and the lock held
// exclusively: for a body with runs, the Document beside it, with section
// (and its case twins, as stand-ins) loaded from the body.
Document& DocumentToEdit(Container& container, const std::string& section) {
  if (container.splice) {
    container.splice->Load(std::span(&section, 1), container.document);
  } else {
    BuildDocument(container);
  }
  return container.document;
}

// Puts what the Document holds into the body, spliced where the body lies
// when no copy of the container shares it, else into a new one: the body
// then holds the whole container, behind room for the header, and the
// Document nothing. With room, also a body that holds it already is moved
// behind room. With the GIL held and the lock held exclusively. Refused as
// the seal is (NotWritable), with the container as it was.
Status PutIntoBody(Container& container, bool room) {
  if (!container.splice || (container.BodyIsWhole() && (!room || container.body->start != 0))) {
    return Status::Ok();
  }
  // An edit here names the sections it changes; anything else is a fault
  // of this module's, refused before the body is touched.
  if (!container.splice->KeptToLoaded(container.document)) {
    return {StatusCode::NotWritable, "an edit reached beyond the sections it was given"};
  }
  const bool shared = container.body.use_count() > 1;
  std::shared_ptr<BodyIndex> target = container.body;
  std::size_t start = target->start;
  if (shared) {
    const std::span<const std::uint8_t> body = container.body->Body();
    target = std::make_shared<BodyIndex>();
    // Room for the header and for the edit to grow the body, as a body read
    // from a file has it.
    files::ReserveRoomToDecode(body.size(), target->bytes);
    target->bytes.assign(body.begin(), body.end());
    start = 0;
  }
  std::vector<SectionRun> runs;
  if (Status status = container.splice->SpliceInPlace(container.document, target->bytes, start, runs);
      !status.ok()) {
    return status;
  }
  target->start = HeaderSize;
  target->runs = std::move(runs);
  std::vector<BodyIndex::IndexedSection>().swap(target->sections);
  std::vector<std::uint32_t>().swap(target->entries);
  target->indexed = false;
  container.body = std::move(target);
  container.splice->Attach(container.body->Body(), *container.body->runs);
  container.document = EmptyDocumentLike(container.document);
  return Status::Ok();
}

ContainerPtr Open(const std::string& path, const py::object& pass) {
  const std::vector<text::PassForm> passes = PassForms(pass);
  ByteBuffer bytes;
  Refusal why;
  bool read = false;
  std::optional<files::FileVersion> version;
  int lockError = 0;
  {
    py::gil_scoped_release release;
    // Read under the lock that qorv's edits hold, so that the bytes are one
    // version of the file, whose identity a save in place compares against.
    files::EditLock lock;
    const files::WriteResult acquired = lock.Acquire(path);
    const bool locked = acquired.Written();
    lockError = acquired.error;
    files::ReserveRoomToDecode(path, bytes);
    read = ReadFileBytes(path.c_str(), bytes, why);
    if (locked && read && lock.Unchanged()) version = lock.version();
  }
  if (!read) RaiseRefusal(why, path);
  ContainerPtr container = Parse(std::move(bytes), passes, path);
  container->path = path;
  container->version = version;
  container->lockError = lockError;
  return container;
}

ContainerPtr Loads(const py::bytes& data, const py::object& pass) {
  const std::string_view view = data;
  ByteBuffer bytes;
  files::ReserveRoomToDecode(view.size(), bytes);
  bytes.assign(view.begin(), view.end());
  return Parse(std::move(bytes), PassForms(pass), "<bytes>");
}

// The eight little-endian bytes of an Int or Real payload as one number.
std::uint64_t Bits64(std::string_view payload) {
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < 8 && i < payload.size(); ++i) {
    bits |= std::uint64_t{static_cast<unsigned char>(payload[i])} << (8 * i);
  }
  return bits;
}

py::object ValueObject(ValueType type, std::string_view payload, bool raw) {
  switch (type) {
    case ValueType::Int: {
      PyObject* number = PyLong_FromLongLong(static_cast<long long>(Bits64(payload)));
      if (!number) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(number);
    }
    case ValueType::Real: {
      PyObject* number = PyFloat_FromDouble(std::bit_cast<double>(Bits64(payload)));
      if (!number) throw py::error_already_set();
      return py::reinterpret_steal<py::object>(number);
    }
    default:
      if (raw) return py::bytes(payload.data(), payload.size());
      return DecodeName(payload);
  }
}


std::string EightBytes(std::uint64_t bits) {
  std::string bytes(8, '\0');
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return bytes;
}

// Puts a Python value as the type its class says, or as kind ("int",
// "real", "text") when given, through the editing library: its refusals
// are qorv's. Takes the container's lock.
void PutValue(Container& container, const std::string& section, const std::string& key,
              const py::handle& keyObject, const py::handle& value, const std::string& kind) {
  const bool isBool = PyBool_Check(value.ptr());
  std::string type = kind;
  if (type.empty()) {
    if (isBool) throw py::type_error("a bool has no container type; give an int");
    if (PyLong_Check(value.ptr())) type = "int";
    else if (PyFloat_Check(value.ptr())) type = "real";
    else if (PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr())) type = "text";
    else throw py::type_error("a value must be int, float, str or bytes");
  }
  ValueType valueType = ValueType::Text;
  std::string payload;
  if (type == "int") {
    if (!PyLong_Check(value.ptr()) || isBool) throw py::type_error("an int value must be an int");
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    if (overflow != 0) throw py::value_error("the int does not fit in 64 bits");
    if (number == -1 && PyErr_Occurred()) throw py::error_already_set();
    valueType = ValueType::Int;
    payload = EightBytes(static_cast<std::uint64_t>(number));
  } else if (type == "real") {
    valueType = ValueType::Real;
    payload = EightBytes(std::bit_cast<std::uint64_t>(value.cast<double>()));
  } else if (type == "text") {
    payload = EncodeName(value, "a text");
  } else {
    throw py::value_error("kind must be 'int', 'real' or 'text'");
  }
  std::unique_lock writing(container.lock);
  editing::EditStep step;
  const Status status = editing::PutValue(DocumentToEdit(container, section), section, key, valueType,
                                          payload, {container.caseSensitive}, step);
  if (!status.ok()) RaiseEditRefusal(status, keyObject);
}

[[noreturn]] void RaiseNotWritable(const Status& status) {
  Raise(errors->notWritable, Utf8Text(status.Message() + "; nothing was written"), status.Message());
}

// The settings a save uses: with the marker it would choose, so that the
// settings and the text forms say what the bytes will be. With the GIL held.
ContainerSettings EffectiveSettings(Container& container) {
  ContainerSettings settings = container.settings;
  if (settings.compressed && !container.markerChosen) {
    std::unique_lock writing(container.lock);
    if (const Status status = PutIntoBody(container, false); !status.ok()) RaiseNotWritable(status);
    settings.marker = LeastFrequentByte(container.body ? container.body->Body()
                                                       : EncodeDocument(container.document));
  }
  return settings;
}

// A sealed container: its own bytes, or the body's buffer, where a body
// stored as it is was sealed in place (kept alive here while it is written).
struct SealedBytes {
  ByteBuffer own;
  std::shared_ptr<const BodyIndex> body;
  std::span<const std::uint8_t> Bytes() const {
    return body ? std::span<const std::uint8_t>(body->bytes) : std::span<const std::uint8_t>(own);
  }
};

// The container's bytes with its settings and pass. A container with a body
// seals that, as the last edits left it: in place when it is stored as it is
// and no copy shares it, else into a buffer of its own with the GIL released
// (a compressed one compressed from where it lies).
SealedBytes Seal(Container& container) {
  // What the settings are now, while the GIL keeps them from changing.
  editing::SealChoices choices;
  choices.leastFrequentMarker = !container.markerChosen;
  const PassKey key = MakePassKey(container.pass.c_str());
  const ContainerSettings settings = container.settings;
  const bool storedAsItIs = !settings.compressed && !settings.scrambled;
  SealedBytes sealed;
  Status status;
  std::shared_ptr<const BodyIndex> body;
  {
    std::unique_lock writing(container.lock);
    BuildDocument(container);
    if (container.body) {
      const bool alone = container.body.use_count() == 1;
      status = PutIntoBody(container, storedAsItIs && alone);
      if (status.ok() && storedAsItIs && alone && container.body->start == HeaderSize) {
        status = editing::SealEncodedBody(container.body->bytes, settings, key, choices);
        sealed.body = container.body;
      }
      body = container.body;
    }
  }
  if (status.ok() && !sealed.body) {
    py::gil_scoped_release release;
    if (body) {
      status = editing::SealBodyCopy(body->Body(), settings, key, sealed.own, choices);
    } else {
      std::shared_lock reading(container.lock);
      status = editing::SealDocument(container.document, settings, key, sealed.own, choices);
    }
  }
  if (!status.ok()) RaiseNotWritable(status);
  return sealed;
}

py::bytes Dump(Container& container) {
  const SealedBytes sealed = Seal(container);
  const std::span<const std::uint8_t> bytes = sealed.Bytes();
  return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

[[noreturn]] void RaiseWriteError(const std::string& target, const std::string& reason, int error) {
  py::dict extra;
  const py::str name = FsName(target);
  extra["path"] = name;
  AddSystemError(extra, error, name);
  Raise(SystemErrorClass(errors->writeError, error),
        py::str("{}: {}; nothing was written").format(name, Utf8Text(reason)), reason, extra);
}

std::string DescribeWriteFailure(const files::WriteResult& result) {
  if (!result.detail.empty()) return result.detail;
  if (result.refused != files::SpecialOutput::None) {
    return "is " + std::string(files::DescribeSpecialOutput(result.refused));
  }
  return result.error == EEXIST ? std::string("exists") : std::string(std::strerror(result.error));
}

// Replaces the file the container was read from as `qorv set` does: under
// the edit lock, only the version that was read, and a read-only file or
// one with other hard links only with force. Empty when written, else why
// not. GIL released by the caller.
std::string ReplaceInPlace(Container& container, std::span<const std::uint8_t> bytes, bool force,
                           int& error) {
  const std::string& target = container.path;
  files::EditLock lock;
  const files::WriteResult locked = lock.Acquire(target);
  if (!locked.Written()) {
    error = locked.error;
    return DescribeWriteFailure(locked);
  }
  const files::FileVersion& held = lock.version();
  // Not locked when it was read: which version was read is not known.
  if (!container.version && container.lockError != 0) {
    error = container.lockError;
    return "could not be locked when it was read (" + std::string(std::strerror(error)) +
           "); it is left as it is (open it again to change it)";
  }
  // Another program wrote it since it was read: its change would be lost.
  if (!container.version || !held.SameAs(*container.version)) {
    return "changed since it was read; it is left as it is (open it again to change it)";
  }
  const files::ReplaceResult replaced = files::ReplaceLockedFile(lock, target, bytes, force);
  switch (replaced.refusal) {
    case files::ReplaceRefusal::ReadOnly:
      return "is read-only; give force=True to replace it anyway";
    case files::ReplaceRefusal::HardLinks:
      return "has " + std::to_string(replaced.links) +
             " hard links, and replacing it would leave the other names with the old bytes; give "
             "force=True to replace it anyway";
    case files::ReplaceRefusal::ChangedMeanwhile:
      return "changed while it was being saved; it is left as the other program left it";
    case files::ReplaceRefusal::WriteFailed:
      error = replaced.write.error;
      return DescribeWriteFailure(replaced.write);
    case files::ReplaceRefusal::None:
      break;
  }
  // The new file is the version a next save replaces. Locked before the old
  // lock goes, so that no other qorv edit comes between; a size other than
  // what was written means another program did.
  files::EditLock next;
  container.version.reset();
  if (next.Acquire(target).Written() && next.version().size == bytes.size()) {
    container.version = next.version();
  }
  return {};
}

void Save(Container& container, const py::object& path, bool force) {
  const bool inPlace = path.is_none();
  const std::string target = inPlace ? container.path : path.cast<std::string>();
  if (target.empty()) throw py::value_error("a container made in memory needs a path to be saved to");
  // Written from the sealed bytes themselves: no Python copy of them.
  const SealedBytes sealed = Seal(container);
  const std::span<const std::uint8_t> bytes = sealed.Bytes();
  std::string why;
  int error = 0;
  {
    py::gil_scoped_release release;
    if (inPlace) {
      // One save in place at a time per Container: each replaces the version
      // the last one left.
      std::lock_guard saving(container.saveLock);
      why = ReplaceInPlace(container, bytes, force, error);
    } else {
      const files::WriteResult result = files::WriteWholeFile(target, bytes, force);
      if (!result.Written()) {
        error = result.error;
        why = DescribeWriteFailure(result);
      }
    }
  }
  if (!why.empty()) RaiseWriteError(target, why, error);
}

py::dict SettingsDict(const ContainerSettings& s) {
  py::dict d;
  d["compress"] = s.compressed;
  d["marker"] = py::int_(s.marker);
  d["scramble"] = s.scrambled;
  d["sealed"] = s.sealed;
  d["reserved"] = py::bytes(reinterpret_cast<const char*>(s.reserved.data()), s.reserved.size());
  return d;
}

std::string TextOfForm(Container& container, bool json) {
  const ContainerSettings settings = EffectiveSettings(container);
  std::shared_ptr<const BodyIndex> body;
  if (container.body) {
    std::unique_lock writing(container.lock);
    if (const Status status = PutIntoBody(container, false); !status.ok()) RaiseNotWritable(status);
    body = container.body;
  }
  py::gil_scoped_release release;
  if (body) {
    // The whole Document only while the text is made; the container keeps
    // its body.
    Document document;
    RefusalReason why;
    ParseContainerBody(body->Body(), document, why);
    return json ? text::DocumentToJson(document, &settings) : text::DocumentToIni(document, &settings);
  }
  std::shared_lock reading(container.lock);
  return json ? text::DocumentToJson(container.document, &settings)
              : text::DocumentToIni(container.document, &settings);
}

ContainerPtr FromText(const py::object& text, bool json, const py::object& pass) {
  std::string source = PyBytes_Check(text.ptr()) ? text.cast<std::string>() : py::str(text).cast<std::string>();
  auto container = std::make_shared<Container>();
  std::optional<text::SourceError> error;
  std::optional<ContainerSettings> settings;
  {
    py::gil_scoped_release release;
    error = json ? text::JsonToDocument(source, container->document, &settings)
                 : text::IniToDocument(source, container->document, &settings);
  }
  if (error) {
    py::dict extra;
    extra["line"] = error->line;
    extra["column"] = error->column;
    Raise(errors->sourceError,
          Utf8Text(std::to_string(error->line) + ":" + std::to_string(error->column) + ": " +
                   error->message),
          error->message, extra);
  }
  container->settings = settings.value_or(ContainerSettings{});
  container->pass = SealingPass(pass);
  if (container->settings.sealed && container->pass.empty()) {
    Raise(errors->notWritable,
          py::str("its settings say that a pass sealed the container: give pass_"), "sealed without a pass");
  }
  container->settings.sealed = !container->pass.empty();
  container->markerChosen = settings && settings->compressed;
  return container;
}

// --- views ------------------------------------------------------------------

// One section as it is read: from the body's index, or from the Document.
// Valid while the GIL is held and nothing changes the container.
struct SectionReader {
  const BodyIndex* index = nullptr;
  std::size_t indexed = 0;  // the section's place in the body's index
  const EntryMap* entries = nullptr;

  bool Exists() const { return index || entries; }
  const BodyIndex::IndexedSection& Indexed() const {
    index->Index();
    return index->sections[indexed];
  }
  std::size_t Size() const { return index ? Indexed().count : entries ? entries->size() : 0; }
  // visit(key, type, payload) for each key in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    if (index) {
      const BodyIndex::IndexedSection& section = Indexed();
      for (std::uint32_t i = section.first; i < section.first + section.count; ++i) {
        const BodyIndex::Record record = index->RecordAt(index->entries[i]);
        visit(record.key, record.type, record.payload);
      }
    } else if (entries) {
      for (const auto& [key, value] : *entries) visit(std::string_view(key), value.type, std::string_view(value.payload));
    }
  }
  bool Find(std::string_view key, ValueType& type, std::string_view& payload) const {
    if (index) {
      const BodyIndex::IndexedSection& section = Indexed();
      const auto first = index->entries.begin() + section.first;
      const auto last = first + section.count;
      const auto found = std::lower_bound(first, last, key, [&](std::uint32_t at, std::string_view k) {
        return NameOrder{}(index->KeyAt(at), k);
      });
      if (found == last || index->KeyAt(*found) != key) return false;
      const BodyIndex::Record record = index->RecordAt(*found);
      type = record.type;
      payload = record.payload;
      return true;
    }
    if (!entries) return false;
    const auto found = entries->find(key);
    if (found == entries->end()) return false;
    type = found->second.type;
    payload = found->second.payload;
    return true;
  }
};

// Where a section of a container with a body and its splice is read from:
// the body, when the Document does not hold it in the body's place (a
// stand-in is the body's); else the Document, which may have removed it.
enum class ReadFrom { Body, Document };
ReadFrom WhereToRead(const Container& container, std::string_view name, std::size_t& run) {
  const std::optional<std::size_t> found = container.splice->FindRun(name);
  if (!found || container.splice->IsLoaded(*found)) return ReadFrom::Document;
  run = *found;
  return ReadFrom::Body;
}

SectionReader ReadSection(const Container& container, std::string_view name) {
  SectionReader reader;
  if (container.body && !container.splice) {
    const BodyIndex* index = container.body.get();
    if (const BodyIndex::IndexedSection* found = index->Find(name)) {
      reader.index = index;
      reader.indexed = static_cast<std::size_t>(found - index->sections.data());
    }
    return reader;
  }
  if (container.splice && WhereToRead(container, name, reader.indexed) == ReadFrom::Body) {
    reader.index = container.body.get();
    return reader;
  }
  const auto found = container.document.sections.find(name);
  if (found != container.document.sections.end()) reader.entries = &found->second;
  return reader;
}

std::size_t SectionCount(const Container& container) {
  if (container.splice) {
    return container.body->runs->size() - container.splice->LoadedCount() +
           container.document.sections.size() - container.splice->StandInCount();
  }
  return container.body ? container.body->sections.size() : container.document.sections.size();
}

// visit(name) for each section in name order.
template <typename Visit>
void ForEachSectionName(const Container& container, Visit&& visit) {
  if (container.body && !container.splice) {
    for (const auto& section : container.body->sections) visit(section.name);
    return;
  }
  if (!container.splice) {
    for (const auto& [name, entries] : container.document.sections) visit(std::string_view(name));
    return;
  }
  // The body's sections that the Document does not hold, and the Document's
  // own (not its stand-ins), both in name order, merged.
  const std::vector<SectionRun>& runs = *container.body->runs;
  const editing::SectionSplice& splice = *container.splice;
  std::size_t run = 0;
  const auto nextRun = [&] {
    while (run < runs.size() && splice.IsLoaded(run)) ++run;
  };
  nextRun();
  for (const auto& [held, entries] : container.document.sections) {
    const std::string_view name(held);
    std::size_t ignored = 0;
    if (WhereToRead(container, name, ignored) == ReadFrom::Body) continue;  // a stand-in
    for (; run < runs.size() && NameOrder{}(runs[run].name, name); ++run, nextRun()) visit(runs[run].name);
    visit(name);
  }
  for (; run < runs.size(); ++run, nextRun()) visit(runs[run].name);
}

std::size_t EntryCount(const Container& container) {
  std::size_t count = 0;
  if (container.body) {
    container.body->Index();
    count = container.body->entries.size();
    if (!container.splice) return count;
    for (std::size_t run = 0; run < container.body->runs->size(); ++run) {
      if (container.splice->IsLoaded(run)) count -= container.body->sections[run].count;
    }
  }
  for (const auto& [name, entries] : container.document.sections) count += entries.size();
  return count;
}

struct Section {
  ContainerPtr container;
  std::string name;
  bool raw = false;

  SectionReader Reader() const { return ReadSection(*container, name); }
  SectionReader Require() const {
    SectionReader reader = Reader();
    if (!reader.Exists()) throw py::key_error("the section is no longer there");
    return reader;
  }
};

py::object NameObject(std::string_view name, bool raw) {
  if (raw) return py::bytes(name.data(), name.size());
  return DecodeName(name);
}

}  // namespace
}  // namespace qorv::python

using namespace qorv;
using namespace qorv::python;

PYBIND11_MODULE(_qorv, m) {
  m.doc() = "QORV containers as mappings; see the package qorv.";

  static ErrorClasses classes;
  errors = &classes;
  // Each class is also in the standard family a Python user catches: a
  // file that cannot be read or written is an OSError (and, by its errno,
  // FileNotFoundError, PermissionError, ...), bytes or a text that are
  // refused a ValueError, as json and plistlib raise them.
  auto make = [&](const char* name, std::initializer_list<py::handle> bases, const char* doc) {
    py::tuple tuple(bases.size());
    std::size_t i = 0;
    for (const py::handle& base : bases) tuple[i++] = base;
    PyObject* type = PyErr_NewExceptionWithDoc((std::string("qorv.") + name).c_str(), doc,
                                               tuple.ptr(), nullptr);
    if (!type) throw py::error_already_set();
    py::object object = py::reinterpret_steal<py::object>(type);
    m.attr(name) = object;
    return object;
  };
  const py::handle valueError = PyExc_ValueError;
  const py::handle osError = PyExc_OSError;
  classes.error = make("Error", {PyExc_Exception}, "Every error of qorv; reason holds qorv's words.");
  classes.refused = make("Refused", {classes.error}, "The container was refused.");
  classes.cannotOpen = make("CannotOpen", {classes.refused, osError},
                            "The file could not be read (an OSError: errno, strerror, filename).");
  classes.tooShort = make("TooShort", {classes.refused, valueError}, "Fewer than 32 bytes.");
  classes.notAContainer =
      make("NotAContainer", {classes.refused, valueError}, "The magic is not QORV.");
  classes.checkValueMismatch =
      make("CheckValueMismatch", {classes.refused, valueError}, "Wrong pass, or damaged.");
  classes.passNotNeeded =
      make("PassNotNeeded", {classes.checkValueMismatch},
           "A pass was given, and the container has none: it opens with pass_=None.");
  classes.malformedBody =
      make("MalformedBody", {classes.refused, valueError}, "The body is not well formed.");
  classes.tooLarge = make("TooLarge", {classes.refused, valueError},
                          "2 GiB or more, or more than memory holds.");
  classes.sourceError =
      make("SourceError", {classes.error, valueError}, "A JSON or INI text was refused.");
  classes.notWritable =
      make("NotWritable", {classes.error, valueError}, "The container cannot be written.");
  classes.writeError = make("WriteError", {classes.error, osError},
                            "The file could not be written (an OSError: errno, strerror, filename).");
  // Printed in qorv's words ("PATH: cannot open (REASON)"), not as OSError
  // prints its fields.
  const py::object baseStr = py::reinterpret_borrow<py::object>(PyExc_BaseException).attr("__str__");
  classes.cannotOpen.attr("__str__") = baseStr;
  classes.writeError.attr("__str__") = baseStr;

  py::class_<Section>(m, "Section", R"doc(One section of a container: a mutable mapping of keys to values.

Keys are str (bytes in a raw view), in the container's key order, byte by
byte. Values: int (all 64 bits), float (the exact bits) and str (bytes in a
raw view). Assigning an int stores an integer, a float a real, a str or
bytes a text; set() gives the type explicitly. Changes go through the same
editing library as `qorv set`, with its refusals. A section whose last key
is deleted is gone from the container.)doc")
      .def("__len__", [](const Section& s) { return s.Require().Size(); },
           "The number of keys.")
      .def("__contains__", [](const Section& s, const py::handle& key) {
        if (!PyUnicode_Check(key.ptr()) && !PyBytes_Check(key.ptr())) return false;
        ValueType type;
        std::string_view payload;
        return s.Reader().Find(EncodeName(key, "a key"), type, payload);
      }, py::arg("key"),
           "Whether key (str or bytes) is in the section.")
      .def("__getitem__", [](const Section& s, const py::handle& key) {
        ValueType type;
        std::string_view payload;
        if (!s.Require().Find(EncodeName(key, "a key"), type, payload)) RaiseKeyError(key);
        return ValueObject(type, payload, s.raw);
      }, py::arg("key"),
           "The value under key; KeyError(key) when there is none.")
      .def("__setitem__", [](Section& s, const py::handle& key, const py::handle& value) {
        const std::string k = EncodeName(key, "a key");
        PutValue(*s.container, s.name, k, key, value, "");
      }, py::arg("key"), py::arg("value"),
           "Stores value under key: int, float, str or bytes (a bool is refused).")
      .def("set", [](Section& s, const py::handle& key, const py::handle& value, const std::string& kind) {
        const std::string k = EncodeName(key, "a key");
        PutValue(*s.container, s.name, k, key, value, kind);
      }, py::arg("key"), py::arg("value"), py::kw_only(), py::arg("kind"),
         "Stores value as kind ('int', 'real' or 'text'): set('Timeout', 3, kind='real').")
      .def("__delitem__", [](Section& s, const py::handle& key) {
        const std::string k = EncodeName(key, "a key");
        std::unique_lock writing(s.container->lock);
        // A section without entries is not written; it goes with its last key.
        editing::EditStep step;
        const Status status = editing::DeleteEntry(DocumentToEdit(*s.container, s.name), s.name, k, step);
        if (!status.ok()) RaiseEditRefusal(status, key);
      }, py::arg("key"),
           "Removes key; the section goes with its last key.")
      .def("_keys", [](const Section& s) {
        const SectionReader reader = s.Require();
        py::list out(reader.Size());
        std::size_t i = 0;
        reader.ForEach([&](std::string_view key, ValueType, std::string_view) {
          out[i++] = NameObject(key, s.raw);
        });
        return out;
      })
      .def("_values", [](const Section& s) {
        const SectionReader reader = s.Require();
        py::list out(reader.Size());
        std::size_t i = 0;
        reader.ForEach([&](std::string_view, ValueType type, std::string_view payload) {
          out[i++] = ValueObject(type, payload, s.raw);
        });
        return out;
      })
      .def("_items", [](const Section& s) {
        const SectionReader reader = s.Require();
        py::list out(reader.Size());
        std::size_t i = 0;
        reader.ForEach([&](std::string_view key, ValueType type, std::string_view payload) {
          out[i++] = py::make_tuple(NameObject(key, s.raw), ValueObject(type, payload, s.raw));
        });
        return out;
      })
      .def("kind", [](const Section& s, const py::handle& key) {
        ValueType type;
        std::string_view payload;
        if (!s.Require().Find(EncodeName(key, "a key"), type, payload)) RaiseKeyError(key);
        switch (type) {
          case ValueType::Int: return "int";
          case ValueType::Real: return "real";
          default: return "text";
        }
      }, py::arg("key"),
           "The stored type of the value under key: 'int', 'real' or 'text'.")
      .def("__iter__", [](const Section& s) { return py::iter(py::cast(s).attr("_keys")()); })
      .def("__repr__", [](const Section& s) {
        const std::size_t count = s.Reader().Size();
        return py::str("<Section {}: {} key{}>")
            .format(py::repr(NameObject(s.name, s.raw)), count, count == 1 ? "" : "s");
      })
      .def_property_readonly(
          "name", [](const Section& s) { return NameObject(s.name, s.raw); },
          "The section's name (bytes in a raw view).");

  py::class_<Container, ContainerPtr>(m, "Container")
      .def("__len__", [](const Container& c) { return SectionCount(c); })
      .def("__contains__", [](const Container& c, const py::handle& name) {
        if (!PyUnicode_Check(name.ptr()) && !PyBytes_Check(name.ptr())) return false;
        return ReadSection(c, EncodeName(name, "a section name")).Exists();
      })
      .def("section", [](const ContainerPtr& c, const py::handle& name, bool raw, bool create) {
        std::string n = EncodeName(name, "a section name");
        if (!create && !ReadSection(*c, n).Exists()) {
          RaiseKeyError(name);
        }
        return Section{c, std::move(n), raw};
      }, py::arg("name"), py::kw_only(), py::arg("raw") = false, py::arg("create") = false)
      .def("__delitem__", [](Container& c, const py::handle& name) {
        const std::string n = EncodeName(name, "a section name");
        std::unique_lock writing(c.lock);
        editing::EditStep step;
        const Status status = editing::DeleteSection(DocumentToEdit(c, n), n, step);
        if (!status.ok()) RaiseEditRefusal(status, name);
      })
      .def("section_names", [](const Container& c, bool raw) {
        py::list out;
        ForEachSectionName(c, [&](std::string_view name) { out.append(NameObject(name, raw)); });
        return out;
      }, py::kw_only(), py::arg("raw") = false)
      .def("dumps", [](Container& c) { return Dump(c); })
      .def("_copy", [](const Container& c) {
        // Values are immutable: a shallow copy of the Document is a deep one.
        auto copy = std::make_shared<Container>();
        std::shared_lock reading(c.lock);
        copy->document = c.document;
        // Shared, and so changed where it lies by neither.
        copy->body = c.body;
        copy->splice = c.splice;
        copy->settings = c.settings;
        copy->pass = c.pass;
        copy->path = c.path;
        copy->read = c.read;
        copy->fileSize = c.fileSize;
        copy->storedCheckValue = c.storedCheckValue;
        copy->markerChosen = c.markerChosen;
        copy->caseSensitive = c.caseSensitive;
        copy->version = c.version;
        return copy;
      })
      .def("save", [](Container& c, const py::object& path, bool force) {
        Save(c, path, force);
      }, py::arg("path") = py::none(), py::kw_only(), py::arg("force") = false)
      .def("to_json", [](Container& c) { return TextOfForm(c, true); })
      .def("to_ini", [](Container& c) { return TextOfForm(c, false); })
      .def_property_readonly("settings", [](Container& c) {
        return SettingsDict(EffectiveSettings(c));
      })
      .def_property_readonly("path", [](const Container& c) -> py::object {
        if (c.path.empty()) return py::none();
        return FsName(c.path);
      })
      .def_property_readonly("pass_", [](const Container& c) { return py::bytes(c.pass); })
      .def_property(
          "case_sensitive", [](const Container& c) { return c.caseSensitive; },
          [](Container& c, bool allowed) {
            std::unique_lock writing(c.lock);
            c.caseSensitive = allowed;
          })
      .def_property_readonly("info", [](const Container& c) {
        if (!c.read) return std::string();
        const ReadFacts& facts = *c.read;
        return text::InfoHeaderLines(c.fileSize, facts.header, facts.computed, c.pass).lines +
               text::InfoContentLines(facts.marker, facts.bodySize, SectionCount(c), EntryCount(c));
      })
      .def_property_readonly("file_size", [](const Container& c) { return c.fileSize; })
      .def_property_readonly("check_value", [](const Container& c) { return c.storedCheckValue; })
      .def("_memory", [](const Container& c) {
        // What the container holds, in bytes: the body and its index (and
        // where its sections lie), and the Document's arena.
        py::dict held;
        const BodyIndex* index = c.body.get();
        // The body's buffer has room reserved behind it, which is not
        // touched until an edit needs it: its size is what is held.
        held["body"] = index ? index->bytes.size() : 0;
        held["index"] = index ? index->sections.capacity() * sizeof(BodyIndex::IndexedSection) +
                                    index->entries.capacity() * sizeof(std::uint32_t) +
                                    (index->runs ? index->runs->capacity() * sizeof(SectionRun) : 0)
                              : 0;
        held["document"] = GetArenaUse(c.document).handedOut;
        return held;
      })
      .def_property_readonly("entry_count", [](const Container& c) {
        return EntryCount(c);
      })
      .def("_set_settings", [](Container& c, const py::object& compress, const py::object& marker,
                               const py::object& scramble, const py::object& pass) {
        std::unique_lock writing(c.lock);
        if (!marker.is_none()) {
          const int value = marker.cast<int>();
          if (value < 0 || value > 255) throw py::value_error("marker must be 0 to 255");
          c.settings.marker = static_cast<std::uint8_t>(value);
          c.markerChosen = true;
        } else if (!compress.is_none() && compress.cast<bool>() && !c.settings.compressed) {
          c.markerChosen = false;
        }
        if (!compress.is_none()) c.settings.compressed = compress.cast<bool>();
        if (!scramble.is_none()) c.settings.scrambled = scramble.cast<bool>();
        if (!pass.is_none()) {
          c.pass = SealingPass(pass);
          c.settings.sealed = !c.pass.empty();
        }
      });

  m.def("open", &Open, py::arg("path"), py::arg("pass_") = py::none());
  m.def("loads", &Loads, py::arg("data"), py::arg("pass_") = py::none());
  m.def("from_json", [](const py::object& text, const py::object& pass) { return FromText(text, true, pass); },
        py::arg("text"), py::arg("pass_") = py::none());
  m.def("from_ini", [](const py::object& text, const py::object& pass) { return FromText(text, false, pass); },
        py::arg("text"), py::arg("pass_") = py::none());
  m.def("_new", []() { return std::make_shared<Container>(); });
  m.def("least_frequent_byte", [](const py::bytes& data) {
    const std::string_view view = data;
    return static_cast<int>(
        LeastFrequentByte({reinterpret_cast<const std::uint8_t*>(view.data()), view.size()}));
  });
  m.def("_decode_name", [](const py::bytes& b) { return DecodeName(std::string_view(b)); });
  m.def("_encode_name", [](const py::object& s) { return py::bytes(EncodeName(s, "a name")); });
}
