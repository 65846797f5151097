// Entry point of QORV Viewer. The program takes no command line.
#include <windows.h>

#include "main_window.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  return qorv::viewer::RunViewer(instance);
}
