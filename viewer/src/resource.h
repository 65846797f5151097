// Identifiers of the viewer's dialog templates and their controls. Shared by
// the resource script and the code, so it holds only preprocessor defines.
#pragma once

// Main window, template "IDD_DIALOG".
#define IDC_ENTRY_LIST 1
#define IDC_SECTION_LIST 2
#define IDC_SECTION_GROUP 3
#define IDC_ENTRY_GROUP 4
#define IDC_FILE_GROUP 5
#define IDC_FILE_PATH 6
#define IDC_PASS_GROUP 7
#define IDC_PASS_SHOWN 8
#define IDC_SECTION_NAME 9

// Pass prompt, template "IDD_INPUTBOX". The prompt text shares identifier 2
// with IDCANCEL; a static without SS_NOTIFY never sends a command.
#define IDC_PROMPT_TEXT 2
#define IDC_PASS_EDIT 3
