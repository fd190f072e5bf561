// The layers between an outbound's TCP connection and its protocol: TLS and
// WebSocket.
#pragma once

#include <map>
#include <string>

#include "base/error.hpp"
#include "devengine/stream.hpp"

namespace korvane::devengine {

// Runs a TLS client handshake over a connected socket stream, verifying the
// peer against the system roots (and KORVANE_DEVENGINE_CA_FILE when set) and
// serverName.
// alpn, when not empty, is offered and must be the one the server selects.
base::Result<StreamPtr> TlsClient(StreamPtr tcp, int fd, const std::string& serverName, bool insecure,
                                  const std::string& alpn = "");

// Runs a WebSocket client handshake over inner and frames everything after it.
base::Result<StreamPtr> WebSocketClient(StreamPtr inner, const std::string& host, const std::string& path,
                                        const std::map<std::string, std::string>& headers);

// Writes a plain HTTP/1.1 request head over inner and strips the response
// head from what comes back: the "http" transport without TLS.
base::Result<StreamPtr> HttpTransportClient(StreamPtr inner, const std::string& host, const std::string& path,
                                            const std::map<std::string, std::string>& headers);

// One HTTP/2 stream (PUT path, host as the authority) over a TLS stream that
// agreed on "h2": the "http" transport over TLS.
base::Result<StreamPtr> Http2TransportClient(StreamPtr inner, const std::string& host,
                                             const std::string& path,
                                             const std::map<std::string, std::string>& headers);

}  // namespace korvane::devengine
