/*
 * Turns the command-line options that every importing command shares into one ImportSettings
 * value, and turns that value back into arguments. AddImportSettings binds each option to a field
 * of the caller's settings, and those fields are filled when CLI11 parses. Alpha and
 * PluginDirectory then read the stored text, and Arguments rebuilds a command line from the same
 * fields for a worker. --alpha is stored lower-cased through TakeAnyCase, and --content-root is
 * stored as an absolute path, so the values passed on mean the same in another working directory.
 */
#include "app/core/import_settings.h"

#include <CLI/CLI.hpp>

#include <filesystem>

#include "app/plugin_client/plugin_library.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::core {

// Looks the stored --alpha text up in kAlphaChoices. Any other word, including an empty one, gives
// an Invalid error whose text is the usage line.
util::Result<exporting::AlphaChoice> ImportSettings::Alpha() const {
    if (const std::optional<exporting::AlphaChoice> choice = exporting::ParseAlphaChoice(alpha))
        return *choice;
    return util::Error{util::ErrorKind::Invalid, "--alpha takes blend, mask, opaque or auto"};
}

// An empty pluginDir resolves to the default folder here, so Arguments always passes an explicit
// --plugin-dir.
std::string ImportSettings::PluginDirectory() const {
    return pluginDir.empty() ? plugin_client::DefaultPluginDirectory() : pluginDir;
}

std::vector<std::string> ImportSettings::Arguments() const {
    // --alpha and --plugin-dir are written even at their defaults, while the flags are added only
    // when set. An empty pluginDir reaches the worker as the resolved default folder.
    std::vector<std::string> arguments{"--alpha", alpha, "--plugin-dir", PluginDirectory()};
    if (includeLods)
        arguments.push_back("--include-lods");
    if (strict)
        arguments.push_back("--strict");
    if (smoothNormals)
        arguments.push_back("--smooth-normals");
    // When contentRoot came through --content-root it is already absolute, so passing it unchanged
    // names the same folder for a worker started elsewhere.
    if (!contentRoot.empty())
        arguments.insert(arguments.end(), {"--content-root", contentRoot});
    return arguments;
}

// The options write into `settings` by reference when the command is parsed, so `settings` must
// outlive that parse.
void AddImportSettings(CLI::App& command, ImportSettings& settings) {
    command.add_flag("--include-lods", settings.includeLods,
                     "tick \"Include lods\" in the options dialog (when it is answered for you): "
                     "level-of-detail meshes are imported too");
    // Values are lower-cased before they are stored, so "MASK" becomes "mask". The help shows the
    // "auto" default and the choices as "blend|mask|opaque|auto".
    TakeAnyCase(
        command.add_option("--alpha", settings.alpha,
                           "alpha mode of textured materials: blend, mask (cutoff 0.5), opaque, or "
                           "auto (mask when the texture has transparent texels, else opaque)"))
        ->capture_default_str()
        ->type_name(ChoicesOf(exporting::kAlphaChoices));
    // --strict-textures, its name before it also covered mesh files, stays for scripts.
    command.add_flag("--strict,--strict-textures", settings.strict,
                     "a model with a missing referenced mesh file, or a missing or undecodable "
                     "texture, fails, and nothing of it is written");
    command.add_flag("--smooth-normals", settings.smoothNormals,
                     "use the host's normals, smooth across each whole mesh, instead of keeping "
                     "the hard edges the file has");
    AddPluginDirOption(command, settings.pluginDir);
    AddContentRootOption(command, settings.contentRoot);
}

CLI::App* AddModelCommand(CLI::App& program, const std::string& name,
                          const std::string& description, std::string& file) {
    CLI::App* command = program.add_subcommand(name, description);
    // FILE is required, so CLI11 reports a usage error when it is absent. The subcommand is
    // returned so the caller can add its own options.
    command->add_option("FILE", file, "the .model or .mesh file")->required();
    return command;
}

void AddPluginDirOption(CLI::App& command, std::string& pluginDir) {
    command
        .add_option("--plugin-dir", pluginDir,
                    "where the plug-in libraries are (default: plugins beside the program, "
                    "or its installed prefix's lib/zarnok/plugins)")
        ->type_name("DIR");
}

void AddContentRootOption(CLI::App& command, std::string& contentRoot) {
    command
        .add_option("--content-root", contentRoot,
                    "the folder references and textures are found from (default: the last "
                    "folder in the model's path named exactly \"content\")")
        ->check(CLI::ExistingDirectory)
        // Workers and reruns must see the same folder whatever their working directory. An
        // empty name is no folder (and has no absolute form).
        ->transform([](std::string value) {
            // A usage error like any other: one line, exit status 2.
            if (value.empty())
                throw CLI::ValidationError("takes a folder; the name given is empty");
            // Made absolute against the working directory at parse time: "assets", given from
            // /work, is stored as /work/assets. It goes through PathFromUtf8 so that the UTF-8
            // text becomes a file-system path.
            return std::filesystem::absolute(util::PathFromUtf8(value)).string();
        })
        ->type_name("DIR");
}

// Lower-cases every value before CLI11 stores it, so "Blend" and "BLEND" both become "blend". The
// help says "any case", and the same option is returned so calls can chain.
CLI::Option* TakeAnyCase(CLI::Option* option) {
    return option->transform([](std::string value) { return util::AsciiLower(value); }, "",
                             "any case");
}

}  // namespace zarnok::core
