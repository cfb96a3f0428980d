/*
 * Adds the serve command, which serves a converted folder over HTTP until it is stopped.
 * AddServeCommand registers the folder and the listen options on one shared ServeOptions that
 * CLI11 fills while parsing, and the returned callback hands it to RunServeCommand. That function
 * checks the folder and the bind address, holds Ctrl-C, binds the server, warns about a bind that
 * is not loopback-only and about a missing index.html, and then blocks in ServeUntilStopped. It
 * returns 2 for usage problems and for an Invalid bind error, 1 for other bind or serving
 * failures, and 0 after a clean stop.
 */
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "app/commands/commands.h"
#include "app/serve/serve_until_stopped.h"
#include "app/serve/site_files.h"
#include "app/serve/site_server.h"
#include "app/system/console_output.h"
#include "app/system/interrupt.h"

namespace zarnok::commands {
namespace {

// The defaults stand until the parser overwrites them; port 0 is passed to Bind as it is.
struct ServeOptions {
    std::string folder;
    int port = 8080;
    std::string bind = "127.0.0.1";
    bool open = false;
};

int RunServeCommand(const ServeOptions& options) {
    // SiteRoot decides whether the folder can be served; its error message can hold a path, so it
    // goes through PathForTerminal.
    const util::Result<std::filesystem::path> root = serving::SiteRoot(options.folder);
    if (!root) {
        system::PrintProblem(system::PathForTerminal(root.GetError().message));
        return 2;
    }
    if (options.bind.empty()) {
        system::PrintProblem("--bind needs an address (127.0.0.1 when not given)");
        return 2;
    }
    // Ctrl-C is held while the server runs: the server is stopped, its connections closed,
    // and the program then ends as the signal would have ended it.
    system::HeldInterrupts held;
    // The server is bound only after interrupts are held, so a Ctrl-C from binding onward is held
    // as well.
    util::Result<std::unique_ptr<serving::SiteServer>> server =
        serving::SiteServer::Bind(*root, options.bind, options.port, serving::ServerLimits{});
    if (!server) {
        system::PrintProblem(server.GetError().message);
        // An Invalid error kind is treated as a usage error and exits 2, like the checks above;
        // any other bind failure exits 1.
        return server.GetError().kind == util::ErrorKind::Invalid ? 2 : 1;
    }
    if (!(*server)->Loopback())
        system::PrintProblem(
            "warning: serving on " + options.bind +
            ", not only to this machine: anyone who can reach it can read the folder");
    // The port is read back from the server rather than taken from options.port, so a --port of 0
    // does not end up in the URL as 0.
    const std::string url =
        "http://" + (*server)->UrlHost() + ":" + std::to_string((*server)->Port()) + "/";
    std::error_code error;
    // The error_code overload keeps a failed check from throwing; any failure counts as no
    // index.html and only warns, so serving goes ahead.
    if (!std::filesystem::is_regular_file(*root / "index.html", error))
        system::PrintProblem("warning: " + system::PathForTerminal(root->string()) +
                             " has no index.html, so / answers 404; make its contact sheet with "
                             "zarnok convert --gallery INPUT -o " +
                             system::PathForTerminal(options.folder));
    std::printf("Serving %s at %s (Ctrl-C to stop)\n",
                system::PathForTerminal(root->string()).c_str(), url.c_str());
    // Flushed before ServeUntilStopped blocks, so the line appears even when stdout is a pipe.
    std::fflush(stdout);
    const util::Status served = serving::ServeUntilStopped(**server, held, url, options.open);
    if (!served) {
        system::PrintProblem(served.GetError().message);
        return 1;
    }
    std::printf("Stopped serving %s\n", url.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace

// The options write into the caller's variables by reference, so those must outlive parsing;
// --port outside 0 to 65535 is refused by the parser.
void AddListenOptions(CLI::App& app, int& port, std::string& bind, bool& open) {
    app.add_option("--port", port, "the port to listen on (0 picks a free one)")
        ->check(CLI::Range(0, 65535))
        ->capture_default_str()
        ->type_name("N");
    app.add_option("--bind", bind,
                   "the address to listen on; anything but loopback lets other machines in")
        ->capture_default_str()
        ->type_name("ADDRESS");
    app.add_flag("--open", open, "open the address in the desktop's web browser");
}

Command AddServeCommand(CLI::App& program) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App* app = program.add_subcommand(
        "serve",
        "Serve a converted folder (convert --gallery's OUTDIR) over HTTP, so that its contact "
        "sheet can show the models in 3D.");
    app->add_option("OUTDIR", options->folder, "the folder to serve")->required();
    AddListenOptions(*app, options->port, options->bind, options->open);
    // The callback captures the shared_ptr, which keeps the options alive after this function
    // returns while CLI11 still writes into their fields.
    return {app, [options] { return RunServeCommand(*options); }};
}

}  // namespace zarnok::commands
