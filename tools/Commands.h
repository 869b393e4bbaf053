#pragma once
// The subcommands of prismara-render. Each takes the arguments after its name
// and returns the exit status; main.cpp lists them.

#include <span>
#include <string>

namespace prismara::render {

// prismara-render tile: one tile from a source picture.
int RunTileCommand(std::span<const std::string> args);
// prismara-render frames: the saver's frames as PNG files or a video stream.
int RunFramesCommand(std::span<const std::string> args);

} // namespace prismara::render
