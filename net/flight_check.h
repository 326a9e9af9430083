#pragma once
// Whether a joined machine's report of its own helicopter tells of a flight
// the helicopter could have flown since the last report the host took.
//
// The distance a helicopter may cover is a budget: it fills at the
// helicopter's speed with the time between the arrivals of reports, up to a
// slack of a couple of tiles, and each report taken spends the length of the
// shortest way over free tiles from the tile of the last one taken. So slack
// is given once, not again with every report. Reports do not come evenly: when
// they have come late (a link that stalled, then sent what it held at once),
// the budget may hold as much more as the helicopter flew meanwhile, and that
// allowance is forgotten slowly. If the host still refuses a few reports in a
// row (say it took one that was already old, which set the helicopter back),
// it takes, now and then, one on a tile the helicopter could have reached
// from one of the last few tiles taken in the time since, so that a real
// helicopter is never held back for long. A way through a wall, a step two
// ways at once or a jump across the arena is refused all the same.
#include <cstdint>

#include "net/messages.h"

class NetworkSession;

namespace FlightCheck {

// Game seconds between a joined machine's reports.
constexpr double REPORT_PERIOD = 0.05;
// Tiles a report may be ahead of what the time alone allows: where a
// helicopter is counted as being halfway through a step, and a step more.
constexpr double SLACK_TILES = 2.0;
// How fast lateness is forgotten, and the most remembered, in seconds: a
// machine silent for a minute is long gone.
constexpr double LATENESS_FORGOTTEN_PER_SECOND = 0.5;
constexpr double MOST_LATENESS = 60.0;
constexpr int REFUSALS_BEFORE_CATCHING_UP = 3;
constexpr double CATCH_UP_INTERVAL = 2.0;

// A report the host took: its tile and when it came.
struct Taken {
    int32_t x = 0;
    int32_t y = 0;
    double at = 0.0;
};
constexpr int TAKEN_KEPT = 4;

// What the host knows of one helicopter's flight. Game seconds throughout.
struct Flight {
    bool known = false;      // a report taken since the welcome or the round's reset
    Taken taken[TAKEN_KEPT]; // the latest first; before `known`, only its time
    int takenCount = 0;
    double tiles = SLACK_TILES; // left to fly when the latest was taken
    double lastArrival = 0.0;   // of any report
    double lateness = 0.0;      // how much later than their period reports came
    int refusedInARow = 0;
    double caughtUpAt = -CATCH_UP_INTERVAL;
};

// A flight that starts now, from the tile the host gave the helicopter.
Flight startAt(double now);

// Judges the report arriving now: nullptr when it is taken, and the flight
// moves on to it, or why it is refused. Before any report has been taken the
// flight starts from `start`, the helicopter's place on the host.
const char* judge(Flight& flight, const NetworkSession& session, const MoveMessage& move,
                  const Taken& start, double now);

// Steps on the shortest way from one tile to another over free tiles (off
// the grid a thing comes back in on the far side), or -1 when it is longer
// than `most` or there is none.
int32_t stepsOnTheWay(const NetworkSession& session, int32_t fromX, int32_t fromY, int32_t toX,
                      int32_t toY, int32_t most);

} // namespace FlightCheck
