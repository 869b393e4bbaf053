#pragma once
// How the saver shows errors: the program's own messages (ShowErrorBox and
// ShowError of engine/UCommon.h) in an error box with the error sound, and
// everything else (ShowDefaultError of settings/UDialogCommon.h) in the default
// error display, a box titled with the application's title "Tessellar".
//
// For tests and unattended runs the environment variable PRISMARA_ERROR_LOG=FILE
// replaces both boxes by a record: each text is appended to FILE as one line,
// "box<TAB>text" for the error box and "default<TAB>text" for the default
// display, with a backslash, a carriage return and a line feed inside the text
// written as \\, \r and \n. Nothing modal is shown then, so a run never blocks.

#include <functional>
#include <string>

namespace prismara {

// Installs both displays. Needs the application object.
void InstallErrorBox();

// The error box itself: the error sound, then a modal box with the critical
// icon, the caption "エラー", the text and one button "OK".
void ErrorBox(const std::string& text);

// The default error display itself: a modal box with the critical icon, the
// application's title, the text and one button "OK".
void DefaultErrorBox(const std::string& text);

// Called with true before every modal box opens and with false once it has
// closed: what would cover the box (the saver's full-screen windows) makes way
// for it and comes back after it. An empty function removes the stage.
using BoxStage = std::function<void(bool boxOpen)>;
void SetBoxStage(BoxStage stage);

// Appends the text to the error log as a line of that kind, when
// PRISMARA_ERROR_LOG names one; false when there is none.
bool LogError(const char* kind, const std::string& text);

} // namespace prismara
