// The client side of the two tunnel protocols over an established stream.
#pragma once

#include "devengine/outbound.hpp"
#include "devengine/vmess_crypto.hpp"

namespace korvane::devengine {

// Sends the request header at once; the server's answer header is read and
// checked before the first byte is handed out.
base::Result<StreamPtr> VlessClient(StreamPtr inner, const Bytes& uuid, const Destination& dest);
// VMess with the AEAD header (alterId 0) and an AES-128-GCM chunked body.
base::Result<StreamPtr> VmessClient(StreamPtr inner, const Bytes& uuid, const Destination& dest);

// Port, then type (1 IPv4, 2 domain, 3 IPv6), then address: the order both
// protocols use.
Bytes EncodeAddressPort(const Destination& dest);

}  // namespace korvane::devengine
