/*
 * Runs the HTTP server on libmicrohttpd. BindServer opens the listening socket, Start hands that
 * socket to a daemon, and Run blocks until Stop while shutting connections whose request head
 * takes too long. The daemon calls Notify when a connection opens or closes, Answer once a request
 * head is complete, and Completed when its answer is done. These callbacks keep connections_ under
 * mutex_, marking each connection as waiting for a head or answering one. AnswerRequest checks
 * Host and method, then serves a listed file with validators and ranges, or hands the request to
 * the router.
 */
#include "app/serve/site_server.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "app/serve/byte_ranges.h"
#include "app/serve/host_names.h"
#include "app/serve/serve_system.h"
#include "app/serve/site_files.h"
#include "util/text_encoding.h"

namespace zarnok::serving {
namespace {

using Clock = std::chrono::steady_clock;

// Deleter for daemon_'s unique_ptr: stopping the daemon ends its threads and its connections.
struct DaemonStop {
    void operator()(MHD_Daemon* daemon) const { MHD_stop_daemon(daemon); }
};

// The host part of --bind as the system reads it: without an IPv6 address's brackets, and
// localhost as the loopback address (the one name every machine has; no name service is asked).
std::string NumericHost(const std::string& given) {
    std::string host = given;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (util::AsciiLower(host) == "localhost")
        host = "127.0.0.1";
    return host;
}

// A descriptor of an opened file, closed with its owner unless handed to a response.
class FileDescriptor {
public:
    // Takes ownership of fd; a negative value is owned by nobody and is never closed.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0)
            native::CloseFile(fd_);
    }
    int Get() const { return fd_; }
    // Returns the descriptor and leaves -1 behind, so the destructor no longer closes what a
    // response now owns.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Every answer passes through here, so each one carries nosniff. The queued response holds its own
// reference, so ours is dropped at once whether or not queuing succeeded.
MHD_Result Send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

// The text is copied into the response, so callers may pass a temporary, such as the 500 message
// built from an exception. A 405 also names the allowed methods.
MHD_Result SendText(MHD_Connection* connection, unsigned status, std::string_view text) {
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr)
        return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED)
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return Send(connection, status, response);
}

// A request's path is handed to us as a C string: an encoded NUL would cut it short, so that
// "/index.html%00.png" named index.html. Such a path is left encoded, and names no listed file.
std::size_t Unescape(void*, MHD_Connection*, char* text) {
    // Any '%' followed by "00" makes the whole path come back at its full length, undecoded;
    // otherwise the library decodes the path in place and returns its new length.
    const std::string_view encoded(text);
    for (std::size_t at = encoded.find('%'); at != std::string_view::npos;
         at = encoded.find('%', at + 1))
        if (encoded.substr(at + 1, 2) == "00")
            return encoded.size();
    return MHD_http_unescape(text);
}

// An absent header reads as an empty view rather than null, so callers can compare the result
// directly.
std::string_view Header(MHD_Connection* connection, const char* name) {
    const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    return value ? std::string_view(value) : std::string_view();
}

// One server per bound socket: listing_ answers when router_ is empty, and router_ answers every
// request when it is set.
class HttpSiteServer final : public SiteServer {
public:
    HttpSiteServer(std::filesystem::path root, Router router, native::Listener listener,
                   const std::string& given, ServerLimits limits)
        : listing_(std::move(root)),
          router_(std::move(router)),
          names_(NamesOf(listener.address, given, listener.loopback, listener.anyAddress,
                         listener.port)),
          listener_(std::move(listener)),
          limits_(limits) {}

    // Call once, after construction and before Run. The listening socket leaves listener_ for the
    // daemon; if the daemon fails to start, the socket is closed here, since nothing else holds
    // it.
    util::Status Start() {
        const MHD_socket socket = listener_.socket.Release();
        // Routes may wait (for a model being converted): each connection then has its thread.
        const unsigned mode = router_ ? MHD_USE_THREAD_PER_CONNECTION | MHD_USE_AUTO_INTERNAL_THREAD
                                      : MHD_USE_AUTO_INTERNAL_THREAD;
        // Options come in pairs (each callback with its argument, this) and end with
        // MHD_OPTION_END.
        daemon_.reset(MHD_start_daemon(
            mode | MHD_USE_ITC, 0, nullptr, nullptr, &HttpSiteServer::Answer, this,
            MHD_OPTION_LISTEN_SOCKET, socket, MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, limits_.connectionBytes,
            MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds, MHD_OPTION_UNESCAPE_CALLBACK,
            &Unescape, nullptr, MHD_OPTION_NOTIFY_CONNECTION, &HttpSiteServer::Notify, this,
            MHD_OPTION_NOTIFY_COMPLETED, &HttpSiteServer::Completed, this, MHD_OPTION_END));
        if (!daemon_) {
            native::CloseSocket(socket);
            return util::Error{util::ErrorKind::Unsupported, "cannot start the HTTP server"};
        }
        return {};
    }

    int Port() const override { return listener_.port; }
    std::string UrlHost() const override { return names_.names.front(); }
    bool Loopback() const override { return listener_.loopback; }

    // Wakes at least every 250 ms to drop slow heads, and returns once Stop has set stopping_.
    util::Status Run() override {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            stopped_.wait_for(lock, std::chrono::milliseconds(250));
            DropSlowHeads();
        }
        // The lock is released before the daemon stops, because stopping closes connections, and
        // their closing notices in Notify take this same lock.
        lock.unlock();
        daemon_.reset();
        return {};
    }

    // The flag is set under the lock and the notice is sent after it, so Run either sees the flag
    // before it waits or is woken by the notice.
    void Stop() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
    }

private:
    // A connection's progress: when it began waiting for a request head (its opening, or the
    // end of its previous answer), and whether a request is being answered.
    struct Progress {
        MHD_socket socket = MHD_INVALID_SOCKET;
        Clock::time_point waitingSince;
        bool answering = false;
    };

    // A client that sends its head a byte at a time keeps resetting the idle timeout: its
    // connection is shut here, and the library then closes it. (The socket is closed only after
    // the library's closing notice, which waits for this lock.)
    void DropSlowHeads() {
        const Clock::time_point now = Clock::now();
        for (auto& [connection, progress] : connections_) {
            // With headSeconds at 10, a connection still without a full head 10 s after it began
            // waiting is shut on the next wake, at most about 250 ms later. Connections being
            // answered are skipped.
            if (!progress.answering &&
                now - progress.waitingSince > std::chrono::seconds(limits_.headSeconds)) {
                native::ShutDownSocket(progress.socket);
                // With waitingSince at time_point::max, now - waitingSince is negative, so later
                // passes do not shut the socket again before the closing notice removes the
                // connection.
                progress.waitingSince = Clock::time_point::max();
            }
        }
    }

    // On an open notice, records the socket and starts the head clock. Any other code is treated
    // as a close, and the connection is forgotten.
    static void Notify(void* self, MHD_Connection* connection, void**,
                       MHD_ConnectionNotificationCode code) {
        auto& server = *static_cast<HttpSiteServer*>(self);
        std::lock_guard lock(server.mutex_);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            server.connections_[connection] = {info ? info->connect_fd : MHD_INVALID_SOCKET,
                                               Clock::now(), false};
        } else {
            server.connections_.erase(connection);
        }
    }

    // Once an answer is done, the connection waits for its next head, so its clock restarts from
    // now and it counts as waiting again.
    static void Completed(void* self, MHD_Connection* connection, void**,
                          MHD_RequestTerminationCode) {
        auto& server = *static_cast<HttpSiteServer*>(self);
        std::lock_guard lock(server.mutex_);
        if (const auto found = server.connections_.find(connection);
            found != server.connections_.end())
            found->second = {found->second.socket, Clock::now(), false};
    }

    // Marks the connection as answering before the answer begins, so DropSlowHeads stops timing
    // it, even while a route waits. A connection missing from the map is still answered.
    static MHD_Result Answer(void* self, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char*, std::size_t*, void**) {
        auto& server = *static_cast<HttpSiteServer*>(self);
        {
            std::lock_guard lock(server.mutex_);
            if (const auto found = server.connections_.find(connection);
                found != server.connections_.end())
                found->second.answering = true;
        }
        return server.AnswerRequest(connection, url, method);
    }

    // The Host check comes first, so a request for another name gets 421 whatever its method. Only
    // GET and HEAD pass next, and only then are the router or the listing asked.
    MHD_Result AnswerRequest(MHD_Connection* connection, std::string_view url,
                             std::string_view method) {
        if (!NamesThisServer(Header(connection, MHD_HTTP_HEADER_HOST), names_))
            return SendText(connection, MHD_HTTP_MISDIRECTED_REQUEST,
                            "this server answers only its own names\n");
        if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD)
            return SendText(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n");
        if (router_)
            return AnswerRouted(connection, url, method);
        const std::optional<std::filesystem::path> file = listing_.Find(url);
        if (!file)
            return NotFound(connection, url);
        // A listed file that can no longer be opened gets a 404, the same as an unlisted path.
        const std::optional<native::OpenedFile> opened = native::OpenListedFile(*file);
        if (!opened)
            return NotFound(connection, url);
        // Closes the descriptor on every return below unless a body response takes it.
        FileDescriptor fd(opened->fd);
        const std::uint64_t size = opened->size;
        const std::string tag = EntityTag(size, opened->modifiedNanoseconds);
        // Whole seconds, rounded down for times before the epoch as for those after it.
        const std::int64_t seconds = opened->modifiedNanoseconds / 1'000'000'000 -
                                     (opened->modifiedNanoseconds % 1'000'000'000 < 0 ? 1 : 0);
        const std::string date = HttpDate(seconds);
        const char* ifNoneMatch =
            MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-None-Match");
        // When If-None-Match is present, it alone decides. Otherwise If-Modified-Since must equal
        // this file's date string exactly, so any other date gets the whole file again.
        const bool unchanged = ifNoneMatch ? TagMatches(ifNoneMatch, tag)
                                           : Header(connection, "If-Modified-Since") == date;
        RangeAnswer range;
        // A 304 ignores Range. Unsatisfiable gives 416, Part gives 206 with first and length, and
        // any other kind sends the whole file.
        if (!unchanged)
            range = ChooseRange(Header(connection, "Range"), size);
        MHD_Response* response = nullptr;
        unsigned code = MHD_HTTP_OK;
        if (unchanged || range.kind == RangeAnswer::Kind::Unsatisfiable) {
            // A 304 or a 416 has no body, so the file stays with fd and is closed on return.
            response = MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
            code = unchanged ? MHD_HTTP_NOT_MODIFIED : MHD_HTTP_RANGE_NOT_SATISFIABLE;
        } else if (range.kind == RangeAnswer::Kind::Part) {
            response = MHD_create_response_from_fd_at_offset64(range.length, fd.Get(),
                                                               static_cast<int64_t>(range.first));
            code = MHD_HTTP_PARTIAL_CONTENT;
        } else {
            response = MHD_create_response_from_fd_at_offset64(size, fd.Get(), 0);
        }
        // Returning MHD_NO here also closes the descriptor, since fd still owns it.
        if (response == nullptr)
            return MHD_NO;
        if (code == MHD_HTTP_OK || code == MHD_HTTP_PARTIAL_CONTENT)
            fd.Release();  // the response owns it now
        // Content-Range is built from the range and the file's size, both for the part a 206 sends
        // and for a 416.
        if (code == MHD_HTTP_PARTIAL_CONTENT || code == MHD_HTTP_RANGE_NOT_SATISFIABLE)
            MHD_add_response_header(response, "Content-Range", ContentRange(range, size).c_str());
        // A 416 sends no representation, so it carries no type or validators.
        if (code != MHD_HTTP_RANGE_NOT_SATISFIABLE) {
            MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE,
                                    std::string(ContentTypeOf(*file)).c_str());
            MHD_add_response_header(response, MHD_HTTP_HEADER_ETAG, tag.c_str());
            MHD_add_response_header(response, MHD_HTTP_HEADER_LAST_MODIFIED, date.c_str());
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_ACCEPT_RANGES, "bytes");
        // Stored, but asked about again each time: a converted tree changes when it is converted
        // again, and an unchanged file then costs a 304.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
        return Send(connection, code, response);
    }

    MHD_Result AnswerRouted(MHD_Connection* connection, std::string_view url,
                            std::string_view method) {
        // valueOf makes a lookup for one kind of value (query arguments or cookies). The lookups
        // read the connection, so they only work during the router's call.
        const auto valueOf = [connection](MHD_ValueKind kind) {
            return [connection, kind](const char* name) -> std::optional<std::string> {
                const char* value = MHD_lookup_connection_value(connection, kind, name);
                return value ? std::optional<std::string>(value) : std::nullopt;
            };
        };
        RoutedAnswer answer;
        // An exception on a connection's thread would end the program: it fails the request.
        try {
            // The router runs on this connection's own thread, since Start chose a thread per
            // connection when a router is set, so the router may block.
            answer =
                router_({method, url, valueOf(MHD_GET_ARGUMENT_KIND), valueOf(MHD_COOKIE_KIND)});
        } catch (const std::exception& error) {
            return SendText(connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                            std::string("internal error: ") + error.what() + "\n");
        }
        MHD_Response* response = nullptr;
        // A file answer is opened through OpenListedFile, as listed files are, and sent whole from
        // its start. Its descriptor goes to the response, or is closed here if no response could
        // be made.
        if (!answer.file.empty()) {
            const std::optional<native::OpenedFile> opened = native::OpenListedFile(answer.file);
            if (!opened)
                return SendText(connection, MHD_HTTP_NOT_FOUND, "not found\n");
            response = MHD_create_response_from_fd_at_offset64(opened->size, opened->fd, 0);
            if (response == nullptr)
                native::CloseFile(opened->fd);  // otherwise the response owns it
        } else {
            // The body is copied, so answer may go out of scope once the response is queued.
            response = MHD_create_response_from_buffer(
                answer.body.size(), const_cast<char*>(answer.body.data()), MHD_RESPMEM_MUST_COPY);
        }
        if (response == nullptr)
            return MHD_NO;
        // The router's own headers are added after its content type.
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, answer.contentType.c_str());
        for (const auto& [name, value] : answer.headers)
            MHD_add_response_header(response, name.c_str(), value.c_str());
        return Send(connection, answer.status, response);
    }

    // The hint is given only for the site's root page, and only while no index.html is listed.
    MHD_Result NotFound(MHD_Connection* connection, std::string_view url) {
        // The sheet's own page missing says how to make it.
        if ((url == "/" || url == "/index.html") && !listing_.Has("index.html"))
            return SendText(connection, MHD_HTTP_NOT_FOUND,
                            "not found: this folder has no contact sheet (index.html); make one "
                            "with zarnok convert --gallery\n");
        return SendText(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    }

    // Used only when router_ is empty; a routed server's listing has an empty root.
    SiteListing listing_;
    const Router router_;
    const ServedNames names_;
    native::Listener listener_;
    const ServerLimits limits_;
    // Guards stopping_ and connections_, which Run and the daemon's callbacks reach from different
    // threads.
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::map<MHD_Connection*, Progress> connections_;
    // Declared last so it is destroyed first: the callbacks that stopping the daemon runs use the
    // members above, which must still exist.
    std::unique_ptr<MHD_Daemon, DaemonStop> daemon_;
};

}  // namespace

namespace {

// PrepareToServe runs before Listen, since on Windows it starts Winsock once, which socket calls
// need. Listen gets the address twice: in numeric form for the system, and as given for error
// messages.
util::Result<std::unique_ptr<SiteServer>> BindServer(const std::filesystem::path& root,
                                                     Router router, const std::string& address,
                                                     int port, ServerLimits limits) {
    native::PrepareToServe();
    util::Result<native::Listener> listener = native::Listen(NumericHost(address), address, port);
    if (!listener)
        return listener.GetError();
    auto server = std::make_unique<HttpSiteServer>(root, std::move(router), std::move(*listener),
                                                   address, limits);
    // If the daemon cannot start, the server is destroyed here and its error returned.
    if (util::Status started = server->Start(); !started)
        return started.GetError();
    return std::unique_ptr<SiteServer>(std::move(server));
}

}  // namespace

util::Result<std::unique_ptr<SiteServer>> SiteServer::Bind(const std::filesystem::path& root,
                                                           const std::string& address, int port,
                                                           ServerLimits limits) {
    return BindServer(root, nullptr, address, port, limits);
}

util::Result<std::unique_ptr<SiteServer>> SiteServer::BindRouted(Router router,
                                                                 const std::string& address,
                                                                 int port, ServerLimits limits) {
    // A routed server gets an empty tree root; only its router answers.
    return BindServer({}, std::move(router), address, port, limits);
}

}  // namespace zarnok::serving
