// Artwork tags of the maker's artwork scheme (AES-256-GCM of "Artwork" or "Certificate", written
// as hex: 12-byte IV, 16-byte authentication tag, ciphertext) and the local store that remembers
// the kind of each artwork by its outpoint ("/art/tags.json" under the data root).
// A tag's kind is a display hint only: it never makes an output an identity certificate.
// decrypt_art_tag and art_outpoint_key are pure and run on any thread; the store functions take
// art_tags_mutex themselves (never hold it across a network call or while taking another lock).
#pragma once

#include <mutex>
#include <string>

// The 13-character label whose SHA-256 is the tag key; a deployment setting shared with the
// program that writes the tags, so both sides must carry the same value.
inline std::string art_tag_label = "Tarrowick-Art";

// Serialises every read-modify-write of the kind store.
inline std::mutex art_tags_mutex;

// The plaintext of a hex tag, empty when it is shorter than 28 bytes, not hex, or fails to decrypt
// or authenticate. The key is wiped after every call.
std::string decrypt_art_tag(const std::string& tag_hex);

// The lower-case txid, "_" and the output index as written ("_0" for a bare 64-digit txid); empty
// when the text is no outpoint of that form.
std::string art_outpoint_key(const std::string& outpoint);

// data_root() + "/art/tags.json"; the folder is created.
std::string art_tags_path();

// Sets the kind of an outpoint in the store (compact JSON object, written whole in place). Nothing
// for an empty key or kind; an unreadable store is replaced by a new object; write failures are
// not reported.
void store_art_kind(const std::string& outpoint, const std::string& kind);

// The stored kind under the outpoint's key, else under the text exactly as given; empty when
// unknown or the store cannot be read.
std::string read_art_kind(const std::string& outpoint);

// While one lives, the store is read from its file once and kept in memory (under
// art_tags_mutex), and this process's stores update that copy as they write the file; a change
// another program makes meanwhile is read after the last scope ended. For a caller that asks the
// kind of many outpoints in one pass (the ordinal listing). Any thread.
class ArtKindReadScope {
public:
    ArtKindReadScope();
    ~ArtKindReadScope();
    ArtKindReadScope(const ArtKindReadScope&) = delete;
    ArtKindReadScope& operator=(const ArtKindReadScope&) = delete;
};
