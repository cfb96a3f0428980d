#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/commands/commands.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

// The program's command of that name, hidden ones too; nullptr when there is none.
const CLI::App* FindCommand(const CLI::App& program, const std::string& name) {
    for (const CLI::App* command : program.get_subcommands({})) {
        if (command->check_name(name))
            return command;
    }
    return nullptr;
}

std::string UnknownCommandLine(const std::string& name) {
    return "unknown command '" + system::NameForTerminal(name) + "' (zarnok --help lists them)";
}

}  // namespace

std::optional<std::string> UnknownCommand(const CLI::App& program, int argc, char** argv) {
    // The first word that is not an option names the command; options before it are the
    // program's own (--help, --version), which take no value.
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.empty() || word.front() == '-')
            continue;
        if (FindCommand(program, word) != nullptr)
            return std::nullopt;
        return UnknownCommandLine(word);
    }
    return std::nullopt;
}

Command AddHelpCommand(CLI::App& program) {
    auto name = std::make_shared<std::string>();
    CLI::App* app = program.add_subcommand("help", "Show the help of a command, or the program's.");
    app->add_option("command", *name, "the command whose options to show")->type_name("COMMAND");
    return {app, [&program, name]() {
                // The formatter, not help(), which would show the parsed command's: this one's.
                if (name->empty()) {
                    std::fputs(
                        program.get_formatter()
                            ->make_help(&program, program.get_name(), CLI::AppFormatMode::Normal)
                            .c_str(),
                        stdout);
                    return 0;
                }
                // The hidden worker command is no user's to ask about.
                const CLI::App* command = FindCommand(program, *name);
                if (command == nullptr || command->get_group().empty()) {
                    system::PrintProblem(UnknownCommandLine(*name));
                    return 2;
                }
                // Named as `zarnok CMD --help` names it.
                std::fputs(command->get_formatter()
                               ->make_help(command, program.get_name() + " " + command->get_name(),
                                           CLI::AppFormatMode::Normal)
                               .c_str(),
                           stdout);
                return 0;
            }};
}

}  // namespace zarnok::commands
