#include "wallet/http_share.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

// More than the listing's widest stage runs at once (six threads) on one host.
constexpr size_t kIdlePerOrigin = 8;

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

std::mutex pool_mutex;
// Never destroyed: the handles stay reachable to the end of the process, when the system takes them.
std::map<std::string, std::vector<CURL*>>& idle_handles() {  // guarded by pool_mutex
    static auto* idle = new std::map<std::string, std::vector<CURL*>>;
    return *idle;
}

}  // namespace

CURLSH* http_share() {
    static CURLSH* share = make_share();
    return share;
}

CURL* borrow_http_handle(const std::string& origin) {
    {
        std::lock_guard<std::mutex> lock(pool_mutex);
        std::vector<CURL*>& idle = idle_handles()[origin];
        if (!idle.empty()) {
            CURL* handle = idle.back();
            idle.pop_back();
            curl_easy_reset(handle);
            return handle;
        }
    }
    return curl_easy_init();
}

void return_http_handle(const std::string& origin, CURL* handle) {
    if (!handle) return;
    {
        std::lock_guard<std::mutex> lock(pool_mutex);
        std::vector<CURL*>& idle = idle_handles()[origin];
        if (idle.size() < kIdlePerOrigin) {
            idle.push_back(handle);
            return;
        }
    }
    curl_easy_cleanup(handle);
}
