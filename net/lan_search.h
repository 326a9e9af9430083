#pragma once
// The joiner's side of finding games on the LAN: a non-blocking UDP socket
// that asks every second at the broadcast address of each interface and
// keeps the games that answered lately.
#include <cstdint>
#include <string>
#include <vector>

#include "net/discovery.h"

struct FoundGame {
    std::string name;
    std::string address; // dotted IPv4 text of the machine that answered
    uint16_t port = 0;
    uint8_t helicopters = 0;
    uint8_t freeSlots = 0;
    bool started = false;
    double silentFor = 0.0; // seconds since its last answer
};

// The games heard of lately, told apart by address and port.
class FoundGames {
  public:
    // Games show by name, at most this many.
    static constexpr size_t SHOWN_GAMES = 8;
    static constexpr double SILENCE_LIMIT = 3.0;
    // A hostile network could answer from a thousand addresses; the list
    // stays small whatever comes.
    static constexpr size_t MAX_REMEMBERED = 64;

    // Takes an answer; true when the game was not in the list.
    bool hear(const FoundGame& game);
    // Time passes: games silent for longer than the limit are forgotten.
    void age(double seconds);
    // Sorted by name, then address and port; at most eight.
    std::vector<FoundGame> shown() const;

  private:
    std::vector<FoundGame> games;
};

class LanSearch {
  public:
    static constexpr size_t SHOWN_GAMES = FoundGames::SHOWN_GAMES;
    static constexpr double ASK_PERIOD = 1.0;

    // Asks on the game port at every broadcast address of the machine's
    // interfaces that are up (loopback aside) and at 255.255.255.255.
    explicit LanSearch(uint16_t gamePort);
    // The same at the given IPv4 addresses (dotted text) instead.
    LanSearch(uint16_t gamePort, std::vector<std::string> askedAddresses);
    ~LanSearch();
    LanSearch(const LanSearch&) = delete;
    LanSearch& operator=(const LanSearch&) = delete;

    // False when no socket could be opened: nothing is asked then.
    bool isAsking() const { return socketFd >= 0; }

    // Reads the answers that came, asks again when a second has passed, and
    // forgets games silent for longer than the limit. The games heard of for
    // the first time (or again, after they were forgotten) are returned.
    std::vector<FoundGame> update(double seconds);

    // The games to show: sorted by name, then address and port; at most eight.
    std::vector<FoundGame> shownGames() const { return games.shown(); }

    // CORRIVANE_LAN_SEARCH=off keeps a machine from asking at all.
    static bool isAllowed();

  private:
    void ask();
    std::vector<FoundGame> takeAnswers();

    uint16_t port;
    std::vector<std::string> fixedAddresses; // empty: the interfaces' broadcasts
    int socketFd = -1;
    double sinceAsked = 0.0;
    FoundGames games;
};
