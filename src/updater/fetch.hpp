// The updater's requests over the shared transport: its User-Agent, its
// limits, and reading only as much of an error answer as its message shows.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

#include "base/context.hpp"
#include "base/error.hpp"
#include "http/http.hpp"

namespace korvane::updater {

// A client with the updater's User-Agent and trust.
http::Client updaterClient(std::chrono::seconds timeout, const std::string& caFile, std::size_t maxBody,
                           bool decompress);

// True when err says the request could not be made at all (a bad address).
bool requestFailure(const base::Error& err);

// GET url and read the answer: a 200 body whole (at most the client's
// limit), any other answer only as far as bodySnippet reads. A body that
// breaks off is an error like a failed transfer.
base::Result<http::Response> getAnswer(const base::Context& ctx, const http::Client& client,
                                       const std::string& url, const http::Headers& headers = {});

}  // namespace korvane::updater
