#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

// Each subcommand registers its options on the program's parser and returns the exit status
// of its run: 0 success, 1 a failed run, 2 a usage error.
namespace zarnok::commands {

struct Command {
    CLI::App* app = nullptr;
    std::function<int()> run;
};

Command AddInspectCommand(CLI::App& program);
Command AddImportCommand(CLI::App& program);
Command AddPluginsCommand(CLI::App& program);
Command AddRenderCommand(CLI::App& program);
Command AddConvertCommand(CLI::App& program);
Command AddServeCommand(CLI::App& program);
// --port, --bind and --open, as serve and browse take them.
void AddListenOptions(CLI::App& app, int& port, std::string& bind, bool& open);
Command AddBrowseCommand(CLI::App& program);

// `zarnok help [COMMAND]`: the command's help, or the program's.
Command AddHelpCommand(CLI::App& program);
// The line to say when the command line names a command the program lacks ("unknown command
// 'imprt' ..."); nothing when it names one, or none.
std::optional<std::string> UnknownCommand(const CLI::App& program, int argc, char** argv);

// `zarnok --version` (-V): the program's version line ("zarnok 0.1.0 (git ...)"), then its
// plug-ins' versions and what draws its pictures, or "none".
std::string ProgramVersionLine();
std::string VersionText();
void AddVersionFlag(CLI::App& program);

// The hidden command `zarnok convert` starts its worker processes with (convert::kWorkerCommand).
Command AddConvertWorkerCommand(CLI::App& program);

}  // namespace zarnok::commands
