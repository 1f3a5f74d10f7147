/*
 * Implements the test HTTP server on raw sockets: a listener on a free loopback port, an acceptor
 * thread polling it every 50 ms, and one worker thread per connection. A worker reads one request,
 * records it, picks a handler by longest prefix under the mutex, then writes the response with any
 * stalls, pauses, trickling or early close it asks for. stopping_ ends the acceptor and cuts waits
 * short, and the destructor joins every thread.
 */
#include "support/TestHttpServer.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLen = int;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLen = socklen_t;
#endif

#include <algorithm>
#include <cctype>
#include <chrono>
#include <stdexcept>

namespace zu::test {

namespace {

using Socket = std::intptr_t;

void closeSocket(Socket s) {
#ifdef _WIN32
    ::closesocket(static_cast<SOCKET>(s));
#else
    ::close(static_cast<int>(s));
#endif
}

#ifdef _WIN32
// Winsock has to be started before any socket call; a function-local static of this type starts it
// once per process and cleans up at exit.
struct WinsockInit {
    WinsockInit() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~WinsockInit() { WSACleanup(); }
};
#endif

// Binds a TCP socket to 127.0.0.1:port (0 = any free port); returns it and its port.
std::pair<Socket, int> bindLoopback(int port) {
    const auto s = static_cast<Socket>(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (s < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        closeSocket(s);
        throw std::runtime_error("bind failed");
    }
    // Port 0 lets the system choose; getsockname reads back the port actually bound, and that port
    // is the one the server reports.
    SocketLen len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    return {s, ntohs(addr.sin_port)};
}

bool waitReadable(Socket s, int ms) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // Splits the milliseconds into seconds and microseconds, e.g. 1500 gives {1, 500000}; select's
    // first argument is the highest descriptor plus one.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return ::select(static_cast<int>(s + 1), &set, nullptr, nullptr, &tv) > 0;
}

// A client that gave up (a time-out) must not end the test program with SIGPIPE.
#ifdef MSG_NOSIGNAL
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

bool sendAll(Socket s, const char* data, std::size_t size) {
    while (size > 0) {
        // Sends at most 64 KiB per call and loops on short writes, e.g. 100000 bytes go as 65536
        // then 34464; a zero or negative return gives up with false.
        const int n = static_cast<int>(::send(s, data, static_cast<int>(std::min<std::size_t>(size, 65536)), kSendFlags));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    const auto e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Reads one request (head, then a body of Content-Length bytes). False on a broken peer.
bool readRequest(Socket s, HttpRequest& req) {
    std::string data;
    char buf[8192];
    std::size_t headEnd = std::string::npos;
    // Collects bytes until the blank line that ends the head, waiting up to 10 s for each read; a
    // silent or closed peer returns false.
    while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
        if (!waitReadable(s, 10000)) return false;
        const int n = static_cast<int>(::recv(s, buf, sizeof buf, 0));
        if (n <= 0) return false;
        data.append(buf, static_cast<std::size_t>(n));
    }
    const std::string head = data.substr(0, headEnd);
    std::size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    // Method, target and version are split at the first and last space, so everything between
    // those two spaces becomes the target.
    const auto sp1 = requestLine.find(' ');
    const auto sp2 = requestLine.rfind(' ');
    req.method = requestLine.substr(0, sp1);
    req.target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    req.version = requestLine.substr(sp2 + 1);
    std::size_t contentLength = 0;
    // Walks the header lines after the request line; lines without a colon are skipped, and
    // Content-Length is matched without regard to case.
    while (lineEnd != std::string::npos && lineEnd < head.size()) {
        const std::size_t next = head.find("\r\n", lineEnd + 2);
        const std::string line = head.substr(lineEnd + 2, next == std::string::npos ? std::string::npos : next - lineEnd - 2);
        const auto colon = line.find(':');
        if (colon != std::string::npos) {
            req.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
            if (lower(line.substr(0, colon)) == "content-length")
                contentLength = static_cast<std::size_t>(std::stoull(trim(line.substr(colon + 1))));
        }
        lineEnd = next;
    }
    req.body = data.substr(headEnd + 4);
    // Reads the rest of a declared body; a time-out or closed peer stops early but still passes
    // the partial request on as read.
    while (req.body.size() < contentLength) {
        if (!waitReadable(s, 10000)) break;
        const int n = static_cast<int>(::recv(s, buf, sizeof buf, 0));
        if (n <= 0) break;
        req.body.append(buf, static_cast<std::size_t>(n));
    }
    req.raw = head + "\r\n\r\n" + req.body;
    return true;
}

}  // namespace

std::string HttpRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(name)) return v;
    return {};
}

HttpResponse HttpResponse::ok(std::string body, std::string contentType) {
    HttpResponse r;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(contentType));
    return r;
}

HttpResponse HttpResponse::notFound() {
    HttpResponse r;
    r.status = 404;
    r.reason = "Not Found";
    r.body = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><br></body></html>";
    r.headers.emplace_back("Content-Type", "text/html");
    return r;
}

HttpResponse HttpResponse::redirect(int status, std::string location) {
    HttpResponse r;
    r.status = status;
    r.reason = "Moved";
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

HttpResponse HttpResponse::ranged(const HttpRequest& request, const std::string& body, const std::string& etag) {
    HttpResponse r = ok(body);
    if (!etag.empty()) r.headers.emplace_back("ETag", etag);
    const std::string range = request.header("Range");
    const std::string ifRange = request.header("If-Range");
    // Anything but a "bytes=" range, or an If-Range that differs from etag, keeps the full 200;
    // with an empty etag, any non-empty If-Range differs.
    if (range.rfind("bytes=", 0) != 0 || (!ifRange.empty() && ifRange != etag)) return r;
    // stoull stops at the '-', so "bytes=100-" gives 100; with a 300-byte body the answer is 206,
    // the last 200 bytes and Content-Range "bytes 100-299/300".
    const std::size_t first = static_cast<std::size_t>(std::stoull(range.substr(6)));
    if (first >= body.size()) return r;
    r.status = 206;
    r.reason = "Partial Content";
    r.body = body.substr(first);
    r.headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" + std::to_string(body.size() - 1) +
                                                "/" + std::to_string(body.size()));
    return r;
}

TestHttpServer::TestHttpServer() {
#ifdef _WIN32
    static WinsockInit winsock;  // process-wide Winsock start-up for the test program
#endif
    // Port 0 binds any free port; listen then queues up to 64 pending connections before the
    // acceptor thread starts.
    auto [s, port] = bindLoopback(0);
    listener_ = s;
    port_ = port;
    ::listen(static_cast<int>(listener_), 64);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    // The acceptor is joined before the listener closes, so it never polls a closed socket;
    // workers are swapped out under the lock and joined outside it, because each worker takes the
    // mutex in dispatch.
    stopping_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    closeSocket(listener_);
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        workers.swap(workers_);
    }
    for (auto& t : workers) t.join();
}

std::string TestHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::route(const std::string& pathPrefix, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[pathPrefix] = std::move(handler);
}

std::vector<HttpRequest> TestHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

int TestHttpServer::unusedPort() {
#ifdef _WIN32
    static WinsockInit winsock;
#endif
    auto [s, port] = bindLoopback(0);
    // The port is free when this returns, but only as long as nothing else binds it.
    closeSocket(s);
    return port;
}

void TestHttpServer::acceptLoop() {
    while (!stopping_) {
        if (!waitReadable(listener_, 50)) continue;
        const auto c = static_cast<Socket>(::accept(listener_, nullptr, nullptr));
        if (c < 0) continue;
        std::lock_guard<std::mutex> lock(mutex_);
        workers_.emplace_back([this, c] { serve(c); });
    }
}

HttpResponse TestHttpServer::dispatch(const HttpRequest& request) {
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        std::size_t best = 0;
        // An empty prefix matches every target and so acts as the fallback; a longer match
        // replaces it, e.g. routes "/a" and "/a/b" with target "/a/b/c" pick "/a/b".
        for (const auto& [prefix, h] : routes_)
            if (request.target.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
                best = prefix.size();
                handler = h;
            }
    }
    // The handler runs outside the lock, so it may call route() or requests() without deadlocking.
    return handler ? handler(request) : HttpResponse::notFound();
}

void TestHttpServer::sleepUnlessStopping(int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in 10 ms steps and stops early once stopping_ is set, so a long stall does not hold
    // up the destructor.
    while (!stopping_ && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TestHttpServer::serve(std::intptr_t connection) {
    HttpRequest req;
    if (readRequest(connection, req)) {
        const HttpResponse res = dispatch(req);
        if (res.dropWithoutAnswer) {
            closeSocket(connection);
            return;
        }
        if (res.stallMsBeforeHead > 0) sleepUnlessStopping(res.stallMsBeforeHead);
        std::string head = "HTTP/1.1 " + std::to_string(res.status) + " " + res.reason + "\r\n";
        for (const auto& [k, v] : res.headers) head += k + ": " + v + "\r\n";
        // declaredLength can announce a length other than the body's, letting a test promise more
        // or fewer bytes than it sends.
        if (res.sendContentLength)
            head += "Content-Length: " +
                    std::to_string(res.declaredLength >= 0 ? res.declaredLength : static_cast<long long>(res.body.size())) +
                    "\r\n";
        head += "Connection: close\r\n\r\n";
        if (sendAll(connection, head.data(), head.size())) {
            if (res.stallMsBeforeBody > 0) sleepUnlessStopping(res.stallMsBeforeBody);
            // closeAfterBodyBytes caps what is sent, e.g. a 1000-byte body with a cap of 400 sends
            // 400 bytes and then closes.
            const std::size_t n = std::min(res.body.size(), res.closeAfterBodyBytes);
            if (req.method == "HEAD") {
            } else if (res.trickleMsPerByte > 0) {
                for (std::size_t i = 0; i < n && !stopping_; ++i) {
                    if (!sendAll(connection, res.body.data() + i, 1)) break;
                    sleepUnlessStopping(res.trickleMsPerByte);
                }
            } else if (res.pauseAfterBodyBytes < n) {
                // Sends the first pauseAfterBodyBytes, waits pauseMs, then sends the rest up to n;
                // this branch runs only when the pause point falls before n.
                if (sendAll(connection, res.body.data(), res.pauseAfterBodyBytes)) {
                    sleepUnlessStopping(res.pauseMs);
                    sendAll(connection, res.body.data() + res.pauseAfterBodyBytes, n - res.pauseAfterBodyBytes);
                }
            } else {
                sendAll(connection, res.body.data(), n);
            }
        }
    }
#ifdef _WIN32
    ::shutdown(connection, SD_SEND);
#else
    ::shutdown(static_cast<int>(connection), SHUT_WR);
#endif
    // The write side was shut just before this, so the client reads the end of the stream before
    // the socket is closed.
    closeSocket(connection);
}

}  // namespace zu::test
