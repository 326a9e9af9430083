#include "net/port_mapping.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/trace.h"
#include "net/natpmp_mapping.h"
#include "net/router_mapping.h"
#include "net/upnp_mapping.h"

namespace {

// Each way of asking gets this long to find a router and map the port.
constexpr int BUDGET_MS = 2000;
// What an attempt is allowed past that before it is given up: its own last
// step may start just before its time.
constexpr int GRACE_MS = 100;
// A lease is renewed at half its length, but never sooner than this after
// the last time, nor later than this.
constexpr uint32_t SOONEST_RENEWAL_SECONDS = 1;
constexpr uint32_t LATEST_RENEWAL_SECONDS = 1800;
// A renewal that failed is tried again this soon (within the lease).
constexpr uint32_t RETRY_SECONDS = 5;

// Leases and renewals run on the steady clock: the link's own timers, on the
// mapping's thread, never the game's time.
using Clock = std::chrono::steady_clock;

bool enabled = false;

// One hosted game's mapping: its thread asks, renews and removes; a game
// hosted anew starts another while the last one's removal may still run.
struct Job {
    uint16_t port = 0;
    bool stopping = false;
    bool done = false;
    std::thread thread;
};

std::mutex guard;
std::condition_variable wake;
std::vector<std::unique_ptr<Job>> jobs; // the last one is the current game's
PortMapping::Status shared;

// A change only is told: a renewal that keeps the address changes nothing.
void publishLocked(PortMapping::Outcome outcome, const RouterAnswer& answer, const char* method) {
    const bool mapped = outcome == PortMapping::MAPPED;
    const std::string address = mapped ? dottedAddress(answer.externalAddress) : std::string();
    const uint16_t port = mapped ? answer.externalPort : 0;
    if (shared.outcome == outcome && shared.externalAddress == address &&
        shared.externalPort == port && std::strcmp(shared.method, method) == 0)
        return;
    shared.outcome = outcome;
    shared.externalAddress = address;
    shared.externalPort = port;
    shared.method = method;
    ++shared.version;
}

// Only the current game's job tells, and not once it is stopping.
void publish(const Job& job, PortMapping::Outcome outcome, const RouterAnswer& answer = {},
             const char* method = "") {
    std::lock_guard<std::mutex> lock(guard);
    if (job.stopping || jobs.empty() || jobs.back().get() != &job)
        return;
    publishLocked(outcome, answer, method);
}

bool isStopping(const Job& job) {
    std::lock_guard<std::mutex> lock(guard);
    return job.stopping;
}

// Waits until the time or until told to stop; true when told to stop.
bool waitUntil(const Job& job, Clock::time_point when) {
    std::unique_lock<std::mutex> lock(guard);
    return wake.wait_until(lock, when, [&job] { return job.stopping; });
}

uint32_t renewalSeconds(uint32_t lease) {
    return std::clamp(lease / 2, SOONEST_RENEWAL_SECONDS, LATEST_RENEWAL_SECONDS);
}

// One way of asking, on a thread of its own: a library call can block far
// past the way's time (UPnP's HTTP waits seconds on a router that takes the
// connection and never answers), so the job waits for it only that long and
// goes on without it. An attempt given up that maps the port late removes
// its mapping itself.
struct Attempt {
    std::unique_ptr<RouterMapper> mapper;
    RouterAnswer answer;
    std::mutex guard;
    std::condition_variable finished;
    bool done = false;
    bool givenUp = false;
    std::thread thread;
};

void runAttempt(Attempt* attempt, uint16_t port) {
    const RouterAnswer answer = attempt->mapper->map(port, BUDGET_MS);
    std::unique_lock<std::mutex> lock(attempt->guard);
    attempt->answer = answer;
    attempt->done = true;
    const bool late = attempt->givenUp;
    lock.unlock();
    attempt->finished.notify_all();
    if (late && answer.mapped) {
        trace("internet: %s mapped the port too late; removed", attempt->mapper->name());
        attempt->mapper->unmap(port);
    }
}

// True when the attempt ended within its time; it is given up otherwise.
bool awaitAttempt(Attempt& attempt) {
    std::unique_lock<std::mutex> lock(attempt.guard);
    if (attempt.finished.wait_for(lock, std::chrono::milliseconds(BUDGET_MS + GRACE_MS),
                                  [&attempt] { return attempt.done; }))
        return true;
    attempt.givenUp = true;
    trace("internet: %s took longer than %d ms; given up", attempt.mapper->name(), BUDGET_MS);
    return false;
}

// UPnP, then NAT-PMP: the first that maps the port keeps it. Attempts given
// up stay in `attempts`, to be joined when the job ends.
RouterMapper* findMapping(const Job& job, std::vector<std::unique_ptr<Attempt>>& attempts,
                          RouterAnswer& answer, bool& noPublicAddress) {
    std::unique_ptr<RouterMapper> ways[] = {std::make_unique<UpnpMapping>(),
                                            std::make_unique<NatPmpMapping>()};
    for (std::unique_ptr<RouterMapper>& way : ways) {
        if (isStopping(job))
            return nullptr;
        attempts.push_back(std::make_unique<Attempt>());
        Attempt& attempt = *attempts.back();
        attempt.mapper = std::move(way);
        attempt.thread = std::thread(runAttempt, &attempt, job.port);
        if (!awaitAttempt(attempt))
            continue;
        attempt.thread.join();
        answer = attempt.answer;
        if (answer.mapped)
            return attempt.mapper.get();
        noPublicAddress = noPublicAddress || answer.noPublicAddress;
    }
    return nullptr;
}

Clock::time_point secondsFromNow(uint32_t seconds) {
    return Clock::now() + std::chrono::seconds(seconds);
}

// Renews before the lease ends until told to stop, then removes the mapping.
void keepMapping(const Job& job, RouterMapper& mapper, RouterAnswer answer) {
    // A lease of 0 from UPnP is one for as long as the router runs.
    auto nextRenewal = [](const RouterAnswer& held) {
        return held.leaseSeconds == 0 ? Clock::time_point::max()
                                      : secondsFromNow(renewalSeconds(held.leaseSeconds));
    };
    Clock::time_point leaseEnd = secondsFromNow(answer.leaseSeconds);
    Clock::time_point next = nextRenewal(answer);
    while (!waitUntil(job, next)) {
        const RouterAnswer renewed = mapper.renew(job.port);
        if (renewed.mapped) {
            answer = renewed;
            trace("internet: renewed %s:%u by %s for %u s",
                  dottedAddress(answer.externalAddress).c_str(), answer.externalPort, mapper.name(),
                  answer.leaseSeconds);
            publish(job, PortMapping::MAPPED, answer, mapper.name());
            leaseEnd = secondsFromNow(answer.leaseSeconds);
            next = nextRenewal(answer);
            continue;
        }
        trace("internet: renewing the mapping by %s failed", mapper.name());
        if (Clock::now() >= leaseEnd)
            publish(job, renewed.noPublicAddress ? PortMapping::NO_PUBLIC_ADDRESS
                                                 : PortMapping::NO_ROUTER);
        next = secondsFromNow(RETRY_SECONDS);
    }
    mapper.unmap(job.port);
}

void run(Job* job) {
    RouterAnswer answer;
    bool noPublicAddress = false;
    const Clock::time_point asked = Clock::now();
    std::vector<std::unique_ptr<Attempt>> attempts;
    RouterMapper* mapper = findMapping(*job, attempts, answer, noPublicAddress);
    trace("internet: answered in %ld ms",
          static_cast<long>(
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count()));
    if (mapper != nullptr) {
        trace("internet: mapped %s:%u by %s", dottedAddress(answer.externalAddress).c_str(),
              answer.externalPort, mapper->name());
        trace("internet: the router holds it for %u s", answer.leaseSeconds);
        publish(*job, PortMapping::MAPPED, answer, mapper->name());
        keepMapping(*job, *mapper, answer);
    } else if (!isStopping(*job)) {
        trace("internet: %s",
              noPublicAddress ? "the router has no public address" : "no router answered");
        publish(*job, noPublicAddress ? PortMapping::NO_PUBLIC_ADDRESS : PortMapping::NO_ROUTER);
    }
    for (std::unique_ptr<Attempt>& attempt : attempts)
        if (attempt->thread.joinable())
            attempt->thread.join();
    std::lock_guard<std::mutex> lock(guard);
    job->done = true;
}

// Joins the jobs whose threads have ended (or every job, waiting).
void reapJobs(bool waitForAll) {
    std::vector<std::unique_ptr<Job>> ended;
    {
        std::lock_guard<std::mutex> lock(guard);
        for (auto it = jobs.begin(); it != jobs.end();)
            if (waitForAll || (*it)->done) {
                ended.push_back(std::move(*it));
                it = jobs.erase(it);
            } else {
                ++it;
            }
    }
    for (std::unique_ptr<Job>& job : ended)
        job->thread.join();
}

bool turnedOffByEnvironment() {
    const char* setting = std::getenv("CORRIVANE_INTERNET");
    return setting != nullptr && std::strcmp(setting, "off") == 0;
}

bool parseRange(const char* text, uint32_t& base, uint32_t& mask) {
    if (text == nullptr)
        return false;
    const char* slash = std::strchr(text, '/');
    if (slash == nullptr)
        return false;
    const std::string address(text, slash);
    in_addr parsed = {};
    char* end = nullptr;
    const long bits = std::strtol(slash + 1, &end, 10);
    if (inet_pton(AF_INET, address.c_str(), &parsed) != 1 || *end != '\0' || bits < 1 || bits > 32)
        return false;
    mask = bits == 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> bits);
    base = ntohl(parsed.s_addr) & mask;
    return true;
}

struct Range {
    uint32_t base;
    int bits;
};
// Nobody elsewhere reaches these: zero, private, shared (carrier-grade NAT),
// loopback, link-local, the protocol assignments, benchmarking, multicast
// and reserved.
constexpr Range PRIVATE_RANGES[] = {
    {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
    {0xAC100000, 12}, {0xC0000000, 24}, {0xC0A80000, 16}, {0xC6120000, 15}, {0xE0000000, 3},
};

} // namespace

std::string dottedAddress(uint32_t address) {
    in_addr network = {};
    network.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &network, text, sizeof(text));
    return text;
}

bool isPublicAddress(uint32_t address) {
    uint32_t base = 0, mask = 0;
    if (parseRange(std::getenv("CORRIVANE_PUBLIC_RANGE"), base, mask) && (address & mask) == base)
        return true;
    return std::none_of(std::begin(PRIVATE_RANGES), std::end(PRIVATE_RANGES),
                        [address](const Range& range) {
                            const uint32_t rangeMask = ~(0xFFFFFFFFu >> range.bits);
                            return (address & rangeMask) == range.base;
                        });
}

namespace PortMapping {

void setEnabled(bool on) {
    enabled = on && !turnedOffByEnvironment();
}

bool isEnabled() {
    return enabled;
}

void start(uint16_t port) {
    stop();
    reapJobs(false);
    if (!enabled)
        return;
    trace("internet: asking the router to open UDP port %u", port);
    std::lock_guard<std::mutex> lock(guard);
    jobs.push_back(std::make_unique<Job>());
    Job* job = jobs.back().get();
    job->port = port;
    publishLocked(SEARCHING, {}, "");
    job->thread = std::thread(run, job);
}

void stop() {
    {
        std::lock_guard<std::mutex> lock(guard);
        for (std::unique_ptr<Job>& job : jobs)
            job->stopping = true;
        if (shared.outcome != OFF)
            publishLocked(OFF, {}, "");
    }
    wake.notify_all();
}

void finish() {
    stop();
    reapJobs(true);
}

Status status() {
    std::lock_guard<std::mutex> lock(guard);
    return shared;
}

} // namespace PortMapping
