#include "wallet/http_share.h"

#include "wallet/wallet_test_hooks.h"

#include <iterator>
#include <map>
#include <mutex>
#include <vector>

namespace {

// More than the listing's widest stage runs at once (six threads) on one host.
constexpr size_t kIdlePerOrigin = 8;

using Clock = std::chrono::steady_clock;

std::mutex share_locks[CURL_LOCK_DATA_LAST];

void lock_share(CURL*, curl_lock_data data, curl_lock_access, void*) { share_locks[data].lock(); }
void unlock_share(CURL*, curl_lock_data data, void*) { share_locks[data].unlock(); }

CURLSH* make_share() {
    CURLSH* share = curl_share_init();
    if (!share) return nullptr;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, lock_share);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, unlock_share);
    // connections themselves stay per handle: libcurl does not support a connection cache shared
    // between threads at once
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    return share;
}

struct IdleHandle {
    CURL* handle;
    Clock::time_point since;
};

std::mutex pool_mutex;
// Never destroyed: workers may still borrow while the process ends, when the system takes them.
std::map<std::string, std::vector<IdleHandle>>& idle_handles() {  // guarded by pool_mutex
    static auto* idle = new std::map<std::string, std::vector<IdleHandle>>;
    return *idle;
}

Clock::time_point now() { return http_idle_test_clock ? http_idle_test_clock() : Clock::now(); }

// Takes out every handle idle for the limit or longer, to be closed once pool_mutex is let go (a
// close may still talk to its server). Caller holds pool_mutex.
std::vector<CURL*> take_expired(Clock::time_point at) {
    std::vector<CURL*> expired;
    auto& idle = idle_handles();
    for (auto it = idle.begin(); it != idle.end();) {
        std::vector<IdleHandle>& kept = it->second;
        for (auto h = kept.begin(); h != kept.end();) {
            if (at - h->since < kHttpIdleLimit) {
                ++h;
                continue;
            }
            expired.push_back(h->handle);
            h = kept.erase(h);
        }
        it = kept.empty() ? idle.erase(it) : std::next(it);
    }
    return expired;
}

void close_all(const std::vector<CURL*>& handles) {
    for (CURL* handle : handles) curl_easy_cleanup(handle);
}

}  // namespace

CURLSH* http_share() {
    static CURLSH* share = make_share();
    return share;
}

CURL* borrow_http_handle(const std::string& origin) {
    CURL* handle = nullptr;
    std::vector<CURL*> expired;
    {
        std::lock_guard<std::mutex> lock(pool_mutex);
        expired = take_expired(now());
        auto it = idle_handles().find(origin);
        if (it != idle_handles().end()) {
            // the most recently returned one, so the others age out when fewer are needed
            handle = it->second.back().handle;
            it->second.pop_back();
            if (it->second.empty()) idle_handles().erase(it);
        }
    }
    close_all(expired);
    if (!handle) return curl_easy_init();
    curl_easy_reset(handle);
    return handle;
}

void return_http_handle(const std::string& origin, CURL* handle) {
    if (!handle) return;
    std::vector<CURL*> expired;
    {
        std::lock_guard<std::mutex> lock(pool_mutex);
        const Clock::time_point at = now();
        expired = take_expired(at);
        std::vector<IdleHandle>& idle = idle_handles()[origin];
        if (idle.size() < kIdlePerOrigin) idle.push_back({handle, at});
        else expired.push_back(handle);
    }
    close_all(expired);
}

void close_idle_http_handles() {
    std::vector<CURL*> all;
    {
        std::lock_guard<std::mutex> lock(pool_mutex);
        for (auto& [origin, kept] : idle_handles())
            for (const IdleHandle& h : kept) all.push_back(h.handle);
        idle_handles().clear();
    }
    close_all(all);
}
