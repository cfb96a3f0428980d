#pragma once

#include <CLI/CLI.hpp>
#include <functional>

// Each subcommand registers its options on the program's parser and returns the exit status
// of its run: 0 success, 1 a failed run, 2 a usage error.
namespace zarnok {

struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

Command AddListingCommand(CLI::App& program);
Command AddImportCommand(CLI::App& program);
Command AddPluginsCommand(CLI::App& program);
Command AddRenderCommand(CLI::App& program);
Command AddConvertCommand(CLI::App& program);

// The hidden command `zarnok convert` starts its worker processes with.
inline constexpr const char* kConvertWorkerCommand = "convert-worker";
Command AddConvertWorkerCommand(CLI::App& program);

}  // namespace zarnok
