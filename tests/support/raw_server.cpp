/*
 * Accepts connections on a loopback port in one thread, reads the request head, sends the fixed
 * reply and closes. The constructor opens the listener and the stop pipe before it starts the
 * thread, since the loop polls both. The destructor writes a byte to the pipe, joins the thread
 * and only then closes the descriptors the loop was using.
 */
#include "support/raw_server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace korvane::testsupport {
namespace {

int listenLoopback(int& port, const std::string& host = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    close(fd);
    return -1;
  }
  // sin_port was left at 0 for the bind, so the kernel chose a port; getsockname has put it into
  // addr.
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

RawServer::RawServer(std::string reply, Ending ending, std::string host)
    : reply_(std::move(reply)), ending_(ending), host_(std::move(host)) {
  listener_ = listenLoopback(port_, host_);
  if (pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
  thread_ = std::thread([this] { serve(); });
}

RawServer::~RawServer() {
  if (stopPipe_[1] >= 0) (void)write(stopPipe_[1], "x", 1);
  thread_.join();
  close(listener_);
  close(stopPipe_[0]);
  close(stopPipe_[1]);
}

std::string RawServer::URL() const { return "http://" + host_ + ":" + std::to_string(port_); }

void RawServer::serve() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN) != 0) return;
    int conn = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (conn < 0) continue;
    ++connections_;
    // Read the request head, then answer.
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
      pollfd p{conn, POLLIN, 0};
      // Two seconds without new bytes end the read, and the reply is then sent even to an
      // incomplete head.
      if (poll(&p, 1, 2000) <= 0) break;
      ssize_t n = read(conn, buf, sizeof buf);
      if (n <= 0) break;
      head.append(buf, static_cast<std::size_t>(n));
    }
    // A client that stops reading early must not end the test by SIGPIPE.
    if (!reply_.empty()) (void)send(conn, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    if (ending_ == Ending::Reset) {
      // Lingering switched on with zero seconds makes close send a reset instead of the normal end
      // of stream.
      linger l{1, 0};
      setsockopt(conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(conn);
  }
}

int ClosedPort() {
  int port = 0;
  int fd = listenLoopback(port);
  close(fd);
  return port;
}

}  // namespace korvane::testsupport
