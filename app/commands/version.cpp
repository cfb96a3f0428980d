/*
 * Builds the --version text: the program line, each plug-in found in the default plug-in folder
 * with its host version word, and what draws pictures. VersionText loads the plug-ins and tries to
 * create a renderer every time it runs, and turns load problems and a missing renderer into lines
 * of text instead of failing. AddVersionFlag hands that text to CLI11, with its last line break
 * removed.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands/build_info.h"
#include "app/commands/commands.h"
#include "app/plugin_client/plugin_library.h"
#include "app/render/scene_renderer.h"
#include "app/system/console_output.h"

namespace zarnok::commands {
namespace {

// "0x23281500 (release 9000, interface 21, revision 0)": the host version word in its parts.
std::string HostVersionText(DWORD version) {
    // 96 bytes hold the longest result: ten characters of hex plus a release of at most 5 digits
    // (version >> 16 of a 32-bit word is at most 65535) and two fields of at most 3 digits each.
    char text[96];
    std::snprintf(text, sizeof text, "0x%08X (release %u, interface %u, revision %u)",
                  static_cast<unsigned>(version), static_cast<unsigned>(version >> 16),
                  static_cast<unsigned>((version >> 8) & 0xFF),
                  static_cast<unsigned>(version & 0xFF));
    return text;
}

}  // namespace

std::string ProgramVersionLine() {
    std::string line = std::string("zarnok ") + kProgramVersion;
    // An empty commit string leaves the git part out, giving just "zarnok" and the version.
    if (*kProgramCommit != '\0')
        line += std::string(" (git ") + kProgramCommit + ")";
    return line;
}

std::string VersionText() {
    std::string text = ProgramVersionLine() + "\n";
    const std::string directory = plugin_client::DefaultPluginDirectory();
    std::vector<std::string> problems;
    // Each problem becomes a "plug-in problem" line, printed before the libraries that did load.
    const auto libraries = plugin_client::LoadPlugins(directory, problems);
    for (const std::string& problem : problems)
        text += "plug-in problem: " + system::PathForTerminal(problem) + "\n";
    // The folder is named only when no library loaded, so the text still says where the search
    // looked.
    if (libraries.empty())
        text += "plug-in: none in " + system::PathForTerminal(directory) + "\n";
    for (const auto& library : libraries) {
        text += "plug-in: " + system::PathForTerminal(library->Path()) + ", LibVersion " +
                HostVersionText(library->Version()) + "\n";
    }
    // Drawing on the caller's thread: one picture's worth of driver threads is not needed here.
    const auto renderer = rendering::SceneRenderer::Create(rendering::DrawThreads::Caller);
    // A failed renderer is reported with its error message instead of ending the version output.
    if (renderer)
        text += "pictures: " + system::NameForTerminal(renderer->RendererName()) + "\n";
    else
        text += "pictures: none (" + renderer.GetError().message + ")\n";
    return text;
}

void AddVersionFlag(CLI::App& program) {
    // CLI11 prints the text with a line break of its own.
    program.set_version_flag(
        "-V,--version",
        [] {
            // The text is built only when the flag is given, so plug-ins are loaded and a renderer
            // is made just for --version.
            std::string text = VersionText();
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            return text;
        },
        "Print the program's version, its plug-in's, and what draws pictures, and exit");
}

}  // namespace zarnok::commands
