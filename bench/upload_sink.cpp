// The upload benchmarks' server: takes POST requests on 127.0.0.1, reads and discards
// their bodies (Content-Length or chunked, "Expect: 100-continue" answered) and answers
// 200. One line per request goes to LOG: "METHOD PATH RECEIVED DECLARED".
//   zu_bench_sink LOG LIFETIME_SECONDS      (prints the port it listens on)
// It ends after LIFETIME_SECONDS, or when its parent ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// recv into this buffer asks for at most 1 MiB per call while dropping a body; fill only ever uses
// its first 65536 bytes.
constexpr std::size_t kBufferSize = 1 << 20;

// Owns the accepted socket and closes it on destruction. pending_ holds bytes received but not yet
// consumed, and every reader takes from it before calling recv, so the head, chunk lines and body
// bytes come out in order.
class Connection {
public:
    explicit Connection(int fd) : fd_(fd), buffer_(kBufferSize) {}
    ~Connection() { ::close(fd_); }

    // The request head, up to and including the blank line; what follows stays buffered.
    bool readHead(std::string& head) {
        for (;;) {
            const auto end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                head = pending_.substr(0, end + 4);
                pending_.erase(0, end + 4);
                return true;
            }
            // Gives up when the peer closes, recv fails or times out, or more than 64 KiB has
            // arrived without a blank line.
            if (pending_.size() > 65536 || !fill()) return false;
        }
    }

    // Reads and drops `count` body bytes; the number actually read.
    unsigned long long discard(unsigned long long count) {
        // Bytes that arrived with the head count first. For example, with 100 declared and 30
        // already in pending_, 30 are taken there and recv is asked for the other 70 directly.
        unsigned long long got = takePending(count);
        while (got < count) {
            const ssize_t n = ::recv(fd_, buffer_.data(), std::min<unsigned long long>(kBufferSize, count - got), 0);
            // A close, an error or the socket's receive timeout ends the loop early, so the count
            // returned, and the log line, show fewer bytes than declared.
            if (n <= 0) break;
            got += static_cast<unsigned long long>(n);
        }
        return got;
    }

    // A chunked body: every chunk dropped; the number of data bytes read.
    unsigned long long discardChunked() {
        unsigned long long total = 0;
        for (;;) {
            std::string line;
            if (!readLine(line)) return total;
            // The size line is hex, so "1a" is 26 bytes; strtoull stops at a ';', which drops
            // chunk extensions, and an unreadable line parses as 0 and is taken as the last chunk.
            const unsigned long long size = std::strtoull(line.c_str(), nullptr, 16);
            if (size == 0) {
                // Trailer lines after the last chunk are read and dropped up to the empty line.
                while (readLine(line) && !line.empty()) {
                }
                return total;
            }
            total += discard(size);
            readLine(line);  // the CR LF after the chunk
        }
    }

    void send(const std::string& text) {
        std::size_t sent = 0;
        while (sent < text.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a
            // SIGPIPE that would end the server.
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return;
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    bool fill() {
        const ssize_t n = ::recv(fd_, buffer_.data(), 65536, 0);
        if (n <= 0) return false;
        pending_.append(buffer_.data(), static_cast<std::size_t>(n));
        return true;
    }
    unsigned long long takePending(unsigned long long count) {
        const std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(count, pending_.size()));
        pending_.erase(0, n);
        return n;
    }
    bool readLine(std::string& line) {
        for (;;) {
            const auto end = pending_.find("\r\n");
            if (end != std::string::npos) {
                line = pending_.substr(0, end);
                pending_.erase(0, end + 2);
                return true;
            }
            if (!fill()) return false;
        }
    }

    int fd_;
    std::vector<char> buffer_;
    std::string pending_;
};

// The value of header `name` (lower case, with its colon) in a lower-cased head.
std::string headerValue(const std::string& lowerHead, const std::string& name) {
    // Matching from "\r\n" means only a header at the start of a line can match, never the request
    // line. The value runs to the next CR LF; an absent header gives an empty string.
    const auto at = lowerHead.find("\r\n" + name);
    if (at == std::string::npos) return {};
    auto from = at + 2 + name.size();
    while (from < lowerHead.size() && lowerHead[from] == ' ') ++from;
    return lowerHead.substr(from, lowerHead.find("\r\n", from) - from);
}

void serve(int fd, FILE* log) {
    Connection connection(fd);
    std::string head;
    if (!connection.readHead(head)) return;
    std::string lower = head;
    // The lower-cased copy is only for header matching; method and path come from the original
    // head with their case kept.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string requestLine = head.substr(0, head.find("\r\n"));
    const std::string method = requestLine.substr(0, requestLine.find(' '));
    const std::string rest = requestLine.substr(requestLine.find(' ') + 1);
    const std::string path = rest.substr(0, rest.find(' '));

    // Answering 100 Continue before reading lets a client that waits for it start sending the
    // body.
    if (headerValue(lower, "expect:") == "100-continue") connection.send("HTTP/1.1 100 Continue\r\n\r\n");
    const std::string length = headerValue(lower, "content-length:");
    // A missing Content-Length is logged as -1; a chunked body is read as chunks even when a
    // length is also given.
    const long long declared = length.empty() ? -1 : std::atoll(length.c_str());
    unsigned long long received = 0;
    if (headerValue(lower, "transfer-encoding:") == "chunked")
        received = connection.discardChunked();
    else if (declared > 0)
        received = connection.discard(static_cast<unsigned long long>(declared));
    // One request per connection: the reply says Connection: close, and the socket closes when
    // serve returns.
    connection.send("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\nConnection: close\r\n\r\nok\n");
    std::fprintf(log, "%s %s %llu %lld\n", method.c_str(), path.c_str(), received, declared);
    std::fflush(log);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zu_bench_sink LOG LIFETIME_SECONDS\n");
        return 2;
    }
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    ::alarm(static_cast<unsigned>(std::atoi(argv[2])));
    // Opened for appending, so lines from several runs sharing a log accumulate.
    FILE* log = std::fopen(argv[1], "a");
    if (!log) return 1;

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port stays 0, so the kernel picks a free one; getsockname then reads back which.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        std::perror("zu_bench_sink");
        return 1;
    }
    // The driver reads this port from stdout, which may be a pipe, hence the flush.
    std::printf("%d\n", ntohs(address.sin_port));
    std::fflush(stdout);

    for (;;) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // A client that stops sending makes recv fail after 120 seconds instead of holding the
        // loop forever.
        const timeval timeout{120, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // Connections are served one at a time on this thread; the next accept waits until this
        // one is done.
        serve(fd, log);
    }
}
