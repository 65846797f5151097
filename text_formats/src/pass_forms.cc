/*
 * Works out which bytes a pass may stand for, since the same characters differ between code page
 * 932 and UTF-8. TypedPassForms and PassFileForms build a list in the order of trying, merging
 * forms that give the same key. MatchingPassForm finds the form that fits a container's check
 * value, and OpeningPass turns that into the bytes to open with. DescribeTriedForms words the list
 * for a message. Sealing does not use the list: SealingPassOfTyped yields one code page 932 form
 * or a refusal.
 */
#include "qorv/text/pass_forms.h"

#include <algorithm>

#include "qorv/container.h"
#include "qorv/text/code_page.h"
#include "qorv/text/document_source.h"

namespace qorv::text {

namespace {

// The library takes a pass up to its first zero byte.
PassKey KeyOf(const std::string& bytes) { return MakePassKey(bytes.c_str()); }

// Adds a form, or only its name when an earlier form has the same key: only
// the first eight bytes count, and trying the same key twice tells nothing.
void AddForm(std::vector<PassForm>& forms, std::string bytes, std::string name) {
  // The earlier form keeps its bytes. For 12345678日 both encodings begin with the same eight
  // bytes, so one form remains, carrying both names.
  const PassKey key = KeyOf(bytes);
  for (PassForm& form : forms) {
    if (KeyOf(form.bytes) == key) {
      if (std::find(form.names.begin(), form.names.end(), name) == form.names.end()) {
        form.names.push_back(std::move(name));
      }
      return;
    }
  }
  forms.push_back({std::move(bytes), {std::move(name)}});
}

// The cast matters where char is signed: there a byte such as 0x83 is negative and would not
// compare as 0x80 or more.
bool BeyondAscii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(),
                     [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

}  // namespace

// The order counts: the first form that matches is taken, and the first in the list is the
// fallback when none does. The system code page therefore comes last.
std::vector<PassForm> TypedPassForms(std::string_view typed,
                                     const std::optional<PassForm>& systemForm) {
  std::vector<PassForm> forms;
  if (FindInvalidUtf8(typed)) {
    AddForm(forms, std::string(typed), "typed");
  } else {
    if (std::optional<std::string> cp932 = EncodeCp932(typed)) {
      AddForm(forms, std::move(*cp932), "code page 932");
    }
    AddForm(forms, std::string(typed), "UTF-8");
  }
  if (systemForm) {
    for (const std::string& name : systemForm->names) AddForm(forms, systemForm->bytes, name);
  }
  return forms;
}

// ASCII bytes are the same in code page 932, so they get no second form; "given" then stays the
// sole name, which DescribeTriedForms leaves unsaid.
std::vector<PassForm> PassFileForms(std::string_view bytes) {
  std::vector<PassForm> forms;
  AddForm(forms, std::string(bytes), "given");
  if (BeyondAscii(bytes) && !FindInvalidUtf8(bytes)) {
    if (std::optional<std::string> cp932 = EncodeCp932(bytes)) {
      AddForm(forms, std::move(*cp932), "code page 932");
    }
  }
  return forms;
}

std::optional<std::size_t> MatchingPassForm(std::span<const PassForm> forms,
                                            const ByteBuffer& bytes) {
  if (bytes.size() < HeaderSize) return std::nullopt;  // too short to hold a check value
  const ContainerHeader header =
      ReadContainerHeader(std::span<const std::uint8_t, HeaderSize>(bytes.data(), HeaderSize));
  if (!HasContainerMagic(header)) return std::nullopt;
  // The value over the body does not depend on the pass, so it is computed once and each form's
  // key is applied to it in turn.
  const CheckValue computed = ComputeCheckValue(std::span(bytes).subspan(HeaderSize));
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (ApplyPassKey(KeyOf(forms[i].bytes), computed) == header.checkValue) return i;
  }
  return std::nullopt;
}

// A single form is returned without looking at the container. With several, no match falls back to
// the first, so the result is empty for an empty list or an empty chosen form.
std::string OpeningPass(std::span<const PassForm> forms, const ByteBuffer& bytes) {
  if (forms.empty()) return {};
  const std::size_t chosen = forms.size() > 1 ? MatchingPassForm(forms, bytes).value_or(0) : 0;
  return forms[chosen].bytes;
}

std::string DescribeTriedForms(std::span<const PassForm> forms) {
  // A pass that begins with a zero byte counts as empty here, as it does in KeyOf.
  if (forms.empty() || forms.front().bytes.c_str()[0] == '\0') return "";
  // A pass file's bytes, and nothing else, need no word.
  if (forms.size() == 1 && forms.front().names == std::vector<std::string>{"given"}) return "";
  std::string out = "tried";
  bool first = true;
  for (const PassForm& form : forms) {
    for (const std::string& name : form.names) {
      out += first ? " as " : " and as ";
      out += name;
      first = false;
    }
  }
  return out;
}

// Fills either bytes or refusal. Unlike opening, there is no UTF-8 fallback: a character without
// an exact code page 932 form refuses the whole pass.
SealingPass SealingPassOfTyped(std::string_view typed) {
  if (const std::optional<std::size_t> bad = FindInvalidUtf8(typed)) {
    // The offset counts from zero and the message from one: for "a\xFF" the offset is 1 and the
    // text says byte 2.
    return {std::nullopt,
            "cannot seal with this pass: it is not UTF-8 text (byte " + std::to_string(*bad + 1) + ")"};
  }
  std::string error;
  std::optional<std::string> cp932 = EncodeSourceText(typed, error);
  if (!cp932) {
    return {std::nullopt, "cannot seal with this pass: " + error +
                              ", and the viewer takes a pass as code page 932"};
  }
  return {std::move(cp932), ""};
}

}  // namespace qorv::text
