// prismara-render: the pattern engine without a window. The first word names
// the subcommand; everything after it belongs to that subcommand.

#include "engine/PluginGuard.h"
#include "tools/Commands.h"
#include "tools/RenderCommon.h"

#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using prismara::render::ProgramName;

struct Command {
    std::string_view name;
    std::string_view summary;
    int (*run)(std::span<const std::string> args);
};

// New subcommands join this table.
const Command kCommands[] = {
    {"tile", "convert one cut-out of a picture into a tile and write it as PNG", prismara::render::RunTileCommand},
    {"frames", "make the saver's frames and write them as PNG files or a YUV4MPEG2 stream",
     prismara::render::RunFramesCommand},
};

void PrintUsage(std::ostream& out)
{
    out << "Usage: " << ProgramName << " COMMAND [OPTIONS]\n"
        << "       " << ProgramName << " COMMAND --help\n"
        << "       " << ProgramName << " --version\n\n"
        << "Runs the kaleidoscope engine without a window.\n\nCommands:\n";
    for (const Command& command : kCommands) {
        std::string name(command.name);
        name.resize(10, ' ');
        out << "  " << name << command.summary << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // A plug-in's helper, or anything else of the user's, reads nothing of
    // this process.
    prismara::KeepMemoryPrivate();
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        PrintUsage(std::cerr);
        return 1;
    }
    if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        PrintUsage(std::cout);
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << ProgramName << " " << PRISMARA_VERSION << "\n";
        return 0;
    }
    for (const Command& command : kCommands) {
        if (args[0] == command.name) {
            prismara::render::InstallErrorOutput();
            return command.run(std::span<const std::string>(args).subspan(1));
        }
    }
    std::cerr << ProgramName << ": unknown command \"" << args[0] << "\" (see " << ProgramName << " --help)\n";
    return 1;
}
