// How well the computer pilots fly, in seeded headless rounds on each of the
// three arenas: the median time a helicopter survives standing still and
// flown by a normal pilot (every helicopter of a round alike; a survivor
// counts with the cap), and rounds between two hard and two easy pilots,
// their slots swapped every other round.
//   pilot_rounds [rounds per arena, default 20] [cap in game seconds, default 600]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/pilot_rounds.h"

namespace {

double survivalOf(double death, double cap) {
    return death < 0 ? cap : death;
}

std::vector<double> survivals(const std::vector<std::string>& rows, Flier flier, int rounds,
                              double cap) {
    const Flier fliers[4] = {flier, flier, flier, flier};
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const RoundResult result = playRound(rows, fliers, 1000u + round, cap, false);
        for (double death : result.deathSeconds)
            times.push_back(survivalOf(death, cap));
    }
    return times;
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const double cap = argc > 2 ? std::atof(argv[2]) : 600.0;
    std::printf("%d rounds per arena, capped at %.0f s of game time\n", rounds, cap);
    std::printf(
        "arena  median survival s: still  easy  normal  hard  normal/still  hard wins  easy "
        "wins  neither\n");
    int totalHard = 0, totalEasy = 0;
    for (int arena = 1; arena <= 3; ++arena) {
        const std::vector<std::string> rows = arenaRows(arena);
        const double still = median(survivals(rows, Flier::STILL, rounds, cap));
        const double easySurvival = median(survivals(rows, Flier::EASY, rounds, cap));
        const double normal = median(survivals(rows, Flier::NORMAL, rounds, cap));
        const double hardSurvival = median(survivals(rows, Flier::HARD, rounds, cap));
        int hard = 0, easy = 0, neither = 0;
        for (int round = 0; round < rounds; ++round) {
            const bool swap = round % 2 == 1;
            const Flier a = swap ? Flier::EASY : Flier::HARD;
            const Flier b = swap ? Flier::HARD : Flier::EASY;
            const Flier fliers[4] = {a, b, a, b};
            const RoundResult result = playRound(rows, fliers, 5000u + round, cap, true);
            if (result.winner < 0)
                ++neither;
            else if (fliers[result.winner] == Flier::HARD)
                ++hard;
            else
                ++easy;
        }
        totalHard += hard;
        totalEasy += easy;
        std::printf("%5d  %24.1f  %4.1f  %6.1f  %4.1f  %12.1f  %9d  %10d  %7d\n", arena, still,
                    easySurvival, normal, hardSurvival, still > 0 ? normal / still : 0.0, hard,
                    easy, neither);
    }
    std::printf("hard won %d of %d head-to-head rounds, easy %d\n", totalHard, 3 * rounds,
                totalEasy);
    return 0;
}
