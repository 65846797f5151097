// The viewer's process-wide record: what the main window shows and what the
// last drop left behind.
#pragma once

#include <cstdint>

#include "qorv/codec.h"
#include "qorv/document_table.h"

namespace qorv::viewer {

// Every text buffer of the viewer: 511 bytes and a terminating zero.
inline constexpr int TextBufferSize = 512;

struct ViewerState {
  // The Document shown. A drop refused before the open leaves the old value,
  // which then names no open Document; a refused open leaves -1.
  DocumentHandle currentHandle = 0;
  char filePath[TextBufferSize] = {};   // ANSI path of the last dropped file
  char passText[TextBufferSize] = {};   // ANSI pass entered for it
  PassKey passKey{};                    // derived from passText for the header check
  std::int32_t scrambledFlag = 0;       // header byte 5, zero-extended
  CheckValue storedCheck = 0;           // header bytes 22 to 29
};

extern ViewerState viewerState;

// Back to the state of a fresh start: no handle, empty texts, no key.
void ResetViewerState();

}  // namespace qorv::viewer
