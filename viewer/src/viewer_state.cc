/*
 * Defines the viewer's one shared record and a reset that empties its texts with a leading zero.
 */
#include "viewer_state.h"

namespace qorv::viewer {

ViewerState viewerState;

void ResetViewerState() {
  viewerState.currentHandle = 0;
  viewerState.filePath[0] = '\0';
  viewerState.passText[0] = '\0';
  viewerState.passKey[0] = 0;
  viewerState.storedCheck = 0;
  viewerState.scrambledFlag = 0;
}

}  // namespace qorv::viewer
