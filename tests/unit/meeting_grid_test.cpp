// The herd filed by tile gives, for each bull, exactly the later bulls the
// walk over the whole herd would compare it with on its tile, in the same
// order: the pairs of a collision pass, and their order, are those of the
// plain pass over every pair.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "game/meeting_grid.h"

namespace {

using Entry = MeetingGrid::Entry;
using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;

bool meets(const Entry& a, const Entry& b) {
    return a.x == b.x && a.y == b.y && (a.charging || b.charging);
}

// Every bull against every later one, as the herd's pass did it.
Pairs allPairs(const std::vector<Entry>& bulls) {
    Pairs pairs;
    for (size_t i = 0; i < bulls.size(); ++i)
        for (size_t j = i + 1; j < bulls.size(); ++j)
            if (meets(bulls[i], bulls[j]))
                pairs.push_back({bulls[i].id, bulls[j].id});
    return pairs;
}

Pairs gridPairs(const std::vector<Entry>& bulls) {
    MeetingGrid grid;
    grid.build(bulls);
    std::vector<const Entry*> byId;
    for (const Entry& bull : bulls) {
        byId.resize(std::max<size_t>(byId.size(), bull.id + 1), nullptr);
        byId[bull.id] = &bull;
    }
    Pairs pairs;
    for (const Entry& bull : bulls)
        for (uint32_t later : grid.laterOn(bull.x, bull.y, bull.id, !bull.charging)) {
            EXPECT_NE(byId[later], nullptr) << "an id that was never filed";
            if (meets(bull, *byId[later]))
                pairs.push_back({bull.id, later});
        }
    return pairs;
}

// count bulls at random on a w x h patch from (x0, y0), every idStep-th id,
// one in chargeOdds charging.
std::vector<Entry> herd(unsigned seed, int count, int32_t x0, int32_t y0, int w, int h,
                        uint32_t idStep, int chargeOdds) {
    std::srand(seed);
    std::vector<Entry> bulls;
    for (int i = 0; i < count; ++i)
        bulls.push_back({static_cast<uint32_t>(i) * idStep, x0 + std::rand() % w,
                         y0 + std::rand() % h, std::rand() % chargeOdds == 0});
    return bulls;
}

struct CrowdCase {
    const char* name;
    std::vector<Entry> bulls;
};

TEST(MeetingGrid, GivesThePairsOfThePlainPassInItsOrder) {
    const CrowdCase cases[] = {
        {"no bulls", {}},
        {"one bull", {{0, 3, 4, true}}},
        {"500 on one tile, one in three charging", herd(1, 500, 5, 5, 1, 1, 1, 3)},
        {"500 on one tile, none charging", herd(2, 500, 5, 5, 1, 1, 1, 1000000)},
        {"500 on one tile, all charging", herd(3, 500, 5, 5, 1, 1, 1, 1)},
        {"2,000 on a 3 x 2 pen", herd(4, 2000, 2, 2, 3, 2, 1, 4)},
        {"3,000 over a 31 x 23 arena and its entries", herd(5, 3000, -1, -1, 33, 25, 1, 5)},
        {"empty slots between the ids", herd(6, 1000, 0, 0, 4, 4, 7, 3)},
        {"one bull far off the arena",
         [] {
             std::vector<Entry> bulls = herd(7, 300, 0, 0, 3, 3, 1, 3);
             bulls.push_back({300, 2000000, -2000000, true});
             bulls.push_back({301, 2000000, -2000000, false});
             return bulls;
         }()},
    };
    for (const CrowdCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Pairs expected = allPairs(c.bulls);
        EXPECT_EQ(gridPairs(c.bulls), expected);
    }
}

TEST(MeetingGrid, AWalkingBullIsGivenOnlyTheChargingBullsOfItsTile) {
    MeetingGrid grid;
    grid.build(
        {{0, 1, 1, false}, {1, 1, 1, true}, {2, 1, 1, false}, {3, 2, 1, true}, {4, 1, 1, true}});
    const MeetingGrid::Ids charging = grid.laterOn(1, 1, 0, true);
    EXPECT_EQ(std::vector<uint32_t>(charging.begin(), charging.end()),
              (std::vector<uint32_t>{1, 4}));
    const MeetingGrid::Ids all = grid.laterOn(1, 1, 1, false);
    EXPECT_EQ(std::vector<uint32_t>(all.begin(), all.end()), (std::vector<uint32_t>{2, 4}));
    EXPECT_EQ(grid.laterOn(7, 7, 0, false).begin(), grid.laterOn(7, 7, 0, false).end())
        << "a tile no bull was on";
}

} // namespace
