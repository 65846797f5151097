// OpenDocument on arbitrary file bytes, as they are: written to a scratch file
// and opened by its path with no pass. Whatever the bytes, the open ends in a
// handle or -1, the table changes only by that handle, and the Document is the
// one ParseContainer makes of the same bytes in memory.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "qorv/container.h"
#include "qorv/document_table.h"
#include "qorv/writer.h"

namespace {

// One scratch file for the whole process, removed at exit.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern =
        std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/qorv_fuzz_open_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    qorv::fuzz::Require(fd >= 0, "a scratch file can be made");
    ::close(fd);
    std::atexit([] { ::unlink(ScratchPath().c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using qorv::fuzz::Require;
  const std::string& path = ScratchPath();
  Require(qorv::WriteFileBytes(path, std::span(data, size)), "the scratch file can be written");

  const qorv::DocumentTable before = qorv::GetDocumentTable();
  qorv::Refusal why;
  const qorv::DocumentHandle handle = qorv::OpenDocument(path.c_str(), "", why);

  qorv::ByteBuffer buffer(data, data + size);
  qorv::Document inMemory;
  const std::int32_t records = qorv::ParseContainer(buffer, inMemory, qorv::PassKey{});

  if (handle == -1) {
    Require(records == -1, "a refused file is refused in memory too");
    Require(why.reason != qorv::RefusalReason::None, "a refusal has a reason");
    Require(qorv::GetDocumentTable() == before, "a refusal leaves the table as it was");
    return 0;
  }
  Require(handle >= 1 && handle <= 32767, "handles lie in 1 to 32767");
  Require(!before.contains(handle), "the handle was free");
  Require(qorv::GetDocumentTable().size() == before.size() + 1, "one Document is added");
  const qorv::Document* document = qorv::FindDocument(handle);
  Require(document != nullptr && document->path == path, "the Document knows its path");
  Require(records >= 0 && qorv::fuzz::SameSections(*document, inMemory),
          "the file reads as the same bytes do in memory");
  qorv::CloseDocument(handle);
  Require(qorv::GetDocumentTable() == before, "closing leaves the table as it was");
  return 0;
}
