#include "core/text_helpers.h"
#include "view/letter_view_win.h"

#include <shellapi.h>
#include <shobjidl.h>

namespace {

// Releases a COM pointer when it goes out of scope.
template <class T> struct ComRelease {
    T* p = nullptr;
    ~ComRelease() {
        if (p) p->Release();
    }
};

// The system's attachment services: the policy check and the zone mark before the file opens. "" when
// the file may open (also when the services are missing on this system), else the refusal.
std::string apply_attachment_policy(const std::wstring& path) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string refusal;
    {
        ComRelease<IAttachmentExecute> ax;
        if (SUCCEEDED(CoCreateInstance(CLSID_AttachmentServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAttachmentExecute,
                                       reinterpret_cast<void**>(&ax.p))) &&
            ax.p) {
            ax.p->SetClientTitle(L"Quillet Mail");
            if (SUCCEEDED(ax.p->SetLocalPath(path.c_str()))) {
                const size_t slash = path.find_last_of(L"\\/");
                ax.p->SetFileName(slash == std::wstring::npos ? path.c_str() : path.c_str() + slash + 1);
                if (FAILED(ax.p->CheckPolicy()))
                    refusal = "That file is not opened from mail.";
                else
                    ax.p->Save();  // marks the file as coming from the Internet zone
            }
        }
    }
    if (SUCCEEDED(init)) CoUninitialize();
    return refusal;
}

}  // namespace

std::string open_saved_attachment(const std::string& utf8_path) {
    const std::wstring path = from_utf8(utf8_path);
    if (path.empty()) return "That file could not be opened.";
    std::string refusal = apply_attachment_policy(path);
    if (!refusal.empty()) return refusal;
    const auto code = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (code <= 32) return "The file was saved but no program opened it.";
    return "";
}
