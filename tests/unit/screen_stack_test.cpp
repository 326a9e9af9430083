// The screen stack's walks: which screens are updated, get events and are
// drawn, in which order, and how pushed screens come in one per update.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine/screen_stack.h"

namespace {

using Log = std::vector<std::string>;

// Writes "<name>.<call>" into a log shared by all screens of a test.
class RecordingScreen : public InvGameScreen {
  public:
    // The log is held by reference and must outlive the screen. The fixture declares its log
    // before its screens, so the screens are destroyed first.
    RecordingScreen(std::string name, Log& log) : name(std::move(name)), log(log) {}
    ~RecordingScreen() = default;

    void load() override { log.push_back(name + ".load"); }
    // Never touches the inherited transition fields, so a transition clock that moves in a test
    // was moved by the stack and not by the screen.
    void update(double seconds) override {
        log.push_back(name + ".update");
        lastSeconds = seconds;
    }
    void handleEvent(SDL_Event* event) override {
        log.push_back(name + ".event");
        lastEvent = event;
    }
    void draw() override { log.push_back(name + ".draw"); }
    void unload() override { log.push_back(name + ".unload"); }

    // The tests pass only steps of zero or more, so -1 means that no update has arrived.
    double lastSeconds = -1;
    // Kept to compare addresses: it shows whether a screen was handed the caller's own event, or
    // none at all.
    SDL_Event* lastEvent = nullptr;

  private:
    std::string name;
    Log& log;
};

class ScreenStackTest : public ::testing::Test {
  protected:
    // The stack is one per process: leave it empty for the next test.
    void TearDown() override {
        // Shutdown leaves pending screens waiting, so they are first moved in, one per update. All
        // this happens before the fixture's members are destroyed, while the stack's pointers to
        // the screens still hold.
        while (ScreenStack::pendingCount() > 0)
            ScreenStack::update(0.0);
        ScreenStack::shutdown();
    }

    // Adding at the end of a deque leaves references to its elements valid, so a test can keep a,
    // b and c, and the stack their addresses, while more screens are made.
    RecordingScreen& make(const std::string& name) { return screens.emplace_back(name, log); }

    // Pushes the screens and lets every one of them become active.
    void activate(std::initializer_list<RecordingScreen*> order) {
        // The order given is oldest first: the last screen in the list ends up newest.
        for (RecordingScreen* screen : order)
            ScreenStack::push(screen);
        // Zero-length steps bring the screens in without running their clocks. The last one comes
        // in after the final walk, so it has not been updated yet and is still entering when this
        // returns.
        while (ScreenStack::pendingCount() > 0)
            ScreenStack::update(0.0);
        log.clear();
    }

    Log takeLog() {
        // Swapping empties the shared log, so each expectation covers only the calls made since
        // the previous take.
        Log taken;
        taken.swap(log);
        return taken;
    }

    Log log;
    std::deque<RecordingScreen> screens;
};

TEST_F(ScreenStackTest, PushLoadsAtOnceAndWaitsForTheNextUpdate) {
    RecordingScreen& a = make("A");
    ScreenStack::push(&a);
    EXPECT_EQ(takeLog(), Log{"A.load"});
    EXPECT_EQ(ScreenStack::pendingCount(), 1);
    EXPECT_EQ(ScreenStack::activeCount(), 0);

    // Moved in after the walk: not updated in this update, but drawn next.
    ScreenStack::update(0.5);
    ScreenStack::draw();
    EXPECT_EQ(takeLog(), Log{"A.draw"});
    EXPECT_EQ(ScreenStack::activeCount(), 1);

    ScreenStack::update(0.25);
    EXPECT_EQ(takeLog(), Log{"A.update"});
    EXPECT_EQ(a.lastSeconds, 0.25);
}

TEST_F(ScreenStackTest, ScreensPushedTogetherComeInOnePerUpdateInPushOrder) {
    RecordingScreen &a = make("A"), &b = make("B"), &c = make("C");
    // With a flag left on, an older screen would end the drawing walk and hide those that came in
    // after it.
    a.stopsDrawing = b.stopsDrawing = c.stopsDrawing = false;
    a.modal = b.modal = c.modal = false;
    ScreenStack::push(&a);
    ScreenStack::push(&b);
    ScreenStack::push(&c);
    takeLog();

    // Row by row, the draws after each update: after the second one A and B are active, C is still
    // pending, and A is drawn before B.
    const Log expectedDraws[3] = {{"A.draw"}, {"A.draw", "B.draw"}, {"A.draw", "B.draw", "C.draw"}};
    for (int pass = 0; pass < 3; ++pass) {
        ScreenStack::update(0.0);
        EXPECT_EQ(ScreenStack::activeCount(), pass + 1);
        EXPECT_EQ(ScreenStack::pendingCount(), 2 - pass);
        // Drops the updates of screens that were already active, leaving only the draws to
        // compare.
        takeLog();
        ScreenStack::draw();
        EXPECT_EQ(takeLog(), expectedDraws[pass]) << "pass " << pass;
    }
}

// Who is updated, gets the event and is drawn, for two active screens A
// (older) and B (newer) under each setting of the flags.
struct WalkCase {
    const char* name;
    // The cases below fill these by position: both flags of A, then both of B.
    bool aModal, aStopsDrawing, bModal, bStopsDrawing;
    Log updates, events, draws;
};

// GoogleTest finds this by argument lookup and prints the case's name in its messages instead of
// the raw bytes of the struct.
void PrintTo(const WalkCase& c, std::ostream* out) {
    *out << c.name;
}

class ScreenStackWalkTest : public ScreenStackTest,
                            public ::testing::WithParamInterface<WalkCase> {};

TEST_P(ScreenStackWalkTest, WalksNewestFirstForUpdatesAndEventsAndOldestFirstForDrawing) {
    const WalkCase& c = GetParam();
    RecordingScreen &a = make("A"), &b = make("B");
    a.modal = c.aModal;
    a.stopsDrawing = c.aStopsDrawing;
    b.modal = c.bModal;
    b.stopsDrawing = c.bStopsDrawing;
    activate({&a, &b});

    ScreenStack::update(0.1);
    EXPECT_EQ(takeLog(), c.updates);
    SDL_Event event = {};
    event.type = SDL_KEYDOWN;
    ScreenStack::handleEvent(&event);
    EXPECT_EQ(takeLog(), c.events);
    ScreenStack::draw();
    // Drawing starts at the oldest screen, so A's stopsDrawing decides whether B is drawn, whereas
    // for updates and events B's modal flag decides whether A is reached.
    EXPECT_EQ(takeLog(), c.draws);
}

// The closing lambda turns each case's name into part of the test's name, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Flags, ScreenStackWalkTest,
    ::testing::Values(
        WalkCase{"DefaultFlags", true, true, true, true, {"B.update"}, {"B.event"}, {"A.draw"}},
        WalkCase{"NewerNotModal",
                 true,
                 true,
                 false,
                 true,
                 {"B.update", "A.update"},
                 {"B.event", "A.event"},
                 {"A.draw"}},
        WalkCase{"OlderLetsDrawingThrough",
                 true,
                 false,
                 true,
                 true,
                 {"B.update"},
                 {"B.event"},
                 {"A.draw", "B.draw"}},
        // The older screen's modal flag blocks nobody: nothing is older than it.
        WalkCase{"NeitherModalNorStopping",
                 false,
                 false,
                 false,
                 false,
                 {"B.update", "A.update"},
                 {"B.event", "A.event"},
                 {"A.draw", "B.draw"}}),
    [](const ::testing::TestParamInfo<WalkCase>& info) { return info.param.name; });

TEST_F(ScreenStackTest, TheSameEventReachesEveryScreenUpToTheFirstModalOne) {
    RecordingScreen &a = make("A"), &b = make("B"), &c = make("C");
    // B keeps its default modal flag: it receives the event itself, then ends the walk before A.
    c.modal = false;
    activate({&a, &b, &c});
    SDL_Event event = {};
    ScreenStack::handleEvent(&event);
    // The extra parentheses keep the macro from splitting the braced list at its comma.
    EXPECT_EQ(takeLog(), (Log{"C.event", "B.event"}));
    EXPECT_EQ(c.lastEvent, &event);
    EXPECT_EQ(b.lastEvent, &event);
    EXPECT_EQ(a.lastEvent, nullptr);
}

TEST_F(ScreenStackTest, BlockedScreensStillHaveTheirTransitionsAdvanced) {
    RecordingScreen &a = make("A"), &b = make("B");
    a.transitionTime = b.transitionTime = 1.0f;
    ScreenStack::push(&a);
    ScreenStack::push(&b);
    // Two updates, because only one pending screen comes in at each. With zero seconds both clocks
    // still stand at 0 afterwards.
    ScreenStack::update(0.0);
    ScreenStack::update(0.0);
    takeLog();

    ScreenStack::update(0.75);
    EXPECT_EQ(takeLog(), Log{"B.update"});
    EXPECT_DOUBLE_EQ(a.transitionClock, 0.75);
    EXPECT_DOUBLE_EQ(b.transitionClock, 0.75);
    EXPECT_TRUE(a.entering);

    // 0.75 + 0.25 is exactly 1.0 in binary, so both clocks reach the transition time without a
    // rounding error.
    ScreenStack::update(0.25);
    EXPECT_FALSE(a.entering);
    EXPECT_FALSE(b.entering);
}

TEST_F(ScreenStackTest, ZeroTransitionTimeEndsTheEnterTransitionInTheFirstUpdate) {
    RecordingScreen& a = make("A");
    activate({&a});
    EXPECT_TRUE(a.entering);
    // transitionTime is left at its default, so even a step of zero seconds completes the
    // transition.
    ScreenStack::update(0.0);
    EXPECT_FALSE(a.entering);
}

TEST_F(ScreenStackTest, AnExitingScreenLeavesWhenItsTransitionEnds) {
    RecordingScreen &a = make("A"), &b = make("B");
    b.transitionTime = 0.5f;
    activate({&a, &b});
    // B came in last and is still entering after activate, so the flag is cleared by hand to start
    // the exit from a settled screen.
    b.entering = false;
    // Only marks the screen as exiting; a later update takes it off the stack.
    ScreenStack::exitScreen(&b);
    EXPECT_TRUE(b.exiting);
    EXPECT_EQ(b.transitionClock, 0.0);

    // Still there, and still the one updated, until the time is up.
    ScreenStack::update(0.3);
    // 0.3 of the 0.5 seconds have run; the next step brings the clock to 0.6 and ends the exit.
    EXPECT_EQ(takeLog(), Log{"B.update"});
    EXPECT_EQ(ScreenStack::activeCount(), 2);

    // Gone in the update that ends it: unloaded once, and no longer blocking A.
    ScreenStack::update(0.3);
    EXPECT_EQ(takeLog(), (Log{"B.unload", "A.update"}));
    EXPECT_EQ(ScreenStack::activeCount(), 1);
    EXPECT_FALSE(b.exiting);

    ScreenStack::update(0.1);
    ScreenStack::draw();
    EXPECT_EQ(takeLog(), (Log{"A.update", "A.draw"}));
}

TEST_F(ScreenStackTest, AScreenLeavingMidWalkDoesNotCutTheWalkShort) {
    RecordingScreen &a = make("A"), &b = make("B"), &c = make("C");
    a.modal = b.modal = c.modal = false;
    activate({&a, &b, &c});
    // B has no transition time, so it leaves in the very next update, between the turns of C and
    // A. A must still get its turn, exactly once.
    ScreenStack::exitScreen(&b);
    ScreenStack::update(0.1);
    EXPECT_EQ(takeLog(), (Log{"C.update", "B.unload", "A.update"}));
    EXPECT_EQ(ScreenStack::activeCount(), 2);
}

TEST_F(ScreenStackTest, ShutdownUnloadsTheActiveScreensOldestFirstAndKeepsThePending) {
    RecordingScreen &a = make("A"), &b = make("B"), &c = make("C");
    activate({&a, &b});
    // No update follows before the shutdown, so C is loaded but still pending.
    ScreenStack::push(&c);
    takeLog();
    ScreenStack::shutdown();
    EXPECT_EQ(takeLog(), (Log{"A.unload", "B.unload"}));
    EXPECT_EQ(ScreenStack::activeCount(), 0);
    // C is left for TearDown, which moves it in and then unloads it.
    EXPECT_EQ(ScreenStack::pendingCount(), 1);
}

// Counts on the tests before it having left the process-wide stack empty, which the fixture's
// TearDown does.
TEST_F(ScreenStackTest, AnEmptyStackDoesNothing) {
    SDL_Event event = {};
    ScreenStack::update(1.0);
    ScreenStack::handleEvent(&event);
    ScreenStack::draw();
    ScreenStack::shutdown();
    EXPECT_EQ(ScreenStack::activeCount(), 0);
    EXPECT_EQ(ScreenStack::pendingCount(), 0);
    EXPECT_TRUE(log.empty());
}

} // namespace
