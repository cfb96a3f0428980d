#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/commands.h"
#include "app/core/import_job.h"
#include "app/core/import_settings.h"
#include "app/export/collected_scene.h"
#include "app/export/texture_report.h"
#include "app/output/output_file.h"
#include "app/render/render_settings.h"
#include "app/render/scene_renderer.h"
#include "app/system/console_output.h"
#include "app/texture/png_writer.h"
#include "util/text_encoding.h"
#include "util/utf8_path.h"

namespace zarnok::commands {
namespace {

struct RenderOptions {
    std::string file;
    std::string output;
    std::string size = "512x512";
    std::string view = "iso";
    std::string background = "50545c";
    bool quiet = false;
    core::ImportSettings settings;
};

bool EndsInPng(const std::string& path) {
    return util::AsciiLower(util::PathFromUtf8(path).extension().string()) == ".png";
}

// The settings the options ask for, or the usage error's line.
util::Result<rendering::RenderSettings> SettingsOf(const RenderOptions& options) {
    const util::Result<rendering::PictureSize> size = rendering::ParsePictureSize(options.size);
    if (!size)
        return size.GetError();
    const util::Result<rendering::View> view = rendering::ParseView(options.view);
    if (!view)
        return view.GetError();
    const util::Result<rendering::Background> background =
        rendering::ParseBackground(options.background);
    if (!background)
        return background.GetError();
    rendering::RenderSettings settings;
    settings.width = size->width;
    settings.height = size->height;
    settings.view = *view;
    settings.background = *background;
    return settings;
}

int RunRenderCommand(const RenderOptions& options) {
    const std::string shownFile = system::PathForTerminal(options.file);
    if (!EndsInPng(options.output)) {
        system::PrintProblem(system::PathForTerminal(options.output) +
                             ": the picture's name must end in .png");
        return 2;
    }
    const util::Result<rendering::RenderSettings> settings = SettingsOf(options);
    if (!settings) {
        system::PrintProblem(settings.GetError().message);
        return 2;
    }
    const util::Result<exporting::AlphaChoice> alpha = options.settings.Alpha();
    if (!alpha) {
        system::PrintProblem(alpha.GetError().message);
        return 2;
    }
    const std::string named[] = {options.output};
    core::ImportJob job(options.settings, options.file);
    if (const std::optional<int> ended = core::PrepareOnTerminal(job, named))
        return *ended;

    // Without a way to draw there is no point importing.
    util::Result<rendering::SceneRenderer> renderer = rendering::SceneRenderer::Create();
    if (!renderer) {
        system::PrintProblem(renderer.GetError().message);
        return 1;
    }

    // The driver gets ready to draw on another thread while the import runs on this one (the
    // thread is joined before the renderer is used here, or when leaving).
    renderer->Release();
    std::jthread preparing([&renderer, &settings] {
        // A failure shows again, and is reported, when the picture is drawn.
        static_cast<void>(renderer->Prepare(*settings));
    });

    // The options dialog is answered as `import --yes` answers it; the plug-in's summary box
    // is for an import, not for a picture, and goes unprinted. The picture is drawn with the
    // normals the exports write: the file's hard edges, or the host's.
    const core::ImportJobResult result = job.Run({.alpha = *alpha, .use = core::SceneUse::Picture});
    if (const std::optional<int> ended = core::ReportToTerminal(job, result))
        return *ended;
    preparing.join();
    util::Result<texture::Image> picture = renderer->Render(result.scene, *settings);
    if (!picture) {
        system::PrintProblem(shownFile + ": " + picture.GetError().message);
        return 1;
    }
    util::Result<std::vector<std::uint8_t>> png = texture::EncodePngQuickly(*picture);
    if (!png) {
        system::PrintProblem(system::PathForTerminal(options.output) + ": " +
                             png.GetError().message);
        return 1;
    }
    const output::OutputFile picturePng{options.output, std::string(png->begin(), png->end())};
    return core::DeliverOutputs(job.Import(), {&picturePng, 1}, options.quiet);
}

}  // namespace

Command AddRenderCommand(CLI::App& program) {
    auto options = std::make_shared<RenderOptions>();
    CLI::App* app = core::AddModelCommand(
        program, "render",
        "Import a model through the importer plug-in and draw a picture of it (PNG).",
        options->file);
    app->add_option("-o,--output", options->output, "the picture to write (.png)")
        ->required()
        ->type_name("OUT.png");
    app->add_option("--size", options->size, "the picture's size in pixels, WIDTHxHEIGHT")
        ->capture_default_str()
        ->type_name("WxH");
    core::TakeAnyCase(
        app->add_option("--view", options->view,
                        "the side to look from: iso (three-quarter, from the front and "
                        "above), front, back, left, right or top"))
        ->capture_default_str()
        ->type_name(core::ChoicesOf(rendering::kViews));
    core::TakeAnyCase(app->add_option("--background", options->background,
                                      "the colour behind the model, RRGGBB in hexadecimal, or "
                                      "transparent"))
        ->capture_default_str()
        ->type_name("RRGGBB|transparent");
    app->add_flag("--quiet", options->quiet, "print only problems, not the picture written");
    core::AddImportSettings(*app, options->settings);
    return {app, [options] { return RunRenderCommand(*options); }};
}

}  // namespace zarnok::commands
