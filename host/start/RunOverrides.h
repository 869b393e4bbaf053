#pragma once
// Settings for one run of the saver only. A screen-saver daemon's options
// panel (xscreensaver's) hands its choices to prismara-saver as arguments,
// which passes them on in the environment variable PRISMARA_RUN_SETTINGS as
// "Name=Value" words: the conversion, size, wait, change and motion, the
// brightness change, and whether the frame rate is shown. They go into the
// run's own copy of the stored values, never into the settings record, so the
// store never learns of them: a run with them leaves the store as a run
// without them does.

#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace prismara {

struct TRunSettings;

class TRunOverrides {
public:
    // Parses the words; a word that names no setting, or a value outside the
    // setting's range, is left out, and the reason is added to errors (one
    // line each).
    static TRunOverrides Parse(std::string_view text, std::string& errors);

    // The overrides of this process, from PRISMARA_RUN_SETTINGS, parsed once;
    // what was left out is said once on standard error.
    static TRunOverrides& FromEnvironment();

    // Puts the overrides into the run's values, and starts the frame-rate
    // report on standard error when it is wanted: its timer belongs to owner,
    // and framesDrawn counts the frames shown so far. owner must outlive the
    // report, and framesDrawn must work for as long as owner lives.
    void Apply(TRunSettings& settings, QObject& owner, std::function<int()> framesDrawn);

    bool Empty() const;
    std::optional<int> UnitType, Size, Weight, Move, MovePositionType;
    std::optional<bool> BrightnessChange, ShowFrameRate;

private:
    QPointer<QTimer> frameRate_; // owned by the owner Apply was given
};

} // namespace prismara
