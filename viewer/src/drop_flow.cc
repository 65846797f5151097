#include "drop_flow.h"

#include <algorithm>
#include <new>
#include <span>

#include "qorv/container.h"
#include "qorv/file_bytes.h"
#include "pass_prompt.h"
#include "resource.h"
#include "section_lists.h"
#include "viewer_state.h"
#include "viewer_texts.h"

namespace qorv::viewer {

namespace {

// A file of HeaderSize bytes or fewer skips the header check: the library
// refuses it, with the path and an empty pass shown.
enum class HeaderCheck { Passed, Skipped, Refused };

// Reads the dropped file whole, tests its magic and check value, and asks
// for the pass when its scrambled flag is set. Files that cannot be opened,
// are 2 GiB or larger, or do not fit in memory are refused.
HeaderCheck CheckDroppedHeader(HWND window) {
  ViewerState& state = viewerState;
  CheckValue payloadCheck = 0;
  {
    ByteBuffer bytes;
    Refusal why;
    try {
      if (!ReadFileBytes(state.filePath, bytes, why)) return HeaderCheck::Refused;
    } catch (const std::bad_alloc&) {
      return HeaderCheck::Refused;
    }
    if (bytes.size() <= HeaderSize) return HeaderCheck::Skipped;

    const ContainerHeader header =
        ReadContainerHeader(std::span<const std::uint8_t>(bytes).first<HeaderSize>());
    if (!HasContainerMagic(header)) return HeaderCheck::Refused;
    state.scrambledFlag = header.scrambledFlag;
    state.storedCheck = header.checkValue;
    // The check covers the payload as stored. Taking it now lets the file's
    // bytes go before the prompt waits for the user.
    payloadCheck = ComputeCheckValue(std::span<const std::uint8_t>(bytes).subspan(HeaderSize));
  }

  if (state.scrambledFlag != 0) PromptForPass(state.passText, window);
  state.passKey = MakePassKey(state.passText);
  if (ApplyPassKey(state.passKey, payloadCheck) != state.storedCheck) return HeaderCheck::Refused;
  return HeaderCheck::Passed;
}

// One mask character for each character (not byte) of the pass, in the
// system's ANSI code page.
void ShowMaskedPass(HWND window, const char* pass) {
  char mask[TextBufferSize] = {};
  int length = 0;
  for (const char* character = pass; *character != '\0' && length < TextBufferSize - 1;
       character = CharNextA(character)) {
    mask[length++] = PassMaskCharacter;
  }
  SetDlgItemTextA(window, IDC_PASS_SHOWN, mask);
}

}  // namespace

int CloseCurrentDocument() {
  if (FindDocument(viewerState.currentHandle) == nullptr) return -1;
  CloseDocument(viewerState.currentHandle);
  return 0;
}

void ShowErrorBox(HWND window) {
  MessageBoxA(window, ErrorBoxText, ErrorBoxCaption, MB_OK | MB_ICONWARNING);
}

INT_PTR OnDropFiles(HWND window, HDROP drop) {
  ViewerState& state = viewerState;
  state.filePath[0] = '\0';
  state.passText[0] = '\0';
  state.passKey[0] = 0;
  CloseCurrentDocument();  // before anything is known about the new file

  // Only the first file of a drop counts. A path too long for the buffer
  // stays empty rather than cut: a cut path could name another file.
  if (DragQueryFileA(drop, 0, nullptr, 0) < TextBufferSize) {
    DragQueryFileA(drop, 0, state.filePath, TextBufferSize);
  }
  DragFinish(drop);
  ClearListView(window, IDC_SECTION_LIST);
  ClearListView(window, IDC_ENTRY_LIST);

  if (CheckDroppedHeader(window) == HeaderCheck::Refused) {
    ShowErrorBox(window);
    return TRUE;
  }
  SetDlgItemTextA(window, IDC_FILE_PATH, state.filePath);
  ShowMaskedPass(window, state.passText);
  state.currentHandle = FillSectionList(window, state.filePath, state.passText);
  if (state.currentHandle == -1) ShowErrorBox(window);
  return TRUE;
}

}  // namespace qorv::viewer
