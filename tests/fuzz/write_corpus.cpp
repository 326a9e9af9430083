// Writes the seed inputs of routing_fuzz: records as the game packs them, in
// the orders the game sends them, each input a set-up byte and then records
// each preceded by its length (see routing_fuzz.cpp). Run it with the corpus
// folder as its argument when the records or the input form change.
#include <cstdio>
#include <string>
#include <vector>

#include "net/messages.h"

namespace {

using Input = std::vector<uint8_t>;

// The set-up byte is made by OR-ing these together. With bits 1-2 left clear the sender is the
// machine flying slot 1 on the host side, and the host itself on the joined side.
constexpr uint8_t HOST = 0x00;
constexpr uint8_t JOINED = 0x01;
constexpr uint8_t STARTED = 0x08;

// The length goes in one byte, so a packed record may have at most 255 bytes. A longer one would
// have its size cut, and the fuzzer would take the rest of its bytes for new records.
template <class Message> void add(Input& input, const Message& message) {
    const WireRecord record = pack(message);
    input.push_back(static_cast<uint8_t>(record.size));
    input.insert(input.end(), record.bytes, record.bytes + record.size);
}

ValueMessage value(MessageType type, uint32_t number) {
    return ValueMessage{type, number};
}

MoveMessage helicopterMove(uint32_t slot, int32_t x, int32_t y) {
    MoveMessage move;
    move.id = slot;
    move.isPlayer = true;
    move.tileX = x;
    move.tileY = y;
    move.dirX = 1;
    move.angle = 90.0f;
    move.targetAngle = 270.0f;
    move.progress = 0.25f;
    move.speed = 4.0f;
    return move;
}

// Row -1 puts a negative coordinate into the seeds, and dirY 1 points from it to row 0.
MoveMessage bullMove(uint32_t id) {
    MoveMessage move;
    move.id = id;
    move.tileX = 15;
    move.tileY = -1;
    move.dirY = 1;
    move.progress = 0.5f;
    move.speed = 2.5f;
    return move;
}

PlayerMessage report(uint32_t slot, bool dead) {
    PlayerMessage message;
    message.id = slot;
    message.dodgeX = 1;
    message.dodgeTime = 0.75f;
    message.score = 2;
    message.dead = dead;
    return message;
}

// The fuzzer starts a joined machine with player id -1, so this goes ahead of the other records.
// The welcome names slot 1 and tile 22, 6, where the host set-up seats that slot.
void welcomeSequence(Input& input) {
    add(input, value(MSG_PLAYER_JOINED, 0));
    add(input, WelcomeMessage{1, 22, 6});
    add(input, value(MSG_PLAYER_JOINED, 1));
    add(input, value(MSG_MAP, 2));
}

// Binary mode keeps a byte of value 10 from being widened to a line end on systems that do so. The
// folder must exist already, as fopen creates only the file.
void write(const std::string& folder, const std::string& name, const Input& input) {
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return;
    std::fwrite(input.data(), 1, input.size(), file);
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_corpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];

    Input reports = {HOST};
    add(reports, report(1, false));
    add(reports, helicopterMove(1, 21, 6));
    add(reports, report(1, true));
    write(folder, "host-reports-of-slot-1", reports);

    Input deflection = {HOST | STARTED};
    add(deflection, EnemyDeflectedMessage{0, 0, 1, 1});
    add(deflection, report(1, false));
    write(folder, "host-deflection-by-slot-1", deflection);

    // The byte is 0x0A: bits 1-2 read (0x0A >> 1) & 3 = 1, which picks the peer bound to slot 2,
    // the slot that both records name.
    Input fromSecond = {HOST | STARTED | 0x02};
    add(fromSecond, report(2, true));
    add(fromSecond, helicopterMove(2, 8, 15));
    write(folder, "host-reports-of-slot-2", fromSecond);

    Input lobby = {JOINED};
    welcomeSequence(lobby);
    add(lobby, report(0, false));
    add(lobby, helicopterMove(0, 9, 6));
    add(lobby, report(1, false));
    add(lobby, value(MSG_PLAYER_JOINED, 2));
    add(lobby, value(MSG_PLAYER_LEFT, 2));
    write(folder, "joined-welcome-and-lobby", lobby);

    // 0x11 gives arena value 1, so the fuzzer adopts map 2, the same number the welcome sequence
    // then sends. The started bit stays clear because the start comes as a record.
    Input round = {JOINED | 0x10};
    welcomeSequence(round);
    add(round, GameStartMessage());
    add(round, value(MSG_ENEMY_SPAWN, 0));
    add(round, EnemyStateMessage{0, 3, true, false, false, 2});
    add(round, bullMove(0));
    add(round, value(MSG_ENEMY_SPAWN, 1));
    add(round, EnemyDeflectedMessage{1, 1, 0, 1});
    add(round, value(MSG_ENEMY_DESTROYED, 0));
    add(round, value(MSG_ENEMY_DESTROYED, 1));
    add(round, value(MSG_NEW_ROUND, 2));
    write(folder, "joined-round", round);

    // 0x21 sets up map 3 while the records name map 2. Spawning 0 and then 3 leaves a gap in the
    // bull numbers.
    Input late = {JOINED | 0x20};
    welcomeSequence(late);
    add(late, GameStartMessage());
    add(late, value(MSG_ENEMY_SPAWN, 0));
    add(late, value(MSG_ENEMY_SPAWN, 3));
    add(late, EnemyStateMessage{3, 4, true, true, false, 0});
    add(late, bullMove(3));
    write(folder, "joined-late-join", late);

    // No welcome is sent: four slots are announced, and none is given to this machine.
    Input watcher = {JOINED};
    for (uint32_t slot = 0; slot < 4; ++slot)
        add(watcher, value(MSG_PLAYER_JOINED, slot));
    add(watcher, value(MSG_MAP, 3));
    write(folder, "joined-fifth-joiner", watcher);
    return 0;
}
