#include "app/core/import_settings.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "app/plugin_client/plugin_library.h"

namespace zarnok::core {
namespace {

// The settings a command line gives, read by the options AddImportSettings registers.
ImportSettings Parse(const std::vector<std::string>& arguments) {
    CLI::App command("worker");
    ImportSettings parsed;
    AddImportSettings(command, parsed);
    std::vector<const char*> argv{"worker"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    command.parse(static_cast<int>(argv.size()), argv.data());
    return parsed;
}

// The default settings with one edit.
ImportSettings With(void (*edit)(ImportSettings&)) {
    ImportSettings settings;
    edit(settings);
    return settings;
}

// A worker is started with Arguments(): it must read back the very settings it was made from.
// An empty plug-in folder travels as the folder it stands for, so that the worker needs no
// default of its own.
TEST(ImportSettingsArguments, AWorkerReadsBackTheSettingsItWasStartedWith) {
    const std::string folder =
        std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
    ImportSettings everything;
    everything.includeLods = everything.strict = everything.smoothNormals = true;
    everything.alpha = "blend";
    everything.pluginDir = "/opt/zarnok plug-ins";
    everything.contentRoot = folder;
    ImportSettings contentRoot;
    contentRoot.contentRoot = folder;
    struct Case {
        const char* name;
        ImportSettings settings;
    };
    const Case cases[] = {
        {"defaults", {}},
        {"levels of detail", With([](ImportSettings& s) { s.includeLods = true; })},
        {"alpha mask", With([](ImportSettings& s) { s.alpha = "mask"; })},
        {"alpha opaque", With([](ImportSettings& s) { s.alpha = "opaque"; })},
        {"strict", With([](ImportSettings& s) { s.strict = true; })},
        {"smooth normals", With([](ImportSettings& s) { s.smoothNormals = true; })},
        {"plug-in folder",
         With([](ImportSettings& s) { s.pluginDir = "/usr/lib/zarnok/plugins"; })},
        {"content root", contentRoot},
        {"everything", everything},
    };
    for (const Case& c : cases) {
        ImportSettings expected = c.settings;
        if (expected.pluginDir.empty())
            expected.pluginDir = plugin_client::DefaultPluginDirectory();
        EXPECT_EQ(Parse(c.settings.Arguments()), expected) << c.name;
    }
}

// Each setting that differs from the defaults shows in the arguments, so none is dropped on the
// way to a worker.
TEST(ImportSettingsArguments, EachSettingChangesTheArguments) {
    const std::vector<std::string> defaults = ImportSettings().Arguments();
    const ImportSettings changed[] = {
        With([](ImportSettings& s) { s.includeLods = true; }),
        With([](ImportSettings& s) { s.alpha = "blend"; }),
        With([](ImportSettings& s) { s.strict = true; }),
        With([](ImportSettings& s) { s.smoothNormals = true; }),
        With([](ImportSettings& s) { s.pluginDir = "/elsewhere"; }),
        With([](ImportSettings& s) { s.contentRoot = "/content"; }),
    };
    for (const ImportSettings& settings : changed)
        EXPECT_NE(settings.Arguments(), defaults);
}

}  // namespace
}  // namespace zarnok::core
