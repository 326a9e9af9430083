#include "net/flight_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/trace.h"
#include "net/network_session.h"

namespace {

using FlightCheck::Flight;
using FlightCheck::Taken;

constexpr double SPEED = WireLimits::HELICOPTER_SPEED;

// The tiles a thing may stand on: the grid and the ring just outside it.
struct Ring {
    int32_t width = 0;
    int32_t height = 0;

    int32_t columns() const { return width + 2; }
    int32_t rows() const { return height + 2; }
    bool holds(int32_t x, int32_t y) const {
        return x >= -1 && x <= width && y >= -1 && y <= height;
    }
    size_t indexOf(int32_t x, int32_t y) const {
        return static_cast<size_t>((y + 1) * columns() + (x + 1));
    }
    // Off the grid a thing comes back in on the far side: from -1 to the size
    // and back.
    int32_t wrapped(int32_t value, int32_t size) const {
        return value < -1 ? size : value > size ? -1 : value;
    }
};

// The steps found so far, by tile, for the search below; kept between
// searches so that a report costs no allocation.
std::vector<int32_t> stepsTo;
std::vector<size_t> frontier;

// Where the report's step under way runs: ahead, or back to its tile while
// the progress is negative.
bool runsIntoAWall(const NetworkSession& session, const MoveMessage& move) {
    const int32_t sign = move.progress < 0.0f ? -1 : 1;
    return !session.isTileFree(move.tileX, move.tileY) ||
           !session.isTileFree(move.tileX + sign * move.dirX, move.tileY + sign * move.dirY);
}

// Reports that came later than their period: how late, remembered for a while.
void noteArrival(Flight& flight, double now) {
    const double gap = std::max(0.0, now - flight.lastArrival);
    flight.lastArrival = now;
    const double remembered = flight.lateness - FlightCheck::LATENESS_FORGOTTEN_PER_SECOND * gap;
    flight.lateness = std::clamp(std::max(remembered, gap - FlightCheck::REPORT_PERIOD), 0.0,
                                 FlightCheck::MOST_LATENESS);
}

// What the budget may hold at most: the slack, and what the helicopter flew
// while its reports were late.
double slackOf(const Flight& flight) {
    return FlightCheck::SLACK_TILES + SPEED * flight.lateness;
}

double budgetAt(const Flight& flight, double now) {
    return std::min(slackOf(flight), flight.tiles + SPEED * (now - flight.taken[0].at));
}

void take(Flight& flight, const MoveMessage& move, double now, double tilesLeft) {
    std::copy_backward(flight.taken, flight.taken + FlightCheck::TAKEN_KEPT - 1,
                       flight.taken + FlightCheck::TAKEN_KEPT);
    flight.taken[0] = Taken{move.tileX, move.tileY, now};
    flight.takenCount = std::min(flight.takenCount + 1, FlightCheck::TAKEN_KEPT);
    flight.tiles = tilesLeft;
    flight.known = true;
    flight.refusedInARow = 0;
}

int32_t wholeTiles(double tiles) {
    return static_cast<int32_t>(std::floor(std::max(0.0, tiles)));
}

// After a few refusals in a row, now and then: a tile the helicopter could
// have reached from one of the last tiles taken in the time since.
bool catchesUp(Flight& flight, const NetworkSession& session, const MoveMessage& move, double now) {
    if (flight.refusedInARow < FlightCheck::REFUSALS_BEFORE_CATCHING_UP ||
        now - flight.caughtUpAt < FlightCheck::CATCH_UP_INTERVAL)
        return false;
    for (int i = 0; i < flight.takenCount; ++i) {
        const Taken& from = flight.taken[i];
        const double reach = SPEED * (now - from.at) + slackOf(flight);
        if (FlightCheck::stepsOnTheWay(session, from.x, from.y, move.tileX, move.tileY,
                                       wholeTiles(reach)) >= 0) {
            trace("ROUTING: flight of slot %u caught up after %d reports refused", move.id,
                  flight.refusedInARow);
            take(flight, move, now, 0.0);
            flight.caughtUpAt = now;
            return true;
        }
    }
    return false;
}

} // namespace

namespace FlightCheck {

Flight startAt(double now) {
    Flight flight;
    flight.taken[0].at = now;
    flight.lastArrival = now;
    return flight;
}

const char* judge(Flight& flight, const NetworkSession& session, const MoveMessage& move,
                  const Taken& start, double now) {
    noteArrival(flight, now);
    if (!flight.known) {
        flight.taken[0].x = start.x;
        flight.taken[0].y = start.y;
        flight.takenCount = 1;
    }
    const char* why = nullptr;
    if (move.dirX != 0 && move.dirY != 0)
        why = "a helicopter steps one way at a time";
    else if (runsIntoAWall(session, move))
        why = "a helicopter in a wall";
    if (why == nullptr) {
        const double budget = budgetAt(flight, now);
        const Taken& last = flight.taken[0];
        const int32_t steps =
            stepsOnTheWay(session, last.x, last.y, move.tileX, move.tileY, wholeTiles(budget));
        if (steps >= 0) {
            take(flight, move, now, budget - steps);
            return nullptr;
        }
        if (catchesUp(flight, session, move, now))
            return nullptr;
        why = "further than a helicopter flies since its last report";
    }
    ++flight.refusedInARow;
    return why;
}

int32_t stepsOnTheWay(const NetworkSession& session, int32_t fromX, int32_t fromY, int32_t toX,
                      int32_t toY, int32_t most) {
    Ring ring;
    if (!session.getArenaSize(ring.width, ring.height) || !ring.holds(fromX, fromY) ||
        !ring.holds(toX, toY) || most < 0)
        return -1;
    if (fromX == toX && fromY == toY)
        return 0;
    stepsTo.assign(static_cast<size_t>(ring.columns() * ring.rows()), -1);
    frontier.clear();
    stepsTo[ring.indexOf(fromX, fromY)] = 0;
    frontier.push_back(ring.indexOf(fromX, fromY));
    // Breadth first, no further than `most` steps.
    for (size_t next = 0; next < frontier.size(); ++next) {
        const size_t at = frontier[next];
        const int32_t x = static_cast<int32_t>(at % static_cast<size_t>(ring.columns())) - 1;
        const int32_t y = static_cast<int32_t>(at / static_cast<size_t>(ring.columns())) - 1;
        const int32_t steps = stepsTo[at];
        if (steps >= most)
            continue;
        const int32_t around[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& d : around) {
            const int32_t nx = ring.wrapped(x + d[0], ring.width);
            const int32_t ny = ring.wrapped(y + d[1], ring.height);
            const size_t index = ring.indexOf(nx, ny);
            if (stepsTo[index] >= 0 || !session.isTileFree(nx, ny))
                continue;
            if (nx == toX && ny == toY)
                return steps + 1;
            stepsTo[index] = steps + 1;
            frontier.push_back(index);
        }
    }
    return -1;
}

} // namespace FlightCheck
