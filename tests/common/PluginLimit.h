#pragma once
// The plug-in answer limit shortened for a test, through the test seam
// PRISMARA_PLUGIN_LIMIT_MS, so that a plug-in that never answers is given up
// after a fraction of a second instead of the real 5 s. One test in the
// engine's tests still waits the real limit.

#include <stdlib.h>

#include <map>
#include <string>

namespace prismara::test {

inline constexpr const char* kShortPluginLimitMs = "400";
// The error text for a plug-in that did not answer within the short limit.
inline constexpr const char* kShortPluginLimitText = "プラグインが0.4秒以内に応答しませんでした";

// In this process and the programs it starts, for as long as the object lives.
class ShortPluginLimit {
public:
    explicit ShortPluginLimit(bool on = true) : on_(on)
    {
        if (on_)
            ::setenv("PRISMARA_PLUGIN_LIMIT_MS", kShortPluginLimitMs, 1);
    }
    ~ShortPluginLimit()
    {
        if (on_)
            ::unsetenv("PRISMARA_PLUGIN_LIMIT_MS");
    }
    ShortPluginLimit(const ShortPluginLimit&) = delete;
    ShortPluginLimit& operator=(const ShortPluginLimit&) = delete;

private:
    bool on_;
};

// For a program started with an environment of its own.
inline void AddShortPluginLimit(std::map<std::string, std::string>& env)
{
    env["PRISMARA_PLUGIN_LIMIT_MS"] = kShortPluginLimitMs;
}

} // namespace prismara::test
