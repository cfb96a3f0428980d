// `zarnok browse`: the options; the work is in app/browse/.
#include <memory>

#include "app/browse/browse_cache.h"
#include "app/browse/browse_run.h"
#include "app/commands/commands.h"

namespace zarnok::commands {

Command AddBrowseCommand(CLI::App& program) {
    // The options live in a shared_ptr captured by the run lambda, so the references CLI11 holds
    // into them stay valid after this function returns.
    auto options = std::make_shared<browse::BrowseOptions>();
    CLI::App* app = program.add_subcommand(
        "browse",
        "Show every model of a content tree at once in the web browser: a contact sheet whose "
        "pictures are drawn as they scroll into view, any model in 3D a click later.");
    app->add_option("CONTENT", options->content, "the folder to browse")->required();
    // The same --port, --bind and --open helper that serve uses.
    AddListenOptions(*app, options->port, options->bind, options->open);
    app->add_option("--cache", options->cache,
                    "the folder pictures and converted models are kept in (default: the user's "
                    "cache folder, ~/.cache/zarnok/browse); never inside CONTENT")
        ->type_name("DIR");
    // Allowed values are 1 to 2^30 MB. Left unset it stays 0, which BrowseOptions reads as
    // kDefaultCacheMb.
    app->add_option("--cache-size", options->cacheMb,
                    "MB the kept pictures and models of a tree may take; past it the least "
                    "recently used go (default: " +
                        std::to_string(browse::kDefaultCacheMb) + ")")
        ->check(CLI::Range(1, 1 << 30))
        ->type_name("MB");
    // Unlike convert, -j is range-checked by CLI11 itself. Left unset it stays 0, one worker per
    // core.
    app->add_option("-j,--jobs", options->jobs,
                    "models converted at once, 1 to 256 (default: one per core)")
        ->check(CLI::Range(1, 256))
        ->type_name("N");
    app->add_flag("--meshes", options->meshes, "show .mesh files as well");
    // allow_extra_args(false) takes one pattern per use, so a later CONTENT is not taken as a
    // pattern.
    app->add_option("--include", options->include,
                    "show only files whose path below CONTENT matches this glob "
                    "(case-insensitive; repeat the option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    app->add_option("--exclude", options->exclude,
                    "leave out files whose path below CONTENT matches this glob (repeat the "
                    "option for more patterns)")
        ->allow_extra_args(false)
        ->type_name("GLOB");
    AddImportSettings(*app, options->settings);
    // The exit status is RunBrowse's own.
    return {app, [options] { return browse::RunBrowse(*options); }};
}

}  // namespace zarnok::commands
