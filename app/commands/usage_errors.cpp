#include "app/commands/usage_errors.h"

#include <algorithm>
#include <memory>
#include <numeric>

#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

// The command the words name (the first word that is not an option), or the program itself.
const CLI::App& NamedCommand(const CLI::App& program, const std::vector<std::string>& args,
                             std::size_t& commandAt) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].empty() || args[i].front() == '-')
            continue;
        for (const CLI::App* command : program.get_subcommands({})) {
            if (command->check_name(args[i])) {
                commandAt = i;
                return *command;
            }
        }
        break;
    }
    commandAt = args.size();
    return program;
}

std::string HelpOf(const CLI::App& program, const CLI::App& command) {
    if (&command == &program)
        return "(" + program.get_name() + " --help)";
    return "(" + program.get_name() + " " + command.get_name() + " --help)";
}

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The option `word` names ("--name=value" and "-j4" name "--name" and "-j"), or nullptr when
// `command` has none of that name. `help` is set for the help every command has.
const CLI::Option* OptionNamed(const CLI::App& command, const std::string& word, bool& help) {
    std::string name = word.substr(0, word.find('='));
    if (name.size() > 2 && name[1] != '-')
        name = name.substr(0, 2);
    help = name == "-h" || name == "--help";
    return command.get_option_no_throw(name);
}

// The first word after the command that looks like an option the command lacks; the value
// after an option that takes one ("--timeout -5") is not taken for one.
std::string UnknownOptionIn(const CLI::App& command, const std::vector<std::string>& args,
                            std::size_t from) {
    for (std::size_t i = from; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--")
            break;
        if (word.size() < 2 || word.front() != '-')
            continue;
        bool help = false;
        const CLI::Option* option = OptionNamed(command, word, help);
        if (option == nullptr && !help)
            return word.substr(0, word.find('='));
        const bool valueJoined =
            word.find('=') != std::string::npos || (word.size() > 2 && word[1] != '-');
        if (option != nullptr && option->get_type_size() != 0 && !valueJoined)
            ++i;
    }
    return "";
}

// A required option or positional the command line does not give.
const CLI::Option* MissingRequired(const CLI::App& command) {
    for (const CLI::Option* option : command.get_options()) {
        if (option->get_required() && option->count() == 0)
            return option;
    }
    return nullptr;
}

// How an option is named in a message: "-o/--output" is "--output", a positional its name.
std::string NameOf(const CLI::Option& option) {
    if (option.get_positional() && option.get_lnames().empty() && option.get_snames().empty())
        return option.get_name(true, false);
    if (!option.get_lnames().empty())
        return "--" + option.get_lnames().front();
    return "-" + option.get_snames().front();
}

// The word that stands for an option's value: the type name it was given, up to the checks
// the parser appends (`DIR:DIR`), and a word for the parser's own names.
std::string ValueWord(const CLI::Option& option) {
    std::string name = option.get_type_name();
    name = name.substr(0, name.find(':'));
    if (name == "TEXT")
        return "VALUE";
    if (name == "INT" || name == "UINT")
        return "N";
    if (name == "FLOAT")
        return "NUMBER";
    return name;
}

std::string Described(const CLI::Option& option) {
    const std::string& text = option.get_description();
    return text.empty() ? "" : " (" + text + ")";
}

// The parser's own text for errors the program has no better words for, without its habit
// of an empty first word ("--port: Value 70000 not in range [0 - 65535]").
std::string ParserText(const CLI::ParseError& error) {
    std::string text = error.what();
    if (!text.empty() && std::isupper(static_cast<unsigned char>(text.front())) &&
        text.rfind("A ", 0) != 0)
        text.front() = static_cast<char>(std::tolower(static_cast<unsigned char>(text.front())));
    return text;
}

class ReadableHelp : public CLI::Formatter {
public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (!option->get_option_text().empty())
            return " " + option->get_option_text();
        // A positional's name is its value already.
        if (option->get_type_size() == 0 || option->get_positional())
            return "";
        std::string text = " " + ValueWord(*option);
        if (option->get_expected_max() == CLI::detail::expected_max_vector_size)
            text += " ...";
        return text;
    }
    std::string make_option_desc(const CLI::Option* option) const override {
        std::string text = option->get_description();
        const std::string& value = option->get_default_str();
        // A description that speaks of its default already says it best; one that ends in a
        // remark in brackets takes the default first in them: "(default 8080; 0 picks ...)".
        if (value.empty() || text.find("default") != std::string::npos)
            return text;
        const std::size_t open = text.rfind('(');
        if (!text.empty() && text.back() == ')' && open != std::string::npos)
            return text.insert(open + 1, "default " + value + "; ");
        return text + " (default " + value + ")";
    }
};

}  // namespace

std::string NearestOption(const CLI::App& command, const std::string& typed) {
    std::string best;
    std::size_t bestDistance = 0;
    for (const CLI::Option* option : command.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            const std::string candidate = "--" + name;
            // An abbreviation counts as near as one wrong letter.
            const std::size_t distance =
                candidate.rfind(typed, 0) == 0 ? 1 : EditDistance(typed, candidate);
            if (best.empty() || distance < bestDistance) {
                best = candidate;
                bestDistance = distance;
            }
        }
    }
    // Within a third of the name: "--content-rot" is near "--content-root", "--x" near nothing.
    if (best.empty() || bestDistance * 3 > std::max<std::size_t>(typed.size(), 3))
        return "";
    return best;
}

std::string UsageErrorLine(const CLI::App& program, const std::vector<std::string>& args,
                           const CLI::ParseError& error) {
    std::size_t commandAt = 0;
    const CLI::App& command = NamedCommand(program, args, commandAt);
    const std::string help = HelpOf(program, command);

    // An option the command lacks is the likely cause of whatever the parser made of it.
    if (const std::string unknown =
            UnknownOptionIn(command, args, &command == &program ? 0 : commandAt + 1);
        !unknown.empty()) {
        const std::string near = NearestOption(command, unknown);
        return "unknown option " + system::NameForTerminal(unknown) +
               (near.empty() ? "" : "; did you mean " + near + "?") + " " + help;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        // The parser lists the words it did not expect, last first.
        const std::string what = error.what();
        const std::size_t colon = what.find(": ");
        std::string words = colon == std::string::npos ? what : what.substr(colon + 2);
        return "too many arguments; not expected: " + system::NameForTerminal(words) + " " + help;
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        if (&command == &program)
            return "a command is needed " + help;
        if (const CLI::Option* missing = MissingRequired(command)) {
            const std::string value = missing->get_positional() ? "" : " " + ValueWord(*missing);
            return command.get_name() + " needs " + NameOf(*missing) + value + Described(*missing) +
                   " " + help;
        }
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const std::string what = error.what();
        const CLI::Option* option = command.get_option_no_throw(what.substr(0, what.find(':')));
        if (option != nullptr)
            return NameOf(*option) + " needs a value: " + NameOf(*option) + " " +
                   ValueWord(*option) + " " + help;
    }
    return system::NameForTerminal(ParserText(error)) + " " + help;
}

void UseReadableHelp(CLI::App& program) {
    program.formatter(std::make_shared<ReadableHelp>());
}

}  // namespace zarnok::commands
