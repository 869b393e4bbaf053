#pragma once
// The configuration mode's window.

#include <QDialog>

namespace prismara {

// The settings dialog TfrmSetting, as a top-level window owned by the caller,
// with the tool tips of all its controls kept up for five seconds. Throws
// ERegistryError when the settings cannot be read.
QDialog* CreateSettingsDialog();

} // namespace prismara
