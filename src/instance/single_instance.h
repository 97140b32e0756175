#pragma once
// The service "single-instance": while the application is built it either
// hands this launch over to a running instance (and ends the process with
// status 0) or becomes the instance that later launches hand over to.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bridge/service.h"
#include "instance/guard.h"

namespace lindevaart::shell { class App; }

namespace lindevaart::instance {

// Called on the listener's worker thread for every hand-over, with the
// second launch's arguments and working directory.
using SecondInstanceHandler = std::function<void(
    shell::App& app, std::vector<std::string> arguments, std::string working_directory)>;

[[nodiscard]] std::unique_ptr<bridge::Service> make_single_instance_service(
    SecondInstanceHandler handler,
    std::chrono::milliseconds read_timeout = Listener::DefaultReadTimeout);

}  // namespace lindevaart::instance
