#include <cstdio>
#include <vector>

#include "app/commands.h"

int main(int argc, char** argv) {
    CLI::App program{
        "zarnok: reads Zarnok model files (.model, .mesh) from the game's extracted content tree "
        "and imports them as a scene.",
        "zarnok"};
    program.require_subcommand(1);

    std::vector<zarnok::Command> commands;
    commands.push_back(zarnok::AddImportCommand(program));
    commands.push_back(zarnok::AddInspectCommand(program));
    commands.push_back(zarnok::AddPluginsCommand(program));

    try {
        program.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return program.exit(help);
    } catch (const CLI::CallForAllHelp& help) {
        return program.exit(help);
    } catch (const CLI::ParseError& error) {
        program.exit(error);
        return 2;
    }
    for (const zarnok::Command& command : commands) {
        if (command.app->parsed())
            return command.run();
    }
    return 2;
}
