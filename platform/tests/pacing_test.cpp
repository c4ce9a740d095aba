// Pacing of the text page: what is shown when, and when a key read may wait for input. A fake
// display counts shows; a fake input source records the waits it is allowed.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/internal/platform_backend.h"
#include "platform/key_read.h"
#include "platform/testing/headless.h"
#include "platform/text_screen.h"

namespace {

struct shown_frame {
    text_frame frame;
    std::bitset<text_rows> rows;
};

class counting_display final : public text_display {
  public:
    explicit counting_display(std::vector<shown_frame>& shows) : shows_(shows) {}
    void show(const text_frame& frame, const std::bitset<text_rows>& rows) override {
        shows_.push_back({frame, rows});
    }
    void give_back() override {}

  private:
    std::vector<shown_frame>& shows_;
};

class recording_input final : public input_source {
  public:
    explicit recording_input(std::vector<long>& waits) : waits_(waits) {}
    std::string read_key(std::chrono::milliseconds idle_wait) override {
        waits_.push_back(static_cast<long>(idle_wait.count()));
        return {};
    }
    pointer_state read_pointer() override { return {}; }
    void discard_keys() override {}

  private:
    std::vector<long>& waits_;
};

// The front end's repaint of a menu entry: the same cells, the cursor moved away and back.
void repaint_entry() {
    locate(7, 10);
    set_colours(11, 2);
    write_line("    * . DDI    ");
    locate(20, 1);
}

class pacing_test : public ::testing::Test {
  protected:
    void SetUp() override {
        start_headless({});
        install_text_display(std::make_unique<counting_display>(shows));
        install_input_source(std::make_unique<recording_input>(waits));
        repaint_entry();
        present_screen(true);
        shows.clear();
    }
    void TearDown() override {
        use_pacing_clock({});
        start_headless({});
    }

    std::vector<shown_frame> shows;
    std::vector<long> waits;
};

}  // namespace

TEST_F(pacing_test, an_unchanged_page_is_not_shown_again) {
    present_screen(true);
    repaint_entry();
    present_screen(true);
    EXPECT_TRUE(shows.empty());
}

TEST_F(pacing_test, changes_are_shown_once_with_their_rows) {
    locate(12, 40);
    write_character('x');
    present_screen(true);
    ASSERT_EQ(shows.size(), 1U);
    EXPECT_EQ(shows[0].rows.count(), 1U);
    EXPECT_TRUE(shows[0].rows.test(11));
    EXPECT_EQ(shows[0].frame.cursor_row, 12);
    EXPECT_EQ(shows[0].frame.cursor_column, 41);
    locate(12, 40, false);  // the cursor alone: moved and hidden
    present_screen(true);
    ASSERT_EQ(shows.size(), 2U);
    EXPECT_TRUE(shows[1].rows.none());
    EXPECT_FALSE(shows[1].frame.cursor_visible);
}

TEST_F(pacing_test, shows_come_at_most_once_a_frame_unless_forced) {
    auto now = std::chrono::steady_clock::now();
    use_pacing_clock([&now] { return now; });
    write_character('a');
    present_screen(true);
    write_character('b');
    now += std::chrono::milliseconds(16);
    present_screen();  // within a sixtieth of a second of the last show: held back
    EXPECT_EQ(shows.size(), 1U);
    EXPECT_EQ(time_until_show().count(), 1);
    write_character('c');
    present_screen(true);
    ASSERT_EQ(shows.size(), 2U);
    EXPECT_TRUE(shows[1].rows.test(19));
    write_character('d');
    now += std::chrono::milliseconds(16);
    present_screen();
    EXPECT_EQ(shows.size(), 2U);
    now += std::chrono::milliseconds(1);  // a sixtieth of a second is over: shown unforced
    EXPECT_EQ(time_until_show().count(), 0);
    present_screen();
    EXPECT_EQ(shows.size(), 3U);
}

TEST_F(pacing_test, the_graphics_screen_holds_the_text_page_back) {
    set_video_mode(video_mode::graphics);
    write_text("on the graphics screen");
    present_screen(true);
    EXPECT_TRUE(shows.empty());
}

TEST_F(pacing_test, key_reads_wait_only_while_nothing_changes) {
    read_key();  // the first read after set-up
    read_key();  // nothing changed: may wait
    repaint_entry();
    read_key();  // the same cells and cursor again: still idle
    locate(3, 3);
    write_character('z');
    read_key();  // a change: at once
    read_key();
    ASSERT_EQ(waits.size(), 5U);
    EXPECT_GT(waits[1], 0);
    EXPECT_GT(waits[2], 0);
    EXPECT_EQ(waits[3], 0);
    EXPECT_GT(waits[4], 0);
    EXPECT_LE(waits[4], 1000);  // an idle read sleeps, but never without an end
}
