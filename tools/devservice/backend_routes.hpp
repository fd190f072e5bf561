// The account backend's REST routes: sign-in, sign-up, profile, plans and
// create-payment, over the accounts of a Seed.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "devservice/seed.hpp"

namespace httplib {
class Server;
}

namespace korvane::devservice {

class Backend;

// paymentOrigin gives the origin put in front of "/pay/<order>" in the
// payment links the backend hands out.
std::shared_ptr<Backend> RegisterBackend(httplib::Server& server, Seed seed,
                                         std::function<std::string()> paymentOrigin);

}  // namespace korvane::devservice
