#include "screen/progress_bar.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;

namespace {

ProgressBar::Clock::time_point fakeNow;
ProgressBar::Clock::time_point fakeClock() { return fakeNow; }

// A console whose output goes into a pipe that the test reads back.
class PipeConsole {
public:
    explicit PipeConsole(bool isConsole) {
        if (::pipe(fds_) != 0) ADD_FAILURE() << "pipe failed";
        ::fcntl(fds_[0], F_SETFL, O_NONBLOCK);
        record_.out = fds_[1];
        record_.h = isConsole ? fds_[1] : 0;
        record_.isConsole = isConsole;
    }
    ~PipeConsole() {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    PipeConsole(const PipeConsole&) = delete;
    PipeConsole& operator=(const PipeConsole&) = delete;

    const Console& record() const { return record_; }

    // Everything written since the last call.
    std::string take() {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    int fds_[2] = {-1, -1};
    Console record_;
};

Progress at(std::chrono::nanoseconds current, std::chrono::nanoseconds total, std::string speed = "2.5x") {
    Progress p;
    p.current = current;
    p.total = total;
    p.speed = std::move(speed);
    return p;
}

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakeNow = ProgressBar::Clock::time_point(1h);
        bar = ProgressBar(line);
        bar.now = &fakeClock;
    }

    PipeConsole screen{true};
    StatusLine line{screen.record()};
    ProgressBar bar;
};

TEST(ProgressRatio, IsMinusOneWithoutALengthAndClampedOtherwise) {
    EXPECT_EQ(at(5s, 0s).ratio(), -1);
    EXPECT_EQ(at(5s, -1s).ratio(), -1);
    EXPECT_EQ(at(0s, 10s).ratio(), 0);
    EXPECT_DOUBLE_EQ(at(2500ms, 10s).ratio(), 0.25);
    EXPECT_EQ(at(11s, 10s).ratio(), 1);
    EXPECT_EQ(at(-1s, 10s).ratio(), 0);
}

TEST(NewProgressBar, DrawsOnlyOnARealConsole) {
    PipeConsole real(true), redirected(false);
    StatusLine realLine(real.record()), redirectedLine(redirected.record());
    const ProgressBar onConsole(realLine);
    EXPECT_EQ(onConsole.width, 26);
    EXPECT_TRUE(onConsole.enabled);
    EXPECT_FALSE(onConsole.lastDraw.has_value());
    EXPECT_EQ(realLine.lastWidth, 0);
    EXPECT_FALSE(ProgressBar(redirectedLine).enabled);
}

TEST(DisabledProgressBar, PrintsNothing) {
    PipeConsole redirected(false);
    StatusLine line(redirected.record());
    ProgressBar bar = ProgressBar(line);
    bar.update(at(5s, 10s));
    bar.update(at(10s, 10s));
    bar.finish();
    EXPECT_EQ(redirected.take(), "");
    EXPECT_FALSE(bar.lastDraw.has_value());
}

TEST_F(ProgressBarTest, DrawsTheBarWithPositionLengthAndSpeed) {
    bar.update(at(50s, 100s));
    EXPECT_EQ(screen.take(), "\r      [#############.............]  50.0%  00:50/01:40  2.5x");
    EXPECT_EQ(line.lastWidth, 60);
}

TEST_F(ProgressBarTest, FormatsTheLineForEveryKindOfReport) {
    struct DrawCase {
        Progress report;
        std::string line;
    };
    const DrawCase cases[] = {
        {at(0s, 1h), "      [..........................]   0.0%  00:00/1:00:00  2.5x"},
        {at(125s, 100s, "10x"), "      [##########################] 100.0%  02:05/01:40  10x"},
        {at(999ms, 100s, ""), "      [..........................]   1.0%  00:01/01:40"},
        {at(65s, 0s), "      已转换 01:05  2.5x"},
        {at(65s, 0s, ""), "      已转换 01:05"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        StatusLine freshLine(screen.record());
        ProgressBar fresh(freshLine);
        fresh.draw(c.report);
        EXPECT_EQ(screen.take(), "\r" + c.line);
        EXPECT_EQ(freshLine.lastWidth, dispWidth(c.line));
    }
}

TEST_F(ProgressBarTest, ThrottlesRedrawsToOnePer100Milliseconds) {
    bar.update(at(1s, 100s));
    EXPECT_NE(screen.take(), "") << "the first report always draws";

    fakeNow += 99ms;
    bar.update(at(2s, 100s));
    EXPECT_EQ(screen.take(), "");

    fakeNow += 1ms;
    bar.update(at(3s, 100s));
    EXPECT_NE(screen.take().find("00:03/01:40"), std::string::npos);

    fakeNow += 10ms;
    bar.update(at(100s, 100s));
    EXPECT_NE(screen.take().find("100.0%"), std::string::npos) << "the end always draws";
    fakeNow += 10ms;
    bar.update(at(101s, 100s));
    EXPECT_NE(screen.take().find("100.0%"), std::string::npos);

    fakeNow += 10ms;
    bar.update(at(5s, 0s));
    EXPECT_EQ(screen.take(), "") << "reports without a length are throttled";
}

TEST_F(ProgressBarTest, PadsANarrowerLineToCoverTheWiderOne) {
    bar.draw(at(50s, 100s));
    screen.take();
    bar.draw(at(50s, 100s, ""));
    const std::string narrow = "      [#############.............]  50.0%  00:50/01:40";
    EXPECT_EQ(screen.take(), "\r" + narrow + std::string(6, ' '));
    EXPECT_EQ(line.lastWidth, 60);

    bar.draw(at(65s, 0s, ""));
    EXPECT_EQ(screen.take(), "\r      已转换 01:05" + std::string(60 - 18, ' '));
    EXPECT_EQ(line.lastWidth, 60);
}

TEST_F(ProgressBarTest, FinishErasesTheLineOnce) {
    bar.finish();
    EXPECT_EQ(screen.take(), "") << "nothing drawn, nothing to erase";

    bar.update(at(50s, 100s));
    screen.take();
    bar.finish();
    EXPECT_EQ(screen.take(), "\r" + std::string(60, ' ') + "\r");
    EXPECT_EQ(line.lastWidth, 0);
    EXPECT_TRUE(bar.lastDraw.has_value());

    bar.finish();
    EXPECT_EQ(screen.take(), "");

    bar.draw(at(65s, 0s, ""));
    EXPECT_EQ(screen.take(), "\r      已转换 01:05") << "no padding after finish";
}

}  // namespace
