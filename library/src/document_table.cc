#include "qorv/document_table.h"

#include <memory>
#include <new>
#include <utility>

#include "qorv/file_bytes.h"
#include "qorv/container.h"

namespace qorv {

namespace {

// Never destroyed: Documents still open at exit are reclaimed with the
// process rather than cleared one by one.
DocumentTable& Table() {
  static DocumentTable* const table = new DocumentTable;
  return *table;
}

// The handle generator's state starts at the same value in every process.
std::uint32_t generatorState = 1;

// Parses buffer into a new Document under handle, which is drawn and free;
// registers it, or leaves nothing behind on a refusal.
DocumentHandle RegisterParsed(DocumentHandle handle, ByteBuffer& buffer, const char* name,
                              const char* pass, Refusal& why);

}  // namespace

const DocumentTable& GetDocumentTable() { return Table(); }

const Document* FindDocument(DocumentHandle handle) {
  const DocumentTable& table = Table();
  const auto it = table.find(handle);
  return it == table.end() ? nullptr : it->second;
}

DocumentHandle NewDocumentHandle() {
  // At most MaxOpenDocuments of the 32767 non-zero draws are in use, so the
  // loop always ends.
  for (;;) {
    generatorState = generatorState * 214013u + 2531011u;
    const auto handle = static_cast<DocumentHandle>(generatorState >> 16 & 0x7FFF);
    if (handle != 0 && !Table().contains(handle)) return handle;
  }
}

Document& CreateDocument(DocumentHandle handle) {
  auto document = std::make_unique<Document>();
  const auto [it, inserted] = Table().emplace(handle, document.get());
  if (inserted) document.release();  // the table owns it now
  return *it->second;
}

void SetPassKey(DocumentHandle handle, const char* pass) {
  const auto it = Table().find(handle);
  if (it == Table().end() || it->second == nullptr) return;
  it->second->passKey = MakePassKey(pass);
}

DocumentHandle OpenDocument(const char* path, const char* pass) {
  Refusal ignored;
  return OpenDocument(path, pass, ignored);
}

DocumentHandle OpenDocument(const char* path, const char* pass, Refusal& why) {
  why = {};
  if (Table().size() >= MaxOpenDocuments) {
    why.reason = RefusalReason::TooManyOpen;
    return -1;
  }
  const DocumentHandle handle = NewDocumentHandle();
  try {
    ByteBuffer buffer;
    if (!ReadFileBytes(path, buffer, why)) return -1;
    return RegisterParsed(handle, buffer, path, pass, why);
  } catch (const std::bad_alloc&) {
    why = {RefusalReason::TooLarge, 0};
    return -1;
  }
}

DocumentHandle OpenDocumentFromBytes(ByteBuffer bytes, const char* name, const char* pass,
                                     Refusal& why) {
  why = {};
  if (Table().size() >= MaxOpenDocuments) {
    why.reason = RefusalReason::TooManyOpen;
    return -1;
  }
  const DocumentHandle handle = NewDocumentHandle();
  // The same limit as for a file: sizes are 32-bit signed counts.
  if (bytes.size() >= FileSizeLimit) {
    why.reason = RefusalReason::TooLarge;
    return -1;
  }
  return RegisterParsed(handle, bytes, name, pass, why);
}

void CloseDocument(DocumentHandle handle) {
  const auto it = Table().find(handle);
  if (it == Table().end()) return;
  std::unique_ptr<Document> document(it->second);
  Table().erase(it);
  if (document) ClearDocument(*document);
}

namespace {

DocumentHandle RegisterParsed(DocumentHandle handle, ByteBuffer& buffer, const char* name,
                              const char* pass, Refusal& why) {
  try {
    Document& document = CreateDocument(handle);
    SetPassKey(handle, pass);
    const PassKey key = document.passKey;
    if (ParseContainer(buffer, document, key, why.reason) < 0) {
      CloseDocument(handle);
      return -1;
    }
    document.path = name != nullptr ? name : "";
    return handle;
  } catch (const std::bad_alloc&) {
    CloseDocument(handle);
    why = {RefusalReason::TooLarge, 0};
    return -1;
  }
}

}  // namespace

}  // namespace qorv
