/*
 * Runs the attachment strip in two round trips between the UI thread and a worker. Showing a
 * letter calls fetch_attachment_list, which uses the letter's stored list or starts
 * run_attachment_list, whose record apply_attachment_list_result filters, stores and shows. A
 * click calls open_attachment, which judges the entry and starts run_attachment_open, and
 * apply_attachment_open_result then opens the saved file. The jobs carry copies of the settings
 * and sign-in made under state_mutex, and attachment_busy stays set from an accepted click until
 * its result arrives.
 */
#include "view/attachment_strip.h"

#include "core/app_state.h"
#include "core/text_helpers.h"
#include "mail/attachment_fetch.h"
#include "view/attachment_rules.h"
#include "view/letter_view.h"

#include <memory>
#include <mutex>

std::vector<Attachment> shown_attachments;
std::vector<ChipRect> attachment_chip_rects;
bool attachment_busy = false;

namespace {

// The hooks may be unset; without this one the text is dropped.
void status(const std::string& text) {
    if (view_hooks.set_status) view_hooks.set_status(text);
}

// Judged under the name the file is saved and opened under, as well as the letter's own: dropping a
// control byte or cutting a long name can leave a refused extension behind.
bool refused(const Attachment& a, const std::string& saved_name) {
    return is_dangerous_extension(a.name) || is_dangerous_extension(saved_name) || is_dangerous_mime(a.type);
}
bool refused(const Attachment& a) { return refused(a, safe_attachment_name(a.name)); }

// True when the saved path's file name is "<uid>-[<folder mark>-]" followed by the judged name.
bool saved_under(const std::string& path, const std::string& judged) {
    const size_t cut = path.find_last_of("/\\");
    const std::string file = cut == std::string::npos ? path : path.substr(cut + 1);
    // The file name must be strictly longer than the judged one, or there would be no character
    // before it to test. For "42-a.pdf" judged as "a.pdf", `at` is 8 - 5 = 3 and file[2] is the
    // dash. The extension test runs again on the whole name, prefix included.
    if (judged.empty() || file.size() <= judged.size() || is_dangerous_extension(file)) return false;
    const size_t at = file.size() - judged.size();
    return file[at - 1] == '-' && file.compare(at, std::string::npos, judged) == 0;
}

// False when the hook is unset or refuses. Callers must then undo what they set beforehand, since
// no result message will come.
bool start_worker(std::function<void()> body) {
    return view_hooks.start_worker && view_hooks.start_worker(std::move(body));
}

}  // namespace

std::vector<ChipRect> layout_attachment_chips(const ChipRect& strip, const std::vector<int>& label_widths, int dpi) {
    // One rectangle per label even when nothing fits, so index i means the same chip here and in
    // shown_attachments.
    std::vector<ChipRect> rects(label_widths.size());
    if (label_widths.empty() || strip.bottom <= strip.top) return rects;
    const auto s = [dpi](int v) { return static_cast<int>((static_cast<long long>(v) * dpi + 48) / 96); };
    int x = strip.left + s(8);
    const int limit = strip.right - s(8);
    for (size_t i = 0; i < label_widths.size(); ++i) {
        // At 96 DPI in a strip from 0 to 200, labels of 100 and 50 give a first chip from 8 to 124
        // and a second from 132 to 198, which passes the limit of 192 and stays empty.
        const ChipRect chip{x, strip.top + s(6), x + s(16) + label_widths[i], strip.bottom - s(6)};
        if (chip.right > limit) break;  // this chip and the later ones are not drawn
        rects[i] = chip;
        x = chip.right + s(8);
    }
    return rects;
}

bool clear_shown_attachments() {
    const bool had = !shown_attachments.empty();
    shown_attachments.clear();
    // The hit rectangles go with the entries, so a click cannot land on a chip that is no longer
    // there.
    attachment_chip_rects.clear();
    return had;
}

void fetch_attachment_list(Letter* letter, int index) {
    if (!letter || letter->uid.empty() || is_skrit(*letter)) {
        clear_shown_attachments();
        return;
    }
    if (letter->attachments_known) {
        shown_attachments = letter->attachments;
        return;
    }
    // Set before the answer arrives, so showing the letter again meanwhile does not start a second
    // request.
    letter->attachments_known = true;
    clear_shown_attachments();
    // Shared, because the worker body is a std::function, which must be copyable, and the job has
    // to outlive this call.
    auto job = std::make_shared<AttachmentListJob>();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        job->settings = make_mail_settings();
        job->sign_in = take_gmail_sign_in();
    }
    job->folder = folder_or_inbox(letter->folder);
    // The worker gets the uid and folder, not the Letter pointer. The result finds its letters
    // again by these two values.
    job->uid = letter->uid;
    job->tag = index;
    const bool started = start_worker([job] {
        post_to_main_window(kAttachmentListMessage, std::unique_ptr<AttachmentListResult>(run_attachment_list(*job)));
    });
    if (!started) letter->attachments_known = false;  // the next showing asks again
}

// The caller owns the returned record, which is never null. It carries the account, uid and folder
// so that the UI thread can tell whether it still applies.
AttachmentListResult* run_attachment_list(const AttachmentListJob& job) {
    auto* result = new AttachmentListResult;
    result->tag = job.tag;
    result->uid = job.uid;
    result->folder = job.folder;
    result->user = job.settings.user;
    // The sign-in is refreshed on local copies, so the const job stays as it was handed over.
    MailSettings settings = job.settings;
    GmailSignIn sign_in = job.sign_in;
    // A list that cannot be read leaves the strip empty for this letter in this run.
    if (!refresh_sign_in(sign_in, settings).empty() ||
        !imap_list_attachments(settings, job.folder, job.uid, result->attachments).empty())
        result->attachments.clear();
    return result;
}

// Each step runs only while the error is still empty, so the first failure is the one reported:
// sign-in, then download, then the name check.
AttachmentOpenResult* run_attachment_open(const AttachmentOpenJob& job) {
    auto* result = new AttachmentOpenResult;
    MailSettings settings = job.settings;
    GmailSignIn sign_in = job.sign_in;
    result->error = refresh_sign_in(sign_in, settings);
    if (result->error.empty())
        result->error = download_attachment(settings, job.folder, job.uid, job.attachment, result->path);
    // Only the file whose name was judged is handed on to be opened.
    if (result->error.empty() && !saved_under(result->path, job.saved_name))
        result->error = "That file is not opened from mail.";
    // A path is handed back only without an error, so a file that failed the name check is not
    // passed on for opening.
    if (!result->error.empty()) result->path.clear();
    return result;
}

void apply_attachment_list_result(AttachmentListResult* record, const std::vector<std::vector<Letter>*>& lists) {
    std::unique_ptr<AttachmentListResult> result(record);
    if (!result) return;
    std::vector<Attachment> kept;
    // Refused entries are dropped before anything is stored, so neither the letters nor the strip
    // receive them from here.
    for (Attachment& a : result->attachments)
        if (!refused(a)) kept.push_back(std::move(a));
    if (!same_user(result->user, user)) return;  // a mailbox that is no longer the active one

    std::lock_guard<std::recursive_mutex> lock(state_mutex);
    const std::string folder = folder_or_inbox(result->folder);
    for (std::vector<Letter>* list : lists) {
        if (!list) continue;
        for (Letter& l : *list) {
            // Both folder names go through folder_or_inbox, so names it maps to the same folder
            // compare equal.
            if (l.uid != result->uid || folder_or_inbox(l.folder) != folder) continue;
            if (is_skrit(l) || l.folder == "draft") continue;
            // Copied, not moved, because several letters in the lists may match and the strip
            // needs the entries as well.
            l.attachments = kept;
            l.attachments_known = true;
        }
    }
    const Letter* selected = view_hooks.selected_letter ? view_hooks.selected_letter() : nullptr;
    if (!selected || selected->uid != result->uid || folder_or_inbox(selected->folder) != folder ||
        is_skrit(*selected) || selected->folder == "draft")
        return;  // the user moved on: stored, but the strip stays as it is
    const bool had = !shown_attachments.empty();
    shown_attachments = kept;
    // A new layout is needed only when the strip appears or vanishes. Going from 0 chips to 3 lays
    // the window out; going from 2 to 3 only redraws the strip.
    if (had != !kept.empty()) {
        attachment_chip_rects.clear();
        if (view_hooks.layout) view_hooks.layout();
    } else if (!kept.empty() && view_hooks.redraw_attachment_strip) {
        view_hooks.redraw_attachment_strip();
    }
}

void open_attachment(size_t index) {
    if (attachment_busy || index >= shown_attachments.size()) return;
    Letter* letter = view_hooks.selected_letter ? view_hooks.selected_letter() : nullptr;
    if (!letter) return;
    // A copy, so the job does not depend on shown_attachments, which a later list result may
    // replace.
    const Attachment entry = shown_attachments[index];
    const std::string saved_name = safe_attachment_name(entry.name);
    // Judged again at the click, because fetch_attachment_list takes a letter's stored list
    // without filtering it.
    if (refused(entry, saved_name)) {
        status("That file is not opened from mail.");
        return;
    }
    // A size of exactly 20971520 bytes still passes.
    if (entry.size > kMaxOpenedAttachment) {
        status("That file is too large to open from here.");
        return;
    }
    if (letter->uid.empty() || is_skrit(*letter)) return;
    attachment_busy = true;
    status("Opening the attachment.");
    auto job = std::make_shared<AttachmentOpenJob>();
    {
        std::lock_guard<std::recursive_mutex> lock(state_mutex);
        job->settings = make_mail_settings();
        job->sign_in = take_gmail_sign_in();
    }
    job->folder = folder_or_inbox(letter->folder);
    job->uid = letter->uid;
    job->attachment = entry;
    // The worker compares the downloaded file's name with this one, so it must be the name judged
    // above.
    job->saved_name = saved_name;
    const bool started = start_worker([job] {
        post_to_main_window(kAttachmentOpenMessage, std::unique_ptr<AttachmentOpenResult>(run_attachment_open(*job)));
    });
    // With no worker no result arrives to clear the flag, and later clicks would be ignored if it
    // stayed set.
    if (!started) {
        attachment_busy = false;
        status("The attachment could not be fetched. Try again.");
    }
}

void apply_attachment_open_result(AttachmentOpenResult* record) {
    std::unique_ptr<AttachmentOpenResult> result(record);
    // Cleared before the record is looked at, so a null or failed result also allows the next
    // click.
    attachment_busy = false;
    if (!result) return;
    if (!result->error.empty()) {
        status(result->error);
        return;
    }
    if (result->path.empty()) return;
    // The hook answers with an error text, and an empty one means the file was opened.
    const std::string error = view_hooks.open_saved_file ? view_hooks.open_saved_file(result->path)
                                                         : std::string("That file could not be opened.");
    status(error.empty() ? "Attachment opened." : error);
}
