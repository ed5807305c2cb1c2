// The seam between the letter view and whatever shows its page: the WebView2 view when its runtime
// loads, a backend that fails at once with the loader's code when it does not, and the tests' fake.
// A backend only carries out orders; every decision lives in view/letter_view.h and
// view/view_policy.h. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// How the start of a view ended.
struct ViewStartOutcome {
    enum class Stage {
        ready,           // the view can navigate
        no_environment,  // the runtime could not be found or started; `code` says why
        no_controller,   // the runtime started but the view in the window could not be made
    };
    Stage stage = Stage::ready;
    uint32_t code = 0;  // the failure code (an HRESULT on Windows)
};

class ViewBackend {
public:
    virtual ~ViewBackend() = default;
    // Starts the view in `parent` with its user data in `user_data_folder` and the page folder
    // served under `host`; calls `done` exactly once, now or later, on the UI thread.
    virtual void start(void* parent, const std::wstring& user_data_folder, const std::wstring& host,
                       const std::wstring& page_folder, std::function<void(ViewStartOutcome)> done) = 0;
    // Loads `address`; false when the view refused the order.
    virtual bool navigate(const std::wstring& address) = 0;
    virtual void set_visible(bool visible) = 0;
    // Fits the view to a rectangle of its parent's client area; nothing when it is already there.
    virtual void set_bounds(int left, int top, int right, int bottom) = 0;
    // The colour behind the page, as 0x00BBGGRR.
    virtual void set_background(uint32_t colour) = 0;
};

// The backend that never shows anything: start reports no_environment with `code`.
class NoRuntimeBackend : public ViewBackend {
public:
    explicit NoRuntimeBackend(uint32_t code) : code_(code) {}
    void start(void*, const std::wstring&, const std::wstring&, const std::wstring&,
               std::function<void(ViewStartOutcome)> done) override {
        done(ViewStartOutcome{ViewStartOutcome::Stage::no_environment, code_});
    }
    bool navigate(const std::wstring&) override { return false; }
    void set_visible(bool) override {}
    void set_bounds(int, int, int, int) override {}
    void set_background(uint32_t) override {}

private:
    uint32_t code_;
};
