#pragma once
// The herd filed by tile, so that a bull is compared only with the bulls that
// share its tile instead of with the whole herd. Bulls meet only when their
// nearest tiles are equal, so these are the only pairs that can collide.
#include <cstdint>
#include <vector>

class MeetingGrid {
  public:
    // A bull as the grid files it: its id (slot), nearest tile and whether it
    // charges.
    struct Entry {
        uint32_t id;
        int32_t x;
        int32_t y;
        bool charging;
    };
    // The ids filed on one tile above a given id, ascending.
    struct Ids {
        const uint32_t* first;
        const uint32_t* last;
        const uint32_t* begin() const { return first; }
        const uint32_t* end() const { return last; }
    };

    // Files the bulls, given in ascending id order, by their tiles as they are
    // now; earlier filings are forgotten.
    void build(const std::vector<Entry>& bulls);
    // The bulls filed on tile (x, y) with an id above `after`, in id order;
    // with chargingOnly, only those that were charging.
    Ids laterOn(int32_t x, int32_t y, uint32_t after, bool chargingOnly) const;

  private:
    // -1 for a tile outside every bull's reach.
    long cellOf(int32_t x, int32_t y) const;
    void file(const std::vector<Entry>& bulls, bool chargingOnly, std::vector<uint32_t>& starts,
              std::vector<uint32_t>& ids) const;

    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool oneCell = false;
    // Ids by cell: those of cell c are ids[starts[c]] .. ids[starts[c + 1] - 1].
    std::vector<uint32_t> allStarts, allIds;
    std::vector<uint32_t> chargingStarts, chargingIds;
};
