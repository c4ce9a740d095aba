// The headless run: the platform reset, no display, and keys and mouse states played from a
// script, one step per key read.
#include "platform/testing/headless.h"

#include <utility>

#include "platform/internal/platform_backend.h"
#include "platform/internal/program_control.h"

namespace {

class script_source final : public input_source {
  public:
    explicit script_source(std::vector<scripted_step> steps) : steps_(std::move(steps)) {
        if (!steps_.empty()) pointer_ = pointer_of(steps_.front());
    }

    std::string read_key(std::chrono::milliseconds) override {
        if (next_ >= steps_.size()) throw script_ended{};
        const scripted_step& step = steps_[next_++];
        pointer_ = pointer_of(step);
        return step.key;
    }

    pointer_state read_pointer() override { return pointer_; }
    void discard_keys() override {}
    std::size_t position() const { return next_; }

  private:
    static pointer_state pointer_of(const scripted_step& step) {
        return pointer_state{step.buttons, step.x, step.y};
    }

    std::vector<scripted_step> steps_;
    std::size_t next_ = 0;
    pointer_state pointer_;
};

script_source* current_script = nullptr;

}  // namespace

void start_headless(std::vector<scripted_step> script) {
    set_headless_run(true);
    install_text_display(nullptr);
    auto source = std::make_unique<script_source>(std::move(script));
    current_script = source.get();
    install_input_source(std::move(source));
    set_command_tail("");
    reset_platform();
}

void set_headless_command_tail(std::string tail) {
    set_command_tail(std::move(tail));
}

std::size_t script_position() {
    return current_script ? current_script->position() : 0;
}
