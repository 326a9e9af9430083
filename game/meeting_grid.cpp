/*
 * Sorts the ids of the bulls by tile into two flat tables, one of all bulls and one of the
 * charging ones. Building measures the rectangle the bulls cover, numbers its tiles as cells and
 * fills both tables; a lookup turns a tile into its cell and returns a slice of one table. Such a
 * slice points into the table, so it holds only until the next build.
 */
#include "game/meeting_grid.h"

#include <algorithm>

namespace {

// Far more cells than any arena has: bulls spread wider than this (a position
// gone wrong) are all filed in one cell, which is slower but still right.
constexpr long MAX_CELLS = 1L << 20;

} // namespace

void MeetingGrid::build(const std::vector<Entry>& bulls) {
    oneCell = false;
    if (bulls.empty()) {
        // With no cells every tile counts as outside, so lookups come back empty.
        width = height = 0;
    } else {
        int32_t right = bulls[0].x, bottom = bulls[0].y;
        left = right;
        top = bottom;
        for (const Entry& bull : bulls) {
            left = std::min(left, bull.x);
            right = std::max(right, bull.x);
            top = std::min(top, bull.y);
            bottom = std::max(bottom, bull.y);
        }
        const long columns = static_cast<long>(right) - left + 1;
        const long rows = static_cast<long>(bottom) - top + 1;
        // In this mode a lookup also returns bulls from other tiles, so the caller must still
        // compare tiles.
        oneCell = columns * rows > MAX_CELLS;
        width = oneCell ? 1 : static_cast<int32_t>(columns);
        height = oneCell ? 1 : static_cast<int32_t>(rows);
    }
    file(bulls, false, allStarts, allIds);
    file(bulls, true, chargingStarts, chargingIds);
}

long MeetingGrid::cellOf(int32_t x, int32_t y) const {
    if (oneCell)
        return 0;
    const long column = static_cast<long>(x) - left;
    const long row = static_cast<long>(y) - top;
    if (column < 0 || column >= width || row < 0 || row >= height)
        return -1;
    // With left 2, top 1 and width 5, tile (4, 3) is cell 2 * 5 + 2 = 12.
    return row * width + column;
}

// A counting sort by cell: the bulls come in id order and keep it in each cell.
void MeetingGrid::file(const std::vector<Entry>& bulls, bool chargingOnly,
                       std::vector<uint32_t>& starts, std::vector<uint32_t>& ids) const {
    const size_t cells = static_cast<size_t>(width) * height;
    starts.assign(cells + 1, 0);
    for (const Entry& bull : bulls)
        if (bull.charging || !chargingOnly)
            ++starts[cellOf(bull.x, bull.y) + 1];
    // Counts were stored one place up, so summing gives each cell's start: 2, 0 and 1 bulls become
    // 0, 2, 2, 3.
    for (size_t c = 0; c < cells; ++c)
        starts[c + 1] += starts[c];
    ids.resize(starts[cells]);
    // A separate write position per cell, because starts must stay unchanged for lookups.
    std::vector<uint32_t> next(starts.begin(), starts.end() - 1);
    for (const Entry& bull : bulls)
        if (bull.charging || !chargingOnly)
            ids[next[cellOf(bull.x, bull.y)]++] = bull.id;
}

MeetingGrid::Ids MeetingGrid::laterOn(int32_t x, int32_t y, uint32_t after,
                                      bool chargingOnly) const {
    const long cell = cellOf(x, y);
    if (cell < 0)
        return {nullptr, nullptr};
    const std::vector<uint32_t>& starts = chargingOnly ? chargingStarts : allStarts;
    const std::vector<uint32_t>& ids = chargingOnly ? chargingIds : allIds;
    const uint32_t* first = ids.data() + starts[cell];
    const uint32_t* last = ids.data() + starts[cell + 1];
    // Relies on ascending ids: from 2, 5, 9 with after 5, only 9 is left.
    return {std::upper_bound(first, last, after), last};
}
