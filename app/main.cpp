/*
 * Builds the CLI11 program, registers its subcommands, rewrites the arguments, then parses them
 * and runs whichever subcommand was parsed. main wraps this in the console and interrupt setup and
 * turns any escaping exception into a message and exit status 1. Usage problems end with status 2
 * instead. A run that succeeded still fails when standard output cannot be finished.
 */
#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "app/commands/commands.h"
#include "app/commands/started_alone.h"
#include "app/commands/usage_errors.h"
#include "app/system/console_output.h"
#include "app/system/interrupt.h"
#include "app/system/system.h"

namespace {

int Run(int argc, char** argv) {
    CLI::App program{
        "zarnok: reads Zarnok model files (.model, .mesh) from the game's extracted content tree "
        "and imports them as a scene.",
        "zarnok"};
    // A run must name a subcommand. Without one, parse throws a ParseError, which is reported as a
    // usage error below.
    program.require_subcommand(1);
    // A path such as /content/a.model is a file there too, not a "/option" (CLI11's default on
    // Windows); the subcommands inherit this.
    program.allow_windows_style_options(false);
    // Before the commands are added: each takes the program's help formatter.
    zarnok::commands::UseReadableHelp(program);
    zarnok::commands::AddVersionFlag(program);

    std::vector<zarnok::commands::Command> commands;
    commands.push_back(zarnok::commands::AddImportCommand(program));
    commands.push_back(zarnok::commands::AddConvertCommand(program));
    commands.push_back(zarnok::commands::AddConvertWorkerCommand(program));
    commands.push_back(zarnok::commands::AddInspectCommand(program));
    commands.push_back(zarnok::commands::AddPluginsCommand(program));
    commands.push_back(zarnok::commands::AddRenderCommand(program));
    commands.push_back(zarnok::commands::AddServeCommand(program));
    commands.push_back(zarnok::commands::AddBrowseCommand(program));
    commands.push_back(zarnok::commands::AddHelpCommand(program));

    // Double-clicked in a file manager: a console that would close before it could be read.
    if (argc == 1 && zarnok::system::ConsoleOfItsOwn())
        return zarnok::commands::WelcomeAndWait();
    // The predicate tells WithFolderCommand whether a path is an existing directory, and its
    // result replaces argc and argv from here on.
    std::vector<std::string> words =
        zarnok::commands::WithFolderCommand(program, {argv, argv + argc}, [](const std::string& path) {
            const std::optional<zarnok::system::FileStatus> status = zarnok::system::StatusOf(path);
            return status && status->directory;
        });
    // The pointers point into the strings in words, so words must stay alive through parsing and
    // the command's run.
    std::vector<char*> pointers;
    for (std::string& word : words)
        pointers.push_back(word.data());
    argc = static_cast<int>(pointers.size());
    argv = pointers.data();

    // Said before parsing, which would only find the word unexpected.
    if (const std::optional<std::string> unknown =
            zarnok::commands::UnknownCommand(program, argc, argv)) {
        zarnok::system::PrintProblem(*unknown);
        return 2;
    }

    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return program.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return program.exit(help);
    } catch (const CLI::CallForVersion& version) {
        return program.exit(version);
    } catch (const CLI::ParseError& error) {
        // The arguments without the program's name: std::min(argc, 1) skips argv[0] when there is
        // one, and an argc of 0 gives an empty list.
        const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
        zarnok::system::PrintProblem(zarnok::commands::UsageErrorLine(program, args, error));
        return 2;
    }
    // The parsed subcommand's run result becomes the exit status. If none is marked parsed, the
    // status is 2.
    for (const zarnok::commands::Command& command : commands) {
        if (command.app->parsed())
            return command.run();
    }
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    zarnok::system::PrepareConsole();
    zarnok::system::InstallInterruptHandlers();
    // This status stays 1 only when Run throws, and each catch below returns its own 1 before
    // output is finished.
    int status = 1;
    try {
        status = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        zarnok::system::PrintProblem("out of memory");
        return 1;
    } catch (const std::exception& error) {
        // The exception's text goes through PathForTerminal before it is printed.
        zarnok::system::PrintProblem("internal error: " +
                                     zarnok::system::PathForTerminal(error.what()));
        return 1;
    } catch (...) {
        zarnok::system::PrintProblem("internal error: an unknown exception");
        return 1;
    }
    // Every command's document (a listing, JSON, the import's summary) must have arrived whole.
    if (const zarnok::util::Status printed = zarnok::system::FinishStandardOutput();
        !printed && status == 0) {
        zarnok::system::PrintProblem(printed.GetError().message);
        return 1;
    }
    return status;
}
