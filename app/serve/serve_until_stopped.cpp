/*
 * Opens the browser when asked, then runs the server on this thread while a watcher thread checks
 * the held interrupt every 50 ms and stops the server once one has arrived.
 */
#include "app/serve/serve_until_stopped.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "app/system/console_output.h"

namespace zarnok::serving {

util::Status ServeUntilStopped(SiteServer& server, const system::HeldInterrupts& held,
                               const std::string& url, bool open) {
    if (open)
        if (const util::Status opened = OpenInBrowser(url); !opened)
            system::PrintProblem(opened.GetError().message);
    std::atomic<bool> running{true};
    // Asked again until the server has stopped: a signal may come before it listens.
    std::jthread watching([&] {
        while (running) {
            if (held.Arrived())
                server.Stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const util::Status served = server.Run();
    // This ends the watcher's loop. The jthread is joined when it leaves scope, before the status
    // is returned, so its references stay valid.
    running = false;
    return served;
}

}  // namespace zarnok::serving
