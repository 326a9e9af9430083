#include "engine/picture_prefetch.h"

#include <SDL_image.h>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "engine/resource_path.h"

namespace PicturePrefetch {
namespace {

constexpr unsigned MAX_WORKERS = 3;

struct Decoded {
    bool done = false;
    SDL_Surface* surface = nullptr;
};

std::mutex lock;
std::condition_variable decoded;
std::vector<std::string> queue; // in the order the loaders will ask
size_t nextInQueue = 0;
std::map<std::string, Decoded> pictures;
// Never destroyed: a missing file stops the program with the workers still
// running, and joinable threads must not be destroyed at exit.
std::vector<std::thread>* workers = new std::vector<std::thread>();

void decodeQueue() {
    for (;;) {
        std::string path;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (nextInQueue == queue.size())
                return;
            path = queue[nextInQueue++];
        }
        SDL_Surface* surface = IMG_Load(resourcePath(path).c_str());
        {
            std::lock_guard<std::mutex> hold(lock);
            pictures[path] = Decoded{true, surface};
        }
        decoded.notify_all();
    }
}

unsigned workerCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::max(1u, std::min(MAX_WORKERS, cores > 1 ? cores - 1 : 1));
}

} // namespace

void start(const std::vector<std::string>& paths) {
    // PNG support is brought up once here: IMG_Load on the workers then finds
    // it ready instead of each starting it at the same time.
    IMG_Init(IMG_INIT_PNG);
    {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& path : paths) {
            if (pictures.count(path) != 0)
                continue;
            pictures[path] = Decoded{};
            queue.push_back(path);
        }
    }
    for (unsigned i = 0; i < workerCount(); ++i)
        workers->emplace_back(decodeQueue);
}

SDL_Surface* take(const std::string& path) {
    std::unique_lock<std::mutex> hold(lock);
    const auto it = pictures.find(path);
    if (it == pictures.end())
        return nullptr;
    decoded.wait(hold, [&] { return it->second.done; });
    SDL_Surface* surface = it->second.surface;
    pictures.erase(it);
    return surface;
}

void finish() {
    for (std::thread& worker : *workers)
        worker.join();
    workers->clear();
    std::lock_guard<std::mutex> hold(lock);
    for (auto& entry : pictures)
        SDL_FreeSurface(entry.second.surface);
    pictures.clear();
    queue.clear();
    nextInQueue = 0;
}

} // namespace PicturePrefetch
