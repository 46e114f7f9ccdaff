// The service: request checks (API key, signature) and routing to the handlers of each concern.
#pragma once

#include <memory>

#include "http/message.h"
#include "service/context.h"

namespace qserver {

class Service {
public:
    Service(const Settings& settings, Store& store);

    Response handle(const Request& request);
    Context& context() { return ctx_; }

private:
    Response route(const Request& request, std::string* routeName);

    Context ctx_;
};

}  // namespace qserver
