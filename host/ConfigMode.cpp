#include "host/ConfigMode.h"

#include "settings/UDialogCommon.h"
#include "settings/USetting.h"

#include <QWidget>

namespace prismara {

QDialog* CreateSettingsDialog()
{
    auto* dialog = new TfrmSetting;
    // Every tool tip of the configuration, also of controls without a hint of
    // their own, stays up as long as the hints do.
    dialog->setToolTipDuration(HintHidePause);
    for (QWidget* child : dialog->findChildren<QWidget*>())
        child->setToolTipDuration(HintHidePause);
    return dialog;
}

} // namespace prismara
