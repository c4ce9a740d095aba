// The private tmux server: its command line, and kill-server at the end.
#include "test_support/tmux_server.h"

#include "test_support/processes.h"

namespace test_support {

tmux_server::tmux_server(const std::string& socket, const std::string& options)
    : command_("tmux " + (options.empty() ? "" : options + " ") + "-L " + socket) {}

tmux_server::~tmux_server() {
    stop();
}

void tmux_server::stop() const {
    command_output(command_ + " kill-server 2>/dev/null");
}

}  // namespace test_support
