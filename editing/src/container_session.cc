#include "qorv/editing/container_session.h"

#include <algorithm>
#include <new>
#include <string_view>

#include "qorv/codec.h"
#include "qorv/container.h"

namespace qorv::editing {

namespace {

std::string_view LeadingOf(const ByteBuffer& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), SettingsBytes)};
}

}  // namespace

DocumentHandle OpenContainerBytes(ByteBuffer bytes, const std::string& name,
                                  std::span<const text::PassForm> forms, Refusal& why,
                                  OpenedWith& with) {
  // The library takes the pass up to its first zero byte.
  const std::string pass = text::OpeningPass(forms, bytes).c_str();
  // Copied here because the bytes are moved away by the open below, while the settings are worked
  // out from them afterwards.
  const std::string leading(LeadingOf(bytes));
  const DocumentHandle handle =
      OpenDocumentFromBytes(std::move(bytes), name.c_str(), pass.c_str(), why);
  if (handle < 0) return handle;
  with.pass = pass;
  with.settings = text::SettingsOf(leading, FindDocument(handle)->passKey);
  return handle;
}

bool DecodeContainerBytes(ByteBuffer& bytes, std::span<const text::PassForm> forms,
                          RefusalReason& why, OpenedWith& with, CheckValue& computed) {
  const std::string pass = text::OpeningPass(forms, bytes).c_str();
  const PassKey key = MakePassKey(pass.c_str());
  const std::string leading(LeadingOf(bytes));
  why = RefusalReason::None;
  if (bytes.size() >= FileSizeLimit) {
    why = RefusalReason::TooLarge;
    return false;
  }
  try {
    if (!DecodeContainer(bytes, key, why, computed)) return false;
  } catch (const std::bad_alloc&) {
    why = RefusalReason::TooLarge;
    return false;
  }
  with.pass = pass;
  with.settings = text::SettingsOf(leading, key);
  return true;
}

bool ParseContainerBytes(ByteBuffer bytes, std::span<const text::PassForm> forms,
                         Document& document, RefusalReason& why, OpenedWith& with) {
  OpenedWith decoded;
  CheckValue computed = 0;
  if (!DecodeContainerBytes(bytes, forms, why, decoded, computed)) return false;
  try {
    Document opened;
    if (ParseContainerBody(bytes, opened, why) < 0) return false;
    opened.passKey = MakePassKey(decoded.pass.c_str());
    document = std::move(opened);
  } catch (const std::bad_alloc&) {
    why = RefusalReason::TooLarge;
    return false;
  }
  with = std::move(decoded);
  return true;
}

DocumentHandle OpenContainerFile(const ContainerFile& file, std::span<const text::PassForm> forms,
                                 Refusal& why, OpenedWith& with, ByteBuffer& mismatched) {
  mismatched.clear();
  const std::string first = forms.empty() ? std::string() : forms.front().bytes.c_str();
  DocumentHandle handle = file.open(first, why);
  std::string pass = first;
  if (handle < 0 && why.reason == RefusalReason::CheckValueMismatch) {
    if (!file.readWhole(mismatched)) {
      mismatched.clear();
      return handle;
    }
    const std::string matching = text::OpeningPass(forms, mismatched).c_str();
    // The pass that has just failed would fail again, so the first refusal stands. The bytes read
    // stay in mismatched for the caller.
    if (matching == first) return handle;
    handle = file.open(matching, why);
    pass = matching;
  }
  if (handle < 0) return handle;
  with.pass = pass;
  with.settings = text::SettingsOf(file.readLeading(SettingsBytes), FindDocument(handle)->passKey);
  return handle;
}

}  // namespace qorv::editing
