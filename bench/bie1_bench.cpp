// BIE1 sealing and opening of a 20,000-byte letter per second, each next to the same libcrypto calls
// made bare in the same run (an ephemeral key and the shared point on a curve made once, SHA-512,
// AES-128-CBC and HMAC-SHA256, on bytes, without the hex texts).
#include "bench/bench_timing.h"
#include "letters/bie1.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Each side of the comparison becomes a rate: a body is called in batches of ten for at least one
// second and twenty calls, and the time per call is inverted. BareBie1 shares one key derivation
// between its two directions, so sealing with a fresh key and the recipient's point, and opening
// with the private key and the fresh point, reach the same 64 bytes. Sealing has to be measured
// before opening, because the hex text left by the last bie1_encrypt call is the input of both
// opening runs.
double per_second(const std::function<void()>& body) { return 1.0 / seconds_per_call(body, 1.0, 20, 10); }

// Both figures are calls per second, so a ratio above 1 means the measured function is faster than
// the bare calls; 0.50 means it takes twice as long.
void report(const char* name, double figure, double baseline) {
    std::printf("%-28s %12.0f /s   baseline %12.0f /s   ratio %.2f\n", name, figure, baseline, figure / baseline);
}

// Results go through a volatile so the compiler can't drop the measured work as unused.
volatile size_t sink;

using Bytes = std::vector<unsigned char>;

// The bare form of one side of BIE1: scalar times point, SHA-512 of the compressed product, AES-128-CBC
// over the text and HMAC-SHA256 over the result.
struct BareBie1 {
    EC_GROUP* group = EC_GROUP_new_by_curve_name(NID_secp256k1);
    BareBie1() = default;
    BareBie1(const BareBie1&) = delete;
    BareBie1& operator=(const BareBie1&) = delete;
    ~BareBie1() { EC_GROUP_free(group); }

    // scalar * base (G when null), compressed
    void multiply(const unsigned char* scalar, const EC_POINT* base, unsigned char out[33]) const {
        BIGNUM* d = BN_bin2bn(scalar, 32, nullptr);
        EC_POINT* p = EC_POINT_new(group);
        // EC_POINT_mul adds G times its third argument to base times its fifth; a null scalar or
        // point leaves that term out, so each branch computes one product.
        if (base) EC_POINT_mul(group, p, nullptr, base, d, nullptr);
        else EC_POINT_mul(group, p, d, nullptr, nullptr, nullptr);
        EC_POINT_point2oct(group, p, POINT_CONVERSION_COMPRESSED, out, 33, nullptr);
        EC_POINT_free(p);
        BN_free(d);
    }
    void keys(const unsigned char* scalar, const Bytes& point, unsigned char keys[64]) const {
        EC_POINT* p = EC_POINT_new(group);
        EC_POINT_oct2point(group, p, point.data(), point.size(), nullptr);
        unsigned char shared[33];
        multiply(scalar, p, shared);
        EC_POINT_free(p);
        unsigned int n = 0;
        // The 64 bytes of the digest are split by position: 0 to 15 are the IV, 16 to 31 the AES
        // key and 32 to 63 the HMAC key. cbc, seal and open all rely on these offsets.
        EVP_Digest(shared, 33, keys, &n, EVP_sha512(), nullptr);
    }
    static Bytes cbc(bool encrypt, const unsigned char keys[64], const unsigned char* in, size_t len) {
        // Padding adds 1 to 16 bytes when encrypting. The 20,000-byte letter is exactly 1,250
        // blocks, so it gains a whole block and gives 20,016 bytes.
        Bytes out(len + 16);
        int n1 = 0, n2 = 0;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        EVP_CipherInit_ex(ctx, EVP_aes_128_cbc(), nullptr, keys + 16, keys, encrypt ? 1 : 0);
        EVP_CipherUpdate(ctx, out.data(), &n1, in, static_cast<int>(len));
        EVP_CipherFinal_ex(ctx, out.data() + n1, &n2);
        EVP_CIPHER_CTX_free(ctx);
        out.resize(n1 + n2);
        return out;
    }
    size_t seal(const std::string& message, const Bytes& recipient) const {
        unsigned char eph[32], eph_pub[33], k[64], tag[32];
        RAND_bytes(eph, 32);
        multiply(eph, nullptr, eph_pub);
        keys(eph, recipient, k);
        Bytes out{'B', 'I', 'E', '1'};
        out.insert(out.end(), eph_pub, eph_pub + 33);
        Bytes body = cbc(true, k, reinterpret_cast<const unsigned char*>(message.data()), message.size());
        out.insert(out.end(), body.begin(), body.end());
        unsigned int n = 0;
        // The tag covers the four-letter mark, the ephemeral key and the ciphertext, so it is
        // computed before being appended. For the bench letter the result is 4 + 33 + 20,016 + 32
        // = 20,085 bytes.
        HMAC(EVP_sha256(), k + 32, 32, out.data(), out.size(), tag, &n);
        out.insert(out.end(), tag, tag + 32);
        return out.size();
    }
    size_t open(const Bytes& sealed, const unsigned char priv[32]) const {
        unsigned char k[64], tag[32];
        // Bytes 4 to 36 hold the sender's ephemeral public key. The offsets here and below need an
        // input of at least 69 bytes.
        keys(priv, Bytes(sealed.begin() + 4, sealed.begin() + 37), k);
        unsigned int n = 0;
        HMAC(EVP_sha256(), k + 32, 32, sealed.data(), sealed.size() - 32, tag, &n);
        // The tag is checked before anything is decrypted; a mismatch returns 0.
        if (CRYPTO_memcmp(tag, sealed.data() + sealed.size() - 32, 32) != 0) return 0;
        return cbc(false, k, sealed.data() + 37, sealed.size() - 37 - 32).size();
    }
};

}  // namespace

int main() {
    const std::string priv_hex = "c28a9f80738f770d527803a566cf6fc3edf6cea586c4fc4a5223a5ad797e1ac3";
    const std::string pub_hex = "033d5c2875c9bd116875a71a5db64cffcb13396b163d039b1d9327824891804334";
    Bytes priv, pub;
    hex_to_bytes(priv_hex, priv);
    hex_to_bytes(pub_hex, pub);
    std::string letter;
    for (size_t i = 0; letter.size() < 20000; ++i) letter += "Dear friend, line " + std::to_string(i) + ".\r\n";
    // The loop stops after the line that reaches 20,000 bytes, so the excess is cut off.
    letter.resize(20000);

    const BareBie1 bare;
    double bare_seal = per_second([&] { sink = bare.seal(letter, pub); });
    std::string sealed_hex;
    report("bie1_encrypt 20000 bytes", per_second([&] { sink = bie1_encrypt(letter, pub_hex, sealed_hex); }),
           bare_seal);

    Bytes sealed;
    hex_to_bytes(sealed_hex, sealed);
    double bare_open = per_second([&] { sink = bare.open(sealed, priv.data()); });
    std::string opened;
    report("bie1_decrypt 20000 bytes", per_second([&] { sink = bie1_decrypt(sealed_hex, priv_hex, opened); }),
           bare_open);
    if (opened != letter) std::printf("bie1_decrypt did not give the letter back\n");
    return 0;
}
