#include "app/serve/site_server.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <httplib.h>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "app/serve/site_files.h"
#include "app/system/system.h"

extern char** environ;

namespace zarnok::serving {
namespace {

// The library's task queue with a fixed number of threads and a bounded queue: when it is
// full, the accepting thread waits for room, so that further connections wait in the
// system's listen backlog instead of in memory.
class BoundedPool final : public httplib::TaskQueue {
public:
    explicit BoundedPool(ServerLimits limits)
        : capacity_(std::max<std::size_t>(1, limits.waiting)) {
        const std::size_t threads = std::max<std::size_t>(1, limits.threads);
        workers_.reserve(threads);
        for (std::size_t i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> job) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < capacity_; });
        jobs_.push_back(std::move(job));
        ready_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
        workers_.clear();
    }

private:
    void Work() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            job();
        }
    }

    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

constexpr std::size_t kChunk = 64 * 1024;
// Connections the system accepts for us while every thread is busy. The library listens with a
// backlog of 5, which drops a browser's burst of thumbnail requests; listen() again only widens
// it.
constexpr int kBacklog = 256;

class Server final : public httplib::Server {
public:
    void WidenBacklog() { ::listen(svr_sock_, kBacklog); }
};

void NotFound(httplib::Response& response) {
    response.status = 404;
    response.set_content("not found\n", "text/plain; charset=utf-8");
}

// One request: the file's validators first, then its bytes read in chunks as they are sent.
void Answer(const std::filesystem::path& root, const httplib::Request& request,
            httplib::Response& response) {
    if (request.method != "GET" && request.method != "HEAD") {
        response.status = 405;
        response.set_header("Allow", "GET, HEAD");
        response.set_content("only GET and HEAD\n", "text/plain; charset=utf-8");
        return;
    }
    const std::optional<std::filesystem::path> file = SiteFile(root, request.path);
    if (!file)
        return NotFound(response);
    const std::optional<FileStatus> status = StatusOf(file->string());
    if (!status || !status->regular)
        return NotFound(response);
    const std::string tag = EntityTag(status->size, status->modified);
    const std::string modified = HttpDate(status->modified / 1'000'000'000);
    response.set_header("ETag", tag);
    response.set_header("Last-Modified", modified);
    // Stored, but asked about again each time: a converted tree changes when it is converted
    // again, and an unchanged file then costs a 304.
    response.set_header("Cache-Control", "no-cache");
    const bool unchanged = request.has_header("If-None-Match")
                               ? TagMatches(request.get_header_value("If-None-Match"), tag)
                               : request.get_header_value("If-Modified-Since") == modified;
    if (unchanged) {
        response.status = 304;
        return;
    }
    auto stream = std::make_shared<std::ifstream>(*file, std::ios::binary);
    if (!*stream)
        return NotFound(response);
    const std::size_t size = status->size;
    response.set_content_provider(
        size, std::string(ContentTypeOf(*file)),
        [stream, size](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            std::vector<char> buffer(std::min(kChunk, length));
            stream->seekg(static_cast<std::streamoff>(offset));
            stream->read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            // A file cut short since it was measured ends the connection rather than pad it.
            if (static_cast<std::size_t>(stream->gcount()) != buffer.size() || offset > size)
                return false;
            return sink.write(buffer.data(), buffer.size());
        });
}

class HttpSiteServer final : public SiteServer {
public:
    HttpSiteServer(std::filesystem::path root, ServerLimits limits) : root_(std::move(root)) {
        // The library takes ownership of the queue it is given, and deletes it after shutdown.
        server_.new_task_queue = [limits] {
            return std::make_unique<BoundedPool>(limits).release();
        };
        // Headers and body go out in separate writes: without this, a kept-alive connection
        // waits for the delayed acknowledgement of the headers (about 40 ms) on every request.
        server_.set_tcp_nodelay(true);
        server_.set_keep_alive_max_count(1000);
        server_.set_keep_alive_timeout(2);
        server_.set_read_timeout(5);
        server_.set_write_timeout(5);
        server_.set_payload_max_length(64 * 1024);
        server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});
        server_.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                Answer(root_, request, response);
                return httplib::Server::HandlerResponse::Handled;
            });
    }

    util::Status Listen(const std::string& address, int port) {
        port_ = port == 0 ? server_.bind_to_any_port(address) : port;
        if (port_ <= 0 || (port != 0 && !server_.bind_to_port(address, port)))
            return util::Error{util::ErrorKind::Unsupported,
                               "cannot listen on " + address + " port " + std::to_string(port) +
                                   " (in use, or not an address of this machine)"};
        server_.WidenBacklog();
        return {};
    }

    int Port() const override { return port_; }

    util::Status Run() override {
        if (!server_.listen_after_bind() && !stopped_)
            return util::Error{util::ErrorKind::Internal, "the server stopped listening"};
        return {};
    }

    void Stop() override {
        stopped_ = true;
        server_.stop();
    }

private:
    std::filesystem::path root_;
    Server server_;
    int port_ = 0;
    std::atomic<bool> stopped_{false};
};

}  // namespace

util::Result<std::unique_ptr<SiteServer>> SiteServer::Bind(const std::filesystem::path& root,
                                                           const std::string& address, int port,
                                                           ServerLimits limits) {
    auto server = std::make_unique<HttpSiteServer>(root, limits);
    if (util::Status listening = server->Listen(address, port); !listening)
        return listening.GetError();
    return std::unique_ptr<SiteServer>(std::move(server));
}

util::Status OpenInBrowser(const std::string& url) {
    const char* program = "xdg-open";
    std::vector<std::string> words = {program, url};
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, program, nullptr, nullptr, argv.data(), environ) != 0)
        return util::Error{util::ErrorKind::Unsupported,
                           "cannot start the browser (xdg-open); open " + url + " yourself"};
    // xdg-open hands the address to the browser and ends; it is reaped on a thread of its own.
    std::thread([child] {
        int ignored = 0;
        waitpid(child, &ignored, 0);
    }).detach();
    return {};
}

}  // namespace zarnok::serving
